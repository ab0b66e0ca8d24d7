// Particle systems: one update of N live particles of one type (the time a
// particle in "each"), with and without gravity; a burst of N particles
// from an emitter; and drawing N shape particles of size 0.25 (16 x 16
// pixels) at 1280 x 720: the processor's side on the recording device, and
// whole frames on the headless GL device (software renderer), read back to
// one pixel so the renderer has finished, with the frames a second reached.
#include <benchmark/benchmark.h>

#include "headless_device.h"
#include "runner/core/random.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/particle.h"

namespace {

using benchdraw::Headless;
using benchdraw::kHeight;
using benchdraw::kWidth;

// A system holding n particles of one moving, fading type spread over the
// screen, living longer than any run.
int Filled(int n, bool gravity, int* typeOut = nullptr) {
    Particle_Init();
    Random_SetSeed(1);
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Life(t, 100000000, 100000000);
    ParticleType_Speed(t, 0.5f, 2, 0, 0.2f);
    ParticleType_Direction(t, 0, 360, 0.5f, 5);
    ParticleType_Orientation(t, 0, 360, 1, 0, false);
    ParticleType_Size(t, 0.25f, 0.25f, 0, 0.05f);
    ParticleType_Color2(t, 0xFFFFFF, 0x0080FF);
    ParticleType_Alpha3(t, 1, 0.8f, 0.2f);
    if (gravity) ParticleType_Gravity(t, 0.01f, 270);
    const int e = ParticleEmitter_Create(ps);
    ParticleEmitter_Region(ps, e, 0, float(kWidth), 0, float(kHeight), 0, 0);
    ParticleEmitter_Burst(ps, e, t, n);
    if (typeOut) *typeOut = t;
    return ps;
}

// range(0): particles; range(1): 1 with gravity.
void BM_ParticleUpdate(benchmark::State& state) {
    const int n = int(state.range(0));
    const int ps = Filled(n, state.range(1) != 0);
    for (auto _ : state) ParticleSystem_Update(ps);
    // Seconds a particle, printed with its prefix ("25n" is 25 ns).
    state.counters["each"] =
        benchmark::Counter(double(state.iterations()) * double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Particle_Init();
}
BENCHMARK(BM_ParticleUpdate)
    ->ArgNames({"particles", "gravity"})
    ->ArgsProduct({{50000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ParticleBurst(benchmark::State& state) {
    const int n = int(state.range(0));
    Particle_Init();
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Speed(t, 0.5f, 2, 0, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    const int e = ParticleEmitter_Create(ps);
    ParticleEmitter_Region(ps, e, 0, 100, 0, 100, 1, 1);
    for (auto _ : state) {
        ParticleEmitter_Burst(ps, e, t, n);
        state.PauseTiming();
        ParticleSystem_ClearParticles(ps);
        state.ResumeTiming();
    }
    Particle_Init();
}
BENCHMARK(BM_ParticleBurst)->ArgName("particles")->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void Draw(benchmark::State& state, bool recording) {
    Headless h(recording);
    if (!h.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    GR_BuiltinTex_SetTable();
    Particle_InitShapeTextures();
    const int ps = Filled(int(state.range(0)), false);
    for (auto _ : state) {
        ParticleSystem_Draw(ps);
        GraphicsFlush();
        GR_VB_UnlockAll();
        h.Sync();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Particle_Free();
}

// The processor's side only: the recording device draws nothing.
void BM_ParticleDrawCpu(benchmark::State& state) { Draw(state, true); }
BENCHMARK(BM_ParticleDrawCpu)->ArgName("particles")->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticleDrawFrame(benchmark::State& state) { Draw(state, false); }
BENCHMARK(BM_ParticleDrawFrame)->ArgName("particles")->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Making N systems and types one after another, then freeing every second one
// and making as many again (each takes the lowest free id).
void BM_ParticleTableFill(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        Particle_Init();
        for (int i = 0; i < n; ++i) {
            ParticleSystem_Create();
            ParticleType_Create();
        }
        for (int i = 0; i < n; i += 2) {
            ParticleSystem_Destroy(i);
            ParticleType_Destroy(i);
        }
        for (int i = 0; i < n; i += 2) {
            ParticleSystem_Create();
            ParticleType_Create();
        }
    }
    Particle_Init();
}
BENCHMARK(BM_ParticleTableFill)->ArgName("records")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
