// The cost of a profiler marker (Push and Pop) as the frame pays it: 100,000
// markers a frame over a tree of builtin and code nodes, and a marker site
// while the profiler is off.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runner/core/profile_markers.h"

namespace {

constexpr int kMarkers = 100000;

// A frame of kMarkers markers: each a step section holding one of `distinct`
// builtins, so the step node's children number `distinct`.
void FrameOfMarkers(benchmark::State& state) {
    const uint32_t distinct = uint32_t(state.range(0));
    g_Profiler.Start("/dev/null", 0);
    for (auto _ : state) {
        g_Profiler.BeginFrame();
        g_Profiler.BeginStep();
        for (int i = 0; i < kMarkers; ++i) {
            g_Profiler.Push(kProfilerGroupBuiltin, uint32_t(i) % distinct);
            g_Profiler.Pop();
        }
        g_Profiler.EndStep();
        g_Profiler.EndFrame();
    }
    state.counters["per_marker"] =
        benchmark::Counter(kMarkers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["nodes"] = g_Profiler.NodeCount();
    g_Profiler.Free();
}
BENCHMARK(FrameOfMarkers)->Arg(16)->Arg(256)->Arg(2500)->Unit(benchmark::kMillisecond);

// A marker site with the profiler off: one load and a branch.
void SiteWhileOff(benchmark::State& state) {
    g_ProfilerActive = false;
    for (auto _ : state) {
        for (int i = 0; i < kMarkers; ++i) {
            const ProfilerSection marker(kSectionSpriteDraw);
            benchmark::DoNotOptimize(&marker);
        }
    }
    state.counters["per_site"] =
        benchmark::Counter(kMarkers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SiteWhileOff)->Unit(benchmark::kMicrosecond);

}  // namespace
