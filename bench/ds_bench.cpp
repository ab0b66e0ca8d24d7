// Per-operation cost of the ds_* builtins as scripts call them (through the
// registry), and the memory an empty map takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_table.h"

namespace {

RValue Real(double d) { return RValue{{d}, 0, VALUE_REAL}; }

// The first call registers the ds_* functions, and the static flag keeps later calls from doing it
// again. The name must be a registered one, because the index found goes straight to
// Function_Record.
BuiltinFunction Builtin(const char* name) {
    static bool registered = false;
    if (!registered) {
        DS_RegisterFunctions();
        registered = true;
    }
    int index = -1;
    Function_Find(name, &index);
    return Function_Record(index)->function;
}

// The arguments come by value, so the builtin works on an array that lasts only for the call. The
// result starts undefined, which is what the caller sees if the builtin sets nothing; a string in
// it is the caller's to free, as BM_MapIterate does.
RValue Call(BuiltinFunction f, std::vector<RValue> args) {
    RValue result = {{0.0}, 0, VALUE_UNDEFINED};
    f(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

constexpr int kKeys = 1000000;

// Seconds per operation (shown with an SI prefix: "350n" is 350 ns).
void PerOperation(benchmark::State& state, const char* name, double operationsPerIteration) {
    // The library multiplies the count by the iterations, divides by the time and, with kInvert,
    // turns the rate over. Three iterations of 1,000,000 operations in 1.05 s make 2.86 million
    // per second, shown as 350n.
    state.counters[name] = benchmark::Counter(operationsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

// Built on first use and kept until the process ends. The benchmarks share these strings, so none
// of them may free one, and each makes its first call outside timed code.
std::vector<RValue>& Keys() {
    static std::vector<RValue> keys;
    if (keys.empty()) {
        keys.resize(kKeys);
        for (int i = 0; i < kKeys; ++i) {
            keys[i] = RValue{{0.0}, 0, VALUE_UNDEFINED};
            // The product needs 64 bits: the last one, 999,999 * 7919 = 7,918,992,081, does not
            // fit a 32-bit int. Different i give different products, so no key occurs twice.
            RValue_SetString(&keys[i], ("key_" + std::to_string(static_cast<int64_t>(i) * 7919)).c_str());
        }
    }
    return keys;
}

// One iteration: 10^6 ds_map_set of new string keys into an empty map.
void BM_MapSet(benchmark::State& state) {
    const BuiltinFunction set = Builtin("ds_map_set");
    std::vector<RValue>& keys = Keys();
    for (auto _ : state) {
        // Freeing the million entries of the iteration before is kept out of the time. The map has
        // to be made after DS_FreeAll, which would otherwise destroy it.
        state.PauseTiming();
        DS_FreeAll();
        const RValue map = Call(Builtin("ds_map_create"), {});
        state.ResumeTiming();
        // Filled once per iteration, so that the inner loop changes only the key and adds little
        // to the builtin's own cost.
        RValue args[3] = {map, {}, Real(1)};
        RValue result;
        for (int i = 0; i < kKeys; ++i) {
            args[1] = keys[i];
            set(&result, nullptr, nullptr, 3, args);
        }
    }
    PerOperation(state, "per_op", kKeys);
    DS_FreeAll();
}
// With the count fixed, the library does not rerun the benchmark, and its long untimed set-up, to
// find one.
BENCHMARK(BM_MapSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One iteration: 10^6 ds_map_find_value in a map of 10^6 string keys.
void BM_MapFind(benchmark::State& state) {
    const BuiltinFunction set = Builtin("ds_map_set");
    const BuiltinFunction find = Builtin("ds_map_find_value");
    std::vector<RValue>& keys = Keys();
    DS_FreeAll();
    const RValue map = Call(Builtin("ds_map_create"), {});
    RValue args[3] = {map, {}, Real(1)};
    RValue result;
    for (int i = 0; i < kKeys; ++i) {
        args[1] = keys[i];
        set(&result, nullptr, nullptr, 3, args);
    }
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kKeys; ++i) {
            // 31 shares no factor with 1,000,000, so an iteration looks up each key exactly once,
            // in an order unlike that of insertion: i = 32,259 gives 1,000,029 and so key 29. The
            // largest product, 30,999,969, fits an int.
            args[1] = keys[(i * 31) % kKeys];
            find(&result, nullptr, nullptr, 2, args);
            sum += result.val;
        }
    }
    // Marks the sum as used, so that the compiler cannot drop the additions that read the results.
    benchmark::DoNotOptimize(sum);
    PerOperation(state, "per_op", kKeys);
    DS_FreeAll();
}
BENCHMARK(BM_MapFind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One iteration: N ds_map_add of new string keys to a map made with
// ds_map_create(buckets): 1,048,576 buckets (runs kept sparse) and 65,536
// (runs kept in an array, most buckets empty). The cost per add stays flat
// from 20,000 to 40,000 keys.
void BM_MapAddManyBuckets(benchmark::State& state) {
    const BuiltinFunction add = Builtin("ds_map_add");
    // This count indexes Keys(), so a new Args line must keep it at or below kKeys.
    const int n = static_cast<int>(state.range(0));
    std::vector<RValue>& keys = Keys();
    for (auto _ : state) {
        state.PauseTiming();
        DS_FreeAll();
        // The map is made while the clock is paused, so whatever creation spends on a large bucket
        // count stays out of the cost per add.
        const RValue map = Call(Builtin("ds_map_create"), {Real(static_cast<double>(state.range(1)))});
        state.ResumeTiming();
        RValue args[3] = {map, {}, Real(1)};
        RValue result;
        for (int i = 0; i < n; ++i) {
            args[1] = keys[i];
            add(&result, nullptr, nullptr, 3, args);
        }
    }
    PerOperation(state, "per_op", n);
    DS_FreeAll();
}
BENCHMARK(BM_MapAddManyBuckets)
    ->Args({20000, 1048576})
    ->Args({40000, 1048576})
    ->Args({20000, 65536})
    ->Args({40000, 65536})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One iteration: ds_map_find_first, then ds_map_find_next through 10^5 keys.
void BM_MapIterate(benchmark::State& state) {
    const BuiltinFunction set = Builtin("ds_map_set");
    const BuiltinFunction next = Builtin("ds_map_find_next");
    const int n = static_cast<int>(state.range(0));
    DS_FreeAll();
    const RValue map = Call(Builtin("ds_map_create"), {});
    RValue args[3] = {map, {}, Real(1)};
    RValue result = {{0.0}, 0, VALUE_UNDEFINED};
    for (int i = 0; i < n; ++i) {
        // A second argument of 1 selects the reals 0 to n - 1 as keys, 0 the first n shared
        // strings.
        args[1] = state.range(1) ? Real(i) : Keys()[i];
        set(&result, nullptr, nullptr, 3, args);
    }
    for (auto _ : state) {
        RValue key = Call(Builtin("ds_map_find_first"), {map});
        while (key.kind != VALUE_UNDEFINED) {
            args[1] = key;
            next(&result, nullptr, nullptr, 2, args);
            // The old key is freed only after the call, which still reads it through args[1].
            RValue_Free(&key);
            key = result;
            // The key has just taken over what result held. Marking result undefined leaves a
            // string with one owner, so it is not freed twice. The walk ends when the builtin
            // answers undefined after the last key.
            result.kind = VALUE_UNDEFINED;
        }
    }
    PerOperation(state, "per_op", n);
    DS_FreeAll();
}
BENCHMARK(BM_MapIterate)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration: 10^6 ds_list_add of reals to a new list.
void BM_ListAdd(benchmark::State& state) {
    const BuiltinFunction add = Builtin("ds_list_add");
    for (auto _ : state) {
        state.PauseTiming();
        DS_FreeAll();
        // A new list each time makes the cost include growing from empty, not just writing into
        // space that is already there.
        const RValue list = Call(Builtin("ds_list_create"), {});
        state.ResumeTiming();
        RValue args[2] = {list, Real(0)};
        RValue result;
        for (int i = 0; i < kKeys; ++i) {
            args[1] = Real(i);
            add(&result, nullptr, nullptr, 2, args);
        }
    }
    PerOperation(state, "per_op", kKeys);
    DS_FreeAll();
}
BENCHMARK(BM_ListAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One iteration: 10^6 ds_list_find_value in a list of 10^6 reals.
void BM_ListRead(benchmark::State& state) {
    const BuiltinFunction add = Builtin("ds_list_add");
    const BuiltinFunction read = Builtin("ds_list_find_value");
    DS_FreeAll();
    const RValue list = Call(Builtin("ds_list_create"), {});
    RValue args[2] = {list, Real(0)};
    RValue result;
    for (int i = 0; i < kKeys; ++i) {
        args[1] = Real(i);
        add(&result, nullptr, nullptr, 2, args);
    }
    double sum = 0;
    for (auto _ : state) {
        // Reads go in index order. The values add up to 499,999,500,000 per iteration, which a
        // double holds exactly.
        for (int i = 0; i < kKeys; ++i) {
            args[1] = Real(i);
            read(&result, nullptr, nullptr, 2, args);
            sum += result.val;
        }
    }
    benchmark::DoNotOptimize(sum);
    PerOperation(state, "per_op", kKeys);
    DS_FreeAll();
}
BENCHMARK(BM_ListRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One iteration: ds_list_sort, ascending, of N seeded random reals (many
// equal) or texts. The cost per value grows with log N, not with N.
void BM_ListSort(benchmark::State& state) {
    const BuiltinFunction add = Builtin("ds_list_add");
    const BuiltinFunction sort = Builtin("ds_list_sort");
    const int n = static_cast<int>(state.range(0));
    // Declared outside the loop, so successive iterations sort different sequences, while each run
    // of the benchmark starts again from the same one.
    uint32_t seed = 12345;
    for (auto _ : state) {
        state.PauseTiming();
        DS_FreeAll();
        const RValue list = Call(Builtin("ds_list_create"), {});
        RValue args[2] = {list, Real(0)};
        RValue result;
        for (int i = 0; i < n; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on: the first step
            // turns 12345 into 87,628,868.
            seed = seed * 1664525u + 1013904223u;
            // The shift keeps the top 20 bits, so the reals lie between 0 and 1,048,575. The first
            // seed gives the real 21,393 or the text at index 628,868.
            args[1] = state.range(1) ? Keys()[seed % kKeys] : Real(static_cast<double>(seed >> 12));
            add(&result, nullptr, nullptr, 2, args);
        }
        state.ResumeTiming();
        Call(sort, {list, Real(1)});
    }
    PerOperation(state, "per_value", n);
    DS_FreeAll();
}
BENCHMARK(BM_ListSort)->ArgsProduct({{10000, 100000}, {0, 1}})->ArgNames({"values", "texts"})->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes each cell of a 1000 x 1000 grid and reads it straight back, running along x within each
// y. A write and its read count as one operation.
void BM_GridSetGet(benchmark::State& state) {
    const BuiltinFunction set = Builtin("ds_grid_set");
    const BuiltinFunction get = Builtin("ds_grid_get");
    DS_FreeAll();
    const RValue grid = Call(Builtin("ds_grid_create"), {Real(1000), Real(1000)});
    // Both builtins share this array: set takes all four entries, get only the grid, x and y.
    RValue args[4] = {grid, Real(0), Real(0), Real(1)};
    RValue result;
    double sum = 0;
    for (auto _ : state) {
        for (int y = 0; y < 1000; ++y) {
            for (int x = 0; x < 1000; ++x) {
                args[1] = Real(x);
                args[2] = Real(y);
                set(&result, nullptr, nullptr, 4, args);
                get(&result, nullptr, nullptr, 3, args);
                sum += result.val;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    PerOperation(state, "per_set_and_get", 1000000);
    DS_FreeAll();
}
BENCHMARK(BM_GridSetGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Heap bytes per empty map (structure and table slot).
void BM_EmptyMapMemory(benchmark::State& state) {
    // Looked up before the first heap reading, so that what registration allocates is not counted
    // as map memory.
    const BuiltinFunction create = Builtin("ds_map_create");
    for (auto _ : state) {
        DS_FreeAll();
        // Read after DS_FreeAll, so structures left by earlier benchmarks are gone. The figure
        // covers heap bytes in use, the allocator's own overhead per block included.
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 10000; ++i) Call(create, {});
        const size_t after = mallinfo2().uordblks;
        // Dividing over 10,000 maps spreads the growth of the shared table among them: a rise of
        // 1,600,000 bytes would read as 160 per map.
        state.counters["bytes_per_map"] = static_cast<double>(after - before) / 10000.0;
    }
    DS_FreeAll();
}
BENCHMARK(BM_EmptyMapMemory)->Iterations(1);

}  // namespace
