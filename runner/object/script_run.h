// Calling a script by index, and the start-up pass that compiles the scripts
// and runs the global-initialisation code.
#pragma once

struct RValue;
class CInstance;

// The arguments of the running script, which argument0..argument15,
// argument and argument_count read: none (null, 0) outside scripts.
struct ScriptArguments {
    RValue* values = nullptr;
    int count = 0;
};
ScriptArguments Script_CurrentArguments();

// The instance the global-initialisation code runs as (self and other), whose
// variables are the global object's; Script_Prepare makes it for that code
// and deletes it after, null otherwise.
extern CInstance* g_GlobalInstance;

// Runs script `index` on (self, other) with argc values at args (may be null
// when argc is 0). The callee consumes its arguments: each is released and
// left undefined. The caller's arguments are current again afterwards.
// False when the index names no script or the run failed.
bool Script_Run(int index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);

// Compiles every script, then runs the GLOB code; false (after reporting
// "COMPILATION ERROR in Script: ...") when a script does not compile.
bool Script_Prepare();
