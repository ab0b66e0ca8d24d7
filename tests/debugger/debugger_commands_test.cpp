// The debugger's watches and what it refuses of a hostile client: made-up
// addresses, breakpoints outside code, watch fix-ups out of bounds and
// counts far beyond the request's bytes. The runner runs on after each.
// Also a breakpoint the running code meets.
#include <gtest/gtest.h>

#include <thread>

#include "debugger/watch_fixture.h"
#include "runner/core/array.h"
#include "runner/core/value.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/services/debugger_handles.h"
#include "runner/core/clock.h"
#include "runner/core/function_registry.h"
#include "runner/object/object_base.h"
#include "runner/vm/interpreter.h"
#include "platform/dialog/dialog.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/input/input_hooks.h"
#include "runner/input/window_input.h"
#include "runner/services/net_socket.h"
#include "support/test_support.h"

namespace dbgtest {
namespace {

TEST_F(Watches, AWatchReturnsItsValueOrUnableToEvaluateAndTheGameGoesOn) {
    Login();
    const std::vector<std::string> results = Evaluate({
        Watch(1, "push.d 2\npush.d 3\nadd.d.d\nret.d"),
        // The variable fix-ups name the variable (a new name is added); the
        // hidden instance is self while no code is paused, and stays.
        Watch(2, "push.d 42\npop.v.d self.wvar\npush.v self.wvar\nret.v").Var("wvar", {12, 20}),
        Watch(3, "push.d 0\npopz.d\npush.v self.wvar\nret.v").Var("wvar", {16}),
        // A name the game never set reads nothing.
        Watch(10, "push.d 0\npopz.d\npush.v self.never_set\nret.v").Var("never_set", {16}),
        // A string push reads the watch's own strings.
        Watch(4, "push.s \"x\"\nconv.s.v\nret.v").Text("from the watch", 4),
        Watch(5, "push.i 4\npush.i 0\nmod.i.i\nret.i"),
        // Bytecode the interpreter's check refuses never runs.
        Watch(6, "push.d 5\npop.v.d global.wvar\nb 100").Var("wvar", {12}),
        Watch(7, "push.d 1\ncall.i somebody_unknown 0\nret.v").Fn("somebody_unknown", {12}),
        Watch(8, "push.v global.wvar\nret.v").Var("wvar", {0}),
    });
    EXPECT_EQ(results, (std::vector<std::string>{"5", "42", "42", "Unable to evaluate", "from the watch", "Unable to evaluate",
                                                 "Unable to evaluate", "Unable to evaluate", "Unable to evaluate"}));
    ExpectTheGameRunsOn();
    EXPECT_FALSE(ErrorReport_Suppressed()) << "the error flags come back";
}

TEST_F(Watches, FixUpsOutsideTheCodeAreRefused) {
    Login();
    const std::string code = "push.d 1\npush.d 2\nadd.d.d\nret.d";  // 32 bytes
    std::vector<Watch> hostile;
    for (uint32_t p : {0u, 2u, 28u, 32u, 0xFFFFFFFCu, 0x7FFFFFFCu}) {
        hostile.push_back(Watch(p, code).Var("wvar", {p}));
        hostile.push_back(Watch(p, code).Fn("show_debug_message", {p}));
        hostile.push_back(Watch(p, code).Text("s", p));
    }
    for (const std::string& r : Evaluate(hostile)) EXPECT_EQ(r, "Unable to evaluate");
    // In bounds, the same watch runs.
    EXPECT_EQ(Evaluate({Watch(9, code).Var("wvar", {12})}), std::vector<std::string>{"3"});
    ExpectTheGameRunsOn();
}

TEST_F(Watches, MadeUpAddressesNameNothing) {
    Login();
    CCode* code = Bytecode("push.d 1\npush.d 2\nadd.d.d\nret.d");
    // Script objects: nothing at a made-up address, at 0 or at a plain pointer.
    const uint64_t objects[] = {0xDEADBEEFull, 0, kDebugObjectTag | 5000000u,
                                uint64_t(reinterpret_cast<uintptr_t>(code))};
    Fields f;
    f.U32(4);
    for (uint64_t a : objects) f.U64(a);
    Reply r = Ask(8, f);
    EXPECT_EQ(r.U32(), 4u);
    for (uint64_t a : objects) {
        EXPECT_EQ(r.U64(), a);
        EXPECT_EQ(r.U32(), 0u);
    }
    // An array handle names a live array only.
    RefCountedArray* array = Code_AllocArray(nullptr);
    Array_GrowRows(array, 1);
    Array_GrowRow(array, 0, 3);
    const uint64_t handle = Debug_ArrayHandle(array);
    ASSERT_NE(handle, 0u);
    auto rows = [&](uint64_t h) {
        Reply a = Ask(12, Fields().U32(1).U64(h).S32(0));
        EXPECT_EQ(a.U32(), 1u);
        EXPECT_EQ(a.U64(), h);
        const uint32_t count = a.U32();
        a.U32();
        const uint32_t sent = a.U32();
        return std::make_pair(count, sent);
    };
    EXPECT_EQ(rows(handle), std::make_pair(1u, 1u));
    RefCountedArray_Destroy(array);
    EXPECT_EQ(rows(handle), std::make_pair(0u, 0u)) << "a freed array is gone from the table";
    for (uint64_t h : {uint64_t(0x1234), kDebugArrayTag | 999999u, uint64_t(reinterpret_cast<uintptr_t>(code))}) {
        EXPECT_EQ(rows(h), std::make_pair(0u, 0u)) << h;
    }
    ExpectTheGameRunsOn();
}

TEST_F(Watches, BreakpointsGoOnlyAtInstructionStartsOfLiveCode) {
    Login();
    CCode* code = Bytecode("push.d 1\npush.d 2\nadd.d.d\nret.d");  // instructions at 0, 12, 24, 28
    const uint64_t base = Debug_CodeHandle(code);
    const uint64_t refused[] = {
        base + 4,                        // inside an operand
        base + 2,                        // not a word
        base + 32,                       // past the end
        base + 0xFFFFFFF0u,              // far past it
        0,                               // no code
        uint64_t(9999) << 32,            // a code index that does not exist
        uint64_t(reinterpret_cast<uintptr_t>(code->m_code->m_words)),  // a real address
    };
    for (uint64_t a : refused) {
        Tell(9, Fields().U32(1).U64(a).U32(1));
        EXPECT_EQ(VM_BreakpointCount(), 0) << std::hex << a;
    }
    EXPECT_NE(DebugLog().find("breakpoint refused"), std::string::npos);
    Tell(9, Fields().U32(2).U64(base + 12).U32(1).U64(base + 28).U32(1));
    EXPECT_EQ(VM_BreakpointCount(), 2);
    Tell(9, Fields().U32(1).U64(base + 12).U32(0));
    EXPECT_EQ(VM_BreakpointCount(), 1);
    // A code object that goes takes its breakpoints with it.
    delete code;
    codes.clear();
    EXPECT_EQ(VM_BreakpointCount(), 0);
    ExpectTheGameRunsOn();
}

// Code that has run is checked against the index its first run built: the
// same addresses are refused and taken as before it ran.
TEST_F(Watches, BreakpointsInCodeThatHasRunGoOnlyAtItsInstructionStarts) {
    Login();
    CCode* code = Bytecode("push.d 1\npush.d 2\nadd.d.d\nret.d");  // instructions at 0, 12, 24, 28
    RValue result{};
    VM_Execute(code, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    ASSERT_NE(code->m_code->m_indexMap, nullptr) << "the run built the index";
    const uint64_t base = Debug_CodeHandle(code);
    for (uint64_t refused : {base + 4, base + 8, base + 16, base + 2, base + 32}) {
        Tell(9, Fields().U32(1).U64(refused).U32(1));
        EXPECT_EQ(VM_BreakpointCount(), 0) << std::hex << refused;
    }
    Tell(9, Fields().U32(4).U64(base).U32(1).U64(base + 12).U32(1).U64(base + 24).U32(1).U64(base + 28).U32(1));
    EXPECT_EQ(VM_BreakpointCount(), 4);
    Tell(9, Fields().U32(4).U64(base).U32(0).U64(base + 12).U32(0).U64(base + 24).U32(0).U64(base + 28).U32(0));
    EXPECT_EQ(VM_BreakpointCount(), 0);
}

TEST_F(Watches, ABreakpointHoldsTheCodeWhileTheDebuggerReadsItsFrameThenResumes) {
    CCode* code = Bytecode("push.d 1\npush.d 2\nadd.d.d\nret.d");
    Login();
    Tell(9, Fields().U32(1).U64(Debug_CodeHandle(code) + 24).U32(1));
    Debug_Tick();  // arms the breakpoints
    ASSERT_TRUE(VM_BreakpointsArmed());
    CInstance* self = Room_Current()->m_active.first;
    // The debugger, on a thread of its own while the code waits at the break.
    uint32_t paused = 0, offset = 0, selfId = 0;
    uint64_t codeHandle = 0;
    std::thread debugger = qbtest::StartThread([&] {
        Reply r = AskWhilePaused(11, Fields().S32(0x40));
        if (!r.Whole()) return;
        paused = r.U32();
        r.U32();  // memory
        r.U64();
        codeHandle = r.U64();
        offset = r.U32();
        selfId = r.U32();
        client.Send(Packet(4));
    });
    RValue result{};
    VM_Execute(code, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
    debugger.join();
    EXPECT_EQ(paused, 1u);
    EXPECT_EQ(codeHandle, Debug_CodeHandle(code));
    EXPECT_EQ(offset, 24u) << "the break's instruction";
    EXPECT_EQ(selfId, uint32_t(self->id));
    EXPECT_EQ(RValue_Kind(&result), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 3) << "the replaced instruction runs on resume";
    EXPECT_FALSE(Debug_Paused());
    ExpectTheGameRunsOn();
}

// Paused where self or other is a script object (a method, a with over an
// object value): the frame names it as no instance and sends no instance
// record of it.
TEST_F(Watches, AScriptObjectAsSelfOrOtherIsNoInstanceToTheDebugger) {
    CCode* code = Bytecode("push.d 1\npush.d 2\nadd.d.d\nret.d");
    Login();
    CInstance* instance = Room_Current()->m_active.first;
    ZZObjectBase* object = Object_NewWithSlots(4);
    const GCHeldObject held(&object);
    CInstance* const objectSelf = reinterpret_cast<CInstance*>(object);
    const struct {
        CInstance* self;
        CInstance* other;
        uint32_t selfId, otherId, record;  // record: 1 when the self's instance record follows
    } cases[] = {
        {objectSelf, instance, 0, uint32_t(instance->id), 0},
        {instance, objectSelf, uint32_t(instance->id), 0, 1},
        {instance, instance, uint32_t(instance->id), uint32_t(instance->id), 1},
    };
    for (const auto& c : cases) {
        Tell(9, Fields().U32(1).U64(Debug_CodeHandle(code) + 24).U32(1));
        Debug_Tick();  // arms the breakpoints
        ASSERT_TRUE(VM_BreakpointsArmed());
        uint32_t paused = 0, selfId = 1, otherId = 1, record = 2;
        std::thread debugger = qbtest::StartThread([&] {
            Reply r = AskWhilePaused(11, Fields().S32(0x20));
            if (!r.Whole()) return;
            paused = r.U32();
            r.U32();  // memory
            r.U64();
            r.U64();  // code
            r.U32();  // offset
            selfId = r.U32();
            otherId = r.U32();
            r.U32();  // no locals asked for
            record = r.U32();
            client.Send(Packet(4));
        });
        RValue result{};
        VM_Execute(code, c.self, c.other, &result, nullptr, 0, nullptr, 0, nullptr);
        debugger.join();
        EXPECT_EQ(paused, 1u);
        EXPECT_EQ(selfId, c.selfId);
        EXPECT_EQ(otherId, c.otherId);
        EXPECT_EQ(record, c.record);
        Tell(9, Fields().U32(1).U64(Debug_CodeHandle(code) + 24).U32(0));
    }
    ExpectTheGameRunsOn();
}

TEST_F(Watches, CountsBeyondTheRequestReadOnlyWhatItHolds) {
    Login();
    // Every command that reads a count, given 0xFFFFFFFF and a few bytes more.
    for (uint32_t command : {7u, 8u, 10u, 12u, 13u, 16u, 18u, 19u}) {
        Reply r = Ask(command, Fields().U32(0xFFFFFFFFu).U32(1).U32(2));
        ASSERT_TRUE(r.Whole()) << command;
        EXPECT_LE(r.U32(), 2u) << command;
    }
    Tell(9, Fields().U32(0xFFFFFFFFu).U64(1));
    EXPECT_EQ(VM_BreakpointCount(), 0);
    // A string whose length runs past the end, and a request cut short.
    Reply s = Ask(17, Fields().U32(0).S32(0).S32(0).S32(0).U32(1).U32(0xFFFFFFF0u));
    EXPECT_EQ(s.U32(), 0u);
    Reply cut = AskRaw(Packet(1).substr(0, 16));
    EXPECT_TRUE(cut.Whole());
    // Unknown commands are logged and answered by nothing.
    client.Send(Packet(5));
    client.Send(Packet(77));
    Reply status = Ask(1, Fields().U32(0x600D).S32(0));
    status.U32();
    EXPECT_EQ(status.U32(), 0x600Du);
    status.S32();
    status.U32();
    status.U64();
    const std::string capture = status.Str();
    for (const char* line : {"ProcessDebugPacket called with unknown command 5\n",
                             "ProcessDebugPacket called with unknown command 77\n"}) {
        EXPECT_NE(capture.find(line), std::string::npos) << capture;
    }
    ExpectTheGameRunsOn();
}

// A watch that never ends holds the game no longer than the watches' time
// (50 ms here, on the runner's clock, which the fixture moves a millisecond
// each time it is read): it answers "Unable to evaluate", the watches after
// it in the request answer so without running, and the game goes on. The
// next request's watches have a time of their own.
TEST_F(Watches, AWatchThatNeverEndsAnswersUnableToEvaluateWithinItsTime) {
    Debug_Settings().watchBudgetMs = 50;
    Login();
    const std::vector<std::string> results = Evaluate({
        Watch(1, "push.d 2\nret.d"),
        Watch(2, "top:\nb top"),
        Watch(3, "push.d 7\npop.v.d global.wlate\npush.d 1\nret.d").Var("wlate", {12}),
    });
    EXPECT_EQ(results, (std::vector<std::string>{"2", "Unable to evaluate", "Unable to evaluate"}));
    EXPECT_NE(DebugLog().find("Debugger: watches past their 50 ms, 2 not evaluated\n"), std::string::npos) << DebugLog();
    EXPECT_EQ(Evaluate({Watch(4, "push.v global.wlate\nret.v").Var("wlate", {0})}),
              std::vector<std::string>{"Unable to evaluate"})
        << "the watch after the late one never ran";
    EXPECT_EQ(Evaluate({Watch(5, "push.d 7\npop.v.d global.wlate\npush.v global.wlate\nret.v").Var("wlate", {12, 20})}),
              std::vector<std::string>{"7"});
    ExpectTheGameRunsOn();
    EXPECT_FALSE(ErrorReport_Suppressed());
}

// Requests that name many items: however many are refused, one line each
// kind for the request, and no more items answered than its bound.
TEST_F(Watches, ARequestIsBoundedAndLogsOneLineForEachKindItRefuses) {
    Debug_Settings().requestItems = 1000;
    Login();
    const auto lines = [this](const std::string& part) {
        const std::string log = DebugLog();
        int n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    Fields batch;
    batch.S32(5000);
    for (int k = 0; k < 5000; ++k) batch.U32(77);
    Reply r = Ask(19, batch);
    ASSERT_TRUE(r.Whole());
    ASSERT_EQ(r.U32(), 1000u) << "only the bound's worth answered";
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(r.U32(), 77u);
    EXPECT_EQ(r.Left(), 0);
    EXPECT_EQ(lines("Debug_ReadCommand"), 1);
    EXPECT_EQ(lines("Debug_ReadCommand: unknown command 77 and 999 more in the request\n"), 1);
    EXPECT_EQ(lines("Debugger: 4000 items past the request's bound of 1000 refused\n"), 1);

    // Breakpoints at made-up addresses.
    Fields breakpoints;
    breakpoints.U32(3000);
    for (uint64_t k = 0; k < 3000; ++k) breakpoints.U64(0xDEAD0000u + 4 * k).U32(1);
    Tell(9, breakpoints);
    EXPECT_EQ(VM_BreakpointCount(), 0);
    EXPECT_EQ(lines("breakpoint refused"), 1);
    EXPECT_EQ(lines("Debugger: no instruction at 0xdead0000, breakpoint refused, and 999 more in the request\n"), 1);
    EXPECT_EQ(lines("Debugger: 2000 items past the request's bound of 1000 refused\n"), 1);

    // The bound is the request's: the next one is answered whole.
    Reply small = Ask(19, Fields().S32(2).U32(77).U32(78));
    EXPECT_EQ(small.U32(), 2u);
    ExpectTheGameRunsOn();
}

// A watch is not interrupted by the debugger's own tick, however long it
// runs: the tick would answer requests inside this one and arm the
// breakpoints under the watch, which must not stop where the game would.
double g_armedDuringWatch = -1;
void ProbeArmed(RValue* result, CInstance*, CInstance*, int, RValue*) {
    g_armedDuringWatch = VM_BreakpointsArmed() ? 1 : 0;
    RValue_SetReal(result, g_armedDuringWatch);
}

TEST_F(Watches, ALongWatchIsNotInterruptedByTheDebuggersTick) {
    Function_Add("debugger_test_probe_armed", ProbeArmed, 0, false);
    Login();
    // A second of the runner's clock each read, and watches given all the time they need.
    static int64_t s_clock = 0;
    Timing_SetClock([] { return s_clock += 1'000'000; });
    Debug_Settings().watchBudgetMs = 1'000'000'000;
    // 10,000 rounds of six instructions, then the probe: the interpreter
    // ticks the debugger every 20,001 instructions when half a second has passed.
    const std::string code =
        "push.i 10000\ntop:\npush.i 1\nsub.i.i\ndup.i 0\npush.i 0\nset.i.i 1536\nbt top\npopz.i\n"
        "call.i debugger_test_probe_armed 0\nret.v";
    const qbw::AssembledCode assembled = qbw::Assemble(code);
    ASSERT_TRUE(assembled.ok) << assembled.error;
    ASSERT_EQ(assembled.functions.size(), 1u);
    const std::vector<std::string> results =
        Evaluate({Watch(1, code).Fn("debugger_test_probe_armed", {assembled.functions[0].offset})});
    EXPECT_EQ(results, std::vector<std::string>{"0"});
    EXPECT_EQ(g_armedDuringWatch, 0) << "no breakpoint armed under the watch";
}

// What a watch's code reached: the test's builtin notes its argument.
std::vector<int> g_noted;
void NoteBuiltin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) g_noted.push_back(int(args[0].val));
}

// What the waiting builtins would have waited on, counted by the test's own seams.
int g_sleeps = 0;
int g_pumps = 0;

// Every builtin that waits on the user, a child, a peer or time is refused
// inside a watch: the watch answers "Unable to evaluate" at once, nothing is
// waited for (no sleep, pump, dialog, child or connection), nothing after
// the call runs, and the next watch of the request still runs (a refusal is
// not lateness).
TEST_F(Watches, BuiltinsThatWaitAreRefusedInAWatch) {
    Function_Add("debugger_test_note", NoteBuiltin, 1, false);
    Login();
    DialogScript_Start();
    Timing_SetSleep([](int64_t) { ++g_sleeps; });
    // Each pump brings a key and a click, so that a wait that is not refused ends.
    IO_Hooks().pumpMessages = [] {
        ++g_pumps;
        IO_WindowState().lastKey = 65;
        IO_WindowState().mouseLastButton = 1;
    };
    const std::string child = dir.file("child_ran");
    // A peer that takes connections and never answers.
    const Peer listener = Peer::Listener();
    const std::string connect = "push.i 0\nconv.i.v\ncall.i network_create_socket 1\npop.v.v global.wsock\npush.i " +
                                std::to_string(listener.Port()) +
                                "\nconv.i.v\npush.s \"127.0.0.1\"\nconv.s.v\npush.v global.wsock\ncall.i ";
    struct Case {
        const char* name;
        std::string call;  // leaves the call's result on the stack
    };
    const std::vector<Case> cases = {
        {"sleep", "push.i 1500\nconv.i.v\ncall.i sleep 1"},
        {"action_sleep", "push.i 0\nconv.i.v\npush.i 1500\nconv.i.v\ncall.i action_sleep 2"},
        {"execute_program", "push.i 1\nconv.i.v\npush.s \"-c \\\"touch " + child +
                                "\\\"\"\nconv.s.v\npush.s \"/bin/sh\"\nconv.s.v\ncall.i execute_program 3"},
        {"keyboard_wait", "call.i keyboard_wait 0"},
        {"mouse_wait", "call.i mouse_wait 0"},
        {"show_message", "push.s \"hello\"\nconv.s.v\ncall.i show_message 1"},
        {"show_question", "push.s \"sure?\"\nconv.s.v\ncall.i show_question 1"},
        {"get_string", "push.s \"d\"\nconv.s.v\npush.s \"name?\"\nconv.s.v\ncall.i get_string 2"},
        {"get_integer", "push.i 3\nconv.i.v\npush.s \"how many?\"\nconv.s.v\ncall.i get_integer 2"},
        {"get_open_filename", "push.s \"a\"\nconv.s.v\npush.s \"*.*\"\nconv.s.v\ncall.i get_open_filename 2"},
        {"get_save_filename", "push.s \"a\"\nconv.s.v\npush.s \"*.*\"\nconv.s.v\ncall.i get_save_filename 2"},
        {"get_open_filename_ext",
         "push.s \"c\"\nconv.s.v\npush.s \".\"\nconv.s.v\npush.s \"a\"\nconv.s.v\npush.s \"*.*\"\nconv.s.v\n"
         "call.i get_open_filename_ext 4"},
        {"get_save_filename_ext",
         "push.s \"c\"\nconv.s.v\npush.s \".\"\nconv.s.v\npush.s \"a\"\nconv.s.v\npush.s \"*.*\"\nconv.s.v\n"
         "call.i get_save_filename_ext 4"},
        {"action_message", "push.s \"hello\"\nconv.s.v\ncall.i action_message 1"},
        {"action_if_question", "push.s \"sure?\"\nconv.s.v\ncall.i action_if_question 1"},
        {"network_connect", connect + "network_connect 3"},
        {"network_connect_raw", connect + "network_connect_raw 3"},
        // Its error dialog (or, fatal, the game's end) is not the watch's to make.
        {"show_error", "push.i 1\nconv.i.v\npush.s \"boom\"\nconv.s.v\ncall.i show_error 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_sleeps = g_pumps = 0;
        g_noted.clear();
        const std::vector<std::string> results = Evaluate({
            Linked(1, c.call + "\npopz.v\npush.i 7\nconv.i.v\ncall.i debugger_test_note 1\npopz.v\npush.d 1\nret.d"),
            Linked(2, "push.d 2\nret.d"),
        });
        EXPECT_EQ(results, (std::vector<std::string>{"Unable to evaluate", "2"}));
        EXPECT_EQ(g_sleeps, 0);
        EXPECT_EQ(g_pumps, 0);
        EXPECT_TRUE(DialogScript_Asked().empty()) << DialogScript_Asked().front();
        EXPECT_FALSE(qbtest::FileExists(child)) << "the child ran";
        pollfd waiting{listener.fd(), POLLIN, 0};
        EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a connection was made";
        EXPECT_FALSE(ErrorReport_AbortReported()) << "the watch ended the game";
        EXPECT_TRUE(g_noted.empty()) << "the code after the call ran";
    }
    IO_Hooks().pumpMessages = nullptr;
    DialogScript_Stop();
    ErrorReport_ClearAbortReported();
    ExpectTheGameRunsOn();
}

// A builtin that returns past the watch's time ends the watch there, by
// whichever route the watch called it: the next call and the code after it
// never run. The test's builtin takes 300 ms of the fixture's clock.
int g_slowCalls = 0;
void SlowBuiltin(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_slowCalls;
    Timing_Wait(300'000);
    RValue_SetReal(result, 1);
}

TEST_F(Watches, ABuiltinThatOutrunsTheWatchEndsItAtItsReturn) {
    Function_Add("debugger_test_slow", SlowBuiltin, 0, false);
    Function_Add("debugger_test_note", NoteBuiltin, 1, false);
    Login();
    struct Case {
        const char* route;
        std::string twice;  // two calls of the slow builtin
    };
    const std::vector<Case> cases = {
        {"call", "call.i debugger_test_slow 0\npopz.v\ncall.i debugger_test_slow 0\npopz.v"},
        // Every instance of the room, each its own call.
        {"with", "push.i -3\npushenv end\nbody:\ncall.i debugger_test_slow 0\npopz.v\nend:\npopenv body\n" +
                     std::string("call.i debugger_test_slow 0\npopz.v")},
        // Above a 4-byte entry (a loop's int counter), the arguments lie
        // unaligned and the call takes its copying route.
        {"unaligned", "push.i 9\npush.d 1\nconv.d.v\ncall.i debugger_test_slow 1\npopz.v\n"
                      "push.d 1\nconv.d.v\ncall.i debugger_test_slow 1\npopz.v\npopz.i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        g_slowCalls = 0;
        g_noted.clear();
        const std::vector<std::string> results = Evaluate(
            {Linked(2, c.twice + "\npush.i 5\nconv.i.v\ncall.i debugger_test_note 1\npopz.v\npush.d 1\nret.d")});
        EXPECT_EQ(results, std::vector<std::string>{"Unable to evaluate"});
        EXPECT_EQ(g_slowCalls, 1);
        EXPECT_TRUE(g_noted.empty()) << "the code after the calls ran";
    }
    ExpectTheGameRunsOn();
}

// Ops that make long texts read the clock too: a watch that doubles a text
// 24 times (16 MiB) or repeats one 4 Mi times, with no builtin and no
// branch, ends at the first long text past its time (1 ms here).
TEST_F(Watches, AWatchThatMakesLongTextsEndsAtItsTime) {
    Function_Add("debugger_test_note", NoteBuiltin, 1, false);
    Debug_Settings().watchBudgetMs = 1;
    Login();
    std::string doubling = "push.s \"x\"\nconv.s.v\n";
    for (int k = 0; k < 24; ++k) doubling += "dup.v 0\nadd.v.v\n";
    for (const std::string& text : {doubling, std::string("push.i 4194304\npush.s \"x\"\nmul.s.i\nconv.s.v\n")}) {
        g_noted.clear();
        const std::vector<std::string> results =
            Evaluate({Linked(1, text + "popz.v\npush.i 1\nconv.i.v\ncall.i debugger_test_note 1\npopz.v\npush.d 1\nret.d")});
        EXPECT_EQ(results, std::vector<std::string>{"Unable to evaluate"});
        EXPECT_TRUE(g_noted.empty()) << "the code after the texts ran";
    }
    ExpectTheGameRunsOn();
}

// A poll has a time of its own (250 ms of the runner's clock, which the
// fixture moves a millisecond each read): twelve watch requests that each
// loop to their own deadline, sent at once, run one a poll, in order, and
// the later polls run them with no new bytes from the client. While
// requests wait, nothing more is read from their client.
int64_t g_reads = 0;

TEST_F(Watches, RequestsPastAPollsTimeRunInTheNextPollsInOrder) {
    Function_Add("debugger_test_note", NoteBuiltin, 1, false);
    Login();
    g_noted.clear();
    std::string sent;
    for (int k = 1; k <= 12; ++k) {
        Fields f;
        f.U32(1);
        Linked(uint32_t(k), "push.i " + std::to_string(k) + "\nconv.i.v\ncall.i debugger_test_note 1\npopz.v\ntop:\nb top")
            .Write(f);
        sent += Packet(10, f);
    }
    sent += Packet(1, Fields().U32(0xD00D).S32(0));
    client.Send(sent);
    for (auto deadline = nettest::Deadline(); g_noted.empty() && nettest::Before(deadline);) Poll();
    ASSERT_EQ(g_noted, std::vector<int>{1});
    // More bytes come while requests wait: they are not read until those have run.
    g_reads = 0;
    Network_Settings().readObserver = [](const zzSocket*, int64_t) { ++g_reads; };
    client.Send(Packet(1, Fields().U32(0xBEEF).S32(0)));
    std::vector<int> expected{1};
    for (int k = 2; k <= 12; ++k) {
        Poll();
        expected.push_back(k);
        ASSERT_EQ(g_noted, expected) << "poll " << k;
    }
    EXPECT_EQ(g_reads, 0);
    const auto next = [this] {
        std::string head = Pump(client, 12);
        return Reply(head.size() < 12 ? head : head + Pump(client, WordAt(head, 4) - 12));
    };
    for (uint32_t k = 1; k <= 12; ++k) {
        Reply r = next();
        ASSERT_EQ(r.Command(), 10u);
        ASSERT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), k);
        EXPECT_EQ(r.U32() & 0xFFFFFF, uint32_t(VALUE_STRING));
        EXPECT_EQ(r.Str(), "Unable to evaluate");
    }
    for (uint32_t echo : {0xD00Du, 0xBEEFu}) {
        Reply r = next();
        ASSERT_EQ(r.Command(), 1u);
        r.U32();
        EXPECT_EQ(r.U32(), echo);
    }
    EXPECT_GT(g_reads, 0);
    Network_Settings().readObserver = nullptr;
    ExpectTheGameRunsOn();
}

}  // namespace
}  // namespace dbgtest
