// The game's regression run: a keyboard recording in the runner's "-record"
// format, written here from a plan of held keys, is played back as
// "-playback" plays it into a test room, and the player ends where the rules
// put it, run after run. Frames are counted, never timed.
#include <string>
#include <vector>

#include <cstring>
#include <filesystem>
#include <random>

#include "game/game_from_start.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "runner/audio/audio_system.h"
#include "runner/library/ini_builtins.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::GameRoom;

constexpr int kRight = 39, kX = 88;  // run right; jump

struct Position {
    double x, y;
};

// Floor tops at y 128 from x 0 to 639, and a ledge one cell higher (top at
// y 96) from x 256 on. The player starts at x 64 on the floor.
//
// Right held from step 1: the speed goes 0.25, 0.5, ... 1.5 and the whole-pixel
// moves (the remainder carried, rounded half to even) reach x 72 at step 8,
// then 1.5 a step: x 251 at step 127, the first step at which the mask's right
// edge (x + 5) reaches the ledge. X pressed at step 107 launches at step 110
// (ySpd -4, 0.2 of gravity a step), so by then the feet have risen about 37
// pixels, clear of the ledge's 32; the player comes down on it at y 96. At
// step 200 x is 360 with 0.25 carried; let go, the speed falls by 0.85 a
// step, 1.5 x 0.85 / 0.15 = 8.5 more pixels, and 0.25 + 8.5 rounds to 9: the
// player stops at x 369.
std::vector<Position> PlayRun(const std::string& recording) {
    game_test::FilePlayback playback(recording);
    GameRoom room;
    for (int x = 0; x < 640; x += 32) room.Place("oWall", x, 128);
    for (int x = 256; x < 640; x += 32) room.Place("oWall", x, 96);
    const int32_t player = room.Place("oPlayer", 64, 128);
    room.Preset("inControl", player);
    room.Preset("inputMethod", 0);
    room.Preset("hasWand", 0);
    room.Preset("debugMode", 0);
    room.Start();
    std::vector<Position> at;
    for (int frames : {8, 119, 73, 60}) {
        room.Frames(frames);
        at.push_back({room.Get(player, "x"), room.Get(player, "y")});
    }
    return at;
}

TEST(Replay, ARecordedRunAcrossTheRoomEndsWhereTheRulesPutItEveryRun) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("run.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{106, {kRight}}, {30, {kRight, kX}}, {64, {kRight}}, {60, {}}}));
    for (int run = 1; run <= 2; ++run) {
        const std::vector<Position> at = PlayRun(recording);
        ASSERT_EQ(at.size(), 4u);
        EXPECT_EQ(at[0].x, 72) << "step 8, run " << run;
        EXPECT_EQ(at[0].y, 128) << "step 8, run " << run;
        EXPECT_EQ(at[1].x, 251) << "step 127, run " << run;
        EXPECT_LT(at[1].y, 96) << "step 127, run " << run;
        EXPECT_EQ(at[2].x, 360) << "step 200, run " << run;
        EXPECT_EQ(at[2].y, 96) << "step 200, run " << run;
        EXPECT_EQ(at[3].x, 369) << "step 260, run " << run;
        EXPECT_EQ(at[3].y, 96) << "step 260, run " << run;
    }
}

// Without the recording's jump the same run stops against the ledge's side.
TEST(Replay, WithoutTheJumpThePlayerStaysOnTheFloor) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("walk.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{200, {kRight}}, {60, {}}}));
    const std::vector<Position> at = PlayRun(recording);
    ASSERT_EQ(at.size(), 4u);
    // Blocked where the mask's right edge meets x 256.
    EXPECT_EQ(at[3].x, 250);
    EXPECT_EQ(at[3].y, 128);
}

// The game's own file from its first room, audio off (the set-up moves on
// at its first step), the save area a folder of the test's own and the game
// folder the build's: frame 1 is the set-up's step, frames 2 to 231 the
// splash screen's 230 steps, and menu step s is frame 231 + s.
constexpr int kX2 = 88, kDown = 40, kEnter = 13, kEscape = 27, kSpace = 32;
constexpr int kMenuStarts = 231;

using game_test::GameFromTheStart;
using game_test::RoomIndex;

// Keys that would skip a screen, held from the first frame on, change nothing:
// the splash room's placed fade opens by step 50, the covering fade is made
// in step 180 and the menu's room starts at the end of step 230.
TEST(Replay, TheSplashScreenLasts230StepsWhateverIsHeld) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("held.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{240, {kX2, kEnter, kEscape, kSpace}}}));
    GameFromTheStart game(recording);
    game.room.Frames(1);
    ASSERT_EQ(Room_CurrentIndex(), RoomIndex("rmSplashScreen"));
    game.room.Frames(49);
    EXPECT_EQ(game_test::LiveInstancesOf("oFadeMenu").size(), 1u) << "the placed fade at step 49";
    game.room.Frames(1);
    EXPECT_TRUE(game_test::LiveInstancesOf("oFadeMenu").empty()) << "opened and gone at step 50";
    game.room.Frames(129);
    EXPECT_TRUE(game_test::LiveInstancesOf("oFadeMenu").empty()) << "step 179";
    game.room.Frames(1);
    EXPECT_EQ(game_test::LiveInstancesOf("oFadeMenu").size(), 1u) << "the covering fade, made at step 180";
    game.room.Frames(49);
    EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmSplashScreen")) << "step 229";
    game.room.Frames(1);
    EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainMenu")) << "after step 230";
}

struct EndState {
    int room;
    double x, y, player, inControl;
    bool operator==(const EndState&) const = default;
};

EndState Play(const std::string& recording, int frames, const std::string& saveFile = "") {
    GameFromTheStart game(recording, saveFile);
    game.room.Frames(frames);
    const double player = game.room.Global("plyrObject");
    const auto id = static_cast<int32_t>(player);
    return {Room_CurrentIndex(), game.room.Get(id, "x"), game.room.Get(id, "y"), player, game.room.Global("inControl")};
}

// Through the splash, then on the menu (no save: the cursor on NEW GAME):
// confirm at menu step 5, down to YES at 6, confirm at 10; scNewGame runs 50
// steps later (frame 291) and rmMainShaft starts with the intro, which makes
// the player at the landing point in the room's 1161st step.
TEST(Replay, FromAFreshStartNewGameReachesTheFirstPlayRoom) {
    constexpr int kShaftStarts = kMenuStarts + 60, kHandOver = 1161;
    qbtest::TempDir dir;
    const std::string recording = dir.file("newgame.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(
        recording, {{kMenuStarts + 4, {}}, {1, {kX2}}, {1, {kDown}}, {3, {}}, {1, {kX2}}, {50 + kHandOver, {}}}));
    {
        GameFromTheStart game(recording);
        game.room.Frames(kMenuStarts);
        ASSERT_EQ(Room_CurrentIndex(), RoomIndex("rmMainMenu"));
        game.room.Frames(59);
        EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainMenu")) << "menu step 59";
        game.room.Frames(1);
        EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainShaft")) << "menu step 60";
        game.room.Frames(kHandOver - 1);
        EXPECT_TRUE(game_test::LiveInstancesOf("oPlayer").empty()) << "the intro still plays";
        EXPECT_EQ(game_test::LiveInstancesOf("oIntroCutscene").size(), 1u);
    }
    const EndState first = Play(recording, kShaftStarts + kHandOver);
    EXPECT_EQ(first.room, RoomIndex("rmMainShaft"));
    EXPECT_GT(first.player, 0) << "the player was made";
    EXPECT_EQ(first.inControl, first.player);
    EXPECT_EQ(first.x, 1024);
    EXPECT_EQ(first.y, 3800);
    EXPECT_EQ(Play(recording, kShaftStarts + kHandOver), first) << "the same end every run";
}

// With a save in rmFirstRoom the cursor starts on CONTINUE: confirm at menu
// step 5 and scLoadGameSimple runs at step 55, going to the saved room, where
// the controller brings the player in at the saved spawn, under control.
TEST(Replay, ContinueReachesTheSavedRoomWithThePlayerUnderControl) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("continue.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{kMenuStarts + 4, {}}, {1, {kX2}}, {60, {}}}));
    std::string saveFile;
    {
        // The saved room's index, read from the game's own file.
        GameFromTheStart game(recording);
        saveFile = "[Misc]\r\nsaveExists=\"1.000000\"\r\n[Player]\r\nspawnRoom=\"" +
                   std::to_string(RoomIndex("rmFirstRoom")) + ".000000\"\r\nspawnX=\"160.000000\"\r\n" +
                   "spawnY=\"608.000000\"\r\n";
    }
    const EndState first = Play(recording, kMenuStarts + 65, saveFile);
    EXPECT_EQ(first.room, RoomIndex("rmFirstRoom"));
    EXPECT_GT(first.player, 0);
    EXPECT_EQ(first.inControl, first.player) << "under control";
    EXPECT_EQ(first.x, 160);
    EXPECT_EQ(first.y, 608);
    EXPECT_EQ(Play(recording, kMenuStarts + 65, saveFile), first) << "the same end every run";
}

// Continued at a door of the main shaft, the player presses up once under
// control and leaves through the door, which the room made open.
TEST(Replay, UpAtAMainShaftDoorLeavesThroughIt) {
    constexpr int kUp = 38;
    qbtest::TempDir dir;
    const std::string recording = dir.file("door.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{kMenuStarts + 4, {}}, {1, {kX2}}, {80, {}}, {1, {kUp}}, {30, {}}}));
    const std::string saveFile =
        "[Misc]\r\nsaveExists=\"1.000000\"\r\ndidIntro=\"1.000000\"\r\n[Player]\r\nspawnRoom=\"3.000000\"\r\nspawnX=\"768.000000\"\r\n"
        "spawnY=\"3712.000000\"\r\n";
    GameFromTheStart game(recording, saveFile);
    game.room.Frames(kMenuStarts + 84);
    ASSERT_EQ(Room_CurrentIndex(), RoomIndex("rmMainShaft"));
    ASSERT_EQ(game.room.Global("inControl"), game.room.Global("plyrObject")) << "under control before the press";
    EXPECT_EQ(game.room.Global("didDoor"), 0);
    game.room.Frames(31);
    EXPECT_EQ(game.room.Global("didDoor"), 1);
    EXPECT_EQ(game_test::LiveInstancesOf("oPlayerLeaveRoom").size(), 1u);
    EXPECT_TRUE(game_test::LiveInstancesOf("oPlayer").empty());
}

// Continued at the main shaft's first door, the player presses up, walks in
// and comes out of the first room's door 170 steps later (60 of walking in,
// 20 of the fade, 90 of walking out); up there takes it back the same way
// to the door it left by. Up at frame F: the room changes at the end of
// F + 80, the new player stands 2 pixels right of the arrival point.
TEST(Replay, WalksFromTheMainShaftThroughADoorIntoTheFirstRoomAndBack) {
    constexpr int kUp = 38;
    constexpr int kFirstUp = kMenuStarts + 86, kSecondUp = kFirstUp + 200;
    qbtest::TempDir dir;
    const std::string recording = dir.file("passage.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(
        recording, {{kMenuStarts + 4, {}}, {1, {kX2}}, {80, {}}, {1, {kUp}}, {199, {}}, {1, {kUp}}, {200, {}}}));
    const std::string saveFile =
        "[Misc]\r\nsaveExists=\"1.000000\"\r\ndidIntro=\"1.000000\"\r\n[Player]\r\nspawnRoom=\"3.000000\"\r\nspawnX=\"768.000000\"\r\n"
        "spawnY=\"3712.000000\"\r\n";
    struct Seen {
        int roomAfterFade1, roomBeforeFade1, roomAfterFade2;
        EndState first, back;
        bool operator==(const Seen&) const = default;
    };
    auto play = [&] {
        GameFromTheStart game(recording, saveFile);
        Seen seen{};
        game.room.Frames(kFirstUp + 79);
        seen.roomBeforeFade1 = Room_CurrentIndex();
        game.room.Frames(1);
        seen.roomAfterFade1 = Room_CurrentIndex();
        game.room.Frames(kSecondUp - kFirstUp - 80 - 1);
        auto at = [&game] {
            const double player = game.room.Global("plyrObject");
            const auto id = static_cast<int32_t>(player);
            return EndState{Room_CurrentIndex(), game.room.Get(id, "x"), game.room.Get(id, "y"), player,
                            game.room.Global("inControl")};
        };
        seen.first = at();
        game.room.Frames(81);
        seen.roomAfterFade2 = Room_CurrentIndex();
        game.room.Frames(119);
        seen.back = at();
        return seen;
    };
    const Seen run = play();
    EXPECT_EQ(run.roomBeforeFade1, RoomIndex("rmMainShaft"));
    EXPECT_EQ(run.roomAfterFade1, RoomIndex("rmFirstRoom"));
    EXPECT_EQ(run.first.room, RoomIndex("rmFirstRoom"));
    EXPECT_EQ(run.first.x, 848 + 2);
    EXPECT_EQ(run.first.y, 608);
    EXPECT_EQ(run.first.inControl, run.first.player);
    EXPECT_EQ(run.roomAfterFade2, RoomIndex("rmMainShaft"));
    EXPECT_EQ(run.back.room, RoomIndex("rmMainShaft"));
    EXPECT_EQ(run.back.x, 768 + 2);
    EXPECT_EQ(run.back.y, 3712);
    EXPECT_EQ(run.back.inControl, run.back.player);
    EXPECT_TRUE(play() == run) << "the same passage every run";
}

// A long run of play continued in the main shaft with the wand, from a
// seeded plan of held keys: walking, jumping, shots of the orb, the restart
// key, and the pause menu opened and shut. Nothing in normal play ends the
// run with an error; the player is still in the main shaft at the end, and
// the same plan ends the same way.
TEST(Replay, ALongRunOfPlayInTheMainShaftEndsWithoutAnError) {
    constexpr int kLeft = 37, kUp = 38, kRight2 = 39, kC = 67, kR = 82;
    std::vector<qbw::HeldKeys> plan = {{kMenuStarts + 4, {}}, {1, {kX2}}, {75, {}}};
    const std::string saveFile =
        "[Misc]\r\nsaveExists=\"1.000000\"\r\ndidIntro=\"1.000000\"\r\n[Player]\r\nspawnRoom=\"3.000000\"\r\nspawnX=\"1024.000000\"\r\n"
        "spawnY=\"3808.000000\"\r\nhasWand=\"1.000000\"\r\n";
    std::mt19937 pick(20261214);
    const std::vector<std::vector<int>> moves = {
        {kLeft}, {kRight2}, {kLeft, kX2}, {kRight2, kX2}, {kX2}, {kUp}, {kDown},
        {kC}, {kUp, kC}, {kLeft, kC}, {kRight2, kUp, kC}, {}, {kR},
    };
    int planned = 0;
    for (int span = 0; planned < 3000; ++span) {
        if (span % 25 == 24) {
            // Pause, walk the menu's cursor, and shut it again.
            plan.push_back({1, {kEscape}});
            plan.push_back({10, {}});
            plan.push_back({1, {kDown}});
            plan.push_back({5, {}});
            plan.push_back({1, {kEscape}});
            plan.push_back({10, {}});
            planned += 28;
            continue;
        }
        const int frames = 1 + int(pick() % 40);
        plan.push_back({frames, moves[pick() % moves.size()]});
        planned += frames;
    }
    qbtest::TempDir dir;
    const std::string recording = dir.file("play.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, plan));
    const int frames = kMenuStarts + 80 + planned;
    const EndState first = Play(recording, frames, saveFile);
    EXPECT_EQ(first.room, RoomIndex("rmMainShaft"));
    EXPECT_GT(first.player, 0);
    EXPECT_EQ(Play(recording, frames, saveFile), first) << "the same end every run";
}

}  // namespace
