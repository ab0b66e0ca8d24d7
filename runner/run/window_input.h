// What the main window's messages reach: the runner's input handlers,
// registered with the window layer when the window is made, and the window
// and device services that input reads.
#pragma once

#include "runner/input/window_input.h"

void Run_InstallWindowInput();
