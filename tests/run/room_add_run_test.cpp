// Rooms made and filled while the game runs: a room from room_add with
// instances from room_instance_add is entered like any other, and the added
// instances run their create events but no creation code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run/room_run_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_commands.h"

namespace roomtest {
namespace {

double CallBuiltin(const char* name, std::initializer_list<double> arguments) {
    std::vector<RValue> args;
    for (double d : arguments) {
        RValue v{};
        RValue_SetReal(&v, d);
        args.push_back(v);
    }
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    int index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    if (index >= 0) Function_CallByIndex(nullptr, nullptr, &out, int(args.size()), index, pointers.data());
    const double value = out.val;
    RValue_Free(&out);
    return value;
}

bool Has(const Trace& t, const std::string& line) { return std::find(t.begin(), t.end(), line) != t.end(); }
bool HasPrefix(const Trace& t, const std::string& prefix) {
    return std::any_of(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

class RoomAddRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.loaded); }
    void Frames(int n) {
        for (int i = 0; i < n && g_Run.running == 1; ++i) Run_Frame();
    }
    FakeTime time;
    Game game;
};

TEST_F(RoomAddRun, AnAddedRoomIsEnteredWithItsAddedInstances) {
    StartFirstRoom();
    game.Take();
    const int room = int(CallBuiltin("room_add", {}));
    EXPECT_EQ(room, 2);
    const double first = CallBuiltin("room_instance_add", {double(room), 12.9, -5.7, kPlain});
    const double second = CallBuiltin("room_instance_add", {double(room), 30, 40, kGrand});
    EXPECT_EQ(second, first + 1);
    Command_GotoRoom(room);
    Frames(1);
    ASSERT_EQ(Room_CurrentIndex(), room);
    const Trace t = game.Take();
    const int a = int(first), b = int(second);
    EXPECT_TRUE(Has(t, "0.0 obj_plain obj_plain " + std::to_string(a)));
    EXPECT_TRUE(Has(t, "0.0 obj_grand obj_grand " + std::to_string(b)));
    EXPECT_FALSE(HasPrefix(t, "cc ")) << "no creation code runs";
    const CInstance* i = Instance_Lookup(a);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->x, 12.0f);  // truncated toward zero
    EXPECT_EQ(i->y, -5.0f);
    EXPECT_EQ(i->image_alpha, 1.0f);
    EXPECT_EQ(Room_Current()->m_active.count, 2 + 1);  // and the persistent keeper
}

// room_first's placed plain instance has a creation code; an instance added
// to the same template must not run it (nor any other slot's code).
TEST_F(RoomAddRun, AnInstanceAddedToALoadedRoomRunsNoCreationCode) {
    const double id = CallBuiltin("room_instance_add", {0, 50, 60, kPlain});
    StartFirstRoom();
    const Trace t = game.Take();
    EXPECT_TRUE(Has(t, "0.0 obj_plain obj_plain " + std::to_string(int(id))));
    EXPECT_FALSE(Has(t, "cc " + std::to_string(int(id))));
    EXPECT_TRUE(Has(t, "cc 100002"));  // the placed one keeps its own
}

// A duplicate shares the records made before it and keeps its own later ones;
// both outlive the template they came from.
TEST_F(RoomAddRun, ADuplicateKeepsItsRecordsWhenTheSourceIsReplaced) {
    const int room = int(CallBuiltin("room_add", {}));
    const double kept = CallBuiltin("room_instance_add", {double(room), 1, 1, kPlain});
    const int copy = int(CallBuiltin("room_duplicate", {double(room)}));
    CallBuiltin("room_instance_add", {double(room), 2, 2, kPlain});
    const double own = CallBuiltin("room_instance_add", {double(copy), 3, 3, kGrand});
    CallBuiltin("room_assign", {double(room), 1});  // the source's template is replaced
    EXPECT_EQ(Room_Template(copy)->m_instanceRecords.size(), 2u);
    StartFirstRoom();
    Command_GotoRoom(copy);
    Frames(1);
    ASSERT_EQ(Room_CurrentIndex(), copy);
    ASSERT_NE(Instance_Lookup(int(kept)), nullptr);
    EXPECT_EQ(Instance_Lookup(int(kept))->x, 1.0f);
    ASSERT_NE(Instance_Lookup(int(own)), nullptr);
    EXPECT_EQ(Instance_Lookup(int(own))->x, 3.0f);
}

}  // namespace
}  // namespace roomtest
