// The game's regression run: a keyboard recording in the runner's "-record"
// format, written here from a plan of held keys, is played back as
// "-playback" plays it into a test room, and the player ends where the rules
// put it, run after run. Frames are counted, never timed.
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "runner/core/launch_options.h"
#include "runner/input/input_record.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::GameRoom;

constexpr int kRight = 39, kX = 88;  // run right; jump

// Plays the file back for as long as it lives, as "-playback FILE" does.
struct Playback {
    explicit Playback(const std::string& path) {
        g_Launch.playback = true;
        g_Launch.ioFile = path;
        IO_OpenRecordFile();
    }
    ~Playback() {
        g_Launch.playback = false;
        g_Launch.ioFile.clear();
        IO_OpenRecordFile();
    }
};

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
    Playback playback(recording);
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

}  // namespace
