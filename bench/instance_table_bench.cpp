// The tables every instance passes through: the instance-id map (filing,
// looking up and taking out instances by id) and the pending list of
// changed instances (many queued and then destroyed in one step). Figures
// are per whole pass over n instances.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/object/instance.h"
#include "runner/object/object.h"

namespace {

struct Instances {
    explicit Instances(int n) {
        Object_Init();
        Instance_SetSlotCount(16);
        Object_Insert(new CObject(0));
        for (int i = 0; i < n; ++i) all.push_back(new CInstance(0, 0, 100000 + i, 0, true));
    }
    ~Instances() {
        for (CInstance* inst : all) {
            Instance_Unregister(inst);
            delete inst;
        }
        Instance_DeleteAll();
        Object_FreeAll();
    }
    std::vector<CInstance*> all;
};

// Files n instances, then takes them out again in the same order.
void BM_IdMapInsertRemove(benchmark::State& state) {
    Instances set(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (CInstance* inst : set.all) Instance_Register(inst);
        for (CInstance* inst : set.all) Instance_Unregister(inst);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdMapInsertRemove)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Looks up every id once with n instances filed.
void BM_IdMapLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Instances set(n);
    for (CInstance* inst : set.all) Instance_Register(inst);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(Instance_Lookup(100000 + i));
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (CInstance* inst : set.all) Instance_Unregister(inst);
}
BENCHMARK(BM_IdMapLookup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n instances changed to another object in one stage, then destroyed before
// the lists catch up: each leaves the pending list, oldest first.
void BM_PendingChangedRemove(benchmark::State& state) {
    Instances set(static_cast<int>(state.range(0)));
    PendingInstances& pending = Instance_PendingChanged();
    for (auto _ : state) {
        for (CInstance* inst : set.all) pending.Add(inst);
        for (CInstance* inst : set.all) pending.Remove(inst);
        pending.Clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PendingChangedRemove)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
