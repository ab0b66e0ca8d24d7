// Value-core steps of start-up and shut-down whose owners are not in this build yet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/constants.h"
#include "runner/core/function_registry.h"
#include "runner/core/variables.h"

void Code_Main_Free();
void Code_Variable_Free();
