// The orb repeater, made the unit in control as the orb's catch makes it
// (inControl set between frames; holding step 1 is the next frame), driven
// by keys played back frame by frame: when the shot button acts, the orb it
// fires or sends back, the cool-down that keeps it from catching its own
// orb, the aim, the hold loop, the cleared input of an idle repeater, and
// its animation and drawing.
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::KeyPlayback;
using game_test::LiveInstancesOf;

constexpr uint8_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kC = 67, kX = 88;
constexpr double kNoone = -4;
constexpr int kRepeaterX = 300, kRepeaterY = 64;
using Keys = std::vector<std::vector<uint8_t>>;
// Up held through three holding steps, C pressed in the second: a shot up in the third.
const Keys kShootUp = {{kUp}, {kUp, kC}, {kUp, kC}};

// A player on a floor far off (so a sent-back orb has somewhere to go) and
// a repeater in the air.
struct RepeaterRoom {
    RepeaterRoom() {
        for (int x = 0; x < 640; x += 32) room.Place("oWall", x, 128);
        player = room.Place("oPlayer", 100, 128);
        repeater = room.Place("oRepeater", kRepeaterX, kRepeaterY);
        room.Preset("plyrObject", player);
        room.Preset("inControl", player);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        room.Preset("didDoor", 0);
        room.Start();
    }
    // The keys of each frame from the next one on.
    void Play(const Keys& frames) { keys = std::make_unique<KeyPlayback>(frames); }
    // As the orb's catch leaves it: the repeater in control.
    void Catch(double secretRadius = 0) {
        room.SetGlobal("inControl", repeater);
        room.Set(repeater, "secretRadius", secretRadius);
    }
    double Orbs() const { return static_cast<double>(LiveInstancesOf("oOrb").size()); }
    int32_t Orb() const {
        const auto orbs = LiveInstancesOf("oOrb");
        return orbs.empty() ? -1 : orbs[0]->id;
    }

    GameRoom room;
    int32_t player = -1, repeater = -1;
    std::unique_ptr<KeyPlayback> keys;
};

TEST(Repeater, CreateGivesAnIdleRepeaterReadyToCatch) {
    RepeaterRoom r;
    const struct {
        const char* name;
        double value;
    } values[] = {
        {"rptrCooldown", 0},   {"rptrIsHolding", 0}, {"animSpriteIndex", double(GameRoom::SpriteIndex("sRepeater_Empty"))},
        {"animImageIndex", 0}, {"animSpeed", 0.25},  {"aimDir", 0},
        {"soHold", -1},        {"soShoot", -1},      {"aimed", 0},
        {"delayTicks", 0},     {"secretRadius", 0},  {"secretRadiusTarget", 0},
        {"cBut2", 0},          {"cBut2T", 0},        {"cAnyDir", 0},
    };
    for (const auto& v : values) EXPECT_EQ(r.room.Get(r.repeater, v.name), v.value) << v.name;
    EXPECT_TRUE(r.room.IsSet(r.repeater, "node"));
}

// C held for three frames from holding step `from` (0: two steps before the
// catch). delayTicks is 2, 1, 0 after holding steps 1 to 3, and the button
// acts when its held counter reads 1: a press first read in step 2 acts in
// step 3, one first read in step 1 (or held since before) never does.
TEST(Repeater, APressInTheFirstHoldingStepIsLostOneInTheSecondFiresInTheThird) {
    const struct {
        int from;
        int fires;  // the holding step that gives the orb up; 0 for none in 8
    } cases[] = {{0, 0}, {1, 0}, {2, 3}, {3, 4}, {5, 6}};
    for (const auto& c : cases) {
        RepeaterRoom r;
        Keys frames(12);
        const int first = c.from == 0 ? 0 : c.from + 1;  // frame index: two idle frames, then holding step 1
        for (int n = first; n < first + 3 + (c.from == 0 ? 2 : 0); ++n) frames[n] = {kC};
        r.Play(frames);
        r.room.Frames(2);
        r.Catch();
        for (int step = 1; step <= 8; ++step) {
            r.room.Frames(1);
            SCOPED_TRACE(testing::Message() << "from " << c.from << ", holding step " << step);
            const bool given = c.fires != 0 && step >= c.fires;
            EXPECT_EQ(r.room.Global("inControl"), given ? kNoone : r.repeater);
            // Held at 3 again once it no longer holds.
            EXPECT_EQ(r.room.Get(r.repeater, "delayTicks"), given && step > c.fires ? 3 : std::max(0, 3 - step));
            EXPECT_EQ(r.Orbs(), given ? 1 : 0);
            if (step == c.fires) {
                EXPECT_EQ(r.room.Get(r.repeater, "rptrCooldown"), 9) << "at the end of the shot's step";
            }
        }
    }
}

// Directions held through the hold, C pressed in step 2: unaimed, the new
// orb returns to the player and the reveal radius stays; aimed, it flies at
// 5 a step along aimDir carrying the radius, and the aim is forgotten.
TEST(Repeater, UnaimedItSendsTheOrbBackAimedItShootsAlongTheAim) {
    const double diag = 5 * std::cos(M_PI / 4);
    const struct {
        std::vector<uint8_t> directions;
        bool aimed;
        double aimDir, xSpd, ySpd;
    } cases[] = {
        {{}, false, 0, 0, 0},
        {{kUp}, true, 90, 0, -5},
        {{kRight}, true, 0, 5, 0},
        {{kDown, kLeft}, true, 225, -diag, diag},
        {{kLeft, kRight}, true, 0, 5, 0},  // left and right cancel: 0 degrees
        {{kUp, kLeft, kRight}, true, 90, 0, -5},
    };
    for (const auto& c : cases) {
        RepeaterRoom r;
        Keys frames(6, c.directions);
        for (int n : {1, 2}) frames[n].push_back(kC);
        r.Play(frames);
        r.Catch(40);
        r.room.Frames(3);
        SCOPED_TRACE(c.aimDir);
        ASSERT_EQ(r.room.Global("inControl"), kNoone);
        const int32_t orb = r.Orb();
        ASSERT_GT(orb, 0);
        EXPECT_EQ(r.room.Get(orb, "x"), kRepeaterX);
        EXPECT_EQ(r.room.Get(orb, "y"), kRepeaterY);
        EXPECT_EQ(r.room.Get(orb, "orbReturn"), c.aimed ? 0 : 1);
        EXPECT_EQ(r.room.Get(r.repeater, "aimed"), 0);
        if (c.aimed) {
            EXPECT_EQ(r.room.Get(r.repeater, "aimDir"), c.aimDir);
            EXPECT_EQ(r.room.Get(orb, "orbDir"), c.aimDir);
            EXPECT_NEAR(r.room.Get(orb, "xSpd"), c.xSpd, 1e-5);
            EXPECT_NEAR(r.room.Get(orb, "ySpd"), c.ySpd, 1e-5);
            EXPECT_EQ(r.room.Get(orb, "secretRadius"), 40);
            EXPECT_EQ(r.room.Get(r.repeater, "secretRadius"), 0);
            r.room.Frames(1);
            // Its first step moves it along the aim, in whole pixels.
            EXPECT_EQ(r.room.Get(orb, "x"), kRepeaterX + std::round(c.xSpd));
            EXPECT_EQ(r.room.Get(orb, "y"), kRepeaterY + std::round(c.ySpd));
        } else {
            EXPECT_EQ(r.room.Get(orb, "secretRadius"), 0);
            EXPECT_EQ(r.room.Get(r.repeater, "secretRadius"), 40) << "left to fade";
        }
    }
}

// The fired orb held on the repeater passes through it while the cool-down
// runs (9 after the shot's step, 1 lower each step). The orb's object steps
// before the repeater's, so it sees the count of the step before: the
// repeater takes it in the step after the count reached 0, never before.
TEST(Repeater, ItsOwnOrbIsNotCaughtUntilTheCooldownReachesZero) {
    RepeaterRoom r;
    r.Play(kShootUp);
    r.Catch();
    r.room.Frames(3);
    ASSERT_EQ(r.room.Global("inControl"), kNoone);
    const int32_t orb = r.Orb();
    ASSERT_GT(orb, 0);
    r.room.Set(orb, "xSpd", 0);
    r.room.Set(orb, "ySpd", 0);
    for (int step = 1; step <= 10; ++step) {
        r.room.Frames(1);
        SCOPED_TRACE(step);
        EXPECT_EQ(r.room.Get(r.repeater, "rptrCooldown"), std::max(0, 9 - step));
        if (step <= 9) {
            EXPECT_EQ(r.Orbs(), 1);
            EXPECT_EQ(r.room.Get(orb, "x"), kRepeaterX);
            EXPECT_EQ(r.room.Global("inControl"), kNoone);
        } else {
            EXPECT_EQ(r.Orbs(), 0);
            EXPECT_EQ(r.room.Global("inControl"), r.repeater);
        }
    }
}

bool IsRepeaterSound(double sound) {
    for (const char* name : {"soRepeater_Hold", "soRepeater_Exit_1", "soRepeater_Exit_2", "soRepeater_Exit_3"}) {
        if (sound == GameRoom::SoundIndex(name)) return true;
    }
    return false;
}

// Every emitter alive; each play a new voice, playing until stopped.
struct Voices {
    Voices()
        : recorder({"audio_emitter_exists", "audio_play_sound_on", "audio_is_playing", "audio_stop_sound", "choose"}) {
        recorder.Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
        recorder.Answer("choose", [](const BuiltinCall& c) { return c.args.back(); });
        recorder.Answer("audio_play_sound_on", [this](const BuiltinCall&) {
            playing.insert(next);
            return next++;
        });
        recorder.Answer("audio_is_playing", [this](const BuiltinCall& c) { return playing.count(c.args[0]) ? 1.0 : 0.0; });
        recorder.Answer("audio_stop_sound", [this](const BuiltinCall& c) {
            playing.erase(c.args[0]);
            return 0.0;
        });
    }
    BuiltinRecorder recorder;
    std::set<double> playing;
    double next = 9000;
};

// The loop starts in the first holding step and is not started again while
// it plays; the exit sound (the last of the three choices here) plays once
// with the shot; from the first step not holding the loop is stopped, and
// stopped again every idle step.
TEST(Repeater, TheHoldLoopPlaysWhileHoldingAndStopsTheStepAfter) {
    RepeaterRoom r;
    r.Play(kShootUp);
    Voices v;
    r.Catch();
    for (int step = 1; step <= 5; ++step) {
        v.recorder.Clear();
        r.room.Frames(1);
        SCOPED_TRACE(step);
        // Only the repeater's own sounds: the orb and the player have theirs.
        std::vector<BuiltinCall> ons = v.recorder.Of("audio_play_sound_on");
        std::erase_if(ons, [](const BuiltinCall& c) { return !IsRepeaterSound(c.args[1]); });
        std::vector<BuiltinCall> stops = v.recorder.Of("audio_stop_sound");
        std::erase_if(stops, [](const BuiltinCall& c) { return c.args[0] != 9000; });
        if (step == 1) {
            ASSERT_EQ(ons.size(), 1u);
            EXPECT_EQ(ons[0].args, (std::vector<double>{r.room.Get(r.repeater, "node"), double(GameRoom::SoundIndex("soRepeater_Hold")), 1, 5}));
            EXPECT_EQ(r.room.Get(r.repeater, "soHold"), 9000);
        } else if (step == 3) {
            ASSERT_EQ(ons.size(), 1u);
            EXPECT_EQ(ons[0].args.at(1), GameRoom::SoundIndex("soRepeater_Exit_3"));
            EXPECT_EQ(ons[0].args.at(2), 0);
            EXPECT_EQ(r.room.Get(r.repeater, "soShoot"), 9001);
        } else {
            EXPECT_TRUE(ons.empty());
        }
        if (step <= 3) {
            EXPECT_TRUE(stops.empty());
            EXPECT_TRUE(v.playing.count(9000));
        } else {
            ASSERT_EQ(stops.size(), 1u);
            EXPECT_EQ(stops[0].args.at(0), 9000);
            EXPECT_FALSE(v.playing.count(9000));
        }
    }
}

// Whatever is held, an idle repeater's fifteen input variables are 0 after
// its step; in control it reads them.
TEST(Repeater, AnIdleRepeaterSeesNoInput) {
    RepeaterRoom r;
    r.Play(Keys(4, {kLeft, kUp, kC, kX}));
    r.room.Frames(2);
    for (const char* var : {"cLeft", "cLeftT", "cRight", "cRightT", "cUp", "cUpT", "cDown", "cDownT", "cBut1", "cBut1T",
                            "cBut2", "cBut2T", "cAnyDir", "cDeltaX", "cDeltaY"}) {
        EXPECT_EQ(r.room.Get(r.repeater, var), 0) << var;
    }
    r.Catch();
    r.room.Frames(1);
    EXPECT_EQ(r.room.Get(r.repeater, "cLeft"), 1);
    EXPECT_EQ(r.room.Get(r.repeater, "cBut2"), 1);
    EXPECT_EQ(r.room.Get(r.repeater, "cDeltaY"), -1);
}

// 0.25 of a frame a step whether holding or not; the full sprite while
// holding; the aim arrow's frame 16 + round(aimDir / 45).
TEST(Repeater, TheBodyAnimatesEightFramesAtAQuarterAStep) {
    RepeaterRoom r;
    Keys frames(40);
    for (int n = 10; n < 20; ++n) frames[n] = {kDown, kRight};  // steps 11 to 20
    r.Play(frames);
    for (int step = 1; step <= 40; ++step) {
        if (step == 10) r.Catch();
        r.room.Frames(1);
        SCOPED_TRACE(step);
        EXPECT_EQ(r.room.Get(r.repeater, "image_index"), 0.25 * step);
        const bool holding = step >= 10;
        EXPECT_EQ(r.room.Get(r.repeater, "rptrIsHolding"), holding ? 1 : 0);
        EXPECT_EQ(r.room.Get(r.repeater, "sprite_index"),
                  GameRoom::SpriteIndex(holding ? "sRepeater_Full" : "sRepeater_Empty"));
        EXPECT_EQ(r.room.Get(r.repeater, "aimImage"), step >= 11 ? 16 + 7 : 16);  // 315 degrees: round(7)
    }
}

// The body at the whole part of image_index (the sprite wraps it), the arrow
// only once aimed.
TEST(Repeater, DrawsItsBodyAndTheArrowOnlyWhenAimed) {
    RepeaterRoom r;
    const double body = GameRoom::SpriteIndex("sRepeater_Full"), arrow = GameRoom::SpriteIndex("sRepeaterDir");
    for (const double aimed : {0.0, 1.0}) {
        r.room.Set(r.repeater, "sprite_index", body);
        r.room.Set(r.repeater, "image_index", 9.75);
        r.room.Set(r.repeater, "aimed", aimed);
        r.room.Set(r.repeater, "aimImage", 18);
        BuiltinRecorder draws({"draw_sprite_ext"});
        r.room.Run(r.repeater, qbl_Script_scRepeaterDraw);
        std::vector<std::vector<double>> expected = {{body, 9, kRepeaterX, kRepeaterY, 1, 1, 0, 16777215, 1}};
        if (aimed == 1) expected.push_back({arrow, 18, kRepeaterX, kRepeaterY, 1, 1, 0, 16777215, 1});
        std::vector<std::vector<double>> drawn;
        for (const BuiltinCall& c : draws.Of("draw_sprite_ext")) drawn.push_back(c.args);
        EXPECT_EQ(drawn, expected) << aimed;
    }
}

}  // namespace
