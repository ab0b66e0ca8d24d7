// Value makers and the text form as a std::string, for the value tests.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

#include "runner/core/array.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"

namespace valuetest {

// Death tests read standard error; the error report goes to standard output.
inline void ReportToStderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

inline RValue Undefined() {
    RValue v;
    v.kind = VALUE_UNDEFINED;
    v.flags = 0;
    v.v64 = 0;
    return v;
}

inline RValue Real(double d) {
    RValue v = Undefined();
    RValue_SetReal(&v, d);
    return v;
}

inline RValue Str(const char* text) {
    RValue v = Undefined();
    RValue_SetString(&v, text);
    return v;
}

inline RValue OfKind(uint32_t kind, int64_t payload = 0) {
    RValue v = Undefined();
    v.kind = kind;
    v.v64 = payload;
    return v;
}

// Flat index of [row, column].
inline int32_t At(int32_t row, int32_t column) { return row * ARRAY_ROW_STRIDE + column; }

// An array variable (built in place) whose element 0 is a string it alone holds.
inline void ArrayHoldingText(RValue* a, const char* text) {
    *a = Undefined();
    RValue s = Str(text);
    RValue_SetIndexed(a, &s, 0);
    RValue_Free(&s);
}

// An array holding the value as its element 0, nested in `depth` further
// arrays of one element each; the outermost is returned, owned by nothing
// until it is stored.
inline RValue NestedArrays(RValue* innermost, int depth) {
    RValue top = Undefined();
    RValue_SetIndexed(&top, innermost, 0);
    for (int d = 0; d < depth; ++d) {
        RValue up = Undefined();
        RValue_SetIndexed(&up, &top, 0);
        RValue_Free(&top);
        top = up;
        top.pRefArray->owner = nullptr;
    }
    top.pRefArray->owner = nullptr;
    return top;
}

inline std::string TextOf(RValue* v) {
    size_t capacity = 256;
    char* start = static_cast<char*>(QB_ALLOC(capacity, true));
    char* end = start;
    RValue_ToString(end, start, capacity, v);
    std::string text(start, end);
    QB_FREE(start);
    return text;
}

}  // namespace valuetest
