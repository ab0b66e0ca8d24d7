// Exceptions: the try, throw and finish builtins and the dispatch of a
// thrown value to the innermost handler (the interpreter keeps the hooks and
// carries the value there).
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/try_state.h"

namespace {

bool g_reporting = false;

}  // namespace

bool JS_Unwinding() { return g_VMTry.unwinding; }

void JS_DispatchException() {
    if (!VM_TryHasHandler()) {
        // The text of the value first: nothing runs once the travel starts.
        RValue text = JS_Unset();
        const bool nested = g_reporting;
        g_reporting = true;
        RValue exception = JS_Unset();
        RValue_Assign(&exception, &g_VMTry.exception);
        const int status = nested ? 1 : F_JS_ToString(&text, &exception);
        RValue_Free(&exception);
        g_reporting = nested;
        const char* shown = status == 0 ? RValue_GetStringText(&text) : nullptr;
        VM_TryDispatch();
        Error_Runtime("Unable to find a handler for exception %s", shown ? shown : "[[unknown]]");
        RValue_Free(&text);
        return;
    }
    VM_TryDispatch();
}

void F_JS_TryHook(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return;
    VM_TryHook(ZZGI32(args, 0), ZZGI32(args, 1));
}

void F_JS_TryUnhook(RValue*, CInstance*, CInstance*, int, RValue*) { VM_TryUnhook(); }

void F_JS_Throw(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined = JS_Undefined();
    VM_TrySetException(argc > 0 ? &args[0] : &undefined);
    JS_DispatchException();
}

void F_JS_FinishCatch(RValue*, CInstance*, CInstance*, int, RValue*) {
    g_VMTry.pending = false;
    g_VMTry.handlerFrame = nullptr;
}

// The throw the block was entered with, kept for it alone: a throw caught
// meanwhile (inside the block or in a call it made) neither replaces it nor
// clears it, and a block entered without one throws nothing.
void F_JS_FinishFinally(RValue* result, CInstance*, CInstance*, int, RValue*) {
    VMKeptThrow* kept = VM_TryTakeKept();
    if (!kept) return;
    VM_TrySetException(&kept->value);
    VM_TryFreeKept(kept);
    JS_DispatchException();
    RValue_Free(result);
    *result = JS_Unset();
    RValue_Assign(result, &g_VMTry.exception);
}
