// The bare frame loop: a writer-made room of 10,000 instances whose object has
// begin-step, step and end-step events (native functions that touch one
// variable), run frame after frame with no wait and no device.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/data_file/asset_tables.h"
#include "runner/data_file/data_file.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/run/run_state.h"
#include "tools/game_data.h"

namespace {

void Step(CInstance* self, CInstance*) {
    RValue& v = self->GetSlotRef(3);
    RValue_SetReal(&v, v.kind == VALUE_REAL ? v.val + 1 : 0);
}

void BM_FrameLoop(benchmark::State& state) {
    const int instances = static_cast<int>(state.range(0));
    qbw::GameData g;
    const int o = g.AddObject("obj_walker");
    for (int n : {1, 0, 2}) g.AddEvent(o, 3, n, qbw::ObjectEntryName("obj_walker", "Step", n));
    const int r = g.AddRoom("room_busy");
    for (int i = 0; i < instances; ++i) g.AddInstance(r, o, (i % 100) * 8, (i / 100) * 8);
    std::vector<CompiledEntry> entries;
    for (const std::string& name : g.codeNames) entries.push_back({name.c_str(), Step, nullptr});
    Code_SetCompiledEntries(entries.data(), int(entries.size()));
    Instance_SetSlotCount(16);
    std::vector<uint8_t> data = qbw::WriteGameData(g);
    DataFileError error;
    if (!DataFile_LoadFromMemory(data.data(), data.size(), &error)) {
        state.SkipWithError("the data file did not load");
        return;
    }
    g_Launch.manualVSync = true;
    g_Run.running = 1;
    StartFirstRoom();
    for (auto _ : state) Run_Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Run_GameEnd();
    Room_FreeAll();
    Instance_DeleteAll();
    EventLists_Free();
    Object_FreeAll();
    Code_FreeCodeObjects();
    Code_SetCompiledEntries(nullptr, -1);
    g_Run.running = 0;
}
BENCHMARK(BM_FrameLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
