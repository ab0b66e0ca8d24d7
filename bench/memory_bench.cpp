// The memory manager against the C library's malloc/free, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "runner/core/memory_manager.h"

namespace {

// Each iteration frees the block it has just taken, so the manager holds at most one block of this
// benchmark at a time.
void BM_Manager_AllocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = QB_ALLOC(size, false);
        benchmark::DoNotOptimize(p);
        QB_FREE(p);
    }
}

void BM_Malloc_AllocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        // The pointer counts as used here; without this a compiler may remove a malloc and free
        // pair whose block is never touched, and time an empty loop.
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

// Many live blocks at once: 1,000 allocations, then 1,000 frees.
void BM_Manager_Batch(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    // The pointer table is built before the loop, so its own allocation is not timed.
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (auto& p : blocks) p = QB_ALLOC(size, false);
        for (auto* p : blocks) QB_FREE(p);
    }
    // One item is one allocation with its free, so the rate compares with BM_Malloc_Batch whatever
    // the block size.
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Malloc_Batch(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (auto& p : blocks) {
            p = std::malloc(size);
            benchmark::DoNotOptimize(p);
        }
        // Blocks go back in the order they were taken, oldest first, as in BM_Manager_Batch.
        for (auto* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

}  // namespace

BENCHMARK(BM_Manager_AllocFree)->Arg(16)->Arg(100)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Malloc_AllocFree)->Arg(16)->Arg(100)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Manager_Batch)->Arg(16)->Arg(100)->Arg(1024);
BENCHMARK(BM_Malloc_Batch)->Arg(16)->Arg(100)->Arg(1024);
