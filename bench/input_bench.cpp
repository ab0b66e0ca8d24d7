// The frame's input stage: the window state copied into the frame state, the
// virtual keys applied, with no window (no cursor query) and no recording.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runner/input/input_frame.h"
#include "runner/input/input_state.h"
#include "runner/input/window_input.h"

namespace {

void BM_StartFrameNoInput(benchmark::State& state) {
    IO_Init();
    for (auto _ : state) {
        IO_StartFrame();
        benchmark::DoNotOptimize(IO_FrameState().keyDown[0]);
    }
    IO_Shutdown();
}
BENCHMARK(BM_StartFrameNoInput);

// Every key held, pressed and released again between frames, every button
// clicked and the wheel turned, and the mouse an active pointer.
void BM_StartFrameFullKeySet(benchmark::State& state) {
    IO_Init();
    WindowInputState& w = IO_WindowState();
    for (auto _ : state) {
        std::memset(w.keyDown, 1, sizeof w.keyDown);
        std::memset(w.keyPressed, 1, sizeof w.keyPressed);
        std::memset(w.keyReleased, 1, sizeof w.keyReleased);
        std::memset(w.buttonPressed, 1, sizeof w.buttonPressed);
        std::memset(w.buttonReleased, 1, sizeof w.buttonReleased);
        w.wheelUp = 1;
        g_FramePointers[0].state = 0x80000003;
        IO_StartFrame();
        benchmark::DoNotOptimize(IO_FrameState().keyDown[0]);
    }
    IO_Shutdown();
}
BENCHMARK(BM_StartFrameFullKeySet);

}  // namespace
