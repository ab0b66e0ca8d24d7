// The device headless (offscreen driver, software renderer): frames per second
// of an empty clear-and-present loop, and the time to create the device.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"

namespace {

// Declared first in each benchmark, so that it outlives the device made from it.
struct Headless {
    Headless() {
        // The final 0 leaves a driver already set in the environment in place.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowDesc desc;
        desc.clientWidth = 1024;
        desc.clientHeight = 768;
        window = Window_Create(desc);
        system = GpuSystem::Create(true);
    }
    ~Headless() {
        // The system goes before the window, which the destructor would otherwise destroy first,
        // as members are released only after this body.
        system.reset();
        Window_Destroy(window);
    }
    PlatformWindow* window = nullptr;
    std::unique_ptr<GpuSystem> system;
};

// The result is judged by the pointer alone: callers test it for null.
std::unique_ptr<GpuDevice> MakeDevice(Headless& h, int w, int hgt) {
    GpuPresentParams p;
    p.backBufferWidth = w;
    p.backBufferHeight = hgt;
    p.presentationInterval = GpuPresentInterval::Immediate;
    std::unique_ptr<GpuDevice> device;
    h.system->CreateDevice(0, h.window, kGpuCreateHardwareVertexProcessing, &p, &device);
    return device;
}

void BM_ClearPresent(benchmark::State& state) {
    Headless h;
    const int w = int(state.range(0)), hgt = int(state.range(1));
    std::unique_ptr<GpuDevice> device = MakeDevice(h, w, hgt);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    // Unsigned, so after 16,777,216 frames the count wraps from 0xFFFFFFFF to 0.
    uint32_t colour = 0xFF000000u;
    for (auto _ : state) {
        device->BeginScene();
        device->Clear(kGpuClearTarget | kGpuClearZBuffer | kGpuClearStencil, colour++, 1.0f, 0);
        device->EndScene();
        device->Present();
    }
    // The rate divides by wall time because of UseRealTime: 600 iterations in 2 s give 300.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearPresent)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CreateDevice(benchmark::State& state) {
    Headless h;
    for (auto _ : state) {
        // The device is released at the end of each pass, so its teardown is timed too; the window
        // and system, made once outside the loop, are not.
        std::unique_ptr<GpuDevice> device = MakeDevice(h, 1024, 768);
        if (!device) state.SkipWithError("no device");
        benchmark::DoNotOptimize(device.get());
    }
}
BENCHMARK(BM_CreateDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
