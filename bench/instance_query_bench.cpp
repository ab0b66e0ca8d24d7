// The place tests and stepping to contact through the builtins, as the game
// calls them: a self among 10, 100 and 1,000 solid instances that it does
// not meet (the whole list is walked), and a step to a wall.
#include <benchmark/benchmark.h>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/room/room_services.h"
#include "runner/run/room_switch.h"
#include "runner/sprite/sprite_table.h"

namespace {

// Objects 0 (the mover) and 1 (solid blocks), 16 x 16 boxes, a current room.
class Scene {
public:
    explicit Scene(int blocks) {
        Object_Init();
        Instance_SetSlotCount(16);
        Room_SetLastInstanceID(100000);
        for (int o = 0; o < 2; ++o) Object_Insert(new CObject(o));
        const int sprite = Sprite_AddEmpty();
        CSprite* s = Sprite_Data(sprite);
        s->m_bbox = {0, 0, 15, 15};
        s->m_frameCount = 1;
        room = new CRoom();
        room->m_width = room->m_height = 4000;
        Room_SetCurrent(room);
        for (int k = 0; k < blocks; ++k) {
            CInstance* b = room->AddInstance(float(100 + (k % 100) * 20), float(100 + (k / 100) * 20), 1);
            b->SetSpriteIndex(sprite);
            b->solid = 1;
        }
        self = room->AddInstance(0, 0, 0);
        self->SetSpriteIndex(sprite);
        int index = -1;
        if (!Function_Find("place_meeting", &index)) Game_RegisterFunctions();
    }
    ~Scene() {
        Room_SetCurrent(nullptr);
        delete room;
        Instance_DeleteAll();
        Object_FreeAll();
        Sprite_Reset();
    }

    double Call(const char* name, std::initializer_list<double> values) {
        int index = -1;
        Function_Find(name, &index);
        RValue args[4];
        RValue* p[4];
        int n = 0;
        for (double v : values) {
            RValue_SetReal(&args[n], v);
            p[n] = &args[n];
            ++n;
        }
        RValue out{};
        Function_CallByIndex(self, nullptr, &out, n, index, p);
        return out.val;
    }

    CRoom* room;
    CInstance* self;
};

void BM_PlaceMeeting(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(scene.Call("place_meeting", {40, 40, 1}));
}
BENCHMARK(BM_PlaceMeeting)->Arg(10)->Arg(100)->Arg(1000)->ArgName("instances")->UseRealTime();

void BM_PlaceFree(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(scene.Call("place_free", {40, 40}));
}
BENCHMARK(BM_PlaceFree)->Arg(10)->Arg(100)->Arg(1000)->ArgName("instances")->UseRealTime();

// Eight steps to the first block, among 100 instances.
void BM_MoveContactSolid(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.self->SetPosition(76, 100);
        scene.Call("move_contact_solid", {0, 0});
        benchmark::DoNotOptimize(scene.self->x);
    }
}
BENCHMARK(BM_MoveContactSolid)->Arg(100)->ArgName("instances")->UseRealTime();

}  // namespace
