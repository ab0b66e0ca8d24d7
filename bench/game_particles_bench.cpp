// The game's effect particles in rmMainShaft (see main_shaft.h): N live
// particles of the five kinds spread over the view, drifting as their
// creators set them off, each stepped, drawn and given its shadow by the
// shadow pass every frame. The goal: 2,000 of them in 2 ms a frame or less.
//
// BM_GameParticlesFrame: whole uncapped frames composed into the 1280 x 720
// window and read back, taken in turn with the particles and with their five
// objects deactivated; particles_ms, the difference of the two means, is
// what the particles add to a frame as the player meets it. Between frames
// (untimed) the particles that went are made again, so N stay live.
//
// BM_GameParticlesStepDraw: the particles' own events alone, called as the
// frame calls them (every Step, then the shadow pass and every Draw into the
// application surface; the five kinds share one Step and one Draw), one pixel read back so the device's work counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/main_shaft.h"
#include "game/entries.h"
#include "runner/object/instance.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"

namespace {

using namespace mainshaft;

const char* const kKinds[] = {"oParticlePuff", "oParticleSplash", "oParticleSparkle", "oParticleBigPuff",
                              "oParticleFire"};

// The live particles of the five kinds.
std::vector<CInstance*> LiveParticles() {
    struct Walk {
        int kinds[5];
        std::vector<CInstance*> found;
    } walk{};
    for (int k = 0; k < 5; ++k) walk.kinds[k] = qbw::GameRoom::ObjectIndex(kKinds[k]);
    Instance_ForEach(
        [](CInstance* inst, void* context) {
            auto* w = static_cast<Walk*>(context);
            if (inst->marked || inst->deactivated) return;
            for (int k : w->kinds) {
                if (inst->object_index == k) w->found.push_back(inst);
            }
        },
        &walk);
    return walk.found;
}

// Makes particles over the view until `count` live, each set drifting as a
// puff's creator sets it (a fire brings its own puff).
void TopUp(MainShaft& shaft, CInstance* at, double viewX, double viewY, int count) {
    int live = int(LiveParticles().size());
    for (int n = 0; live < count; ++n) {
        const double x = viewX + 8 + Call(at, "irandom", {305});
        const double y = viewY + 8 + Call(at, "irandom", {165});
        const char* kind = kKinds[n % 5];
        const int32_t p = int32_t(Call(at, "instance_create", {x, y, double(qbw::GameRoom::ObjectIndex(kind))}));
        shaft.room.Set(p, "xSpd", Call(at, "random", {0.5}) - 0.25);
        shaft.room.Set(p, "ySpd", Call(at, "random", {0.5}) - 0.25);
        live += n % 5 == 4 ? 2 : 1;
    }
}

void SetActive(bool active) {
    for (const char* kind : kKinds) {
        Call(nullptr, active ? "instance_activate_object" : "instance_deactivate_object",
             {double(qbw::GameRoom::ObjectIndex(kind))});
    }
}

void BM_GameParticlesFrame(benchmark::State& state) {
    MainShaft shaft(state);
    if (!shaft.ok) return;
    const int count = int(state.range(0));
    const int32_t cameraId = First("oCamera");
    CInstance* camera = shaft.room.Instance(cameraId);
    const double viewX = shaft.room.Get(cameraId, "view_xview"), viewY = shaft.room.Get(cameraId, "view_yview");
    GpuDevice* device = g_D3D.device.get();
    const auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        shaft.room.Frames(1);
        uint32_t px = 0;
        device->ReadSurface(device->BackBuffer(), 0, 0, 1, 1, &px);
        benchmark::DoNotOptimize(px);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    double with = 0, without = 0, live = 0;
    for (auto _ : state) {
        TopUp(shaft, camera, viewX, viewY, count);
        live += double(LiveParticles().size());
        with += frame();
        SetActive(false);
        without += frame();
        SetActive(true);
    }
    const double n = double(state.iterations());
    state.counters["live"] = live / n;
    state.counters["with_ms"] = with / n;
    state.counters["without_ms"] = without / n;
    state.counters["particles_ms"] = (with - without) / n;
}
BENCHMARK(BM_GameParticlesFrame)->Arg(2000)->ArgName("particles")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);

void BM_GameParticlesStepDraw(benchmark::State& state) {
    MainShaft shaft(state);
    if (!shaft.ok) return;
    const int count = int(state.range(0));
    const int32_t cameraId = First("oCamera");
    CInstance* camera = shaft.room.Instance(cameraId);
    CInstance* shadows = shaft.room.Instance(First("oShadows"));
    const double viewX = shaft.room.Get(cameraId, "view_xview"), viewY = shaft.room.Get(cameraId, "view_yview");
    const int app = g_AppSurface.id;
    double live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // What the frame's end does: the particles that went are removed.
        if (CRoom* r = Room_Current()) r->RemoveMarkedInstances();
        TopUp(shaft, camera, viewX, viewY, count);
        const std::vector<CInstance*> particles = LiveParticles();
        live += double(particles.size());
        state.ResumeTiming();
        for (CInstance* p : particles) qbl_Object_oParticlePuff_Step_0(p, p);
        Call(camera, "surface_set_target", {double(app)});
        GR_SetViewProjection(float(viewX), float(viewY), 321, 181, 0);
        qbl_Object_oShadows_Draw_0(shadows, shadows);
        for (CInstance* p : particles) qbl_Object_oParticlePuff_Draw_0(p, p);
        Call(camera, "surface_reset_target", {});
        MainShaft::Sync(app);
    }
    state.counters["live"] = live / double(state.iterations());
}
BENCHMARK(BM_GameParticlesStepDraw)->Arg(0)->Arg(2000)->ArgName("particles")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

}  // namespace
