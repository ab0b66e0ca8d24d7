// The key door: its set-up, the check the player's up press runs (the key of
// the lock's colour unlocks it for good, anything else plays the hat-off
// sound), the break-open sequence counted in the door's own steps, a door
// that starts unlocked, and its drawing. The room has a controller, whose
// camera takes each shake the door gives it and loses a quarter of it in its
// own end step: a shake of 8 reads 6 after the frame, one of 4 reads 3.
#include <memory>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::PlayRoom;

constexpr int kFloor = game_test::kFloorTop;
constexpr int kDoorX = 300;

// The player is made by the controller at the spawn, (100, 128).
struct KeyDoorRoom {
    KeyDoorRoom() {
        door = p.room.Place("oKeyDoor", kDoorX, kFloor);
        p.room.Preset("inputMethod", 0);
        p.room.Start();
        p.room.Frames(1);  // the door's first step: locked, it does nothing
        camera = static_cast<int32_t>(p.First("oCamera"));
        player = static_cast<int32_t>(p.room.Global("plyrObject"));
    }
    // Sounds from here on: every emitter alive, each play a voice.
    void RecordSounds() {
        sounds = std::make_unique<BuiltinRecorder>(
            std::initializer_list<const char*>{"audio_emitter_exists", "audio_play_sound_on", "audio_play_sound"});
        sounds->Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
    }
    // The sounds played since the last call, by index, in order: on the
    // door's node, or plainly (the area music's tracks left out).
    std::vector<double> Played() {
        std::vector<double> out;
        for (const BuiltinCall& c : sounds->Calls()) {
            if (c.name == "audio_play_sound_on" && c.args.at(0) == p.room.Get(door, "node")) {
                out.push_back(c.args.at(1));
            } else if (c.name == "audio_play_sound" && !IsMusic(c.args.at(0))) {
                out.push_back(c.args.at(0));
            }
        }
        sounds->Clear();
        return out;
    }
    static bool IsMusic(double sound) {
        for (const char* track : {"musGrassTheme", "musLibrary", "musMainMenu", "musMainTheme", "musPianoTheme",
                                  "musShrineTheme", "musWell_1", "musWell_2", "musWell_3"}) {
            if (sound == GameRoom::SoundIndex(track)) return true;
        }
        return false;
    }
    double Puffs() { return p.Count("oParticleBigPuff"); }

    PlayRoom p;
    int32_t door = -1, camera = -1, player = -1;
    std::unique_ptr<BuiltinRecorder> sounds;
};

double Sound(const char* name) { return GameRoom::SoundIndex(name); }

TEST(KeyDoor, SetUpGivesAShutGreenLockedExitLeadingToItsOwnPlace) {
    for (const double design : {0.0, 2.0}) {
        PlayRoom p;
        const int32_t door = p.room.Place("oKeyDoor", kDoorX, kFloor);
        p.room.Preset("roomDesign", design);
        p.room.Start();
        const struct {
            const char* name;
            double value;
        } values[] = {
            {"RED", 0},           {"GREEN", 1},         {"BLUE", 2},          {"LockCol", 1},
            {"lockLocked", 1},    {"lockGradient", 0},  {"lockPopTicks", 0},  {"lockPopImage", 0},
            {"lockPopped", 0},    {"doorDestinationRoom", 0}, {"doorDestinationX", kDoorX},
            {"doorDestinationY", kFloor}, {"doorIsExit", 1}, {"doorIsSolved", 0}, {"init", 0},
            // The controller's create has set the design to SEWER before the door's.
            {"sprLeftDoor", 1},   {"sprRightDoor", 2},  {"sprFrame", 0},
        };
        for (const auto& v : values) EXPECT_EQ(p.room.Get(door, v.name), v.value) << v.name << " " << design;
        EXPECT_TRUE(p.room.IsSet(door, "node")) << "its sound node";
    }
}

// Each lock colour tests its own key; a colour outside the three tests none.
TEST(KeyDoor, TheCheckUnlocksOnlyWithTheKeyOfTheLocksColour) {
    const struct {
        double lockCol;
        const char* key;  // the key held, or none
        bool unlocks;
    } cases[] = {
        {0, "hasRedKey", true},    {0, "hasGreenKey", false}, {1, "hasGreenKey", true}, {1, "hasBlueKey", false},
        {2, "hasBlueKey", true},   {2, "hasRedKey", false},   {2.5, "hasBlueKey", true},  // its whole-number part
        {1, nullptr, false},       {3, "hasRedKey", false},   {-1, "hasRedKey", false},
    };
    for (const auto& c : cases) {
        KeyDoorRoom k;
        k.p.room.Set(k.door, "LockCol", c.lockCol);
        if (c.key) k.p.room.SetGlobal(c.key, 1);
        k.RecordSounds();
        k.p.room.Run(k.door, qbl_Script_checkLocked);
        EXPECT_EQ(k.p.room.Get(k.door, "lockLocked"), c.unlocks ? 0 : 1) << c.lockCol;
        EXPECT_EQ(k.Played(), c.unlocks ? std::vector<double>{} : std::vector<double>{Sound("soPlayer_Hat_Off")})
            << c.lockCol;
        if (c.key) {
            EXPECT_EQ(k.p.room.Global(c.key), 1) << "a key is never used up";
        }
    }
}

// Up pressed at the door without its key: the hat-off sound (priority 1, not
// looped) and nothing else. The player stays, the door stays shut.
TEST(KeyDoor, UpAtTheDoorWithoutTheKeyOnlyPlaysTheHatOffSound) {
    KeyDoorRoom k;
    GameRoom& room = k.p.room;
    room.Set(k.player, "x", kDoorX);
    room.Frames(5);
    k.RecordSounds();
    room.Set(k.player, "cUp", 1);
    room.Set(k.player, "cUpT", 0);
    room.Set(k.player, "plyrNoDoorTicks", 0);
    room.Run(k.player, qbl_Script_scPlayerStep);
    std::vector<BuiltinCall> hats = k.sounds->Of("audio_play_sound");
    std::erase_if(hats, [](const BuiltinCall& c) { return KeyDoorRoom::IsMusic(c.args.at(0)); });
    ASSERT_EQ(hats.size(), 1u);
    EXPECT_EQ(hats[0].args, (std::vector<double>{Sound("soPlayer_Hat_Off"), 1, 0}));
    EXPECT_EQ(k.sounds->Of("audio_play_sound_on").size(), 0u);
    EXPECT_EQ(room.Get(k.door, "lockLocked"), 1);
    room.Frames(100);
    EXPECT_EQ(room.Get(k.door, "lockGradient"), 0);
    EXPECT_EQ(room.Get(k.door, "lockPopTicks"), 0);
    EXPECT_EQ(k.Puffs(), 0);
    EXPECT_EQ(room.Global("plyrObject"), k.player);
    EXPECT_EQ(room.Global("didDoor"), 0);
}

// With the green key the player's press unlocks the door. Counting the
// door's steps from the next frame: the break sound at 1, the lock gone at 30
// (8 puffs, shake 8), the leaves from 61 (the opening sound, 0.005 a step,
// shake 4 while below 1), fully open at 260, when the player can go in.
TEST(KeyDoor, WithTheKeyTheLockBreaksAndTheDoorOpensOver260Steps) {
    KeyDoorRoom k;
    GameRoom& room = k.p.room;
    room.SetGlobal("hasGreenKey", 1);
    room.Set(k.player, "x", kDoorX);
    room.Frames(5);
    room.Set(k.player, "cUp", 1);
    room.Set(k.player, "cUpT", 0);
    room.Set(k.player, "plyrNoDoorTicks", 0);
    room.Run(k.player, qbl_Script_scPlayerStep);
    ASSERT_EQ(room.Get(k.door, "lockLocked"), 0);
    EXPECT_EQ(room.Global("plyrObject"), k.player) << "the press only unlocks";
    k.RecordSounds();
    for (int step = 1; step <= 260; ++step) {
        room.Set(k.camera, "cameraShake", 0);
        room.Frames(1);
        SCOPED_TRACE(step);
        ASSERT_EQ(room.Get(k.door, "lockPopTicks"), step);
        EXPECT_EQ(room.Get(k.door, "lockPopImage"), std::min(2.0, 0.5 * step));
        EXPECT_EQ(room.Get(k.door, "lockPopped"), step >= 30 ? 1 : 0);
        const std::vector<double> played = k.Played();
        if (step == 1) {
            EXPECT_EQ(played, std::vector<double>{Sound("soLockDoor_Break")});
        } else if (step == 61) {
            EXPECT_EQ(played, std::vector<double>{Sound("soLockDoor_Open")});
        } else {
            EXPECT_TRUE(played.empty());
        }
        // Made in the 30th step, the puffs play their 14 frames in 38 to 113 steps.
        if (step < 30 || step >= 30 + 113) {
            EXPECT_EQ(k.Puffs(), 0);
        } else if (step < 30 + 38) {
            EXPECT_EQ(k.Puffs(), 8);
        } else {
            EXPECT_LE(k.Puffs(), 8);
        }
        const double shake = step == 30 ? 6 : (step >= 61 && step < 260) ? 3 : 0;
        EXPECT_EQ(room.Get(k.camera, "cameraShake"), shake);
        const double gradient = room.Get(k.door, "lockGradient");
        if (step <= 60) {
            EXPECT_EQ(gradient, 0);
        } else {
            EXPECT_NEAR(gradient, 0.005 * (step - 60), 1e-9);
        }
        if (step == 259) {
            EXPECT_LT(gradient, 1 - 1e-10) << "not yet enterable";
        }
    }
    EXPECT_NEAR(room.Get(k.door, "lockGradient"), 1, 1e-10);
    room.Set(k.player, "cUp", 1);
    room.Set(k.player, "cUpT", 0);
    room.Run(k.player, qbl_Script_scPlayerStep);
    EXPECT_EQ(room.Global("didDoor"), 1) << "the player goes in at step 260";
    EXPECT_EQ(game_test::LiveInstancesOf("oPlayerLeaveRoom").size(), 1u);
}

// Puffs at (x - 16 + irandom(32), y - random(48)), y drawn first, each
// with speeds random(0.5) - 0.25 after the puff's own draw of its rate:
// the same draws from the same seed.
TEST(KeyDoor, ThePuffsStandAboutTheLockAndDriftSlowly) {
    KeyDoorRoom k;
    GameRoom& room = k.p.room;
    room.Set(k.door, "lockLocked", 0);
    room.Frames(29);
    CallByName(room, k.door, "random_set_seed", {77});
    struct Expected {
        double x, y, xSpd, ySpd;
    };
    std::vector<Expected> expected;
    for (int n = 0; n < 8; ++n) {
        const double dy = CallByName(room, k.door, "random", {48});
        const double dx = CallByName(room, k.door, "irandom", {32});
        CallByName(room, k.door, "random", {0.25});  // the puff's own rate, drawn as it is made
        const double xs = CallByName(room, k.door, "random", {0.5}) - 0.25;
        const double ys = CallByName(room, k.door, "random", {0.5}) - 0.25;
        expected.push_back({kDoorX - 16 + dx, kFloor - dy, xs, ys});
    }
    CallByName(room, k.door, "random_set_seed", {77});
    room.Run(k.door, qbl_Script_scKeyDoorStep);
    ASSERT_EQ(room.Get(k.door, "lockPopTicks"), 30);
    const std::vector<CInstance*> puffs = game_test::LiveInstancesOf("oParticleBigPuff");
    ASSERT_EQ(puffs.size(), 8u);
    for (size_t n = 0; n < 8; ++n) {
        const int32_t puff = puffs[n]->id;
        EXPECT_NEAR(room.Get(puff, "x"), expected[n].x, 1e-4) << n;
        EXPECT_NEAR(room.Get(puff, "y"), expected[n].y, 1e-4) << n;
        EXPECT_EQ(room.Get(puff, "xSpd"), expected[n].xSpd) << n;
        EXPECT_EQ(room.Get(puff, "ySpd"), expected[n].ySpd) << n;
        EXPECT_GE(expected[n].xSpd, -0.25);
        EXPECT_LT(expected[n].xSpd, 0.25);
    }
}

// Unlocked before its first step (by creation code or the save): open at
// once without its lock; the break sound still plays in its first step and
// the shake of 8 comes in its 30th, but no puffs and no opening sound.
TEST(KeyDoor, ADoorThatStartsUnlockedStartsOpen) {
    PlayRoom p;
    const int32_t door = p.room.Place("oKeyDoor", kDoorX, kFloor);
    p.room.Start();
    p.room.Set(door, "lockLocked", 0);
    const int32_t camera = static_cast<int32_t>(p.First("oCamera"));
    BuiltinRecorder sounds({"audio_emitter_exists", "audio_play_sound_on"});
    sounds.Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
    for (int step = 1; step <= 100; ++step) {
        p.room.Set(camera, "cameraShake", 0);
        p.room.Frames(1);
        SCOPED_TRACE(step);
        EXPECT_EQ(p.room.Get(door, "lockGradient"), 1);
        EXPECT_EQ(p.room.Get(door, "lockPopped"), 1);
        EXPECT_EQ(p.room.Get(camera, "cameraShake"), step == 30 ? 6 : 0);
        EXPECT_EQ(p.Count("oParticleBigPuff"), 0);
        const std::vector<BuiltinCall> played = sounds.Of("audio_play_sound_on");
        if (step == 1) {
            ASSERT_EQ(played.size(), 1u);
            EXPECT_EQ(played[0].args.at(1), Sound("soLockDoor_Break"));
        } else {
            EXPECT_TRUE(played.empty());
        }
        sounds.Clear();
    }
}

// Back to front: the backdrop (frame 3), the leaves moved round(lockGradient
// x 17) apart, the frame, and the lock at LockCol x 3 + lockPopImage (cut
// to a whole number) until it has broken away.
TEST(KeyDoor, DrawsTheBackdropLeavesFrameAndLock) {
    const struct {
        double design, lockCol, gradient, popImage, popped;
        double leftX, rightX, lockFrame;  // lockFrame -1: no lock drawn
    } cases[] = {
        {0, 1, 0, 0, 0, kDoorX, kDoorX, 3},
        {1, 0, 0, 1.5, 0, kDoorX, kDoorX, 1},
        {2, 2, 0.5, 2, 1, kDoorX - 8, kDoorX + 8, -1},  // 8.5 rounds to 8
        {0, 2, 1, 2, 1, kDoorX - 17, kDoorX + 17, -1},
    };
    for (const auto& c : cases) {
        PlayRoom p;
        const int32_t door = p.room.Place("oKeyDoor", kDoorX, kFloor);
        p.room.Start();
        p.room.SetGlobal("roomDesign", c.design);
        p.room.Run(door, qbl_Script_scKeyDoorSetup);
        p.room.Set(door, "LockCol", c.lockCol);
        p.room.Set(door, "lockGradient", c.gradient);
        p.room.Set(door, "lockPopImage", c.popImage);
        p.room.Set(door, "lockPopped", c.popped);
        BuiltinRecorder draws({"draw_sprite"});
        p.room.Run(door, qbl_Script_scKeyDoorDraw);
        const double body = GameRoom::SpriteIndex("sKeyDoor"), locks = GameRoom::SpriteIndex("sKeyDoor_Locks");
        std::vector<std::vector<double>> expected = {
            {body, 3, kDoorX, kFloor},
            {body, 1 + 4 * c.design, c.leftX, kFloor},
            {body, 2 + 4 * c.design, c.rightX, kFloor},
            {body, 4 * c.design, kDoorX, kFloor},
        };
        if (c.lockFrame >= 0) expected.push_back({locks, c.lockFrame, kDoorX, kFloor});
        std::vector<std::vector<double>> drawn;
        for (const BuiltinCall& call : draws.Of("draw_sprite")) drawn.push_back(call.args);
        EXPECT_EQ(drawn, expected) << c.design << " " << c.gradient;
    }
}

}  // namespace
