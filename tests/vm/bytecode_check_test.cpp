// Bad bytecode ends in a report before it runs; the breakpoint table.
#include "runner/core/profile_markers.h"
#include "runner/vm/bytecode_check.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using BytecodeCheck = VMTest;

TEST_F(BytecodeCheck, BadBytecodeIsRefusedBeforeItRuns) {
    strings = {"only"};
    struct Case {
        std::vector<uint32_t> words;
        const char* error;
    };
    const Case cases[] = {
        {{0xB6000005u}, "branch target 0x14 is not an instruction"},
        {{0xB67FFFFFu}, "branch target"},
        {{0xC0020000u, 5u, 0xB67FFFFFu}, "is not an instruction"},  // into the operand of push.i
        {{0xC0000000u, 0u}, "an operand runs past the end"},
        {{0xC0060000u, 1u}, "string 1 is not in the string table"},
        {{0x30000000u}, "unknown opcode 0x30"},
        {{0x9E050000u}, "the stack holds too little"},
        {{0xC0000000u, 0u, 0u, 0xC0000000u, 0u, 0u, 0x9E050000u}, "the stack holds another type"},
        {{0xC0060000u, 0u, 0xB6000001u, 0x9E060000u}, ""},  // fine: one string, discarded
        {{0xC0040000u, 1u, 0xB7000003u, 0xC0020000u, 1u, 0x9D0F0000u}, "the stack differs on the paths"},
        {{0xD9020000u, 99999u}, "function 99999 is not registered"},
        {{0xD9020000u, 499999u}, "script_execute without a script"},
        {{0xC0051234u, 0xA000C350u}, "variable id 50000"},
        {{0x45000000u, 0u, 0u}, "pop of form 0"},
        {{0x9C070000u}, "cannot be taken from the stack"},
        {{0xFFFFFFFFu}, "array index check without an index"},
    };
    for (const Case& c : cases) {
        const VMCheckResult r = VM_CheckBytecode(c.words.data(), int32_t(c.words.size() * 4), 0);
        if (*c.error == '\0') {
            EXPECT_TRUE(r.ok) << r.error;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.error << " " << std::hex << c.words[0];
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // A level holds as much as its code pushes.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "push.i 1\nconv.i.v\n";
    const qbw::AssembledCode a = qbw::Assemble(deep);
    const VMCheckResult r = VM_CheckBytecode(a.words.data(), int32_t(a.words.size() * 4), 0);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.maxDepthBytes, 300 * 16);
    // Refused code reports through the error path and runs nothing.
    RValue_SetReal(&Global(0), 1);
    Run(Code("push.d 5\npop.v.d global.#100000\nb 100"));
    EXPECT_NE(LastError().find("Bad bytecode in qbl_Test: branch target"), std::string::npos) << LastError();
    EXPECT_EQ(Global(0).val, 1);
}

TEST_F(BytecodeCheck, BreakpointsKeepOneEntryPerAddressAndRestoreWords) {
    std::vector<uint32_t> code(300, 0x9D0F0000u);
    VM_AddBreakpoint(&code[0]);
    VM_AddBreakpoint(&code[0]);
    EXPECT_EQ(VM_BreakpointCount(), 1);
    for (int i = 1; i < 300; ++i) VM_AddBreakpoint(&code[size_t(i)]);
    EXPECT_EQ(VM_BreakpointCount(), 255) << "the 256th distinct breakpoint is refused";
    VM_ArmBreakpoints();
    EXPECT_EQ(code[0], VM_BreakWord);
    EXPECT_EQ(code[254], VM_BreakWord);
    EXPECT_EQ(code[255], 0x9D0F0000u);
    VM_DisarmBreakpoints();
    for (uint32_t w : code) ASSERT_EQ(w, 0x9D0F0000u);
    VM_RemoveBreakpoint(&code[0]);
    EXPECT_EQ(VM_BreakpointCount(), 254);
    VM_ClearBreakpoints();
    EXPECT_EQ(VM_BreakpointCount(), 0);
}

int g_pauses = 0;

TEST_F(BytecodeCheck, ArmedBreakpointPausesThenRunsTheInstruction) {
    VMHooks& h = VM_Hooks();
    h.debuggerConnected = [] { return true; };
    h.debuggerWaitWhilePaused = [] { ++g_pauses; };
    g_pauses = 0;
    CCode* code = Code("push.d 4\npush.d 6\npop.i.d global.#100000\npop.i.d global.#100001");
    // A breakpoint on the first pop: the run stops there once, then stores as usual.
    auto* word = const_cast<uint32_t*>(code->m_code->m_words + 6);
    VM_AddBreakpoint(word);
    VM_ArmBreakpoints();
    Run(code);
    EXPECT_EQ(g_pauses, 1);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Global(0).val, 6);
    EXPECT_EQ(Global(1).val, 4);
    EXPECT_EQ(*word, VM_BreakWord) << "armed again after the stop";
    VM_DisarmBreakpoints();
    VM_ClearBreakpoints();
    // A requested break stops the debugging loop at the next instruction.
    VM_BreakRequested = true;
    Run(code);
    EXPECT_EQ(g_pauses, 2);
    EXPECT_FALSE(VM_BreakRequested);
    // A break word written in the code is stepped over instead of run forever.
    Run(Code("break 0\npush.d 1\npop.i.d global.#100002"));
    EXPECT_EQ(g_pauses, 3);
    EXPECT_EQ(Global(2).val, 1);
}

// A break that waits for the debugger pauses the profiler first, so that
// the frames while the debugger holds or steps the game are not profiled
// until it resumes; a break with no debugger to wait for leaves the profile
// running (nothing would resume it).
TEST_F(BytecodeCheck, ABreakPausesTheProfilerWhenItWaitsForTheDebugger) {
    static bool s_connected;
    VM_Hooks().debuggerConnected = [] { return s_connected; };
    VM_Hooks().debuggerWaitWhilePaused = [] { ++g_pauses; };  // ends as a step request would
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "no debugger");
        s_connected = connected;
        g_Profiler.Start(nullptr, 0);
        g_Profiler.SetEnabled(true);
        g_Profiler.BeginFrame();
        ASSERT_TRUE(g_ProfilerActive);
        g_pauses = 0;
        RValue_SetReal(&Global(2), 0);
        Run(Code("break 0\npush.d 1\npop.i.d global.#100002"));
        EXPECT_EQ(g_pauses, connected ? 1 : 0);
        EXPECT_EQ(Global(2).val, 1);
        g_Profiler.EndFrame();
        g_Profiler.BeginFrame();
        EXPECT_EQ(g_ProfilerActive, !connected) << "the next frame is profiled";
        g_Profiler.EndFrame();
        g_Profiler.Free();
    }
    VM_Hooks().debuggerConnected = nullptr;
    VM_Hooks().debuggerWaitWhilePaused = nullptr;
}

int g_connectedAsks = 0;

TEST_F(BytecodeCheck, BreakWrittenInTheCodeStepsOverItsOperand) {
    // A break word with an Int operand, which the check steps over: here the
    // operand is itself a break word, which must not run (a second pause).
    // The debugger is connected after the run has chosen its loop, or before.
    VM_Hooks().debuggerWaitWhilePaused = [] { ++g_pauses; };
    for (int firstAsk : {0, 1}) {
        g_connectedAsks = firstAsk;
        VM_Hooks().debuggerConnected = [] { return g_connectedAsks++ > 0; };
        CCode* code = Code("break 0\nbreak 0\npush.d 1\npop.i.d global.#100002");
        const_cast<uint32_t*>(code->m_code->m_words)[0] = uint32_t(OP_BREAK) << 24 | uint32_t(VM_INT) << 16;
        RValue_SetReal(&Global(2), 0);
        g_pauses = 0;
        Run(code);
        EXPECT_EQ(LastError(), "") << firstAsk;
        EXPECT_EQ(g_pauses, 1) << firstAsk;
        EXPECT_EQ(Global(2).val, 1) << firstAsk;
    }
    VM_Hooks().debuggerConnected = nullptr;
    VM_Hooks().debuggerWaitWhilePaused = nullptr;
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

std::vector<int> g_stops;

TEST_F(BytecodeCheck, StepOverDoesNotStopInsideACalledScript) {
    VMHooks& h = VM_Hooks();
    h.debuggerConnected = [] { return true; };
    // Each stop is noted, and the debugger asks for the next step over.
    h.debuggerWaitWhilePaused = [] {
        g_stops.push_back(VM_CurrentFrame->depth * 1000 + VM_CurrentFrame->currentOffset);
        VM_StepMode = 1;
    };
    g_stops.clear();
    static const int32_t scriptLines[] = {0, 0, 12, 3};
    static VMBuffer scriptTable;
    scriptTable.m_words = reinterpret_cast<const uint32_t*>(scriptLines);
    scriptTable.m_size = sizeof scriptLines;
    CCode* script = scripts[size_t(Script("push.d 5\npop.i.d global.#100002\npush.d 6\nret.d"))];
    script->m_lineTable = &scriptTable;
    script->m_sourceShown = "s1\ns2\n";
    // Lines 1, 2 and 3 begin at 0, 20 and 32; the call is on line 2.
    static const int32_t callerLines[] = {0, 0, 20, 2, 32, 4};
    static VMBuffer callerTable;
    callerTable.m_words = reinterpret_cast<const uint32_t*>(callerLines);
    callerTable.m_size = sizeof callerLines;
    CCode* caller = Code("push.d 1\npop.i.d global.#100000\ncall.i #100000 0\npopz.v\npush.d 2\npop.i.d global.#100001");
    caller->m_lineTable = &callerTable;
    caller->m_sourceShown = "a\nb\nc\n";
    VM_SetLastStop(caller, 1, 0);
    VM_StepMode = 1;
    Run(caller);
    EXPECT_EQ(LastError(), "");
    // The position is taken after the word: a stop comes at the last word before a new line.
    EXPECT_EQ(g_stops, (std::vector<int>{12, 28}));
    EXPECT_EQ(Global(2).val, 5) << "the script ran";
    EXPECT_EQ(Global(1).val, 2);
    VM_StepMode = -1;
    script->m_lineTable = nullptr;
    caller->m_lineTable = nullptr;
}

std::vector<std::string> g_stopsAt;

// Code objects without line information, as the runner's own: every line
// reads the same, so a step ends only where another code object runs.
TEST_F(BytecodeCheck, AStepEndsByCodeObjectAndDepthWhereNoLineTellsThemApart) {
    VMHooks& h = VM_Hooks();
    h.debuggerConnected = [] { return true; };
    // The first stop only: the debugger asks for no further step.
    h.debuggerWaitWhilePaused = [] {
        g_stopsAt.push_back(std::string(VM_CurrentFrame->codeObject->m_name) + "@" + std::to_string(VM_CurrentFrame->depth));
    };
    // Script 0 calls itself while the countdown lasts, then script 1.
    const int recursive = Script(Op("call.i #%d 0\ncall.i #499999 1\nret.v", Builtins().countdown), "qbl_Script_again");
    Script("push.d 7\nret.d", "qbl_Script_last");
    CCode* caller = Code("push.d 1\npop.i.d global.#100000\ncall.i #100001 0\npopz.v\npush.d 2\npop.i.d global.#100001",
                         "qbl_Caller");
    CCode* again = scripts[size_t(recursive)];
    ASSERT_EQ(caller->m_sourceShown, again->m_sourceShown) << "the sources cannot tell the two apart";
    struct Case {
        const char* paused;  // where the step was asked for
        const CCode* code;
        int depth;
        int kind;
        CCode* run;
        const char* stop;  // "" none
    };
    const Case cases[] = {
        // Paused in the caller: into stops in the called script; the others come back to the caller, which never stops.
        {"caller", caller, 0, 0, caller, "qbl_Script_last@1"},
        {"caller", caller, 0, 1, caller, ""},
        {"caller", caller, 0, 2, caller, ""},
        {"caller", caller, 0, 3, caller, ""},
        // Paused in a script at depth 1: another code object at that depth or above ends every kind.
        {"script", again, 1, 0, caller, "qbl_Caller@0"},
        {"script", again, 1, 1, caller, "qbl_Caller@0"},
        {"script", again, 1, 2, caller, "qbl_Caller@0"},
        {"script", again, 1, 3, caller, "qbl_Caller@0"},
        // Paused in the outermost run of a recursive script: its deeper runs end no step out.
        {"recursion", again, 0, 0, again, "qbl_Script_last@3"},
        {"recursion", again, 0, 1, again, ""},
        {"recursion", again, 0, 2, again, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << ", kind " << c.kind);
        g_stopsAt.clear();
        g_countdown = 2;
        VM_SetLastStop(c.code, -1, c.depth);
        VM_StepMode = c.kind;
        Run(c.run);
        EXPECT_EQ(LastError(), "");
        const std::vector<std::string> expected = *c.stop ? std::vector<std::string>{c.stop} : std::vector<std::string>{};
        EXPECT_EQ(g_stopsAt, expected);
        VM_StepMode = -1;
    }
    h.debuggerConnected = nullptr;
    h.debuggerWaitWhilePaused = nullptr;
}

}  // namespace
}  // namespace vmtest
