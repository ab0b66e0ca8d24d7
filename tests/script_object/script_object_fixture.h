// Script objects run by the interpreter: the interpreter tests' fixture with
// script objects on, the prototypes a run's start would make (plain Object
// and Function prototypes, the error classes), the operator builtins of
// calls and exceptions, and test builtins that make objects for bytecode.
#pragma once

#include <string>

#include "runner/script_object/script_object.h"
#include "vm/vm_fixture.h"

namespace sotest {

class ScriptObjectTest : public vmtest::VMTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The text with "call.i NAME" of the builtins used here written as ids.
    static std::string Ids(std::string text);
    // Assembles and runs the text; the value it returns.
    RValue RunText(const std::string& text);
    // Runs the text and expects no report and a string result.
    std::string TextOf(const std::string& text);
    // A new plain object.
    static ZZObjectBase* NewObject();
    // An Array object whose element store holds the numbers.
    static ZZObjectBase* NewArray(std::initializer_list<double> elements);
    static RValue ObjectValue(ZZObjectBase* o);
    static RValue Text(const char* s);
    static RValue Number(double d);
    // Global slot g holds the value.
    static void SetGlobal(int g, const RValue& v);
};

// Instance-variable names the bytecode reaches objects' properties by
// (target -9): slots 2 to 5.
constexpr int kSlotX = 100002, kSlotY = 100003, kSlotToString = 100004, kSlotValueOf = 100005;

}  // namespace sotest
