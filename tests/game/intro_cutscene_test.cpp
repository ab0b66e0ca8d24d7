// The intro in the game's own main shaft: its set-up room run for the
// globals, then rmMainShaft entered directly. On a first play the figure
// falls, the camera pans down to it and a player is made only at tick 1160;
// on a later visit the intro places nothing the controller already placed.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/call_recorder.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "runner/audio/audio_system.h"
#include "runner/library/ini_builtins.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"

namespace {

using game_test::CallRecorder;
using game_test::GameRoom;
using game_test::LiveInstancesOf;
using game_test::RoomIndex;

constexpr double kLandY = 3800;

struct Shaft {
    explicit Shaft(double didIntro, double didDoor = 0, double spawnX = 1024, double spawnY = 3808)
        : folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()) {
        Audio_SetEnabled(false);
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] { folders.Install(); });
        room.Start();  // rmGameSetup: its create makes the globals
        room.SetGlobal("didIntro", didIntro);
        room.SetGlobal("didDoor", didDoor);
        room.SetGlobal("spawnX", spawnX);
        room.SetGlobal("spawnY", spawnY);
        SwitchRoom(RoomIndex("rmMainShaft"));
        const auto intros = LiveInstancesOf("oIntroCutscene");
        EXPECT_EQ(intros.size(), 1u);
        if (!intros.empty()) intro = intros[0]->id;
        controller = LiveInstancesOf("oController").at(0)->id;
    }
    ~Shaft() {
        Ini_CloseOpen();
        Audio_SetEnabled(true);
    }
    int32_t Camera() const { return static_cast<int32_t>(room.Global("cameraObject")); }

    qbtest::TempDir save;
    game_test::GameFolders folders;
    GameRoom room;
    int32_t intro = -1, controller = -1;
};

// The intro's sounds among every sound played (the music plays its own).
std::vector<std::string> IntroSounds(const CallRecorder& sounds) {
    std::vector<std::string> out;
    for (const auto& args : sounds.Of("audio_play_sound")) {
        for (const char* name : {"soIntro_Drop1", "soIntro_Drop2", "soIntro_Drop3", "soIntro_Drop4", "soIntro_Drop5"}) {
            if (args.at(0) == GameRoom::SoundIndex(name)) out.push_back(name);
        }
    }
    return out;
}

// The whole first play, frame by frame: the intro's first End Step sets the
// camera and closes the bars, then tick t runs in frame t + 1.
TEST(IntroCutscene, AFirstPlayHandsOverToOneIdlePlayerAtTick1160) {
    Shaft s(0);
    EXPECT_EQ(s.room.Get(s.controller, "makePlayer"), 0);
    EXPECT_EQ(s.room.Get(s.controller, "canRestart"), 0);
    EXPECT_EQ(s.room.Global("spawnX"), 1024);
    EXPECT_EQ(s.room.Global("spawnY"), kLandY);
    CallRecorder sounds({"audio_play_sound"});
    s.room.Frames(1);
    EXPECT_EQ(s.room.Get(s.intro, "init"), 0);
    EXPECT_EQ(s.room.Get(s.intro, "ticker"), 0);
    EXPECT_EQ(s.room.Get(s.Camera(), "targetY"), 1344) << "on the intro's own place";
    EXPECT_EQ(s.room.Get(s.controller, "letterboxTarget"), 36);
    EXPECT_GT(s.room.Get(s.controller, "letterboxDist"), 600) << "closed over the screen";

    std::map<std::string, std::vector<int>> heard;
    const double line = kLandY - 32;
    for (int tick = 1; tick <= 1159; ++tick) {
        sounds.Clear();
        s.room.Frames(1);
        ASSERT_EQ(s.room.Get(s.intro, "ticker"), tick);
        ASSERT_TRUE(LiveInstancesOf("oPlayer").empty()) << "no player at tick " << tick;
        for (const std::string& name : IntroSounds(sounds)) heard[name].push_back(tick);
        const double target = s.room.Get(s.Camera(), "targetY");
        if (tick >= 656) {
            ASSERT_EQ(target, line) << "held at tick " << tick;
        } else if (tick == 655) {
            EXPECT_GT(target, line) << "passes the line at tick 655";
        } else if (tick >= 540) {
            ASSERT_LT(target, line) << tick;
        }
    }
    EXPECT_EQ(heard, (std::map<std::string, std::vector<int>>{{"soIntro_Drop1", {180}},
                                                              {"soIntro_Drop2", {480}},
                                                              {"soIntro_Drop3", {540}},
                                                              {"soIntro_Drop5", {920}}}));
    EXPECT_EQ(s.room.Global("didIntro"), 0);

    s.room.Frames(1);  // tick 1160
    EXPECT_TRUE(LiveInstancesOf("oIntroCutscene").empty());
    const auto players = LiveInstancesOf("oPlayer");
    ASSERT_EQ(players.size(), 1u);
    const int32_t player = players[0]->id;
    EXPECT_EQ(s.room.Global("plyrObject"), player);
    EXPECT_EQ(s.room.Global("inControl"), player);
    EXPECT_EQ(s.room.Get(player, "x"), 1024);
    EXPECT_EQ(s.room.Get(player, "y"), kLandY);
    EXPECT_EQ(s.room.Get(player, "animSpriteIndex"), GameRoom::SpriteIndex("sPlayer_NoWand_Idle"));
    EXPECT_EQ(s.room.Global("didIntro"), 1);
    EXPECT_EQ(s.room.Get(s.controller, "canRestart"), 1);
    EXPECT_EQ(s.room.Get(s.controller, "letterboxTarget"), 0);
    s.room.Frames(30);
    EXPECT_EQ(LiveInstancesOf("oPlayer").size(), 1u);
}

// Each cue on its own, run from the tick before it: the shakes, the figure's
// course and the puffs.
TEST(IntroCutscene, TheCuesShakeTheCameraAndMoveTheFigure) {
    Shaft s(0);
    s.room.Frames(1);
    const int32_t camera = s.Camera();
    auto run = [&](double ticker) {
        s.room.Set(s.intro, "ticker", ticker);
        s.room.Run(s.intro, qbl_Script_scIntroCutsceneAutomate);
    };
    run(179);
    EXPECT_EQ(s.room.Get(camera, "cameraShake"), 32);
    run(299);
    // From 128 above the intro's place, moved in the same step.
    EXPECT_EQ(s.room.Get(s.intro, "fallplayerY"), 1344 - 128 + 5);
    EXPECT_EQ(s.room.Get(s.intro, "fallplayerYSpd"), 5);
    run(479);
    EXPECT_EQ(s.room.Get(camera, "cameraShake"), 48);
    EXPECT_EQ(s.room.Get(s.intro, "fallplayerY"), kLandY);
    EXPECT_EQ(s.room.Get(s.intro, "fallplayerSprite"), GameRoom::SpriteIndex("sPlayer_NoWand_Prone"));
    EXPECT_EQ(s.room.Get(s.intro, "fallplayerSpriteSpeed"), 0);
    const size_t before = LiveInstancesOf("oParticleBigPuff").size();
    run(659);
    const auto puffs = LiveInstancesOf("oParticleBigPuff");
    ASSERT_EQ(puffs.size(), before + 8);
    for (size_t n = before; n < puffs.size(); ++n) {
        const int32_t p = puffs[n]->id;
        EXPECT_GE(s.room.Get(p, "x"), 1024 - 16);
        EXPECT_LE(s.room.Get(p, "x"), 1024 + 16);
        EXPECT_GT(s.room.Get(p, "y"), kLandY - 32);
        EXPECT_LE(s.room.Get(p, "y"), kLandY);
        EXPECT_GE(s.room.Get(p, "xSpd"), -0.25);
        EXPECT_LT(s.room.Get(p, "xSpd"), 0.25);
    }
    run(899);
    EXPECT_EQ(s.room.Get(s.intro, "fallplayerSprite"), GameRoom::SpriteIndex("sPlayer_NoWand_Getup"));
    EXPECT_EQ(s.room.Get(s.intro, "fallplayerImageIndex"), 0.2);
}

// A target already at or below the landing line is set on it at once.
TEST(IntroCutscene, ATargetBelowTheLineIsSetOnItWhenThePanStarts) {
    Shaft s(0);
    s.room.Frames(1);
    s.room.Set(s.Camera(), "targetY", 3900);
    s.room.Set(s.intro, "ticker", 539);
    s.room.Run(s.intro, qbl_Script_scIntroCutsceneAutomate);
    EXPECT_EQ(s.room.Get(s.Camera(), "targetY"), kLandY - 32);
}

// A later visit: the controller brought the player in (or the walk-in after
// a door); the intro plays nothing, closes no bars, adds nothing and goes.
TEST(IntroCutscene, ALaterVisitPlaysNothingAndAddsNoSecondPlayer) {
    struct Case {
        const char* what;
        double didDoor, spawnX, spawnY;
        const char* placed;
    } cases[] = {
        {"after a restart or a continue", 0, 1024, 3808, "oPlayer"},
        {"through a door", 1, 768, 3712, "oPlayerEnterRoom"},
    };
    for (const Case& c : cases) {
        Shaft s(1, c.didDoor, c.spawnX, c.spawnY);
        CallRecorder sounds({"audio_play_sound"});
        s.room.Frames(3);
        EXPECT_TRUE(LiveInstancesOf("oIntroCutscene").empty()) << c.what;
        EXPECT_EQ(LiveInstancesOf(c.placed).size(), 1u) << c.what;
        EXPECT_EQ(LiveInstancesOf("oPlayer").size() + LiveInstancesOf("oPlayerEnterRoom").size(), 1u) << c.what;
        EXPECT_TRUE(IntroSounds(sounds).empty()) << c.what;
        EXPECT_LT(s.room.Get(s.controller, "letterboxDist"), 100) << c.what;
        EXPECT_EQ(s.room.Get(s.controller, "canRestart"), 1) << c.what;
    }
}

// With nothing placed by the controller, the later visit places the player itself.
TEST(IntroCutscene, ALaterVisitWithNoPlayerPlacesOne) {
    Shaft s(1);
    s.room.Set(s.controller, "makePlayer", 0);
    s.room.Frames(1);
    EXPECT_TRUE(LiveInstancesOf("oIntroCutscene").empty());
    const auto players = LiveInstancesOf("oPlayer");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(s.room.Get(players[0]->id, "x"), 1024);
    EXPECT_EQ(s.room.Get(players[0]->id, "y"), 3808);
}

}  // namespace
