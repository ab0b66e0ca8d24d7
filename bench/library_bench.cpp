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

// string_char_at through the registry for every index of a text of N
// characters (one in eight takes two bytes), as a script loop reads it: each
// call resumes the walk where the last one ended, so the cost per character
// stays flat from 10,000 to 100,000 characters.
void BM_StringCharAtEveryIndex(benchmark::State& state) {
    int index = -1;
    if (!Function_Find("string_char_at", &index)) {
        Math_RegisterFunctions();
        Function_Find("string_char_at", &index);
    }
    const int n = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < n; ++i) text += i % 8 ? "a" : "\xC3\xA9";
    RValue args[2], result;
    result.kind = VALUE_UNDEFINED;
    result.flags = 0;
    result.v64 = 0;
    args[0].flags = 0;
    RValue_InitString(&args[0], text.c_str());
    args[1] = RValue{{0.0}, 0, VALUE_REAL};
    RValue* pointers[2] = {&args[0], &args[1]};
    for (auto _ : state) {
        for (int i = 1; i <= n; ++i) {
            args[1].val = i;
            Function_CallByIndex(nullptr, nullptr, &result, 2, index, pointers);
        }
    }
    RValue_Free(&result);
    RValue_Free(&args[0]);
    state.counters["per_char"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StringCharAtEveryIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
