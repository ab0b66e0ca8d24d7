// Bad bytecode ends in a report before it runs; the breakpoint table.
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
    VM_SetLastStop(caller->m_sourceShown, 1, 0);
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

}  // namespace
}  // namespace vmtest
