// execute_program (no shell: the argument text is split by a fixed rule)
// and execute_shell (one target to the desktop's handler, never run here).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/library/shell.h"
#include "support/test_support.h"

using libtest::g_game;
using libtest::Number;
using libtest::Real;
using libtest::Str;

namespace {

// The targets handed to the opener, in order of the calls. SetUp clears the list, so the counts in
// a test start from zero.
std::vector<std::string> g_opened;
bool g_openerAnswers = true;
// Stands in for the desktop's handler. The target is recorded before the answer is given, so a
// refused target is still listed.
bool RecordingOpener(const std::string& target) {
    g_opened.push_back(target);
    return g_openerAnswers;
}

// Puts RecordingOpener in place of the real opener for the length of a test, so execute_shell
// starts nothing on the desktop. TearDown removes it again.
class Shell : public libtest::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        int index = -1;
        if (!Function_Find("execute_program", &index)) Shell_RegisterFunctions();
        g_opened.clear();
        g_openerAnswers = true;
        Shell_SetOpener(RecordingOpener);
    }
    void TearDown() override {
        Shell_SetOpener(nullptr);
        Sandbox::TearDown();
    }
};

}  // namespace

TEST(ShellArguments, BlanksSplitQuotesGroupAndEverythingElseIsLiteral) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    };
    // Quotes group without splitting, so text touching them joins the same argument. An empty pair
    // makes an empty argument, while empty text makes none, and a quote left open runs to the end.
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"x;y $HOME |z `id` a&&b >out", {"x;y", "$HOME", "|z", "`id`", "a&&b", ">out"}},
        {"\"\" e", {"", "e"}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"  spaced \t out  ", {"spaced", "out"}},
        {"'single quoted' back\\slash", {"'single", "quoted'", "back\\slash"}},
        {"", {}},
        {"\"open to the end", {"open to the end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Process_SplitArguments(c.text), c.arguments) << c.text;
}

TEST_F(Shell, ExecuteProgramPassesTheSplitArgumentsWithoutAShell) {
    // The blank splits ";touch pwned" into two plain arguments. A shell would have ended the
    // command at the semicolon and created the file pwned, which is checked for below.
    const double r = Number("execute_program", {Str(QB_ARGV_ECHO), Str("one \"two three\" ;touch pwned $(id) |cat"), Real(1)});
    EXPECT_EQ(r, 0);
    // With wait set the call returns after the program has ended and written its file.
    EXPECT_EQ(qbtest::ReadFile(g_game + "argv.txt"), "[one]\n[two three]\n[;touch]\n[pwned]\n[$(id)]\n[|cat]\n");
    EXPECT_FALSE(std::filesystem::exists(g_game + "pwned"));

    // A program that cannot be started gives -1, which keeps it apart from the 0 returned after a
    // successful run.
    EXPECT_EQ(Number("execute_program", {Str((g_game + "no_such_program").c_str()), Str(""), Real(1)}), -1);
    EXPECT_EQ(Number("execute_program", {Str(""), Str("x"), Real(0)}), -1);
    EXPECT_NE(DebugLog().find("Cannot execute " + g_game + "no_such_program\n"), std::string::npos) << DebugLog();
}

TEST_F(Shell, ExecuteShellHandsTheTargetAloneToTheOpener) {
    EXPECT_EQ(Number("execute_shell", {Str("notes.txt"), Str("--these are dropped")}), 0);
    // A target that begins with a dash gets "./" in front, so a command that receives it sees a
    // path and not an option.
    EXPECT_EQ(Number("execute_shell", {Str("-x"), Str("")}), 0);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"notes.txt", "./-x"}));
    g_openerAnswers = false;
    EXPECT_EQ(Number("execute_shell", {Str("page.html"), Str("")}), -1);
    EXPECT_NE(DebugLog().find("Cannot execute page.html\n"), std::string::npos) << DebugLog();
    EXPECT_EQ(Number("execute_shell", {Str(""), Str("")}), -1);
    // The three are notes.txt, ./-x and page.html; the refused page.html counts too.
    EXPECT_EQ(g_opened.size(), 3u) << "an empty target is not handed on";
}
