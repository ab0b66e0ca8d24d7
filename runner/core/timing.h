// The frame wait, the frame clocks and the frame loop's timing record, over
// the core's microsecond clock.
#pragma once

#include <cstdint>

#include "runner/core/clock.h"

// Sleeps for all but the sleep margin of the wait, then spins pumping messages.
void Timing_Wait(int64_t micros);

// Test seam: a replacement sleep; null restores the system's.
using TimingSleepFn = void (*)(int64_t micros);
void Timing_SetSleep(TimingSleepFn sleep);
// What the spin calls between clock reads (ProcessMessages once the window exists).
void Timing_SetPump(void (*pump)());

// The wait of one frame: one frame's share at the target rate less the time
// already spent, never negative and never above one second.
int64_t Timing_FrameWait(int targetRate, int64_t elapsed);

// A clock that runs at a fixed rate (target > 0) or measures real time.
struct CFrameClock {
    int64_t accumulated = 0;
    int64_t lastStamp = 0;
    bool paused = false;
    double target = 0.0;
    int64_t delta = 0;

    void Reset();
    void Tick();
    void SetFPS(double rate);
    double GetFPS() const;
    // The rate truncated to an integer: a rate past the int range (a game
    // speed of 1e30) gives the largest, and none below 1 gives 0.
    int GetRate() const;
};

// What the frame loop measures; the builtins of the game read it.
struct FrameTiming {
    int64_t lastFrame = 0;     // start of the last frame
    int64_t frameStart = 0;
    int64_t elapsed = 0;
    int64_t wait = 0;          // the wait of this frame
    int target = 60;           // frames per second
    int64_t secondStamp = 0;
    int framesThisSecond = 0;
    int fps = 0;               // frames counted in the last whole second
    int64_t delta = 0;         // between the starts of two updates
    int64_t updateStamp = 0;
    int64_t updateCount = 0;
    bool frameWaitOn = true;   // a debugger can switch the wait off
    bool resizePending = false;
};
extern FrameTiming g_FrameTiming;
// The game-speed clock of the version-2 model.
extern CFrameClock g_GameSpeedClock;
