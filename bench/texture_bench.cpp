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
#include "headless_device.h"

namespace {

using benchdraw::Headless;
using benchdraw::kHeight;
using benchdraw::kWidth;

constexpr int kQuads = 2000;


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
