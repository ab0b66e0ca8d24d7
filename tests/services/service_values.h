// Values the services' tests pass to builtins and read back.
#pragma once

#include <string>

#include "runner/core/value.h"

namespace servicetest {

// A value the test owns.
struct Value {
    RValue v{};
    Value() { v.kind = VALUE_UNDEFINED; }
    ~Value() { RValue_Free(&v); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    uint32_t kind() const { return RValue_Kind(&v); }
    std::string text() const {
        const char* t = RValue_GetStringText(&v);
        return t ? t : "";
    }
};

inline RValue Real(double d) {
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}
inline RValue Str(const char* text) {
    RValue v{};
    RValue_InitString(&v, text);
    return v;
}

}  // namespace servicetest
