// Physics particles in a room: 10,000 water particles of radius 0.1 m (a
// group of 100 × 100 made by the particle builtins) poured into a static box
// 40 m wide and left to settle for 300 frames; then each iteration is one
// frame at one library step a frame (room speed 60, update speed 60).
//   BM_PhysicsWaterFrame    Run_Frame: the whole update, the world and its particles stepped by the motion stage
//   BM_PhysicsWaterStep     CPhysicsWorld::Step: the library's step and the particles' solver
//   BM_PhysicsHeapStep      CPhysicsWorld::Step of a world alone with 10,000 particles made at one
//                           point (they stay heaped): each is measured against at most
//                           PhysicsParticleSystem::kPairsConsidered neighbours
//   BM_PhysicsSolidCutStep  one particle deleted from a solid square group of 638,401 (799 × 799),
//                           then the step that measures the group's depths again
#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "runner/object/instance.h"
#include "runner/physics/physics_particles.h"
#include "runner/physics/physics_world.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

constexpr int kParticles = 10000;

void Nothing(CInstance*, CInstance*) {}

double Call(const char* name, std::initializer_list<double> arguments) {
    std::vector<RValue> args(arguments.size());
    std::vector<RValue*> pointers;
    size_t k = 0;
    for (double d : arguments) {
        RValue_SetReal(&args[k], d);
        pointers.push_back(&args[k++]);
    }
    int index = -1;
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    if (Function_Find(name, &index)) Function_CallByIndex(nullptr, nullptr, &out, int(args.size()), index, pointers.data());
    const double d = RValue_Kind(&out) == VALUE_REAL ? out.val : -1;
    RValue_Free(&out);
    return d;
}

// Loads the game, starts the room, pours the water and lets it settle; the
// room's world, or null with the benchmark skipped.
CPhysicsWorld* SettledWater(benchmark::State& state, std::vector<CompiledEntry>* entries, std::vector<uint8_t>* data) {
    Runner_InstallHooks();
    qbw::GameData g;
    g.pageEntries.push_back(qbw::PageEntry{});
    g.sprites.push_back({.name = "spr_wall", .frames = {0}});
    const int floor = g.AddObject("obj_floor");
    const int wall = g.AddObject("obj_wall");
    for (qbw::Object& o : g.objects) {
        o.sprite = 0;
        o.physics = true;
        o.shape = 1;
        o.density = 0;
        o.friction = 0.5f;
    }
    g.objects[size_t(floor)].shapePoints = {{0, 0}, {400, 0}, {400, 20}, {0, 20}};
    g.objects[size_t(wall)].shapePoints = {{0, 0}, {20, 0}, {20, 420}, {0, 420}};  // down past the floor's top
    const int r = g.AddRoom("room_water", 600, 600);
    g.rooms[size_t(r)].speed = 60;
    g.rooms[size_t(r)].physicsWorld = true;
    g.rooms[size_t(r)].pixelsToMetres = 0.1f;
    g.AddInstance(r, floor, 100, 500);
    g.AddInstance(r, wall, 80, 100);
    g.AddInstance(r, wall, 500, 100);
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
    if (!world) {
        state.SkipWithError("the room has no world");
        return nullptr;
    }
    Call("physics_particle_set_radius", {1});  // 0.1 m
    Call("physics_particle_group_begin", {0, 0, 300, 400, 0, 0, 0, 0, 0xFF8000, 1, 1, 0});
    Call("physics_particle_group_box", {75, 75});  // 15 m square: 100 × 100 lattice points
    Call("physics_particle_group_end", {});
    if (world->Particles().Count() != kParticles) {
        state.SkipWithError(("the water has " + std::to_string(world->Particles().Count()) + " particles").c_str());
        return nullptr;
    }
    for (int frame = 0; frame < 300; ++frame) Run_Frame();
    return world;
}

void Finish(benchmark::State& state, CPhysicsWorld* world) {
    if (world) {
        const PhysicsParticleSystem& ps = world->Particles();
        float lowest = -1e9f, fastest = 0;
        int escaped = 0;
        for (int i = 0; i < ps.Count(); ++i) {
            lowest = std::max(lowest, ps.Positions()[i].y);
            fastest = std::max(fastest, ps.Velocities()[i].Length());
            const b2Vec2& p = ps.Positions()[i];
            escaped += p.y > 50.0f || p.x < 10.0f || p.x > 50.0f;
        }
        state.counters["particles"] = ps.Count();
        state.counters["escaped"] = escaped;
        state.counters["fastest_m_per_s"] = fastest;
    }
    Run_GameEnd();
    qbw::UnloadGame();
}

void BM_PhysicsWaterFrame(benchmark::State& state) {
    std::vector<CompiledEntry> entries;
    std::vector<uint8_t> data;
    CPhysicsWorld* world = SettledWater(state, &entries, &data);
    if (world) {
        for (auto _ : state) Run_Frame();
    }
    Finish(state, world);
}
BENCHMARK(BM_PhysicsWaterFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PhysicsWaterStep(benchmark::State& state) {
    std::vector<CompiledEntry> entries;
    std::vector<uint8_t> data;
    CPhysicsWorld* world = SettledWater(state, &entries, &data);
    if (world) {
        for (auto _ : state) world->Step(60, false);
    }
    Finish(state, world);
}
BENCHMARK(BM_PhysicsWaterStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PhysicsHeapStep(benchmark::State& state) {
    CPhysicsWorld world(0.1f, 60);
    PhysicsParticleSystem& ps = world.Particles();
    PhysicsParticleDef def;
    def.position.Set(10, 10);
    for (int i = 0; i < kParticles; ++i) ps.CreateParticle(def);
    for (auto _ : state) world.Step(60, false);
    state.counters["particles"] = ps.Count();
    state.counters["contacts"] = ps.ContactCount();
}
BENCHMARK(BM_PhysicsHeapStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhysicsSolidCutStep(benchmark::State& state) {
    CPhysicsWorld world(0.1f, 60);
    world.World()->SetGravity(b2Vec2(0, 0));
    PhysicsParticleSystem& ps = world.Particles();
    ps.SetRadius(0.1f);
    b2PolygonShape box;
    const float half = 399.5f * ps.Stride();  // 799 lattice points across
    box.SetAsBox(half, half);
    PhysicsParticleGroupDef def;
    def.groupFlags = kParticleGroupSolid;
    def.shape = &box;
    ps.CreateGroup(def);
    world.Step(60, false);  // the first measure
    for (auto _ : state) {
        ps.DestroyParticle(ps.Count() / 2);
        world.Step(60, false);
    }
    state.counters["particles"] = ps.Count();
}
BENCHMARK(BM_PhysicsSolidCutStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
