// script_execute and action_execute_script: argument limits, the caller's
// argument count, missing scripts and the shared result.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "library/builtin_call.h"
#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/run_control.h"
#include "runner/core/variables.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "runner/object/script_run.h"
#include "runner/object/script_table.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/room_services.h"
#include "runner/room/script_execute.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// The counts start at -1, which no real call can record, so -1 later proves that no script ran.
struct Seen {
    int count = -1;
    std::vector<double> values;
    int outerCountAfter = -1;
};
// The compiled scripts are plain functions that can capture nothing, so they hand their findings
// to the tests through this global.
Seen g_seen;
// An optional step that Recorder runs while its call is still the current one. It may capture a
// test's locals by reference, so TearDown clears it.
std::function<void()> g_inside;

// Records argument_count and the arguments; returns its first argument.
RValue* Recorder(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
    // The count comes from the running call's record and not from argc, because that record is
    // what a nested call has to set and put back.
    g_seen.count = Script_CurrentArguments().count;
    g_seen.values.clear();
    for (int i = 0; i < argc; ++i) g_seen.values.push_back(RValue_Kind(args[i]) == VALUE_REAL ? args[i]->val : -1);
    if (g_inside) g_inside();
    if (argc > 0) RValue_Assign(result, args[0]);
    return result;
}

// Calls script 0 through script_execute with three arguments, then reads its own count.
RValue* Outer(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    // The first value, 0, picks the script to run and the other three, 1 to 3, are its arguments,
    // so Recorder sees a count of 3.
    RValue args[4] = {};
    for (int i = 0; i < 4; ++i) RValue_SetReal(&args[i], i);
    RValue r{};
    F_ScriptExecute(&r, self, other, 4, args);
    RValue_Free(&r);
    // This must be read after the nested call: it shows whether the count of this call came back
    // or the callee's 3 was left behind.
    g_seen.outerCountAfter = Script_CurrentArguments().count;
    return result;
}

// Each test runs against a loaded game with two scripts, 0 bound to Recorder and 1 bound to Outer.
// The data and the entry table are members so that they stay alive until TearDown has let go of
// them.
class ScriptExecute : public ::testing::Test {
protected:
    void SetUp() override {
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.AddScript("scr_record");
        g.AddScript("scr_outer");
        bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
        // An entry is tied to its script by name, the script's own name behind the prefix
        // qbl_Script_, so these must match the names added above.
        entries = {{"qbl_Script_scr_record", nullptr, Recorder}, {"qbl_Script_scr_outer", nullptr, Outer}};
        Code_SetCompiledEntries(entries.data(), int(entries.size()));
        g_seen = Seen();
    }
    void TearDown() override {
        g_inside = nullptr;
        Script_FreeAll();
        // The table was handed over as a bare pointer into the entries vector, so it is withdrawn
        // before the fixture destroys that vector.
        Code_SetCompiledEntries(nullptr, -1);
        ErrorReport_ClearAbortReported();
        g_RoomRequest = -1;
    }
    std::vector<uint8_t> bytes;
    std::vector<CompiledEntry> entries;
};

TEST_F(ScriptExecute, PassesAtMostFifteenArgumentsAndNoneWhenGivenNone) {
    // Slot 0 names the script and slots 1 to 20 hold their own index, so twenty arguments are
    // offered and the values 1 to 15 should arrive.
    std::vector<RValue> args(21);
    RValue_SetReal(&args[0], 0);
    for (int i = 1; i <= 20; ++i) RValue_SetReal(&args[size_t(i)], i);
    libtest::Held result;
    F_ScriptExecute(&result.v, nullptr, nullptr, 21, args.data());
    EXPECT_EQ(g_seen.count, 15);
    ASSERT_EQ(g_seen.values.size(), 15u);
    EXPECT_EQ(g_seen.values.front(), 1);
    EXPECT_EQ(g_seen.values.back(), 15);
    EXPECT_EQ(result.real(), 1) << "the script's result";
    EXPECT_EQ(args[1].val, 1) << "the caller's arguments are left alone";

    libtest::Held none;
    // With a count of 1 only the script number is given, so the script runs with no arguments
    // although the array holds more.
    F_ScriptExecute(&none.v, nullptr, nullptr, 1, args.data());
    EXPECT_EQ(g_seen.count, 0);
    EXPECT_TRUE(g_seen.values.empty());
    EXPECT_EQ(none.kind(), uint32_t(VALUE_REAL)) << "a script that sets nothing gives real 0";
    EXPECT_EQ(none.real(), 0);
}

TEST_F(ScriptExecute, TheCallersArgumentCountIsRestored) {
    RValue args[2] = {};
    RValue_SetReal(&args[0], 7);
    RValue_SetReal(&args[1], 8);
    RValue result{};
    // Script 1 is Outer, which ignores the values 7 and 8; only their number, 2, matters, as it
    // differs from the 3 passed on to Recorder.
    ASSERT_TRUE(Script_Run(1, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(g_seen.count, 3) << "the callee's count";
    EXPECT_EQ(g_seen.outerCountAfter, 2) << "the caller's count after script_execute";
    RValue_Free(&result);
}

TEST_F(ScriptExecute, AMissingScriptIsReportedAndGivesUndefined) {
    // A count of 0 means that not even a script number was given, and it must end like the number
    // 9, which lies past the two loaded scripts.
    for (int argc : {0, 1}) {
        RValue script{};
        RValue_SetReal(&script, 9);
        libtest::Held result;
        const libtest::Reported r = libtest::ReportOf([&] { F_ScriptExecute(&result.v, nullptr, nullptr, argc, &script); });
        EXPECT_EQ(r.message, "Trying to execute non-existing script.") << argc;
        EXPECT_FALSE(r.fatal);
        EXPECT_EQ(result.kind(), uint32_t(VALUE_UNDEFINED)) << argc;
        EXPECT_EQ(g_seen.count, -1) << "nothing ran";
    }
}

TEST_F(ScriptExecute, AReturnedStringArrivesShared) {
    RValue args[2] = {};
    RValue_SetReal(&args[0], 0);
    RValue_SetString(&args[1], "carried");
    // The string's address is kept before the call, so that the result can be shown to hold the
    // same string and not an equal copy.
    RefCountedString* text = args[1].pRefString;
    libtest::Held result;
    F_ScriptExecute(&result.v, nullptr, nullptr, 2, args);
    ASSERT_EQ(result.kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(result.v.pRefString, text);
    EXPECT_EQ(text->m_refCount, 2) << "the caller's argument and the result";
    // Freeing the caller's argument drops one of the two references; the text lives on through the
    // result alone.
    RValue_Free(&args[1]);
    EXPECT_EQ(text->m_refCount, 1);
}

TEST_F(ScriptExecute, ActionExecuteScriptAlwaysPassesFive) {
    RValue args[3] = {};
    RValue_SetReal(&args[0], 0);
    RValue_SetReal(&args[1], 4);
    RValue_SetReal(&args[2], 5);
    libtest::Held result;
    F_ActionExecuteScript(&result.v, nullptr, nullptr, 3, args);
    EXPECT_EQ(g_seen.count, 5);
    // Two arguments were given, 4 and 5, and the three places left are filled with real 0.
    EXPECT_EQ(g_seen.values, (std::vector<double>{4, 5, 0, 0, 0}));
    EXPECT_EQ(result.real(), 4);

    // The record is reset so that a count of -1 afterwards can only mean that script 12 did not
    // run. Unlike script_execute, this builtin stays silent about it.
    g_seen = Seen();
    RValue_SetReal(&args[0], 12);
    const libtest::Reported r = libtest::ReportOf([&] { F_ActionExecuteScript(&result.v, nullptr, nullptr, 1, args); });
    EXPECT_EQ(r.message, "") << "no existence test";
    EXPECT_EQ(g_seen.count, -1);
}

TEST(ScriptCallRegistration, BothBuiltinsAreRegisteredWithTheirCounts) {
    // Names only: no scripts or bytecode game of an earlier load take them.
    Function_SetNameSources(FunctionNameSources());
    Function_Free();
    Resource_RegisterFunctions();
    Action_RegisterFunctions();
    struct Case {
        const char* name;
        BuiltinFunction function;
        int count;
    };
    // The -1 goes with script_execute taking a varying number of arguments, while the 6 is the
    // script number plus the five arguments that action_execute_script passes.
    for (const Case& c : {Case{"script_execute", F_ScriptExecute, -1}, Case{"action_execute_script", F_ActionExecuteScript, 6}}) {
        int index = -1;
        ASSERT_TRUE(Function_Find(c.name, &index)) << c.name;
        const BuiltinFunctionRecord* r = Function_Record(index);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->function, c.function) << c.name;
        EXPECT_EQ(r->argumentCount, c.count) << c.name;
        EXPECT_EQ(r->flag, 0) << c.name;
    }
    Function_Free();
}

// The argument variables read and write the running call's argument area.
TEST_F(ScriptExecute, ArgumentVariablesStayInsideTheRunningCall) {
    Variable_BuiltIn_Free();
    Variable_BuiltIn_Init();
    // Both helpers go through the record found by name, the same getter and setter for plain and
    // indexed use, and do not check the lookup, so the names must be registered ones.
    auto get = [](const char* name, int32_t index, libtest::Held& out) {
        Variable_BuiltIn_Record(Variable_BuiltIn_Find(name))->getter(nullptr, index, &out.v);
    };
    auto set = [](const char* name, int32_t index, double d) {
        RValue v{};
        RValue_SetReal(&v, d);
        return Variable_BuiltIn_Record(Variable_BuiltIn_Find(name))->setter(nullptr, index, &v);
    };
    // Stands for no index, as in argument1; the array form argument[3] passes its real index
    // instead.
    constexpr int32_t none = INT32_MIN;
    std::vector<std::string> log;
    // The step runs inside Recorder because the argument variables refer to the running call.
    // Reads are logged in order and compared once at the end, so the order of the lines matters.
    g_inside = [&] {
        libtest::Held v;
        get("argument_count", none, v);
        log.push_back("count " + std::to_string(int(v.real())));
        get("argument1", none, v);
        log.push_back("argument1 " + std::to_string(int(v.real())));
        get("argument3", none, v);
        log.push_back(v.kind() == VALUE_UNDEFINED ? "argument3 undefined" : "argument3 defined");
        // Two arguments were passed, so argument[3] is a fatal error, whereas argument3 just above
        // merely reads as undefined.
        const libtest::Reported r = libtest::ReportOf([&] { get("argument", 3, v); });
        log.push_back(std::string(r.fatal ? "fatal: " : "") + r.message);
        get("argument", 0, v);
        log.push_back("argument[0] " + std::to_string(int(v.real())));
        // The index 20 falls back to slot 0, so the 9 replaces the 10 there and argument0 reads 9
        // below.
        EXPECT_TRUE(set("argument", 20, 9)) << "outside 0 to 15: slot 0";
        // The setter still returns true although the write is dropped, so only the later read of
        // argument5 shows that nothing was stored.
        EXPECT_TRUE(set("argument5", none, 7)) << "past the passed arguments: nothing is written";
        EXPECT_TRUE(set("argument1", none, 6));
        get("argument0", none, v);
        log.push_back("argument0 " + std::to_string(int(v.real())));
        get("argument1", none, v);
        log.push_back("argument1 " + std::to_string(int(v.real())));
        get("argument5", none, v);
        log.push_back(v.kind() == VALUE_UNDEFINED ? "argument5 undefined" : "argument5 defined");
    };
    RValue args[2] = {};
    RValue_SetReal(&args[0], 10);
    RValue_SetReal(&args[1], 11);
    RValue result{};
    // Script_Run takes the script number separately, so the array holds arguments only: argument0
    // starts as 10 and argument1 as 11.
    Script_Run(0, nullptr, nullptr, 2, &result, args);
    RValue_Free(&result);
    const std::vector<std::string> expected = {
        "count 2",     "argument1 11", "argument3 undefined",
        "fatal: illegal access of argument, argument is not provided to script",
        "argument[0] 10", "argument0 9", "argument1 6", "argument5 undefined"};
    EXPECT_EQ(log, expected);
    Variable_BuiltIn_Free();
}

}  // namespace
