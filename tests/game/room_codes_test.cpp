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

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/rooms/creation_code.h"
#include "game/save_area.h"
#include "runner/core/launch_options.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/room/live_rooms.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"

namespace {

using game_test::GameRoom;
using game_test::RoomIndex;

// The text a variable holds ("" for none).
std::string TextOf(CInstance* inst, const CompiledVariableRef& var) {
    RValue r = qbl::ValueOf(inst, var);
    const char* t = RValue_Kind(&r) == VALUE_STRING ? RValue_GetStringText(&r) : nullptr;
    std::string out = t ? t : "";
    RValue_Free(&r);
    return out;
}

std::vector<CInstance*> RoomInstances() {
    std::vector<CInstance*> found;
    Instance_ForEach(
        [](CInstance* inst, void* context) {
            if (!inst->marked) static_cast<std::vector<CInstance*>*>(context)->push_back(inst);
        },
        &found);
    return found;
}

// The instance ids of the current room in drawing order.
std::vector<int32_t> DrawingOrder() {
    std::vector<int32_t> ids;
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) ids.push_back(i->id);
    return ids;
}

// The game's data file with the stand-in create events, its set-up room run;
// the rooms are then entered directly.
class RoomCodes : public game_test::GameAudioTest {
protected:
    RoomCodes() : folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()) {}
    void SetUp() override {
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] { folders.Install(); });
        Start(room, false);
    }
    void Enter(const char* name) {
        const int index = RoomIndex(name);
        ASSERT_GE(index, 0) << name;
        SwitchRoom(index);
        ASSERT_EQ(Room_CurrentIndex(), index);
    }
    CInstance* At(int32_t id) {
        CInstance* inst = room.Instance(id);
        EXPECT_NE(inst, nullptr) << id;
        return inst;
    }

    qbtest::TempDir save;
    game_test::GameFolders folders;
    GameRoom room{Game_FillDescriptor};
};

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
    EXPECT_EQ(room.Global("roomDesign"), 0);
}

TEST_F(RoomCodes, CodeNumbersBindToTheirEntriesAndOldexecRunsNone) {
    Enter("rmMainShaft");
    EXPECT_EQ(TextOf(At(100125), qbl::v::ID), "oDoor_startLeft");
    EXPECT_EQ(room.Get(100173, "depth"), -1);
    EXPECT_EQ(room.Get(100176, "depth"), -4) << "a crate without code keeps its object's depth";
    EXPECT_FALSE(room.IsSet(100176, "ID"));

    g_Launch.newCodeExecutor = false;
    Enter("rmGrassLand");
    g_Launch.newCodeExecutor = true;
    EXPECT_FALSE(room.IsSet(101374, "ID"));
    EXPECT_FALSE(room.IsSet(101374, "doorIsExit"));
    EXPECT_EQ(room.Get(101433, "depth"), -3);
}

// Values the rooms' tables give, one or two per kind of statement.
TEST_F(RoomCodes, TheCodesStoreTheirTablesValues) {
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

// Keys of the main shaft's section: its tags with their states' suffixes, the
// bucket's stops, the player and the room's beaten flag.
TEST_F(RoomCodes, SavingTheMainShaftWritesItsTaggedKeys) {
    Enter("rmMainShaft");
    game_test::SaveArea saves;
    saves.Use(room);
    room.Set(100006, "roomBEAT", 0);
    // The bucket's set-up is not written: its stop as the set-up would give it.
    room.Set(100191, "currentStop", 0);
    for (int stop = 0; stop < 10; ++stop) qbl::SetAt(At(100191), qbl::v::stopUnlocked, stop, 0);
    room.Run(100006, qbl_Script_create_player, {1024, 3808});
    room.Run(100006, qbl_Script_scSaveGame, {1, 1, 1});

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
    ASSERT_TRUE(file.count("rmMainShaft"));
    std::set<std::string> got;
    for (const auto& [key, value] : file.at("rmMainShaft")) got.insert(key);
    EXPECT_EQ(got, want);
    EXPECT_EQ(file.at("rmMainShaft").at("oControlBlockPushOnly_2_x"), "1184.000000");
    EXPECT_EQ(file.at("rmMainShaft").at("oKeyDoor_BLUEDOOR_Locked"), "1.000000");
}

// Over the rooms of these codes: each door leading to one of them finds there
// a door standing at its destination that leads back to it; every saved
// instance has a tag and no two tags of a room are equal; every trigger link
// names a trigger of the same room.
struct Door {
    std::string room;
    int32_t id;
    double x, y, toRoom, toX, toY;
};

const char* const kRooms[] = {"rmMainShaft", "rmFirstRoom", "rmSecondRoom", "rmWandRoom",
                              "rmThirdRoom", "rmSewerExt",  "rmSewerBonus", "rmGrassLand"};

bool IsDoor(CInstance* inst) {
    const std::string object = Object_Name(inst->object_index);
    return object == "oDoor" || object == "oKeyDoor";
}

Door DoorOf(const GameRoom& room, const char* roomName, CInstance* inst) {
    return {roomName,
            inst->id,
            inst->x,
            inst->y,
            room.Get(inst->id, "doorDestinationRoom"),
            room.Get(inst->id, "doorDestinationX"),
            room.Get(inst->id, "doorDestinationY")};
}

bool OnRoute(const Door& d) {
    for (const char* name : kRooms) {
        if (RoomIndex(name) == d.toRoom) return true;
    }
    return false;
}

TEST_F(RoomCodes, DoorsLeadBackTagsDifferAndLinksStayInTheirRoom) {
    std::vector<Door> doors;
    const std::set<std::string> triggers = {"oTriggerButton", "oTriggerTimer", "oTriggerLockOn",
                                            "oTriggerElevatorButton"};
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
    int links = 0;
    for (const char* name : kRooms) {
        Enter(name);
        std::set<std::string> tags;
        for (CInstance* inst : RoomInstances()) {
            if (saved.count(Object_Name(inst->object_index))) {
                EXPECT_TRUE(room.IsSet(inst->id, "ID")) << name << " " << inst->id;
            }
            if (room.IsSet(inst->id, "ID")) {
                EXPECT_TRUE(tags.insert(TextOf(inst, qbl::v::ID)).second) << name << " " << TextOf(inst, qbl::v::ID);
            }
            if (IsDoor(inst)) doors.push_back(DoorOf(room, name, inst));
            if (room.IsSet(inst->id, "targetTrigger") && room.Get(inst->id, "targetTrigger") != inst->id) {
                CInstance* target = Instance_Lookup(static_cast<int32_t>(room.Get(inst->id, "targetTrigger")));
                ASSERT_NE(target, nullptr) << name << " " << inst->id;
                EXPECT_TRUE(triggers.count(Object_Name(target->object_index))) << name << " " << inst->id;
                ++links;
            }
        }
    }
    // 9 + 2 doors of the main shaft, then 3, 2, 2, 2, 2, 1 and 3.
    EXPECT_EQ(doors.size(), 26u);
    EXPECT_GT(links, 0);
    int onRoute = 0;
    for (const Door& d : doors) {
        if (!OnRoute(d)) continue;
        ++onRoute;
        int partners = 0;
        for (const Door& p : doors) {
            if (RoomIndex(p.room.c_str()) != d.toRoom || p.x != d.toX || p.y != d.toY) continue;
            ++partners;
            EXPECT_EQ(p.toRoom, RoomIndex(d.room.c_str())) << d.room << " " << d.id;
            EXPECT_EQ(p.toX, d.x) << d.room << " " << d.id;
            EXPECT_EQ(p.toY, d.y) << d.room << " " << d.id;
        }
        EXPECT_EQ(partners, 1) << d.room << " " << d.id;
    }
    // Off route: six doors of the main shaft (to the library and grass areas) and two of the grass room.
    EXPECT_EQ(onRoute, 26 - 6 - 2);
}

// The diamond fade hands a door's destination on as the spawn point; the
// next room's controller brings the player in there, on the door that leads back.
TEST_F(RoomCodes, EnteringAtADoorsDestinationPutsThePlayerOnItsPartner) {
    std::vector<Door> doors;
    for (const char* name : kRooms) {
        Enter(name);
        for (CInstance* inst : RoomInstances()) {
            if (IsDoor(inst)) doors.push_back(DoorOf(room, name, inst));
        }
    }
    int entered = 0;
    for (const Door& d : doors) {
        if (!OnRoute(d)) continue;
        const Door* partner = nullptr;
        for (const Door& p : doors) {
            if (RoomIndex(p.room.c_str()) == d.toRoom && p.toRoom == RoomIndex(d.room.c_str()) && p.toX == d.x &&
                p.toY == d.y) {
                partner = &p;
            }
        }
        ASSERT_NE(partner, nullptr) << d.room << " " << d.id;
        room.SetGlobal("spawnX", d.toX);
        room.SetGlobal("spawnY", d.toY);
        room.SetGlobal("didDoor", 0);
        SwitchRoom(static_cast<int>(d.toRoom));
        room.Frames(1);
        const int32_t player = static_cast<int32_t>(room.Global("plyrObject"));
        ASSERT_NE(room.Instance(player), nullptr) << d.room << " " << d.id;
        EXPECT_EQ(room.Get(player, "x"), partner->x) << d.room << " " << d.id;
        EXPECT_EQ(room.Get(player, "y"), partner->y) << d.room << " " << d.id;
        ++entered;
    }
    EXPECT_EQ(entered, 18);
}

// The statement forms on instances of a small written room.
TEST(RoomCodeForms, TagCopyAndMultiply) {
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
    qbl_RoomCC_rmGrassLand_682_Create(m, m);
    EXPECT_EQ(room.Get(dust, "particleCount"), 80);
}

// A depth store shows at once and moves the instance in the drawing order
// after the frame's first stage; an equal depth queues nothing (a queued
// instance would go after the others of its depth). Visibility changes at once.
TEST(RoomCodeForms, DepthIsQueuedAndVisibleIsAtOnce) {
    GameRoom room;
    const int32_t w1 = room.Place("oWater", 0, 0);
    const int32_t w2 = room.Place("oWater", 32, 0);
    const int32_t fall = room.Place("oWaterFall", 64, 0);
    room.Start();
    ASSERT_EQ(DrawingOrder(), (std::vector<int32_t>{w1, w2, fall}));  // depths -1, -1, 100

    CInstance* f = room.Instance(fall);
    qbl_RoomCC_rmGrassLand_680_Create(f, f);  // depth = -2
    EXPECT_EQ(room.Get(fall, "depth"), -2);
    EXPECT_EQ(DrawingOrder(), (std::vector<int32_t>{w1, w2, fall}));
    CInstance* first = room.Instance(w1);
    qbl_RoomCC_rmMainShaft_547_Create(first, first);  // depth = -1, as it stands
    room.Frames(1);
    EXPECT_EQ(DrawingOrder(), (std::vector<int32_t>{fall, w1, w2}));

    const room_code::Statement hide[] = {room_code::Is(qbl::v::visible, 0)};
    room_code::Run("qbl_RoomCC_test", room.Instance(w2), hide, 1);
    EXPECT_EQ(room.Get(w2, "visible"), 0);
    EXPECT_EQ(room.Get(w1, "visible"), 1);
}

// `*=` on a variable that holds no number is the runtime's operator error,
// reported with the entry at line 1, and the run ends. On a variable never
// set, the text of the unset value is itself the error the run ends with.
void MultiplyDust(bool text) {
    game_test::ReportErrorsOnStderr();
    GameRoom room;
    // Without text, an object whose create sets nothing stands where the
    // variable was never set.
    const int32_t dust = room.Place(text ? "oAmbientDust" : "oSunBeams", 0, 0);
    room.Start();
    CInstance* m = room.Instance(dust);
    if (text) qbl::SetText(m, qbl::v::particleCount, "many");
    qbl_RoomCC_rmGrassLand_682_Create(m, m);
}

TEST(RoomCodeFormsDeathTest, MultiplyingWhatHoldsNoNumberEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MultiplyDust(true), ::testing::ExitedWithCode(1),
                "invalid type for \\*= lhs=many \\(type=1\\), rhs=2 \\(type=0\\)(.|\n)*"
                "called from - qbl_RoomCC_rmGrassLand_682_Create \\(line 1\\)");
    EXPECT_EXIT(MultiplyDust(false), ::testing::ExitedWithCode(1),
                "STRING argument is unset(.|\n)*called from - qbl_RoomCC_rmGrassLand_682_Create \\(line 1\\)");
}

}  // namespace
