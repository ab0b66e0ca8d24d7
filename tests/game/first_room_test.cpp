// The game's own data file, its set-up room run for the globals, then
// rmFirstRoom entered directly with a spawn point on its floor: the
// controller, the camera and the music run, and the view follows the player
// as a recorded input (the runner's playback) walks it to the right.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;
using game_test::RoomIndex;

constexpr uint8_t kRight = 39;
// On the exit door's ledge (cell tops at y 608), with nothing in the way for 250 pixels to the right.
constexpr double kSpawnX = 160, kSpawnY = 608;

class FirstRoom : public game_test::GameAudioTest {};

TEST_F(FirstRoom, TheViewCentresOnTheSpawnAndFollowsThePlayerAsRecordedInputMovesIt) {
    qbtest::TempDir save;
    game_test::GameFolders folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path());
    GameRoom room(Game_FillDescriptor);
    room.UseDataFile(QB_GAME_DATA_FILE);
    room.BeforeFirstRoom([&folders] { folders.Install(); });
    Start(room);  // rmGameSetup: oGameSetup's create makes the globals
    room.SetGlobal("spawnX", kSpawnX);
    room.SetGlobal("spawnY", kSpawnY);
    const int first = RoomIndex("rmFirstRoom");
    ASSERT_GE(first, 0);
    SwitchRoom(first);

    // 10 frames at rest, 60 with right held, 200 at rest.
    std::vector<std::vector<uint8_t>> keys(10);
    keys.resize(70, {kRight});
    keys.resize(270);
    game_test::KeyPlayback playback(keys);

    room.Frames(1);
    const int32_t camera = static_cast<int32_t>(room.Global("cameraObject"));
    const int32_t player = static_cast<int32_t>(room.Global("plyrObject"));
    ASSERT_GT(player, 0) << "the controller brought the player in";
    EXPECT_EQ(room.Get(player, "x"), kSpawnX);
    EXPECT_EQ(room.Get(player, "y"), kSpawnY);
    // Centred on the spawn at once: across exactly, down a tenth of the way
    // from 32 above the spawn to the standing player's 16 above.
    EXPECT_EQ(room.Get(camera, "x"), kSpawnX);
    EXPECT_FLOAT_EQ(float(room.Get(camera, "y")), float(kSpawnY - 32 + 1.6));
    EXPECT_EQ(room.Get(camera, "view_xview"), 0);
    EXPECT_FLOAT_EQ(float(room.Get(camera, "view_yview")), float(kSpawnY - 32 + 1.6 - 90));
    EXPECT_EQ(room.Get(camera, "view_wview"), 321);

    room.Frames(9);
    EXPECT_EQ(room.Get(camera, "x"), kSpawnX) << "nothing moves at rest";
    double lastX = kSpawnX;
    for (int frame = 11; frame <= 70; ++frame) {
        room.Frames(1);
        const double x = room.Get(camera, "x");
        ASSERT_LE(x, room.Get(player, "x")) << "frame " << frame;
        if (frame > 12) {
            ASSERT_GT(x, lastX) << "the camera follows, frame " << frame;
        }
        ASSERT_FLOAT_EQ(float(room.Get(camera, "view_xview")), float(x - 160)) << "frame " << frame;
        lastX = x;
    }
    const double walkedTo = room.Get(player, "x");
    EXPECT_GT(walkedTo, kSpawnX + 50) << "the recorded input walked the player right";
    room.Frames(200);
    const double stoppedAt = room.Get(player, "x");
    EXPECT_NEAR(room.Get(camera, "x"), stoppedAt, 0.5);
    EXPECT_NEAR(room.Get(camera, "view_xview"), stoppedAt - 160, 0.5);
    EXPECT_NEAR(room.Get(camera, "y"), kSpawnY - 16, 0.5);

    // The music runs: the piano (no wand yet) fades in, the other tracks stay silent.
    EXPECT_GT(room.Global("trackPianoGAIN"), 0.9);
    EXPECT_EQ(room.Global("trackMainGAIN"), 0);
    EXPECT_EQ(CallByName(room, camera, "audio_is_playing", {room.Global("trackPiano")}), 1);
}

}  // namespace
