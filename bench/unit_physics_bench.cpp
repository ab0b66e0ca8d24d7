// The units' physics of one frame: 200 blocks walking back and forth on 20
// platforms of 100 wall cells each (2,000 cells), every unit's physics step
// in the runner's order, as the units' step events run it. Argument 1 turns
// on the option chunk's instance R-tree, which the game's own file leaves off;
// grid:0 turns the collision queries' grid off, for the plain list search.
// edge:1 places the first block of each platform 64 px from its left end, so
// that it walks off and the twenty fall into a stack that carries itself down
// the left edge of the room (every rider moved by the one under it).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/game_descriptor.h"
#include "runner/collision/broad_phase.h"
#include "game/qbl.h"
#include "runner/object/instance.h"
#include "tools/game_room.h"

namespace {

void BM_UnitPhysicsFrame(benchmark::State& state) {
    qbw::GameRoom room(Game_FillDescriptor);
    if (state.range(0)) room.UseSpatialIndex();
    BroadPhase_SetEnabled(state.range(1) != 0);
    std::vector<int32_t> units;
    for (int row = 0; row < 20; ++row) {
        const int32_t floorY = 160 + row * 96;
        for (int col = 0; col < 100; ++col) room.Place("oWall", col * 32, floorY);
        // Each block walks 180 px one way and back: 200 + k * 300 keeps every one on its platform.
        for (int k = 0; k < 10; ++k) {
            const int32_t x = state.range(2) ? 64 + k * 310 : 200 + k * 300;
            units.push_back(room.Place("oControlBlockPushOnly", x, floorY - 16));
        }
    }
    std::string error;
    if (!room.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        room.Run(units[i], qbl_Script_scPhySetup);
        room.Set(units[i], "isOnGround", 1);
        room.Set(units[i], "canPush", 1);
        room.Set(units[i], "xSpd", i % 2 ? 1.5 : -1.5);
    }
    int frame = 0;
    for (auto _ : state) {
        // Every 120 frames each unit turns round.
        const bool turn = ++frame % 120 == 0;
        for (int32_t id : units) {
            if (turn) room.Set(id, "xSpd", -room.Get(id, "xSpd"));
            room.Run(id, qbl_Script_scPhyAct);
        }
    }
    state.counters["units"] = static_cast<double>(units.size());
    BroadPhase_SetEnabled(true);
}
BENCHMARK(BM_UnitPhysicsFrame)
    ->Args({0, 1, 0})->Args({0, 0, 0})->Args({1, 1, 0})->Args({0, 1, 1})
    ->ArgNames({"rtree", "grid", "edge"})->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The carry search over 20,000 units (blocks in rows of 300, 40 px apart),
// one in a hundred riding on unit 0: each iteration one unit changes what it
// rides on (on unit 0 or on nothing) and the search on unit 0 runs. where:1
// is the indexed search, where:0 the plain loop over every unit.
void BM_CarrySearch(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    qbw::GameRoom room(Game_FillDescriptor);
    std::vector<int32_t> units;
    for (int k = 0; k < count; ++k) units.push_back(room.Place("oControlBlockPushOnly", (k % 300) * 40, 64 + (k / 300) * 40));
    std::string error;
    if (!room.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<CInstance*> instances;
    for (int32_t id : units) instances.push_back(room.Instance(id));
    const double carrier = units[0];
    for (size_t k = 0; k < instances.size(); ++k) qbl::Set(instances[k], qbl::v::belowInst, k % 100 == 1 ? carrier : qbl::noone);
    qbl::SetNarrowing(state.range(1) != 0);
    CInstance* self = instances[0];
    size_t k = 0;
    int64_t riders = 0;
    for (auto _ : state) {
        k = (k + 7919) % instances.size();
        qbl::Set(instances[k], qbl::v::belowInst, k % 2 ? carrier : qbl::noone);
        qbl::WithWhere(self, self, qbl::index(qbl::oParUnit), qbl::v::belowInst, carrier, {},
                       [&](const qbl::Scope& u) { riders += qbl::eq(u[qbl::v::belowInst], carrier); });
    }
    qbl::SetNarrowing(true);
    state.counters["riders_per_search"] = static_cast<double>(riders) / static_cast<double>(state.iterations());
}
// Setting up the room takes most of a minute (each unit's create event sets
// up every unit already in the room, by the game's own rule), so each case
// runs a fixed count of searches on one set-up rather than several set-ups
// while the count is found.
BENCHMARK(BM_CarrySearch)
    ->Args({20000, 1})->Args({20000, 0})->ArgNames({"units", "where"})->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
