// The long replay: a keyboard recording in the runner's "-record" format,
// written from the step list of tools/first_rooms_replay.cpp, played from the
// game's start with audio off over a save at the second room's upper door.
// In process it is played as "-playback" plays it (the recording read one
// block a frame, the game's own data file, a save area of the test's own);
// on demand the same recording runs the real plomwick with "-playback" and
// "-noaudio". Every run ends in the same state: the player's place, the
// inventory and the save file's bytes. Frames are counted, never timed.
#include <filesystem>
#include <map>
#include <string>

#include "game/game_from_start.h"
#include "runner/core/run_state.h"
#include "runner/room/live_rooms.h"
#include "support/test_support.h"
#include "tools/first_rooms_replay.h"

namespace {

constexpr int32_t kButton = 100631;        // the floor button under the second room's upper door
constexpr int32_t kDroppedBlock = 100669;  // the control block its timer's lock block holds up

using game_test::RoomIndex;
using Game = game_test::GameFromTheStart;

struct Seen {
    int room = -1;
    double player = 0, x = 0, y = 0, underControl = 0;
    double secretCount = 0, bunnyCount = 0, hasWand = 0, hasRedKey = 0;
    double buttonActive = 0, blockY = 0;
    bool operator==(const Seen&) const = default;
};

Seen Look(Game& game) {
    Seen s;
    s.room = Room_CurrentIndex();
    s.player = game.room.Global("plyrObject");
    const auto id = static_cast<int32_t>(s.player);
    s.x = game.room.Get(id, "x");
    s.y = game.room.Get(id, "y");
    s.underControl = game.room.Global("inControl") == s.player;
    s.secretCount = game.room.Global("secretCount");
    s.bunnyCount = game.room.Global("bunnyCount");
    s.hasWand = game.room.Global("hasWand");
    s.hasRedKey = game.room.Global("hasRedKey");
    s.buttonActive = game.room.Get(kButton, "triggerActive");
    s.blockY = game.room.Get(kDroppedBlock, "y");
    return s;
}

struct Played {
    std::map<std::string, Seen> at;
    std::string saveInWandRoom, saveAtEnd;
    bool ended = false;
    bool operator==(const Played&) const = default;
};

Played Play(const qbw::ReplayPlan& plan, const std::string& recording) {
    Game game(recording, qbw::FirstRoomsStartSave());
    Played played;
    int frames = 0;
    for (const auto& [name, frame] : plan.Marks()) {
        if (name == "game ended") break;
        game.room.Frames(frame - frames);
        frames = frame;
        played.at[name] = Look(game);
        if (name == "in the wand room") played.saveInWandRoom = qbtest::ReadFile(game.save.file("save.sav"));
    }
    game.room.Frames(plan.Frames() - frames);
    played.ended = g_Run.running != 1;
    played.saveAtEnd = qbtest::ReadFile(game.save.file("save.sav"));
    return played;
}

// The save the wand room's exit door writes, and the replay leaves: the
// sections in the order the saving writes them (the room entered, the room
// left with its units and the found secret, the player's spawn and
// inventory, the flags). rmWandRoom is room 6.
std::string ExpectedSave() {
    return "[rmWandRoom]\r\nroomBEAT=\"0.000000\"\r\noSuperSecret_1_found=\"0.000000\"\r\n"
           "[rmSecondRoom]\r\nroomBEAT=\"1.000000\"\r\noSuperSecret_1_found=\"1.000000\"\r\n"
           "oDoor_2_doorIsSolved=\"1.000000\"\r\noDoor_1_doorIsSolved=\"0.000000\"\r\n"
           "oControlBlockPushOnly_1_x=\"352.000000\"\r\noControlBlockPushOnly_1_y=\"333.000000\"\r\n"
           "oControlBlockPushOnly_2_x=\"312.000000\"\r\noControlBlockPushOnly_2_y=\"784.000000\"\r\n"
           "oControlBlock_1_x=\"720.000000\"\r\noControlBlock_1_y=\"432.000000\"\r\n"
           "oControlBlockPushOnly_3_x=\"368.000000\"\r\noControlBlockPushOnly_3_y=\"752.000000\"\r\n"
           "[Player]\r\nsecretCount=\"1.000000\"\r\nbunnyCount=\"0.000000\"\r\nhasBook=\"0.000000\"\r\n"
           "hasWateringCan=\"0.000000\"\r\nhasSkull=\"0.000000\"\r\nhasGreen=\"0.000000\"\r\n"
           "hasBlueKey=\"0.000000\"\r\nhasRedKey=\"0.000000\"\r\nhasWand=\"0.000000\"\r\n"
           "spawnY=\"416.000000\"\r\nspawnX=\"176.000000\"\r\nspawnRoom=\"6.000000\"\r\n"
           "[Misc]\r\ndidIntro=\"1.000000\"\r\nsaveExists=\"1.000000\"\r\n";
}

TEST(FirstRoomsReplay, PlaysThroughTheFirstRoomsToTheSameEndEveryRun) {
    const qbw::ReplayPlan plan = qbw::FirstRoomsReplay();
    qbtest::TempDir dir;
    const std::string recording = dir.file("first_rooms.rec");
    ASSERT_TRUE(plan.Write(recording));
    const Played run = Play(plan, recording);
    const int second = RoomIndex("rmSecondRoom"), wand = RoomIndex("rmWandRoom");
    ASSERT_EQ(wand, 6);
    auto at = [&run](const char* mark) {
        const auto found = run.at.find(mark);
        return found == run.at.end() ? Seen{} : found->second;
    };

    // Continued at the upper door; the button up, its block held up at 240.
    const Seen start = at("in the second room");
    EXPECT_EQ(start.room, second);
    EXPECT_EQ(start.x, 880);
    EXPECT_EQ(start.y, 320);
    EXPECT_TRUE(start.underControl);
    EXPECT_EQ(start.buttonActive, 0);
    EXPECT_EQ(start.blockY, 240);
    EXPECT_EQ(start.secretCount, 0);

    // Standing on the 64-pixel button: it is down, and its timer lets the block fall.
    const Seen button = at("on the button");
    EXPECT_EQ(button.buttonActive, 1);
    EXPECT_GE(button.x, 752);
    EXPECT_LE(button.x, 816);
    EXPECT_EQ(button.y, 381) << "on the pressed button";

    // Down the stairs: the secret found on the way, the block come to rest on
    // the step at 448 (its centre 16 above), the player at the exit door.
    const Seen door = at("at the wand room door");
    EXPECT_EQ(door.secretCount, 1);
    EXPECT_EQ(door.blockY, 432);
    EXPECT_EQ(door.buttonActive, 0) << "up again once left";
    EXPECT_GE(door.x, 640);
    EXPECT_LE(door.x, 672);
    EXPECT_EQ(door.y, 512);

    // Through the door into the wand room, 2 pixels right of the arrival
    // point, and the exit door's passage saved the game there.
    const Seen arrived = at("in the wand room");
    EXPECT_EQ(arrived.room, wand);
    EXPECT_EQ(arrived.x, 176 + 2);
    EXPECT_EQ(arrived.y, 416);
    EXPECT_TRUE(arrived.underControl);
    EXPECT_EQ(run.saveInWandRoom, ExpectedSave());

    // Down two steps, then the restart reloads the save: a new player at the saved spawn.
    const Seen walked = at("down the wand room's stairs");
    EXPECT_EQ(walked.room, wand);
    EXPECT_GT(walked.x, 256);
    EXPECT_EQ(walked.y, 480);
    const Seen restarted = at("restarted");
    EXPECT_EQ(restarted.room, wand);
    EXPECT_NE(restarted.player, walked.player);
    EXPECT_EQ(restarted.x, 176);
    EXPECT_EQ(restarted.y, 416);
    EXPECT_TRUE(restarted.underControl);
    EXPECT_EQ(restarted.secretCount, 1);

    // The pause menu's QUIT leads to the main menu; CONTINUE back to the save.
    EXPECT_EQ(at("back on the menu").room, RoomIndex("rmMainMenu"));
    const Seen continued = at("continued");
    EXPECT_EQ(continued.room, wand);
    EXPECT_EQ(continued.x, 176);
    EXPECT_EQ(continued.y, 416);
    EXPECT_TRUE(continued.underControl);
    EXPECT_EQ(continued.secretCount, 1);

    // The last walk ends one step down; the inventory holds the secret only.
    const Seen end = at("end");
    EXPECT_EQ(end.room, wand);
    EXPECT_GE(end.x, 240);
    EXPECT_LE(end.x, 264);
    EXPECT_EQ(end.y, 448);
    EXPECT_EQ(end.secretCount, 1);
    EXPECT_EQ(end.bunnyCount, 0);
    EXPECT_EQ(end.hasWand, 0);
    EXPECT_EQ(end.hasRedKey, 0);

    // Quitting saves nothing: the file is the one the door wrote. The
    // menu's QUIT ends the game.
    EXPECT_EQ(run.saveAtEnd, run.saveInWandRoom);
    EXPECT_TRUE(run.ended);

    EXPECT_TRUE(Play(plan, recording) == run) << "the same states and save file every run";
}

// The same recording through the real runner: plomwick with "-playback"
// and "-noaudio", its save area under a folder of the test's own. The replay
// ends the game, and the save file it leaves is byte for byte the one the
// in-process run leaves. The process paces its frames (half a minute on a
// quiet machine, well over a minute on a loaded one), so the suite leaves it
// out: run it with --gtest_also_run_disabled_tests.
TEST(FirstRoomsReplay, DISABLED_ThePlomwickProcessPlaysItToTheSameSaveFile) {
    const qbw::ReplayPlan plan = qbw::FirstRoomsReplay();
    qbtest::TempDir dir;
    const std::string recording = dir.file("first_rooms.rec");
    ASSERT_TRUE(plan.Write(recording));
    const std::string area = dir.file("data/Plomwick");
    std::filesystem::create_directories(area);
    qbtest::WriteFile(area + "/save.sav", qbw::FirstRoomsStartSave());
    const qbtest::ProcessResult r =
        qbtest::RunProcess(QB_PLOMWICK_EXE, {"-headless", "-noaudio", "-playback", recording}, dir.path(),
                           {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir.file("data")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qbtest::ReadFile(area + "/save.sav"), ExpectedSave());
}

}  // namespace
