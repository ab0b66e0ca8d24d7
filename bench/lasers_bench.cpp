// The beams of one frame: 20 laser makers, each beam redirected through 3
// laser blocks (down, then right, then right again) onto a wall, in a room
// of 20 bands with a floor of 50 wall cells under each (1,020 walls in
// all). BM_LaserCasts times the 20 shooters' end steps alone (each casts
// its beam of 8 points, 4 pieces); BM_LaserFrame a whole frame of that room
// (the blocks' and makers' steps, the casts, the puffs' steps). Between two
// timed cast runs an untimed frame lets the puffs of the casts go.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/game_descriptor.h"
#include "game/qbl.h"
#include "tools/game_room.h"

namespace {

constexpr int kBeams = 20, kBand = 112, kFloorCells = 50;

struct LaserRoom {
    LaserRoom() : room(Game_FillDescriptor) {
        for (int b = 0; b < kBeams; ++b) {
            const int y = 64 + b * kBand;
            makers.push_back(room.Place("oLaserMaker", 32, y));
            blocks.push_back({room.Place("oControlBlockLaser", 400, y), 270});
            blocks.push_back({room.Place("oControlBlockLaser", 400, y + 48), 0});
            blocks.push_back({room.Place("oControlBlockLaser", 900, y + 48), 0});
            room.Place("oWall", 1400, y + 32);
            ++walls;
            for (int c = 0; c < kFloorCells; ++c, ++walls) room.Place("oWall", c * 32, y + 80);
        }
        room.Preset("plyrObject", qbl::noone);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        room.Preset("timeTicker", 0);
    }
    bool Start(benchmark::State& state) {
        std::string error;
        if (!room.Start(&error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        for (const auto& [block, target] : blocks) {
            room.Set(block, "blckRotateTarget", target);
            room.Set(block, "blckRotateCurrent", target);
        }
        for (int32_t maker : makers) shooters.push_back(static_cast<int32_t>(room.Get(maker, "blckLaserInstance")));
        // A placed block passes beams from its tenth step.
        room.Frames(10);
        for (int32_t shooter : shooters) {
            if (room.Get(shooter, "pointCount") != 7) {
                state.SkipWithError("a beam does not pass its three blocks");
                return false;
            }
        }
        return true;
    }
    void Counters(benchmark::State& state) const {
        state.counters["beams"] = kBeams;
        state.counters["walls"] = walls;
        state.counters["blocks"] = static_cast<double>(blocks.size());
    }

    qbw::GameRoom room;
    std::vector<int32_t> makers, shooters;
    std::vector<std::pair<int32_t, double>> blocks;
    int walls = 0;
};

void BM_LaserCasts(benchmark::State& state) {
    LaserRoom r;
    if (!r.Start(state)) return;
    for (auto _ : state) {
        for (int32_t shooter : r.shooters) r.room.Run(shooter, qbl_Script_scLaserStep);
        state.PauseTiming();
        r.room.Frames(1);
        state.ResumeTiming();
    }
    r.Counters(state);
}
BENCHMARK(BM_LaserCasts)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_LaserFrame(benchmark::State& state) {
    LaserRoom r;
    if (!r.Start(state)) return;
    for (auto _ : state) r.room.Frames(1);
    r.Counters(state);
}
BENCHMARK(BM_LaserFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
