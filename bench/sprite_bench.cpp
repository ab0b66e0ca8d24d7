// Moving 32 x 32 alpha-blended sprites drawn through the sprite code at
// 1280 x 720 on the headless GL device (vsync off, the software renderer on
// its 8 threads): the time of one frame of N sprites from one page, and from
// two pages alternating; against the same quads handed to the device as one
// prebuilt draw (what the renderer itself can fill). Each iteration ends
// with a one-pixel read-back, so the renderer has finished the frame; the
// CPU column is the drawing thread's own time, "all_cpu_ms" the processor
// time of every thread (the renderer's included) a frame takes, which other
// work on the machine disturbs far less than the wall clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "headless_device.h"
#include "runner/core/asset_table.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/sprite/record_table.h"
#include "runner/sprite/sprite_record.h"

namespace {

using benchdraw::Headless;
using benchdraw::kHeight;
using benchdraw::kWidth;

const std::vector<int64_t> kCounts = {2000, 4000, 6000, 8000, 10500, 12000};

// Where sprite i stands in a frame: spread over the screen, some partly off it.
float SpriteX(int i, int frame) { return float((i * 37 + frame * 3) % kWidth); }
float SpriteY(int i, int frame) { return float((i * 53 + frame * 2) % kHeight); }

// Half-transparent white 64 x 64 pages; frame p is the top-left 32 x 32 of page p.
struct Pages {
    explicit Pages(int count) {
        std::vector<uint32_t> px(64 * 64, 0x80FFFFFFu);
        for (int p = 0; p < count; ++p) {
            const int page = GR_Texture_CreateFromPixels(64, 64, px.data(), uint32_t(px.size() * 4));
            entries.push_back(TPageEntry{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(page)});
        }
    }
    std::vector<TPageEntry> entries;
};

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void Count(benchmark::State& state, double cpuStart) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["all_cpu_ms"] = (ProcessCpuMs() - cpuStart) / double(std::max<int64_t>(1, state.iterations()));
}

void SetCullRect() {
    g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = kWidth, g_View.cullBottom = kHeight;
    g_View.cullStale = false;
}

// range(0): sprites a frame; range(1): pages (1 or 2, alternating by sprite).
void BM_MovingSprites(benchmark::State& state) {
    Headless h(false);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    SetCullRect();
    const int n = int(state.range(0)), pages = int(state.range(1));
    Pages p(pages);
    CSprite sprite;
    sprite.m_width = sprite.m_height = 32;
    sprite.m_xOrigin = sprite.m_yOrigin = 16;
    sprite.m_frameCount = pages;
    for (TPageEntry& e : p.entries) sprite.m_pageEntries.push_back(&e);
    sprite.ComputeCullRadius();
    int frame = 0;
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < n; ++i) sprite.Draw(i % pages, SpriteX(i, frame), SpriteY(i, frame), 1, 1, 0, 0xFFFFFF, 1);
        GraphicsFlush();
        GR_VB_UnlockAll();
        h.Sync();
    }
    Count(state, cpu);
    sprite.m_pageEntries.clear();
}
BENCHMARK(BM_MovingSprites)
    ->ArgNames({"sprites", "pages"})
    ->ArgsProduct({kCounts, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same quads of one page, written once and drawn by the device in one call.
void BM_PrebuiltSprites(benchmark::State& state) {
    Headless h(false);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    const int n = int(state.range(0));
    Pages p(1);
    const TPageEntry& e = p.entries[0];
    std::vector<BatchVertex> v;
    v.reserve(size_t(n) * 6);
    for (int i = 0; i < n; ++i) {
        const float x = SpriteX(i, 1) - 16, y = SpriteY(i, 1) - 16;
        const BatchVertex c[4] = {{x, y, 0, 0xFFFFFFFFu, 0, 0}, {x + 32, y, 0, 0xFFFFFFFFu, 0.5f, 0},
                                  {x + 32, y + 32, 0, 0xFFFFFFFFu, 0.5f, 0.5f}, {x, y + 32, 0, 0xFFFFFFFFu, 0, 0.5f}};
        for (int k : {0, 1, 2, 2, 3, 0}) v.push_back(c[k]);
    }
    GR_D3D_SetTexture(0, GR_Texture_Entry(e.texture)->record);
    GraphicsFlush();
    GpuDevice* d = g_D3D.device.get();
    d->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        d->DrawPrimitiveUP(kGpuTriangleList, uint32_t(n) * 2, v.data(), sizeof(BatchVertex));
        h.Sync();
    }
    Count(state, cpu);
}
BENCHMARK(BM_PrebuiltSprites)->ArgName("sprites")->ArgsProduct({kCounts})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Every name of a table of N assets looked up once, as asset_get_index over
// all of a game's assets does: a record table (backgrounds, paths, fonts) and
// an asset table (rooms). With the names indexed the cost per lookup stays
// flat from 10,000 to 100,000 assets.
void BM_AssetFindEveryName(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RecordTable<int> records;
    AssetTable rooms;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back("asset_" + std::to_string(i));
        records.Append(new int(i), "__newbackground");
        records.Store(i, new int(i), names.back().c_str());
        rooms.Add(names.back());
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& name : names) sum += state.range(1) ? rooms.Find(name.c_str()) : records.Find(name.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_lookup"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AssetFindEveryName)->ArgsProduct({{10000, 100000}, {0, 1}})->ArgNames({"assets", "asset_table"})->Unit(benchmark::kMillisecond);

}  // namespace
