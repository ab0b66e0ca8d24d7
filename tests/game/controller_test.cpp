// The controller of a play room: what its create resets and makes, the
// player and the camera on the first begin step, the beaten test, the
// hold-to-restart driven by the R key through input playback, the
// checkpoint countdown, and the emitters freed at room end.
#include <cmath>
#include <filesystem>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/audio/audio_emitter.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;
using game_test::KeyPlayback;
using game_test::PlayRoom;

constexpr uint8_t kR = 82;

TEST(Controller, CreateResetsTheRoomsGlobalsAndMakesItsServiceObjects) {
    PlayRoom p;
    GameRoom& room = p.room;
    room.Speed(30);
    room.Preset("roomDesign", 2);
    room.Preset("pause", 1);
    room.Preset("inControl", 100005);
    room.Preset("plyrObject", 100005);
    room.Preset("audioNodes", 7);
    room.Preset("secretGot", 1);
    room.Preset("timeTicker", 99);
    room.Start();
    const struct {
        const char* name;
        double value;
    } globals[] = {{"roomDesign", 0}, {"pause", 0},    {"inControl", -4}, {"plyrObject", -4},
                   {"audioNodes", 0}, {"secretGot", 0}, {"timeTicker", 0}},
      own[] = {{"init", 1},       {"makePlayer", 1},       {"canRestart", 1}, {"restartGradient", 0},
               {"cButStart", 0},  {"cButStartT", 0},       {"safeCheckTicksMax", 60}, {"safeCheckTicks", 60},
               {"SEWER", 0},      {"GRASS", 1},            {"LIBRARY", 2},    {"LIBRARY2", 3},
               {"roomBEAT", 0},   {"room_speed", 60},      {"letterboxDist", 0}};
    for (const auto& g : globals) EXPECT_EQ(room.Global(g.name), g.value) << g.name;
    for (const auto& v : own) EXPECT_EQ(room.Get(p.controller, v.name), v.value) << v.name;
    for (const char* made : {"oMusic", "oRenderer", "oCamera", "oSFXEditor", "oPlantRenderer"}) {
        EXPECT_EQ(p.Count(made), 1) << made;
    }
    EXPECT_EQ(room.Global("cameraObject"), p.First("oCamera"));
    EXPECT_GT(room.Global("font"), -1) << "the sprite font";
}

TEST(Controller, TheSoundEffectEditorIsMadeAtTheControllersPlace) {
    GameRoom room;
    game_test::PresetSetUpGlobals(room, 100, 128);
    room.Place("oController", 48, 80);
    room.Start();
    const int32_t editor = static_cast<int32_t>(CallByName(room, 100001, "instance_find",
                                                           {double(GameRoom::ObjectIndex("oSFXEditor")), 0}));
    EXPECT_EQ(room.Get(editor, "x"), 48);
    EXPECT_EQ(room.Get(editor, "y"), 80);
}

// The room's index seeds the generator: the first draw after the create is
// the first draw of seed 0 (the test room is room 0), whatever came before.
TEST(Controller, CreateSeedsTheGeneratorWithTheRoomIndex) {
    GameRoom room;
    game_test::PresetSetUpGlobals(room, 100, 128);
    const int32_t controller = room.Place("oController", 0, 0);
    room.BeforeFirstRoom([&room] {
        qbl::SetGlobalText(qbl::v::saveName, "save.sav");
        CallByName(room, -1, "random_set_seed", {4321});
    });
    room.Start();
    const double afterCreate = CallByName(room, controller, "random", {1000});
    CallByName(room, controller, "random_set_seed", {0});
    EXPECT_EQ(afterCreate, CallByName(room, controller, "random", {1000}));
    CallByName(room, controller, "random_set_seed", {4321});
    EXPECT_NE(afterCreate, CallByName(room, controller, "random", {1000})) << "the earlier seed is gone";
}

TEST(Controller, FirstBeginStepBringsThePlayerInOnceAndCentresTheCamera) {
    PlayRoom p(100, game_test::kFloorTop);
    GameRoom& room = p.room;
    room.Start();
    room.Frames(1);
    const double player = p.First("oPlayer");
    ASSERT_GT(player, 0);
    EXPECT_EQ(room.Global("plyrObject"), player);
    EXPECT_EQ(room.Global("inControl"), player);
    EXPECT_EQ(room.Get(player, "x"), 100);
    EXPECT_EQ(room.Get(player, "y"), 128);
    EXPECT_EQ(room.Get(p.controller, "init"), 0);
    EXPECT_EQ(room.Get(p.controller, "makePlayer"), 0);
    EXPECT_EQ(p.Count("oFadeDiamond"), 1);
    EXPECT_EQ(p.Count("oBG"), 1);
    EXPECT_EQ(p.Count("oPlayerEnterRoom"), 0);
    // Placed at (100, 96) in the begin step; the end step eases towards the
    // standing player's (100, 128 - 16): y covers a tenth of 16.
    const int32_t camera = static_cast<int32_t>(room.Global("cameraObject"));
    EXPECT_EQ(room.Get(camera, "x"), 100);
    EXPECT_FLOAT_EQ(static_cast<float>(room.Get(camera, "y")), 97.6f);
    EXPECT_EQ(room.Get(camera, "view_xview"), -60);
    EXPECT_NEAR(room.Get(camera, "view_yview"), 7.6, 1e-5);
    EXPECT_EQ(room.Get(camera, "view_wview"), 321);
    EXPECT_EQ(room.Get(camera, "view_hview"), 181);
    room.Frames(3);
    EXPECT_EQ(p.Count("oPlayer"), 1);
    EXPECT_EQ(p.Count("oFadeDiamond"), 1);
    EXPECT_EQ(p.Count("oBG"), 1);
}

TEST(Controller, AfterADoorThePlayerComesInThroughTheDoor) {
    PlayRoom p(200, game_test::kFloorTop);
    GameRoom& room = p.room;
    room.Preset("didDoor", 1);
    room.Start();
    room.Frames(1);
    const double enter = p.First("oPlayerEnterRoom");
    ASSERT_GT(enter, 0);
    EXPECT_EQ(room.Get(enter, "x"), 200);
    EXPECT_EQ(room.Get(enter, "y"), 128);
    EXPECT_EQ(p.Count("oPlayer"), 0);
    EXPECT_EQ(room.Global("plyrObject"), -4);
    const int32_t camera = static_cast<int32_t>(room.Global("cameraObject"));
    EXPECT_EQ(room.Get(camera, "targetX"), 200);
    EXPECT_EQ(room.Get(camera, "targetY"), 96);
}

// Bunnies and a super secret whose state the test sets.
TEST(Controller, TheRoomIsBeatenWhenEveryBunnyIsCaughtAndEverySecretFound) {
    {
        PlayRoom p;
        p.room.Start();
        p.room.Frames(1);
        EXPECT_EQ(p.room.Get(p.controller, "roomBEAT"), 1) << "no bunnies and no secrets";
    }
    PlayRoom p;
    GameRoom& room = p.room;
    const int32_t bunnies[] = {p.room.Place("oBunny", 300, 60), p.room.Place("oBunny", 340, 60)};
    const int32_t secret = p.room.Place("oSuperSecret", 400, 60);
    room.Start();
    const struct {
        double caught0, caught1, found;
        double beaten;
    } steps[] = {
        {0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 0, 0},
    };
    for (const auto& s : steps) {
        room.Set(bunnies[0], "isCaught", s.caught0);
        room.Set(bunnies[1], "isCaught", s.caught1);
        room.Set(secret, "isFound", s.found);
        room.Frames(1);
        EXPECT_EQ(room.Get(p.controller, "roomBEAT"), s.beaten) << s.caught0 << s.caught1 << s.found;
        EXPECT_EQ(room.Global("secretGot"), s.found);
    }
}

class ControllerAudio : public game_test::GameAudioTest {
protected:
    bool Playing(GameRoom& room, int32_t id, const char* sound) {
        return CallByName(room, id, "audio_is_playing", {double(GameRoom::SoundIndex(sound))}) > 0.5;
    }
};

// R held for `held` frames from the first, then released; the controller's
// state read after each frame.
TEST_F(ControllerAudio, HoldingRestartFortyStepsThenReleasingMakesOneFadeWithTheTransitionSound) {
    PlayRoom p;
    GameRoom& room = p.room;
    Start(room);
    std::vector<std::vector<uint8_t>> frames(40, {kR});
    frames.resize(43);
    KeyPlayback keys(frames);
    for (int n = 1; n <= 40; ++n) {
        room.Frames(1);
        ASSERT_NEAR(room.Get(p.controller, "restartGradient"), std::min(1.0, 0.025 * n), 1e-9) << "held step " << n;
        ASSERT_TRUE(Playing(room, p.controller, "soRestart_Press")) << "held step " << n;
        ASSERT_EQ(p.Count("oFadeDiamond"), 1) << "only the room's own fade while held";
    }
    EXPECT_EQ(room.Get(p.controller, "restartGradient"), 1);
    EXPECT_FALSE(Playing(room, p.controller, "soRestart_Transition"));
    room.Frames(1);  // released
    EXPECT_EQ(p.Count("oFadeDiamond"), 2);
    const double fade = CallByName(room, p.controller, "instance_find", {double(GameRoom::ObjectIndex("oFadeDiamond")), 1});
    EXPECT_EQ(room.Get(fade, "ticker"), 0);
    EXPECT_EQ(room.Get(fade, "alpha"), 0);
    EXPECT_EQ(room.Get(fade, "alphaDir"), 1);
    EXPECT_TRUE(Playing(room, p.controller, "soRestart_Transition"));
    EXPECT_EQ(room.Get(p.controller, "restartGradient"), 0);
    room.Frames(1);  // a stopped voice goes at the next audio tick
    EXPECT_FALSE(Playing(room, p.controller, "soRestart_Press"));
    room.Frames(1);
    EXPECT_EQ(p.Count("oFadeDiamond"), 2) << "one fade per release";
}

TEST_F(ControllerAudio, AnEarlyReleaseStopsThePressSoundAndEmptiesTheGradient) {
    PlayRoom p;
    GameRoom& room = p.room;
    Start(room);
    std::vector<std::vector<uint8_t>> frames(10, {kR});
    frames.resize(13);
    KeyPlayback keys(frames);
    room.Frames(10);
    EXPECT_NEAR(room.Get(p.controller, "restartGradient"), 0.25, 1e-9);
    EXPECT_TRUE(Playing(room, p.controller, "soRestart_Press"));
    room.Frames(1);
    EXPECT_EQ(room.Get(p.controller, "restartGradient"), 0);
    room.Frames(1);  // a stopped voice goes at the next audio tick
    EXPECT_FALSE(Playing(room, p.controller, "soRestart_Press"));
    EXPECT_EQ(p.Count("oFadeDiamond"), 1) << "only the room's own fade";
}

TEST(Controller, RestartIsIgnoredWhileNotAllowed) {
    PlayRoom p;
    GameRoom& room = p.room;
    room.Start();
    KeyPlayback keys(std::vector<std::vector<uint8_t>>(42, {kR}));
    room.Set(p.controller, "canRestart", 0);
    room.Frames(41);
    EXPECT_EQ(room.Get(p.controller, "restartGradient"), 0);
    EXPECT_EQ(p.Count("oFadeDiamond"), 1);
}

// The player stands on the floor from its first step: the countdown falls
// from 60 and the checkpoint test runs in the 61st end step, then every 60.
TEST(Controller, TheCheckpointCountdownRunsWhileThePlayerStands) {
    PlayRoom p;
    GameRoom& room = p.room;
    room.Start();
    const struct {
        int frame;
        double ticks;
    } after[] = {{1, 59}, {2, 58}, {59, 1}, {60, 0}, {61, 59}, {62, 58}, {120, 0}, {121, 59}};
    int done = 0;
    for (const auto& a : after) {
        room.Frames(a.frame - done);
        done = a.frame;
        EXPECT_EQ(room.Get(p.controller, "safeCheckTicks"), a.ticks) << "after end step " << a.frame;
    }
    // Off the ground: back to 60 at once, and counting again after.
    const double player = room.Global("plyrObject");
    room.Set(player, "y", 40);
    room.Frames(1);
    EXPECT_EQ(room.Get(p.controller, "safeCheckTicks"), 60);
}

// With the saving scripts: the first begin step writes the checkpoint; the
// test in the 61st grounded end step writes it again only when something
// moved more than 4 px since the last snapshot, and the 121st does once the
// player has been moved 5 px.
TEST(Controller, CheckpointsAreWrittenAtTheStartAndThenOnlyWhenSomethingMoved) {
    PlayRoom p;
    GameRoom& room = p.room;
    room.Start();
    game_test::SaveArea saves;
    saves.Use(room);
    room.SetGlobal("spawnX", 100);
    room.SetGlobal("spawnY", game_test::kFloorTop);
    room.Frames(1);
    ASSERT_TRUE(saves.Exists("checkpoint"));
    std::filesystem::remove(saves.Path("checkpoint"));
    room.Frames(60);
    EXPECT_FALSE(saves.Exists("checkpoint")) << "nothing moved";
    const double player = room.Global("plyrObject");
    room.Set(player, "x", room.Get(player, "x") + 5);
    room.Frames(59);
    EXPECT_FALSE(saves.Exists("checkpoint")) << "before the 121st end step";
    room.Frames(1);
    EXPECT_TRUE(saves.Exists("checkpoint"));
}

TEST(Controller, WithoutAPlayerTheCountdownStaysFull) {
    PlayRoom p;
    GameRoom& room = p.room;
    room.Preset("didDoor", 1);  // as after a door: the controller brings no player
    room.Start();
    room.Frames(70);
    EXPECT_EQ(room.Get(p.controller, "safeCheckTicks"), 60);
}

// Three nodes (0, 1, 2), then node 0 freed twice: the count says 1 while
// emitter 2 is live; room end frees it too.
TEST_F(ControllerAudio, RoomEndFreesEveryEmitterTheNodesMade) {
    PlayRoom p;
    GameRoom& room = p.room;
    room.Preset("didDoor", 1);
    room.AddRoom("rmNext");
    const int32_t owner = room.Place("oShootPrompt", 0, 0);
    Start(room);
    for (int i = 0; i < 3; ++i) room.Run(owner, qbl_Script_scNodeCreate);
    room.Run(owner, qbl_Script_scNodeFree, {0});
    room.Run(owner, qbl_Script_scNodeFree, {0});
    ASSERT_EQ(room.Global("audioNodes"), 1);
    ASSERT_TRUE(Audio_EmitterExists(2));
    CallByName(room, owner, "room_goto_next", {});
    room.Frames(1);
    for (int32_t e = 0; e < 3; ++e) EXPECT_FALSE(Audio_EmitterExists(e)) << "emitter " << e;
}

// The checkpoint buffer made at room start is freed at room end, so room
// changes do not pile up buffers.
TEST(Controller, RoomEndFreesTheCheckpointBuffer) {
    PlayRoom p;
    GameRoom& room = p.room;
    room.Preset("didDoor", 1);
    room.AddRoom("rmNext");
    room.Start();
    room.Frames(1);
    const double buffer = room.Get(p.controller, "safeBuff");
    ASSERT_EQ(CallByName(room, p.controller, "buffer_exists", {buffer}), 1);
    CallByName(room, p.controller, "room_goto_next", {});
    room.Frames(1);
    EXPECT_EQ(CallByName(room, p.controller, "buffer_exists", {buffer}), 0);
}

}  // namespace
