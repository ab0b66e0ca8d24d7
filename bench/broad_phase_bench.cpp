// The collision queries on an object with a large family, through the grid
// and (grid:0) through the plain list search: place tests against 100,000
// blocks, the same while 1,000 of them move between queries, nearest
// searches, and the four neighbour probes each wall makes as a room starts.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/collision/broad_phase.h"
#include "runner/collision/instance_queries.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/sprite/sprite_table.h"

namespace {

// Object 0 (the mover) and object 1 (16 x 16 blocks every 20 px, 300 a row).
class Scene {
public:
    Scene(int blocks, bool grid) {
        BroadPhase_SetEnabled(grid);
        Object_Init();
        Instance_SetSlotCount(16);
        Room_SetLastInstanceID(100000);
        for (int o = 0; o < 2; ++o) Object_Insert(new CObject(o));
        const int sprite = Sprite_AddEmpty();
        CSprite* s = Sprite_Data(sprite);
        s->m_bbox = {0, 0, 15, 15};
        s->m_frameCount = 1;
        s->m_precise = 0;
        for (int k = 0; k < blocks; ++k) blocks_.push_back(Make(1, sprite, float((k % 300) * 20), float((k / 300) * 20)));
        self = Make(0, sprite, -100, -100);
    }
    ~Scene() {
        Instance_DeleteAll();
        Object_FreeAll();
        Sprite_Reset();
        BroadPhase_SetEnabled(true);
    }
    CInstance* Make(int object, int sprite, float x, float y) {
        CInstance* i = new CInstance(x, y, Instance_TakeNextId(), object, true);
        Instance_Register(i);
        i->SetSpriteIndex(sprite);
        return i;
    }
    // A place in the field: on a block (k even) or in the gap between four.
    static float Spot(int k, int axis) { return float(((k * 7919 + axis * 104729) % 280) * 20 + (k % 2 ? 2 : 17)); }

    std::vector<CInstance*> blocks_;
    CInstance* self;
};

void BM_PlaceMeetingObject(benchmark::State& state) {
    Scene scene(int(state.range(0)), state.range(1) != 0);
    int k = 0, hits = 0;
    for (auto _ : state) {
        hits += Command_PlaceMeeting(scene.self, 1, Scene::Spot(k, 0), Scene::Spot(k, 1)) ? 1 : 0;
        ++k;
    }
    state.counters["hit_share"] = double(hits) / double(k);
}
BENCHMARK(BM_PlaceMeetingObject)
    ->Args({1000, 0})->Args({1000, 1})->Args({100000, 0})->Args({100000, 1})
    ->ArgNames({"instances", "grid"})->UseRealTime();

// 1,000 blocks step one pixel between two queries: the grid files them again.
void BM_MovingBlocksAndQueries(benchmark::State& state) {
    Scene scene(int(state.range(0)), state.range(1) != 0);
    int k = 0;
    float step = 1;
    for (auto _ : state) {
        for (int m = 0; m < 1000; ++m) {
            CInstance* b = scene.blocks_[size_t((k * 1000 + m) % int(scene.blocks_.size()))];
            b->SetPosition(b->x + step, b->y);
        }
        step = -step;
        benchmark::DoNotOptimize(Command_PlaceMeeting(scene.self, 1, Scene::Spot(k, 0), Scene::Spot(k, 1)));
        benchmark::DoNotOptimize(Command_PlaceMeeting(scene.self, 1, Scene::Spot(k + 1, 0), Scene::Spot(k + 1, 1)));
        ++k;
    }
}
BENCHMARK(BM_MovingBlocksAndQueries)
    ->Args({100000, 0})->Args({100000, 1})->ArgNames({"instances", "grid"})->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_NearestObject(benchmark::State& state) {
    Scene scene(int(state.range(0)), state.range(1) != 0);
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Command_InstanceNearest(Scene::Spot(k, 0), Scene::Spot(k, 1) + 8, 1));
        ++k;
    }
}
BENCHMARK(BM_NearestObject)
    ->Args({1000, 0})->Args({1000, 1})->Args({100000, 0})->Args({100000, 1})
    ->ArgNames({"instances", "grid"})->UseRealTime();

// A room start: every block probes its four neighbours' places with
// collision_point on its own object, as auto-tiled walls do. Without the
// grid the probes are quadratic in the blocks.
void BM_RoomStartProbes(benchmark::State& state) {
    Scene scene(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        int found = 0;
        for (CInstance* b : scene.blocks_) {
            found += Command_CollisionPoint(b, b->x - 12, b->y + 8, 1, true, true) != nullptr;
            found += Command_CollisionPoint(b, b->x + 28, b->y + 8, 1, true, true) != nullptr;
            found += Command_CollisionPoint(b, b->x + 8, b->y - 12, 1, true, true) != nullptr;
            found += Command_CollisionPoint(b, b->x + 8, b->y + 28, 1, true, true) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_RoomStartProbes)
    ->Args({2000, 0})->Args({2000, 1})->Args({20000, 0})->Args({20000, 1})->Args({100000, 1})
    ->ArgNames({"instances", "grid"})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
