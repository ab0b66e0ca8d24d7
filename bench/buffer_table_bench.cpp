// The buffer table at 100,000 live buffers: creating them one after another,
// and deleting and re-creating one at a time in a full table (the lowest free
// slot found again), which must not walk the whole table each time.
#include <benchmark/benchmark.h>

#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"

namespace {

void BM_BufferCreateMany(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(Buffer_Create(16, BUFFER_FIXED, 1));
        state.PauseTiming();
        Buffer_DeleteAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BufferCreateMany)->Arg(100000)->Unit(benchmark::kMillisecond);

// A slot near the end freed and taken again while the table holds n buffers.
void BM_BufferReuseInFullTable(benchmark::State& state) {
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) Buffer_Create(16, BUFFER_FIXED, 1);
    int32_t slot = n - 10;
    for (auto _ : state) {
        Buffer_Delete(slot);
        slot = Buffer_Create(16, BUFFER_FIXED, 1);
        benchmark::DoNotOptimize(slot);
    }
    Buffer_DeleteAll();
}
BENCHMARK(BM_BufferReuseInFullTable)->Arg(100000);

}  // namespace
