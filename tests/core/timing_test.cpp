
/*
 * Checks frame pacing against a fake clock and a fake sleep, so waits of seconds run at once and
 * have exact results. Timing reads g_now through FakeClock; FakeSleep records each request and
 * moves g_now on. A wait that spins ends only if reads advance the clock, so those tests set
 * g_step or install a clock that moves itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runner/core/launch_options.h"
#include "runner/core/timing.h"

namespace {

// A clock the test moves: sleeping advances it, each read advances it a little.
int64_t g_now = 0;
int64_t g_step = 0;
std::vector<int64_t> g_sleeps;
int64_t FakeClock() { return g_now += g_step; }
void FakeSleep(int64_t micros) {
    g_sleeps.push_back(micros);
    g_now += micros;
}

struct Timing : testing::Test {
    void SetUp() override {
        // The fakes go in before Timing_Init, so that a start time it reads comes from the fake
        // clock.
        g_now = 1000000;
        g_step = 0;
        g_sleeps.clear();
        Timing_SetClock(FakeClock);
        Timing_SetSleep(FakeSleep);
        Timing_Init();
        g_Launch = LaunchSettings();
    }
    void TearDown() override {
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
        g_Launch = LaunchSettings();
    }
};

// At 60 frames per second the share is 1000000 / 60 = 16666 microseconds; 10000 already spent
// leaves 6666, and an overrun gives 0, not a negative wait.
TEST_F(Timing, FrameWaitIsTheShareLessTheElapsedTimeCappedAtOneSecond) {
    struct Case {
        int rate;
        int64_t elapsed;
        int64_t wait;
    } cases[] = {{60, 0, 16666}, {60, 10000, 6666}, {60, 20000, 0}, {30, 33333, 0}, {1, 0, 1000000},
                 {0, 0, 1000000} /* room speed 0 runs at 1 frame per second */, {-5, 500000, 500000}};
    for (const Case& c : cases) EXPECT_EQ(Timing_FrameWait(c.rate, c.elapsed), c.wait) << c.rate << " " << c.elapsed;
}

TEST_F(Timing, WaitSleepsAllButTheMarginThenSpins) {
    g_step = 100;
    Timing_Wait(16666);
    ASSERT_EQ(g_sleeps.size(), 1u);
    EXPECT_EQ(g_sleeps[0], 6000) << "16.666 ms less the 10 ms margin, whole milliseconds";
    EXPECT_GE(Timing_Now(), 16666 + 100);

    g_sleeps.clear();
    g_Launch.sleepMargin = 0;
    Timing_Wait(16666);
    // With no margin, 16666 is cut to 16000 and the last 666 microseconds are spun.
    EXPECT_EQ(g_sleeps.at(0), 16000);

    g_sleeps.clear();
    g_Launch.sleepMargin = 20;
    Timing_Wait(16666);
    EXPECT_TRUE(g_sleeps.empty()) << "a margin larger than the wait only spins";
}

TEST_F(Timing, WaitIgnoresNothingToWaitAndCapsLongWaits) {
    // g_step is still 0 here, so a call that entered the spin would never return.
    Timing_Wait(0);
    Timing_Wait(-5);
    EXPECT_TRUE(g_sleeps.empty());
    g_step = 1;
    Timing_Wait(10000000);
    // The wait is capped at 3 seconds: 3000000 less the 10000 margin.
    EXPECT_EQ(g_sleeps.at(0), 2990000);
}

int64_t g_backAt = 0;
int64_t BackwardClock() {
    g_now += 100;
    // g_now keeps counting reads after the reported time drops to 0, which lets the test bound how
    // many more were made.
    return g_now >= g_backAt ? 0 : g_now;
}

TEST_F(Timing, TheSpinStopsWhenTheClockGoesBack) {
    g_Launch.sleepMargin = 1000;  // spin only
    g_backAt = g_now + 500;
    Timing_SetClock(BackwardClock);
    Timing_Wait(500000);  // returns instead of spinning forever (ctest's timeout catches a hang)
    // It stops at the first reading after the clock went back, long before the wait's end.
    EXPECT_GE(g_now, g_backAt);
    EXPECT_LE(g_now, g_backAt + 200);
}

TEST_F(Timing, FrameClockRunsAtItsTargetOrMeasures) {
    CFrameClock fixed;
    fixed.SetFPS(50);
    // The fake clock stands still, so the 20000 comes from the target (1000000 / 50), not from
    // measuring.
    fixed.Tick();
    EXPECT_EQ(fixed.delta, 20000);
    EXPECT_DOUBLE_EQ(fixed.GetFPS(), 50);
    fixed.paused = true;
    fixed.Tick();
    EXPECT_EQ(fixed.accumulated, 20000) << "a paused clock does not accumulate";

    CFrameClock measured;
    EXPECT_DOUBLE_EQ(measured.GetFPS(), 30) << "no target, no delta";
    measured.Reset();
    g_now += 25000;
    // Sets the previous stamp by hand, so Tick measures exactly 25000 microseconds: 1000000 /
    // 25000 = 40.
    measured.lastStamp = Timing_Now() - 25000;
    measured.Tick();
    EXPECT_DOUBLE_EQ(measured.GetFPS(), 40);
}

}  // namespace
