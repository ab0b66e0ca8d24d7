// The bare frame loop: a writer-made room of 10,000 instances whose object has
// begin-step, step and end-step events (native functions that touch one
// instance variable), run frame after frame with no wait and no device; also
// at 1,000 (everything in cache) up to 20,000 instances, to show where the
// instances outgrow the cache. Then single stages on such a room (step,
// alarm, a held key). Every figure also as nanoseconds per instance
// ("ns_per_instance"). BM_FrameLoop/10000 also gives its time per frame over
// the median frame of the peer world of instances under LuaJIT ("ratio"),
// when luajit and the peer's files are there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "peer_world.h"
#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/room/room_table.h"
#include "runner/data_file/data_file.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/run/entry.h"
#include "runner/run/event_stages.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

constexpr int kKey = 65;
int g_counterSlot = 0;

void Count(CInstance* self, CInstance*) {
    RValue& v = self->GetSlotRef(g_counterSlot);
    RValue_SetReal(&v, v.kind == VALUE_REAL ? v.val + 1 : 0);
}

// The alarm rings again next frame, so that every frame fires it.
void Ring(CInstance* self, CInstance* other) {
    Count(self, other);
    self->SetAlarm(0, 1);
}

// A room of instances of one object with the given events (type, number),
// loaded and started; false when the data file did not load.
// With parented, obj_walker is the child of obj_base, whose family list then
// holds every instance too.
bool StartRoom(int instances, const std::vector<std::pair<int, int>>& events, std::vector<CompiledEntry>& entries, bool parented = false) {
    Runner_InstallHooks();  // as start-up does: among them, where instances take their memory
    qbw::GameData g;
    g.instanceCount = 16;
    // Sixteen instance variables; the events count in the sixth.
    for (int v = 0; v < g.instanceCount; ++v) g.variables.push_back({v == 5 ? "counter" : "v" + std::to_string(v), -1, v, {}});
    const int o = parented ? g.AddObject("obj_walker", g.AddObject("obj_base")) : g.AddObject("obj_walker");
    for (auto [type, number] : events) g.AddEvent(o, type, number, qbw::ObjectEntryName("obj_walker", std::to_string(type), number));
    const int r = g.AddRoom("room_busy");
    for (int i = 0; i < instances; ++i) g.AddInstance(r, o, (i % 100) * 8, (i / 100) * 8);
    entries.clear();
    for (size_t k = 0; k < g.codeNames.size(); ++k) entries.push_back({g.codeNames[k].c_str(), events[k].first == EVENT_ALARM ? Ring : Count, nullptr});
    Code_SetCompiledEntries(entries.data(), int(entries.size()));
    // The loaded tables point into the file's bytes: they live until the next room.
    static std::vector<uint8_t> data;
    data = qbw::WriteGameData(g);
    DataFileError error;
    if (!DataFile_LoadFromMemory(data.data(), data.size(), &error)) return false;
    g_counterSlot = Variable_FindInstanceSlot("counter");
    if (g_counterSlot < 0 || g_counterSlot >= Instance_SlotCount()) return false;
    g_Launch.manualVSync = true;
    g_Run.running = 1;
    StartFirstRoom();
    return true;
}

void EndRoom() {
    Run_GameEnd();
    qbw::UnloadGame();
}

// The peer world of 10,000 instances under LuaJIT (60 untimed frames, 300
// timed): its median per frame in milliseconds, run once per process; 0 when
// it cannot run.
double LuaJitPeerMs() {
    static const double ms = [] {
        if (!peer_world::Available("luajit")) return 0.0;
        const peer_world::Result r = peer_world::Run("luajit", 10000, 60, 300);
        if (!r.ok) std::printf("peer world under luajit failed: %s\n", r.line.c_str());
        return r.ok ? r.medianMs : 0.0;
    }();
    return ms;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_FrameLoop(benchmark::State& state) {
    std::vector<CompiledEntry> entries;
    // At 10,000 instances the frame stands beside the peer world under
    // LuaJIT, run in the same process run just before (CPU time both).
    const double peerMs = state.range(0) == 10000 ? LuaJitPeerMs() : 0;
    if (!StartRoom(int(state.range(0)), {{EVENT_STEP, 1}, {EVENT_STEP, 0}, {EVENT_STEP, 2}}, entries)) {
        state.SkipWithError("the data file did not load");
        return;
    }
    const double cpu = ThreadCpuSeconds();
    for (auto _ : state) Run_Frame();
    if (peerMs > 0 && state.iterations() > 0) {
        const double frameMs = (ThreadCpuSeconds() - cpu) * 1e3 / double(state.iterations());
        state.counters["frame_ms"] = frameMs;
        state.counters["luajit_ms"] = peerMs;
        state.counters["ratio"] = frameMs / peerMs;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndRoom();
}
BENCHMARK(BM_FrameLoop)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One stage alone over a room whose object has a step, an alarm 0 and a
// key-held event; every instance fires the stage's event each time.
template <void (*Stage)()>
void BM_Stage(benchmark::State& state) {
    const int instances = int(state.range(0));
    std::vector<CompiledEntry> entries;
    if (!StartRoom(instances, {{EVENT_STEP, 0}, {EVENT_ALARM, 0}, {EVENT_KEYBOARD, kKey}}, entries)) {
        state.SkipWithError("the data file did not load");
        return;
    }
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) i->SetAlarm(0, 1);
    IO_FrameState().keyDown[kKey] = 1;
    for (auto _ : state) Stage();
    IO_FrameState().keyDown[kKey] = 0;
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * instances * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndRoom();
}

void StepStage() { HandleStep(STEP_NORMAL); }
void AlarmStage() { HandleAlarm(); }
void KeyStage() { HandleKeyboard(); }
BENCHMARK(BM_Stage<StepStage>)->Name("BM_StepStage")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stage<AlarmStage>)->Name("BM_AlarmStage")->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stage<KeyStage>)->Name("BM_KeyStage")->Arg(10000)->Unit(benchmark::kMicrosecond);

// Every instance of the room sets its depth (as depth = -y does on movers,
// with a spread that reorders them each time) and the queued changes are
// applied as after a stage: one re-insertion per instance in queue order.
// Timed by wall clock; at 16,000 and 100,000 instances.
void BM_DepthChanges(benchmark::State& state) {
    const int instances = int(state.range(0));
    std::vector<CompiledEntry> entries;
    if (!StartRoom(instances, {{EVENT_STEP, 0}}, entries)) {
        state.SkipWithError("the data file did not load");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        int k = 0;
        for (CInstance* i = Room_Current()->m_active.first; i; i = i->next, ++k) {
            i->depth = -i->y + float((k * 7919 + round * 104729) % 64);
            Run_QueueDepthChange(i);
        }
        UpdateActiveLists();
    }
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * instances * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndRoom();
}
BENCHMARK(BM_DepthChanges)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The end of a room of 100,000 instances of one object (range 0), or of a
// child object whose parent's family list holds them too (range 1). Each
// instance made later has a lower depth, so the room's list, which the end
// of the room walks to delete them, runs opposite to the order they joined
// their object's lists. Setting up and tearing down are not timed; wall clock.
void BM_RoomEnd(benchmark::State& state) {
    constexpr int kInstances = 100000;
    const bool parented = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CompiledEntry> entries;
        if (!StartRoom(kInstances, {{EVENT_STEP, 0}}, entries, parented)) {
            state.SkipWithError("the data file did not load");
            return;
        }
        float depth = 0;
        for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) {
            i->depth = depth--;
            Run_QueueDepthChange(i);
        }
        UpdateActiveLists();
        state.ResumeTiming();
        ::EndRoom(false);
        state.PauseTiming();
        EndRoom();
        state.ResumeTiming();
    }
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * kInstances * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoomEnd)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
