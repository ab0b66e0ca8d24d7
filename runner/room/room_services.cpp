#include "runner/room/room_services.h"

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/object/object.h"
#include "runner/room/draw_path.h"
#include "runner/room/script_execute.h"

namespace {

// The name of an object; "<undefined>" for an absent one. The game's debug
// views label their sound emitters with it.
void F_ObjectGetName(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetString(result, Object_Name(ZZGI32(args, 0)));
}

}  // namespace

// Only the script calls of these families exist so far.
void Action_RegisterFunctions() {
    Console_NotAvailable("Action_RegisterFunctions");
    Function_Add("action_execute_script", F_ActionExecuteScript, 6, false);
}
void Resource_RegisterFunctions() {
    Console_NotAvailable("Resource_RegisterFunctions (all but script_execute, the object names and the sprite builtins that make or save images)");
    Resource_RegisterImageBuiltins();
    Function_Add("script_execute", F_ScriptExecute, -1, false);
    DrawPath_RegisterBuiltin();
    Function_Add("object_name", F_ObjectGetName, 1, false);
    Function_Add("object_get_name", F_ObjectGetName, 1, false);
}
