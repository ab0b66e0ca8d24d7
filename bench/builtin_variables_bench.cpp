// Builtin-variable reads and writes by id through the registry, as compiled
// game code makes them every frame: x, speed and alarm[i].
#include <benchmark/benchmark.h>

#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/variable_access.h"
#include "runner/room/builtin_variables.h"

namespace {

// Times Variable_GetValue and Variable_SetValue on one instance of object 0. Read and Write each
// build a Scene, which sets up the registry afresh, and look the name up once before the loop, so
// only the access by id is timed. The object must be inserted before the instance that names it,
// and the teardown runs the other way: instances, objects, then the registry.
struct Scene {
    Scene() {
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
        Object_Init();
        Instance_SetSlotCount(16);
        Object_Insert(new CObject(0));
        self = new CInstance(0, 0, 100000, 0, true);
        Instance_Register(self);
    }
    ~Scene() {
        Instance_DeleteAll();
        Object_FreeAll();
        Variable_BuiltIn_Free();
    }
    CInstance* self;
};

void Read(benchmark::State& state, const char* name, bool indexed) {
    Scene scene;
    const int id = Variable_BuiltIn_Find(name);
    RValue out{};
    int32_t i = 0;
    for (auto _ : state) {
        // The index goes round 0 to 7, so i = 8 reads alarm[0] again; INT32_MIN stands for no
        // index.
        Variable_GetValue(scene.self, id, indexed ? (i++ & 7) : INT32_MIN, &out);
        benchmark::DoNotOptimize(out.val);
    }
}

void Write(benchmark::State& state, const char* name, bool indexed) {
    Scene scene;
    const int id = Variable_BuiltIn_Find(name);
    RValue v{};
    int32_t i = 0;
    for (auto _ : state) {
        // The value changes from one write to the next, and setting it is part of the measured
        // time. For alarm, i = 9 stores 9 in alarm[1].
        RValue_SetReal(&v, double(i & 63));
        Variable_SetValue(scene.self, id, indexed ? (i & 7) : INT32_MIN, &v);
        ++i;
        benchmark::ClobberMemory();
    }
}

void BM_ReadX(benchmark::State& s) { Read(s, "x", false); }
void BM_WriteX(benchmark::State& s) { Write(s, "x", false); }
void BM_ReadSpeed(benchmark::State& s) { Read(s, "speed", false); }
void BM_WriteSpeed(benchmark::State& s) { Write(s, "speed", false); }
void BM_ReadAlarm(benchmark::State& s) { Read(s, "alarm", true); }
void BM_WriteAlarm(benchmark::State& s) { Write(s, "alarm", true); }
BENCHMARK(BM_ReadX);
BENCHMARK(BM_WriteX);
BENCHMARK(BM_ReadSpeed);
BENCHMARK(BM_WriteSpeed);
BENCHMARK(BM_ReadAlarm);
BENCHMARK(BM_WriteAlarm);

}  // namespace
