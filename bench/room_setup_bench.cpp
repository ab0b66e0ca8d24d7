// Setting up a room of n placed instances, from the written file to the end
// of the room's start (every create event run). BM_RoomSetupPlain places
// plain objects of three depths under one parent, in turn, so that each
// instance lands below those placed before it: the runner's own part, split
// into writing, loading and starting by the counters (seconds per set-up).
// BM_RoomSetupGame places the game's walls or its units (every unit's create
// event sets up every unit in the room, so units grow with the square of n
// by the game's own rule) through the game-room harness. BM_CreateByCode...
// makes instances by code in a started room, each below the ones before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_descriptor.h"
#include "runner/core/code.h"
#include "runner/core/run_state.h"
#include "runner/data_file/data_file.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_commands.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "tools/game_data.h"
#include "tools/game_room.h"
#include "tools/loaded_game.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

qbw::GameData PlainRoom(int64_t count) {
    qbw::GameData g;
    const int32_t parent = g.AddObject("obj_parent");
    const int32_t depths[] = {0, -10, -20};
    for (int k = 0; k < 3; ++k) {
        const int32_t o = g.AddObject("obj_" + std::to_string(k), parent);
        g.objects[o].depth = depths[k];
    }
    const int32_t room = g.AddRoom("room_big", 4096, 4096);
    for (int64_t i = 0; i < count; ++i) g.AddInstance(room, 1 + static_cast<int32_t>(i % 3), static_cast<int32_t>(i % 200) * 20, static_cast<int32_t>(i / 200) * 8);
    return g;
}

void BM_RoomSetupPlain(benchmark::State& state) {
    const int64_t count = state.range(0);
    const qbw::GameData g = PlainRoom(count);
    double write = 0, load = 0, start = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        std::vector<uint8_t> data = qbw::WriteGameData(g);
        write += Seconds(t);
        t = Clock::now();
        Code_SetCompiledEntries(nullptr, 0);
        DataFileError error;
        if (!DataFile_LoadFromMemory(data.data(), data.size(), &error)) {
            state.SkipWithError("the room did not load");
            return;
        }
        load += Seconds(t);
        t = Clock::now();
        g_RoomRequest = -1;
        g_Run.running = 1;
        StartFirstRoom();
        start += Seconds(t);
        const bool all = Room_Current() && Room_Current()->m_active.count == count;
        qbw::UnloadGame();
        if (!all) {
            state.SkipWithError("not every instance was made");
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["write_s"] = write / n;
    state.counters["load_s"] = load / n;
    state.counters["start_s"] = start / n;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RoomSetupPlain)->Arg(1000)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n instances made by code in a started room, each at a depth below every
// one made before it (the room's list walked from its tail finds its place
// only at the head): instance_create_depth from a room creation code or a
// create event.
void BM_CreateByCodeBelowEarlierOnes(benchmark::State& state) {
    const int64_t count = state.range(0);
    const qbw::GameData g = PlainRoom(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint8_t> data = qbw::WriteGameData(g);
        Code_SetCompiledEntries(nullptr, 0);
        DataFileError error;
        if (!DataFile_LoadFromMemory(data.data(), data.size(), &error)) {
            state.SkipWithError("the room did not load");
            return;
        }
        g_RoomRequest = -1;
        g_Run.running = 1;
        StartFirstRoom();
        state.ResumeTiming();
        for (int64_t i = 0; i < count; ++i) Command_CreateAtDepth(1, float(i % 640), float(i % 480), -static_cast<float>(i));
        state.PauseTiming();
        const bool all = Room_Current() && Room_Current()->m_active.count == count;
        qbw::UnloadGame();
        state.ResumeTiming();
        if (!all) {
            state.SkipWithError("not every instance was made");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateByCodeBelowEarlierOnes)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// kind 0: walls (oWall) in rows of 100; kind 1: units (oControlBlockPushOnly) in rows of 300.
void BM_RoomSetupGame(benchmark::State& state) {
    const int64_t count = state.range(0);
    const bool units = state.range(1) != 0;
    for (auto _ : state) {
        qbw::GameRoom room(Game_FillDescriptor);
        for (int64_t k = 0; k < count; ++k) {
            if (units) room.Place("oControlBlockPushOnly", static_cast<int32_t>(k % 300) * 40, 64 + static_cast<int32_t>(k / 300) * 40);
            else room.Place("oWall", static_cast<int32_t>(k % 100) * 32, 160 + static_cast<int32_t>(k / 100) * 96);
        }
        std::string error;
        if (!room.Start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RoomSetupGame)
    ->Args({1000, 0})->Args({2000, 0})->Args({20000, 0})->Args({100000, 0})
    ->Args({1000, 1})->Args({2000, 1})->Args({5000, 1})->Args({20000, 1})
    ->ArgNames({"n", "units"})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
