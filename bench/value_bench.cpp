// Per-operation cost of the value primitives compiled code leans on.
#include <benchmark/benchmark.h>

#include "runner/core/array.h"
#include "runner/core/value.h"

namespace {

// Each benchmark starts its values as undefined, with kind, flags and payload all set, so no
// setter is handed an indeterminate one. The copy cases build a source and pass it to a shared
// loop that also releases it, while the string and array cases free what they build themselves.
RValue Undefined() {
    RValue v;
    v.kind = VALUE_UNDEFINED;
    v.flags = 0;
    v.v64 = 0;
    return v;
}

// Copies a value over a fresh one and releases the copy.
void CopyFree(benchmark::State& state, RValue* src) {
    RValue dst = Undefined();
    for (auto _ : state) {
        RValue_Assign(&dst, src);
        benchmark::DoNotOptimize(dst);
        RValue_Free(&dst);
        benchmark::ClobberMemory();
    }
    // Ends the caller's value too, so a benchmark that calls this must not free its source again.
    RValue_Free(src);
}

void BM_CopyFreeReal(benchmark::State& state) {
    RValue src = Undefined();
    RValue_SetReal(&src, 3.5);
    CopyFree(state, &src);
}
BENCHMARK(BM_CopyFreeReal);

void BM_CopyFreeString(benchmark::State& state) {
    RValue src = Undefined();
    RValue_SetString(&src, "a shared string");
    CopyFree(state, &src);
}
BENCHMARK(BM_CopyFreeString);

void BM_StringConcat(benchmark::State& state) {
    RValue a = Undefined(), b = Undefined(), out = Undefined();
    RValue_SetString(&a, "player_");
    RValue_SetString(&b, "score_value");
    for (auto _ : state) {
        char* text = String_Concat(RValue_GetStringText(&a), RValue_GetStringText(&b));
        RValue_SetString(&out, text);
        // The joined text belongs to this loop and is freed in every pass, after out has been set
        // from it.
        Code_Free(text);
        benchmark::DoNotOptimize(out);
    }
    RValue_Free(&a);
    RValue_Free(&b);
    RValue_Free(&out);
}
BENCHMARK(BM_StringConcat);

void BM_ArrayWriteRead(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RValue arr = Undefined();
    RValue v = Undefined(), out = Undefined();
    // Filling all n elements before timing means the timed writes land on existing indices and
    // never extend the array.
    for (int i = 0; i < n; ++i) {
        RValue_SetReal(&v, i);
        RValue_SetIndexed(&arr, &v, i);
    }
    int i = 0;
    for (auto _ : state) {
        RValue_SetReal(&v, i);
        RValue_SetIndexed(&arr, &v, i);
        RValue_GetIndexed(&out, &arr, i);
        benchmark::DoNotOptimize(out);
        // Wraps the index to stay inside the filled range: with n = 1000, 999 is followed by 0.
        if (++i == n) i = 0;
    }
    RValue_Free(&arr);
}
BENCHMARK(BM_ArrayWriteRead)->Arg(1000);

void BM_ArrayAppend(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new array in every iteration puts its creation, growth and release inside the timing.
        RValue arr = Undefined();
        RValue v = Undefined();
        for (int i = 0; i < n; ++i) {
            RValue_SetReal(&v, i);
            RValue_SetIndexed(&arr, &v, i);
        }
        RValue_Free(&arr);
    }
    // Counts elements, not arrays: 3 iterations at n = 10000 report 30000 items.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend)->Arg(10000);

}  // namespace
