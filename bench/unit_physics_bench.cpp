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

}  // namespace
