// The interaction builtins with the scripted dialog backend: the modal boxes
// and their texts, the input they clear, the file choices, the high-score
// table's script face and the legacy stubs' lines.
#include <gtest/gtest.h>

#include <string>

#include "library/builtin_call.h"
#include "platform/dialog/dialog.h"
#include "run/room_run_fixture.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/run_state.h"
#include "runner/input/input_state.h"
#include "runner/library/dialogs.h"
#include "runner/library/high_scores.h"
#include "support/test_support.h"

namespace roomtest {
namespace {

using libtest::Held;
using libtest::Real;
using libtest::Str;

// Builds one scripted answer for the dialog queue. The text is kept even when confirmed is false,
// so a test can show that what was typed before a cancel is dropped.
DialogReply Reply(bool confirmed, const std::string& text) {
    DialogReply r;
    r.confirmed = confirmed;
    r.text = text;
    return r;
}

// One key stands in for the input state: HoldKey sets it and KeyStillHeld reads it back.
constexpr int kKeyA = 65;

class Interaction : public ::testing::Test {
protected:
    // The backend script starts after Dialog_Init, so the boxes a test opens are answered from its
    // queue and recorded for Asked. Debug output goes to a file in the fixture's own temporary
    // directory, where DebugLog reads it.
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        Dialog_Init();
        DialogScript_Start();
        Console_SetDebugOutputFile(dir.file("debug.log").c_str());
    }
    // Undoes state that lives outside the fixture. The debug file is let go here, before the
    // temporary directory member is destroyed, and the high-score name and table are put back
    // because TheHighScoreTable changes both.
    void TearDown() override {
        Console_SetDebugOutputFile(nullptr);
        DialogScript_Stop();
        Score_SetDefaultName("<nobody>");
        Score_Reset();
    }
    // A key held when a builtin runs: down, and pressed this frame.
    static void HoldKey() {
        IO_FrameState().keyDown[kKeyA] = 1;
        IO_FrameState().keyPressed[kKeyA] = 1;
    }
    // Either flag alone makes this true, so a false result shows that both the held and the
    // pressed state were cleared.
    static bool KeyStillHeld() { return IO_GetKeyDown(kKeyA) || IO_GetKeyPressed(kKeyA); }
    // An index past the recorded boxes gives a marker text, so a box that was not opened fails the
    // comparison instead of reading out of range.
    std::string Asked(size_t i) const {
        return i < DialogScript_Asked().size() ? DialogScript_Asked()[i] : std::string("<not asked>");
    }
    std::string DebugLog() { return qbtest::ReadFile(dir.file("debug.log")); }

    // Members are built in this order and destroyed in reverse: the fake time exists before the
    // game loads, and the game goes away while the time and the directory still exist.
    FakeTime time;
    qbtest::TempDir dir;
    Game game;
};

TEST_F(Interaction, ShowMessageTurnsHashIntoALineBreakAndClearsInput) {
    const std::string caption = Dialog_Caption();
    struct Case {
        RValue value;
        std::string shown;
    };
    // A plain # becomes a carriage return, while a backslash before it (written twice for C++)
    // keeps the # and is itself removed. A whole real prints without decimals, any fraction here
    // with two.
    const Case cases[] = {
        {Str("ab#cd"), "ab\rcd"},
        {Str("ab\\#cd"), "ab#cd"},
        {Real(3), "3"},
        {Real(0.5), "0.50"},
    };
    size_t asked = 0;
    for (const Case& c : cases) {
        // The previous call cleared the key, so it is set again for each case; otherwise the check
        // below would pass without testing anything.
        HoldKey();
        libtest::Call("show_message", {c.value});
        // A record reads kind, caption, text and default, separated by bars. A message has no
        // default, so its last field is empty.
        EXPECT_EQ(Asked(asked++), "message|" + caption + "|" + c.shown + "|");
        EXPECT_FALSE(KeyStillHeld()) << c.shown;
    }
}

TEST_F(Interaction, ShowQuestionAnswersOneForYes) {
    // Two answers are queued for three questions, so the third call meets an empty queue.
    DialogScript_Answer(Reply(true, ""));
    DialogScript_Answer(Reply(false, ""));
    HoldKey();
    EXPECT_EQ(libtest::Number("show_question", {Str("Sure?#Really")}), 1);
    EXPECT_FALSE(KeyStillHeld());
    EXPECT_EQ(libtest::Number("show_question", {Str("Again?")}), 0);
    EXPECT_EQ(libtest::Number("show_question", {Str("No answer queued")}), 0) << "a headless box counts as No";
    EXPECT_EQ(Asked(0), "question|" + std::string(Dialog_Caption()) + "|Sure?\rReally|");
}

TEST_F(Interaction, GetIntegerReadsTheLeadingNumberAndACancelSetsNoResult) {
    struct Case {
        DialogReply reply;
        double expected;  // -7: the result the caller had
    };
    // Leading blanks are skipped and an exponent is read, so "  -2.5e1" gives -25. Text without a
    // leading number gives 0, which differs from a cancel: that leaves the caller's -7 alone.
    const Case cases[] = {
        {Reply(true, "12abc"), 12},
        {Reply(true, "  -2.5e1"), -25},
        {Reply(true, "abc"), 0},
        {Reply(false, "typed then cancelled"), -7},
    };
    for (const Case& c : cases) {
        DialogScript_Answer(c.reply);
        HoldKey();
        Held out;
        // No confirmed case yields -7, so finding it afterwards means the builtin did not write a
        // result.
        RValue_SetReal(&out.v, -7);
        // Called directly, as the interpreter does, so the caller's result stays visible.
        int index = -1;
        ASSERT_TRUE(Function_Find("get_integer", &index));
        RValue args[2] = {Str("How many?"), Real(3)};
        Function_Record(index)->function(&out.v, nullptr, nullptr, 2, args);
        // The arguments of a direct call still belong to the test, which has to free the text
        // values itself.
        for (RValue& a : args) RValue_Free(&a);
        EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << c.reply.text;
        EXPECT_EQ(out.real(), c.expected) << c.reply.text;
        EXPECT_FALSE(KeyStillHeld());
    }
    EXPECT_EQ(Asked(0), "input|" + std::string(Dialog_Caption()) + "|How many?|3") << "the default is the value's text";
}

// The # conversion applies to what the box shows, so the default "a#b" is asked as a, carriage
// return, b, but "Ann#1" comes back unchanged. A cancel drops the typed "gone" and still sets a
// string result, unlike get_integer, which leaves the result as it was.
TEST_F(Interaction, GetStringGivesTheTypedTextOrAnEmptyText) {
    DialogScript_Answer(Reply(true, "Ann#1"));
    DialogScript_Answer(Reply(false, "gone"));
    Held typed, cancelled;
    libtest::CallInto(typed, "get_string", {Str("Name?"), Str("a#b")});
    libtest::CallInto(cancelled, "get_string", {Str("Name?"), Str("")});
    EXPECT_EQ(typed.text(), "Ann#1") << "the answer is not converted";
    EXPECT_EQ(cancelled.kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(cancelled.text(), "");
    EXPECT_EQ(Asked(0), "input|" + std::string(Dialog_Caption()) + "|Name?|a\rb");
}

TEST_F(Interaction, FileChoicesGiveThePathOrAnEmptyText) {
    const std::string path = dir.file("chosen.txt");
    qbtest::WriteFile(path, "x");
    // Answers are used in the order queued: the empty path plays the cancelled open box, the
    // second the save box.
    DialogScript_AnswerFile("");
    DialogScript_AnswerFile(path);
    Held cancelled, chosen;
    libtest::CallInto(cancelled, "get_open_filename", {Str("Text|*.txt"), Str("a.txt")});
    HoldKey();
    libtest::CallInto(chosen, "get_save_filename_ext", {Str("Text|*.txt"), Str("b.txt"), Str("/tmp"), Str("Save as")});
    EXPECT_EQ(cancelled.text(), "");
    EXPECT_EQ(chosen.text(), path);
    EXPECT_FALSE(KeyStillHeld());
    // The fields are kind, caption, filter, file name and directory. The filter contains a bar of
    // its own, so "Text|*.txt" is one field. The plain open builtin passes no caption or
    // directory, which leaves those two empty.
    EXPECT_EQ(Asked(0), "open||Text|*.txt|a.txt|");
    EXPECT_EQ(Asked(1), "save|Save as|Text|*.txt|b.txt|/tmp");
}

TEST_F(Interaction, TheHighScoreTable) {
    libtest::Call("highscore_set_strings", {Str("caption"), Str("nobody"), Str("escape")});
    libtest::Call("highscore_clear", {});
    // Places count from 1 to 10, and a cleared table gives the configured name and 0 for each.
    for (int place = 1; place <= 10; ++place) {
        Held name;
        libtest::CallInto(name, "highscore_name", {Real(place)});
        EXPECT_EQ(name.text(), "nobody") << place;
        EXPECT_EQ(libtest::Number("highscore_value", {Real(place)}), 0);
    }
    libtest::Call("highscore_add", {Str("ann"), Real(50)});
    // highscore_add_current takes its points from the run's score, not from an argument.
    g_Run.score = 70;
    HoldKey();
    libtest::Call("highscore_add_current", {});
    EXPECT_FALSE(KeyStillHeld());
    Held first, second;
    libtest::CallInto(first, "highscore_name", {Real(1)});
    libtest::CallInto(second, "highscore_name", {Real(2)});
    // The later 70 is placed above the earlier 50 and pushes ann to place 2. No reply was queued,
    // and the entry carries the name DEFAULT.
    EXPECT_EQ(first.text(), "DEFAULT");
    EXPECT_EQ(libtest::Number("highscore_value", {Real(1)}), 70);
    EXPECT_EQ(second.text(), "ann");
    EXPECT_EQ(libtest::Number("highscore_value", {Real(2)}), 50);
    // The score belongs to the global run state, so it is set back for the tests that follow.
    g_Run.score = 0;
}

TEST_F(Interaction, TheStubsPrintTheirLinesAsWritten) {
    struct Case {
        const char* builtin;
        int argc;
        const char* line;
        int result;  // 0 or 1 a real, 2 an empty text, 3 none
    };
    // The lines are compared letter for letter, including their spelling and the missing blank in
    // the message_size line, so they must change together with the stubs' output.
    const Case cases[] = {
        {"show_info", 0, "show_info(str) not supported\n", 3},
        {"load_info", 1, "load_info(str) not supported\n", 0},
        {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", 1},
        {"message_background", 1, "message_background(back) not impleneted\n", 3},
        {"message_button", 1, "message_button(spr) not impleneted\n", 3},
        {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", 3},
        {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", 3},
        {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", 3},
        {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", 3},
        {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", 3},
        {"message_input_color", 1, "message_input_color(col) not impleneted\n", 3},
        {"message_position", 2, "message_position(x,y) not impleneted\n", 3},
        {"message_size", 2, "message_size(w,h)not impleneted\n", 3},
        {"message_caption", 2, "message_caption(show,str) not impleneted\n", 3},
        {"show_menu", 2, "show_menu(str,default) not implemented.\n", 0},
        {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", 0},
        {"get_color", 1, "get_color(def) is not implemented\n", 0},
        {"get_directory", 1, "get_directory(dname) not implemented.\n", 2},
        {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", 2},
        {"browser_input_capture", 1, "", 3},
        {"gpio_set", 2, "", 3},
        {"F_GPIO_Set_Function", 2, "", 3},
    };
    // Collects the lines in table order and is searched for as one block, so the stubs' output
    // must appear in the same order with nothing in between.
    std::string expected;
    for (const Case& c : cases) {
        int index = -1;
        ASSERT_TRUE(Function_Find(c.builtin, &index)) << c.builtin;
        // Four is the largest argument count in the table; each call passes its own argc and the
        // rest go unused.
        RValue args[4] = {Real(0), Real(0), Real(0), Real(0)};
        Held out;
        // 42 matches no expected result, so it shows whether a stub left the result untouched.
        RValue_SetReal(&out.v, 42);
        Function_Record(index)->function(&out.v, nullptr, nullptr, c.argc, args);
        expected += c.line;
        // Codes 0 and 1 are also the expected numbers, so the default branch compares the result
        // with the code itself.
        switch (c.result) {
            case 2: EXPECT_EQ(out.text(), "") << c.builtin; EXPECT_EQ(out.kind(), uint32_t(VALUE_STRING)); break;
            case 3: EXPECT_EQ(out.real(), 42) << c.builtin << " sets no result"; break;
            default: EXPECT_EQ(out.real(), c.result) << c.builtin;
        }
    }
    // The log file is detached before it is read back.
    Console_SetDebugOutputFile(nullptr);
    EXPECT_NE(DebugLog().find(expected), std::string::npos) << DebugLog();
}

TEST_F(Interaction, InputBuiltinsAreRegisteredOnceBetweenTheDialogsAndTheDeviceStubs) {
    const int count = Function_Count();
    int seen = 0, keyboardCheck = -1, getDirectoryAlt = -1, browser = -1;
    for (int i = 0; i < count; ++i) {
        const std::string name = Function_Record(i)->name;
        // The comma puts both steps under the if: the match is counted and its index kept. A count
        // of 1 below makes that index unambiguous for the order checks.
        if (name == "keyboard_check") ++seen, keyboardCheck = i;
        if (name == "get_directory_alt") getDirectoryAlt = i;
        if (name == "browser_input_capture") browser = i;
    }
    EXPECT_EQ(seen, 1);
    EXPECT_LT(getDirectoryAlt, keyboardCheck);
    EXPECT_LT(keyboardCheck, browser);
}

TEST_F(Interaction, ShowErrorReportsTheTextAndEndsTheRunOnlyWhenAsked) {
    // Emptied first, so the text found below must come from the call under test.
    ErrorReport_SetLastError("");
    libtest::Call("show_error", {Str("carry on"), Real(0)});
    RefCountedString* e = ErrorReport_LastError();
    EXPECT_NE(std::string(e && e->m_thing ? e->m_thing : "").find("carry on"), std::string::npos);
    EXPECT_EQ(g_RoomRequest, -1);
    libtest::Call("show_error", {Str("stop here"), Real(1)});
    // Fetched again, since the second call reports a new error. The null checks matter because
    // building a std::string from a null pointer is undefined.
    e = ErrorReport_LastError();
    EXPECT_NE(std::string(e && e->m_thing ? e->m_thing : "").find("stop here"), std::string::npos);
    EXPECT_EQ(g_RoomRequest, -400) << "an aborting error asks for the run's end";
}

}  // namespace
}  // namespace roomtest
