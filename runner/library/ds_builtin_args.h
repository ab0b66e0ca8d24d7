// What every ds_* builtin shares: reading arguments that may be missing, the
// index lookup with its report, and value results.
#pragma once

#include <cstdint>

class CInstance;

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"

namespace ds_builtin {

constexpr const char* kNoStructure = "Data structure with index does not exist.";

// Argument n, or undefined when the call passed fewer.
inline constexpr RValue kUndefinedArg = {{0.0}, 0, VALUE_UNDEFINED};
inline const RValue* Arg(int argc, RValue* args, int n) { return n < argc ? &args[n] : &kUndefinedArg; }
// Numeric arguments a call did not pass read as 0.
inline int32_t I32(int argc, RValue* args, int n) { return n < argc ? ZZGI32(args, n) : 0; }
inline double Real(int argc, RValue* args, int n) { return n < argc ? ZZGR(args, n) : 0.0; }
inline bool Bool(int argc, RValue* args, int n) { return n < argc && ZZGB(args, n); }

inline void ReportMissing() { Error_ReportScript(kNoStructure, false); }

// The live structure argument n names, or null after the report.
template <typename T>
__attribute__((always_inline)) inline T* Lookup(DsTable<T>& table, int argc, RValue* args, int n = 0) {
    T* s = table.Get(I32(argc, args, n));
    if (!s) ReportMissing();
    return s;
}

// A value result: a copy, as stored or without its marks.
inline void ResultCopy(RValue* result, const RValue* value) {
    if (value) {
        DS_CopyValue(result, value);
    } else {
        RValue_SetUndefined(result);
    }
}
inline void ResultUnmarked(RValue* result, const RValue* value) {
    ResultCopy(result, value);
    result->kind &= 0x00FFFFFFu;
}

#define DS_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The builtins every kind but grids shares, over the table Table gives.
template <typename T, DsTable<T>& (*Table)()>
struct Common {
    static DS_BUILTIN(Clear) {
        (void)result;
        if (T* s = Lookup(Table(), argc, args)) s->Clear();
    }
    // Both must be live.
    static DS_BUILTIN(Copy) {
        (void)result;
        T* s = Lookup(Table(), argc, args);
        const T* source = s ? Lookup(Table(), argc, args, 1) : nullptr;
        if (source) s->Copy(source);
    }
    static DS_BUILTIN(Size) {
        if (T* s = Lookup(Table(), argc, args)) RValue_SetReal(result, s->Size());
    }
    static DS_BUILTIN(Empty) {
        if (T* s = Lookup(Table(), argc, args)) RValue_SetReal(result, s->IsEmpty() ? 1.0 : 0.0);
    }
};

}  // namespace ds_builtin

void DS_RegisterListMapFunctions();
void DS_RegisterGridFunctions();
// The write and read builtins of one kind, registered with the kind's group.
enum DsTextKind { DS_TEXT_STACK, DS_TEXT_QUEUE, DS_TEXT_LIST, DS_TEXT_MAP, DS_TEXT_PRIORITY, DS_TEXT_GRID };
void DS_RegisterTextFunctions(DsTextKind kind);
