// A keyboard recording in the runner's "-record" format, played back as
// "-playback" plays it, steers each floating block kind in open space and
// gives control back; each ends where its speed table puts it, run after run.
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/key_playback.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::GameRoom;

constexpr int kRight = 39, kDown = 40, kC = 67;
constexpr int kX = 320, kY = 240;

struct Offset {
    double x, y;
    bool operator==(const Offset&) const = default;
};

// Right held for 20 steps, down for 20, down with C in step 41 (released in
// that step, the steering of that step still counts), then right and down
// held to step 80 on a block no longer steered. The speed on a held axis
// follows the kind's table (0.25, 0.5, 0.75, 1, 1.25, 1.275, ... toward
// 17/12; with limit 1: ... 1, 1.0625, 1.1156, ...), the other decays by 0.8
// a step, and the physics moves whole pixels, carrying the remainder (0.1
// at the start, rounded half to even):
//   limit 1.25: 24 right by step 20; 30, 24 by step 40; 30, 26 at the
//   release; the coast adds 5 down: 30, 31 from step 60 on.
//   limit 1: 23 by step 20; 29, 23 by step 40; 29, 24 at the release; then
//   29, 30.
std::vector<Offset> Play(const std::string& recording, const char* object) {
    game_test::FilePlayback playback(recording);
    GameRoom room;
    const int32_t block = room.Place(object, kX, kY);
    room.Preset("inControl", block);
    room.Preset("plyrObject", qbl::noone);
    room.Preset("inputMethod", 0);
    room.Preset("debugMode", 0);
    room.Start();
    // A placed powered block's creation code would link it; startActive 1
    // with no trigger powers it.
    if (std::string(object) == "oControlBlockPowered") room.Set(block, "startActive", 1);
    std::vector<Offset> at;
    for (int frames : {20, 20, 1, 39}) {
        room.Frames(frames);
        at.push_back({room.Get(block, "x") - kX, room.Get(block, "y") - kY});
    }
    EXPECT_EQ(room.Global("inControl"), qbl::noone) << object;
    return at;
}

TEST(BlockReplay, EachFloatingKindEndsWhereItsSpeedTablePutsIt) {
    qbtest::TempDir dir;
    const std::string recording = dir.file("blocks.rec");
    ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{20, {kRight}}, {20, {kDown}}, {1, {kDown, kC}}, {39, {kRight, kDown}}}));
    const std::vector<Offset> fast = {{24, 0}, {30, 24}, {30, 26}, {30, 31}};
    const std::vector<Offset> slow = {{23, 0}, {29, 23}, {29, 24}, {29, 30}};
    const struct {
        const char* object;
        const std::vector<Offset>& expected;
    } kinds[] = {
        {"oControlBlockNoGrav", fast},
        {"oControlBlockLaser", fast},
        {"oControlBlockSpike", slow},
        {"oControlBlockPowered", slow},
    };
    for (const auto& k : kinds) {
        const std::vector<Offset> at = Play(recording, k.object);
        ASSERT_EQ(at.size(), 4u);
        const int steps[] = {20, 40, 41, 80};
        for (size_t n = 0; n < at.size(); ++n) {
            EXPECT_EQ(at[n].x, k.expected[n].x) << k.object << " step " << steps[n];
            EXPECT_EQ(at[n].y, k.expected[n].y) << k.object << " step " << steps[n];
        }
    }
    EXPECT_EQ(Play(recording, "oControlBlockNoGrav"), fast) << "the same end every run";
}

}  // namespace
