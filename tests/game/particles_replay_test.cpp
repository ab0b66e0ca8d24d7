// A recorded run through a shallow pool, played back as "-playback" plays
// it: the player's footsteps leave dust puffs and its wading throws up
// splashes, which live out their frames and go once the player stands
// still; from the same seed every run gives the same frames.
#include <algorithm>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/key_playback.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr int kRight = 39;
constexpr int kRun = 150, kRest = 120;

struct Seen {
    std::vector<double> x, puffs, splashes;
    bool operator==(const Seen&) const = default;
};

// Floor tops at y 128 from x 0 to 639, a pool two pixels deep on it from x
// 128 to 223; the player starts at x 64.
Seen PlayThroughThePool(const std::string& recording) {
    game_test::FilePlayback playback(recording);
    GameRoom room;
    for (int x = 0; x < 640; x += 32) room.Place("oWall", x, 128);
    room.Place("oWater", 128, 126, 3, 0.0625f);
    const int32_t player = room.Place("oPlayer", 64, 128);
    room.Preset("inControl", player);
    room.Preset("inputMethod", 0);
    room.Preset("hasWand", 0);
    room.Preset("debugMode", 0);
    room.Start();
    CallByName(room, player, "random_set_seed", {1});
    Seen seen;
    for (int step = 1; step <= kRun + kRest; ++step) {
        room.Frames(1);
        seen.x.push_back(room.Get(player, "x"));
        seen.puffs.push_back(double(LiveInstancesOf("oParticlePuff").size()));
        seen.splashes.push_back(double(LiveInstancesOf("oParticleSplash").size()));
    }
    return seen;
}

TEST(ParticlesReplay, ARunThroughAPoolLeavesPuffsAndSplashesThatPlayOut) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("pool.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{kRun, {kRight}}, {kRest, {}}}));
    const Seen first = PlayThroughThePool(recording);
    double puffs = 0, splashes = 0;
    for (int step = 0; step < kRun; ++step) {
        puffs = std::max(puffs, first.puffs[step]);
        splashes = std::max(splashes, first.splashes[step]);
    }
    EXPECT_GT(puffs, 0) << "footsteps";
    EXPECT_GT(splashes, 0) << "wading";
    EXPECT_GT(first.x[kRun - 1], 224) << "through the pool and out";
    // Standing still for the last 60 steps: every particle has played out (the
    // longest a splash lives is 57 steps).
    EXPECT_EQ(first.x[kRun + kRest - 61], first.x[kRun + kRest - 1]);
    EXPECT_EQ(first.puffs.back(), 0);
    EXPECT_EQ(first.splashes.back(), 0);
    EXPECT_EQ(PlayThroughThePool(recording), first) << "the same frames every run";
}

}  // namespace
