// The frame wait with an injected clock: the room speed's share less the time
// spent, its one-second cap, "-manualvsync" and a room speed of 0.
#include <gtest/gtest.h>

#include "platform/window/window.h"
#include "run/room_run_fixture.h"
#include "runner/core/launch_options.h"
#include "runner/room/room_commands.h"
#include "runner/run/startup.h"

namespace roomtest {
namespace {

int64_t g_now = 0;
int64_t g_step = 0;       // what every clock read adds
int64_t g_slept = 0;
int g_sleeps = 0;
int64_t Clock() { return g_now += g_step; }
void Sleep(int64_t micros) {
    g_slept += micros;
    ++g_sleeps;
    g_now += micros;
}

class FrameTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 0;
        g_step = 100;
        g_slept = 0;
        g_sleeps = 0;
        Timing_SetClock(Clock);
        Timing_SetSleep(Sleep);
        Timing_Init();
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        Frame_ResetTiming(Timing_Now());
    }
    void TearDown() override {
        g_Launch.manualVSync = false;
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
    }
    // One frame after `spent` microseconds of other work since the last one.
    void FrameAfter(int64_t spent) {
        g_now += spent;
        g_sleeps = 0;
        g_slept = 0;
        Run_Frame();
    }
    Game game;
};

TEST_F(FrameTimingTest, WaitIsTheRoomSpeedsShareLessTheTimeSpent) {
    // Room speed 30: a share of 33,333 microseconds.
    struct Case {
        int64_t spent;
        int64_t wait;
    };
    for (const Case c : {Case{0, 33333 - 100}, Case{10000, 33333 - 10100}, Case{50000, 0}}) {
        FrameAfter(c.spent);
        EXPECT_EQ(g_FrameTiming.target, 30);
        // Each clock read costs 100 microseconds: the frame's own start read counts as spent.
        EXPECT_NEAR(double(g_FrameTiming.wait), double(c.wait), 100.0) << c.spent;
        // All but the 10 ms sleep margin is slept; the rest is spun.
        if (c.wait > 10000) {
            EXPECT_EQ(g_sleeps, 1);
            EXPECT_EQ(g_slept, (g_FrameTiming.wait - 10000) / 1000 * 1000);
        } else {
            EXPECT_EQ(g_sleeps, 0);
        }
        EXPECT_GE(g_FrameTiming.lastFrame - g_FrameTiming.frameStart, g_FrameTiming.wait);
    }
}

TEST_F(FrameTimingTest, RoomSpeedZeroRunsAtOneFramePerSecondAndReadsOne) {
    Room_Current()->m_speed = 0;
    FrameAfter(0);
    EXPECT_EQ(Room_Current()->m_speed, 1);
    EXPECT_EQ(g_FrameTiming.target, 1);
    // The wait never exceeds one second.
    EXPECT_LE(g_FrameTiming.wait, 1000000);
    EXPECT_GT(g_FrameTiming.wait, 999000);
}

TEST_F(FrameTimingTest, ManualVSyncNeverWaits) {
    g_Launch.manualVSync = true;
    for (int i = 0; i < 3; ++i) {
        FrameAfter(0);
        EXPECT_EQ(g_FrameTiming.wait, 0);
        EXPECT_EQ(g_sleeps, 0);
    }
}

TEST_F(FrameTimingTest, FramesPerSecondCountsTheLastWholeSecond) {
    g_Launch.manualVSync = true;
    for (int i = 0; i < 10; ++i) FrameAfter(250000);  // four frames a second
    EXPECT_GE(g_FrameTiming.fps, 3);
    EXPECT_LE(g_FrameTiming.fps, 4);
}

TEST(FrameWait, CapAndShare) {
    EXPECT_EQ(Timing_FrameWait(1, -500000), 1000000);  // capped at one second
    EXPECT_EQ(Timing_FrameWait(0, 0), 1000000);        // a speed below 1 counts as 1
    EXPECT_EQ(Timing_FrameWait(60, 0), 16666);
    EXPECT_EQ(Timing_FrameWait(60, 20000), 0);
}

// A quit that arrives during the frame's wait (the window asked to close,
// here while the wait sleeps) is seen by the wait's pump, which start-up
// gives it: the frame ends right after the wait, without its update, draw
// or present.
TEST(FrameWait, AQuitArrivingInTheWaitEndsTheFrameRightAfterIt) {
    ASSERT_TRUE(Window_InitVideo());
    g_now = 0;
    g_step = 100;
    g_sleeps = 0;
    Timing_SetClock(Clock);
    Timing_SetSleep([](int64_t micros) {
        Sleep(micros);
        Window_PostQuit();
    });
    ASSERT_TRUE(InitSubsystems());
    {
        Game game;
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        game.Take();
        Frame_ResetTiming(Timing_Now());
        const int64_t updates = g_FrameTiming.updateCount;
        const int64_t start = Timing_Now();
        Run_Frame();
        EXPECT_EQ(g_sleeps, 1);
        EXPECT_EQ(g_Run.running, 0) << "the wait's pump saw the quit";
        EXPECT_GE(g_now - start, g_FrameTiming.wait) << "the wait ran to its end";
        EXPECT_EQ(game.Take(), Trace{}) << "no event of the frame ran";
        EXPECT_EQ(g_FrameTiming.updateCount, updates);
    }
    Timing_SetPump(nullptr);
    Timing_SetClock(nullptr);
    Timing_SetSleep(nullptr);
}

// A room request made in a stage stops the update there: the stages after
// it, the draw and the scroll do not run that frame, and the room changes at
// the frame's end. Seen on a persistent instance, which the room-change
// filter lets through: its motion and the collision that would put it back
// do not happen, and the update is not counted.
TEST(FrameStages, ARoomRequestInTheStepSkipsMotionCollisionsAndTheDraw) {
    FakeTime time;
    qbw::GameData data = Game::Make();
    data.pageEntries.push_back(qbw::PageEntry{});
    data.sprites.push_back({.name = "spr_box", .frames = {0}});  // box (0, 0, 15, 15)
    data.objects[kKeeper].sprite = 0;
    data.objects[kGrand].sprite = 0;
    data.objects[kGrand].solid = true;
    data.AddEvent(kKeeper, 4, kGrand, qbw::ObjectEntryName("obj_keeper", "4", kGrand));
    Game game(data);
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    game.Take();
    CInstance* keeper = Instance_Lookup(100004);  // at (30, 0), the grand at (20, 0)
    ASSERT_NE(keeper, nullptr);
    keeper->SetHspeed(7);
    // The plain's step asks for the other room and moves the keeper onto
    // the solid grand; the collision stage would put it back.
    game.hooks[{kPlain, 3, 0}] = [](CInstance*) {
        Command_GotoRoom(1);
        Instance_Lookup(100004)->SetPosition(25, 0);
    };
    const int64_t updates = g_FrameTiming.updateCount;
    Run_Frame();
    EXPECT_EQ(Room_CurrentIndex(), 1);
    keeper = Instance_Lookup(100004);
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->x, 25.0f) << "moved by the step only: no motion, no collision";
    EXPECT_EQ(g_FrameTiming.updateCount, updates) << "the draw and the scroll did not run";
    for (const std::string& line : game.Take()) EXPECT_NE(line.rfind("4.", 0), 0u) << line;
}

}  // namespace
}  // namespace roomtest
