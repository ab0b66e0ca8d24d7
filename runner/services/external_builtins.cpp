// The external-library builtins over the external calls, and the two debug
// builtins of the misc family.
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/library/builtin_table.h"
#include "runner/services/external_calls.h"
#include "runner/services/misc_builtins.h"

namespace {

constexpr const char* kDefineFailed = "Error defining an external function.";

// A result kind or argument kind of 1 means a string, any other value a real.
int KindOf(int32_t given) { return given == 1 ? DLL_KIND_STRING : DLL_KIND_REAL; }

// The index is stored before the report, so the script's result is -1 when the definition failed.
void Defined(RValue* result, int index) {
    RValue_SetReal(result, index);
    if (index == -1) Error_ReportScript(kDefineFailed, false);
}

void F_ExternalDefine(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set first, so that each early return below leaves -1 as the answer.
    RValue_SetReal(result, -1);
    // The count is checked before the arguments are read, so a short call
    // reads nothing past what it gave.
    if (argc < 5) {
        Error_ReportScript("Wrong number of arguments to external_define()", false);
        return;
    }
    const char* library = ZZGS(args, 0);
    const char* name = ZZGS(args, 1);
    const int32_t callType = ZZGI32(args, 2);
    const bool stringResult = KindOf(ZZGI32(args, 3)) == DLL_KIND_STRING;
    const int32_t count = ZZGI32(args, 4);
    // The arguments are library, name, call type, result kind and count, then one kind for each
    // argument, so a count of 2 needs exactly 7. The sum is made in 64 bits because a count near
    // the int32 limit would overflow. As argc is at least 5 here, equality also proves that count
    // is not negative.
    if (int64_t{argc} != int64_t{count} + 5) {
        Error_ReportScript("Wrong number of arguments to external_define()", false);
        return;
    }
    // This bound also keeps the loop below inside kinds.
    if (count > kDllArgumentMax) {
        Error_ReportScript("DLL functions can have at most 16 arguments", false);
        return;
    }
    int kinds[kDllSlots] = {};
    for (int i = 0; i < count; ++i) {
        const int32_t given = ZZGI32(args, 5 + i);
        // The raw value is tested, not KindOf's answer, so this is stricter than the short case: a
        // kind of 2 counts as a real with four arguments but is refused with five.
        if (count > 4 && given != 0) {
            Error_ReportScript("DLL functions with more than 4 arguments cannot have string arguments", false);
            return;
        }
        kinds[i] = KindOf(given);
    }
    Defined(result, DLL_Define(library, name, callType, count, kinds, stringResult));
}

// external_define0 .. external_define4: library, name, N kinds, result kind.
template <int N>
void F_ExternalDefineMixed(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    // Two names, N kinds and the result kind. For N = 2 that is 5 arguments, with the result kind
    // in args[4].
    if (argc < N + 3) return;
    int kinds[kDllSlots] = {};
    for (int i = 0; i < N; ++i) kinds[i] = KindOf(ZZGI32(args, 2 + i));
    const bool stringResult = KindOf(ZZGI32(args, 2 + N)) == DLL_KIND_STRING;
    Defined(result, DLL_Define(ZZGS(args, 0), ZZGS(args, 1), 0, N, kinds, stringResult));
}

// external_define5 .. external_define8: library, name, result kind; N reals.
template <int N>
void F_ExternalDefineReals(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc < 3) return;
    // The script gives no argument kinds here: a definition with more than four arguments may hold
    // only reals, so the list is left zero-filled.
    const int kinds[kDllSlots] = {};
    const bool stringResult = KindOf(ZZGI32(args, 2)) == DLL_KIND_STRING;
    Defined(result, DLL_Define(ZZGS(args, 0), ZZGS(args, 1), 0, N, kinds, stringResult));
}

void F_ExternalCall(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (argc < 1) return;
    const int32_t index = ZZGI32(args, 0);
    // A negative index, such as a failed definition returned, answers -1. An index past the table
    // goes on to DLL_Call and answers 0.
    if (index < 0) {
        RValue_SetReal(result, -1);
        return;
    }
    // The arguments are not copied: a count no definition has (more than the
    // 17 slots included) is refused before any is read.
    DLL_Call(index, argc - 1, args + 1, result);
}

template <int N>
void F_ExternalCallN(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    // The index takes the first place, so the count must be exactly N + 1. Unlike external_call, a
    // negative index is not singled out and gives DLL_Call's real 0.
    if (argc != N + 1) return;
    DLL_Call(ZZGI32(args, 0), N, args + 1, result);
}

// Frees by library name, not by index, so each function defined from that library stops working at
// once. The result is left as the caller prepared it.
void F_ExternalFree(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    if (const char* library = ZZGS(args, 0)) DLL_Free(library);
}

}  // namespace

void F_ShowDebugOverlay(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const uint32_t flags = uint32_t(g_Launch.debugOverlayFlags);
    // Only the frame-rate bit is set or cleared; the other overlay flags keep their state.
    g_Launch.debugOverlayFlags = int(ZZGB(args, 0) ? flags | kDebugShowFps : flags & ~uint32_t(kDebugShowFps));
}

void F_DebugEvent(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const char* text = ZZGS(args, 0);
    if (!text) return;
    // The text goes in as an argument, not as the format, so that percent signs written by a
    // script are not read as format codes.
    MemoryManager::LogEvent("%s", text);
    if (std::strncmp(text, "DumpMemory", 6) == 0) MemoryManager::DumpTotals();
}

// The third column is the argument count, with the index or names included: external_call3 takes
// 4. external_define and external_call have -1 there and check argc themselves.
void External_RegisterFunctions() {
    // Flag 1: the external family.
    static const BuiltinTableEntry kEntries[] = {
        {"external_define", F_ExternalDefine, -1, true},
        {"external_call", F_ExternalCall, -1, true},
        {"external_free", F_ExternalFree, 1, true},
        {"external_define0", F_ExternalDefineMixed<0>, 3, true},
        {"external_call0", F_ExternalCallN<0>, 1, true},
        {"external_define1", F_ExternalDefineMixed<1>, 4, true},
        {"external_call1", F_ExternalCallN<1>, 2, true},
        {"external_define2", F_ExternalDefineMixed<2>, 5, true},
        {"external_call2", F_ExternalCallN<2>, 3, true},
        {"external_define3", F_ExternalDefineMixed<3>, 6, true},
        {"external_call3", F_ExternalCallN<3>, 4, true},
        {"external_define4", F_ExternalDefineMixed<4>, 7, true},
        {"external_call4", F_ExternalCallN<4>, 5, true},
        {"external_define5", F_ExternalDefineReals<5>, 3, true},
        {"external_call5", F_ExternalCallN<5>, 6, true},
        {"external_define6", F_ExternalDefineReals<6>, 3, true},
        {"external_call6", F_ExternalCallN<6>, 7, true},
        {"external_define7", F_ExternalDefineReals<7>, 3, true},
        {"external_call7", F_ExternalCallN<7>, 8, true},
        {"external_define8", F_ExternalDefineReals<8>, 3, true},
        {"external_call8", F_ExternalCallN<8>, 9, true},
    };
    // Stops the build when an entry is added or lost without this number being changed.
    static_assert(sizeof kEntries / sizeof kEntries[0] == 21, "the 21 external builtins");
    Builtin_AddTable(kEntries);
}
