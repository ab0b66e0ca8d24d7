// Quads through the vertex batch at 1280 x 720 headless (offscreen driver,
// software renderer): 32 x 32 quads of six 24-byte vertices, all in one draw
// call or with a blend change before every quad; against the same quads
// handed to the device in one prebuilt client-memory draw (the renderer's own
// fill cost), and through the batch on the recording device (no GL: what the
// batch and the state cache cost the processor). Each iteration ends with a
// one-pixel read-back, so the renderer has finished its work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "headless_device.h"

namespace {

using benchdraw::Headless;
using benchdraw::kHeight;
using benchdraw::kWidth;

constexpr int kQuads = 2000;

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The six vertices of quad i, spread over the screen.
void WriteQuad(Vertex* v, int i) {
    const float x = float((i * 37) % (kWidth - 32)), y = float((i * 53) % (kHeight - 32));
    const uint32_t c = 0x80FF8040u;
    const Vertex q[6] = {{x, y, 0, c, 0, 0},           {x + 32, y, 0, c, 1, 0}, {x, y + 32, 0, c, 0, 1},
                         {x + 32, y, 0, c, 1, 0},      {x + 32, y + 32, 0, c, 1, 1}, {x, y + 32, 0, c, 0, 1}};
    std::memcpy(v, q, sizeof q);
}


// range(0): 1 with a blend change before every quad; range(1): 1 on the recording device.
void BM_BatchQuads(benchmark::State& state) {
    const bool changes = state.range(0) != 0;
    Headless h(state.range(1) != 0);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        g_Batch.drawCalls = 0;
        for (int i = 0; i < kQuads; ++i) {
            if (changes) GR_State_SetBlendMode(i & 1);
            WriteQuad(static_cast<Vertex*>(GR_Batch_Alloc(4, nullptr, 24, 6)), i);
        }
        GraphicsFlush();
        GR_VB_UnlockAll();
        if (g_D3D.device->Recording()) g_D3D.device->ClearRecords();
        h.Sync();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    state.counters["draws"] = double(g_Batch.drawCalls);
}
BENCHMARK(BM_BatchQuads)->ArgNames({"changes", "recording"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same quads in one prebuilt draw from client memory.
void BM_PrebuiltQuads(benchmark::State& state) {
    Headless h(false);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<Vertex> v(size_t(kQuads) * 6);
    for (int i = 0; i < kQuads; ++i) WriteQuad(&v[size_t(i) * 6], i);
    GpuDevice* d = g_D3D.device.get();
    d->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    for (auto _ : state) {
        d->DrawPrimitiveUP(kGpuTriangleList, kQuads * 2, v.data(), sizeof(Vertex));
        h.Sync();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_PrebuiltQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Only the caller's share: the same quads written into plain memory.
void BM_WriteQuadsOnly(benchmark::State& state) {
    std::vector<Vertex> v(size_t(kQuads) * 6);
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) WriteQuad(&v[size_t(i) * 6], i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_WriteQuadsOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
