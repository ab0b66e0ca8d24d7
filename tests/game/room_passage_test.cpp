// The walk through a door from one play room into another: the leaving
// figure, the closing diamond fade and the room change 80 steps after the
// press, then the arriving figure in the new room, the new player it makes
// and the letterbox; and the controller's debug jump to the shrine.
#include <cmath>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr int kFloor = game_test::kFloorTop;
constexpr double kNoone = -4;
constexpr int kDoorX = 200;
// The player stands 6 pixels left of the door's centre, inside its box.
constexpr int kSpawnX = 194;
// Where the door leads, in the next room.
constexpr int kArriveX = 300, kArriveY = kFloor;

std::string CurrentRoom() { return Room_Name(Room_CurrentIndex()); }

// rmTest: a play room with the player at the door; rmNext: a play room of
// its own (its controller first, a floor). The door leads to rmNext as a
// creation code would set it.
struct Passage {
    Passage() : p(kSpawnX, kFloor) {
        door = p.room.Place("oDoor", kDoorX, kFloor);
        p.room.Preset("inputMethod", 0);
        p.room.AddRoom("rmNext");
        nextController = p.room.PlaceIn(1, "oController", 0, 0);
        for (int x = 0; x < 640; x += 32) p.room.PlaceIn(1, "oWall", x, kFloor);
        p.room.Start();
        saves.Use(p.room);
        // The save area gives the set-up's spawn: the player starts at the door.
        p.room.SetGlobal("spawnX", kSpawnX);
        p.room.SetGlobal("spawnY", kFloor);
        p.room.Set(door, "doorDestinationRoom", 1);
        p.room.Set(door, "doorDestinationX", kArriveX);
        p.room.Set(door, "doorDestinationY", kArriveY);
        p.room.Frames(1);
        player = static_cast<int32_t>(p.room.Global("plyrObject"));
    }
    // As the player's step meets up pressed, on the ground, the door open.
    void PressUp() {
        p.room.Set(player, "plyrNoDoorTicks", 0);
        p.room.Set(player, "plyrFacingDir", -1);
        p.room.Set(player, "cUp", 1);
        p.room.Set(player, "cUpT", 0);
        p.room.Run(player, qbl_Script_scPlayerStep);
    }
    // The fades handed this door (the room's own opening fade runs alongside for its first 50 steps).
    std::vector<int32_t> DoorFades() {
        std::vector<int32_t> out;
        for (CInstance* fade : LiveInstancesOf("oFadeDiamond")) {
            if (p.room.Get(fade->id, "doorID") == door) out.push_back(fade->id);
        }
        return out;
    }

    game_test::PlayRoom p;
    game_test::SaveArea saves;
    int32_t door = -1, player = -1, nextController = -1;
};

// Up at the door: the figure takes the player's place in front of the door
// (depth 149) facing as the player did, the bars close, and the player goes.
// The figure glides a tenth of the way to the door's x each step, turns for
// 30 steps and walks in, fading over its last 30 steps; at its 60th it hands
// the door to a closing fade, which covers the view in 20 steps and changes
// the room at the end of that step.
TEST(RoomPassage, TheFigureWalksIntoTheDoorAndTheFadeTakesItToTheNextRoom) {
    Passage t;
    GameRoom& room = t.p.room;
    BuiltinRecorder sounds({"audio_play_sound"});
    t.PressUp();
    ASSERT_EQ(LiveInstancesOf("oPlayerLeaveRoom").size(), 1u);
    const int32_t leaver = LiveInstancesOf("oPlayerLeaveRoom")[0]->id;
    EXPECT_FALSE(CallByName(room, t.door, "instance_exists", {double(t.player)}) > 0.5);
    EXPECT_EQ(room.Global("didDoor"), 1);
    EXPECT_EQ(room.Global("inControl"), kNoone);
    const struct {
        const char* name;
        double value;
    } made[] = {{"doorID", double(t.door)}, {"dir", -1},  {"depth", 149}, {"ticks", 60},
                {"alpha", 0},               {"x", kSpawnX}, {"y", kFloor}};
    for (const auto& v : made) EXPECT_EQ(room.Get(leaver, v.name), v.value) << v.name;
    EXPECT_NEAR(room.Get(leaver, "image_speed"), 0.2, 1e-6);
    EXPECT_EQ(room.Get(leaver, "sprite_index"), GameRoom::SpriteIndex("sPlayer_NoWand_Turn"));
    ASSERT_EQ(sounds.Of("audio_play_sound").size(), 1u);
    EXPECT_EQ(sounds.Of("audio_play_sound")[0].args,
              (std::vector<double>{double(GameRoom::SoundIndex("soPlayer_Stairway_Disappear")), 5, 0}));
    EXPECT_EQ(room.Get(t.p.controller, "letterboxTarget"), 36);

    for (int step = 1; step <= 60; ++step) {
        room.Frames(1);
        SCOPED_TRACE(step);
        const double ticks = 60 - step;
        EXPECT_EQ(room.Get(leaver, "ticks"), ticks);
        EXPECT_NEAR(room.Get(leaver, "x"), kDoorX - 6 * std::pow(0.9, step), 1e-3);
        EXPECT_NEAR(room.Get(leaver, "alpha"), ticks < 30 ? 1 - ticks / 30 : 0, 1e-12);
        EXPECT_EQ(t.DoorFades().size(), step == 60 ? 1u : 0u);
    }
    EXPECT_EQ(room.Get(leaver, "sprite_index"), GameRoom::SpriteIndex("sPlayer_NoWand_DoorIn")) << "after the turn";
    ASSERT_EQ(t.DoorFades().size(), 1u);
    const int32_t fade = t.DoorFades()[0];
    EXPECT_EQ(room.Get(fade, "ticker"), 0);
    EXPECT_EQ(room.Get(fade, "alpha"), 0);
    EXPECT_EQ(room.Get(fade, "alphaDir"), 1);
    for (int step = 1; step <= 19; ++step) {
        room.Frames(1);
        ASSERT_EQ(CurrentRoom(), "rmTest") << "fade step " << step;
        EXPECT_NEAR(room.Get(fade, "alpha"), 0.05 * step, 1e-9) << step;
    }
    EXPECT_EQ(room.Global("spawnX"), kArriveX);
    EXPECT_EQ(room.Global("spawnY"), kArriveY);
    room.Frames(1);
    EXPECT_EQ(CurrentRoom(), "rmNext") << "the fade's 20th step reached full cover";
}

// In the next room the controller stands the arriving figure at the spawn
// with the bars shut at once; counting the figure's own steps, the appear
// sound plays at 35, the player is made 2 pixels to its right at 90 (the
// reveal radius at full size, didDoor cleared), and at 91 the figure goes
// and the bars open.
TEST(RoomPassage, TheArrivingFigureMakesThePlayerAfter90Steps) {
    Passage t;
    GameRoom& room = t.p.room;
    t.PressUp();
    room.Frames(80);
    ASSERT_EQ(CurrentRoom(), "rmNext");
    BuiltinRecorder sounds({"audio_play_sound"});
    room.Frames(1);
    ASSERT_EQ(LiveInstancesOf("oPlayerEnterRoom").size(), 1u);
    const int32_t figure = LiveInstancesOf("oPlayerEnterRoom")[0]->id;
    EXPECT_EQ(room.Get(figure, "x"), kArriveX);
    EXPECT_EQ(room.Get(figure, "y"), kArriveY);
    EXPECT_EQ(room.Get(figure, "shadowLength"), 4);
    EXPECT_EQ(room.Get(figure, "dir"), 1);
    EXPECT_EQ(room.Get(figure, "sprite_index"), GameRoom::SpriteIndex("sPlayer_NoWand_DoorOut"));
    EXPECT_EQ(room.Get(t.nextController, "letterboxTarget"), 36);
    EXPECT_NEAR(room.Get(t.nextController, "letterboxDist"), 36, 1e-9);
    EXPECT_TRUE(LiveInstancesOf("oPlayer").empty());
    EXPECT_EQ(room.Global("didDoor"), 1);
    int step = static_cast<int>(90 - room.Get(figure, "ticks"));
    ASSERT_LE(step, 1) << "the figure has stepped at most once in the room's first frame";
    std::vector<int> soundSteps;
    while (step < 90) {
        sounds.Clear();
        room.Frames(1);
        ++step;
        ASSERT_EQ(room.Get(figure, "ticks"), 90 - step);
        EXPECT_NEAR(room.Get(figure, "alpha"), (90.0 - step) / 30, 1e-12);
        for (const BuiltinCall& c : sounds.Of("audio_play_sound")) {
            if (c.args.at(0) == GameRoom::SoundIndex("soPlayer_Stairway_Appear")) {
                soundSteps.push_back(step);
                EXPECT_EQ(c.args, (std::vector<double>{c.args[0], 5, 0}));
            }
        }
        if (step < 90) {
            ASSERT_TRUE(LiveInstancesOf("oPlayer").empty()) << step;
            EXPECT_EQ(room.Get(t.nextController, "letterboxTarget"), 36) << step;
        }
    }
    EXPECT_EQ(soundSteps, std::vector<int>{35});
    const auto players = LiveInstancesOf("oPlayer");
    ASSERT_EQ(players.size(), 1u);
    const int32_t player = players[0]->id;
    EXPECT_EQ(room.Global("plyrObject"), player);
    EXPECT_EQ(room.Global("inControl"), player);
    EXPECT_EQ(room.Get(player, "x"), kArriveX + 2);
    EXPECT_EQ(room.Get(player, "secretRadius"), 48);
    EXPECT_EQ(room.Global("didDoor"), 0);
    EXPECT_EQ(LiveInstancesOf("oPlayerEnterRoom").size(), 1u) << "still there at step 90";
    room.Frames(1);
    EXPECT_TRUE(LiveInstancesOf("oPlayerEnterRoom").empty()) << "gone at step 91";
    EXPECT_EQ(room.Get(t.nextController, "letterboxTarget"), 0);
}

// The debug key T, with debug mode on, jumps to the shrine, whose
// controller makes the player at (700, 500) directly: no door was used.
TEST(RoomPassage, TheDebugKeyJumpsToTheShrine) {
    for (const double debug : {0.0, 1.0}) {
        game_test::PlayRoom p;
        p.room.Preset("debugMode", debug);
        p.room.Preset("inputMethod", 0);
        p.room.AddRoom("rmGrassShrine");
        p.room.PlaceIn(1, "oController", 0, 0);
        p.room.Start();
        game_test::SaveArea saves;
        saves.Use(p.room);
        p.room.SetGlobal("spawnX", 100);
        p.room.SetGlobal("spawnY", kFloor);
        p.room.Frames(2);
        // Written as "-record" writes it: the press is flagged in its frame.
        qbtest::TempDir dir;
        ASSERT_TRUE(qbw::WriteKeyboardRecording(dir.file("t.rec"), {{1, {84}}, {1, {}}}));
        game_test::FilePlayback keys(dir.file("t.rec"));
        p.room.Frames(1);
        if (debug == 0) {
            EXPECT_EQ(CurrentRoom(), "rmTest");
            EXPECT_EQ(p.room.Global("spawnX"), 100);
            continue;
        }
        EXPECT_EQ(CurrentRoom(), "rmGrassShrine");
        EXPECT_EQ(p.room.Global("spawnX"), 700);
        EXPECT_EQ(p.room.Global("spawnY"), 500);
        p.room.Frames(1);
        const auto players = LiveInstancesOf("oPlayer");
        ASSERT_EQ(players.size(), 1u);
        EXPECT_EQ(p.room.Get(players[0]->id, "x"), 700);
        EXPECT_TRUE(LiveInstancesOf("oPlayerEnterRoom").empty());
    }
}

}  // namespace
