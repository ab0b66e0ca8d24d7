#include "runner/room/script_execute.h"

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/value.h"
#include "runner/object/script_run.h"
#include "runner/object/script_table.h"

namespace {

constexpr int kScriptArgumentMax = 16;
constexpr int kActionArguments = 5;

// An argument block: real 0 until filled; strings and arrays are shared
// into it, other kinds copied. Released (undefined) after the call.
void FillBlock(RValue* block, int size, const RValue* from, int count) {
    for (int i = 0; i < size; ++i) {
        block[i].kind = VALUE_REAL;
        block[i].flags = 0;
        block[i].val = 0;
        if (i < count) RValue_Assign(&block[i], &from[i]);
    }
}

void ReleaseBlock(RValue* block, int size) {
    for (int i = 0; i < size; ++i) RValue_SetUndefined(&block[i]);
}

// A failed script leaves its error pending; it is reported here as non-fatal.
void ReportPendingError() {
    if (!ErrorReport_Pending()) return;
    const RefCountedString* last = ErrorReport_LastError();
    Error_ReportScript(last && last->m_thing ? last->m_thing : "", false);
}

}  // namespace

void F_ScriptExecute(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const ScriptObjectHooks& hooks = ScriptObject_Hooks();
    if (argc > 0 && g_Header.scriptObjects && RValue_Kind(&args[0]) == VALUE_OBJECT && hooks.isCallable &&
        hooks.callFunction && hooks.isCallable(&args[0])) {
        hooks.callFunction(reinterpret_cast<ZZObjectBase*>(self), result, &args[0], argc - 1, args + 1);
        return;
    }
    // No script at all counts as a script that does not exist.
    const int script = argc > 0 ? ZZGI32(args, 0) : -1;
    if (argc <= 0 || !Script_Exists(script)) {
        Error_ReportScript("Trying to execute non-existing script.", false);
        return;
    }
    if (argc > kScriptArgumentMax) argc = kScriptArgumentMax;
    RValue block[kScriptArgumentMax];
    FillBlock(block, kScriptArgumentMax, args + 1, argc - 1);
    RValue local{};
    local.kind = VALUE_REAL;
    Script_Run(script, self, other, argc - 1, &local, block);
    ReportPendingError();
    RValue_Assign(result, &local);
    RValue_SetUndefined(&local);
    ReleaseBlock(block, kScriptArgumentMax);
}

void F_ActionExecuteScript(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Always five: arguments the call did not pass stay real 0.
    RValue block[kActionArguments];
    const int given = argc > 1 ? argc - 1 : 0;
    FillBlock(block, kActionArguments, args + 1, given < kActionArguments ? given : kActionArguments);
    Script_Run(argc > 0 ? ZZGI32(args, 0) : -1, self, other, kActionArguments, result, block);
    ReportPendingError();
    ReleaseBlock(block, kActionArguments);
}
