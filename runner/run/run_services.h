// Runner-core steps of start-up, the frame loop and shut-down whose owners are not in this build yet.
#pragma once

#include <cstddef>
#include <cstdint>

// The input stages the frame loop, start-up and room switching call.
#include "runner/input/gamepad.h"
#include "runner/input/input_builtins.h"
#include "runner/input/input_frame.h"
#include "runner/input/virtual_keys.h"

#include "runner/run/joystick_stage.h"

// Per-frame stages and input steps whose owners are not in this build yet.
bool Run_OtherGameRequested();
