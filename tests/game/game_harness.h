// The game test harness: a room of plomwick's own objects written with our
// writer (tools/game_room.h), bound to plomwick's compiled entries.
//
//   GameRoom room;
//   const int32_t wall = room.Place("oWall", 64, 64);  // before Start
//   room.Start();                                      // load, preset inControl, showNodes, roomDesign; start
//   room.Frames(2);
//   EXPECT_EQ(room.Get(wall, "image_index"), 1);
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/game_descriptor.h"
#include "game/qbl.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/object/instance.h"
#include "tools/game_room.h"

namespace game_test {

class GameRoom : public qbw::GameRoom {
public:
    explicit GameRoom(CompiledGameFillFn fill = Game_FillDescriptor) : qbw::GameRoom(fill) {}
    int32_t Place(const std::string& object, int32_t x, int32_t y, float scaleX = 1, float scaleY = 1) {
        const int32_t id = qbw::GameRoom::Place(object, x, y, scaleX, scaleY);
        EXPECT_GT(id, 0) << object;
        return id;
    }
    void Start() {
        std::string error;
        ASSERT_TRUE(qbw::GameRoom::Start(&error)) << error;
    }
};

// A runtime error's report goes to standard error, where a death test reads it.
inline void ReportErrorsOnStderr() {
    g_Launch.headless = false;
    g_Launch.errorDialogs = true;
    ErrorReport_Hooks().showErrorDialog = [](const char* text, bool) {
        std::fprintf(stderr, "%s", text);
        return 0;
    };
}

// A builtin called by name with real arguments for one instance; its result as a real.
inline double CallByName(GameRoom& room, int32_t id, const char* name, std::vector<double> args) {
    int index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue> values;
    std::vector<RValue*> pointers;
    for (double a : args) values.push_back(qbl::RealValue(a));
    for (RValue& v : values) pointers.push_back(&v);
    RValue result{};
    CInstance* inst = room.Instance(id);
    Function_CallByIndex(inst, inst, &result, static_cast<int>(args.size()), index, pointers.data());
    const double d = RValue_ToReal(&result);
    RValue_Free(&result);
    return d;
}

// The instances of an object (not its children) not marked for removal, in the runner's order.
inline std::vector<CInstance*> LiveInstancesOf(const char* object) {
    struct Walk {
        int object;
        std::vector<CInstance*> found;
    } walk{GameRoom::ObjectIndex(object), {}};
    Instance_ForEach(
        [](CInstance* inst, void* context) {
            auto* w = static_cast<Walk*>(context);
            if (inst->object_index == w->object && !inst->marked) w->found.push_back(inst);
        },
        &walk);
    return walk.found;
}

}  // namespace game_test
