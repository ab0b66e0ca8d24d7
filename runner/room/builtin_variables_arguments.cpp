// The running script's arguments and the pseudo-constants.
#include <cstdint>
#include <utility>

#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/object/object.h"
#include "runner/object/script_run.h"
#include "runner/room/builtin_variable_support.h"

using namespace bvar;

namespace {

// The index that stands for a bare name, as in argument3 without brackets; being negative, it also
// fails ArgumentSlot's range test.
constexpr int32_t kNoIndex = INT32_MIN;
constexpr int kArgumentSlots = 16;

// The slot of the running call, or null outside its argument area: writes
// past the passed arguments would land in memory the call does not own.
RValue* ArgumentSlot(int slot) {
    // Fetched afresh at each access, so the slot belongs to the call running now. With three
    // arguments passed, slots 0 to 2 resolve and 3 gives null.
    const ScriptArguments& a = Script_CurrentArguments();
    return (a.values && slot >= 0 && slot < a.count) ? &a.values[slot] : nullptr;
}

bool GV_Argument(CInstance*, int32_t index, RValue* result) {
    RValue* arg = ArgumentSlot(index);
    // The index is used as it stands, so kNoIndex is reported just like one past the end. The
    // getter still returns true, with undefined as the value.
    if (!arg) {
        Error_ReportScript("illegal access of argument, argument is not provided to script", true);
        RValue_SetUndefined(result);
        return true;
    }
    RValue_Assign(result, arg);
    return true;
}

bool SV_Argument(CInstance*, int32_t index, RValue* value) {
    // Slot first turns an index outside 0 to 15 into 0, so argument[20] writes argument 0. With
    // three arguments passed, argument[5] keeps its index, finds no slot and the write is dropped.
    if (RValue* arg = ArgumentSlot(Slot(index, kArgumentSlots))) RValue_Assign(arg, value);
    return true;
}

// A missing argument reads as undefined with no report, unlike argument[n]. The bare argument3
// yields the whole value; argument3[2] asks for element 2 of it, and RValue_GetIndexed then
// decides the return value.
template <int N>
bool GV_ArgumentN(CInstance*, int32_t index, RValue* result) {
    RValue* arg = ArgumentSlot(N);
    if (!arg) {
        RValue_SetUndefined(result);
        return true;
    }
    if (index == kNoIndex) {
        RValue_Assign(result, arg);
        return true;
    }
    return RValue_GetIndexed(result, arg, index);
}

template <int N>
bool SV_ArgumentN(CInstance*, int32_t index, RValue* value) {
    RValue* arg = ArgumentSlot(N);
    // A write to an argument that was not passed is dropped and still counts as handled.
    if (!arg) return true;
    if (index == kNoIndex) {
        RValue_Assign(arg, value);
    } else {
        RValue_SetIndexed(arg, value, index);
    }
    return true;
}

// The comma fold runs left to right, so the names register in numeric order. kNames needs an entry
// for each slot below kArgumentSlots, or the fold would index past its end.
template <int... N>
void AddNumbered(std::integer_sequence<int, N...>) {
    static const char* const kNames[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                         "argument4",  "argument5",  "argument6",  "argument7",
                                         "argument8",  "argument9",  "argument10", "argument11",
                                         "argument12", "argument13", "argument14", "argument15"};
    (Add(kNames[N], GV_ArgumentN<N>, SV_ArgumentN<N>), ...);
}

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* result) { return SetReal(result, g_ArgumentRelative); }
bool GV_ArgumentCount(CInstance*, int32_t, RValue* result) { return SetReal(result, Script_CurrentArguments().count); }
bool GV_DebugMode(CInstance*, int32_t, RValue* result) { return SetReal(result, (g_Header.debug & 1) == 0 ? 1 : 0); }

// Writes the tag and the 64-bit payload directly, after setting the value to undefined. Used with
// plain number payloads: -1 sets all 64 bits for pointer_invalid, 0 clears them for pointer_null.
bool SetKind(RValue* result, uint32_t kind, int64_t payload) {
    RValue_SetUndefined(result);
    result->kind = kind;
    result->v64 = payload;
    return true;
}
bool GV_PointerInvalid(CInstance*, int32_t, RValue* result) { return SetKind(result, VALUE_PTR, -1); }
bool GV_PointerNull(CInstance*, int32_t, RValue* result) { return SetKind(result, VALUE_PTR, 0); }
bool GV_Undefined(CInstance*, int32_t, RValue* result) { return SetKind(result, VALUE_UNDEFINED, 0); }
bool GV_Null(CInstance*, int32_t, RValue* result) { return SetKind(result, VALUE_NULL, 0); }

}  // namespace

namespace bvar {

void RegisterArguments() {
    Add("argument_relative", GV_ArgumentRelative);
    Add("argument", GV_Argument, SV_Argument);
    AddNumbered(std::make_integer_sequence<int, kArgumentSlots>());
    Add("argument_count", GV_ArgumentCount);
    Add("debug_mode", GV_DebugMode);
    Add("pointer_invalid", GV_PointerInvalid);
    Add("pointer_null", GV_PointerNull);
    Add("undefined", GV_Undefined);
    Add("null", GV_Null);
}

}  // namespace bvar
