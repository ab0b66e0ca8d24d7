// The debugger's link: the login and status over loopback (also from a
// python3 client of ours), pause and resume of the frame, a disconnect while
// paused, and a runner without the switch, where every entry is inert.
#include <gtest/gtest.h>

#include <climits>

#include "debugger/debugger_fixture.h"
#include "runner/core/console.h"
#include "runner/core/timing.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/vm/interpreter.h"
#include "support/test_support.h"

#ifndef QB_DEBUGGER_CLIENT
#error "the tests need the path of the python client"
#endif

namespace dbgtest {
namespace {

TEST_F(Debugger, PythonClientLogsInReadsStatusInOrderAndParsesTheGameStructure) {
    rel_csol->Output("hello from the game\n");
    const std::string log = dir.file("client.txt");
    qbtest::BackgroundProcess python("/usr/bin/env", {"python3", QB_DEBUGGER_CLIENT, std::to_string(Debug_Port())},
                                     dir.path(), log);
    ASSERT_TRUE(python.Started());
    // The runner answers from its polls while the client runs.
    const auto deadline = nettest::Deadline() + std::chrono::seconds(40);
    while (python.Running() && nettest::Before(deadline)) {
        Poll();
        usleep(1000);
    }
    ASSERT_FALSE(python.Running()) << qbtest::ReadFile(log);
    const std::string out = qbtest::ReadFile(log);
    // The fields in their order: paused, echo, average, memory, u64 0, capture, profiler.
    EXPECT_NE(out.find(R"({"paused": 0, "echo": 4660, "average": -2147483648, "memory": )"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("zero": 0, "capture": "Debugger listening on 127.0.0.1:)"), std::string::npos) << out;
    for (const char* line : {R"(hello from the game\n)", R"(Debugger connected\n)"}) {
        EXPECT_NE(out.find(line), std::string::npos) << "the capture holds what the consoles wrote\n" << out;
    }
    // The second status finds the capture emptied.
    EXPECT_NE(out.find(R"({"paused": 0, "echo": 22136, "average": -2147483648, "memory": )"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("zero": 0, "capture": "", "profilerFrames": 0, "leftOver": 0})"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("wireTags": ["_REV", "EDOC", "_JBO", "TRCS", "CNUF", "DOCC", "NLMT"])"), std::string::npos)
        << out;
    EXPECT_NE(out.find(R"("version": 4)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("name": "obj_keeper")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"name": "room_first", "code": )"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"name": "room_second", "code": 4294967295, "address": null, "instances": []})"),
              std::string::npos)
        << "a room without a creation code sends no address\n"
        << out;
    EXPECT_NE(out.find(R"("leftOver": 0}})"), std::string::npos) << "the packet parses to its last byte\n" << out;
    EXPECT_NE(DebugLog().find("Debug_SendGameStructure: packet size "), std::string::npos);
}

TEST_F(Debugger, StatusAveragesTheFramesSinceTheLastAndSendsTheMarkWithoutAny) {
    Login();
    Reply first = Ask(1, Fields().U32(7).S32(0));
    ASSERT_TRUE(first.Whole());
    EXPECT_EQ(first.U32(), 0u);
    EXPECT_EQ(first.U32(), 7u);
    EXPECT_EQ(first.S32(), INT_MIN);
    g_FrameTiming.fps = 30;
    for (int i = 0; i < 3; ++i) Debug_Tick();
    g_FrameTiming.fps = 60;
    Debug_Tick();
    Reply second = Ask(1, Fields().U32(8).S32(2));
    second.U32();
    second.U32();
    EXPECT_EQ(second.S32(), 37) << "(30 + 30 + 30 + 60) / 4, truncated";
    EXPECT_FALSE(g_FrameTiming.frameWaitOn) << "bit 1 turns the sleep between frames off";
    Reply third = Ask(1, Fields().U32(9).S32(0));
    third.U32();
    third.U32();
    EXPECT_EQ(third.S32(), INT_MIN);
    EXPECT_TRUE(g_FrameTiming.frameWaitOn);
    // Frames that pass while paused are not counted.
    Tell(3);
    for (int i = 0; i < 3; ++i) Debug_Tick();
    Reply paused = Ask(1, Fields().U32(10).S32(0));
    EXPECT_EQ(paused.U32(), 1u);
    paused.U32();
    EXPECT_EQ(paused.S32(), INT_MIN);
    g_FrameTiming.fps = 0;
}

TEST_F(Debugger, PauseHoldsUpdateAndDrawButNotAPendingRoomChange) {
    Login();
    game.Take();
    Run_Frame();
    EXPECT_FALSE(game.Take().empty()) << "a running frame steps its instances";
    Tell(3);
    ASSERT_TRUE(Debug_Paused());
    Run_Frame();
    Run_Frame();
    EXPECT_EQ(game.Take(), roomtest::Trace{}) << "no step and no draw while paused";
    g_RoomRequest = 1;
    Run_Frame();
    EXPECT_STREQ(Room_Current()->m_name, "room_second") << "the room change acts while paused";
    game.Take();
    // The debugger's restart acts while paused too.
    Tell(14);
    Run_Frame();
    EXPECT_STREQ(Room_Current()->m_name, "room_first");
    EXPECT_TRUE(Debug_Paused());
    game.Take();
    Tell(4);
    EXPECT_FALSE(Debug_Paused());
    Run_Frame();
    const roomtest::Trace trace = game.Take();
    EXPECT_NE(std::find_if(trace.begin(), trace.end(), [](const std::string& s) { return s.rfind("3.0 ", 0) == 0; }),
              trace.end())
        << "resumed, the frame steps again";
}

TEST_F(Debugger, ADisconnectWhilePausedResumesAndClearsTheBreakpoints) {
    CCode* code = Bytecode("push.d 1\npush.d 2\nadd.d.d\nret.d");
    Login();
    Tell(9, Fields().U32(2).U64(Debug_CodeHandle(code) + 12).U32(1).U64(Debug_CodeHandle(code) + 24).U32(1));
    EXPECT_EQ(VM_BreakpointCount(), 2);
    Tell(3);
    ASSERT_TRUE(Debug_Paused());
    client.Close();
    const auto deadline = nettest::Deadline();
    while (Debug_IsConnected() && nettest::Before(deadline)) Poll();
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(Debug_Paused());
    EXPECT_EQ(VM_BreakpointCount(), 0);
    EXPECT_NE(qbtest::ReadFile(dir.file("debug.txt")).find("Client(-1) Disconnected"), std::string::npos);
    // A new debugger is let in.
    Login();
}

TEST_F(Debugger, ListensOnLoopbackOnly) {
    const NetHandle handle = Debug_Link().server->m_main->m_handle;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ASSERT_EQ(getsockname(int(handle), reinterpret_cast<sockaddr*>(&a), &n), 0);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST_F(Debugger, TheKeepAliveThreadAnswersWhileAModalDialogHoldsTheFrame) {
    Login();
    Debug_StartBackgroundPoll();
    ASSERT_NE(Debug_Link().keepAlive, nullptr);
    // The main thread sits in the "dialog": only the thread answers.
    client.Send(Packet(1, Fields().U32(0xA11CE).S32(0)));
    const std::string head = client.Receive(12);
    ASSERT_EQ(head.size(), 12u);
    const std::string body = client.Receive(WordAt(head, 4) - 12);
    EXPECT_EQ(WordAt(body, 4), 0xA11CEu);
    Debug_StopBackgroundPoll();
    EXPECT_EQ(Debug_Link().keepAlive, nullptr);
}

// Without the switch nothing listens and every entry does nothing.
TEST(DebuggerOff, EveryEntryIsInertWithoutTheSwitch) {
    ASSERT_FALSE(Debug_InUse());
    EXPECT_TRUE(Debug_Init(-1, true));
    EXPECT_FALSE(Debug_InUse());
    g_Run.debuggerPaused = 0;
    Debug_Tick();
    EXPECT_FALSE(Debug_WaitWhilePaused()) << "returns at once";
    EXPECT_FALSE(Debug_Paused());
    Debug_StartBackgroundPoll();
    EXPECT_EQ(Debug_Link().keepAlive, nullptr);
    Debug_StopBackgroundPoll();
    EXPECT_FALSE(Debug_WaitForDebugger());
    EXPECT_EQ(Debug_Port(), 0);
    EXPECT_EQ(g_ConsoleCaptureHook, nullptr);
}

}  // namespace
}  // namespace dbgtest
