// 2D shapes and user primitives through the vertex batch at 1280 x 720
// headless, each iteration at least 100,000 vertices:
// - filled circles at precision 64 (192 untextured vertices each);
// - filled rectangles (six 24-byte vertices each);
// - circles and rectangles alternating, so the vertex size changes and the
//   batch flushes before every shape;
// - user primitives of 1,001 vertices each, built vertex by vertex and copied
//   into the batch at the end.
// range(0) 1 runs on the recording device (no GL: the processor's share
// only); 0 on the offscreen GL device with the software renderer, ending each
// iteration with a one-pixel read-back so the renderer has finished.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "headless_device.h"
#include "runner/graphics/primitives.h"

namespace {

using benchdraw::Headless;
using benchdraw::kHeight;
using benchdraw::kWidth;

constexpr int kCircleVertices = 3 * 64;
constexpr int kCircles = 600;                 // 115,200 vertices
constexpr int kRectangles = 20000;            // 120,000 vertices
constexpr int kMixedPairs = 520;              // 102,960 vertices
constexpr int kUserPrimitives = 100;          // 100,100 vertices
constexpr int kUserVertices = kUserPrimitiveVertices;

// A device with the white texture the shapes draw with, precision 64.
struct ShapeDevice : Headless {
    explicit ShapeDevice(bool recording) : Headless(recording) {
        if (!Ok()) return;
        static const uint32_t kWhite = 0xFFFFFFFFu;
        g_D3D.whiteTexture = GR_Texture_CreateFromPixels(1, 1, &kWhite, 4);
        GR_Draw_SetCirclePrecision(64);
    }
    ~ShapeDevice() { g_D3D.whiteTexture = -1; }
    void EndIteration() {
        GraphicsFlush();
        GR_VB_UnlockAll();
        if (g_D3D.device->Recording()) g_D3D.device->ClearRecords();
        Sync();
    }
};

float X(int i, int size) { return float((i * 37) % (kWidth - size)); }
float Y(int i, int size) { return float((i * 53) % (kHeight - size)); }

template <typename Draw>
void Run(benchmark::State& state, int64_t vertices, Draw draw) {
    ShapeDevice d(state.range(0) != 0);
    if (!d.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        g_Batch.drawCalls = 0;
        draw();
        d.EndIteration();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
    state.counters["vertices"] = double(vertices);
    state.counters["draws"] = double(g_Batch.drawCalls);
}

void BM_FilledCircles(benchmark::State& state) {
    Run(state, int64_t(kCircles) * kCircleVertices, [] {
        for (int i = 0; i < kCircles; ++i) GR_Draw_Circle(X(i, 40) + 20, Y(i, 40) + 20, 16, false);
    });
}

void BM_FilledRectangles(benchmark::State& state) {
    Run(state, int64_t(kRectangles) * 6, [] {
        for (int i = 0; i < kRectangles; ++i) GR_Draw_Rectangle(X(i, 16), Y(i, 16), X(i, 16) + 15, Y(i, 16) + 15, false);
    });
}

void BM_CirclesAndRectanglesAlternating(benchmark::State& state) {
    Run(state, int64_t(kMixedPairs) * (kCircleVertices + 6), [] {
        for (int i = 0; i < kMixedPairs; ++i) {
            GR_Draw_Circle(X(i, 40) + 20, Y(i, 40) + 20, 16, false);
            GR_Draw_Rectangle(X(i, 16), Y(i, 16), X(i, 16) + 15, Y(i, 16) + 15, false);
        }
    });
}

void BM_UserPrimitives(benchmark::State& state) {
    Run(state, int64_t(kUserPrimitives) * kUserVertices, [] {
        for (int p = 0; p < kUserPrimitives; ++p) {
            GR_Draw_PrimitiveBegin(5, -1);  // a strip along a row of the screen
            const float y = Y(p, 8);
            for (int i = 0; i < kUserVertices; ++i) GR_Draw_Vertex(float(i) * 1.2f, y + float(i & 1) * 8);
            GR_Draw_PrimitiveEnd();
        }
    });
}

#define SHAPES(fn) BENCHMARK(fn)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()
SHAPES(BM_FilledCircles);
SHAPES(BM_FilledRectangles);
SHAPES(BM_CirclesAndRectanglesAlternating);
SHAPES(BM_UserPrimitives);

}  // namespace
