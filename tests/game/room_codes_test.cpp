// Room creation codes: each runs right after its instance's create event and
// before the next instance's, stores what its room's table gives (tags, door
// targets, links, designs, depths), and the saving finds the instances by
// those tags. Most tests enter the rooms of the game's own data file; the
// statement forms are also run on instances of a small written room.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/game_data_fixture.h"
#include "game/game_file_rooms.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/room_code_rows.h"
#include "game/rooms/creation_code.h"
#include "game/save_area.h"
#include "runner/core/launch_options.h"
#include "runner/core/stack_trace.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/live_rooms.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"
#include "tools/game_description.h"

namespace {

using game_test::GameRoom;
using game_test::RoomIndex;

// The text a variable holds ("" for none).
std::string TextOf(CInstance* inst, const CompiledVariableRef& var) {
    // The text is copied into `out` before RValue_Free, because the pointer RValue_GetStringText
    // gives belongs to `r` and must not be read once `r` is released. A variable that holds a
    // number also gives "", so a test that needs to tell an unset variable from a number asks
    // IsSet instead.
    RValue r = qbl::ValueOf(inst, var);
    const char* t = RValue_Kind(&r) == VALUE_STRING ? RValue_GetStringText(&r) : nullptr;
    std::string out = t ? t : "";
    RValue_Free(&r);
    return out;
}

// Instance_ForEach takes a callback and a context pointer, so the lambda captures nothing and
// reaches the vector through `context`. The result is a list gathered up front: the loops of the
// tests walk it and may look instances up by id without disturbing the walk.
std::vector<CInstance*> RoomInstances() {
    std::vector<CInstance*> found;
    Instance_ForEach(
        [](CInstance* inst, void* context) {
            // Instances with `marked` set are left out, so they count neither as carriers of a
            // code in CheckRows nor as doors or tagged instances in the route tests.
            if (!inst->marked) static_cast<std::vector<CInstance*>*>(context)->push_back(inst);
        },
        &found);
    return found;
}

// The instances whose place the layout chose itself (their turns and scales
// are held against the required placements by the placement test).
bool Authored(int32_t id) {
    // Built once, on the first call, from the description of all rooms, and only looked up
    // afterwards. The set holds bare ids without their room, so it relies on an instance id being
    // used in one room only.
    static const std::set<int32_t> ids = [] {
        std::set<int32_t> out;
        for (const qbw::RoomDesc& r : game_test::Description().rooms) {
            for (const qbw::InstanceDesc& i : r.instances) {
                if (i.authored) out.insert(i.id);
            }
        }
        return out;
    }();
    return ids.count(id) > 0;
}

// The instance ids of the current room in drawing order.
std::vector<int32_t> DrawingOrder() {
    // Walks the current room's active list from its head, so it shows the order the list has at
    // the moment of the call. A depth that has been stored but whose move is still queued does not
    // show here yet; the depth test below depends on that difference.
    std::vector<int32_t> ids;
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) ids.push_back(i->id);
    return ids;
}

// The game's data file, its set-up room run; the rooms are then entered directly.
class RoomCodes : public game_test::GameFileRooms {
protected:
    // Only rows whose room is named in `rooms` are checked, so a room added to a table must be
    // added to the caller's list too. The ASSERTs inside leave this method and not the test that
    // called it, which is why each caller has the call as its last statement.
    void CheckRows(const std::vector<room_rows::Row>& table, std::initializer_list<const char*> rooms);
};

// One room shows both halves of the order. The door and the dust show a code running after its own
// create: values the create gave are replaced or multiplied. The one-way wall shows the code
// running before later creates: were all creates run first and the codes after them, the wall
// would have copied the design while it was still the sewer's 0, and its image_index would not be
// 1.
TEST_F(RoomCodes, EachCodeRunsAfterItsCreateAndBeforeTheNextCreate) {
    Enter("rmGrassLand");
    // The controller's create set the design to its SEWER, then its code to its GRASS.
    EXPECT_EQ(room.Get(101297, "GRASS"), 1);
    EXPECT_EQ(room.Global("roomDesign"), 1);
    // The one-way wall, listed later, copied the design in its create.
    EXPECT_EQ(room.Get(101433, "image_index"), 1);
    // The door's create gave the defaults (no exit, its own room); its code overrode them.
    EXPECT_EQ(room.Get(101374, "doorIsExit"), 1);
    EXPECT_EQ(room.Get(101374, "doorDestinationRoom"), 11);
    // The dust's create gave 20 motes; the code doubled them.
    EXPECT_EQ(room.Get(101470, "particleCount"), 40);

    // The next room's controller sets the design back; no code there changes it.
    Enter("rmFirstRoom");
    // The global outlives the room change, so the 1 left by the grass room would still stand here
    // if the controller's create did not store the design anew. GRASS is 1, and the sewer design
    // read here is 0.
    EXPECT_EQ(room.Global("roomDesign"), 0);
}

TEST_F(RoomCodes, CodeNumbersBindToTheirEntriesAndOldexecRunsNone) {
    Enter("rmMainShaft");
    EXPECT_EQ(TextOf(At(100125), qbl::v::ID), "oDoor_startLeft");
    // Code 547 is bound to this crate and stores -1. Its neighbour 100176 is of the same kind but
    // has no code and reads -4, so the two lines together show that the binding goes by instance
    // and not by object.
    EXPECT_EQ(room.Get(100173, "depth"), -1);
    EXPECT_EQ(room.Get(100176, "depth"), -4) << "a crate without code keeps its object's depth";
    EXPECT_FALSE(room.IsSet(100176, "ID"));

    // The switch is a global of the whole process. It is off just while the room is entered, which
    // is when creates and codes run, and goes back on before the first check, so that a failing
    // check cannot leave it off for the tests that run after this one.
    g_Launch.newCodeExecutor = false;
    Enter("rmGrassLand");
    g_Launch.newCodeExecutor = true;
    EXPECT_FALSE(room.IsSet(101374, "ID"));
    // This is more than the code being skipped: doorIsExit has a default from the door's create,
    // and even that is unset here, so with the switch off the create has not run either.
    EXPECT_FALSE(room.IsSet(101374, "doorIsExit"));
    // The wall's row (code 679) would have stored -1; -3 is what it has without its code.
    EXPECT_EQ(room.Get(101433, "depth"), -3);
}

// Values the rooms' tables give, one or two per kind of statement.
TEST_F(RoomCodes, TheCodesStoreTheirTablesValues) {
    // The values are compared with ==, which holds because the fractions used are exact in binary:
    // 0.0625 is 1/16, 0.25 is 1/4. Some rows name variables that the instance's code does not
    // store, to show that the code leaves them alone: code 683 stores just doX = 0 on 101471, so
    // its doY must still read 1, and on 101472 it is the other way round.
    const struct {
        const char* room;
        int32_t id;
        const char* var;
        double value;
    } kReals[] = {
        {"rmMainShaft", 100125, "doorDestinationRoom", 4},
        {"rmMainShaft", 100125, "doorDestinationX", 848},
        {"rmMainShaft", 100125, "doorDestinationY", 608},
        {"rmMainShaft", 100125, "doorAlwaysSave", 1},
        {"rmMainShaft", 100204, "targetFloor", 3},
        {"rmMainShaft", 100204, "myDesign", 2},
        {"rmMainShaft", 100284, "currentFloor", 2},
        {"rmMainShaft", 100361, "depth", -6},
        {"rmMainShaft", 100365, "LockCol", 0},
        {"rmMainShaft", 100365, "lockLocked", 1},
        {"rmMainShaft", 100377, "LockCol", 2},
        {"rmMainShaft", 100367, "targetTrigger", 100285},
        {"rmMainShaft", 100366, "targetTrigger", 100367},
        {"rmFirstRoom", 100593, "doorIsExit", 0},
        {"rmFirstRoom", 100619, "camWeightX", 0.5},
        {"rmSecondRoom", 100705, "triggerActiveMaxTicks", 30},
        {"rmSecondRoom", 100713, "startActive", 1},
        {"rmSecondRoom", 100726, "camOffX", 128},
        {"rmSewerExt", 101115, "camWeightY", 0.25},
        {"rmSewerBonus", 101229, "unitDoSave", 0},
        {"rmSewerBonus", 101285, "LockCol", 0},
        {"rmSewerBonus", 101285, "lockLocked", 0},
        {"rmSewerBonus", 101285, "doorDestinationY", 3040},
        {"rmGrassLand", 101433, "depth", -1},
        {"rmGrassLand", 101435, "depth", -2},
        {"rmGrassLand", 101471, "doX", 0},
        {"rmGrassLand", 101471, "doY", 1},
        {"rmGrassLand", 101472, "doY", 0},
        // The placed scales of the records.
        {"rmMainShaft", 100361, "image_yscale", 0.0625},
        {"rmSewerBonus", 101277, "image_xscale", 5},
        {"rmSewerBonus", 101280, "image_yscale", 8},
    };
    // Full tags as a save knows them: the object's name, an underscore and the suffix of the row.
    // Suffix "1" on an oSpiderWeb gives "oSpiderWeb_1", so the same suffix can serve instances of
    // different objects in one room.
    const struct {
        const char* room;
        int32_t id;
        const char* tag;
    } kTags[] = {
        {"rmMainShaft", 100365, "oKeyDoor_REDDOOR"}, {"rmMainShaft", 100367, "oTriggerLockOn_2HalfLock"},
        {"rmMainShaft", 100483, "oSpiderWeb_1"},     {"rmFirstRoom", 100574, "oControlBlock_4"},
        {"rmThirdRoom", 101001, "oBunny_thistle"},   {"rmSewerExt", 101056, "oControlBlockPushOnly_1"},
        {"rmGrassLand", 101409, "oBunny_Clovermop"}, {"rmGrassLand", 101348, "oControlBlockNoGrav_2"},
    };
    // Each room is entered once and both tables are then searched for its rows. A row whose room
    // is not in this list would be passed over without a failure, so a new room in kReals or kTags
    // has to be named here as well.
    for (const char* name :
         {"rmMainShaft", "rmFirstRoom", "rmSecondRoom", "rmThirdRoom", "rmSewerExt", "rmSewerBonus", "rmGrassLand"}) {
        Enter(name);
        for (const auto& r : kReals) {
            if (std::string(r.room) == name) {
                EXPECT_EQ(room.Get(r.id, r.var), r.value) << name << " " << r.id << " " << r.var;
            }
        }
        for (const auto& t : kTags) {
            if (std::string(t.room) == name) {
                EXPECT_EQ(TextOf(At(t.id), qbl::v::ID), t.tag) << name << " " << t.id;
            }
        }
    }
}

}  // namespace

namespace room_rows {

// The table is a function-local static, built on the first call and shared by reference
// afterwards. Rows stand in code order without a gap, as the test of the first rooms requires.
// Stores keep the order of the code, and a variable may be listed twice, as doorAlwaysSave is in
// 583. An instance is known by its id and not by its place: 100646 and 100714 are both an
// oTriggerLockBlock at 528, 336, each with a row of its own.
const std::vector<Row>& FirstRooms() {
    // clang-format off
    static const std::vector<Row> kRows = {
        {542, "rmMainShaft", 100125, "oDoor", 768, 3712, {Tag("startLeft"), Is("doorDestinationRoom", 4),
            Is("doorDestinationX", 848), Is("doorDestinationY", 608), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {543, "rmMainShaft", 100140, "oControlBlockPushOnly", 976, 3792, {Tag("1")}},
        {544, "rmMainShaft", 100156, "oDoor", 800, 3424, {Tag("4Left"), Is("doorDestinationRoom", 8),
            Is("doorDestinationX", 752), Is("doorDestinationY", 544), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {545, "rmMainShaft", 100157, "oDoor", 1280, 3040, {Tag("3Right"), Is("doorDestinationRoom", 10),
            Is("doorDestinationX", 128), Is("doorDestinationY", 768), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {546, "rmMainShaft", 100158, "oDoor", 768, 1888, {Tag("1Left"), Is("doorDestinationRoom", 27),
            Is("doorDestinationX", 624), Is("doorDestinationY", 672), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {547, "rmMainShaft", 100173, "oWallCrate", 1120, 3792, {Is("depth", -1)}},
        {548, "rmMainShaft", 100174, "oWallCrate", 1152, 3792, {Is("depth", -1)}},
        {549, "rmMainShaft", 100175, "oWallCrate", 896, 3792, {Is("depth", -1)}},
        {550, "rmMainShaft", 100188, "oDoor", 1232, 3712, {Tag("startRight"), Is("doorDestinationRoom", 7),
            Is("doorDestinationX", 432), Is("doorDestinationY", 384), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {551, "rmMainShaft", 100202, "oTriggerElevatorButton", 880, 3424, {Is("targetFloor", 0)}},
        {552, "rmMainShaft", 100203, "oTriggerElevatorButton", 1200, 3040, {Is("targetFloor", 1)}},
        {553, "rmMainShaft", 100204, "oTriggerElevatorButton", 880, 2272, {Is("targetFloor", 3), Is("myDesign", 2)}},
        {554, "rmMainShaft", 100205, "oTriggerElevatorButton", 1168, 2272, {Is("targetFloor", 3), Is("myDesign", 1)}},
        {555, "rmMainShaft", 100206, "oTriggerElevatorButton", 880, 1888, {Is("targetFloor", 4), Is("myDesign", 2)}},
        {556, "rmMainShaft", 100207, "oTriggerElevatorButton", 1168, 1888, {Is("targetFloor", 4), Is("myDesign", 2)}},
        {557, "rmMainShaft", 100260, "oDoor", 1312, 2656, {Tag("2HalfRight"), Is("doorDestinationRoom", 18),
            Is("doorDestinationX", 336), Is("doorDestinationY", 576), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {558, "rmMainShaft", 100261, "oDoor", 736, 2656, {Tag("2HalfLeft"), Is("doorDestinationRoom", 22),
            Is("doorDestinationX", 800), Is("doorDestinationY", 768), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {559, "rmMainShaft", 100262, "oDoor", 1280, 2272, {Tag("2Right"), Is("doorDestinationRoom", 17),
            Is("doorDestinationX", 224), Is("doorDestinationY", 608), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {560, "rmMainShaft", 100263, "oDoor", 768, 2272, {Tag("2Left"), Is("doorDestinationRoom", 20),
            Is("doorDestinationX", 880), Is("doorDestinationY", 768), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {561, "rmMainShaft", 100283, "oElevatorLight", 1072, 2992, {Is("currentFloor", 1)}},
        {562, "rmMainShaft", 100284, "oElevatorLight", 1200, 2608, {Is("currentFloor", 2)}},
        {563, "rmMainShaft", 100285, "oTriggerElevatorButton", 848, 2656, {Is("targetFloor", 2), Is("myDesign", 2)}},
        {564, "rmMainShaft", 100286, "oTriggerElevatorButton", 1200, 2656, {Is("targetFloor", 2), Is("myDesign", 1)}},
        {565, "rmMainShaft", 100287, "oElevatorLight", 1168, 2224, {Is("currentFloor", 3)}},
        {566, "rmMainShaft", 100288, "oElevatorLight", 880, 1840, {Is("currentFloor", 4)}},
        {567, "rmMainShaft", 100341, "oElevatorLight", 1024, 1824, {Is("currentFloor", 4)}},
        {568, "rmMainShaft", 100342, "oElevatorLight", 1168, 1840, {Is("currentFloor", 4)}},
        {569, "rmMainShaft", 100343, "oElevatorLight", 976, 1824, {Is("currentFloor", 4)}},
        {570, "rmMainShaft", 100344, "oElevatorLight", 1072, 1824, {Is("currentFloor", 4)}},
        {571, "rmMainShaft", 100345, "oElevatorLight", 976, 2224, {Is("currentFloor", 3)}},
        {572, "rmMainShaft", 100346, "oElevatorLight", 1024, 2224, {Is("currentFloor", 3)}},
        {573, "rmMainShaft", 100347, "oElevatorLight", 1072, 2224, {Is("currentFloor", 3)}},
        {574, "rmMainShaft", 100348, "oElevatorLight", 880, 2224, {Is("currentFloor", 3)}},
        {575, "rmMainShaft", 100349, "oElevatorLight", 976, 2608, {Is("currentFloor", 2)}},
        {576, "rmMainShaft", 100350, "oElevatorLight", 1024, 2608, {Is("currentFloor", 2)}},
        {577, "rmMainShaft", 100351, "oElevatorLight", 1072, 2608, {Is("currentFloor", 2)}},
        {578, "rmMainShaft", 100352, "oElevatorLight", 848, 2608, {Is("currentFloor", 2)}},
        {579, "rmMainShaft", 100353, "oElevatorLight", 1024, 2992, {Is("currentFloor", 1)}},
        {580, "rmMainShaft", 100354, "oElevatorLight", 976, 2992, {Is("currentFloor", 1)}},
        {581, "rmMainShaft", 100355, "oElevatorLight", 1200, 2992, {Is("currentFloor", 1)}},
        {582, "rmMainShaft", 100361, "oWater", 880, 3806, {Is("depth", -6)}},
        {583, "rmMainShaft", 100365, "oKeyDoor", 864, 3040, {Tag("REDDOOR"), Own("LockCol", "RED"),
            Is("doorAlwaysSave", 1), Is("doorDestinationRoom", 9), Is("doorDestinationX", 512),
            Is("doorDestinationY", 736), Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {584, "rmMainShaft", 100366, "oTriggerLockBlock", 896, 2640, {Link(100367, "oTriggerLockOn", 1016, 2560)}},
        {585, "rmMainShaft", 100367, "oTriggerLockOn", 1016, 2560, {Tag("2HalfLock"),
            Link(100285, "oTriggerElevatorButton", 848, 2656)}},
        {586, "rmMainShaft", 100368, "oTriggerLockBlock", 896, 2608, {Link(100367, "oTriggerLockOn", 1016, 2560)}},
        {587, "rmMainShaft", 100369, "oTriggerLockBlock", 1152, 2640, {Link(100367, "oTriggerLockOn", 1016, 2560)}},
        {588, "rmMainShaft", 100370, "oTriggerLockBlock", 1152, 2576, {Link(100367, "oTriggerLockOn", 1016, 2560)}},
        {589, "rmMainShaft", 100371, "oTriggerLockBlock", 1152, 2608, {Link(100367, "oTriggerLockOn", 1016, 2560)}},
        {590, "rmMainShaft", 100372, "oTriggerLockBlock", 896, 2576, {Link(100367, "oTriggerLockOn", 1016, 2560)}},
        {591, "rmMainShaft", 100377, "oKeyDoor", 1264, 1888, {Tag("BLUEDOOR"), Own("LockCol", "BLUE"),
            Is("doorDestinationRoom", 29), Is("doorDestinationX", 528), Is("doorDestinationY", 672),
            Is("doorAlwaysSave", 1), Is("doorIsExit", 1)}},
        {592, "rmMainShaft", 100378, "oControlBlockPushOnly", 1184, 3696, {Tag("2")}},
        {593, "rmMainShaft", 100483, "oSpiderWeb", 688, 2560, {Tag("1")}},
        {594, "rmFirstRoom", 100507, "oControlBlock", 720, 624, {Tag("1")}},
        {595, "rmFirstRoom", 100549, "oControlBlockPushOnly", 528, 656, {Tag("1")}},
        {596, "rmFirstRoom", 100574, "oControlBlock", 592, 336, {Tag("4")}},
        {597, "rmFirstRoom", 100579, "oControlBlock", 464, 336, {Tag("3")}},
        {598, "rmFirstRoom", 100592, "oDoor", 336, 608, {Tag("2"), Is("doorDestinationRoom", 5),
            Is("doorDestinationX", 880), Is("doorDestinationY", 320), Is("doorIsExit", 1)}},
        {599, "rmFirstRoom", 100593, "oDoor", 848, 608, {Tag("1"), Is("doorDestinationRoom", 3),
            Is("doorDestinationX", 768), Is("doorDestinationY", 3712), Is("doorIsExit", 0)}},
        {600, "rmFirstRoom", 100594, "oDoor", 688, 320, {Tag("3"), Is("doorDestinationRoom", 8),
            Is("doorDestinationX", 240), Is("doorDestinationY", 640), Is("doorIsExit", 1)}},
        {601, "rmFirstRoom", 100614, "oControlBlock", 720, 496, {Tag("2")}},
        {602, "rmFirstRoom", 100618, "oSuperSecret", 504, 520, {Tag("1")}},
        {603, "rmFirstRoom", 100619, "oCameraTarget", 512, 592, {Is("camWeightX", 0.5), Is("camWeightY", 1)}},
        {604, "rmSecondRoom", 100640, "oTriggerLockBlock", 720, 272, {Link(100705, "oTriggerTimer", 736, 288)}},
        {605, "rmSecondRoom", 100644, "oControlBlockPushOnly", 368, 496, {Tag("3")}},
        {606, "rmSecondRoom", 100645, "oTriggerLockBlock", 592, 496, {Link(100643, "oTriggerButton", 416, 512)}},
        {607, "rmSecondRoom", 100646, "oTriggerLockBlock", 528, 336, {Link(100632, "oTriggerButton", 384, 352)}},
        {608, "rmSecondRoom", 100647, "oTriggerLockBlock", 496, 336, {Link(100632, "oTriggerButton", 384, 352)}},
        {609, "rmSecondRoom", 100648, "oTriggerLockBlock", 560, 336, {Link(100632, "oTriggerButton", 384, 352)}},
        {610, "rmSecondRoom", 100649, "oDoor", 880, 320, {Tag("1"), Is("doorDestinationRoom", 4),
            Is("doorDestinationX", 336), Is("doorDestinationY", 608), Is("doorIsExit", 0)}},
        {611, "rmSecondRoom", 100652, "oDoor", 656, 512, {Tag("2"), Is("doorDestinationRoom", 6),
            Is("doorDestinationX", 176), Is("doorDestinationY", 416), Is("doorIsExit", 1)}},
        {612, "rmSecondRoom", 100669, "oControlBlock", 720, 240, {Tag("1")}},
        {613, "rmSecondRoom", 100674, "oTriggerLockBlock", 592, 432, {Link(100643, "oTriggerButton", 416, 512)}},
        {614, "rmSecondRoom", 100675, "oTriggerLockBlock", 464, 496, {Link(100643, "oTriggerButton", 416, 512)}},
        {615, "rmSecondRoom", 100705, "oTriggerTimer", 736, 288, {Link(100631, "oTriggerButton", 784, 384),
            Is("triggerActiveMaxTicks", 30)}},
        {616, "rmSecondRoom", 100706, "oWallEyeRed", 712, 296, {Link(100631, "oTriggerButton", 784, 384)}},
        {617, "rmSecondRoom", 100707, "oWallEyeRed", 776, 336, {Link(100631, "oTriggerButton", 784, 384)}},
        {618, "rmSecondRoom", 100708, "oWallEyeBlue", 376, 296, {Link(100632, "oTriggerButton", 384, 352)}},
        {619, "rmSecondRoom", 100709, "oWallEyeGreen", 520, 464, {Link(100643, "oTriggerButton", 416, 512)}},
        {620, "rmSecondRoom", 100713, "oTriggerLockBlock", 272, 336, {Link(100632, "oTriggerButton", 384, 352),
            Is("startActive", 1)}},
        {621, "rmSecondRoom", 100714, "oTriggerLockBlock", 528, 336, {Link(100632, "oTriggerButton", 384, 352)}},
        {622, "rmSecondRoom", 100718, "oWallEyeBlue", 520, 288, {Link(100632, "oTriggerButton", 384, 352)}},
        {623, "rmSecondRoom", 100726, "oCameraTarget", 352, 320, {Is("camDoX", 1), Is("camDoY", 1), Is("camOffX", 128),
            Is("camOffY", 0), Is("camWeightX", 0.5), Is("camWeightY", 1)}},
        {624, "rmSecondRoom", 100738, "oTriggerLockBlock", 240, 304, {Link(100632, "oTriggerButton", 384, 352),
            Is("startActive", 1)}},
        {625, "rmSecondRoom", 100751, "oWallEyeBlue", 264, 296, {Link(100632, "oTriggerButton", 384, 352)}},
        {626, "rmSecondRoom", 100757, "oTriggerLockBlock", 592, 464, {Link(100643, "oTriggerButton", 416, 512)}},
        {627, "rmSecondRoom", 100758, "oTriggerLockBlock", 464, 464, {Link(100643, "oTriggerButton", 416, 512)}},
        {628, "rmSecondRoom", 100762, "oWallEyeGreen", 408, 464, {Link(100643, "oTriggerButton", 416, 512)}},
        {629, "rmSecondRoom", 100777, "oControlBlockPushOnly", 312, 240, {Tag("2")}},
        {630, "rmSecondRoom", 100778, "oControlBlockPushOnly", 352, 240, {Tag("1")}},
        {631, "rmSecondRoom", 100780, "oSuperSecret", 680, 424, {Tag("1")}},
        {632, "rmSecondRoom", 100781, "oTriggerLockBlock", 592, 336, {Link(100632, "oTriggerButton", 384, 352)}},
        {633, "rmWandRoom", 100795, "oControlBlock", 848, 496, {Tag("1")}},
        {634, "rmWandRoom", 100796, "oDoor", 880, 448, {Tag("2"), Is("doorDestinationRoom", 7),
            Is("doorDestinationX", 304), Is("doorDestinationY", 704), Is("doorIsExit", 1)}},
        {635, "rmWandRoom", 100857, "oCameraTarget", 528, 400, {Is("camWeightX", 0.25), Is("camWeightY", 0.25)}},
        {636, "rmWandRoom", 100867, "oDoor", 176, 416, {Tag("1"), Is("doorDestinationRoom", 5),
            Is("doorDestinationX", 656), Is("doorDestinationY", 512), Is("doorIsExit", 0)}},
        {637, "rmWandRoom", 100900, "oSuperSecret", 360, 392, {Tag("1")}},
        {638, "rmThirdRoom", 100923, "oDoor", 304, 704, {Tag("1"), Is("doorDestinationRoom", 6),
            Is("doorDestinationX", 880), Is("doorDestinationY", 448), Is("doorIsExit", 0)}},
        {639, "rmThirdRoom", 100924, "oDoor", 432, 384, {Tag("2"), Is("doorDestinationRoom", 3),
            Is("doorDestinationX", 1232), Is("doorDestinationY", 3712), Is("doorIsExit", 1)}},
        {640, "rmThirdRoom", 100925, "oControlBlock", 208, 688, {Tag("1")}},
        {641, "rmThirdRoom", 100962, "oControlBlock", 528, 464, {Tag("2")}},
        {642, "rmThirdRoom", 101001, "oBunny", 848, 448, {Tag("thistle")}},
        {643, "rmThirdRoom", 101026, "oSuperSecret", 552, 360, {Tag("1")}},
        {644, "rmSewerExt", 101056, "oControlBlockPushOnly", 144, 528, {Tag("1")}},
        {645, "rmSewerExt", 101057, "oControlBlock", 304, 624, {Tag("2")}},
        {646, "rmSewerExt", 101060, "oDoor", 240, 640, {Tag("1"), Is("doorDestinationRoom", 4),
            Is("doorDestinationX", 688), Is("doorDestinationY", 320), Is("doorIsExit", 0)}},
        {647, "rmSewerExt", 101061, "oTriggerLockBlock", 368, 624, {Link(101058, "oTriggerButton", 384, 576)}},
        {648, "rmSewerExt", 101084, "oTriggerLockBlock", 560, 528, {Link(101072, "oTriggerButton", 656, 608),
            Is("startActive", 1)}},
        {649, "rmSewerExt", 101098, "oDoor", 752, 544, {Tag("2"), Is("doorDestinationRoom", 3),
            Is("doorDestinationX", 800), Is("doorDestinationY", 3424), Is("doorIsExit", 1)}},
        {650, "rmSewerExt", 101106, "oTriggerLockBlock", 528, 528, {Link(101072, "oTriggerButton", 656, 608),
            Is("startActive", 1)}},
        {651, "rmSewerExt", 101107, "oTriggerLockBlock", 496, 528, {Link(101072, "oTriggerButton", 656, 608),
            Is("startActive", 1)}},
        {652, "rmSewerExt", 101110, "oTriggerLockBlock", 400, 624, {Link(101058, "oTriggerButton", 384, 576)}},
        {653, "rmSewerExt", 101111, "oWallEyeRed", 424, 616, {Link(101058, "oTriggerButton", 384, 576)}},
        {654, "rmSewerExt", 101112, "oWallEyeRed", 376, 536, {Link(101058, "oTriggerButton", 384, 576)}},
        {655, "rmSewerExt", 101113, "oWallEyeBlue", 520, 488, {Link(101072, "oTriggerButton", 656, 608)}},
        {656, "rmSewerExt", 101114, "oWallEyeBlue", 648, 552, {Link(101072, "oTriggerButton", 656, 608)}},
        {657, "rmSewerExt", 101115, "oCameraTarget", 576, 544, {Is("camWeightX", 0.25), Is("camWeightY", 0.25)}},
        {658, "rmSewerExt", 101130, "oSuperSecret", 584, 488, {Tag("1")}},
        {659, "rmSewerBonus", 101229, "oControlBlockNoGrav", 720, 720, {Tag("1"), Is("unitDoSave", 0)}},
        {660, "rmSewerBonus", 101244, "oTriggerLockBlock", 432, 496, {Link(101245, "oTriggerButton", 352, 736)}},
        {661, "rmSewerBonus", 101264, "oTriggerLockBlock", 304, 432, {Link(101265, "oTriggerButton", 288, 512)}},
        {662, "rmSewerBonus", 101273, "oTriggerLockBlock", 432, 528, {Link(101245, "oTriggerButton", 352, 736)}},
        {663, "rmSewerBonus", 101279, "oCameraTarget", 512, 352, {Is("camOffX", -48), Is("camWeightX", 0.5)}},
        {664, "rmSewerBonus", 101280, "oCameraTarget", 352, 416, {Is("camOffX", 0), Is("camOffY", 16),
            Is("camWeightY", 0.5)}},
        {665, "rmSewerBonus", 101284, "oCameraTarget", 352, 640, {Is("camWeightY", 0.5)}},
        {666, "rmSewerBonus", 101285, "oKeyDoor", 512, 736, {Tag("1"), Own("LockCol", "RED"), Is("lockLocked", 0),
            Is("doorDestinationRoom", 3), Is("doorDestinationX", 864), Is("doorDestinationY", 3040),
            Is("doorIsExit", 1)}},
        {667, "rmSewerBonus", 101287, "oSuperSecret", 680, 328, {Tag("1")}},
        {668, "rmSewerBonus", 101288, "oWallEyeRed", 296, 504, {Link(101265, "oTriggerButton", 288, 512)}},
        {669, "rmSewerBonus", 101289, "oWallEyeRed", 296, 376, {Link(101265, "oTriggerButton", 288, 512)}},
        {670, "rmSewerBonus", 101290, "oWallEyeBlue", 392, 504, {Link(101245, "oTriggerButton", 352, 736)}},
        {671, "rmSewerBonus", 101291, "oWallEyeBlue", 344, 712, {Link(101245, "oTriggerButton", 352, 736)}},
        {672, "rmGrassLand", 101297, "oController", 0, 0, {GlobalOwn("roomDesign", "GRASS")}},
        {673, "rmGrassLand", 101298, "oDoor", 128, 768, {Tag("1"), Is("doorDestinationRoom", 3),
            Is("doorDestinationX", 1280), Is("doorDestinationY", 3040), Is("doorIsExit", 0)}},
        {674, "rmGrassLand", 101314, "oControlBlock", 336, 816, {Tag("1"), Is("unitDoSave", 0)}},
        {675, "rmGrassLand", 101348, "oControlBlockNoGrav", 704, 720, {Tag("2"), Is("unitDoSave", 0)}},
        {676, "rmGrassLand", 101374, "oDoor", 848, 544, {Tag("2"), Is("doorDestinationRoom", 11),
            Is("doorDestinationX", 544), Is("doorDestinationY", 768), Is("doorIsExit", 1)}},
        {677, "rmGrassLand", 101409, "oBunny", 336, 512, {Tag("Clovermop")}},
        {678, "rmGrassLand", 101428, "oDoor", 496, 544, {Tag("3"), Is("doorDestinationRoom", 18),
            Is("doorDestinationX", 656), Is("doorDestinationY", 736), Is("doorIsExit", 0)}},
        {679, "rmGrassLand", 101433, "oOneWayWall_Right", 640, 528, {Is("depth", -1)}},
        {680, "rmGrassLand", 101435, "oSecretWallSewer", 608, 512, {Is("depth", -2)}},
        {681, "rmGrassLand", 101468, "oSuperSecret", 264, 680, {Tag("1")}},
        {682, "rmGrassLand", 101470, "oAmbientDust", 72, 680, {Times("particleCount", 2)}},
        {683, "rmGrassLand", 101471, "oAligner", 528, 720, {Is("doX", 0)}},
        {684, "rmGrassLand", 101472, "oAligner", 336, 688, {Is("doY", 0)}},
        {685, "rmGrassLand", 101473, "oAligner", 624, 720, {Is("doX", 0)}},
    };
    // clang-format on
    return kRows;
}

}  // namespace room_rows

namespace {

using game_test::GameRoom;
using game_test::RoomIndex;

// Enters each room and compares every instance that carries a code with its row.
void RoomCodes::CheckRows(const std::vector<room_rows::Row>& table, std::initializer_list<const char*> rooms) {
    using room_rows::Kind;
    // Links that name an instance of another room cannot be followed while the rows of this room
    // are being compared, since entering the other room would replace the instances under test.
    // They are gathered here and looked up after the last room is done.
    std::vector<room_rows::Store> elsewhere;
    for (const char* name : rooms) {
        Enter(name);
        // No instance of the room carries a code the table does not give it.
        std::set<int32_t> coded;
        // This set comes from the room and `listed` from the table; they are compared at the end
        // of the room. An instance with a code but no row therefore fails the test, which the loop
        // over the rows alone could not notice.
        for (CInstance* inst : RoomInstances()) {
            if (inst->creationCode) coded.insert(inst->id);
        }
        std::set<int32_t> listed;
        for (const room_rows::Row& row : table) {
            // The table covers several rooms and is gone through once for each of them. Instances
            // exist only while their room is entered, so rows of the other rooms have to wait for
            // their turn.
            if (std::string(row.room) != name) continue;
            listed.insert(row.id);
            const std::string where = std::string(name) + " code " + std::to_string(row.code);
            CInstance* inst = room.Instance(row.id);
            // An ASSERT and not an EXPECT, because the lines below read through `inst`; the same
            // holds for creationCode and its m_entry further down.
            ASSERT_NE(inst, nullptr) << where;
            EXPECT_STREQ(Object_Name(inst->object_index), row.object) << where;
            EXPECT_EQ(inst->x, row.x) << where;
            EXPECT_EQ(inst->y, row.y) << where;
            ASSERT_NE(inst->creationCode, nullptr) << where;
            // The row's number is compared with the index the instance's code was bound by, and
            // the entry's name is checked next. A code bound to the wrong function, or a function
            // listed under the wrong number, shows in one of the two.
            EXPECT_EQ(inst->creationCode->m_index, row.code) << where;
            ASSERT_NE(inst->creationCode->m_entry, nullptr) << where;
            // The name is put together from room and number: code 542 of rmMainShaft must be
            // "qbl_RoomCC_rmMainShaft_542_Create".
            EXPECT_EQ(std::string(inst->creationCode->m_entry->name),
                      "qbl_RoomCC_" + std::string(name) + "_" + std::to_string(row.code) + "_Create");

            // A variable stored twice holds its last store.
            std::map<std::string, room_rows::Store> last;
            // insert_or_assign lets a later store replace an earlier one under the same variable,
            // where insert would keep the first. The room is looked at after the whole code has
            // run, so only the final value can be seen. The map orders the variables by name,
            // which does no harm because the checks below only read.
            for (const room_rows::Store& s : row.stores) last.insert_or_assign(s.var, s);
            for (const auto& [var, s] : last) {
                const std::string what = where + " " + var;
                switch (s.kind) {
                    case Kind::Tag:
                        // A row gives just the suffix. The expected text is put together from the
                        // row's own object name, so row 542 with "startLeft" must read
                        // "oDoor_startLeft". The text goes through TextOf because room.Get
                        // compares numbers.
                        EXPECT_EQ(TextOf(inst, qbl::v::ID), std::string(row.object) + "_" + s.text) << what;
                        break;
                    case Kind::Is:
                        EXPECT_EQ(room.Get(row.id, var.c_str()), s.value) << what;
                        break;
                    case Kind::Link: {
                        // A link is stored as the plain id of the linked instance. Code 584 must
                        // hold 100367, and that id must be the oTriggerLockOn at 1016, 2560.
                        // Checking object and place as well catches a row, or a room, in which the
                        // number is right but names something else.
                        EXPECT_EQ(room.Get(row.id, var.c_str()), s.value) << what;
                        CInstance* target = room.Instance(static_cast<int32_t>(s.value));
                        ASSERT_NE(target, nullptr) << what;
                        EXPECT_STREQ(Object_Name(target->object_index), s.text) << what;
                        EXPECT_EQ(target->x, s.x) << what;
                        EXPECT_EQ(target->y, s.y) << what;
                        break;
                    }
                    case Kind::LinkElsewhere:
                        EXPECT_EQ(room.Get(row.id, var.c_str()), s.value) << what;
                        // The id must not be found in the room at hand; if it were, the row ought
                        // to be a plain Link, whose target is checked at once. The object and
                        // place are looked at in the second pass below.
                        EXPECT_EQ(room.Instance(static_cast<int32_t>(s.value)), nullptr) << what;
                        elsewhere.push_back(s);
                        break;
                    case Kind::Own:
                        // The constant has to exist on the instance before the two values are
                        // compared. If both were unset, an equal reading would say nothing about
                        // the copy.
                        ASSERT_TRUE(room.IsSet(row.id, s.text)) << what;
                        EXPECT_EQ(room.Get(row.id, var.c_str()), room.Get(row.id, s.text)) << what;
                        break;
                    case Kind::GlobalOwn:
                        ASSERT_TRUE(room.IsSet(row.id, s.text)) << what;
                        // Here the target is a global and the source is the instance's own: code
                        // 672 copies GRASS of controller 101297 into roomDesign. This has to be
                        // read while the room is still the current one, since the next room's
                        // controller stores the design again.
                        EXPECT_EQ(room.Global(var.c_str()), room.Get(row.id, s.text)) << what;
                        break;
                    case Kind::Times:
                        // The expected value starts from the dust's 20 whatever variable the row
                        // names, so Times fits just particleCount of a dust instance. For code 682
                        // it is 20 * 2 = 40. Another variable, or an object with a different
                        // starting value, would need its own base.
                        EXPECT_EQ(room.Get(row.id, var.c_str()), room_rows::kDustMotes * s.value) << what;
                        break;
                }
            }
        }
        // Equal sets mean that the coded instances of the room and the rows of the table match one
        // to one by id. The names of both sets are printed on a mismatch, which shows the missing
        // or surplus id at once.
        EXPECT_EQ(coded, listed) << name;
    }
    // A link to another room names a trigger of that room.
    for (const room_rows::Store& s : elsewhere) {
        // Each link enters its room afresh, even when the one before it named the same room. By
        // now no instance of an earlier room is needed, because the stores hold plain values and
        // not instance pointers.
        Enter(s.room);
        CInstance* target = room.Instance(static_cast<int32_t>(s.value));
        ASSERT_NE(target, nullptr) << s.room << " " << s.value;
        EXPECT_STREQ(Object_Name(target->object_index), s.text) << s.room << " " << s.value;
        EXPECT_EQ(target->x, s.x) << s.room << " " << s.value;
        EXPECT_EQ(target->y, s.y) << s.room << " " << s.value;
    }
}

// 542 to 685 are 144 codes. Checking size and numbering first means that a row dropped, doubled or
// put out of order is reported as such, and not as a puzzling mismatch in some room. The other
// three table tests do the same; their sizes 144, 202, 336 and 65 add up to 747, the number of
// entries from 542 to 1288.
TEST_F(RoomCodes, EveryCodeOfTheFirstRoomsDoesWhatItsRowSays) {
    const std::vector<room_rows::Row>& table = room_rows::FirstRooms();
    ASSERT_EQ(table.size(), 144u);
    for (size_t r = 0; r < table.size(); ++r) ASSERT_EQ(table[r].code, 542 + static_cast<int>(r));
    CheckRows(table, {"rmMainShaft", "rmFirstRoom", "rmSecondRoom", "rmWandRoom", "rmThirdRoom", "rmSewerExt",
                      "rmSewerBonus", "rmGrassLand"});
}

TEST_F(RoomCodes, EveryCodeOfTheGrassAreaDoesWhatItsRowSays) {
    const std::vector<room_rows::Row>& table = room_rows::GrassArea();
    ASSERT_EQ(table.size(), 202u);
    for (size_t r = 0; r < table.size(); ++r) {
        // The grass table has two runs of numbers. Rows 0 to 197 are codes 686 to 883, then row
        // 198 jumps to 1260 and row 201, the last, is 1263. A code added to the first run moves
        // the 198 in both places.
        ASSERT_EQ(table[r].code, r < 198 ? 686 + static_cast<int>(r) : 1260 + static_cast<int>(r - 198));
    }
    CheckRows(table, {"rmGrassLand2", "rmGrassLand3", "rmGrassLand3A", "rmGrassLand3AB", "rmGrassLand3B",
                      "rmGrassLand4", "rmGrassShrine", "rmGrassSecret", "rmGrassBonus", "rmGrassBramble"});
}

TEST_F(RoomCodes, EveryCodeOfTheLibraryAreaDoesWhatItsRowSays) {
    const std::vector<room_rows::Row>& table = room_rows::LibraryArea();
    ASSERT_EQ(table.size(), 336u);
    // One unbroken run: row 0 is code 884 and row 335 is code 1219, right before the test rooms'
    // first code.
    for (size_t r = 0; r < table.size(); ++r) ASSERT_EQ(table[r].code, 884 + static_cast<int>(r));
    CheckRows(table, {"rmLibrary1", "rmLibrary2", "rmLibrarySecret", "rmLibrary3", "rmLibrary4", "rmLibrary5",
                      "rmLibrary6", "rmLibrary7", "rmLibraryShrine", "rmLibraryBonus", "rmLibrary2A", "rmLibrary2B",
                      "rmLibrary3A", "rmLibrary4A"});
}

TEST_F(RoomCodes, EveryCodeOfTheTestRoomsDoesWhatItsRowSays) {
    const std::vector<room_rows::Row>& table = room_rows::TestRooms();
    ASSERT_EQ(table.size(), 65u);
    for (size_t r = 0; r < table.size(); ++r) {
        // Two runs again, because the bramble room's codes 1260 to 1263 lie between them: row 39
        // is 1259, row 40 is 1264 and row 64, the last, is 1288.
        ASSERT_EQ(table[r].code, r < 40 ? 1220 + static_cast<int>(r) : 1264 + static_cast<int>(r - 40));
    }
    CheckRows(table, {"rmTest1", "rmTest2", "rExplore", "rPodium", "rTest_CrateFall", "rLaserBridge", "rStack2",
                      "rLaserC", "room6", "rSwitchRoom", "rStack"});
}

// Every creation code of the game is written: the descriptor binds each of
// entries 542-1288 to a function of its own name.
TEST(RoomCodeForms, EveryCreationCodeIsWritten) {
    // The descriptor is filled directly, without a room or a running game, so this test looks at
    // the table of entries itself. The value-initialised start keeps fields that the fill does not
    // set at zero.
    CompiledGameDescriptor descriptor{};
    Game_FillDescriptor(&descriptor);
    ASSERT_EQ(descriptor.entryCount, 1289);
    // Entries are numbered from 0, so a count of 1289 makes 1288 the last one. The ASSERT on the
    // count comes first so that the loop does not run over a shorter table and pass with codes
    // left out.
    for (int n = 542; n < descriptor.entryCount; ++n) {
        const CompiledEntry& e = descriptor.entries[n];
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix. The number is searched with an underscore on each side: for 542 the text is
        // "_542_Create", which a longer number ending in 542 would not contain.
        EXPECT_EQ(std::string(e.name).rfind("qbl_RoomCC_", 0), 0u) << n << " " << e.name;
        EXPECT_NE(std::string(e.name).find("_" + std::to_string(n) + "_Create"), std::string::npos) << e.name;
        EXPECT_NE(e.event, nullptr) << e.name;
    }
}

// The grass area's placed turns and scales: nine buttons turned, five camera
// regions stretched; every other instance there stands unturned, but for
// those the layout placed.
TEST_F(RoomCodes, TheGrassAreaKeepsItsPlacedTurnsAndScales) {
    // Angles are compared as they are stored, without bringing them into one range. That is why
    // both 270 and -90 occur here: they point the same way, but an instance placed at -90 must
    // read -90.
    const std::map<int32_t, double> turned = {{101595, 270}, {101493, 90},  {101673, -90},
                                              {101674, 90},  {102141, -90}, {102142, 90},
                                              {102296, 180}, {102785, 180}, {102739, 90}};
    const std::map<int32_t, std::pair<double, double>> scaled = {{101755, {2.90625, 5.9375}},
                                                                 {102411, {6.5, 5.75}},
                                                                 {102468, {23, 5}},
                                                                 {102587, {6, 8}},
                                                                 {102879, {16, 5}}};
    // The counters guard the two maps. An id that is mistyped, belongs to a room not entered below
    // or is skipped as authored would otherwise go unchecked without a sound; the sums at the end
    // must equal the sizes of the maps.
    size_t turnedSeen = 0, scaledSeen = 0;
    for (const char* name : {"rmGrassLand2", "rmGrassLand3", "rmGrassLand3A", "rmGrassLand3AB", "rmGrassLand3B",
                             "rmGrassLand4", "rmGrassShrine", "rmGrassSecret", "rmGrassBonus", "rmGrassBramble"}) {
        Enter(name);
        for (CInstance* inst : RoomInstances()) {
            if (Authored(inst->id)) continue;
            const auto t = turned.find(inst->id);
            // An instance that is not in the map must stand at exactly 0. Scales are treated more
            // loosely in this test: those of instances not in `scaled` are not looked at, while
            // the library test below holds them to 1.
            EXPECT_EQ(room.Get(inst->id, "image_angle"), t == turned.end() ? 0 : t->second) << name << " " << inst->id;
            turnedSeen += t != turned.end();
            const auto s = scaled.find(inst->id);
            if (s == scaled.end()) continue;
            ++scaledSeen;
            EXPECT_EQ(room.Get(inst->id, "image_xscale"), s->second.first) << inst->id;
            EXPECT_EQ(room.Get(inst->id, "image_yscale"), s->second.second) << inst->id;
        }
    }
    EXPECT_EQ(turnedSeen, turned.size());
    EXPECT_EQ(scaledSeen, scaled.size());
}

// The library area's placed turns and scales: laser blocks aimed as their
// codes aim them (or, where a code sets no aim, keep: the secret room's
// block over the catcher aimed down at it),
// the blue bonus room's laser makers, three camera regions and the seventh
// room's small platforms.
// A laser block starts aimed as placed, so none has a turn pending; every
// other instance of these rooms and of the test rooms stands unturned and
// unscaled, but for those the layout placed.
TEST_F(RoomCodes, TheLibraryAreaKeepsItsPlacedTurnsAndScales) {
    // The map lists what image_angle must read once the room has been entered, after creates and
    // codes have run. For the laser blocks the same number is also expected of the aim and of the
    // current turn.
    const std::map<int32_t, double> turned = {
        {103269, 90},  {103270, 270}, {103279, 90},  {104257, 90},  {104258, 270}, {103739, 90},  {103744, 270},
        {103754, 180}, {104897, 90},  {104940, 180}, {104232, 90},  {104225, 90},  {104224, 180}, {104235, 180},
        {104223, 270}, {104234, 270}, {104247, 270}, {105056, 180}, {103435, 270}};
    // Not const, because the small platforms, which share one scale, are added in the loop. Their
    // ids are not a closed range: 104112 is left out between 104111 and 104113. With them the map
    // has ten entries, and scaledSeen must reach that number.
    std::map<int32_t, std::pair<double, double>> scaled = {
        {104115, {15, 6}}, {103424, {5, 8}}, {104405, {17, 16}}};
    for (int32_t platform : {104106, 104107, 104108, 104109, 104110, 104111, 104113}) {
        scaled[platform] = {0.75, 0.5};
    }
    size_t turnedSeen = 0, scaledSeen = 0, laserBlocks = 0;
    for (const char* name : {"rmLibrary1", "rmLibrary2", "rmLibrarySecret", "rmLibrary3", "rmLibrary4", "rmLibrary5",
                             "rmLibrary6", "rmLibrary7", "rmLibraryShrine", "rmLibraryBonus", "rmLibrary2A",
                             "rmLibrary2B", "rmLibrary3A", "rmLibrary4A", "rmTest1", "rmTest2", "rExplore", "rPodium",
                             "rTest_CrateFall", "rLaserBridge", "rStack2", "rLaserC", "room6", "rSwitchRoom",
                             "rStack"}) {
        Enter(name);
        for (CInstance* inst : RoomInstances()) {
            const bool laserBlock = std::string(Object_Name(inst->object_index)) == "oControlBlockLaser";
            // Authored instances are skipped here as in the grass test, with two exceptions: laser
            // blocks, whose aim is checked wherever they come from, and instances with an expected
            // turn in the map. Without the second exception an authored instance listed in
            // `turned` would never be counted and the sum at the end would fail.
            if (Authored(inst->id) && !laserBlock && !turned.count(inst->id)) continue;
            const auto t = turned.find(inst->id);
            const double angle = t == turned.end() ? 0 : t->second;
            EXPECT_EQ(room.Get(inst->id, "image_angle"), angle) << name << " " << inst->id;
            turnedSeen += t != turned.end();
            // 103098 is the block of rmLibrary1 that its own code turns. It is kept out of the aim
            // checks and out of the count, but its image_angle has been compared above like that
            // of the others.
            if (laserBlock && inst->id != 103098) {
                ++laserBlocks;
                // Target and current turn are both held to the placed angle. If just the target
                // matched, the block would start turning in the first frames of the room, so the
                // two checks together are what shows that it stands still.
                EXPECT_EQ(room.Get(inst->id, "blckRotateTarget"), angle) << name << " " << inst->id;
                EXPECT_EQ(room.Get(inst->id, "blckRotateCurrent"), angle) << name << " " << inst->id;
            }
            const auto s = scaled.find(inst->id);
            // Unlike the grass test, this one requires a scale of exactly 1 from everything that
            // is not listed. A stretched instance that is new to these rooms must therefore be
            // added to `scaled`.
            if (s == scaled.end()) {
                EXPECT_EQ(room.Get(inst->id, "image_xscale"), 1) << name << " " << inst->id;
                EXPECT_EQ(room.Get(inst->id, "image_yscale"), 1) << name << " " << inst->id;
                continue;
            }
            ++scaledSeen;
            EXPECT_EQ(room.Get(inst->id, "image_xscale"), s->second.first) << inst->id;
            EXPECT_EQ(room.Get(inst->id, "image_yscale"), s->second.second) << inst->id;
        }
    }
    EXPECT_EQ(turnedSeen, turned.size());
    EXPECT_EQ(scaledSeen, scaled.size());
    // 1 of rmLibrary1 (the other is turned by its code), 4, 3, 3, 5, 2, 2, 2
    // and library room 4A's 2; and the three more of library room 3A that the
    // layout places at 0.
    EXPECT_EQ(laserBlocks, 27u);
}

// Two codes have no statements: their instances keep what their creates gave.
TEST_F(RoomCodes, CodesWithoutStatementsLeaveTheCreatesValues) {
    Enter("rmGrassLand2");
    // Code 713 belongs to this dust and has no statements, so the create's 20 must be left as it
    // is. The second dust, 102855 in rmGrassBonus, is the counterpart: there a code does run and
    // the value is 40.
    EXPECT_EQ(room.Get(101623, "particleCount"), room_rows::kDustMotes);
    Enter("rmGrassBonus");
    EXPECT_EQ(room.Get(102825, "depth"), -3);
    EXPECT_EQ(room.Get(102825, "visible"), 1);
    EXPECT_EQ(room.Get(102855, "particleCount"), 2 * room_rows::kDustMotes) << "the room's other dust is doubled";
}

// Keys of the main shaft's section: its tags with their states' suffixes, the
// bucket's stops, the player and the room's beaten flag.
TEST_F(RoomCodes, SavingTheMainShaftWritesItsTaggedKeys) {
    Enter("rmMainShaft");
    // The save area has to be tied to the room before the game's save script runs, because the
    // test afterwards reads the file it wrote through the same object.
    game_test::SaveArea saves;
    saves.Use(room);
    room.Set(100006, "roomBEAT", 0);
    // The bucket's stops as the test sets them.
    room.Set(100191, "currentStop", 0);
    // The save is expected to have one key for each of the ten stops, 0 to 9. They are given
    // values here, in the array the save reads from, so that the check does not depend on what the
    // bucket did before.
    for (int stop = 0; stop < 10; ++stop) qbl::SetAt(At(100191), qbl::v::stopUnlocked, stop, 0);
    // The player has to exist before the save: PLAYER_x and PLAYER_y are among the expected keys.
    // It is made by the game's own script, run on instance 100006.
    room.Run(100006, qbl_Script_create_player, {1024, 3808});
    room.Run(100006, qbl_Script_scSaveGame, {1, 1, 1});

    // The full set of keys: 9 for the doors, 12 listed by name and 10 for the bucket's stops, 31
    // in all. It is compared as a whole below, so a surplus key fails the test just as a missing
    // one does. A tag changed in the room's table shows up here as one of each.
    std::set<std::string> want;
    for (const char* door :
         {"startLeft", "4Left", "3Right", "1Left", "startRight", "2HalfRight", "2HalfLeft", "2Right", "2Left"}) {
        want.insert(std::string("oDoor_") + door + "_doorIsSolved");
    }
    for (const char* key : {"oKeyDoor_REDDOOR_Locked", "oKeyDoor_BLUEDOOR_Locked", "oControlBlockPushOnly_1_x",
                            "oControlBlockPushOnly_1_y", "oControlBlockPushOnly_2_x", "oControlBlockPushOnly_2_y",
                            "oTriggerLockOn_2HalfLock_on", "oSpiderWeb_1_burned", "bucketCurrentStop", "PLAYER_x",
                            "PLAYER_y", "roomBEAT"}) {
        want.insert(key);
    }
    for (int stop = 0; stop < 10; ++stop) want.insert("bucketStopUnlocked_" + std::to_string(stop));

    const game_test::IniSections file = saves.Sections("save.sav");
    // The section must be there before `at` is called on it, since `at` throws for a key the map
    // does not have; the ASSERT turns that into a readable failure.
    ASSERT_TRUE(file.count("rmMainShaft"));
    std::set<std::string> got;
    for (const auto& [key, value] : file.at("rmMainShaft")) got.insert(key);
    EXPECT_EQ(got, want);
    // The saved value is text with six decimals. 1184 is the place of the block in the table (code
    // 592), so the key found is tied to the right instance and not just to the right name.
    EXPECT_EQ(file.at("rmMainShaft").at("oControlBlockPushOnly_2_x"), "1184.000000");
    EXPECT_EQ(file.at("rmMainShaft").at("oKeyDoor_BLUEDOOR_Locked"), "1.000000");
}

// Over the rooms of these codes: each door leading to one of them finds there
// a door standing at its destination that leads back to it; every saved
// instance has a tag and no two tags of a room are equal; every trigger link
// names a trigger, and every plate's parent a control block, of the same room.
// The bramble room is off the route (no door leads in, and its door leads
// where no door stands) and tags nothing: it is only checked for its links.
// The other rooms off the route (library rooms 2A to 4A and the test rooms)
// are left to their rows, which say which of their links name another room.
struct Door {
    // A Door holds plain values and no instance pointer, so it remains good after its room has
    // been left. The tests need this: they gather the doors of many rooms first and match them
    // afterwards.
    std::string room;
    int32_t id;
    // The place of the door and the place it leads to. toRoom is a room index kept as a double, as
    // all of a room's variables are read; it is a whole number, so comparing it with RoomIndex is
    // exact.
    double x, y, toRoom, toX, toY;
    bool key;
};

// The 27 rooms with index 3 to 29, which the walk further down works out from the doors alone.
// OnRoute and two of the door tests use this list, and the count of 74 doors follows from it, so a
// room added here changes that number as well.
const char* const kRooms[] = {"rmMainShaft",   "rmFirstRoom",   "rmSecondRoom",   "rmWandRoom",    "rmThirdRoom",
                              "rmSewerExt",    "rmSewerBonus",  "rmGrassLand",    "rmGrassLand2",  "rmGrassLand3",
                              "rmGrassLand3A", "rmGrassLand3AB", "rmGrassLand3B", "rmGrassLand4",  "rmGrassShrine",
                              "rmGrassSecret", "rmGrassBonus",   "rmLibrary1",    "rmLibrary2",    "rmLibrarySecret",
                              "rmLibrary3",    "rmLibrary4",    "rmLibrary5",     "rmLibrary6",    "rmLibrary7",
                              "rmLibraryShrine", "rmLibraryBonus"};

// Compares the object's exact name and does not ask for its parents, so a new kind of door would
// have to be named here before the tests counted it.
bool IsDoor(CInstance* inst) {
    const std::string object = Object_Name(inst->object_index);
    return object == "oDoor" || object == "oKeyDoor";
}

// Reads the destination through the room by instance id, so it has to be called while the door's
// room is the current one. The name of the room is handed in by the caller because the instance
// itself is not asked for it.
Door DoorOf(const GameRoom& room, const char* roomName, CInstance* inst) {
    return {roomName,
            inst->id,
            inst->x,
            inst->y,
            room.Get(inst->id, "doorDestinationRoom"),
            room.Get(inst->id, "doorDestinationX"),
            room.Get(inst->id, "doorDestinationY"),
            std::string(Object_Name(inst->object_index)) == "oKeyDoor"};
}

// Looks at where the door leads and not at where it stands: a door of a room off the route that
// led into a route room would count as well. The callers pass doors they gathered from the rooms
// of kRooms.
bool OnRoute(const Door& d) {
    for (const char* name : kRooms) {
        if (RoomIndex(name) == d.toRoom) return true;
    }
    return false;
}

TEST_F(RoomCodes, DoorsLeadBackTagsDifferAndLinksStayInTheirRoom) {
    std::vector<Door> doors;
    const std::set<std::string> triggers = {"oTriggerButton", "oTriggerTimer", "oTriggerLockOn",
                                            "oTriggerElevatorButton", "oLaserCatcher"};
    // Every instance whose state is saved has a tag.
    const std::set<std::string> saved = {"oDoor",
                                         "oKeyDoor",
                                         "oControlBlock",
                                         "oControlBlockPushOnly",
                                         "oControlBlockNoGrav",
                                         "oControlBlockLaser",
                                         "oTriggerLockOn",
                                         "oSpiderWeb",
                                         "oBunny",
                                         "oSuperSecret"};
    int links = 0, parents = 0;
    // A lambda so that the bramble room can be checked for its links without going through the tag
    // and door checks. It works on whichever room is entered at the time, and `name` serves the
    // messages only. An ASSERT that fails in it ends this call and not the test.
    auto checkLinks = [&](const char* name) {
        for (CInstance* inst : RoomInstances()) {
            // A targetTrigger equal to the instance's own id names no other instance, so it is
            // passed over as unlinked. Without this condition an instance that is no trigger
            // itself and points to itself would fail the check of the object's name.
            if (room.IsSet(inst->id, "targetTrigger") && room.Get(inst->id, "targetTrigger") != inst->id) {
                // The lookup runs while just this room is entered, so finding the instance is what
                // shows that the link stays within the room.
                CInstance* target = Instance_Lookup(static_cast<int32_t>(room.Get(inst->id, "targetTrigger")));
                ASSERT_NE(target, nullptr) << name << " " << inst->id;
                EXPECT_TRUE(triggers.count(Object_Name(target->object_index))) << name << " " << inst->id;
                ++links;
            }
            // A plate left to itself has no parent (noone).
            if (std::string(Object_Name(inst->object_index)) == "oMetalPlate" && room.Get(inst->id, "parent") != -4) {
                CInstance* parent = Instance_Lookup(static_cast<int32_t>(room.Get(inst->id, "parent")));
                ASSERT_NE(parent, nullptr) << name << " " << inst->id;
                EXPECT_STREQ(Object_Name(parent->object_index), "oControlBlock") << name << " " << inst->id;
                ++parents;
            }
        }
    };
    for (const char* name : kRooms) {
        Enter(name);
        std::set<std::string> tags;
        for (CInstance* inst : RoomInstances()) {
            if (saved.count(Object_Name(inst->object_index))) {
                EXPECT_TRUE(room.IsSet(inst->id, "ID")) << name << " " << inst->id;
            }
            if (room.IsSet(inst->id, "ID")) {
                // insert reports false in `second` when the tag is already there, which makes a
                // duplicate fail at the second instance that carries it. The set is new for each
                // room: the same tag in two rooms is allowed, since a save keeps each room in a
                // section of its own.
                EXPECT_TRUE(tags.insert(TextOf(inst, qbl::v::ID)).second) << name << " " << TextOf(inst, qbl::v::ID);
            }
            if (IsDoor(inst)) doors.push_back(DoorOf(room, name, inst));
        }
        checkLinks(name);
    }
    // Entered after the loop and outside kRooms, so its door is not added to `doors` and does not
    // disturb the count of 74.
    Enter("rmGrassBramble");
    checkLinks("rmGrassBramble");
    // Guards the checks above against passing because no link was met at all, for instance if the
    // variable were renamed and IsSet became false throughout.
    EXPECT_GT(links, 0);
    EXPECT_EQ(parents, 6) << "the plates of the third grass room's left side room";

    // 9 + 2 doors of the main shaft, then 3, 2, 2, 2, 2, 1 and 3; then the
    // grass area's 2, 7, 3, 2, 2, 3, 3, 3 and 1; then the library area's 2, 5,
    // 2, 2, 2, 4, 1, 2, 1 and 1.
    EXPECT_EQ(doors.size(), 74u);
    // The doors split into 26 of the rooms before the grass area, 26 of the grass area and 22 of
    // the library, 74 together. onRoute must reach 74 as well, so no door of these rooms may lead
    // away from them.
    int onRoute = 0, grassArea = 0, grassKeys = 0, libraryArea = 0, libraryKeys = 0;
    for (const Door& d : doors) {
        const int from = RoomIndex(d.room.c_str());
        // An area is taken as a range of room indices with both ends included. This works while
        // its rooms lie next to each other in the room order; a room put in between would be
        // counted with the area.
        const bool grass = from >= RoomIndex("rmGrassLand2") && from <= RoomIndex("rmGrassBonus");
        const bool library = from >= RoomIndex("rmLibrary1") && from <= RoomIndex("rmLibraryBonus");
        if (grass) {
            ++grassArea;
            grassKeys += d.key;
            EXPECT_TRUE(OnRoute(d)) << d.room << " " << d.id;
        }
        if (library) {
            ++libraryArea;
            libraryKeys += d.key;
            EXPECT_TRUE(OnRoute(d)) << d.room << " " << d.id;
        }
        if (!OnRoute(d)) continue;
        ++onRoute;
        int partners = 0;
        for (const Door& p : doors) {
            // A partner stands in the destination room at exactly the destination. Take code 542:
            // the door at 768, 3712 of room 3 leads to room 4 at 848, 608. There, code 599's door
            // stands at 848, 608 and leads to room 3 at 768, 3712, so the three checks below hold.
            if (RoomIndex(p.room.c_str()) != d.toRoom || p.x != d.toX || p.y != d.toY) continue;
            ++partners;
            EXPECT_EQ(p.toRoom, from) << d.room << " " << d.id;
            EXPECT_EQ(p.toX, d.x) << d.room << " " << d.id;
            EXPECT_EQ(p.toY, d.y) << d.room << " " << d.id;
        }
        // Exactly one: 0 means that the player would arrive where no door stands, and 2 that two
        // doors share the spot and it is unclear which of them leads back.
        EXPECT_EQ(partners, 1) << d.room << " " << d.id;
    }
    EXPECT_EQ(grassArea, 26);
    EXPECT_EQ(grassKeys, 2);
    EXPECT_EQ(libraryArea, 22);
    EXPECT_EQ(libraryKeys, 1);
    EXPECT_EQ(onRoute, 74);
}

// The route: from the main shaft, walking through doors, key doors opening
// only once their colour's key is held (or left unlocked by their code),
// reaches exactly the 27 play rooms 3 to 29 through 74 doors, 6 of them key
// doors, each leading to a door that leads back. The description marks the
// 15 doors of the rooms off the route as having no partner, and every other
// door as having one; the three keys lie where the game places them, one each.
TEST_F(RoomCodes, TheRouteFromTheMainShaftReachesEveryPlayRoomThroughReciprocalDoors) {
    // One row for each key: the object to be found, where it must lie, and in `held` the name by
    // which the walk below keeps track of it. The same names are given to the key doors in
    // keyNeeded, which is how the two meet.
    struct Pickup {
        const char* object;
        const char* room;
        double x, y;
        const char* held;
    };
    const Pickup kKeys[] = {{"oPickRedKey", "rmGrassLand3AB", 496, 400, "hasRedKey"},
                            {"oPickupGreenKey", "rmGrassSecret", 464, 528, "hasGreenKey"},
                            {"oPickBlueKey", "rmLibraryShrine", 256, 240, "hasBlueKey"}};
    // Keyed by room index, so that a door's toRoom leads straight to the doors of the room behind
    // it. Everything the walk needs is gathered here first; the walk itself enters no room.
    std::map<int, std::vector<Door>> doorsOf;
    std::map<int, std::vector<std::string>> keysIn;  // the keys lying in each room
    std::map<int32_t, std::string> keyNeeded;        // by key door: the key that opens it ("" when unlocked)
    // Every room with instances once, from the main shaft on.
    for (int r = RoomIndex("rmMainShaft"); r < Room_Count(); ++r) {
        // Indices without a template, or whose template has no instances, cannot hold a door or a
        // key and are passed over. The rooms off the route are gathered too: the walk has to be
        // able to reach them if a door led there, and the last part of the test looks at their
        // doors.
        if (!Room_Template(r) || Room_Template(r)->m_instanceRecords.empty()) continue;
        const std::string name = Room_Name(r);
        Enter(name.c_str());
        std::vector<Door>& doors = doorsOf[r];
        for (CInstance* inst : RoomInstances()) {
            if (IsDoor(inst)) {
                doors.push_back(DoorOf(room, name.c_str(), inst));
                if (doors.back().key) {
                    const double colour = room.Get(inst->id, "LockCol");
                    // The chain below takes whatever is neither 0 nor 1 as blue, so a colour
                    // outside 0 to 2 would silently become a blue door. This check makes it fail
                    // instead.
                    EXPECT_TRUE(colour == 0 || colour == 1 || colour == 2) << name << " " << inst->id;
                    // An unlocked door gets "" and is open from the start. Door 101285 of
                    // rmSewerBonus is one: its code 666 copies RED into LockCol but stores
                    // lockLocked 0. The map is keyed by instance id alone, without the room.
                    keyNeeded[inst->id] = room.Get(inst->id, "lockLocked") == 0 ? ""
                                          : colour == 0                      ? "hasRedKey"
                                          : colour == 1                      ? "hasGreenKey"
                                                                             : "hasBlueKey";
                }
            }
            for (const Pickup& k : kKeys) {
                // Name and place are checked for each instance of the key's object in whichever
                // room it turns up, so a second one elsewhere fails here, and the sum of 3 below
                // fails when one is missing.
                if (std::string(Object_Name(inst->object_index)) != k.object) continue;
                EXPECT_EQ(name, k.room) << k.object;
                EXPECT_EQ(inst->x, k.x) << k.object;
                EXPECT_EQ(inst->y, k.y) << k.object;
                keysIn[r].push_back(k.held);
            }
        }
    }
    int keysFound = 0;
    for (const auto& [r, keys] : keysIn) keysFound += static_cast<int>(keys.size());
    EXPECT_EQ(keysFound, 3) << "one of each key in the whole game";

    // The walk: rooms reached with the keys held so far, again until nothing changes.
    std::set<int> reached = {RoomIndex("rmMainShaft")};
    std::set<std::string> held;
    // Runs until a pass adds neither a room nor a key. It must end, because both sets only grow
    // and are finite. The first pass sees the main shaft alone, where the red door to room 9 and
    // the blue one to room 29 are shut: it adds rooms 4, 7, 8, 10, 17, 18, 20, 22 and 27. Doors
    // that were shut are tried again on later passes, with the keys found by then.
    for (bool grew = true; grew;) {
        grew = false;
        // The pass goes over a copy, because `reached` takes new rooms inside the loop. Rooms
        // found now are visited from the next pass on, whatever their index.
        for (int r : std::set<int>(reached)) {
            // `|=` runs the insert each time. Written with `||`, it would be skipped as soon as
            // `grew` is true, and keys and rooms would be missed in that pass. The keys of a room
            // are taken before its doors are tried, so a door next to its own key opens at once.
            for (const std::string& k : keysIn[r]) grew |= held.insert(k).second;
            for (const Door& d : doorsOf[r]) {
                if (d.key && !keyNeeded[d.id].empty() && !held.count(keyNeeded[d.id])) continue;
                grew |= reached.insert(static_cast<int>(d.toRoom)).second;
            }
        }
    }
    std::set<int> route;
    for (int r = 3; r <= 29; ++r) route.insert(r);
    // Equality works both ways: each of the rooms 3 to 29 must be reached, and no test room or
    // other room off the route may be.
    EXPECT_EQ(reached, route);
    EXPECT_EQ(held.size(), 3u);

    int doors = 0, keyDoors = 0;
    for (int r : reached) {
        for (const Door& d : doorsOf[r]) {
            ++doors;
            keyDoors += d.key;
            int partners = 0;
            // Only the doors of the room behind `d` are searched, so the room needs no comparison
            // here as it does in the test above. Should operator[] add an empty list for a room
            // without doors, the outer loop's reference stays valid, since a std::map does not
            // move its elements.
            for (const Door& p : doorsOf[static_cast<int>(d.toRoom)]) {
                if (p.x != d.toX || p.y != d.toY) continue;
                ++partners;
                EXPECT_EQ(p.toRoom, r) << d.room << " " << d.id;
                EXPECT_EQ(p.toX, d.x) << d.room << " " << d.id;
                EXPECT_EQ(p.toY, d.y) << d.room << " " << d.id;
            }
            EXPECT_EQ(partners, 1) << d.room << " " << d.id;
        }
    }
    EXPECT_EQ(doors, 74);
    EXPECT_EQ(keyDoors, 6);

    // The description: doors without a partner are exactly those off the route.
    qbw::GameDescription desc;
    std::string error;
    // Loaded here anew from the game's assets. The description is a second account of the same
    // doors: its `partner` marks are compared with the doors that were read from the rooms as they
    // run.
    ASSERT_TRUE(qbw::LoadGameDescription(QB_GAME_ASSETS, &desc, &error)) << error;
    const std::set<std::string> offRoute = {"rmLibrary2A", "rmLibrary2B", "rmLibrary3A", "rmLibrary4A",
                                            "rmTest1",     "rmTest2",     "rmGrassBramble"};
    int unpartnered = 0, described = 0;
    for (const qbw::RoomDesc& r : desc.rooms) {
        for (const qbw::InstanceDesc& inst : r.instances) {
            if (!inst.isDoor) continue;
            ++described;
            // `!count` is true for a room that is not in the set, so a partner is required exactly
            // of the doors of rooms on the route. It goes by the room the door stands in and not
            // by the one it leads to.
            EXPECT_EQ(inst.door.partner, !offRoute.count(r.name)) << r.name << " " << inst.id;
            if (!inst.door.partner) {
                ++unpartnered;
                // No door stands at its destination and leads back.
                const int to = RoomIndex(inst.door.room.c_str());
                // The mark alone is not trusted: the doors read from the destination room are
                // searched as well. A door standing at the right spot is allowed as long as it
                // leads somewhere else.
                for (const Door& p : doorsOf[to]) {
                    EXPECT_FALSE(p.x == inst.door.x && p.y == inst.door.y && p.toRoom == RoomIndex(r.name.c_str()))
                        << r.name << " " << inst.id;
                }
            }
        }
    }
    EXPECT_EQ(unpartnered, 15);
    // 74 doors of the route and 15 off it, so the description holds no door that neither group
    // accounts for.
    EXPECT_EQ(described, 74 + 15);
}

// The diamond fade hands a door's destination on as the spawn point; the
// next room's controller brings the player in there, on the door that leads back.
TEST_F(RoomCodes, EnteringAtADoorsDestinationPutsThePlayerOnItsPartner) {
    // All doors are gathered before the first one is tried, because trying one leaves its room,
    // and its partner has to be known by then.
    std::vector<Door> doors;
    for (const char* name : kRooms) {
        Enter(name);
        for (CInstance* inst : RoomInstances()) {
            if (IsDoor(inst)) doors.push_back(DoorOf(room, name, inst));
        }
    }
    // Every way through a door comes after the intro, as a real save says.
    room.SetGlobal("didIntro", 1);
    int entered = 0;
    for (const Door& d : doors) {
        if (!OnRoute(d)) continue;
        const Door* partner = nullptr;
        for (const Door& p : doors) {
            // Searched from the partner's side: it stands in the room `d` leads to, and its own
            // destination is the room and place of `d`. Where the partner stands is not part of
            // the search, so the comparison with the player's place below is a check of its own.
            if (RoomIndex(p.room.c_str()) == d.toRoom && p.toRoom == RoomIndex(d.room.c_str()) && p.toX == d.x &&
                p.toY == d.y) {
                partner = &p;
            }
        }
        ASSERT_NE(partner, nullptr) << d.room << " " << d.id;
        room.SetGlobal("spawnX", d.toX);
        room.SetGlobal("spawnY", d.toY);
        // With didDoor at 0 the player is made in the room's first frame, so one frame is enough
        // before it is looked for. With 1 it would walk in first and not be there yet. The three
        // globals have to be set before the switch, as the next room's controller goes by them.
        room.SetGlobal("didDoor", 0);
        SwitchRoom(static_cast<int>(d.toRoom));
        room.Frames(1);
        // plyrObject holds the player's instance id as a number. It is read after the frame has
        // run, and the ASSERT makes sure it names an instance that exists in the new room.
        const int32_t player = static_cast<int32_t>(room.Global("plyrObject"));
        ASSERT_NE(room.Instance(player), nullptr) << d.room << " " << d.id;
        EXPECT_EQ(room.Get(player, "x"), partner->x) << d.room << " " << d.id;
        EXPECT_EQ(room.Get(player, "y"), partner->y) << d.room << " " << d.id;
        ++entered;
    }
    EXPECT_EQ(entered, 74);
}

// The statement forms on instances of a small written room.
TEST(RoomCodeForms, TagCopyAndMultiply) {
    // The game's own descriptor is passed in so that the objects' creates are there: the key door,
    // and the dust with its 20 motes. The codes are then called directly as functions, with the
    // instance as both self and other.
    GameRoom room(Game_FillDescriptor);
    const int32_t door = room.Place("oDoor", 64, 64);
    const int32_t keyDoor = room.Place("oKeyDoor", 128, 64);
    const int32_t dust = room.Place("oAmbientDust", 0, 0);
    room.Start();
    CInstance* d = room.Instance(door);
    qbl_RoomCC_rmMainShaft_542_Create(d, d);
    EXPECT_EQ(TextOf(d, qbl::v::ID), "oDoor_startLeft");

    // A copy takes the value as it stands, kind and all.
    CInstance* k = room.Instance(keyDoor);
    // RED is given a text on purpose. A copy that went through a number would lose it, so reading
    // "red" in LockCol shows that the value is taken over as it is. Afterwards RED goes back to 0
    // and the code runs again, which also shows that a second run replaces the earlier copy.
    qbl::SetText(k, qbl::v::RED, "red");
    qbl_RoomCC_rmMainShaft_583_Create(k, k);
    EXPECT_EQ(TextOf(k, qbl::v::LockCol), "red");
    qbl::Set(k, qbl::v::RED, 0);
    qbl_RoomCC_rmMainShaft_583_Create(k, k);
    EXPECT_EQ(room.Get(keyDoor, "LockCol"), 0);
    EXPECT_EQ(TextOf(k, qbl::v::ID), "oKeyDoor_REDDOOR");

    // 20 from the create, doubled by each run.
    CInstance* m = room.Instance(dust);
    qbl_RoomCC_rmGrassLand_682_Create(m, m);
    EXPECT_EQ(room.Get(dust, "particleCount"), 40);
    // The second run starts from what the first one left, 40, and gives 80. A code that worked
    // from the create's 20 each time would stay at 40.
    qbl_RoomCC_rmGrassLand_682_Create(m, m);
    EXPECT_EQ(room.Get(dust, "particleCount"), 80);
}

// A code without statements returns at once: it links no stack-trace record
// (the list's head and the record it names are as they were) and stores nothing.
TEST(RoomCodeForms, ACodeWithoutStatementsTouchesNothing) {
    GameRoom room(Game_FillDescriptor);
    const int32_t dust = room.Place("oAmbientDust", 0, 0);
    room.Start();
    CInstance* m = room.Instance(dust);
    // An outer record gives the list a known head with a name and a line. The scope has to stay
    // alive until the last check, because the checks read through `head`.
    StackTraceScope outer("outer", 7);
    StackTraceRecord* head = g_StackTraceHead;
    // A copy of the record, not a second pointer to it, so that `previous` can be compared with
    // what it was before the two codes ran.
    const StackTraceRecord before = *head;
    qbl_RoomCC_rmGrassLand2_713_Create(m, m);
    qbl_RoomCC_rmGrassBonus_877_Create(m, m);
    EXPECT_EQ(g_StackTraceHead, head);
    EXPECT_EQ(head->previous, before.previous);
    EXPECT_STREQ(head->name, "outer");
    EXPECT_EQ(head->line, 7);
    EXPECT_EQ(room.Get(dust, "particleCount"), room_rows::kDustMotes);
    EXPECT_FALSE(room.IsSet(dust, "ID"));
}

// A depth store shows at once and moves the instance in the drawing order
// after the frame's first stage; an equal depth queues nothing (a queued
// instance would go after the others of its depth). Visibility changes at once.
TEST(RoomCodeForms, DepthIsQueuedAndVisibleIsAtOnce) {
    GameRoom room;
    // The list runs from the lowest depth to the highest: -1, -1, 100. The two waters share a
    // depth, and their order between themselves is what can later give away a needless move.
    const int32_t w1 = room.Place("oWater", 0, 0);
    const int32_t w2 = room.Place("oWater", 32, 0);
    const int32_t fall = room.Place("oWaterFall", 64, 0);
    room.Start();
    ASSERT_EQ(DrawingOrder(), (std::vector<int32_t>{w1, w2, fall}));  // depths -1, -1, 100

    CInstance* f = room.Instance(fall);
    // This code is written for a wall of the grass room, but it does nothing except store depth -2
    // on the instance it is given, so it serves here for the waterfall.
    qbl_RoomCC_rmGrassLand_680_Create(f, f);  // depth = -2
    EXPECT_EQ(room.Get(fall, "depth"), -2);
    EXPECT_EQ(DrawingOrder(), (std::vector<int32_t>{w1, w2, fall}));
    CInstance* first = room.Instance(w1);
    // The first water already has depth -1, so this store must change nothing. If it were queued
    // all the same, the frame would put w1 behind w2 and the order would end as fall, w2, w1. The
    // expected fall, w1, w2 tells the two cases apart.
    qbl_RoomCC_rmMainShaft_547_Create(first, first);  // depth = -1, as it stands
    room.Frames(1);
    EXPECT_EQ(DrawingOrder(), (std::vector<int32_t>{fall, w1, w2}));

    const room_code::Statement hide[] = {room_code::Is(qbl::v::visible, 0)};
    // A code of one statement made up for the test; the 1 is the number of statements in `hide`
    // and has to follow its length. No frame is run between this call and the check, which is what
    // shows that the store works at once, and w1 must be left as it was.
    room_code::Run("qbl_RoomCC_test", room.Instance(w2), hide, 1);
    EXPECT_EQ(room.Get(w2, "visible"), 0);
    EXPECT_EQ(room.Get(w1, "visible"), 1);
}

// `*=` on a variable that holds no number is the runtime's operator error,
// reported with the entry at line 1, and the run ends. On a variable never
// set, the text of the unset value is itself the error the run ends with.
void MultiplyDust(bool text) {
    // EXPECT_EXIT compares its pattern with what the child process writes to stderr, so the error
    // has to be sent there before the code runs.
    game_test::ReportErrorsOnStderr();
    GameRoom room;
    // Without text, an object whose create sets nothing stands where the
    // variable was never set.
    const int32_t dust = room.Place(text ? "oAmbientDust" : "oSunBeams", 0, 0);
    room.Start();
    CInstance* m = room.Instance(dust);
    // Replaces the 20 from the create, so the variable is set but holds no number. In the other
    // case nothing is stored and the variable is missing altogether.
    if (text) qbl::SetText(m, qbl::v::particleCount, "many");
    qbl_RoomCC_rmGrassLand_682_Create(m, m);
}

TEST(RoomCodeFormsDeathTest, MultiplyingWhatHoldsNoNumberEndsTheRun) {
    // In this style the child runs the test program again from its start up to the statement, and
    // does not just go on from a fork. A run that has other threads would make a plain fork
    // unreliable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MultiplyDust(true), ::testing::ExitedWithCode(1),
                "invalid type for \\*= lhs=many \\(type=1\\), rhs=2 \\(type=0\\)(.|\n)*"
                "called from - qbl_RoomCC_rmGrassLand_682_Create \\(line 1\\)");
    // The failure is of another kind: the message is the text of the unset value itself, with no
    // mention of an operator. The trace must still name the same entry and line.
    EXPECT_EXIT(MultiplyDust(false), ::testing::ExitedWithCode(1),
                "STRING argument is unset(.|\n)*called from - qbl_RoomCC_rmGrassLand_682_Create \\(line 1\\)");
}

}  // namespace
