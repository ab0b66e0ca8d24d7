/*
 * Reports whether another game is queued, judged by g_Chain.nextGame not being empty.
 */
#include "runner/run/run_services.h"

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/input/input_builtins.h"
#include "runner/object/event_dispatch.h"
#include "runner/run/entry.h"

bool Run_OtherGameRequested() { return !g_Chain.nextGame.empty(); }
