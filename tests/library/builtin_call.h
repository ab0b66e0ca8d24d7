// Calls the registered maths, string, type, array, random, date, INI and file builtins
// by name, as compiled code does, and captures what they report.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "core/value_fixtures.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/library/date.h"
#include "runner/library/file_builtins.h"
#include "runner/library/ini_builtins.h"
#include "runner/library/math_builtins.h"

namespace libtest {

using valuetest::Int32;
using valuetest::Int64;
using valuetest::Real;
using valuetest::Str;
using valuetest::Undefined;

// A result the test owns: freed when it goes.
class Held {
public:
    Held() : v(Undefined()) {}
    ~Held() { RValue_Free(&v); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    double real() const { return v.val; }
    uint32_t kind() const { return RValue_Kind(&v); }
    std::string text() const {
        const char* t = RValue_GetStringText(&v);
        return t ? t : "";
    }
    RValue v;
};

inline int BuiltinIndex(const char* name) {
    int index = -1;
    if (!Function_Find("abs", &index)) Math_RegisterFunctions();
    if (!Function_Find("date_get_year", &index)) Date_RegisterFunctions();
    if (!Function_Find("ini_open", &index)) Ini_RegisterFunctions();
    if (!Function_Find("file_bin_open", &index)) File_RegisterFileBuiltins();
    Function_Find(name, &index);
    return index;
}

// Calls the builtin; the arguments are values the call consumes (freed after it).
inline void CallInto(Held& out, const char* name, std::initializer_list<RValue> arguments) {
    std::vector<RValue> args(arguments);
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    const int index = BuiltinIndex(name);
    EXPECT_GE(index, 0) << name << " is not registered";
    if (index >= 0) {
        Function_CallByIndex(nullptr, nullptr, &out.v, static_cast<int>(args.size()), index, pointers.data());
    }
    for (RValue& a : args) RValue_Free(&a);
}

// For builtins with no result.
inline void Call(const char* name, std::initializer_list<RValue> arguments) {
    Held out;
    CallInto(out, name, arguments);
}

inline double Number(const char* name, std::initializer_list<RValue> arguments) {
    Held out;
    CallInto(out, name, arguments);
    EXPECT_EQ(out.kind(), VALUE_REAL) << name;
    return out.real();
}

inline std::string Text(const char* name, std::initializer_list<RValue> arguments) {
    Held out;
    CallInto(out, name, arguments);
    EXPECT_EQ(out.kind(), VALUE_STRING) << name;
    return out.text();
}

// What a piece of code reported: the message ("" when nothing) and whether
// it was the fatal kind that ends the run.
struct Reported {
    std::string message;
    bool fatal = false;
};

template <typename F>
Reported ReportOf(F&& code) {
    Reported r;
    r.message = valuetest::RuntimeErrorOf([&] {
        code();
        const RefCountedString* e = ErrorReport_LastError();
        r.fatal = ErrorReport_Occurred() && e && e->m_thing && std::strstr(e->m_thing, "FATAL ERROR in");
    });
    return r;
}

}  // namespace libtest
