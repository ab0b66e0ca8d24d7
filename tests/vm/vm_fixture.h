// Runs assembled bytecode in the interpreter with the real object layer:
// code objects made from text, scripts by index, a string table, a few test
// builtins, and fatal errors reported as in a chained run (the report is kept
// and the run ends, the process goes on).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "object/instance_fixture.h"
#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "tools/bytecode_assembler.h"

namespace vmtest {

class VMTest : public ::testing::Test {
public:
    std::vector<std::string> strings;
    std::vector<CCode*> scripts;
    std::vector<std::string> scriptNames;

protected:
    void SetUp() override;
    void TearDown() override;

    // A code object of the text (ids written as #n); fails the test when the
    // text does not assemble.
    CCode* Code(const std::string& text, const char* name = "qbl_Test");
    // Adds a script (index = order of adding) whose code is the text.
    int Script(const std::string& text, const char* name = "qbl_Script_test");
    // Runs the code; the result starts as the given value.
    RValue Run(CCode* code, CInstance* self = nullptr, CInstance* other = nullptr, int argc = 0, RValue* args = nullptr);
    // The text of the last error report ("" when none).
    static std::string LastError();
    bool Reported() const;
    // Forgets the kept report, so that the next run may report again.
    static void ForgetReport();
    // Runs the code, which must not fail, and checks the value it returns:
    // its kind and number (int32 and int64 as doubles), or its text when given.
    // Globals 1 to 8: int32 5, bool true, "ab", undefined, a pointer, int64 -9,
    // an array and a vec3 (a malformed kind for the operators).
    static void SetOperandGlobals();
    static void FreeOperandGlobals();
    void ExpectResult(const char* code, uint32_t kind, double number, const char* text);

    // The text with builtin.argument0 written as that builtin variable's id.
    static std::string WithArgument0(std::string text);
    // Global slot s as a value (read through the global object).
    static RValue& Global(int slot);
    // Makes *text a new string that global 0 also holds; its reference count.
    static int HoldInGlobal0(RValue* text, const char* s);

    insttest::World world;
    std::vector<std::unique_ptr<CCode>> codes;
    std::vector<std::vector<uint32_t>> words;
};

// Indices of the test builtins in the registry.
struct TestBuiltins {
    int sum3;        // real sum of three numeric arguments; notes the string references it sees
    int noResult;    // sets nothing
    int visit;       // records self and other
    int countdown;   // the script index to call next: 0 while the counter is above 0, then 1
    int argument0;   // a copy of the running script's argument 0
    int runNested;   // runs the code object g_nestedCode again (a nested run)
    int withArray;   // notes the list array of the with record on top of the stack (call it with no arguments)
    int visitInstance;  // records self and other as a builtin that takes only instances is given them
};
const TestBuiltins& Builtins();

// The typed operators' tests, with the operand globals set.
class Arithmetic : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        SetOperandGlobals();
    }
    void TearDown() override {
        FreeOperandGlobals();
        VMTest::TearDown();
    }
};

// The operators' tests with an instance of object 0 (at 3, 4) as self.
class WithSelf : public Arithmetic {
protected:
    void SetUp() override;
    CInstance* self = nullptr;
};

extern std::vector<CInstance*> g_visitedSelves;
extern std::vector<CInstance*> g_visitedOthers;
extern int g_countdown;
extern int g_maxStackSize;
extern CCode* g_nestedCode;
extern void* g_withArray;
extern bool g_withArrayLive;  // a large block when it was noted

std::string Op(const char* format, int value);
// Global 9 less 1, then a branch to `label` unless it is still above 0.
std::string CountDownGlobal9(const char* label);

}  // namespace vmtest
