// A room switch that carries n persistent instances into a fresh room:
// copying them out of the room left, and each finding or making its
// instance in the room entered. Figures are per switch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/run_state.h"
#include "runner/data_file/data_file.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/room/room_commands.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

void BM_RoomSwitchCarryingPersistent(benchmark::State& state) {
    qbw::GameData g;
    g.AddObject("obj_keeper");
    g.objects[0].persistent = true;
    g.AddRoom("room_a");
    g.AddRoom("room_b");
    Code_SetCompiledEntries(nullptr, 0);
    Instance_SetSlotCount(16);
    std::vector<uint8_t> data = qbw::WriteGameData(g);
    DataFileError error;
    if (!DataFile_LoadFromMemory(data.data(), data.size(), &error)) {
        state.SkipWithError("the game did not load");
        return;
    }
    g_RoomRequest = -1;
    g_Run.running = 1;
    StartFirstRoom();
    for (int64_t i = 0; i < state.range(0); ++i) Command_Create(0, float(i % 640), float(i % 480));
    int room = 0;
    for (auto _ : state) {
        room = 1 - room;
        SwitchRoom(room);
    }
    if (Room_Current()->m_active.count != state.range(0)) state.SkipWithError("not every instance was carried");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    qbw::UnloadGame();
}
BENCHMARK(BM_RoomSwitchCarryingPersistent)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
