// Per-operation cost of what compiled game code does in every line:
// instance-variable reads and writes, builtin calls by index and `with` visits.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/object/compiled_calls.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

namespace {

constexpr int kVariables = 48;  // a busy object's own variables

struct Scene {
    explicit Scene(int instances) {
        Object_Init();
        Instance_SetSlotCount(600);
        Object_Insert(new CObject(0));
        Object_Insert(new CObject(1));
        self = new CInstance(0, 0, 100000, 1, true);
        Instance_Register(self);
        for (int i = 0; i < instances; ++i) {
            CInstance* inst = new CInstance(0, 0, 100001 + i, 0, true);
            Instance_Register(inst);
        }
        // Slots spread over the compiled game's numbering, as real code uses them.
        for (int v = 0; v < kVariables; ++v) {
            slots.push_back(v * 12 + 5);
            RValue_SetReal(&self->GetSlotRef(slots.back()), v);
        }
    }
    ~Scene() {
        Instance_DeleteAll();
        Object_FreeAll();
    }
    CInstance* self;
    std::vector<int> slots;
};

void BM_InstanceVariableRead(benchmark::State& state) {
    Scene scene(0);
    double sum = 0;
    size_t i = 0;
    for (auto _ : state) {
        sum += scene.self->GetSlotRef(scene.slots[i]).val;
        if (++i == scene.slots.size()) i = 0;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_InstanceVariableRead);

void BM_InstanceVariableWrite(benchmark::State& state) {
    Scene scene(0);
    double x = 0;
    size_t i = 0;
    for (auto _ : state) {
        RValue_SetReal(&scene.self->GetSlotRef(scene.slots[i]), x);
        x += 1;
        if (++i == scene.slots.size()) i = 0;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InstanceVariableWrite);

// A burst of instances made and destroyed, as a room's effects do: each
// writes a few of its variables (one a string) and reads one it never set.
// The game has some 650 instance-variable slots.
void BM_InstanceMakeAndDestroy(benchmark::State& state) {
    Object_Init();
    Instance_SetSlotCount(650);
    Object_Insert(new CObject(0));
    const int burst = int(state.range(0));
    std::vector<CInstance*> made(size_t(burst), nullptr);
    int32_t id = 200000;
    double sum = 0;
    for (auto _ : state) {
        for (CInstance*& inst : made) {
            inst = new CInstance(0, 0, id++, 0, true);
            for (int v = 0; v < 8; ++v) RValue_SetReal(&inst->GetSlotRef(v * 40 + 3), v);
            RValue_SetString(&inst->GetSlotRef(600), "a burst");
            sum += RValue_Kind(&inst->GetSlotRef(640));
        }
        for (CInstance* inst : made) delete inst;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * burst);
    Object_FreeAll();
}
BENCHMARK(BM_InstanceMakeAndDestroy)->Arg(64)->Arg(256);

void AddTwo(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    result->kind = VALUE_REAL;
    result->val = args[0].val + args[1].val;
}

void BM_BuiltinCallByIndex(benchmark::State& state) {
    Function_Add("bench_add_two", AddTwo, 2, false);
    int index = -1;
    Function_Find("bench_add_two", &index);
    RValue a{}, b{}, result{};
    a.val = 1;
    b.val = 2;
    RValue* args[] = {&a, &b};
    for (auto _ : state) {
        Function_CallByIndex(nullptr, nullptr, &result, 2, index, args);
        benchmark::DoNotOptimize(result);
    }
    Function_Free();
}
BENCHMARK(BM_BuiltinCallByIndex);

// Runs one with block the way compiled code does.
double RunWith(CInstance*& self, CInstance*& other, int32_t target) {
    double sum = 0;
    WithRecord record;
    if (With_Begin(&record, &self, &other, target) > 0) {
        do sum += self->x;
        while (With_Next(&record, &self));
    }
    With_End(&record, &self, &other);
    return sum;
}

// One with block over an object's instances; the figure is per visit.
void BM_WithVisitObject(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Scene scene(n);
    CInstance* self = scene.self;
    CInstance* other = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(RunWith(self, other, 0));
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_visit"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WithVisitObject)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// A with block over one instance id (the common `with (other)` form).
void BM_WithVisitInstanceId(benchmark::State& state) {
    Scene scene(1);
    CInstance* self = scene.self;
    CInstance* other = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(RunWith(self, other, 100001));
}
BENCHMARK(BM_WithVisitInstanceId);

}  // namespace
