// The layer model at 100,000 entries: layers inserted by depth and moved,
// elements appended, found by id and removed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runner/room/layer_model.h"
#include "runner/room/room.h"

namespace {

using M = CLayerManager;

// Layers at seeded random depths (many shared), then each moved once and all destroyed.
void BM_LayersByDepth(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> depth(-n / 4, n / 4);
    std::vector<int32_t> depths(static_cast<size_t>(n)), moves(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        depths[size_t(i)] = depth(rng);
        moves[size_t(i)] = depth(rng);
    }
    for (auto _ : state) {
        CRoom room;
        std::vector<CLayer*> layers;
        layers.reserve(size_t(n));
        for (int i = 0; i < n; ++i) layers.push_back(M::CreateAutomaticLayer(&room, depths[size_t(i)]));
        for (int i = 0; i < n; ++i) M::SetLayerDepth(&room, layers[size_t(i)], moves[size_t(i)], false);
        for (int i = 0; i < n; ++i) M::DestroyLayer(&room, layers[size_t(i)]->id);
        benchmark::DoNotOptimize(room.m_layers.first);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LayersByDepth)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Elements spread over a few layers: added, each found by id, then removed by id.
void BM_Elements(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        CRoom room;
        CLayer* layers[8];
        for (int i = 0; i < 8; ++i) layers[i] = M::CreateLayer(&room, i * 100, nullptr);
        std::vector<int32_t> ids;
        ids.reserve(size_t(n));
        for (int i = 0; i < n; ++i) ids.push_back(M::AddElementToLayer(&room, layers[i & 7], M::GetNewSpriteElement(), true));
        int64_t found = 0;
        for (int32_t id : ids) found += M::FindElement(&room, id) != nullptr;
        for (int32_t id : ids) M::RemoveElement(&room, id, false);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Elements)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
