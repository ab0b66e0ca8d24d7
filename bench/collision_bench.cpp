// Instance geometry: a frame of 10,000 moving instances among 10 solid walls
// (collision event and alarm), with and without the spatial index; and the
// bounding-box computation alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/collision/rtree.h"
#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/data_file/data_file.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/sprite/sprite_table.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

// The walker turns round on a wall and re-arms its alarm.
void Bounce(CInstance* self, CInstance*) { self->SetHspeed(-self->hspeed); }
// Setting the alarm again from its own handler keeps alarm work in every stretch of the run;
// otherwise each walker's alarm would fire once and later frames would be cheaper.
void Alarm(CInstance* self, CInstance*) { self->SetAlarm(0, 30); }

// Builds a small game in memory, writes it as a data file, loads that and starts its room, then
// times whole calls of Run_Frame. range(0) is the number of walkers and range(1) turns the spatial
// index on.
void BM_CollisionFrame(benchmark::State& state) {
    const int instances = static_cast<int>(state.range(0));
    const bool spatial = state.range(1) != 0;
    Runner_InstallHooks();  // as start-up does: among them, where instances take their memory
    qbw::GameData g;
    g.pageEntries.push_back(qbw::PageEntry{});
    g.sprites.push_back({.name = "spr_box", .frames = {0}});
    const int walker = g.AddObject("obj_walker");
    const int wall = g.AddObject("obj_wall");
    g.objects[size_t(walker)].sprite = 0;
    g.objects[size_t(wall)].sprite = 0;
    g.objects[size_t(wall)].solid = true;
    g.AddEvent(walker, 4, wall, qbw::ObjectEntryName("obj_walker", "Collision", wall));
    g.AddEvent(walker, 2, 0, qbw::ObjectEntryName("obj_walker", "Alarm", 0));
    // The option travels inside the data file, so it has to be set before WriteGameData.
    if (spatial) g.options.bits |= qbw::kOptSpatialIndex;
    const int r = g.AddRoom("room_walls", 2000, 2000);
    // Rows of 100 walkers, 18 pixels apart: with 10,000 of them the last stands at (1822, 1782),
    // still inside the 2000 x 2000 room.
    for (int i = 0; i < instances; ++i) g.AddInstance(r, walker, 40 + (i % 100) * 18, (i / 100) * 18);
    for (int w = 0; w < 10; ++w) g.AddInstance(r, wall, 20 + w * 200, 0);
    std::vector<CompiledEntry> entries;
    for (const std::string& name : g.codeNames) {
        // The handler is chosen by name: the alarm entry gets Alarm, the collision entry Bounce.
        // The entries hold pointers into g.codeNames, so no name may be added from here on and g
        // must outlive their use.
        entries.push_back({name.c_str(), name.find("Alarm") != std::string::npos ? Alarm : Bounce, nullptr});
    }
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
    int k = 0;
    // k counts walls too, since the loop header advances it even on continue. Odd and even k set
    // off in opposite directions, and the alarms start spread over 1 to 30, so about 333 of 10,000
    // fall due in a frame instead of all at once.
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next, ++k) {
        if (i->object_index != walker) continue;
        i->SetHspeed(k % 2 ? 1.0f : -1.0f);
        i->SetAlarm(0, 1 + k % 30);
    }
    for (auto _ : state) Run_Frame();
    // An inverted rate is time per item: a 10 ms frame with 10,000 walkers shows as 1 microsecond.
    // The ten walls are not in the divisor.
    state.counters["per_instance_step"] =
        benchmark::Counter(double(state.iterations()) * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Run_GameEnd();
    qbw::UnloadGame();
}
BENCHMARK(BM_CollisionFrame)->Args({10000, 0})->Args({10000, 1})->ArgNames({"instances", "rtree"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The tree alone: 10,000 boxes on a grid, each moved by a pixel (remove and
// insert) and then searched for, as the collision pass does for a moved
// instance; or searched for only. Leaves are kept in slots, as instances
// keep theirs.
std::vector<RTreeNode*> g_leafSlots;
// Undoes the numbering of item() below: entry 3 has the made-up address 64, and 64 / 16 - 1 is
// slot 3. These pointers are only numbers and must not be dereferenced.
RTreeNode** LeafSlot(CInstance* data) { return &g_leafSlots[reinterpret_cast<uintptr_t>(data) / 16 - 1]; }

void BM_RTreeMoveAndSearch(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool move = state.range(1) != 0;
    // Sized before the tree exists and left alone while it lives, because LeafSlot hands out
    // addresses inside this vector.
    g_leafSlots.assign(size_t(count), nullptr);
    RTree tree(LeafSlot);
    std::vector<RTreeRect> boxes;
    auto item = [](int k) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(k + 1) * 16); };
    for (int k = 0; k < count; ++k) {
        // Boxes cover 16 pixels and start 18 apart, so at first neighbours in a row do not touch:
        // 40 to 55, then 58 to 73.
        const int x = 40 + (k % 100) * 18, y = (k / 100) * 18;
        boxes.push_back({x, y, x + 15, y + 15});
        tree.Insert(boxes.back(), item(k));
    }
    int frame = 0;
    for (auto _ : state) {
        // The direction flips every 8 frames: frames 0 to 7 use -1, frames 8 to 15 use 1, and
        // after 16 frames each box is back where it began. Drift is thus at most 8 pixels, however
        // many iterations run.
        const int step = (frame++ / 8) % 2 ? 1 : -1;
        // Without move the condition fails at once, and only the searches below are timed.
        for (int k = 0; move && k < count; ++k) {
            RTreeRect& b = boxes[size_t(k)];
            // The removal is given the box the entry was filed under, so it must come before b
            // changes.
            tree.Remove(b, item(k), true);
            const int dx = k % 2 ? step : -step;
            b = {b.minX + dx, b.minY, b.maxX + dx, b.maxY};
            tree.Insert(b, item(k));
        }
        int met = 0;
        for (int k = 0; k < count; ++k) met += tree.Search(boxes[size_t(k)], [](CInstance*, void*) { return true; }, nullptr);
        benchmark::DoNotOptimize(met);
    }
    // With move on, the time per entry covers a removal, an insertion and a search together.
    state.counters["per_entry"] =
        benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RTreeMoveAndSearch)->Args({10000, 1})->Args({10000, 0})->ArgNames({"entries", "move"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComputeBoundingBox(benchmark::State& state) {
    Instance_SetSlotCount(16);
    const int sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(sprite);
    s->m_bbox = {0, 0, 15, 15};
    s->m_xOrigin = s->m_yOrigin = 8;
    s->m_frameCount = 1;
    // This instance is never registered, so Instance_DeleteAll is not relied on and it is deleted
    // by hand below, before the sprite it uses is reset.
    CInstance* i = new CInstance(100, 100, 100001, -1, false);
    i->SetSpriteIndex(sprite);
    i->SetImageAngle(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        i->Compute_BoundingBox(false);
        benchmark::DoNotOptimize(i->bbox_right);
    }
    delete i;
    Sprite_Reset();
}
// Angle 0 measures the upright box, 30 the rotated one.
BENCHMARK(BM_ComputeBoundingBox)->Arg(0)->Arg(30)->ArgName("angle")->UseRealTime();

}  // namespace
