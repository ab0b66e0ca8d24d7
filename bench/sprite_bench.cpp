// Moving 32 x 32 alpha-blended sprites drawn through the sprite code at
// 1280 x 720 on the headless GL device (vsync off): the time of one frame of
// N sprites from one page, and from two pages alternating. Each iteration
// ends with a one-pixel read-back, so the renderer has finished the frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/sprite_record.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct Headless {
    Headless() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GpuPresentParams p;
        p.backBufferWidth = kWidth;
        p.backBufferHeight = kHeight;
        p.presentationInterval = GpuPresentInterval::Immediate;
        WindowDesc desc;
        desc.clientWidth = kWidth;
        desc.clientHeight = kHeight;
        window = Window_Create(desc);
        system = GpuSystem::Create(true);
        if (system) system->CreateDevice(0, window, kGpuCreateHardwareVertexProcessing, &p, &g_D3D.device);
        if (!g_D3D.device) return;
        g_D3D.caps = g_D3D.device->Caps();
        g_Batch = GR_BatchState();
        GR_State_Construct();
        GR_D3D_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
        g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = kWidth, g_View.cullBottom = kHeight;
        g_View.cullStale = false;
        GraphicsFlush();
    }
    ~Headless() {
        GR_Texture_Shutdown();
        GR_VB_ReleaseAll();
        g_D3D.device.reset();
        system.reset();
        if (window) Window_Destroy(window);
    }
    PlatformWindow* window = nullptr;
    std::unique_ptr<GpuSystem> system;
};

// range(0): sprites a frame; range(1): pages (1 or 2, alternating by sprite).
void BM_MovingSprites(benchmark::State& state) {
    Headless h;
    if (!g_D3D.device) {
        state.SkipWithError("no device");
        return;
    }
    const int n = int(state.range(0)), pages = int(state.range(1));
    std::vector<uint32_t> px(64 * 64, 0x80FFFFFFu);  // half-transparent white
    std::vector<TPageEntry> entries;
    for (int p = 0; p < pages; ++p) {
        const int page = GR_Texture_CreateFromPixels(64, 64, px.data(), uint32_t(px.size() * 4));
        entries.push_back(TPageEntry{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(page)});
    }
    CSprite sprite;
    sprite.m_width = sprite.m_height = 32;
    sprite.m_xOrigin = sprite.m_yOrigin = 16;
    sprite.m_frameCount = pages;
    for (TPageEntry& e : entries) sprite.m_pageEntries.push_back(&e);
    sprite.ComputeCullRadius();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < n; ++i) {
            const float x = float((i * 37 + frame * 3) % kWidth), y = float((i * 53 + frame * 2) % kHeight);
            sprite.Draw(i % pages, x, y, 1, 1, 0, 0xFFFFFF, 1);
        }
        GraphicsFlush();
        GR_VB_UnlockAll();
        uint32_t one = 0;
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 0, 0, 1, 1, &one);
        benchmark::DoNotOptimize(one);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    sprite.m_pageEntries.clear();
}
BENCHMARK(BM_MovingSprites)
    ->ArgNames({"sprites", "pages"})
    ->ArgsProduct({{8000, 10500, 12000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
