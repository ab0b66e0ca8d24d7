/*
 * Works out and spends the wait of a frame, and advances clocks at a fixed or a measured rate.
 * Timing_FrameWait gives the wait and Timing_Wait blocks for it. A measuring clock needs Reset or
 * SetFPS before its first Tick, or its delta counts from stamp 0.
 */
#include "runner/core/timing.h"

#include <chrono>
#include <thread>

#include "runner/core/launch_options.h"

FrameTiming g_FrameTiming;
CFrameClock g_GameSpeedClock;

namespace {
TimingSleepFn g_sleep = nullptr;
void (*g_pump)() = nullptr;

void SleepMicros(int64_t micros) {
    if (g_sleep) {
        g_sleep(micros);
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
}
}  // namespace

void Timing_SetSleep(TimingSleepFn sleep) { g_sleep = sleep; }
void Timing_SetPump(void (*pump)()) { g_pump = pump; }

void Timing_Wait(int64_t wait) {
    if (wait <= 0) return;
    if (wait > 3000000) wait = 3000000;
    const int64_t start = Timing_Now();
    const int64_t end = start + wait;
    const int margin = g_Launch.sleepMargin < 0 ? 0 : g_Launch.sleepMargin;
    // With a wait of 16666 and a margin of 2 this sleeps 14 ms and leaves 2666 microseconds to the
    // loop.
    int64_t millis = (wait - static_cast<int64_t>(margin) * 1000) / 1000;
    if (millis > 0) SleepMicros(millis * 1000);
    for (;;) {
        if (g_pump) g_pump();
        const int64_t now = Timing_Now();
        if (now >= end || now < start) break;  // done, or the clock went back
    }
}

int64_t Timing_FrameWait(int targetRate, int64_t elapsed) {
    if (targetRate < 1) targetRate = 1;
    // At 60 frames per second with 4000 spent, 12666 remain.
    double wait = 1000000.0 / targetRate - static_cast<double>(elapsed);
    if (wait < 0) wait = 0;
    int64_t w = static_cast<int64_t>(wait);
    return w > 1000000 ? 1000000 : w;
}

void CFrameClock::Reset() {
    accumulated = 0;
    delta = 0;
    paused = false;
    lastStamp = target > 0 ? Timing_Now() : 0;
}

void CFrameClock::SetFPS(double rate) {
    target = rate;
    Reset();
}

void CFrameClock::Tick() {
    // A fixed-rate clock ignores real time: at 60 each tick adds exactly 16666.
    const int64_t now = target > 0 ? lastStamp + static_cast<int64_t>(1000000.0 / target) : Timing_Now();
    delta = now - lastStamp;
    if (!paused) accumulated += delta;
    // The stamp moves while paused too, so resuming does not add the paused time.
    lastStamp = now;
}

double CFrameClock::GetFPS() const {
    if (target > 0) return target;
    if (delta > 0) return 1000000.0 / static_cast<double>(delta);
    return 30.0;
}

int CFrameClock::GetRate() const {
    const double fps = GetFPS();
    // Written as a negation so that NaN also gives 0.
    if (!(fps >= 1.0)) return 0;
    return fps < 2147483647.0 ? static_cast<int>(fps) : INT32_MAX;
}
