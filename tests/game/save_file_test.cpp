// The save file: what scSaveGame writes under which keys, what scLoadGame and
// scLoadGameSimple put back (and where they send the game), a new game, the
// end of the game and the way to the menu, and damaged or unwritable files.
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/core/run_state.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"

namespace {

using game_test::GameRoom;
using game_test::IniSections;
using game_test::SaveArea;
using game_test::Tag;

// The bucket's stop table as its set-up gives it (stops 6 to 9 hold 0).
constexpr double kStopY[11] = {3392, 3008, 2624, 2240, 1808, 1400, 0, 0, 0, 0, 0};
// Stops 0, 1 and 5 start open. The table has eleven entries, but the tests compare 0 to 9, because
// the save holds no key for stop 10.
constexpr double kStopOpen[11] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};

// One instance of every saved kind, tagged as creation code tags them, with
// the variables their create events would give set by hand.
struct PuzzleRoom {
    // The order matters: globals first, then the instances and the room list, then the start, and
    // after it the save folders, tags and variables. What is set after the start replaces what the
    // start-up gave, so every test begins from these known values.
    PuzzleRoom() {
        // The controller runs: the set-up's globals it reads first.
        game_test::PresetSetUpGlobals(room, 100, 64);
        controller = room.Place("oController", 0, 0);
        door = room.Place("oDoor", 64, 64);
        keyDoor = room.Place("oKeyDoor", 128, 64);
        block = room.Place("oControlBlock", 300, 96);
        pushOnly = room.Place("oControlBlockPushOnly", 400, 96);
        laser = room.Place("oControlBlockLaser", 500, 96);
        lockOn = room.Place("oTriggerLockOn", 600, 64);
        web = room.Place("oSpiderWeb", 700, 64);
        bucket = room.Place("oBucket", 800, 3392);
        bunny = room.Place("oBunny", 900, 64);
        // A second bunny that gets no tag below, so the tests can show that saving and loading
        // leave it alone.
        untagged = room.Place("oBunny", 950, 64);
        secret = room.Place("oSuperSecret", 1000, 64);
        // The test room is index 0, so these become 1 to 4 in this order, with rmMainShaft at 3.
        for (const char* name : {"rmSplash", "rmMenu", "rmMainShaft", "rmFirstRoom"}) room.AddRoom(name);
        room.Start();
        // The tests run the room-start scripts themselves.
        room.Set(controller, "init", 0);
        // From here spawnX is 1024 and spawnY 3808, which later checks take as the untouched
        // values.
        saves.Use(room);
        const struct {
            int32_t id;
            const char* tag;
        } kTags[] = {{door, "oDoor_2"},
                     {keyDoor, "oKeyDoor_REDDOOR"},
                     {block, "oControlBlock_1"},
                     {pushOnly, "oControlBlockPushOnly_2"},
                     {laser, "oControlBlockLaser_1"},
                     {lockOn, "oTriggerLockOn_L1"},
                     {web, "oSpiderWeb_3"},
                     {bunny, "oBunny_Bob"},
                     {secret, "oSuperSecret_1"}};
        // The tag is the front part of an instance's keys: "oDoor_2" gives "oDoor_2_doorIsSolved".
        // The bucket gets none, as its keys, such as "bucketCurrentStop", carry no tag.
        for (const auto& t : kTags) Tag(room, t.id, t.tag);
        room.Set(controller, "roomBEAT", 0);
        room.Set(door, "doorIsSolved", 0);
        room.Set(keyDoor, "lockLocked", 1);
        // With unitDoSave 0 the push-only block is left out of the save and its stored place is
        // not read back; the laser block with 1 takes part in both.
        room.Set(pushOnly, "unitDoSave", 0);
        room.Set(laser, "unitDoSave", 1);
        // Target and current angle start equal, so a load that changes just the target can be told
        // from one that changes both.
        room.Set(laser, "blckRotateTarget", 90);
        room.Set(laser, "blckRotateCurrent", 90);
        room.Set(lockOn, "triggerActive", 0);
        room.Set(web, "burned", 0);
        room.Set(bunny, "isCaught", 0);
        room.Set(untagged, "isCaught", 0);
        room.Set(secret, "isFound", 0);
        // The bucket rests at stop 0, and startValue matches that stop's height, 3392.
        room.Set(bucket, "currentStop", 0);
        room.Set(bucket, "currentTargetStop", 0);
        room.Set(bucket, "startValue", 3392);
        for (int i = 0; i < 11; ++i) {
            qbl::SetAt(room.Instance(bucket), qbl::v::stopY, i, kStopY[i]);
            qbl::SetAt(room.Instance(bucket), qbl::v::stopUnlocked, i, kStopOpen[i]);
        }
    }
    // Reads one entry of the bucket's unlocked table, to compare with kStopOpen after a load.
    double Open(int stop) const { return qbl::GetAt(room.Instance(bucket), qbl::v::stopUnlocked, stop); }

    // Declared before saves, so it is destroyed after it: the INI file is closed and the old
    // folder hooks are put back while the room still exists.
    GameRoom room;
    // Its folder paths are static and shared by all SaveArea objects, so one should be alive at a
    // time. Tests that need a second room end the first one's block before making it.
    SaveArea saves;
    int32_t controller, door, keyDoor, block, pushOnly, laser, lockOn, web, bucket, bunny, untagged, secret;
};

// Key names as they stand in the file. They match the globals' names except "hasGreen", which
// holds the global hasGreenKey, and "spawnRoom", which holds the room's index.
const char* const kPlayerKeys[] = {"spawnX",   "spawnY",         "hasWand", "hasRedKey", "hasBlueKey", "hasGreen",
                                   "hasSkull", "hasWateringCan", "hasBook", "spawnRoom", "bunnyCount", "secretCount"};

// The save is reached through create_player, not by calling scSaveGame. The room's section must
// hold the bunny, the secret and roomBEAT but nothing of the doors, blocks, web or bucket.
TEST(SaveFile, AFreshPlayerSavesItsKeysTheMiscAndOnlyTheRoomsCollectables) {
    PuzzleRoom p;
    p.room.SetGlobal("spawnX", 96);
    p.room.SetGlobal("hasGreenKey", 1);
    p.room.SetGlobal("bunnyCount", 2);
    p.room.SetGlobal("secretCount", 1);
    // The variable is isFound but its key ends in "_found", so renaming either one breaks the
    // match with existing saves.
    p.room.Set(p.secret, "isFound", 1);
    // The arguments differ from the spawn globals on purpose: the file must show spawnX 96, the
    // global's value, not the 100 passed here.
    p.room.Run(p.controller, qbl_Script_create_player, {100, 128});

    const IniSections file = p.saves.Sections("save.sav");
    ASSERT_EQ(file.size(), 3u);
    const auto& player = file.at("Player");
    // Twelve keys in all, and each of the twelve listed ones present, together prove that no other
    // key is written.
    EXPECT_EQ(player.size(), 12u);
    for (const char* key : kPlayerKeys) EXPECT_TRUE(player.count(key)) << key;
    EXPECT_EQ(player.at("spawnX"), "96.000000");
    EXPECT_EQ(player.at("spawnY"), "3808.000000");
    EXPECT_EQ(player.at("hasGreen"), "1.000000");
    EXPECT_EQ(player.at("hasWand"), "0.000000");
    EXPECT_EQ(player.at("spawnRoom"), "0.000000");  // the test room is room 0
    EXPECT_EQ(player.at("bunnyCount"), "2.000000");
    EXPECT_EQ(player.at("secretCount"), "1.000000");
    EXPECT_EQ(file.at("Misc"),
              (std::map<std::string, std::string>{{"saveExists", "1.000000"}, {"didIntro", "0.000000"}}));
    // The untagged bunny is passed over.
    EXPECT_EQ(file.at("rmTest"), (std::map<std::string, std::string>{{"oBunny_Bob_isCaught", "0.000000"},
                                                                     {"oSuperSecret_1_found", "1.000000"},
                                                                     {"roomBEAT", "0.000000"}}));
}

// Judging by the results, scSaveGame's three flags stand for the player's keys, the puzzle group
// and the collectables with their counters, in that order. With 0, 1, 1 the player's place and
// items stay out of the file.
TEST(SaveFile, LeavingThroughAnExitDoorSavesThePuzzleGroup) {
    PuzzleRoom p;
    p.room.Set(p.door, "doorIsSolved", 1);
    p.room.Set(p.web, "burned", 1);
    p.room.Set(p.lockOn, "triggerActive", 1);
    p.room.Set(p.bucket, "currentStop", 5);
    p.room.Run(p.controller, qbl_Script_scSaveGame, {0, 1, 1});

    const IniSections file = p.saves.Sections("save.sav");
    // Comparing the whole map also proves that no spawn or item key was written. Likewise
    // "saveExists" is missing from "Misc", since it comes with the player's keys.
    EXPECT_EQ(file.at("Player"),
              (std::map<std::string, std::string>{{"bunnyCount", "0.000000"}, {"secretCount", "0.000000"}}));
    EXPECT_EQ(file.at("Misc"), (std::map<std::string, std::string>{{"didIntro", "0.000000"}}));
    // The complete section expected, so an extra key fails the test as surely as a missing one.
    // The laser block adds its angle to its place.
    std::map<std::string, std::string> room = {
        {"oDoor_2_doorIsSolved", "1.000000"},
        {"oKeyDoor_REDDOOR_Locked", "1.000000"},
        {"oControlBlock_1_x", "300.000000"},
        {"oControlBlock_1_y", "96.000000"},
        {"oControlBlockLaser_1_x", "500.000000"},
        {"oControlBlockLaser_1_y", "96.000000"},
        {"oControlBlockLaser_1_rotate", "90.000000"},
        {"oTriggerLockOn_L1_on", "1.000000"},
        {"oSpiderWeb_3_burned", "1.000000"},
        {"bucketCurrentStop", "5.000000"},
        {"oBunny_Bob_isCaught", "0.000000"},
        {"oSuperSecret_1_found", "0.000000"},
        {"roomBEAT", "0.000000"},
    };
    // Adds ten keys, bucketStopUnlocked_0 to _9. For example, stop 5 is open in kStopOpen and
    // gives "1.000000", while stop 2 gives "0.000000".
    for (int i = 0; i < 10; ++i)
        room["bucketStopUnlocked_" + std::to_string(i)] = kStopOpen[i] ? "1.000000" : "0.000000";
    EXPECT_EQ(file.at("rmTest"),
              room);  // the push-only block, unitDoSave 0, has no keys
    // The loop over the stops counts in the bucket's own variable i, which is left at 10 after
    // stops 0 to 9.
    EXPECT_EQ(p.room.Get(p.bucket, "i"), 10);

    // With every flag off only the intro flag is written.
    p.room.SetGlobal("didIntro", 1);
    // The door changes in the room but the file must still say 1 afterwards: a save with the flags
    // off keeps the sections already there and does not write the door again.
    p.room.Set(p.door, "doorIsSolved", 0);
    p.room.Run(p.controller, qbl_Script_scSaveGame, {0, 0, 0});
    const IniSections again = p.saves.Sections("save.sav");
    EXPECT_EQ(again.at("Misc").at("didIntro"), "1.000000");
    EXPECT_EQ(again.at("rmTest").at("oDoor_2_doorIsSolved"), "1.000000");
}

TEST(LoadGame, RoomStartPutsTheRoomsSavedStateBack) {
    PuzzleRoom p;
    // The stored values differ from those PuzzleRoom set, so a restored variable cannot be
    // mistaken for an untouched one. "rmOther" repeats the door's key with 0, to show that the
    // section of the current room is the one read.
    p.saves.Put("save.sav",
                "[rmTest]\r\noDoor_2_doorIsSolved=\"1.000000\"\r\noKeyDoor_REDDOOR_"
                "Locked=\"0.000000\"\r\n"
                "oControlBlock_1_x=\"416.000000\"\r\noControlBlock_1_y=\"64.000000\"\r\n"
                "oControlBlockPushOnly_2_x=\"32.000000\"\r\noControlBlockLaser_1_rotate="
                "\"180.000000\"\r\n"
                "oTriggerLockOn_L1_on=\"1.000000\"\r\noSpiderWeb_3_burned=\"1."
                "000000\"\r\n"
                "bucketCurrentStop=\"1.000000\"\r\nbucketStopUnlocked_2=\"1.000000\"\r\n"
                "oBunny_Bob_isCaught=\"1.000000\"\r\noSuperSecret_1_found=\"1."
                "000000\"\r\nroomBEAT=\"1.000000\"\r\n"
                "[rmOther]\r\noDoor_2_doorIsSolved=\"0.000000\"\r\n"
                "[Player]\r\nspawnX=\"50.000000\"\r\nbunnyCount=\"3."
                "000000\"\r\nsecretCount=\"2.000000\"\r\n"
                "[Misc]\r\ndidIntro=\"1.000000\"\r\n");
    // The flags mean the same as in saving: the player's keys are off, the puzzle group and the
    // collectables are on.
    p.room.Run(p.controller, qbl_Script_scLoadGame, {0, 1, 1});
    // The push-only block stays at 400 although the file has 32 for it. The laser's target becomes
    // 180 while its current angle stays 90. Stop 1 also sets the bucket's target stop, and its
    // height 3008 goes to both y and startValue.
    const struct {
        int32_t id;
        const char* var;
        double expected;
    } kBack[] = {
        {p.door, "doorIsSolved", 1},
        {p.keyDoor, "lockLocked", 0},
        {p.block, "x", 416},
        {p.block, "y", 64},
        {p.pushOnly, "x", 400},
        {p.laser, "blckRotateTarget", 180},
        {p.laser, "blckRotateCurrent", 90},
        {p.lockOn, "triggerActive", 1},
        {p.web, "burned", 1},
        {p.bucket, "currentStop", 1},
        {p.bucket, "currentTargetStop", 1},
        {p.bucket, "y", 3008},
        {p.bucket, "startValue", 3008},
        {p.bucket, "i", 10},
        {p.bunny, "isCaught", 1},
        {p.untagged, "isCaught", 0},
        {p.secret, "isFound", 1},
        {p.controller, "roomBEAT", 1},
    };
    for (const auto& b : kBack) EXPECT_EQ(p.room.Get(b.id, b.var), b.expected) << b.var << " of " << b.id;
    // The file has a key for stop 2 alone, so that one opens and the others keep the state they
    // had.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p.Open(i), i == 2 ? 1 : kStopOpen[i]) << "stop " << i;
    EXPECT_EQ(p.room.Global("bunnyCount"), 3);
    EXPECT_EQ(p.room.Global("secretCount"), 2);
    EXPECT_EQ(p.room.Global("didIntro"), 1);
    EXPECT_EQ(p.room.Global("spawnX"), 1024) << "the player's keys are not asked for";
    // A room change takes effect when a frame runs, so this frame would carry one out. Staying in
    // rmTest shows that a load without the player's keys asks for none.
    p.room.Frames(1);
    EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmTest");
    EXPECT_FALSE(p.saves.Exists("checkpoint"));
}

TEST(LoadGame, ARoomWithoutASectionKeepsWhatItsCreationGaveIt) {
    PuzzleRoom p;
    p.saves.Put("save.sav",
                "[rmOther]\r\noDoor_2_doorIsSolved=\"1."
                "000000\"\r\nbucketCurrentStop=\"5.000000\"\r\n");
    // 3000 is no stop's height, so the later 3392, the height of stop 0, can only come from the
    // load itself.
    p.room.Set(p.bucket, "y", 3000);
    p.room.Run(p.controller, qbl_Script_scLoadGame, {0, 1, 1});
    EXPECT_EQ(p.room.Get(p.door, "doorIsSolved"), 0);
    EXPECT_EQ(p.room.Get(p.block, "x"), 300);
    EXPECT_EQ(p.room.Get(p.bunny, "isCaught"), 0);
    EXPECT_EQ(p.room.Get(p.controller, "roomBEAT"), 0);
    // The bucket is still put at its current stop.
    EXPECT_EQ(p.room.Get(p.bucket, "currentStop"), 0);
    EXPECT_EQ(p.room.Get(p.bucket, "y"), 3392);
    EXPECT_EQ(p.room.Global("bunnyCount"), 0);
}

// A room of its own with four empty rooms after it (1 to 4: room 3 stands for
// rmMainShaft, room 4 for rmFirstRoom); the saved file, then the script.
struct Resume {
    // An empty text means that no save file is made at all, which is a different case from an
    // empty file.
    explicit Resume(const std::string& save) {
        // The scripts need an instance to run on; nothing else is asked of this one.
        any = room.Place("oAligner", 0, 0);
        for (const char* name : {"rmSplash", "rmMenu", "rmMainShaft", "rmFirstRoom"}) room.AddRoom(name);
        room.Start();
        saves.Use(room);
        if (!save.empty()) saves.Put("save.sav", save);
    }
    // Runs the script, then one frame so that a requested room change happens, and gives the name
    // of the room the game is in. Instances of the old room should be read before that frame, not
    // after it.
    std::string RoomAfter(CompiledScriptFn script, std::vector<double> args = {}) {
        room.Run(any, script, std::move(args));
        room.Frames(1);
        return std::string(Room_Name(Room_CurrentIndex()));
    }
    GameRoom room;
    SaveArea saves;
    int32_t any;
};

TEST(LoadGame, ResumingGoesToTheSavedRoomWithTheSavedProgress) {
    {
        // Room 4 is rmFirstRoom. The file has no hasRedKey, so that global must keep its 0.
        Resume r(
            "[Player]\r\nspawnX=\"200.000000\"\r\nspawnY=\"96."
            "000000\"\r\nhasWand=\"1.000000\"\r\nhasGreen=\"1.000000\"\r\n"
            "spawnRoom=\"4.000000\"\r\nbunnyCount=\"5.000000\"\r\n[Misc]"
            "\r\ndidIntro=\"1.000000\"\r\n");
        // Differs from the 5 in the file, so reading the counter too early would show.
        r.room.SetGlobal("bunnyCount", 1);
        EXPECT_EQ(r.RoomAfter(qbl_Script_scLoadGameSimple), "rmFirstRoom");
        EXPECT_EQ(r.room.Global("spawnX"), 200);
        EXPECT_EQ(r.room.Global("spawnY"), 96);
        EXPECT_EQ(r.room.Global("hasWand"), 1);
        EXPECT_EQ(r.room.Global("hasGreenKey"), 1);
        EXPECT_EQ(r.room.Global("hasRedKey"), 0);
        EXPECT_EQ(r.room.Global("didIntro"), 1);
        EXPECT_EQ(r.room.Global("bunnyCount"), 1) << "the counters wait for the room's own load";
        EXPECT_EQ(r.saves.Output(), "");
    }
    // The restart's full reader goes there too, and reads the counters now.
    Resume restart("[Player]\r\nspawnRoom=\"4.000000\"\r\nbunnyCount=\"5.000000\"\r\n");
    // Player's keys and collectables without the puzzle group: the first flag brings the room
    // change, the third the bunny count.
    EXPECT_EQ(restart.RoomAfter(qbl_Script_scLoadGame, {1, 0, 1}), "rmFirstRoom");
    EXPECT_EQ(restart.room.Global("bunnyCount"), 5);
}

TEST(LoadGame, WithoutASaveOrWithABadSpawnRoomANewGamesFirstRoomIsTaken) {
    const struct {
        // The text of the save file, and whether the output must name spawnRoom. A missing file is
        // normal and says nothing; a refused value is reported.
        const char* save;
        bool said;
    } kCases[] = {
        {"", false},                                        // no file: the default, room 3
        {"[Player]\r\nspawnRoom=\"1.000000\"\r\n", true},   // the splash screen is no play room
        {"[Player]\r\nspawnRoom=\"99.000000\"\r\n", true},  // no such room
        {"[Player]\r\nspawnRoom=\"-3.000000\"\r\n", true},
        {"[Player]\r\nspawnRoom=\"junk\"\r\n", true},  // reads 0
        {"[Player]\r\nspawnRoom=\"nan\"\r\n", true},   // not a number: the default
    };
    for (const auto& c : kCases) {
        Resume r(c.save);
        // Every case ends in room 3. Text such as "junk" reads as 0, the test room's own index,
        // and that is refused as well.
        EXPECT_EQ(r.RoomAfter(qbl_Script_scLoadGameSimple), "rmMainShaft") << c.save;
        EXPECT_EQ(r.saves.Output().find("spawnRoom") != std::string::npos, c.said) << c.save << r.saves.Output();
    }
}

TEST(LoadGame, DamagedValuesKeepTheirDefaultsAndAreReported) {
    PuzzleRoom p;
    p.room.SetGlobal("spawnY", 3808);
    // A stop other than 0, so that refusing the stored 7 visibly leaves 1, with the bucket at
    // 3008.
    p.room.Set(p.bucket, "currentStop", 1);
    p.saves.Put("save.sav",
                "[Player]\r\nspawnX=\"nan\"\r\nspawnY=\"inf\"\r\nhasWand="
                "\"yes\"\r\nhasBook=\"1e999\"\r\n"
                "[rmTest]\r\noDoor_2_doorIsSolved=\"-inf\"\r\noControlBlock_1_x="
                "\"12abc\"\r\nbucketCurrentStop=\"7\"\r\n");
    // Both start at 1 to separate two outcomes: "yes" reads as 0 and replaces the 1, while "1e999"
    // is too large for a double and leaves the 1 in place.
    p.room.SetGlobal("hasWand", 1);
    p.room.SetGlobal("hasBook", 1);
    p.room.Run(p.controller, qbl_Script_scLoadGame, {1, 1, 1});
    EXPECT_EQ(p.room.Global("spawnX"), 1024);
    EXPECT_EQ(p.room.Global("spawnY"), 3808);
    EXPECT_EQ(p.room.Global("hasWand"), 0) << "text that is no number reads as 0";
    EXPECT_EQ(p.room.Global("hasBook"), 1);
    EXPECT_EQ(p.room.Get(p.door, "doorIsSolved"), 0);
    EXPECT_EQ(p.room.Get(p.block, "x"), 12) << "the leading number";
    EXPECT_EQ(p.room.Get(p.bucket, "currentStop"), 1);
    EXPECT_EQ(p.room.Get(p.bucket, "y"), 3008);
    const std::string said = p.saves.Output();
    // These five are the values refused, so each must be named in the output. hasWand must not be,
    // since its text was read as a plain 0.
    for (const char* key : {"spawnX", "spawnY", "hasBook", "oDoor_2_doorIsSolved", "bucketCurrentStop"}) {
        EXPECT_NE(said.find(key), std::string::npos) << key << " in " << said;
    }
    EXPECT_EQ(said.find("hasWand"), std::string::npos);

    // A stop is whole and one the table defines: 0 to 5 or 10.
    const struct {
        const char* stored;
        double stop;
    } kStops[] = {{"2.5", 1}, {"-1", 1}, {"6", 1}, {"11", 1}, {"10", 10}, {"0", 0}, {"5", 5}};
    // The stop is put back to 1 each round, so a refused value always shows as 1 at height 3008.
    // Stored "2.5" and "6" end there, while "5" moves the bucket to 1400 and "10" to kStopY[10],
    // which is 0.
    for (const auto& s : kStops) {
        p.room.Set(p.bucket, "currentStop", 1);
        p.saves.Put("save.sav", std::string("[rmTest]\r\nbucketCurrentStop=\"") + s.stored + "\"\r\n");
        p.room.Run(p.controller, qbl_Script_scLoadGame, {0, 1, 0});
        EXPECT_EQ(p.room.Get(p.bucket, "currentStop"), s.stop) << s.stored;
        EXPECT_EQ(p.room.Get(p.bucket, "y"), kStopY[static_cast<int>(s.stop)]) << s.stored;
    }
}

// A finite number the game cannot hold keeps its default too, and is
// reported: a unit's place outside the room (2048 by 2048 here), a count that
// is not a whole number from 0 to the game's 8 bunnies or 26 secrets.
TEST(LoadGame, PlacesOutsideTheRoomAndCountsOutOfRangeKeepTheirDefaults) {
    // The limits themselves are allowed: 0 and 2048 for a place, 0 and 8 for bunnies, 26 for
    // secrets. The refused values lie just past a limit, far outside it, or between whole numbers.
    const struct {
        const char* key;  // the block's in the room's section, the counts in "Player"
        const char* stored;
        double kept;  // what the variable holds after the load
    } kCases[] = {
        {"oControlBlock_1_x", "1e30", 300}, {"oControlBlock_1_x", "-1", 300},   {"oControlBlock_1_x", "2049", 300},
        {"oControlBlock_1_x", "2048", 2048}, {"oControlBlock_1_x", "0", 0},     {"oControlBlock_1_y", "1e30", 96},
        {"oControlBlock_1_y", "-0.5", 96},  {"oControlBlock_1_y", "2048.5", 96}, {"oControlBlock_1_y", "2048", 2048},
        {"bunnyCount", "1e30", 3},          {"bunnyCount", "9", 3},              {"bunnyCount", "-1", 3},
        {"bunnyCount", "2.5", 3},           {"bunnyCount", "8", 8},              {"bunnyCount", "0", 0},
        {"secretCount", "27", 3},           {"secretCount", "-1e30", 3},         {"secretCount", "26", 26},
    };
    // A new room for each case gives fresh variables and an empty output file, so a report from an
    // earlier case cannot count for a later one.
    for (const auto& c : kCases) {
        PuzzleRoom p;
        p.room.SetGlobal("bunnyCount", 3);
        p.room.SetGlobal("secretCount", 3);
        const std::string key = c.key;
        // True when the key begins with the block's tag. That decides both the section the key is
        // written in and where the result is read.
        const bool unit = key.rfind("oControlBlock_1_", 0) == 0;
        p.saves.Put("save.sav", (unit ? "[rmTest]\r\n" : "[Player]\r\n") + key + "=\"" + c.stored + "\"\r\n");
        p.room.Run(p.controller, qbl_Script_scLoadGame, {0, 1, 1});
        // "oControlBlock_1_" is 16 characters long, so what is left of the key is the variable's
        // name, "x" or "y".
        const double got = unit ? p.room.Get(p.block, key.substr(16).c_str()) : p.room.Global(c.key);
        EXPECT_EQ(got, c.kept) << key << " " << c.stored;
        // A value was refused when the variable does not hold it afterwards: "9" bunnies keeps 3,
        // so a report is due, while "8" is taken and must not be reported. This works because no
        // refused value equals its default.
        const bool refused = c.kept != std::stod(c.stored);
        EXPECT_EQ(p.saves.Output().find(key) != std::string::npos, refused) << key << " " << c.stored;
    }
}

// The save's spawn point outside the room it names (the test room, 2048 by
// 2048, room 0 of rooms that put rmMainShaft at 3), as a damaged save gives it:
// when that room starts, the game goes to the main shaft and the new game's
// start is taken. Only the save's point is checked: not one after a door.
TEST(LoadGame, ASavedSpawnOutsideItsRoomStartsInTheMainShaft) {
    // viaDoor says the player came through a door; inside says the point is accepted. The last
    // case has both with y at 1e30: the same height is refused when it comes from the save.
    const struct {
        double x, y;
        bool viaDoor, inside;
    } kCases[] = {
        {100, 1e30, false, false},  {100, -1, false, false},   {-0.5, 128, false, false},
        {2049, 128, false, false},  {100, 2048.5, false, false}, {2048, 2048, false, true},
        {0, 0, false, true},        {100, 128, false, true},   {100, 1e30, true, true},
    };
    for (const auto& k : kCases) {
        game_test::PlayRoom p;
        for (const char* name : {"rmSplash", "rmMenu", "rmMainShaft"}) p.room.AddRoom(name);
        p.room.Start();
        // Made after the room and so destroyed before it, as in the fixtures above.
        SaveArea saves;
        saves.Use(p.room);
        saves.Put("save.sav", "[Player]\r\nspawnRoom=\"0.000000\"\r\nspawnX=\"" + std::to_string(k.x) +
                                  "\"\r\nspawnY=\"" + std::to_string(k.y) + "\"\r\n");
        // As resuming the save left them.
        p.room.SetGlobal("spawnX", k.x);
        p.room.SetGlobal("spawnY", k.y);
        // This global is what tells the room's start that the point came from a door and not from
        // the save.
        p.room.SetGlobal("didDoor", k.viaDoor);
        p.room.Frames(1);
        const std::string where = std::to_string(k.x) + ", " + std::to_string(k.y);
        if (k.inside) {
            EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmTest") << where;
            // A door arrival brings in oPlayerEnterRoom instead of oPlayer. Either one must stand
            // at the given x, unchanged.
            EXPECT_EQ(p.room.Get(static_cast<int32_t>(p.First(k.viaDoor ? "oPlayerEnterRoom" : "oPlayer")), "x"), k.x);
            EXPECT_EQ(saves.Output(), "") << where;
            continue;
        }
        // The room has changed within the one frame, and the globals hold the new game's start for
        // the main shaft to use.
        EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmMainShaft") << where;
        EXPECT_EQ(p.room.Global("spawnX"), 1024);
        EXPECT_EQ(p.room.Global("spawnY"), 3808);
        EXPECT_EQ(p.room.Global("plyrObject"), -4) << "no player was brought in";
        EXPECT_NE(saves.Output().find("[Player] spawn"), std::string::npos) << saves.Output();
    }
}

// In the main shaft itself the new game's start is taken at once.
TEST(LoadGame, ASavedSpawnOutsideTheMainShaftStartsAtTheNewGamesStart) {
    // Here the test room itself bears the name rmMainShaft and is index 0, so the save's spawnRoom
    // of 0 means the main shaft.
    game_test::PlayRoom p(100, 1e30, "rmMainShaft");
    p.room.Start();
    SaveArea saves;
    saves.Use(p.room);
    saves.Put("save.sav", "[Player]\r\nspawnRoom=\"0.000000\"\r\nspawnX=\"100\"\r\nspawnY=\"1e30\"\r\n");
    p.room.SetGlobal("spawnX", 100);
    p.room.SetGlobal("spawnY", 1e30);
    p.room.Frames(1);
    EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmMainShaft");
    const double player = p.First("oPlayer");
    // Stops the test when no player was made, since the id is needed for the next reads.
    ASSERT_GT(player, 0);
    EXPECT_EQ(p.room.Get(static_cast<int32_t>(player), "x"), 1024);
    const int32_t camera = static_cast<int32_t>(p.room.Global("cameraObject"));
    // The camera must aim at the corrected place too, not at the x of 100 from the save.
    EXPECT_EQ(p.room.Get(camera, "targetX"), 1024);
    EXPECT_NE(saves.Output().find("[Player] spawn"), std::string::npos);
}

TEST(LoadGame, ATruncatedSaveGivesWhatItStillHolds) {
    {
        // The file breaks off inside spawnY's value, before the closing quote. There is no
        // spawnRoom either, so the default room is taken.
        Resume r(
            "[Misc]\r\ndidIntro=\"1.000000\"\r\n[Player]\r\nspawnX=\"200."
            "000000\"\r\nspawnY=\"9");
        EXPECT_EQ(r.RoomAfter(qbl_Script_scLoadGameSimple), "rmMainShaft");
        EXPECT_EQ(r.room.Global("spawnX"), 200);
        EXPECT_EQ(r.room.Global("spawnY"), 9) << "the cut value as far as it goes";
        EXPECT_EQ(r.room.Global("didIntro"), 1);
    }
    // Here the break is inside a key's name. Without "=" and a value the line gives nothing, and
    // spawnY keeps 3808.
    Resume cut("[Player]\r\nspawnX=\"200.000000\"\r\nspaw");
    EXPECT_EQ(cut.RoomAfter(qbl_Script_scLoadGameSimple), "rmMainShaft");
    EXPECT_EQ(cut.room.Global("spawnX"), 200);
    EXPECT_EQ(cut.room.Global("spawnY"), 3808);
}

TEST(NewGame, EmptiesTheSaveDropsTheCheckpointAndStartsInTheFirstPlayRoom) {
    // Sections named after rooms, "Player" and "Misc" must go, while "Mine" belongs to none of
    // these and must survive with its key.
    Resume r(
        "[rmTest]\r\nroomBEAT=\"1.000000\"\r\n[rmFirstRoom]\r\nroomBEAT=\"1."
        "000000\"\r\n[Mine]\r\nkept=\"1\"\r\n"
        "[Player]\r\nspawnX=\"5.000000\"\r\n[Misc]\r\nsaveExists=\"1."
        "000000\"\r\n");
    r.saves.Put("checkpoint", "[ROOM]\r\nroomBEAT=\"1.000000\"\r\n");
    const struct {
        const char* name;
        double value;
    } kReset[] = {{"spawnX", 1024},  {"spawnY", 3808},   {"hasWand", 0},     {"hasRedKey", 0},
                  {"hasBlueKey", 0}, {"hasGreenKey", 0}, {"hasSkull", 0},    {"hasWateringCan", 0},
                  {"hasBook", 0},    {"bunnyCount", 0},  {"secretCount", 0}, {"didIntro", 0}};
    // 7 is none of the start values, so a global that the script forgets to reset fails the check
    // below.
    for (const auto& g : kReset) r.room.SetGlobal(g.name, 7);
    EXPECT_EQ(r.RoomAfter(qbl_Script_scNewGame), "rmMainShaft");
    EXPECT_EQ(r.saves.Sections("save.sav"), (IniSections{{"Mine", {{"kept", "1"}}}}));
    EXPECT_FALSE(r.saves.Exists("checkpoint"));
    for (const auto& g : kReset) EXPECT_EQ(r.room.Global(g.name), g.value) << g.name;
}

TEST(NewGame, WithoutASaveFileStillResetsAndStarts) {
    Resume r("");
    r.room.SetGlobal("bunnyCount", 4);
    // Run without a frame, because the instance is read next and the room change would come first
    // otherwise.
    r.room.Run(r.any, qbl_Script_scNewGame);
    EXPECT_EQ(r.room.Get(r.any, "i"), 256) << "the counter is the running instance's";
    EXPECT_EQ(r.room.Global("bunnyCount"), 0);
    // The INI layer counts every section deletion as a change: an empty file at
    // most.
    EXPECT_TRUE(!r.saves.Exists("save.sav") || r.saves.Text("save.sav").empty());
    r.room.Frames(1);
    EXPECT_EQ(std::string(Room_Name(Room_CurrentIndex())), "rmMainShaft");
}

TEST(EndGame, DeletesTheCheckpointKeepsTheSaveAndEndsTheGame) {
    {
        Resume r("[Player]\r\nspawnX=\"5.000000\"\r\n");
        r.saves.Put("checkpoint", "[ROOM]\r\n");
        r.room.Run(r.any, qbl_Script_scEndGame);
        EXPECT_FALSE(r.saves.Exists("checkpoint"));
        // Compared as raw text, so even rewriting the same keys in another form would fail.
        EXPECT_EQ(r.saves.Text("save.sav"), "[Player]\r\nspawnX=\"5.000000\"\r\n");
        r.room.Frames(1);
        EXPECT_NE(g_Run.running, 1) << "the game ended after the frame";
    }

    Resume none("");
    none.room.Run(none.any,
                  qbl_Script_scEndGame);  // no checkpoint: nothing to delete
    EXPECT_FALSE(none.saves.Exists("checkpoint"));
}

TEST(ToMenu, GoesToTheMenuRoom) {
    Resume r("");
    EXPECT_EQ(r.RoomAfter(qbl_Script_scToMenu), "rmMenu");
}

TEST(SaveFile, AWriteThatFailsKeepsTheOldFile) {
    PuzzleRoom p;
    const std::string old = "[Player]\r\nspawnX=\"5.000000\"\r\n";
    // Written before the limit is set, as this text is itself longer than the eight bytes allowed
    // below.
    p.saves.Put("save.sav", old);
    // Files may not grow past a few bytes: the new file cannot be written.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it leaves
    // the write to fail with an error, which is the case wanted here.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit and keeps the hard one, so the process may raise it again afterwards.
    // It holds for every file the process writes, not just the save.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    p.room.Run(p.controller, qbl_Script_scSaveGame, {1, 1, 1});
    // Put back before the check, so that later tests and the test run's own output can write files
    // again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(p.saves.Text("save.sav"), old);
}

}  // namespace
