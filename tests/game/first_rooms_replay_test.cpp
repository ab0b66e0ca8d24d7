// The long replay: a keyboard recording in the runner's "-record" format,
// written from the step list of tools/first_rooms_replay.cpp, played from the
// game's start with audio off and no save: a NEW GAME from the menu.
// In process it is played as "-playback" plays it (the recording read one
// block a frame, the game's own data file, a save area of the test's own);
// from the save its start leaves at the intro's end, its steps into the first
// room, then out through the menus, also run the real plomwick with
// "-playback" and "-noaudio". Every run ends in the same state:
// the player's place, the inventory and the save file's bytes. Frames are
// counted, never timed.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "game/game_from_start.h"
#include "runner/core/run_state.h"
#include "runner/library/buffer_table.h"
#include "runner/room/live_rooms.h"
#include "support/test_support.h"
#include "tools/first_rooms_replay.h"

namespace {

// The units the replay moves, by room: the main shaft's push-only block; the
// first room's control block on the step and its push-only block; the second
// room's floor button and the control block its timer's lock block holds up.
constexpr int32_t kShaftPushBlock = 100140;
constexpr int32_t kStepBlock = 100507, kPitPushBlock = 100549;
constexpr int32_t kButton = 100631, kDroppedBlock = 100669;

using game_test::RoomIndex;
using Game = game_test::GameFromTheStart;

struct Seen {
    int room = -1;
    double player = 0, x = 0, y = 0, underControl = 0, inControl = 0;
    double secretCount = 0, bunnyCount = 0, hasWand = 0, hasRedKey = 0;
    size_t players = 0, deadPlayers = 0, orbs = 0, wands = 0;
    double buttonActive = -1;
    int buffers = 0;  // live buffers: a play room's controller holds its checkpoint in one
    std::map<int32_t, std::pair<double, double>> units;  // x, y of those of the room
    bool operator==(const Seen&) const = default;
};

Seen Look(Game& game) {
    Seen s;
    s.room = Room_CurrentIndex();
    s.players = game_test::LiveInstancesOf("oPlayer").size();
    s.deadPlayers = game_test::LiveInstancesOf("oDeadPlayer").size();
    s.orbs = game_test::LiveInstancesOf("oOrb").size();
    s.wands = game_test::LiveInstancesOf("oPickupWand").size();
    s.player = game.room.Global("plyrObject");
    s.inControl = game.room.Global("inControl");
    const auto id = static_cast<int32_t>(s.player);
    if (s.players > 0 && game.room.Instance(id)) {
        s.x = game.room.Get(id, "x");
        s.y = game.room.Get(id, "y");
    }
    s.underControl = s.inControl == s.player;
    s.secretCount = game.room.Global("secretCount");
    s.bunnyCount = game.room.Global("bunnyCount");
    s.hasWand = game.room.Global("hasWand");
    s.hasRedKey = game.room.Global("hasRedKey");
    for (int32_t b = 0; b < Buffer_TableLength(); ++b) s.buffers += Buffer_Get(b) != nullptr;
    if (game.room.Instance(kButton)) s.buttonActive = game.room.Get(kButton, "triggerActive");
    for (int32_t unit : {kShaftPushBlock, kStepBlock, kPitPushBlock, kDroppedBlock}) {
        if (game.room.Instance(unit)) s.units[unit] = {game.room.Get(unit, "x"), game.room.Get(unit, "y")};
    }
    return s;
}

struct Played {
    std::map<std::string, Seen> at;
    std::string saveInSecondRoom, saveInWandRoom, saveInThirdRoom, saveAtEnd;
    bool ended = false;
    bool operator==(const Played&) const = default;
};

Played Play(const qbw::ReplayPlan& plan, const std::string& recording, const std::string& saveFile = "") {
    Game game(recording, saveFile);
    Played played;
    int frames = 0;
    for (const auto& [name, frame] : plan.Marks()) {
        if (name == "game ended") break;
        game.room.Frames(frame - frames);
        frames = frame;
        played.at[name] = Look(game);
        if (name == "in the second room") played.saveInSecondRoom = qbtest::ReadFile(game.save.file("save.sav"));
        if (name == "in the wand room") played.saveInWandRoom = qbtest::ReadFile(game.save.file("save.sav"));
        if (name == "in the third room") played.saveInThirdRoom = qbtest::ReadFile(game.save.file("save.sav"));
    }
    game.room.Frames(plan.Frames() - frames);
    played.ended = g_Run.running != 1;
    played.saveAtEnd = qbtest::ReadFile(game.save.file("save.sav"));
    return played;
}

// Each line stands in the save file.
void ExpectHolds(const std::string& save, std::initializer_list<const char*> lines) {
    for (const char* line : lines) EXPECT_NE(save.find(line), std::string::npos) << line;
}

// A file's lines, sorted: its content whatever the order of its lists.
std::multiset<std::string> Lines(const std::string& text) {
    std::multiset<std::string> out;
    for (size_t at = 0, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        out.insert(text.substr(at, end - at));
    }
    return out;
}

// The save the replay leaves. Each exit door wrote the room it leads to and
// the room it leaves (the main shaft's always-saving door with the push-only
// block at the crates, the first room's with its two blocks as pushed, the
// second room's with the secret found, the wand room's with its fallen
// control block), and each new player the flags, its spawn and inventory and
// its room's collectables: the walk-in into the third room (room 7) with the
// wand, then CONTINUE's player the same again. Each rewrite of the loaded
// file reverses its lists, so this is the order of that last one.
std::string ExpectedSave() {
    return "[rmWandRoom]\r\noControlBlock_1_y=\"976.000000\"\r\noControlBlock_1_x=\"848.000000\"\r\n"
           "oDoor_2_doorIsSolved=\"1.000000\"\r\noDoor_1_doorIsSolved=\"0.000000\"\r\nroomBEAT=\"0.000000\"\r\n"
           "oSuperSecret_1_found=\"0.000000\"\r\n"
           "[rmSecondRoom]\r\nroomBEAT=\"1.000000\"\r\noSuperSecret_1_found=\"1.000000\"\r\n"
           "oDoor_2_doorIsSolved=\"1.000000\"\r\noDoor_1_doorIsSolved=\"0.000000\"\r\n"
           "oControlBlockPushOnly_1_x=\"352.000000\"\r\noControlBlockPushOnly_1_y=\"333.000000\"\r\n"
           "oControlBlockPushOnly_2_x=\"312.000000\"\r\noControlBlockPushOnly_2_y=\"784.000000\"\r\n"
           "oControlBlock_1_x=\"720.000000\"\r\noControlBlock_1_y=\"432.000000\"\r\n"
           "oControlBlockPushOnly_3_x=\"368.000000\"\r\noControlBlockPushOnly_3_y=\"752.000000\"\r\n"
           "[rmFirstRoom]\r\nroomBEAT=\"0.000000\"\r\noSuperSecret_1_found=\"0.000000\"\r\n"
           "oDoor_3_doorIsSolved=\"0.000000\"\r\noDoor_1_doorIsSolved=\"0.000000\"\r\n"
           "oDoor_2_doorIsSolved=\"1.000000\"\r\noControlBlock_2_x=\"720.000000\"\r\n"
           "oControlBlock_2_y=\"496.000000\"\r\noControlBlock_3_x=\"464.000000\"\r\n"
           "oControlBlock_3_y=\"336.000000\"\r\noControlBlock_4_x=\"592.000000\"\r\n"
           "oControlBlock_4_y=\"336.000000\"\r\noControlBlockPushOnly_1_x=\"432.000000\"\r\n"
           "oControlBlockPushOnly_1_y=\"656.000000\"\r\noControlBlock_1_x=\"679.000000\"\r\n"
           "oControlBlock_1_y=\"656.000000\"\r\n"
           "[rmMainShaft]\r\nroomBEAT=\"1.000000\"\r\noDoor_2Left_doorIsSolved=\"0.000000\"\r\n"
           "oDoor_2Right_doorIsSolved=\"0.000000\"\r\noDoor_2HalfLeft_doorIsSolved=\"0.000000\"\r\n"
           "oDoor_2HalfRight_doorIsSolved=\"0.000000\"\r\noDoor_startRight_doorIsSolved=\"0.000000\"\r\n"
           "oDoor_1Left_doorIsSolved=\"0.000000\"\r\noDoor_3Right_doorIsSolved=\"0.000000\"\r\n"
           "oDoor_4Left_doorIsSolved=\"0.000000\"\r\noDoor_startLeft_doorIsSolved=\"1.000000\"\r\n"
           "oKeyDoor_BLUEDOOR_Locked=\"1.000000\"\r\noKeyDoor_REDDOOR_Locked=\"1.000000\"\r\n"
           "oControlBlockPushOnly_2_x=\"1184.000000\"\r\noControlBlockPushOnly_2_y=\"3696.000000\"\r\n"
           "oControlBlockPushOnly_1_x=\"928.000000\"\r\noControlBlockPushOnly_1_y=\"3792.000000\"\r\n"
           "oTriggerLockOn_2HalfLock_on=\"0.000000\"\r\noSpiderWeb_1_burned=\"0.000000\"\r\n"
           "bucketCurrentStop=\"10.000000\"\r\nbucketStopUnlocked_0=\"1.000000\"\r\n"
           "bucketStopUnlocked_1=\"1.000000\"\r\nbucketStopUnlocked_2=\"0.000000\"\r\n"
           "bucketStopUnlocked_3=\"0.000000\"\r\nbucketStopUnlocked_4=\"0.000000\"\r\n"
           "bucketStopUnlocked_5=\"0.000000\"\r\nbucketStopUnlocked_6=\"0.000000\"\r\n"
           "bucketStopUnlocked_7=\"0.000000\"\r\nbucketStopUnlocked_8=\"0.000000\"\r\n"
           "bucketStopUnlocked_9=\"0.000000\"\r\n"
           "[Misc]\r\ndidIntro=\"1.000000\"\r\nsaveExists=\"1.000000\"\r\n"
           "[Player]\r\nsecretCount=\"1.000000\"\r\nbunnyCount=\"0.000000\"\r\nspawnRoom=\"7.000000\"\r\n"
           "hasBook=\"0.000000\"\r\nhasWateringCan=\"0.000000\"\r\nhasSkull=\"0.000000\"\r\n"
           "hasGreen=\"0.000000\"\r\nhasBlueKey=\"0.000000\"\r\nhasRedKey=\"0.000000\"\r\n"
           "hasWand=\"1.000000\"\r\nspawnY=\"704.000000\"\r\nspawnX=\"304.000000\"\r\n"
           "[rmThirdRoom]\r\noBunny_thistle_isCaught=\"0.000000\"\r\noSuperSecret_1_found=\"0.000000\"\r\n"
           "roomBEAT=\"0.000000\"\r\n";
}

TEST(FirstRoomsReplay, PlaysANewGameThroughTheFirstRoomsToTheSameEndEveryRun) {
    const qbw::ReplayPlan plan = qbw::FirstRoomsReplay();
    qbtest::TempDir dir;
    const std::string recording = dir.file("first_rooms.rec");
    ASSERT_TRUE(plan.Write(recording));
    const Played run = Play(plan, recording);
    const int shaft = RoomIndex("rmMainShaft"), first = RoomIndex("rmFirstRoom");
    const int second = RoomIndex("rmSecondRoom"), wand = RoomIndex("rmWandRoom"), third = RoomIndex("rmThirdRoom");
    ASSERT_EQ(wand, 6);
    ASSERT_EQ(third, 7);
    auto at = [&run](const char* mark) {
        const auto found = run.at.find(mark);
        return found == run.at.end() ? Seen{} : found->second;
    };
    // At the mark the player stands at (x, y) in the room, under control.
    auto inControlAt = [&at](const char* mark, int room, double x, double y) {
        const Seen s = at(mark);
        EXPECT_EQ(s.room, room) << mark;
        EXPECT_EQ(s.x, x) << mark;
        EXPECT_EQ(s.y, y) << mark;
        EXPECT_TRUE(s.underControl) << mark;
        return s;
    };
    using XY = std::pair<double, double>;
    auto unit = [](const Seen& s, int32_t id) {
        const auto found = s.units.find(id);
        return found == s.units.end() ? XY{-1, -1} : found->second;
    };

    // The intro hands over to the player, fallen from 3800 onto the shaft's floor.
    const Seen start = inControlAt("handed over", shaft, 1024, 3808);
    EXPECT_EQ(start.secretCount, 0);
    EXPECT_EQ(unit(start, kShaftPushBlock), XY(976, 3792));

    // Pushed left until it meets the two crates (their left column at 880 to
    // 911): its centre 16 right of that, the player just right of it.
    const Seen pushed = at("block at the crates");
    EXPECT_EQ(unit(pushed, kShaftPushBlock), XY(928, 3792));
    EXPECT_EQ(pushed.x, 944 + 6);
    EXPECT_EQ(pushed.y, 3808);

    // Block, crates, ledge: standing at the door to the first room.
    const Seen climbed = at("at the first room door");
    EXPECT_EQ(climbed.room, shaft);
    EXPECT_EQ(climbed.y, 3712);
    EXPECT_GE(climbed.x, 768 - 17);
    EXPECT_LE(climbed.x, 768 + 17);

    // Through it, walked in 2 pixels right of the first room's door.
    const Seen inFirst = inControlAt("in the first room", first, 848 + 2, 608);
    EXPECT_EQ(unit(inFirst, kStepBlock), XY(720, 624));
    EXPECT_EQ(unit(inFirst, kPitPushBlock), XY(528, 656));

    // The step's block went off its edge (704) onto the pit's floor (672);
    // the push-only block was pushed to the pit's wall at 416.
    const Seen walled = at("block at the pit wall");
    EXPECT_LT(unit(walled, kStepBlock).first, 704 - 16);
    EXPECT_EQ(unit(walled, kStepBlock).second, 672 - 16);
    EXPECT_EQ(unit(walled, kPitPushBlock), XY(416 + 16, 672 - 16));
    EXPECT_EQ(walled.y, 672);
    const Seen ledge = at("on the exit ledge");
    EXPECT_EQ(ledge.y, 608);
    EXPECT_LE(ledge.x, 415);

    // Into the spikes left of the door: the player is gone, its body lies
    // there and nothing is under control...
    const Seen dead = at("dead");
    EXPECT_EQ(dead.room, first);
    EXPECT_EQ(dead.players, 0u);
    EXPECT_EQ(dead.deadPlayers, 1u);
    EXPECT_EQ(dead.inControl, -4);
    // ...until the checkpoint is reloaded: a new player on the ledge where the
    // controller last found it safe, between the spikes (64 to 127) and the
    // pit, under control, the blocks where they were.
    const Seen reloaded = at("reloaded");
    EXPECT_EQ(reloaded.room, first);
    EXPECT_EQ(reloaded.players, 1u);
    EXPECT_NE(reloaded.player, ledge.player);
    EXPECT_TRUE(reloaded.underControl);
    EXPECT_EQ(reloaded.y, 608);
    EXPECT_GT(reloaded.x, 127 + 22);
    EXPECT_LE(reloaded.x, ledge.x);
    EXPECT_EQ(unit(reloaded, kStepBlock), unit(walled, kStepBlock));
    EXPECT_EQ(unit(reloaded, kPitPushBlock), unit(walled, kPitPushBlock));

    // The first room's exit door saved on its first passage: the spawn at the
    // second room's door, the first room's blocks as pushed, the door solved.
    const Seen door = at("at the second room door");
    EXPECT_GE(door.x, 336 - 17);
    EXPECT_LE(door.x, 336 + 17);
    ExpectHolds(run.saveInSecondRoom, {"spawnRoom=\"5.000000\"", "spawnX=\"880.000000\"", "spawnY=\"320.000000\"",
                                       "[rmFirstRoom]", "oDoor_2_doorIsSolved=\"1.000000\"",
                                       "oControlBlock_1_y=\"656.000000\"", "oControlBlockPushOnly_1_x=\"432.000000\""});

    // In the second room at the upper door; the button up, its block held up at 240.
    const Seen inSecond = inControlAt("in the second room", second, 880 + 2, 320);
    EXPECT_EQ(inSecond.buttonActive, 0);
    EXPECT_EQ(unit(inSecond, kDroppedBlock).second, 240);
    EXPECT_EQ(inSecond.secretCount, 0);

    // Standing on the 64-pixel button: it is down, and its timer lets the block fall.
    const Seen button = at("on the button");
    EXPECT_EQ(button.buttonActive, 1);
    EXPECT_GE(button.x, 752);
    EXPECT_LE(button.x, 816);
    EXPECT_EQ(button.y, 381) << "on the pressed button";

    // Down the stairs: the secret found on the way, the block come to rest on
    // the step at 448 (its centre 16 above), the player at the exit door.
    const Seen wandDoor = at("at the wand room door");
    EXPECT_EQ(wandDoor.secretCount, 1);
    EXPECT_EQ(unit(wandDoor, kDroppedBlock).second, 432);
    EXPECT_EQ(wandDoor.buttonActive, 0) << "up again once left";
    EXPECT_GE(wandDoor.x, 640);
    EXPECT_LE(wandDoor.x, 672);
    EXPECT_EQ(wandDoor.y, 512);

    // Through the door into the wand room, 2 pixels right of the arrival
    // point, and the exit door's passage saved the game there, without the wand.
    const Seen arrived = inControlAt("in the wand room", wand, 176 + 2, 416);
    ExpectHolds(run.saveInWandRoom, {"spawnRoom=\"6.000000\"", "spawnX=\"176.000000\"", "spawnY=\"416.000000\"",
                                     "hasWand=\"0.000000\"", "[rmSecondRoom]\r\nroomBEAT=\"1.000000\""});

    // Down two steps, then the restart reloads the save: a new player at the saved spawn.
    const Seen walked = at("down the wand room's stairs");
    EXPECT_EQ(walked.room, wand);
    EXPECT_GT(walked.x, 256);
    EXPECT_EQ(walked.y, 480);
    const Seen restarted = inControlAt("restarted", wand, 176, 416);
    EXPECT_NE(restarted.player, walked.player);
    EXPECT_EQ(restarted.secretCount, 1);
    EXPECT_EQ(restarted.hasWand, 0);
    EXPECT_EQ(restarted.wands, 1u);

    // Down the stairs into the pit (its floor at 736, between 512 and 575):
    // over the wand at 544, which is taken.
    const Seen took = at("took the wand");
    EXPECT_EQ(took.room, wand);
    EXPECT_EQ(took.y, 736);
    EXPECT_GE(took.x, 512);
    EXPECT_LE(took.x, 575);
    EXPECT_EQ(took.hasWand, 1);
    EXPECT_EQ(took.wands, 0u);
    // The shot: nobody holds control while the orb flies; it comes back to the player.
    const Seen out = at("orb out");
    EXPECT_EQ(out.inControl, -4);
    EXPECT_EQ(out.orbs, 1u);
    EXPECT_EQ(out.player, took.player);
    const Seen back = at("orb back");
    EXPECT_TRUE(back.underControl);
    EXPECT_EQ(back.orbs, 0u);
    EXPECT_EQ(back.x, took.x) << "the player stood still";

    // Nine steps up, on the exit door's ledge (its top at 448, from 832),
    // then at the door at 880.
    const Seen up = at("up the stairs");
    EXPECT_EQ(up.room, wand);
    EXPECT_EQ(up.y, 448);
    EXPECT_GE(up.x, 832);
    const Seen exitDoor = at("at the third room door");
    EXPECT_GE(exitDoor.x, 880 - 12);
    EXPECT_LE(exitDoor.x, 880 + 12);
    EXPECT_EQ(exitDoor.y, 448);

    // Through it into the third room, 2 pixels right of the door at 304, 704:
    // the new player's walk-in saved the wand and the spawn in room 7.
    const Seen inThird = inControlAt("in the third room", third, 304 + 2, 704);
    EXPECT_EQ(inThird.hasWand, 1);
    ExpectHolds(run.saveInThirdRoom, {"spawnRoom=\"7.000000\"", "spawnX=\"304.000000\"", "spawnY=\"704.000000\"",
                                      "hasWand=\"1.000000\"", "[rmWandRoom]"});

    // The pause menu's QUIT leads to the main menu; CONTINUE back to the save:
    // the third room, at the door, with the wand.
    EXPECT_EQ(at("back on the menu").room, RoomIndex("rmMainMenu"));
    const Seen continued = inControlAt("continued", third, 304, 704);
    EXPECT_EQ(continued.secretCount, 1);
    EXPECT_EQ(continued.hasWand, 1);

    // The last walk ends down the first of the stairs right of the door
    // (352, its top at 736); the inventory holds the wand and the secret.
    const Seen end = at("end");
    EXPECT_EQ(end.room, third);
    EXPECT_GE(end.x, 352);
    EXPECT_LE(end.x, 400);
    EXPECT_EQ(end.y, 736);
    EXPECT_EQ(end.secretCount, 1);
    EXPECT_EQ(end.bunnyCount, 0);
    EXPECT_EQ(end.hasWand, 1);
    EXPECT_EQ(end.hasRedKey, 0);

    // Quitting saves nothing; CONTINUE's new player saves the same again,
    // which rewrites the file with every list in reverse, as each rewrite of
    // a loaded file does. The menu's QUIT ends the game.
    EXPECT_EQ(run.saveAtEnd, ExpectedSave()) << run.saveAtEnd;
    EXPECT_EQ(Lines(run.saveAtEnd), Lines(run.saveInThirdRoom));
    EXPECT_TRUE(run.ended);

    EXPECT_TRUE(Play(plan, recording) == run) << "the same states and save file every run";
}

// The recording's start, through the main shaft's door into the first room
// (which saves), and on until the pause can open there.
qbw::ReplayPlan PausableInTheFirstRoom() {
    qbw::ReplayPlan p = qbw::FirstRoomsReplay().UpTo("in the first room");
    if (p.Frames() > 0) p.Wait(110);  // the bars open before the pause can
    return p;
}

// Then the pause menu's QUIT to the main menu and its QUIT, YES: the game ends.
void QuitThroughTheMenus(qbw::ReplayPlan& p) {
    using namespace qbw::key;
    p.Tap(kEscape).Wait(10).Tap(kDown).Wait(3).Tap(kDown).Wait(3).Tap(kDown).Wait(5).Tap(kX);
    p.Wait(10).Tap(kDown).Wait(5).Tap(kX).Wait(60).Mark("back on the menu");
    p.Tap(kDown).Wait(3).Tap(kDown).Wait(3).Tap(kDown).Wait(5).Tap(kX).Wait(10).Tap(kDown).Wait(5).Tap(kX);
    p.Wait(200).Mark("game ended");
}

qbw::ReplayPlan ToTheFirstRoomAndQuit() {
    qbw::ReplayPlan p = PausableInTheFirstRoom();
    if (p.Frames() > 0) QuitThroughTheMenus(p);
    return p;
}

// A room left from the pause ends as any room does, though the pause froze
// its instances: the first room's controller frees its checkpoint buffer
// when the pause's QUIT leads to the menu, and when its NEW GAME's fade
// starts the main shaft, whose controller makes its own.
TEST(FirstRoomsReplay, ARoomLeftFromThePauseFreesItsCheckpointBuffer) {
    using namespace qbw::key;
    qbw::ReplayPlan newGame = PausableInTheFirstRoom();
    ASSERT_GT(newGame.Frames(), 0) << "the replay has no mark \"in the first room\"";
    newGame.Tap(kEscape).Wait(10).Tap(kDown).Wait(5).Tap(kX);
    newGame.Wait(10).Tap(kDown).Wait(5).Tap(kX).Wait(120).Mark("new game").Wait(10).Mark("game ended");
    qbtest::TempDir dir;
    for (const qbw::ReplayPlan& plan : {ToTheFirstRoomAndQuit(), newGame}) {
        const std::string recording = dir.file("first_rooms.rec");
        ASSERT_TRUE(plan.Write(recording));
        const Played run = Play(plan, recording);
        const Seen inFirst = run.at.at("in the first room");
        ASSERT_EQ(inFirst.room, RoomIndex("rmFirstRoom"));
        EXPECT_EQ(inFirst.buffers, run.at.at("handed over").buffers) << "one room's buffer for another's";
        if (run.at.count("back on the menu")) {
            EXPECT_EQ(run.at.at("back on the menu").room, RoomIndex("rmMainMenu"));
            EXPECT_EQ(run.at.at("back on the menu").buffers, inFirst.buffers - 1);
        } else {
            EXPECT_EQ(run.at.at("new game").room, RoomIndex("rmMainShaft"));
            EXPECT_EQ(run.at.at("new game").buffers, inFirst.buffers);
        }
    }
}

// With the save the intro's hand-over leaves, the menu opens on CONTINUE,
// which brings the player back onto the main shaft's floor where the intro
// left it; from there the long replay's steps lead through the door into the
// first room (which saves), and the pause's QUIT and the menu's end the game.
qbw::ReplayPlan ContinuedToTheFirstRoomAndQuit() {
    using namespace qbw::key;
    qbw::ReplayPlan p;
    p.Wait(235).Tap(kX).Wait(60).Mark("handed over");
    p.Then(qbw::FirstRoomsReplay(), "handed over", "in the first room");
    if (p.Marks().back().first != "in the first room") return qbw::ReplayPlan();
    p.Wait(110);  // the bars open before the pause can
    QuitThroughTheMenus(p);
    return p;
}

// The real runner: plomwick with "-playback" and "-noaudio", its save area
// under a folder of the test's own holding the save the in-process replay
// leaves at the intro's hand-over, continues into the main shaft, goes on
// into the first room and ends the game from the menu; the save file it
// leaves is byte for byte the one the in-process run of the same recording,
// from the same save, leaves. The process paces its frames at 60 a second
// (some 1,300 here: the intro is left out), drawing each in software. To keep
// it light on a busy machine its settings give it a small window (a quarter
// of the usual side), "-sleepmargin 0" has it sleep rather than spin out the
// end of each frame, and the software renderer draws on the drawing thread,
// without worker threads to wake every frame.
TEST(FirstRoomsReplay, ThePlomwickProcessPlaysItToTheSameSaveFile) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("first_rooms.rec");
    const qbw::ReplayPlan toTheHandOver = qbw::FirstRoomsReplay().UpTo("handed over");
    ASSERT_TRUE(toTheHandOver.Write(recording));
    const std::string handedOver = Play(toTheHandOver, recording).saveAtEnd;
    ExpectHolds(handedOver, {"spawnRoom=\"3.000000\"", "didIntro=\"1.000000\""});

    const qbw::ReplayPlan plan = ContinuedToTheFirstRoomAndQuit();
    ASSERT_GT(plan.Frames(), 0) << "the replay has no marks \"handed over\" and \"in the first room\"";
    ASSERT_TRUE(plan.Write(recording));

    // In process: on the shaft's floor, through the door into the first room, back on the menu,
    // the game ended; the main shaft's door saved the spawn there and the shaft's push-only block as pushed.
    const Played run = Play(plan, recording, handedOver);
    const Seen shaft = run.at.at("handed over");
    EXPECT_EQ(shaft.room, RoomIndex("rmMainShaft"));
    EXPECT_EQ(std::make_pair(shaft.x, shaft.y), std::make_pair(1024.0, 3808.0));
    EXPECT_EQ(run.at.at("in the first room").room, RoomIndex("rmFirstRoom"));
    EXPECT_EQ(run.at.at("back on the menu").room, RoomIndex("rmMainMenu"));
    EXPECT_TRUE(run.ended);
    ExpectHolds(run.saveAtEnd, {"spawnRoom=\"4.000000\"", "oDoor_startLeft_doorIsSolved=\"1.000000\"",
                                "oControlBlockPushOnly_1_x=\"928.000000\"", "didIntro=\"1.000000\""});

    const std::string area = dir.file("data/Plomwick");
    std::filesystem::create_directories(area);
    qbtest::WriteFile(area + "/save.sav", handedOver);
    qbtest::WriteFile(area + "/settings.ini", "[Display]\r\ndisplayWindowWidth=\"320.000000\"\r\ndisplayWindowHeight=\"180.000000\"\r\n");
    const qbtest::ProcessResult r = qbtest::RunProcess(
        QB_PLOMWICK_EXE, {"-headless", "-noaudio", "-sleepmargin", "0", "-playback", recording}, dir.path(),
        {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "LP_NUM_THREADS=0", "XDG_DATA_HOME=" + dir.file("data")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qbtest::ReadFile(area + "/save.sav"), run.saveAtEnd);
}

}  // namespace
