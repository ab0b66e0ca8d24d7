/*
 * Drives error reports from the call to their visible effects: the stored last error, the debug
 * log, the dialog, the occurred and pending flags, and the room request that ends the game. Hooks
 * supply object names, bytecode positions and the dialog's answer, so a test sets the error
 * context, launch settings and hooks first and then reports. This state is global and an abort
 * silences later reports, so the fixture resets it around each test. Fatal errors that end the
 * process run in a child process. Two tests at the end cover the dialog's text layout and the
 * growing text console.
 */
#include "runner/core/error_report.h"

#include <gtest/gtest.h>


#include <cstring>
#include <string>

#include "runner/core/console.h"
#include "runner/core/error_console.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/stack_trace.h"
#include "runner/core/value.h"
#include "runner/run/entry.h"
#include "support/test_support.h"

namespace {

// The report's two rules, each 92 characters wide: hashes stand above and below the message,
// dashes head the call stack.
const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

// Null for any index but 4, which is how a test gets the "<unknown>" name into a heading.
const char* FakeObjectName(int index) { return index == 4 ? "obj_player" : nullptr; }
const char* FakeEventName(int type, int number) {
    if (type == 3 && number == 0) return "Step Event";
    return "Other Event";
}
const char* FakeTimeLineName(int index) { return index == 2 ? "tl_intro" : nullptr; }

int g_dialogCalls = 0;
// What FakeDialog returns: 1 stands for the user choosing to abort, 0 for going on.
int g_dialogAnswer = 0;
bool g_dialogAbortAllowed = false;
std::string g_dialogText;
int FakeDialog(const char* text, bool abortAllowed) {
    ++g_dialogCalls;
    g_dialogText = text;
    g_dialogAbortAllowed = abortAllowed;
    return g_dialogAnswer;
}
int g_inputClears = 0;
void FakeClearInput() { ++g_inputClears; }

class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset replaces the whole hook set, so it has to run before the fakes are put in.
        Reset();
        // This quiets only the console. Whether a dialog is shown depends on g_Launch, which Reset
        // leaves at its defaults, so tests that want no dialog set that themselves.
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(m_dir.file("debug.log").c_str());
        ErrorReportHooks& h = ErrorReport_Hooks();
        h.objectName = FakeObjectName;
        h.eventName = FakeEventName;
        h.timeLineName = FakeTimeLineName;
        h.showErrorDialog = FakeDialog;
        h.clearInput = FakeClearInput;
    }
    void TearDown() override {
        Reset();
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(false);
    }
    // Returns the globals to a running game with no room request (-1), no open stack trace and no
    // error on record. The abort mark matters most: while it is set, further reports are dropped
    // and a later test would see nothing.
    static void Reset() {
        ErrorReport_Hooks() = ErrorReportHooks();
        g_ErrorContext = ErrorContext();
        g_StackTraceHead = nullptr;
        g_Launch = LaunchSettings();
        Runner_InstallHooks();
        g_Chain.chained = false;
        g_RoomRequest = -1;
        g_Run.running = 1;
        ErrorReport_ClearAbortReported();
        ErrorReport_SetAbortOnEveryError(false);
        ErrorReport_SetSuppressed(false);
        ErrorReport_ClearPending();
        ErrorReport_SetOccurred(false);
        g_dialogCalls = 0;
        g_dialogAnswer = 0;
        g_inputClears = 0;
        g_dialogText.clear();
    }
    std::string Log() const { return qbtest::ReadFile(m_dir.file("debug.log")); }
    // Gives an empty string when no error is stored, so the tests can compare without checking for
    // null.
    static std::string LastError() {
        RefCountedString* s = ErrorReport_LastError();
        return s && s->m_thing ? s->m_thing : "";
    }
    qbtest::TempDir m_dir;
};

TEST_F(ErrorReport, ScriptReportHasHeadingRulesAndTheCompiledCallStack) {
    g_ErrorContext.eventType = 3;
    g_ErrorContext.eventNumber = 0;
    g_ErrorContext.objectIndex = 4;
    // Counted from 0 in the context and from 1 in the report, so 1 prints as "action number 2".
    g_ErrorContext.actionIndex = 1;
    // Each scope puts itself at the head of the stack trace, so the report lists the innermost
    // first: instance_create, then the script, then this event. The builtin is given no line and
    // prints without one.
    StackTraceScope event("qbl_Object_obj_player_Step_0", 3);
    {
        StackTraceScope script("qbl_Script_scr_move", 12);
        StackTraceScope builtin("instance_create");
        Error_ReportScript("something broke", false);
    }
    const std::string expected = kHashes + "\n" +
                                 "ERROR in\naction number 2\nof Step Event\nfor object obj_player:\n\n\nsomething broke\n" +
                                 kHashes + "\n" + kDashes + "\n" +
                                 "called from - instance_create\n"
                                 "called from - qbl_Script_scr_move (line 12)\n"
                                 "called from - qbl_Object_obj_player_Step_0 (line 3)\n";
    EXPECT_EQ(LastError(), expected);
    // The log adds its prefix and a line end of its own. As the stored report already ends in one,
    // the log shows a blank line after it.
    EXPECT_EQ(Log(), "ERROR!!! :: " + expected + "\n");
    EXPECT_TRUE(ErrorReport_Occurred());
    EXPECT_EQ(g_dialogCalls, 1);
    EXPECT_TRUE(g_dialogAbortAllowed);
    EXPECT_EQ(g_inputClears, 1);
    EXPECT_EQ(g_RoomRequest, -1) << "a non-fatal report the user did not abort lets the game go on";
    // The two inner scopes have closed by now, each taking itself off, which leaves the event at
    // the head.
    EXPECT_EQ(g_StackTraceHead->name, std::string("qbl_Object_obj_player_Step_0"));
}

TEST_F(ErrorReport, HeadingsForShadersTimeLinesAndUnknownNames) {
    struct Case {
        ErrorContext context;
        bool fatal;
        const char* heading;
    };
    // An event type of -1 together with a shader name selects the shader heading, which says FATAL
    // ERROR even for the fragment case, reported as non-fatal.
    ErrorContext vertex;
    vertex.eventType = -1;
    vertex.shaderName = "sh_wave";
    ErrorContext fragment = vertex;
    fragment.fragmentShader = true;
    ErrorContext timeLine;
    // This event type selects the time line heading: objectIndex then picks the time line rather
    // than an object, and eventNumber is printed as the time step.
    timeLine.eventType = 100000;
    timeLine.eventNumber = 30;
    timeLine.objectIndex = 2;
    ErrorContext unknown;
    unknown.eventType = 7;
    unknown.eventNumber = 10;
    unknown.objectIndex = 99;
    const Case cases[] = {
        {vertex, true, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_wave\n\n\nmsg\n"},
        {fragment, false, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_wave\n\n\nmsg\n"},
        {timeLine, true, "FATAL ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nmsg"},
        {unknown, false, "ERROR in\naction number 1\nof Other Event\nfor object <unknown>:\n\n\nmsg"},
    };
    g_Launch.errorDialogs = false;
    g_Launch.headless = true;
    for (const Case& c : cases) {
        g_ErrorContext = c.context;
        // The fatal cases leave the abort mark set, and without clearing it the next case would be
        // dropped and LastError would still hold the old text.
        ErrorReport_ClearAbortReported();
        Error_ReportScript("msg", c.fatal);
        // No scope is open here, so nothing follows the rule of dashes.
        EXPECT_EQ(LastError(), kHashes + "\n" + c.heading + "\n" + kHashes + "\n" + kDashes + "\n");
    }
}

bool FakeBytecode(ErrorBytecodePosition* out) {
    out->codeName = "qbl_Object_obj_door_Create_0";
    out->hasDebugInfo = true;
    out->positionName = "qbl_Object_obj_door_Create_0_4";
    out->line = 17;
    out->sourceLine = "x = y / z;";
    return true;
}
// Fills in the code name alone, so the report has no line number or source text to print.
bool FakeBytecodeNoDebug(ErrorBytecodePosition* out) {
    out->codeName = "scr_thing";
    return true;
}

TEST_F(ErrorReport, BytecodePositionAndActionNumberFromItsName) {
    g_Launch.headless = true;
    g_ErrorContext.objectIndex = 4;
    ErrorReport_Hooks().bytecodePosition = FakeBytecode;
    Error_ReportScript("bad", false);
    // The action number is taken from the end of positionName, "_4", and not from the context. The
    // second report has no position name and falls back to the context's index, printing 1.
    EXPECT_EQ(LastError(), kHashes + "\nERROR in\naction number 4\nof Other Event\nfor object obj_player:\n\n\nbad\n" +
                               " at qbl_Object_obj_door_Create_0 (line 17) - x = y / z;\n" + kHashes + "\n" + kDashes +
                               "\n");
    ErrorReport_Hooks().bytecodePosition = FakeBytecodeNoDebug;
    Error_ReportScript("bad", false);
    EXPECT_EQ(LastError(), kHashes + "\nERROR in\naction number 1\nof Other Event\nfor object obj_player:\n\n\nbad\n" +
                               "at scr_thing\n" + kHashes + "\n" + kDashes + "\n");
}

TEST_F(ErrorReport, NoErrorsLogsAndGoesOnWithoutADialog) {
    g_Launch.errorDialogs = false;
    g_dialogAnswer = 1;  // would abort if asked
    // Error_Report stores and logs the text as given, without the heading, rules and call stack
    // that Error_ReportScript puts around it.
    Error_Report("first problem", false);
    EXPECT_EQ(g_dialogCalls, 0);
    EXPECT_EQ(Log(), "ERROR!!! :: first problem\n");
    EXPECT_TRUE(ErrorReport_Occurred());
    EXPECT_EQ(LastError(), "first problem");
    EXPECT_FALSE(ErrorReport_AbortReported());
    EXPECT_EQ(g_RoomRequest, -1);
    Error_Report("second problem", false);
    EXPECT_EQ(LastError(), "second problem");
    // The log keeps every report, while the last error holds just the newest.
    EXPECT_EQ(Log(), "ERROR!!! :: first problem\nERROR!!! :: second problem\n");
}

TEST_F(ErrorReport, AbortEndsTheFrameAndLaterReportsAreDropped) {
    g_dialogAnswer = 1;  // the user chooses to abort
    Error_Report("give up", false);
    EXPECT_TRUE(ErrorReport_AbortReported());
    // An abort replaces the -1 of no request with -400 and also stops the run.
    EXPECT_EQ(g_RoomRequest, -400);
    EXPECT_EQ(g_Run.running, 0);
    // Once an abort is on record, even fatal reports are dropped before they reach the log, the
    // dialog or the last error.
    Error_Report("after the abort", true);
    Error_ReportScript("also after", true);
    EXPECT_EQ(Log(), "ERROR!!! :: give up\n");
    EXPECT_EQ(g_dialogCalls, 1);
    EXPECT_EQ(LastError(), "give up");
}

TEST_F(ErrorReport, FatalReportsShowTheDialogWithoutTheAbortChoice) {
    // The dialog's answer is 0, which lets a non-fatal report go on, yet the game still ends
    // because the report is fatal.
    Error_Report("fatal one", true);
    EXPECT_EQ(g_dialogCalls, 1);
    EXPECT_FALSE(g_dialogAbortAllowed);
    EXPECT_EQ(g_RoomRequest, -400);
}

TEST_F(ErrorReport, TheAbortOnEveryErrorOptionEndsTheGameOnAWarning) {
    g_Launch.headless = true;
    // The option turns a non-fatal report into an abort without the user being asked.
    ErrorReport_SetAbortOnEveryError(true);
    Error_Report("just a warning", false);
    EXPECT_EQ(g_dialogCalls, 0) << "headless shows no dialog";
    EXPECT_EQ(g_RoomRequest, -400);
    EXPECT_TRUE(ErrorReport_AbortReported());
}

TEST_F(ErrorReport, SuppressedErrorsOnlyLeaveThePendingFlag) {
    // Suppression has to be on before the call. Otherwise Error_Runtime would end the process, and
    // the test run with it.
    ErrorReport_SetSuppressed(true);
    Error_Runtime("not shown %d", 1);  // returns instead of ending the process
    EXPECT_TRUE(ErrorReport_Pending());
    EXPECT_FALSE(ErrorReport_Occurred());
    EXPECT_EQ(Log(), "");
    ErrorReport_SetSuppressed(false);
}

TEST_F(ErrorReport, ChainedRunRequestsTheEndInsteadOfExiting) {
    // With the chained mark set, a fatal error returns to its caller and leaves the request -100,
    // unlike the -400 of an ordinary abort.
    g_Chain.chained = true;
    g_Launch.headless = true;
    Error_Runtime("index %d out of range", 7);
    EXPECT_EQ(g_RoomRequest, -100);
    EXPECT_TRUE(ErrorReport_AbortReported());
    EXPECT_NE(LastError().find("FATAL ERROR in"), std::string::npos);
    EXPECT_NE(LastError().find("index 7 out of range"), std::string::npos);
    // Both are cleared so that the second error is not dropped as coming after an abort, and so
    // that the -100 checked below can only be VM_Error's.
    g_RoomRequest = -1;
    ErrorReport_ClearAbortReported();
    VM_Error(nullptr, "DoAdd :%d: undefined value", 1);
    EXPECT_EQ(g_RoomRequest, -100);
}

TEST_F(ErrorReport, FatalRuntimeErrorExitsOne) {
    // EXPECT_EXIT runs its statement in a child process, so settings changed there do not reach
    // this one. The file is what carries the report back, and its path must therefore be known on
    // both sides.
    const std::string log = m_dir.file("fatal.log");
    EXPECT_EXIT(
        {
            Console_SetDebugOutputFile(log.c_str());
            g_Launch.headless = true;
            Error_Runtime("%s argument %d incorrect type", "draw_sprite", 2);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = qbtest::ReadFile(log);
    // rfind with position 0 can match only at the start, so this checks that the log begins with
    // the given text.
    EXPECT_EQ(text.rfind("ERROR!!! :: " + kHashes + "\nFATAL ERROR in\n", 0), 0u) << text;
    EXPECT_NE(text.find("draw_sprite argument 2 incorrect type"), std::string::npos) << text;
}

// An exit code of -1 reaches the parent as 255, because just the low eight bits of the status are
// kept.
TEST_F(ErrorReport, InterpreterFatalErrorExitsMinusOne) {
    const std::string log = m_dir.file("vm_fatal.log");
    EXPECT_EXIT(
        {
            Console_SetDebugOutputFile(log.c_str());
            g_Launch.errorDialogs = false;
            VM_Error(nullptr, "DoDiv :: Divide by zero");
        },
        ::testing::ExitedWithCode(255), "");
    // The report goes to the debug log, not to standard error: it is read there.
    const std::string text = qbtest::ReadFile(log);
    EXPECT_EQ(text.rfind("ERROR!!! :: " + kHashes + "\nFATAL ERROR in\n", 0), 0u) << text;
    EXPECT_NE(text.find("DoDiv :: Divide by zero"), std::string::npos) << text;
}

TEST(ErrorDialogText, LineEndsAndTabs) {
    // Every dialog text opens with this line of 43 underscores, even when the message is empty.
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    struct Case {
        const char* text;
        const char* body;
    };
    // Two line-end characters in a row count as one line end, whichever they are. In
    // "one\n\n\ntwo" the first two make one "\r\n" and the third makes another, which gives two.
    // Tabs become spaces.
    const Case cases[] = {
        {"one\r\ntwo\r\nthree", "one\r\ntwo\r\nthree"},
        {"one\n\rtwo", "one\r\ntwo"},
        {"one\n\ntwo", "one\r\ntwo"},
        {"one\n\n\ntwo", "one\r\n\r\ntwo"},
        {"a\tb", "a       b"},
        {"end\n", "end\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Error_DialogText(c.text), rule + c.body) << c.text;
}

TEST(ErrorStreamConsole, GrowsByTheNewLengthPlusAKilobyte) {
    TErrStreamConsole console;
    EXPECT_EQ(console.Capacity(), 102400);
    EXPECT_STREQ(console.Text(), "");
    const std::string chunk(10000, 'x');
    for (int i = 0; i < 10; ++i) console.Output("%s", chunk.c_str());
    EXPECT_EQ(console.Capacity(), 102400) << "100,000 bytes still fit";
    console.Output("%s", std::string(5000, 'y').c_str());
    // The ten chunks take 100,000 bytes, and 5,000 more would pass 102,400. The buffer therefore
    // grows by the new text's length plus 1,024, to 108,424, which holds the 105,000 characters
    // and their end mark.
    EXPECT_EQ(console.Capacity(), 102400 + 5000 + 1024);
    EXPECT_EQ(console.Length(), 105000u);
    EXPECT_EQ(std::strlen(console.Text()), 105000u);
    // One output is cut to the shared 16,384-byte buffer.
    TErrStreamConsole cut;
    cut.Output("%s", std::string(20000, 'z').c_str());
    // The 20,000 characters would fit the console's own buffer; the shared one they are formatted
    // in holds 16,383 and the closing zero.
    EXPECT_EQ(cut.Length(), 16383u);
}

}  // namespace
