// The physics world of a room: 1,000 dynamic 16 px boxes (placed instances
// of a physics object) dropped in 100 stacks of 10 onto a static floor and left to
// come to rest, kept awake; then each iteration is one frame at one library
// step a frame (room speed 60, update speed 60, 10 + 10 iterations).
// The box collides with the floor and with its own kind through collision
// events, which the categories need; their handlers are empty.
//   BM_PhysicsRestingFrame    Run_Frame: the whole update, the world stepped by the motion stage
//   BM_PhysicsRestingStep     CPhysicsWorld::Step: the library's step, copy-back and the events
//   BM_PhysicsLibraryStep     the library's step alone, for its share of the above
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/data_file/data_file.h"
#include "runner/object/instance.h"
#include "runner/physics/physics_world.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

constexpr int kBoxes = 1000;
constexpr int kColumns = 100;

void Nothing(CInstance*, CInstance*) {}

// Loads the game, starts the room and runs it until the pile rests; the
// room's world, or null with the benchmark skipped.
CPhysicsWorld* RestingPile(benchmark::State& state, std::vector<CompiledEntry>* entries, std::vector<uint8_t>* data) {
    Runner_InstallHooks();
    qbw::GameData g;
    g.pageEntries.push_back(qbw::PageEntry{});
    g.sprites.push_back({.name = "spr_box", .frames = {0}});
    const int box = g.AddObject("obj_box");
    const int floor = g.AddObject("obj_floor");
    for (qbw::Object& o : g.objects) {
        o.sprite = 0;
        o.physics = true;
        o.shape = 1;
        o.shapePoints = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        o.density = 1;
        o.restitution = 0;
        o.linearDamping = o.angularDamping = 0.1f;
        o.friction = 0.5f;
    }
    g.objects[size_t(floor)].density = 0;
    g.objects[size_t(floor)].shapePoints = {{0, 0}, {2100, 0}, {2100, 16}, {0, 16}};
    g.AddEvent(box, 4, box, qbw::ObjectEntryName("obj_box", "Collision", box));
    g.AddEvent(box, 4, floor, qbw::ObjectEntryName("obj_box", "Collision", floor));
    const int r = g.AddRoom("room_pile", 2400, 1000);
    g.rooms[size_t(r)].speed = 60;
    g.rooms[size_t(r)].physicsWorld = true;
    g.rooms[size_t(r)].pixelsToMetres = 0.1f;
    for (int i = 0; i < kBoxes; ++i) g.AddInstance(r, box, 100 + (i % kColumns) * 20, 880 - (i / kColumns) * 17);
    g.AddInstance(r, floor, 50, 900);
    for (const std::string& name : g.codeNames) entries->push_back({name.c_str(), Nothing, nullptr});
    Code_SetCompiledEntries(entries->data(), int(entries->size()));
    Instance_SetSlotCount(16);
    *data = qbw::WriteGameData(g);
    DataFileError error;
    if (!DataFile_LoadFromMemory(data->data(), data->size(), &error)) {
        state.SkipWithError("the data file did not load");
        return nullptr;
    }
    g_Launch.manualVSync = true;
    g_Run.running = 1;
    StartFirstRoom();
    CPhysicsWorld* world = Room_Current()->m_physicsWorld;
    if (!world || world->World()->GetBodyCount() != kBoxes + 1) {
        state.SkipWithError("the boxes have no bodies");
        return nullptr;
    }
    world->World()->SetAllowSleeping(false);  // at rest, but awake: the costly case
    for (int frame = 0; frame < 600; ++frame) Run_Frame();
    return world;
}

void Finish(benchmark::State& state, CPhysicsWorld* world) {
    if (world) {
        int contacts = 0;
        for (const b2Contact* c = world->World()->GetContactList(); c; c = c->GetNext()) contacts += c->IsTouching();
        state.counters["touching_contacts"] = contacts;
        // At rest: no box faster than 5 cm/s, none below the floor.
        float fastest = 0;
        int fallen = 0;
        for (const b2Body* b = world->World()->GetBodyList(); b; b = b->GetNext()) {
            fastest = std::max(fastest, b->GetLinearVelocity().Length());
            fallen += b->GetPosition().y > 90.0f;
        }
        state.counters["fastest_m_per_s"] = fastest;
        state.counters["fallen"] = fallen;
    }
    Run_GameEnd();
    qbw::UnloadGame();
}

void BM_PhysicsRestingFrame(benchmark::State& state) {
    std::vector<CompiledEntry> entries;
    std::vector<uint8_t> data;
    CPhysicsWorld* world = RestingPile(state, &entries, &data);
    if (world) {
        for (auto _ : state) Run_Frame();
    }
    Finish(state, world);
}
BENCHMARK(BM_PhysicsRestingFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PhysicsRestingStep(benchmark::State& state) {
    std::vector<CompiledEntry> entries;
    std::vector<uint8_t> data;
    CPhysicsWorld* world = RestingPile(state, &entries, &data);
    if (world) {
        for (auto _ : state) world->Step(60, false);
    }
    Finish(state, world);
}
BENCHMARK(BM_PhysicsRestingStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PhysicsLibraryStep(benchmark::State& state) {
    std::vector<CompiledEntry> entries;
    std::vector<uint8_t> data;
    CPhysicsWorld* world = RestingPile(state, &entries, &data);
    if (world) {
        world->World()->SetContactListener(nullptr);  // the library alone, without our recording of contacts
        for (auto _ : state) world->World()->Step(1.0f / 60.0f, 10, 10);
    }
    Finish(state, world);
}
BENCHMARK(BM_PhysicsLibraryStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
