// A keyboard recording in the runner's "-record" format, played back as
// "-playback" plays it, turns a controlled laser block in a beam: the beam
// runs on to a wall once the new block's count-down is out, stops at the
// block while it turns, then goes up onto a laser catcher, which turns on a
// step later. The same recording gives the same beam run after run.
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/qbl.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::GameRoom;

constexpr int kTurn = 88;  // X, the turn button

// Each frame's point count, where the beam ends (w wall, b block, c
// catcher) and whether the catcher is on.
struct Frame {
    double points;
    char end;
    double catcherOn;
    bool operator==(const Frame&) const = default;
};

std::vector<Frame> Play(const std::string& recording) {
    game_test::FilePlayback playback(recording);
    GameRoom room;
    const int32_t block = room.Place("oControlBlockLaser", 600, 320);
    const int32_t wall = room.Place("oWall", 800, 304);
    const int32_t catcher = room.Place("oLaserCatcher", 600, 128);
    const int32_t maker = room.Place("oLaserMaker", 320, 320);
    room.Preset("inControl", block);
    room.Preset("plyrObject", qbl::noone);
    room.Preset("inputMethod", 0);
    room.Preset("debugMode", 0);
    room.Preset("timeTicker", 0);
    room.Start();
    const int32_t shooter = static_cast<int32_t>(room.Get(maker, "blckLaserInstance"));
    std::vector<Frame> frames;
    for (int n = 0; n < 40; ++n) {
        room.Frames(1);
        const double hit = room.Get(shooter, "laserHit");
        const char end = hit == wall ? 'w' : hit == block ? 'b' : hit == catcher ? 'c' : '?';
        frames.push_back({room.Get(shooter, "pointCount"), end, room.Get(catcher, "triggerActive")});
    }
    return frames;
}

// A new block holds the beam for its first 9 steps and passes it on from
// the 10th; the turn in step 12 holds it again for that step and the 18
// after (19 steps) and it goes up from step 31; the catcher shows it in 32.
TEST(LaserReplay, ATurnedBlockSendsTheBeamOntoTheCatcher) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("laser.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{11, {}}, {1, {kTurn}}, {28, {}}}));
    std::vector<Frame> expected;
    for (int step = 1; step <= 40; ++step) {
        if (step < 10 || (step >= 12 && step < 31)) expected.push_back({1, 'b', 0});
        else if (step < 12) expected.push_back({3, 'w', 0});
        else expected.push_back({3, 'c', step >= 32 ? 1.0 : 0.0});
    }
    const std::vector<Frame> played = Play(recording);
    ASSERT_EQ(played.size(), expected.size());
    for (size_t n = 0; n < played.size(); ++n) {
        EXPECT_EQ(played[n], expected[n]) << "step " << n + 1 << ": " << played[n].points << " " << played[n].end << " "
                                          << played[n].catcherOn;
    }
    EXPECT_EQ(Play(recording), played) << "the same beam every run";
}

}  // namespace
