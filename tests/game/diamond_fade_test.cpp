// The diamond fade: the opening one of every play room's start, the closing
// one of a restart (which reloads the save and writes none), of a door into
// another room (which marks an exit door solved and saves once), and of a
// door into its own room (a restart). A fade whose door is gone keeps its
// own room. Rooms rmA, rmB and rmC follow the test room, so the saved spawn
// room 3 is rmC.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/call_recorder.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr int kFloor = game_test::kFloorTop;
constexpr double kDark = 7 + 5 * 256 + 21 * 65536;
const std::string kSave =
    "[Misc]\r\nsaveExists=\"1.000000\"\r\n[Player]\r\nspawnRoom=\"3.000000\"\r\nspawnX=\"555.000000\"\r\n"
    "spawnY=\"64.000000\"\r\n";

std::string CurrentRoom() { return Room_Name(Room_CurrentIndex()); }

// A play room after its first frame, with a door and a key door on its
// floor and the save file above in place.
struct FadeRoom {
    FadeRoom() {
        door = p.room.Place("oDoor", 300, kFloor);
        keyDoor = p.room.Place("oKeyDoor", 400, kFloor);
        for (const char* name : {"rmA", "rmB", "rmC"}) p.room.AddRoom(name);
        p.room.Start();
        saves.Use(p.room);
        p.room.SetGlobal("spawnX", 100);  // the play room's spawn, not the set-up's
        p.room.SetGlobal("spawnY", game_test::kFloorTop);
        game_test::Tag(p.room, door, "oDoor_exit");
        game_test::Tag(p.room, keyDoor, "oKeyDoor_k");
        p.room.Frames(1);
        saves.Put("save.sav", kSave);
    }
    // A closing fade as the leaving figure or a restart makes it.
    int32_t Closing(double doorID) {
        const auto fade = static_cast<int32_t>(
            CallByName(p.room, p.controller, "instance_create", {0, 0, double(GameRoom::ObjectIndex("oFadeDiamond"))}));
        if (doorID != -1) p.room.Set(fade, "doorID", doorID);
        p.room.Set(fade, "ticker", 0);
        p.room.Set(fade, "alpha", 0);
        p.room.Set(fade, "alphaDir", 1);
        return fade;
    }
    // The frame the fade draws, as the drawing truncates it.
    double DrawnFrame(int32_t fade) {
        BuiltinRecorder draws({"draw_sprite_tiled_ext"});
        p.room.Run(fade, qbl_Script_scFadeDiamondDraw);
        const std::vector<BuiltinCall> calls = draws.Of("draw_sprite_tiled_ext");
        EXPECT_EQ(calls.size(), 1u);
        if (calls.empty()) return -1;
        const std::vector<double>& a = calls[0].args;
        EXPECT_EQ(a.at(0), GameRoom::SpriteIndex("sFadeInDiamond"));
        EXPECT_EQ(a.at(2), p.room.Get(fade, "view_xview") - 16);
        EXPECT_EQ(a.at(3), p.room.Get(fade, "view_yview"));
        EXPECT_EQ(std::vector<double>(a.begin() + 4, a.end()), (std::vector<double>{1, 1, kDark, 1}));
        return std::trunc(a.at(1));
    }

    game_test::PlayRoom p;
    game_test::SaveArea saves;
    int32_t door = -1, keyDoor = -1;
};

TEST(DiamondFade, SetUpIsAnOpeningFadeOfTheCurrentRoom) {
    FadeRoom f;
    const auto fade = static_cast<int32_t>(
        CallByName(f.p.room, f.p.controller, "instance_create", {0, 0, double(GameRoom::ObjectIndex("oFadeDiamond"))}));
    const struct {
        const char* name;
        double value;
    } values[] = {{"alpha", 1},  {"alphaDir", -1},  {"alphaRate", 0.05}, {"ticker", 30},
                  {"doorID", -1}, {"targetRoom", 0}, {"init", 1}};
    for (const auto& v : values) EXPECT_EQ(f.p.room.Get(fade, v.name), v.value) << v.name;
}

// The controller's fade: covered (frame 31) through its 30th step, then the
// opening frames one a step, gone in its 50th.
TEST(DiamondFade, TheRoomStartFadeHoldsThirtyStepsAndOpensInTwenty) {
    game_test::PlayRoom p;
    p.room.Start();
    game_test::SaveArea saves;
    saves.Use(p.room);
    p.room.SetGlobal("spawnX", 100);
    p.room.SetGlobal("spawnY", game_test::kFloorTop);
    p.room.Frames(1);
    const auto fades = LiveInstancesOf("oFadeDiamond");
    ASSERT_EQ(fades.size(), 1u);
    const int32_t fade = fades[0]->id;
    int step = static_cast<int>(30 - p.room.Get(fade, "ticker"));
    ASSERT_LE(step, 1);
    const double opening[20] = {29, 27, 26, 24, 23, 21, 20, 18, 17, 15, 13, 12, 10, 9, 7, 6, 4, 3, 1, 0};
    while (step < 49) {
        p.room.Frames(1);
        ++step;
        SCOPED_TRACE(step);
        ASSERT_EQ(LiveInstancesOf("oFadeDiamond").size(), 1u);
        EXPECT_EQ(p.room.Get(fade, "ticker"), std::max(0, 30 - step));
        BuiltinRecorder draws({"draw_sprite_tiled_ext"});
        p.room.Run(fade, qbl_Script_scFadeDiamondDraw);
        ASSERT_EQ(draws.Of("draw_sprite_tiled_ext").size(), 1u);
        EXPECT_EQ(std::trunc(draws.Of("draw_sprite_tiled_ext")[0].args.at(1)), step <= 30 ? 31 : opening[step - 31]);
    }
    p.room.Frames(1);
    EXPECT_TRUE(LiveInstancesOf("oFadeDiamond").empty()) << "destroyed in its 50th step";
}

// A closing fade with no door (the restart's): the closing frames, and at
// full cover in step 20 the save is read back (its spawn and its room), not
// written.
TEST(DiamondFade, ARestartReloadsTheSaveAndWritesNone) {
    FadeRoom f;
    const int32_t fade = f.Closing(-1);
    const double closing[20] = {1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 17, 18, 20, 21, 23, 24, 26, 27, 29, 31};
    for (int step = 1; step <= 19; ++step) {
        f.p.room.Frames(1);
        ASSERT_EQ(CurrentRoom(), "rmTest") << step;
        EXPECT_EQ(f.DrawnFrame(fade), closing[step - 1]) << step;
    }
    f.p.room.Frames(1);
    EXPECT_EQ(CurrentRoom(), "rmC");
    EXPECT_EQ(f.p.room.Global("spawnX"), 555);
    EXPECT_EQ(f.p.room.Global("spawnY"), 64);
    EXPECT_EQ(f.saves.Text("save.sav"), kSave) << "a restart writes no save";
}

// A door without a creation code leads to its own place in its own room:
// leaving through it reloads the save as a restart does.
TEST(DiamondFade, ADoorIntoItsOwnRoomBehavesAsARestart) {
    FadeRoom f;
    f.Closing(f.door);
    f.p.room.Frames(1);
    EXPECT_EQ(f.p.room.Global("spawnX"), 300) << "the door's own place";
    f.p.room.Frames(19);
    EXPECT_EQ(CurrentRoom(), "rmC");
    EXPECT_EQ(f.p.room.Global("spawnX"), 555);
    EXPECT_EQ(f.saves.Text("save.sav"), kSave);
}

// The first passage through an exit door marks it solved and saves the
// room's puzzle states with it, in the fade's first step and no other: an
// always-save door clears its mark in each of its own steps, and would
// otherwise be saved in every step of the fade. At full cover only the
// collectables are written, then the room changes to the door's.
TEST(DiamondFade, TheFirstPassageOfAnExitDoorSavesItSolvedOnce) {
    for (const double alwaysSave : {0.0, 1.0}) {
        SCOPED_TRACE(alwaysSave);
        FadeRoom f;
        GameRoom& room = f.p.room;
        room.Set(f.door, "doorIsExit", 1);
        room.Set(f.door, "doorAlwaysSave", alwaysSave);
        room.Set(f.door, "doorDestinationRoom", 1);
        room.Set(f.door, "doorDestinationX", 64);
        room.Set(f.door, "doorDestinationY", 96);
        room.Frames(1);
        const int32_t fade = f.Closing(f.door);
        room.Frames(1);
        EXPECT_EQ(room.Get(fade, "init"), 0);
        EXPECT_EQ(room.Get(fade, "targetRoom"), 1);
        EXPECT_EQ(room.Global("spawnX"), 64);
        EXPECT_EQ(room.Global("spawnY"), 96);
        const auto saved = f.saves.Sections("save.sav");
        ASSERT_TRUE(saved.count("rmTest"));
        EXPECT_EQ(saved.at("rmTest").at("oDoor_exit_doorIsSolved"), "1.000000");
        EXPECT_EQ(saved.at("rmTest").count("oKeyDoor_k_doorIsSolved"), 0u);
        std::filesystem::remove(f.saves.Path("save.sav"));
        for (int step = 2; step <= 19; ++step) {
            room.Frames(1);
            EXPECT_FALSE(f.saves.Exists("save.sav")) << "saved again in step " << step;
        }
        room.Frames(1);
        EXPECT_EQ(CurrentRoom(), "rmA");
        ASSERT_TRUE(f.saves.Exists("save.sav")) << "the collectables at full cover";
        const auto last = f.saves.Sections("save.sav");
        EXPECT_EQ(last.count("rmTest") ? last.at("rmTest").count("oDoor_exit_doorIsSolved") : 0u, 0u);
    }
}

// In the same first step, the collectables are written once more for each
// solved oDoor of the room, the door just solved among them; a solved key
// door is not visited, and its own passage writes only the room's save.
TEST(DiamondFade, AnExitDoorsFirstPassageWritesTheCollectablesAgainForEachSolvedDoor) {
    const struct {
        const char* what;
        bool throughKeyDoor, otherSolvedDoor;
        size_t opens;
    } kCases[] = {
        {"the door alone", false, false, 2},
        {"and another solved door", false, true, 3},
        {"through the key door", true, false, 1},
        {"through the key door, another door solved", true, true, 2},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        FadeRoom f;
        GameRoom& room = f.p.room;
        room.Set(f.door, "doorIsExit", 1);
        room.Set(f.keyDoor, "doorIsSolved", !k.throughKeyDoor);
        for (int32_t door : {f.door, f.keyDoor}) room.Set(door, "doorDestinationRoom", 1);
        if (k.otherSolvedDoor) {
            const auto other = static_cast<int32_t>(
                CallByName(room, f.p.controller, "instance_create", {500, kFloor, double(GameRoom::ObjectIndex("oDoor"))}));
            room.Set(other, "doorIsSolved", 1);
        }
        room.Frames(1);
        f.Closing(k.throughKeyDoor ? f.keyDoor : f.door);
        game_test::CallRecorder files({"ini_open"});
        room.Frames(1);
        EXPECT_EQ(files.Of("ini_open").size(), k.opens);
    }
}

// A second passage of a plain exit door already solved saves nothing.
TEST(DiamondFade, ASolvedExitDoorIsNotSavedAgain) {
    FadeRoom f;
    GameRoom& room = f.p.room;
    room.Set(f.door, "doorIsExit", 1);
    room.Set(f.door, "doorIsSolved", 1);
    room.Set(f.door, "doorDestinationRoom", 1);
    f.Closing(f.door);
    std::filesystem::remove(f.saves.Path("save.sav"));
    room.Frames(19);
    EXPECT_FALSE(f.saves.Exists("save.sav"));
    EXPECT_EQ(room.Get(f.door, "doorIsSolved"), 1);
}

// A key door is an exit: its first passage marks it solved and saves the
// room, which keeps the door's lock, but never its solved mark.
TEST(DiamondFade, AKeyDoorsPassageSavesItsLockButNotItsSolvedMark) {
    FadeRoom f;
    GameRoom& room = f.p.room;
    room.Set(f.keyDoor, "lockLocked", 0);
    room.Set(f.keyDoor, "doorDestinationRoom", 2);
    f.Closing(f.keyDoor);
    room.Frames(1);
    EXPECT_EQ(room.Get(f.keyDoor, "doorIsSolved"), 1);
    const auto saved = f.saves.Sections("save.sav");
    ASSERT_TRUE(saved.count("rmTest"));
    EXPECT_EQ(saved.at("rmTest").at("oKeyDoor_k_Locked"), "0.000000");
    EXPECT_EQ(saved.at("rmTest").count("oKeyDoor_k_doorIsSolved"), 0u);
    EXPECT_EQ(saved.at("rmTest").at("oDoor_exit_doorIsSolved"), "0.000000");
    room.Frames(19);
    EXPECT_EQ(CurrentRoom(), "rmB");
}

// A door id naming nothing (a door destroyed, an id never used, noone) is
// not read: the run goes on, the spawn point stays and the fade keeps its
// own room, so full cover reloads the save.
TEST(DiamondFade, AFadeWhoseDoorNamesNoInstanceKeepsItsRoom) {
    const struct {
        const char* what;
        double doorID;  // 0: the room's door, destroyed first
    } cases[] = {{"a destroyed door", 0}, {"an id never used", 999999}, {"noone", -4}};
    for (const auto& [what, id] : cases) {
        FadeRoom f;
        GameRoom& room = f.p.room;
        room.SetGlobal("spawnX", 123);
        double doorID = id;
        if (id == 0) {
            room.Set(f.door, "doorDestinationRoom", 1);
            CallByName(room, f.door, "instance_destroy", {});
            doorID = f.door;
        }
        const int32_t fade = f.Closing(doorID);
        room.Frames(19);
        EXPECT_EQ(room.Get(fade, "targetRoom"), 0) << what;
        EXPECT_EQ(room.Get(fade, "init"), 1) << what;
        EXPECT_EQ(room.Global("spawnX"), 123) << what;
        room.Frames(1);
        EXPECT_EQ(CurrentRoom(), "rmC") << what;
    }
}

}  // namespace
