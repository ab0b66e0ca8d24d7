// Per-call cost of the maths entries compiled code calls every frame, the
// growth of string_replace_all with the length of its text, and the cost of
// a case mapping in the user's locale.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/math_builtins.h"

namespace {

void BM_MathPointDirection(benchmark::State& state) {
    float x = 1.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Math_PointDirection(0.0f, 0.0f, x, 7.0f));
        x += 0.25f;
    }
}
BENCHMARK(BM_MathPointDirection);

void BM_MathLengthdirX(benchmark::State& state) {
    float direction = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Math_LengthdirX(12.5f, direction));
        direction += 1.5f;
    }
}
BENCHMARK(BM_MathLengthdirX);

void BM_MathIRandom(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Math_IRandom(1000));
}
BENCHMARK(BM_MathIRandom);

// string_replace_all through the registry, as compiled code calls it, over a
// text of range(0) bytes with a match every 13 bytes.
void BM_StringReplaceAll(benchmark::State& state) {
    int index = -1;
    if (!Function_Find("string_replace_all", &index)) {
        Math_RegisterFunctions();
        Function_Find("string_replace_all", &index);
    }
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0))) text += "hello world, ";
    text.resize(static_cast<size_t>(state.range(0)));
    RValue args[3], result;
    result.kind = VALUE_UNDEFINED;
    result.flags = 0;
    result.v64 = 0;
    const char* texts[3] = {text.c_str(), "o", "0o"};
    for (int i = 0; i < 3; ++i) {
        args[i].flags = 0;
        RValue_InitString(&args[i], texts[i]);
    }
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    for (auto _ : state) {
        Function_CallByIndex(nullptr, nullptr, &result, 3, index, pointers);
        benchmark::DoNotOptimize(result.pRefString);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
}
BENCHMARK(BM_StringReplaceAll)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// string_lower of a short text under C.UTF-8: the user's locale is made
// once per thread, not once per call.
void BM_StringLower(benchmark::State& state) {
    int index = -1;
    if (!Function_Find("string_lower", &index)) {
        Math_RegisterFunctions();
        Function_Find("string_lower", &index);
    }
    setenv("LC_ALL", "C.UTF-8", 1);
    RValue arg, result;
    arg.flags = 0;
    RValue_InitString(&arg, "Plomwick \xC3\x89T\xC3\x89");
    result.kind = VALUE_UNDEFINED;
    result.flags = 0;
    result.v64 = 0;
    RValue* pointers[1] = {&arg};
    for (auto _ : state) {
        Function_CallByIndex(nullptr, nullptr, &result, 1, index, pointers);
        benchmark::DoNotOptimize(result.pRefString);
    }
    RValue_Free(&result);
    RValue_Free(&arg);
}
BENCHMARK(BM_StringLower);

}  // namespace
