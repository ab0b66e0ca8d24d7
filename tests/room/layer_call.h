// Calls the layer and instance builtins by name with any argument values over
// a live version-2 room made current, and reads the instance variables
// through their registered accessors.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "library/builtin_call.h"
#include "room/game_builtin_call.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/variables.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/layer_model.h"
#include "support/test_support.h"

namespace layertest {

using libtest::Held;
using valuetest::Real;
using valuetest::Str;

inline int LayerIndex(const char* name) {
    int index = -1;
    if (!Function_Find("layer_get_id", &index)) Layer_RegisterFunctions();
    if (!Function_Find("instance_create_layer", &index)) Game_RegisterFunctions();
    Function_Find(name, &index);
    return index;
}

// The arguments are values the call consumes (freed after it).
inline void CallInto(Held& out, const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    const int index = LayerIndex(name);
    EXPECT_GE(index, 0) << name << " is not registered";
    if (index >= 0) Function_CallByIndex(self, self, &out.v, int(args.size()), index, pointers.data());
    for (RValue& a : args) RValue_Free(&a);
}

// The kind of result a builtin left (undefined when it set none).
inline uint32_t Do(const char* name, std::vector<RValue> args) {
    Held out;
    CallInto(out, name, std::move(args));
    return out.kind();
}

inline double Number(const char* name, std::vector<RValue> args) {
    Held out;
    CallInto(out, name, std::move(args));
    EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << name;
    return out.real();
}

inline const BuiltinVariableRecord* Variable(const char* name) {
    if (Variable_BuiltIn_Find(name) < 0) Variable_BuiltIn_Init();
    return Variable_BuiltIn_Record(Variable_BuiltIn_Find(name));
}

inline double GetVar(CInstance* self, const char* name) {
    Held out;
    const BuiltinVariableRecord* r = Variable(name);
    EXPECT_TRUE(r && r->getter && r->getter(self, INT32_MIN, &out.v)) << name;
    return out.real();
}

inline void SetVar(CInstance* self, const char* name, double value) {
    RValue v = Real(value);
    const BuiltinVariableRecord* r = Variable(name);
    EXPECT_TRUE(r && r->setter && r->setter(self, INT32_MIN, &v)) << name;
    RValue_Free(&v);
}

// A live room in the version-2 model, made current, with fresh layer counters
// and the debug console written to a file the test can read.
class LayerRoom : public gametest::Room {
public:
    LayerRoom() {
        g_Header.version2 = true;
        Layer_State() = LayerManagerState{};
        LayerIndex("layer_get_id");  // registered before the console is watched
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    }
    ~LayerRoom() {
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(false);
        g_Header.version2 = false;
        Layer_State() = LayerManagerState{};
    }
    std::string DebugText() const { return qbtest::ReadFile(dir.file("debug.txt")); }
    qbtest::TempDir dir;
};

// The same, headless, keeping the text of the last error a builtin reported.
class Builtins : public LayerRoom {
public:
    Builtins() : saved(g_Launch) {
        g_Launch.headless = true;
        ErrorReport_SetOccurred(false);
    }
    ~Builtins() {
        ErrorReport_SetOccurred(false);
        g_Launch = saved;
    }
    std::string LastError() const {
        return ErrorReport_Occurred() && ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "";
    }
    LaunchSettings saved;
};

}  // namespace layertest
