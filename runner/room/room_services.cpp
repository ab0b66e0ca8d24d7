#include "runner/room/room_services.h"

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/room/draw_path.h"
#include "runner/room/script_execute.h"

// Only the script calls of these families exist so far.
void Action_RegisterFunctions() {
    Console_NotAvailable("Action_RegisterFunctions");
    Function_Add("action_execute_script", F_ActionExecuteScript, 6, false);
}
void Resource_RegisterFunctions() {
    Console_NotAvailable("Resource_RegisterFunctions (all but script_execute and the sprite builtins that make or save images)");
    Resource_RegisterImageBuiltins();
    Function_Add("script_execute", F_ScriptExecute, -1, false);
    DrawPath_RegisterBuiltin();
}
