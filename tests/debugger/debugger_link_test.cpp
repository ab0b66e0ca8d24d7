// The debugger's link: the login and status over loopback (also from a
// python3 client of ours), pause and resume of the frame, a disconnect while
// paused, and a runner without the switch, where every entry is inert.
#include <gtest/gtest.h>

#include <climits>

#include "debugger/debugger_fixture.h"
#include "runner/core/console.h"
#include "runner/core/profile_markers.h"
#include "runner/core/timing.h"
#include "runner/room/live_rooms.h"
#include "runner/input/window_input.h"
#include "runner/room/room.h"
#include "runner/services/network_table.h"
#include "runner/sprite/sprite_table.h"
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
    EXPECT_NE(out.find(R"("version": 4, "os": 0,)"), std::string::npos) << "os_windows\n" << out;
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

// A long script ticks the link from the interpreter, once every 20,001
// instructions, and only when the link's last tick (the frame loop's, the
// wait loop's or its own) is more than half a second old.
TEST_F(Debugger, AScriptTicksTheLinkOnlyWhenItsLastTickIsOverHalfASecondOld) {
    static int64_t s_now;
    s_now = 5'000'000'000;
    Timing_SetClock([] { return s_now; });
    struct Row {
        int64_t sinceTick;  // microseconds after the frame loop's tick
        int steps;
        int ticks;  // the interpreter's own ticks
    };
    const Row rows[] = {
        {0, 20001, 0},       // the frame loop has just ticked
        {500000, 20001, 0},  // exactly half a second is not more
        {500001, 20000, 0},  // one instruction short of the count
        {500001, 20001, 1},
        {9000000, 40002, 1},  // the interpreter's tick is a tick too
    };
    VMFrame frame;
    for (const Row& row : rows) {
        VM_Init();
        Debug_Tick();
        const int32_t before = Debug_Link().frameCount;
        s_now += row.sinceTick;
        for (int i = 0; i < row.steps; ++i) EXPECT_EQ(VM_DebugStep(&frame, 0x1234u), 0x1234u);
        EXPECT_EQ(Debug_Link().frameCount - before, row.ticks)
            << row.sinceTick << " us after the frame's tick, " << row.steps << " instructions";
    }
    Timing_SetClock(nullptr);
}

// A quit (window closed, termination signal) while the debugger holds the
// game ends the wait at once: the run never waits on the debugger to end.
// The message pump counts the passes and, should the wait go on, ends it.
TEST_F(Debugger, AQuitEndsTheWaitThatHoldsAPausedGame) {
    Login();
    Tell(3);
    ASSERT_TRUE(Debug_Paused());
    static int s_passes;
    s_passes = 0;
    void (*const pump)() = Debug_Hooks().processMessages;
    Debug_Hooks().processMessages = [] {
        if (++s_passes >= 1000) g_Run.debuggerPaused = 0;
    };
    const uint8_t running = g_Run.running;
    struct Row {
        uint8_t running;
        int passes;
    };
    for (const Row row : {Row{0, 1}, Row{1, 1000}}) {
        s_passes = 0;
        g_Run.running = row.running;
        g_Run.debuggerPaused = 1;
        EXPECT_FALSE(Debug_WaitWhilePaused());
        EXPECT_EQ(s_passes, row.passes) << "running " << int(row.running);
    }
    g_Run.running = running;
    Debug_Hooks().processMessages = pump;
    Debug_SetPaused(false);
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

int64_t g_linkNow = 0;

TEST_F(Debugger, PingsGoOnlyAfterMoreThanHalfASecondAndEndWhenADebuggerLogsIn) {
    Peer host = Peer::Udp();
    const int id = Network_AllocSlot();
    ASSERT_GE(id, 0);
    auto* socket = new zzSocket(kSocketUdp);
    socket->m_id = id;
    ASSERT_EQ(socket->Open(), 0);
    Network_Slot(id)->socket = socket;
    Debug_SetPingTarget(id, "127.0.0.1", host.Port());
    Timing_SetClock([] { return g_linkNow; });
    auto datagrams = [&] {
        int n = 0;
        char bytes[64];
        for (;;) {
            pollfd p{host.fd(), POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) return n;
            const ssize_t r = recv(host.fd(), bytes, sizeof bytes, 0);
            EXPECT_EQ(std::string(bytes, size_t(std::max<ssize_t>(r, 0))),
                      Word(kPacketMagic) + Word(12) + Word(8) + "QBC:Ping")
                << "the text behind the packet head, without its zero";
            ++n;
        }
    };
    Debug_TakeConsoleCapture();
    // (clock, pings sent by the tick at that time)
    const std::pair<int64_t, int> ticks[] = {{0, 0}, {500000, 0}, {500001, 1}, {1000001, 0}, {1000002, 1}};
    for (const auto& [now, sent] : ticks) {
        g_linkNow = now;
        Debug_Tick();
        EXPECT_EQ(datagrams(), sent) << "at " << now;
    }
    const std::string ping = "PingIP 127.0.0.1 Port:" + std::to_string(host.Port()) + "\n---sent= 20\n";
    EXPECT_EQ(Debug_TakeConsoleCapture(), ping + ping) << "two lines for each ping";
    const std::string log = DebugLog();
    EXPECT_NE(log.find("---sent= 20\n"), std::string::npos) << "the count on the debug console";
    EXPECT_EQ(log.find("PingIP"), std::string::npos) << "the ping line on the main console";
    Login();
    EXPECT_FALSE(Debug_Link().pingOn);
    EXPECT_EQ(Debug_Link().pingSocket, -1);
    EXPECT_EQ(Network_SocketOf(id), nullptr) << "the ping socket is destroyed";
    EXPECT_NE(Debug_TakeConsoleCapture().find("DebuggerDestroyIPSocket " + std::to_string(id) + "\n"), std::string::npos);
    g_linkNow = 5000000;
    Debug_Tick();
    EXPECT_EQ(datagrams(), 0);
}

TEST_F(Debugger, ConsoleTextThatWouldFillTheCaptureIsDroppedWhole) {
    Debug_TakeConsoleCapture();
    struct Case {
        size_t length;
        size_t held;  // the capture's length after it
    };
    // Together below 32,767 bytes the text goes in; at 32,767 or more it goes whole.
    const Case cases[] = {{5, 5}, {32761, 32766}, {1, 32766}, {0, 32766}};
    for (const Case& c : cases) {
        Debug_ConsoleAppend(std::string(c.length, 'a').c_str());
        const std::string held = Debug_TakeConsoleCapture();
        EXPECT_EQ(held.size(), c.held) << c.length;
        Debug_ConsoleAppend(held.c_str());  // what was captured stays
    }
    Debug_TakeConsoleCapture();
    for (const auto& [length, held] : std::vector<std::pair<size_t, size_t>>{{32767, 0}, {32766, 32766}}) {
        Debug_ConsoleAppend(std::string(length, 'b').c_str());
        EXPECT_EQ(Debug_TakeConsoleCapture().size(), held) << length;
    }
}

TEST_F(Debugger, APressWhilePausedPicksTheFirstInstanceUnderTheMouseOnce) {
    // Two instances whose boxes overlap from x 10 to 15.
    const int sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(sprite);
    s->m_bbox = {0, 0, 15, 15};
    s->m_frameCount = 1;
    std::vector<CInstance*> boxed;
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) {
        if (i->object_index == roomtest::kChild || i->object_index == roomtest::kPlain) {
            i->SetSpriteIndex(sprite);
            boxed.push_back(i);
        }
    }
    ASSERT_EQ(boxed.size(), 2u);
    // The window is 100 to the left of the room.
    Debug_Hooks().windowToRoom = [](int wx, int wy, int* rx, int* ry) {
        *rx = wx + 100;
        *ry = wy;
    };
    Login();
    Tell(3);
    WindowInputState& window = IO_WindowState();
    auto press = [&](bool down, int roomX) {
        window.buttonDown[0] = down ? 1 : 0;
        window.mouseX = roomX - 100;
        window.mouseY = 5;
        Debug_Tick();
    };
    auto picked = [&] {
        Reply r = Ask(15);
        EXPECT_EQ(r.Command(), 15u);
        return r.S32();
    };
    CInstance* child = boxed[0]->object_index == roomtest::kChild ? boxed[0] : boxed[1];
    CInstance* plain = child == boxed[0] ? boxed[1] : boxed[0];
    EXPECT_EQ(picked(), -1) << "nothing picked yet";
    // (button down, room x, the picked instance after the tick)
    const std::tuple<bool, int, CInstance*> steps[] = {
        {true, 12, boxed[0]},  // the first in the active list of the two under the mouse
        {true, 20, boxed[0]},  // holding the button picks nothing new
        {false, 20, boxed[0]}, {true, 20, plain},  {false, 500, plain}, {true, 500, nullptr},  // outside every instance
        {false, 5, nullptr},   {true, 5, child},   {false, 5, child},
    };
    for (const auto& [down, x, expected] : steps) {
        press(down, x);
        EXPECT_EQ(picked(), expected ? expected->id : -1) << (down ? "press" : "release") << " at " << x;
    }
    Tell(4);
    press(true, 20);
    EXPECT_EQ(picked(), child->id) << "no pick while the game runs";
    window.buttonDown[0] = 0;
    for (CInstance* i : boxed) i->SetSpriteIndex(-1);
}

// "-debuggerwait": the first room waits for the debugger to resume the game.
class StartWait : public Debugger {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        Object_InstallInterpreterHooks();
        g_Launch.debuggerPort = 0;
        g_Launch.debuggerWait = true;
        Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
        ASSERT_TRUE(Run_StartDebugger());
    }
    void TearDown() override {
        g_Launch.debuggerWait = false;
        g_Profiler.Free();
        Debugger::TearDown();
    }
};

TEST_F(StartWait, TheFirstRoomStartsOnlyOnceTheDebuggerResumesTheGame) {
    StartFirstRoom();
    Run_Start();
    EXPECT_TRUE(Debug_Paused());
    EXPECT_EQ(Room_Current(), nullptr) << "no room while the start waits";
    EXPECT_NE(Debug_TakeConsoleCapture().find("...Waiting for debugger to connect...\n"), std::string::npos);
    EXPECT_EQ(DebugLog().find("Waiting for debugger"), std::string::npos) << "on the main console, not the debug one";
    EXPECT_TRUE(g_Profiler.Alive() && g_Profiler.CaptureMode()) << "the debugger's profiler, off until asked";
    for (int i = 0; i < 3; ++i) Debug_Tick();
    Login();
    EXPECT_TRUE(Ask(1, Fields().U32(1).S32(0)).Whole());
    Debug_Tick();
    EXPECT_EQ(Room_Current(), nullptr) << "a status request resumes nothing";
    EXPECT_TRUE(game.Take().empty());
    Tell(4);
    EXPECT_EQ(Room_Current(), nullptr) << "the tick starts the room";
    Debug_Tick();
    ASSERT_NE(Room_Current(), nullptr);
    EXPECT_STREQ(Room_Current()->m_name, "room_first");
    EXPECT_FALSE(Debug_Paused());
    EXPECT_FALSE(Debug_WaitForDebugger());
    EXPECT_FALSE(game.Take().empty()) << "the room's instances were created";
    Debug_Tick();
    EXPECT_STREQ(Room_Current()->m_name, "room_first") << "once";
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
