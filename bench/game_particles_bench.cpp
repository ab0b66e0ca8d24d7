// The game's effect particles in rmMainShaft (see main_shaft.h): N live
// particles of the five kinds spread over the view, drifting as their
// creators set them off, each stepped, drawn and given its shadow by the
// shadow pass every frame. The goal: 2,000 of them in 2 ms a frame or less.
//
// BM_GameParticlesFrame: whole uncapped frames composed into the 1280 x 720
// window and read back, taken in turn with the particles and with their five
// objects deactivated; particles_ms, the difference of the two means, is
// what the particles add to a frame as the player meets it. Between frames
// (untimed) the particles that went are made again, so N stay live, and the
// room's lists take the (de)activation in, as a frame would at its first
// stage: moving 2,000 instances between lists is no part of a frame a
// player meets, and the two moves differ in cost.
//
// BM_GameParticlesStepDraw: the particles' own events alone, called as the
// frame calls them (every Step, then the shadow pass and every Draw into the
// application surface; the five kinds share one Step and one Draw), one
// pixel read back so the device's work counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "bench/main_shaft.h"
#include "game/entries.h"
#include "game/scenery/shadows.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/object/instance.h"
#include "runner/room/instance_changes.h"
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

// The shaft with its camera's view, where the particles are made.
struct Swarm {
    explicit Swarm(benchmark::State& state) : shaft(state) {
        if (!shaft.ok) return;
        const int32_t cameraId = First("oCamera");
        camera = shaft.room.Instance(cameraId);
        shadows = shaft.room.Instance(First("oShadows"));
        viewX = shaft.room.Get(cameraId, "view_xview");
        viewY = shaft.room.Get(cameraId, "view_yview");
    }
    // Removes the particles that went, as a frame's end does, and makes
    // particles over the view until `count` live, each set drifting as a
    // puff's creator sets it (a fire brings its own puff); the first `kinds`
    // of the five kinds in turn. The live ones.
    std::vector<CInstance*> TopUp(int count, int kinds = 5) {
        if (CRoom* r = Room_Current()) r->RemoveMarkedInstances();
        int live = int(LiveParticles().size());
        for (int n = 0; live < count; ++n) {
            const double x = viewX + 8 + Call(camera, "irandom", {305});
            const double y = viewY + 8 + Call(camera, "irandom", {165});
            const char* kind = kKinds[n % kinds];
            const int32_t p = int32_t(Call(camera, "instance_create", {x, y, double(qbw::GameRoom::ObjectIndex(kind))}));
            shaft.room.Set(p, "xSpd", Call(camera, "random", {0.5}) - 0.25);
            shaft.room.Set(p, "ySpd", Call(camera, "random", {0.5}) - 0.25);
            live += n % kinds == 4 ? 2 : 1;
        }
        return LiveParticles();
    }
    // Drawing into the application surface through view 0, and back.
    void Target() const {
        Call(camera, "surface_set_target", {double(g_AppSurface.id)});
        GR_SetViewProjection(float(viewX), float(viewY), 321, 181, 0);
    }
    void Untarget() const { Call(camera, "surface_reset_target", {}); }

    MainShaft shaft;
    CInstance* camera = nullptr;
    CInstance* shadows = nullptr;
    double viewX = 0, viewY = 0;
};

void SetActive(bool active) {
    for (const char* kind : kKinds) {
        Call(nullptr, active ? "instance_activate_object" : "instance_deactivate_object",
             {double(qbw::GameRoom::ObjectIndex(kind))});
    }
}

// CPU time of this thread and of the whole process (the renderer's threads
// too) in milliseconds.
struct CpuClock {
    static double Read(clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    double thread = Read(CLOCK_THREAD_CPUTIME_ID), process = Read(CLOCK_PROCESS_CPUTIME_ID);
};

// particles_thread_cpu_ms and particles_cpu_ms: what the particles add to a
// frame's CPU time, of this thread and of the whole process.
// hidden_particles and covered_strips: the particles' draws and shadow
// strips the frame with the particles left out under later particles' frames.
// shader_hand_ons: the times that frame handed its work on to the renderer
// at a switch to a script shader.
void BM_GameParticlesFrame(benchmark::State& state) {
    Swarm swarm(state);
    if (!swarm.shaft.ok) return;
    double with = 0, without = 0, live = 0, threadCpu = 0, processCpu = 0, hidden = 0, covered = 0, handOns = 0;
    for (auto _ : state) {
        live += double(swarm.TopUp(int(state.range(0))).size());
        const uint64_t handOns0 = g_D3D.device->ShaderHandOns();
        const CpuClock c0;
        with += swarm.shaft.TimedFrame();
        const CpuClock c1;
        handOns += double(g_D3D.device->ShaderHandOns() - handOns0);
        hidden += double(shadows::HiddenParticles());
        covered += double(shadows::CoveredStrips());
        SetActive(false);
        UpdateActiveLists();
        const CpuClock c2;
        without += swarm.shaft.TimedFrame();
        const CpuClock c3;
        SetActive(true);
        UpdateActiveLists();
        threadCpu += (c1.thread - c0.thread) - (c3.thread - c2.thread);
        processCpu += (c1.process - c0.process) - (c3.process - c2.process);
    }
    const double n = double(state.iterations());
    state.counters["live"] = live / n;
    state.counters["with_ms"] = with / n;
    state.counters["without_ms"] = without / n;
    state.counters["particles_ms"] = (with - without) / n;
    state.counters["particles_thread_cpu_ms"] = threadCpu / n;
    state.counters["particles_cpu_ms"] = processCpu / n;
    state.counters["hidden_particles"] = hidden / n;
    state.counters["covered_strips"] = covered / n;
    state.counters["shader_hand_ons"] = handOns / n;
}
BENCHMARK(BM_GameParticlesFrame)->Arg(2000)->ArgName("particles")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);

void BM_GameParticlesStepDraw(benchmark::State& state) {
    Swarm swarm(state);
    if (!swarm.shaft.ok) return;
    double live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<CInstance*> particles = swarm.TopUp(int(state.range(0)));
        live += double(particles.size());
        state.ResumeTiming();
        for (CInstance* p : particles) qbl_Object_oParticlePuff_Step_0(p, p);
        swarm.Target();
        qbl_Object_oShadows_Draw_0(swarm.shadows, swarm.shadows);
        for (CInstance* p : particles) qbl_Object_oParticlePuff_Draw_0(p, p);
        swarm.Untarget();
        MainShaft::Sync(g_AppSurface.id);
    }
    state.counters["live"] = live / double(state.iterations());
}
BENCHMARK(BM_GameParticlesStepDraw)->Arg(0)->Arg(2000)->ArgName("particles")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// The same work taken apart, the device waited for after each part: the
// steps, the shadow pass, the draws (the parts add up to more than the
// whole, as each waits for the device alone). kinds:1 makes puffs alone,
// to show what the change of sprite between neighbours costs. thread_cpu_ms
// is this thread's CPU time over the three parts (step_cpu_ms, shadow_cpu_ms
// and draw_cpu_ms its share in each before the device wait), raster_cpu_ms
// that of the renderer's rasterising threads (summed over them).
// covered_strips counts the particles' shadow strips the pass left out
// under other particles' frames, hidden_particles the particles' own draws
// left out under the frames of particles drawn after them.
void BM_GameParticlesParts(benchmark::State& state) {
    Swarm swarm(state);
    if (!swarm.shaft.ok) return;
    double stepMs = 0, shadowMs = 0, drawMs = 0, shadowCalls = 0, drawCalls = 0, coveredStrips = 0, hidden = 0;
    // This thread's CPU time in each part up to the device wait (the batch
    // handed to the renderer first, so its vertex work counts in the part).
    double stepCpu = 0, shadowCpu = 0, drawCpu = 0;
    // CPU time of this thread (the game's code, the batch, the renderer's
    // vertex work) and of the whole process (the rasterising threads too).
    double threadMs = 0, processMs = 0;
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    const auto cpu = [](clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<CInstance*> particles = swarm.TopUp(int(state.range(0)), int(state.range(1)));
        swarm.Target();
        MainShaft::Sync(g_AppSurface.id);
        state.ResumeTiming();
        const double thread0 = cpu(CLOCK_THREAD_CPUTIME_ID), process0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
        Clock::time_point t = Clock::now();
        for (CInstance* p : particles) qbl_Object_oParticlePuff_Step_0(p, p);
        stepMs += since(t);
        stepCpu += cpu(CLOCK_THREAD_CPUTIME_ID) - thread0;
        t = Clock::now();
        const auto calls0 = g_Batch.drawCalls;
        double c = cpu(CLOCK_THREAD_CPUTIME_ID);
        qbl_Object_oShadows_Draw_0(swarm.shadows, swarm.shadows);
        GraphicsFlush();
        shadowCpu += cpu(CLOCK_THREAD_CPUTIME_ID) - c;
        MainShaft::Sync(g_AppSurface.id);
        shadowMs += since(t);
        shadowCalls += double(g_Batch.drawCalls - calls0);
        coveredStrips += double(shadows::CoveredStrips());
        hidden += double(shadows::HiddenParticles());
        const auto calls1 = g_Batch.drawCalls;
        t = Clock::now();
        c = cpu(CLOCK_THREAD_CPUTIME_ID);
        for (CInstance* p : particles) qbl_Object_oParticlePuff_Draw_0(p, p);
        GraphicsFlush();
        drawCpu += cpu(CLOCK_THREAD_CPUTIME_ID) - c;
        MainShaft::Sync(g_AppSurface.id);
        drawMs += since(t);
        drawCalls += double(g_Batch.drawCalls - calls1);
        threadMs += cpu(CLOCK_THREAD_CPUTIME_ID) - thread0;
        processMs += cpu(CLOCK_PROCESS_CPUTIME_ID) - process0;
        swarm.Untarget();
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = stepMs / n;
    state.counters["shadow_ms"] = shadowMs / n;
    state.counters["draw_ms"] = drawMs / n;
    state.counters["step_cpu_ms"] = stepCpu / n;
    state.counters["shadow_cpu_ms"] = shadowCpu / n;
    state.counters["draw_cpu_ms"] = drawCpu / n;
    state.counters["shadow_calls"] = shadowCalls / n;
    state.counters["draw_calls"] = drawCalls / n;
    state.counters["covered_strips"] = coveredStrips / n;
    state.counters["hidden_particles"] = hidden / n;
    state.counters["thread_cpu_ms"] = threadMs / n;
    state.counters["raster_cpu_ms"] = (processMs - threadMs) / n;
    state.counters["surface_w"] = g_AppSurface.width;
    state.counters["surface_h"] = g_AppSurface.height;
}
BENCHMARK(BM_GameParticlesParts)->Args({2000, 5})->Args({2000, 1})->ArgNames({"particles", "kinds"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

}  // namespace

