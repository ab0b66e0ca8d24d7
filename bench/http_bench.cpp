// HTTP requests. Waiting for a thread: 100,000 queued, then started eight at
// a time as the polls free the slots. Each start takes the oldest waiting
// request without walking the request list. Threads are stood in for (they
// end at once), so the figure is the bookkeeping alone, not the network.
// Then two figures on the loopback interface (below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <time.h>

#include "http/loopback_server.h"
#include "runner/core/console.h"
#include "runner/library/async_requests.h"
#include "runner/library/http_requests.h"
#include "runner/library/library_services.h"
#include "runner/run/async_stage.h"

namespace {

bool EndsAtOnce(CThread*, ThreadFunction, void*) { return true; }

void BM_HttpWaitingRequestsStartOldestFirst(benchmark::State& state) {
    const int n = int(state.range(0));
    Console_SetHeadless(true);
    const HttpSettings saved = Http_Settings();
    Http_Settings().startThread = EndsAtOnce;
    for (auto _ : state) {
        state.PauseTiming();
        Http_Settings().threadLimit = 0;
        for (int i = 0; i < n; ++i) LoadSave_HttpGet("http://127.0.0.1:9/", nullptr, nullptr, nullptr);
        Http_Settings().threadLimit = kHttpMaxThreads;
        state.ResumeTiming();
        // The first poll starts eight; each later one ends those and starts eight more.
        for (int polls = 0; polls <= n / kHttpMaxThreads + 1; ++polls) LoadSave_HttpPoll();
        state.PauseTiming();
        Async_Dispatch();
        if (Async_ListHead()) state.SkipWithError("requests were left waiting");
        state.ResumeTiming();
    }
    Http_Settings() = saved;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HttpWaitingRequestsStartOldestFirst)->Arg(100000)->Unit(benchmark::kMillisecond);

// End to end on the loopback interface, as a game meets it: eight requests
// for 32 MiB bodies each, the frames' async stages run until all are
// delivered (one stage a millisecond). The figure is the longest stage,
// which must not stall the game; bodies reach the scripts' maps uncopied.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_HttpEightLargeBodiesLongestStage(benchmark::State& state) {
    Console_SetHeadless(true);
    const std::string body(size_t(32) << 20, 'b');
    httptest::LoopbackServer server([&body](const httptest::Request&, int fd, httptest::LoopbackServer&) {
        httptest::SendAll(fd, httptest::Response(200, "OK", body));
    });
    for (auto _ : state) {
        for (int i = 0; i < kHttpMaxThreads; ++i) {
            LoadSave_HttpGet(server.Url("/big").c_str(), HTTP_ProcessStringResult, nullptr, nullptr);
        }
        double longest = 0, longestCpu = 0;
        const auto start = std::chrono::steady_clock::now();
        while (Async_ListHead() || LoadSave_HttpRunning()) {
            const auto before = std::chrono::steady_clock::now();
            const double cpuBefore = ThreadCpuSeconds();
            Async_Dispatch();
            longestCpu = std::max(longestCpu, ThreadCpuSeconds() - cpuBefore);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(longest);
        // The main thread's own time in that stage, apart from waiting for a core on a busy machine.
        state.counters["longest_stage_cpu_ms"] = longestCpu * 1000;
        state.counters["all_delivered_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}
BENCHMARK(BM_HttpEightLargeBodiesLongestStage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Shut-down (the request list let go, as the game's end does) while eight
// requests wait on a server that accepted them and never answers; the
// time-outs are at their defaults, far longer than the figure.
void BM_HttpShutDownWithEightStalledRequests(benchmark::State& state) {
    Console_SetHeadless(true);
    httptest::LoopbackServer silent([](const httptest::Request&, int, httptest::LoopbackServer& s) { s.WaitAt("never"); });
    for (auto _ : state) {
        const size_t before = silent.Requests().size();
        for (int i = 0; i < kHttpMaxThreads; ++i) {
            LoadSave_HttpGet(silent.Url("/silent").c_str(), HTTP_ProcessStringResult, nullptr, nullptr);
        }
        silent.WaitForRequests(before + kHttpMaxThreads);
        const auto start = std::chrono::steady_clock::now();
        File_CloseAll();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (Async_ListHead() || LoadSave_HttpRunning()) state.SkipWithError("requests were left");
    }
}
BENCHMARK(BM_HttpShutDownWithEightStalledRequests)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
