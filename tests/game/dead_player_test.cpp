// The dead player's pose and burst: placed in a room, it runs its own events
// frame by frame.
#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

struct DeadRoom {
    DeadRoom() {
        floor = room.Place("oWall", 0, 128);
        dead = room.Place("oDeadPlayer", 200, 128);
        room.Start();
    }
    double Count(const char* object) {
        return CallByName(room, floor, "instance_number", {static_cast<double>(GameRoom::ObjectIndex(object))});
    }
    bool DeadExists() { return CallByName(room, floor, "instance_exists", {static_cast<double>(dead)}) > 0.5; }
    GameRoom room;
    int32_t floor = -1;
    int32_t dead = -1;
};

TEST(DeadPlayer, SetUpWaitsNinetyStepsWithItsFramesHeld) {
    DeadRoom d;
    EXPECT_EQ(d.room.Get(d.dead, "ticker"), 90);
    EXPECT_EQ(d.room.Get(d.dead, "facingDir"), 0);
    EXPECT_EQ(d.room.Get(d.dead, "image_speed"), 0);
}

// Steps counted from 1: frame 0 for 1 to 83, 1 for 84 to 86, 2 for 87 to 90;
// gone in step 91.
TEST(DeadPlayer, ShowsItsThreeFramesThenGoesInStep91) {
    DeadRoom d;
    d.room.Set(d.dead, "facingDir", -1);
    struct Span {
        int from, to;
        double frame;
    } spans[] = {{1, 83, 0}, {84, 86, 1}, {87, 90, 2}};
    for (const Span& s : spans) {
        for (int step = s.from; step <= s.to; ++step) {
            d.room.Frames(1);
            ASSERT_TRUE(d.DeadExists()) << step;
            ASSERT_EQ(d.room.Get(d.dead, "image_index"), s.frame) << step;
            ASSERT_EQ(d.room.Get(d.dead, "image_xscale"), -1) << step;
        }
    }
    d.room.Frames(1);
    EXPECT_FALSE(d.DeadExists());
}

// The burst on its own: 20 puffs, each within 12 pixels left or right of the
// dead player and up to 24 above it, and the dead player destroyed.
TEST(DeadPlayer, BurstsIntoTwentyPuffsAroundItsFeet) {
    DeadRoom d;
    d.room.Set(d.dead, "ticker", 0);
    d.room.Run(d.dead, qbl_Script_scDeadPlayerStep);
    EXPECT_FALSE(d.DeadExists());
    const double puff = GameRoom::ObjectIndex("oParticlePuff");
    ASSERT_EQ(d.Count("oParticlePuff"), 20);
    for (int n = 0; n < 20; ++n) {
        const double id = CallByName(d.room, d.floor, "instance_find", {puff, static_cast<double>(n)});
        const double x = d.room.Get(id, "x"), y = d.room.Get(id, "y");
        EXPECT_GE(x, 188);
        EXPECT_LE(x, 212);
        EXPECT_GE(y, 104);
        EXPECT_LE(y, 128);
    }
}

class DeadPlayerSound : public game_test::GameAudioTest {};

TEST_F(DeadPlayerSound, ItsCreationPlaysTheDeathSound) {
    GameRoom room;
    const int32_t floor = room.Place("oWall", 0, 128);
    Start(room);
    const double sound = GameRoom::SoundIndex("soPlayer_Death_Laser");
    EXPECT_EQ(CallByName(room, floor, "audio_is_playing", {sound}), 0);
    CallByName(room, floor, "instance_create", {200, 128, static_cast<double>(GameRoom::ObjectIndex("oDeadPlayer"))});
    EXPECT_EQ(CallByName(room, floor, "audio_is_playing", {sound}), 1);
}

}  // namespace
