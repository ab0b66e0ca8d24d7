// What window and device changes cost in the frame loop: a resize (from
// window_set_size through the nine frames that size the window to the frame
// that resets the device), a full-screen switch (the frame that resets), a
// reset alone, and an empty frame to compare with. The window and device come
// from start-up's own steps; the clock jumps ahead so that no frame waits.
// The offscreen driver unless SDL_VIDEODRIVER names another (x11 under Xvfb).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runner/core/clock.h"
#include "runner/core/game_options.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window.h"
#include "runner/run/frame_loop.h"
#include "runner/run/startup.h"

namespace {

int64_t g_clock = 0;
int64_t JumpingClock() { return g_clock += 1000; }
void NoSleep(int64_t micros) { g_clock += micros; }

// A 640 x 480 sizeable window and its device, for the life of one benchmark.
struct Game {
    Game() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Timing_SetClock(JumpingClock);
        Timing_SetSleep(NoSleep);
        Timing_Init();
        g_Header.windowWidth = 640;
        g_Header.windowHeight = 480;
        g_HeaderWindowFlags = 0x40;
        ok = Runner_CreateWindow();
        g_RoomRequest = -1;
        g_Run.running = 1;
        Run_Frame();  // shows the window
    }
    ~Game() {
        g_Run.running = 0;
        GR_D3D_Release();
        GR_Window_Destroy();
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
    }
    bool ok = false;
};

void BM_EmptyFrame(benchmark::State& state) {
    Game game;
    if (!game.ok) return state.SkipWithError("no window");
    for (auto _ : state) Run_Frame();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Resize(benchmark::State& state) {
    Game game;
    if (!game.ok) return state.SkipWithError("no window");
    bool big = false;
    for (auto _ : state) {
        big = !big;
        GR_Window_SetSize(big ? 800 : 640, big ? 600 : 480);
        while (g_D3D.resizeCountdown > 0) Run_Frame();
        Run_Frame();
    }
    if (g_D3D.device->BackBuffer()->Width() != (big ? 800 : 640)) state.SkipWithError("the size did not reach the device");
}
BENCHMARK(BM_Resize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenSwitch(benchmark::State& state) {
    Game game;
    if (!game.ok) return state.SkipWithError("no window");
    for (auto _ : state) {
        GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
        Run_Frame();
    }
}
BENCHMARK(BM_FullScreenSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reset(benchmark::State& state) {
    Game game;
    if (!game.ok) return state.SkipWithError("no window");
    for (auto _ : state) {
        if (!GR_D3D_Reset()) return state.SkipWithError("reset failed");
    }
}
BENCHMARK(BM_Reset)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
