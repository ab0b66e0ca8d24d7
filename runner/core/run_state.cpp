/*
 * Defines the one shared run state, starting from its declared defaults.
 */
#include "runner/core/run_state.h"

RunState g_Run;
