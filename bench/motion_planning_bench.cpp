// Motion planning and paths: a grid route corner to corner (the goal: at most
// 2 ms on a 256 x 256 grid with 30 % of its cells forbidden), the same on
// 262,144 cells, and positions along, and the rebuild of, a 100,000-point path.
#include <benchmark/benchmark.h>

#include <random>

#include "runner/room/motion_grid.h"
#include "runner/room/path.h"
#include "runner/room/room_services.h"

namespace {

constexpr int kCell = 16;

// A grid of size x size cells with 30 % forbidden but its corners, from the
// first seed (counting up from 1) whose corners are joined.
struct BlockedGrid {
    explicit BlockedGrid(int size) {
        for (uint32_t seed = 1;; ++seed) {
            MPGrid_DeleteAll();
            id = MPGrid_Create(0, 0, size, size, kCell, kCell);
            grid = MPGrid_Get(id);
            std::mt19937 rng(seed);
            for (int h = 0; h < size; ++h) {
                for (int v = 0; v < size; ++v) {
                    if (rng() % 100 < 30) grid->AddCell(h, v);
                }
            }
            grid->ClearCell(0, 0);
            grid->ClearCell(size - 1, size - 1);
            goal = (size - 1) * kCell + kCell / 2;
            if (grid->ComputePath(&path, kCell / 2, kCell / 2, goal, goal, false)) {
                this->seed = seed;
                return;
            }
        }
    }
    ~BlockedGrid() { MPGrid_DeleteAll(); }
    int id = -1;
    CGrid* grid = nullptr;
    CPath path;
    int goal = 0;
    uint32_t seed = 0;
};

void BM_GridPathCornerToCorner(benchmark::State& state) {
    BlockedGrid g(int(state.range(0)));
    const bool diagonal = state.range(1) != 0;
    for (auto _ : state) {
        const bool found = g.grid->ComputePath(&g.path, kCell / 2, kCell / 2, g.goal, g.goal, diagonal);
        benchmark::DoNotOptimize(found);
    }
    state.counters["seed"] = g.seed;
    state.counters["route points"] = g.path.GetCount();
}
BENCHMARK(BM_GridPathCornerToCorner)
    ->ArgNames({"size", "diagonal"})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Unit(benchmark::kMicrosecond);

CPath& LongPath() {
    static CPath* path = [] {
        CPath* p = new CPath();
        p->SetClosed(false);
        std::mt19937 rng(7);
        for (int i = 0; i < 100000; ++i) p->AppendPointDeferred(float(rng() % 4096), float(rng() % 4096), 100);
        p->Recompute();
        return p;
    }();
    return path[0];
}

void BM_PathPosition100k(benchmark::State& state) {
    const CPath& p = LongPath();
    std::mt19937 rng(11);
    float x, y, s;
    for (auto _ : state) {
        p.GetPosition(float(rng() % 10000) / 10000.0f, &x, &y, &s);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_PathPosition100k);

void BM_PathRebuild100k(benchmark::State& state) {
    CPath& p = LongPath();
    for (auto _ : state) {
        p.Recompute();
        benchmark::DoNotOptimize(p.GetLength());
    }
}
BENCHMARK(BM_PathRebuild100k)->Unit(benchmark::kMicrosecond);

void BM_PathSmoothRebuild100k(benchmark::State& state) {
    CPath p;
    p.Assign(&LongPath());
    p.SetKind(1);
    for (auto _ : state) {
        p.Recompute();
        benchmark::DoNotOptimize(p.GetLength());
    }
    state.counters["polyline points"] = p.GetComputedCount();
}
BENCHMARK(BM_PathSmoothRebuild100k)->Unit(benchmark::kMillisecond);

}  // namespace
