// The standard objects' heavy members as a script meets them: a member
// called through its function object on the started runtime. String split of
// a 1 MB text (the String object made from the primitive first, as a method
// call on a string does), Array.prototype.sort of 100,000 numbers with the
// default order, and the same sort with a comparator that is script code run
// by the interpreter for every comparison. The memory figure is the
// process's peak resident size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/run/entry.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "tools/bytecode_assembler.h"

namespace {

constexpr int kSortCount = 100000;

void Argument(RValue* result, int i) {
    if (VM_ArgCount > i) RValue_Assign(result, &VM_Args[i]);
}

struct Comparator {
    std::vector<uint32_t> words;
    VMBuffer* buffer = new VMBuffer();
    CCode code{-1, 0};
};

Comparator* g_comparator = nullptr;

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    Runner_InstallHooks();
    g_Header.scriptObjects = true;
    g_Header.newLayout = true;
    if (!g_pGlobal) g_pGlobal = Object_NewWithSlots(16);
    Variable_InitNameTables(16, 16);
    // Objects get a slot per instance variable, as a game's many give them:
    // slots 0 and 1 hold an array's constructor holder and element store.
    Instance_SetSlotCount(16);
    JS_RegisterOperatorFunctions();
    Function_Add("bench_argument0", [](RValue* r, CInstance*, CInstance*, int, RValue*) { Argument(r, 0); }, 0, false);
    Function_Add("bench_argument1", [](RValue* r, CInstance*, CInstance*, int, RValue*) { Argument(r, 1); }, 0, false);
    JS_Init();
    int a0 = -1, a1 = -1;
    Function_Find("bench_argument0", &a0);
    Function_Find("bench_argument1", &a1);
    // (a, b) -> a - b
    g_comparator = new Comparator();
    g_comparator->words = qbw::Assemble("call.i #" + std::to_string(a0) + " 0\ncall.i #" + std::to_string(a1) +
                                        " 0\nsub.v.v\nret.v")
                              .words;
    g_comparator->buffer->m_size = int32_t(g_comparator->words.size() * 4);
    g_comparator->buffer->m_words = g_comparator->words.data();
    g_comparator->code.m_code = g_comparator->buffer;
    g_comparator->code.m_name = "qbl_Bench_compare";
}

ZZObjectBase* Member(ZZObjectBase* o, const char* name) {
    RValue v = JS_Unset();
    JS_Get(o, &v, name);
    return JS_IsObject(&v) ? v.pObj : nullptr;
}

// A script function object of the comparator's code.
ZZObjectBase* ScriptComparator() {
    // The script's code runs before any native routine of the object.
    ZZObjectBase* f = JS_NewNativeFunctionObject(JS_EmptyNative, 2, false);
    f->AddPtr("[[Call_Script]]", &g_comparator->code, 0);
    return f;
}

ZZObjectBase* NumbersArray(uint32_t seed) {
    RValue a = JS_Unset();
    JS_Array_New(&a, kSortCount);
    ZZObjectBase* store = JS_ElementStore(a.pObj);
    uint32_t x = seed;
    for (int i = 0; i < kSortCount; ++i) {
        x = x * 1664525u + 1013904223u;
        RValue_SetReal(&JS_Element(store, i), double(x % 1000000u));
        JS_Element(store, i).flags = 7;
    }
    return a.pObj;
}

void Counters(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

std::string OneMegabyteText() {
    std::string text;
    while (text.size() < (1u << 20)) text += "word" + std::to_string(text.size() % 97) + ",";
    return text;
}

// The member call as a script makes it on a primitive string: the String
// object made by ToObject (its UTF-16 copy and an index name per code
// unit), then split.
void BM_StringSplit1MB(benchmark::State& state) {
    Setup();
    RValue primitive = JS_Unset(), comma = JS_Unset();
    RValue_SetString(&primitive, OneMegabyteText().c_str());
    RValue_SetString(&comma, ",");
    ZZObjectBase* split = Member(JS_Holders().stringPrototype, "split");
    const bool wrap = state.range(0) != 0;
    RValue wrapper = JS_Unset();
    for (auto _ : state) {
        state.PauseTiming();
        ObjectGC_Collect(nullptr);
        if (!wrap) F_JS_ToObject(&wrapper, &primitive);
        state.ResumeTiming();
        RValue parts = JS_Unset();
        if (wrap) F_JS_ToObject(&wrapper, &primitive);
        JS_CallFunctionObject(wrapper.pObj, &parts, split, 1, &comma);
        benchmark::DoNotOptimize(parts.pObj);
        if (JS_ElementCount(JS_ElementStore(parts.pObj)) < 100000) state.SkipWithError("too few parts");
    }
    Counters(state);
    RValue_Free(&primitive);
    RValue_Free(&comma);
}
// 1: the String object made in the timing; 0: made before it.
BENCHMARK(BM_StringSplit1MB)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

void SortBench(benchmark::State& state, bool script) {
    Setup();
    ZZObjectBase* sort = Member(JS_Holders().arrayPrototype, "sort");
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ObjectGC_Collect(nullptr);
        ZZObjectBase* array = NumbersArray(seed++);
        RValue comparator = JS_Unset(), result = JS_Unset();
        if (script) JS_SetObject(&comparator, ScriptComparator());
        state.ResumeTiming();
        JS_CallFunctionObject(array, &result, sort, script ? 1 : 0, &comparator);
        state.PauseTiming();
        ZZObjectBase* store = JS_ElementStore(array);
        for (int i = 1; i < kSortCount; ++i) {
            const double a = JS_Element(store, i - 1).val, b = JS_Element(store, i).val;
            // Text order without a comparator, numeric order with the script's.
            if (script ? a > b : std::to_string(int64_t(a)) > std::to_string(int64_t(b))) {
                state.SkipWithError("not sorted");
                break;
            }
        }
        state.ResumeTiming();
    }
    Counters(state);
}

void BM_ArraySort100kDefault(benchmark::State& state) { SortBench(state, false); }
void BM_ArraySort100kScriptComparator(benchmark::State& state) { SortBench(state, true); }
BENCHMARK(BM_ArraySort100kDefault)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ArraySort100kScriptComparator)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
