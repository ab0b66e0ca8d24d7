// Texture pages and textured quads headless (offscreen driver, software
// renderer): the load of a 2048 x 2048 PNG page (decode and upload), and
// page-entry quads from one page through the batch, on the GL device and on
// the recording device (what the quad code and the batch cost the processor).
// GL iterations end with a one-pixel read-back, so the renderer has finished.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "tools/texture_pages.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kQuads = 2000;

struct Headless {
    explicit Headless(bool recording) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GpuPresentParams p;
        p.backBufferWidth = kWidth;
        p.backBufferHeight = kHeight;
        p.presentationInterval = GpuPresentInterval::Immediate;
        if (recording) {
            g_D3D.device = GpuDevice::CreateRecording(p);
        } else {
            WindowDesc desc;
            desc.clientWidth = kWidth;
            desc.clientHeight = kHeight;
            window = Window_Create(desc);
            system = GpuSystem::Create(true);
            if (system) system->CreateDevice(0, window, kGpuCreateHardwareVertexProcessing, &p, &g_D3D.device);
        }
        if (!g_D3D.device) return;
        g_D3D.caps = g_D3D.device->Caps();
        g_Batch = GR_BatchState();
        GR_State_Construct();
        GR_D3D_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
        GraphicsFlush();
    }
    ~Headless() {
        GR_Texture_Shutdown();
        GR_VB_ReleaseAll();
        g_D3D.device.reset();
        system.reset();
        if (window) Window_Destroy(window);
    }
    bool Ok() const { return g_D3D.device != nullptr; }
    void Sync() {
        uint32_t px = 0;
        if (!g_D3D.device->Recording()) g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 0, 0, 1, 1, &px);
        benchmark::DoNotOptimize(px);
    }
    PlatformWindow* window = nullptr;
    std::unique_ptr<GpuSystem> system;
};

// A page with some detail, so the PNG is not all one run.
std::vector<uint8_t> PagePng() {
    qbw::Image img(2048, 2048);
    for (int y = 0; y < 2048; ++y) {
        for (int x = 0; x < 2048; ++x) {
            uint8_t* p = img.At(x, y);
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x ^ y) & 0xF0), p[3] = uint8_t(((x / 64 + y / 64) & 1) ? 255 : 128);
        }
    }
    return qbw::EncodePng(img);
}

void BM_LoadPage2048(benchmark::State& state) {
    Headless h(false);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<uint8_t> png = PagePng();
    std::vector<uint8_t> blob;
    for (auto _ : state) {
        blob = png;
        const int id = GR_Texture_LoadPage(blob.data(), uint32_t(blob.size()), 0, 0);
        h.Sync();
        GR_Texture_Free(id);
    }
    state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(BM_LoadPage2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 1 on the recording device.
void BM_PageQuads(benchmark::State& state) {
    Headless h(state.range(0) != 0);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<uint32_t> px(256 * 256, 0xFFFFFFFFu);
    const int page = GR_Texture_CreateFromPixels(256, 256, px.data(), uint32_t(px.size() * 4));
    TPageEntry e{16, 16, 32, 32, 4, 4, 32, 32, 40, 40, int16_t(page)};
    for (auto _ : state) {
        g_Batch.drawCalls = 0;
        for (int i = 0; i < kQuads; ++i) {
            GR_TPage_DrawExt(&e, 20, 20, float((i * 37) % kWidth), float((i * 53) % kHeight), 1, 1, float(i) * 0.01f, 0xFFFFFF, 1);
        }
        GraphicsFlush();
        GR_VB_UnlockAll();
        if (g_D3D.device->Recording()) g_D3D.device->ClearRecords();
        h.Sync();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    state.counters["draws"] = double(g_Batch.drawCalls);
}
BENCHMARK(BM_PageQuads)->ArgNames({"recording"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
