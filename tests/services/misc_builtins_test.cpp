/*
 * Checks the text that show_debug_message really writes to the main console, by sending the
 * console to a temporary file and reading it back. The builtin is looked up in the registry and
 * called through its function pointer, as a script call would be. The console has to be redirected
 * before the call and released before the temporary folder goes, which the fixture does around the
 * test.
 */
#include "runner/services/misc_builtins.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/services/platform_services.h"
#include "support/test_support.h"

namespace {

// What show_debug_message prints on the main console, read from its "-output" file.
struct MainConsole : testing::Test {
    qbtest::TempDir dir;
    void SetUp() override {
        Console_SetHeadless(true);
        Console_SetOutputFile(dir.file("out.txt").c_str());
    }
    void TearDown() override {
        Console_SetOutputFile(nullptr);
        Console_SetHeadless(false);
    }
    // Read while the console still has the file open, so a message must have been written out by
    // the time the builtin returns.
    std::string Printed() { return qbtest::ReadFile(dir.file("out.txt")); }
};

TEST_F(MainConsole, ShowDebugMessagePrintsTheTextFormOfItsArgument) {
    Function_Free();
    Misc_RegisterFunctions();
    int index = -1;
    ASSERT_TRUE(Function_Find("show_debug_message", &index));
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int argumentCount = 0;
    bool flag = false;
    Function_GetInfo(index, &name, &function, &argumentCount, &flag);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(argumentCount, 1);

    struct Case {
        RValue value;
        const char* printed;
    };
    RValue text{};
    RValue_InitString(&text, "hello there");
    RValue whole{}, fraction{}, undefined{};
    whole.kind = fraction.kind = VALUE_REAL;
    whole.val = 3;
    fraction.val = 2.5;
    undefined.kind = VALUE_UNDEFINED;
    // Whole reals print without decimals and fractions with two, so 3 gives "3" and 2.5 gives
    // "2.50". The line break is added by the builtin.
    const Case cases[] = {{text, "hello there\n"}, {whole, "3\n"}, {fraction, "2.50\n"}, {undefined, "undefined\n"}};
    std::string expected;
    for (const Case& c : cases) {
        RValue arg = c.value;
        RValue result{};
        // A preset value that the builtin has no reason to produce, so a write to the result would
        // be seen.
        result.kind = VALUE_REAL;
        result.val = 77;
        function(&result, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(result.kind, uint32_t(VALUE_REAL)) << "the result is left as the caller set it";
        EXPECT_EQ(result.val, 77);
        expected += c.printed;
    }
    EXPECT_EQ(Printed(), expected);
    RValue_Free(&text);
    Function_Free();
}

}  // namespace
