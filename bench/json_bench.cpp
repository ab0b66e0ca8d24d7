// Throughput of json_decode and json_encode on a 10 MB document, the cost of
// json_encode per level of nesting, and of a map's text form (ds_map_write, ds_map_read) with 10^5 entries, as scripts
// call them through the registry. Rates are bytes of text per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_table.h"
#include "runner/library/json.h"

namespace {

// Each benchmark prepares its input outside the timed loop, then runs one builtin per iteration
// through Call, which looks the name up with Builtin and hands the result back as an RValue. The
// first lookup registers the builtins, and a static flag keeps later ones from registering them
// again. Strings made by Text or returned by a builtin are released with RValue_Free, while maps
// are left to DS_FreeAll, which clears state shared by all the benchmarks, so no map may be used
// after it.
BuiltinFunction Builtin(const char* name) {
    static bool registered = false;
    if (!registered) {
        DS_RegisterFunctions();
        Json_RegisterFunctions();
        registered = true;
    }
    int index = -1;
    Function_Find(name, &index);
    return Function_Record(index)->function;
}

// The name is looked up on every call, so that lookup is part of each timed iteration. The result
// starts as undefined, and the caller must free it when it holds a string.
RValue Call(const char* name, std::vector<RValue> args) {
    RValue result = {{0.0}, 0, VALUE_UNDEFINED};
    Builtin(name)(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

RValue Real(double d) { return RValue{{d}, 0, VALUE_REAL}; }

RValue Text(const std::string& s) {
    RValue v = {{0.0}, 0, VALUE_UNDEFINED};
    RValue_SetString(&v, s.c_str());
    return v;
}

// About 10 MB of objects in an array: numbers, strings, booleans, a nested array.
const std::string& Document() {
    // Built on the first call and kept, so the decode and encode benchmarks work on the same text.
    static std::string doc;
    if (doc.empty()) {
        doc = "{ \"items\": [";
        // The size is tested before each append, so the text ends slightly over 10,000,000 bytes,
        // by at most one item and the closing brackets. Item 3 gets an x of 0.750000, since
        // to_string writes six decimals.
        for (int i = 0; doc.size() < 10u * 1000 * 1000; ++i) {
            if (i) doc += ",";
            doc += "{\"id\": " + std::to_string(i) + ", \"name\": \"item number " + std::to_string(i) +
                   "\", \"x\": " + std::to_string(i * 0.25) + ", \"ok\": true, \"tags\": [\"red\", \"blue\", 3]}";
        }
        doc += "] }";
    }
    return doc;
}

void BM_JsonDecode10MB(benchmark::State& state) {
    RValue text = Text(Document());
    for (auto _ : state) {
        RValue map = Call("json_decode", {text});
        benchmark::DoNotOptimize(map.val);
        state.PauseTiming();
        // Every decode leaves a full tree of maps and lists behind. Freeing it here, with the
        // clock stopped, keeps memory from growing with the iteration count and keeps the cleanup
        // out of the rate.
        DS_FreeAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Document().size()));
    RValue_Free(&text);
}
BENCHMARK(BM_JsonDecode10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonEncode10MB(benchmark::State& state) {
    RValue text = Text(Document());
    RValue map = Call("json_decode", {text});
    size_t bytes = 0;
    for (auto _ : state) {
        RValue out = Call("json_encode", {map});
        bytes = RValue_GetStringText(&out) ? std::string(RValue_GetStringText(&out)).size() : 0;
        RValue_Free(&out);
    }
    // Uses the length of the last output for every iteration, which holds because the same
    // unchanged map is encoded each time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    DS_FreeAll();
    RValue_Free(&text);
}
BENCHMARK(BM_JsonEncode10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration: json_encode of a chain of N maps, each holding the next
// through ds_map_add_map. With the guard a set and the tree built on a work
// list the cost per level stays flat from 5,000 to 10,000 levels (and at
// 100,000, which no longer overflows the stack).
void BM_JsonEncodeNestedMaps(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    DS_FreeAll();
    const RValue root = Call("ds_map_create", {});
    RValue map = root;
    RValue key = Text("k");
    // Starts at 1 because root is already the first level: 5,000 levels take 4,999 links. root
    // stays at the top for the encode while map moves down to the innermost one.
    for (int i = 1; i < levels; ++i) {
        const RValue inner = Call("ds_map_create", {});
        RValue r = Call("ds_map_add_map", {map, key, inner});
        RValue_Free(&r);
        map = inner;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        RValue out = Call("json_encode", {root});
        bytes = std::string(RValue_GetStringText(&out)).size();
        RValue_Free(&out);
    }
    // The rate is levels times iterations over elapsed time, and kInvert turns it into seconds per
    // level: 10,000 levels encoded in 5 ms show as 500 ns.
    state.counters["per_level"] =
        benchmark::Counter(levels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["output_KB"] = static_cast<double>(bytes) / 1e3;
    RValue_Free(&key);
    DS_FreeAll();
}
BENCHMARK(BM_JsonEncodeNestedMaps)->Arg(5000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kEntries = 100000;

RValue FilledMap() {
    RValue map = Call("ds_map_create", {});
    for (int i = 0; i < kEntries; ++i) {
        RValue key = Text("key_" + std::to_string(i));
        // Odd entries hold reals and even ones strings, so entry 3 is 1.5 and entry 4 is "value
        // 4".
        RValue value = i % 2 ? Real(i * 0.5) : Text("value " + std::to_string(i));
        RValue r = Call("ds_map_add", {map, key, value});
        RValue_Free(&key);
        RValue_Free(&value);
        RValue_Free(&r);
    }
    return map;
}

void BM_MapWrite100k(benchmark::State& state) {
    RValue map = FilledMap();
    size_t bytes = 0;
    for (auto _ : state) {
        RValue out = Call("ds_map_write", {map});
        bytes = std::string(RValue_GetStringText(&out)).size();
        RValue_Free(&out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
    DS_FreeAll();
}
BENCHMARK(BM_MapWrite100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapRead100k(benchmark::State& state) {
    RValue map = FilledMap();
    RValue text = Call("ds_map_write", {map});
    // Created once, so from the second iteration on each read goes into a map that has already
    // been read into.
    RValue target = Call("ds_map_create", {});
    const size_t bytes = std::string(RValue_GetStringText(&text)).size();
    for (auto _ : state) {
        RValue r = Call("ds_map_read", {target, text});
        RValue_Free(&r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
    RValue_Free(&text);
    DS_FreeAll();
}
BENCHMARK(BM_MapRead100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
