// Calling a script whose index a value holds: script_execute and the
// drag-and-drop action_execute_script, which own the argument copies, the
// limits and the error report around Script_Run.
#pragma once

struct RValue;
class CInstance;

void F_ScriptExecute(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ActionExecuteScript(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
