// HTTP requests waiting for a thread: 100,000 queued, then started eight at a
// time as the polls free the slots. Each start takes the oldest waiting
// request without walking the request list. Threads are stood in for (they
// end at once), so the figure is the bookkeeping alone, not the network.
#include <benchmark/benchmark.h>

#include "runner/core/console.h"
#include "runner/library/async_requests.h"
#include "runner/library/http_requests.h"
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

}  // namespace
