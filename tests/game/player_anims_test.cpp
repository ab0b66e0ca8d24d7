// The player's animation machines run directly on a placed player (no
// frames, so nothing moves): the step's and physics' results are set by the
// test, the sounds are noted by a recorder in place of the audio builtins
// (every node alive, each play a new voice) and the dust is counted as the
// puffs made.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/object/instance.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

enum State { IDLE, RUN, JUMP, FALL, LAND, PUSH, AIM, SWING, BUNNY, CHANGEDIR };

// What the step and the physics leave for the machine; all quiet by default.
struct Inputs {
    bool control = true;
    double onGround = 1, moving = 0, xSpd = 0, ySpd = 0, pushing = 0;
    double land = 0, preJump = 0, changeDir = 0, swing = 0, bunny = -1;
    double deltaY = 0, aimDir = 0;
};

struct AnimRoom {
    AnimRoom() {
        room.Preset("hasWand", 1);
        room.Preset("debugMode", 0);
        player = room.Place("oPlayer", 100, 128);
        room.Start();
        // Every node alive; the n-th play of a step gives voice 400000 + n;
        // a choice among sounds takes the first, and the group offered is noted.
        sounds = std::make_unique<BuiltinRecorder>(
            std::initializer_list<const char*>{"audio_emitter_exists", "audio_play_sound_on", "choose"});
        sounds->Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
        sounds->Answer("choose", [](const BuiltinCall& c) { return c.args[0]; });
        sounds->Answer("audio_play_sound_on", [this](const BuiltinCall&) {
            return 400000.0 + double(sounds->Of("audio_play_sound_on").size());
        });
    }
    void Set(const Inputs& in) {
        room.SetGlobal("inControl", in.control ? player : qbl::noone);
        const struct {
            const char* name;
            double value;
        } values[] = {{"isOnGround", in.onGround}, {"isMoving", in.moving},     {"xSpd", in.xSpd},
                      {"ySpd", in.ySpd},           {"isPushing", in.pushing},   {"plyrLandTicks", in.land},
                      {"plyrPreJumpTicks", in.preJump}, {"plyrChangeDirTicks", in.changeDir},
                      {"plyrSwingTicks", in.swing}, {"isBunnyTicks", in.bunny}, {"cDeltaY", in.deltaY},
                      {"plyrAimDir", in.aimDir}};
        for (const auto& v : values) room.Set(player, v.name, v.value);
    }
    // One call of the machine; the sounds it started, by sound index.
    std::vector<double> Step(bool wand) {
        sounds->Clear();
        room.Run(player, wand ? qbl_Script_scPlayerAnims : qbl_Script_scPlayerNoWandAnims);
        std::vector<double> played;
        for (const BuiltinCall& c : sounds->Of("audio_play_sound_on")) played.push_back(c.args[1]);
        return played;
    }
    double Get(const char* name) const { return room.Get(player, name); }
    void Put(const char* name, double value) { room.Set(player, name, value); }
    double Puffs() const { return double(LiveInstancesOf("oParticlePuff").size()); }

    GameRoom room;
    int32_t player = -1;
    // Made after the start, which registers the builtins.
    std::unique_ptr<BuiltinRecorder> sounds;
};

double Sprite(const char* name) { return GameRoom::SpriteIndex(name); }
double Sound(const std::string& name) { return GameRoom::SoundIndex(name); }

// A numbered group of sounds, e.g. "soPlayer_Step_Stone_" 1 to 8.
std::vector<double> Group(const std::string& group, int count) {
    std::vector<double> sounds;
    for (int n = 1; n <= count; ++n) sounds.push_back(Sound(group + std::to_string(n)));
    return sounds;
}
bool OneOf(double sound, const std::string& group, int count) {
    for (double s : Group(group, count)) {
        if (sound == s) return true;
    }
    return false;
}

// Each case from rest (the last state IDLE); a later rule overrides an
// earlier one, and without control the ground rules are AIM's.
TEST(PlayerAnims, TheStateFollowsThePrioritiesWithAndWithoutControl) {
    struct Case {
        const char* what;
        Inputs in;
        State state;
    };
    Inputs running;
    running.moving = 1;
    running.xSpd = 0.6;
    auto with = [](Inputs in, auto change) {
        change(in);
        return in;
    };
    const Case cases[] = {
        {"standing", {}, IDLE},
        {"running", running, RUN},
        {"speed 0.5 is no run", with(running, [](Inputs& i) { i.xSpd = 0.5; }), IDLE},
        {"speed without a direction", with({}, [](Inputs& i) { i.xSpd = -1; }), IDLE},
        {"pushing over running", with(running, [](Inputs& i) { i.pushing = 1; }), PUSH},
        {"landing over pushing", with(running, [](Inputs& i) { i.pushing = 1, i.land = 3; }), LAND},
        {"wind-up over landing", with(running, [](Inputs& i) { i.pushing = 1, i.land = 3, i.preJump = 2; }), JUMP},
        {"turn over all", with(running, [](Inputs& i) { i.pushing = 1, i.land = 3, i.preJump = 2, i.changeDir = 5; }), CHANGEDIR},
        {"rising", with({}, [](Inputs& i) { i.onGround = 0, i.ySpd = -0.1, i.changeDir = 5, i.land = 3; }), JUMP},
        {"not rising", with({}, [](Inputs& i) { i.onGround = 0, i.ySpd = 0; }), FALL},
        {"a swing needs the control away", with({}, [](Inputs& i) { i.swing = 20; }), IDLE},
        {"aiming", with(running, [](Inputs& i) { i.control = false, i.changeDir = 5, i.pushing = 1; }), AIM},
        {"catch", with({}, [](Inputs& i) { i.control = false, i.bunny = 100; }), BUNNY},
        {"landing over a catch", with({}, [](Inputs& i) { i.control = false, i.bunny = 100, i.land = 3; }), LAND},
        {"wind-up over landing, aiming", with({}, [](Inputs& i) { i.control = false, i.land = 3, i.preJump = 1; }), JUMP},
        {"falling, aiming", with({}, [](Inputs& i) { i.control = false, i.onGround = 0, i.ySpd = 2; }), FALL},
        {"swing over all", with({}, [](Inputs& i) { i.control = false, i.bunny = 100, i.land = 3, i.preJump = 1, i.swing = 1; }), SWING},
        {"swing in the air", with({}, [](Inputs& i) { i.control = false, i.onGround = 0, i.ySpd = -2, i.swing = 1; }), SWING},
    };
    for (bool wand : {true, false}) {
        for (const Case& c : cases) {
            AnimRoom a;
            a.Set(c.in);
            a.Step(wand);
            EXPECT_EQ(a.Get("animState"), c.state) << c.what << (wand ? "" : ", no wand");
            EXPECT_EQ(a.Get("animLastState"), IDLE) << c.what;
        }
    }
}

// Each state's sprite and rate in both machines, and the picture written from them.
TEST(PlayerAnims, EachStateShowsItsSpriteAtItsRate) {
    struct Case {
        const char* what;
        Inputs in;
        const char* wandSprite;
        const char* noWandSprite;
        double wandRate, noWandRate;
    };
    auto with = [](auto change) {
        Inputs in;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"idle", {}, "sPlayer_Idle", "sPlayer_NoWand_Idle", 0.125, 0.125},
        {"up", with([](Inputs& i) { i.deltaY = -1; }), "sPlayer_Idle_Up", "sPlayer_NoWand_Idle_Up", 0.125, 0.125},
        {"down", with([](Inputs& i) { i.deltaY = 1; }), "sPlayer_Idle_Down", "sPlayer_NoWand_Idle_Down", 0.125, 0.125},
        {"run", with([](Inputs& i) { i.moving = 1, i.xSpd = 1; }), "sPlayer_Run", "sPlayer_NoWand_Run", 0.2, 0.2},
        {"jump", with([](Inputs& i) { i.preJump = 2; }), "sPlayer_Jump", "sPlayer_NoWand_Jump", 0.3, 0.3},
        {"fall", with([](Inputs& i) { i.onGround = 0; }), "sPlayer_Fall", "sPlayer_NoWand_Fall", 0.2, 0.2},
        {"land", with([](Inputs& i) { i.land = 12; }), "sPlayer_Land", "sPlayer_NoWand_Land", 0.375, 0.25},
        {"push", with([](Inputs& i) { i.pushing = 1; }), "sPlayer_Push", "sPlayer_Push", 0.2, 0.2},
        {"aim", with([](Inputs& i) { i.control = false; }), "sPlayer_Aim", "sPlayer_Aim", 0, 0},
        {"swing level", with([](Inputs& i) { i.control = false, i.swing = 9, i.aimDir = 180; }), "sPlayer_Swing", "sPlayer_Swing", 0.25, 0.25},
        {"swing up", with([](Inputs& i) { i.control = false, i.swing = 9, i.aimDir = 90; }), "sPlayer_Swing_Up", "sPlayer_Swing_Up", 0.25, 0.25},
        {"swing down", with([](Inputs& i) { i.control = false, i.swing = 9, i.aimDir = -90; }), "sPlayer_Swing_Down", "sPlayer_Swing_Down", 0.25, 0.25},
        {"swing down facing left", with([](Inputs& i) { i.control = false, i.swing = 9, i.aimDir = 270; }), "sPlayer_Swing", "sPlayer_Swing", 0.25, 0.25},
        {"catch", with([](Inputs& i) { i.control = false, i.bunny = 170; }), "sPlayer_NoWand_Idle", "sPlayer_NoWand_Idle", 0.125, 0.125},
        {"hat", with([](Inputs& i) { i.control = false, i.bunny = 160; }), "sPlayer_NoWand_GETINTHEHAT", "sPlayer_NoWand_GETINTHEHAT", 0.2, 0.2},
        {"turn", with([](Inputs& i) { i.changeDir = 20; }), "sPlayer_ChangeDir", "sPlayer_NoWand_ChangeDir", 0.2, 0.2},
    };
    for (bool wand : {true, false}) {
        for (const Case& c : cases) {
            AnimRoom a;
            a.Put("plyrFacingDir", -1);
            a.Set(c.in);
            a.Step(wand);
            const double sprite = Sprite(wand ? c.wandSprite : c.noWandSprite);
            EXPECT_EQ(a.Get("animSpriteIndex"), sprite) << c.what << (wand ? "" : ", no wand");
            EXPECT_EQ(a.Get("sprite_index"), sprite) << c.what;
            EXPECT_EQ(a.Get("animSpeed"), wand ? c.wandRate : c.noWandRate) << c.what;
            EXPECT_EQ(a.Get("image_xscale"), -1) << c.what;
        }
    }
}

// The counter goes on by the rate the last call left while the state holds,
// and is 0 on the step the state changes; the catch changes its rate at 160
// without a change of state, so the step at 160 still adds the first phase's.
TEST(PlayerAnims, TheCounterRestartsOnAChangeAndAdvancesByThePreviousRate) {
    AnimRoom a;
    Inputs run;
    run.moving = 1;
    run.xSpd = 1;
    a.Set({});
    a.Step(true);
    EXPECT_EQ(a.Get("animImageIndex"), 0.125) << "the set-up's state and rate";
    a.Set(run);
    a.Step(true);
    EXPECT_EQ(a.Get("animImageIndex"), 0);
    a.Step(true);
    EXPECT_DOUBLE_EQ(a.Get("animImageIndex"), 0.2);
    Inputs land;
    land.land = 12;
    a.Set(land);
    a.Step(true);
    EXPECT_EQ(a.Get("animImageIndex"), 0);
    a.Step(true);
    EXPECT_EQ(a.Get("animImageIndex"), 0.375);

    Inputs bunny;
    bunny.control = false;
    bunny.bunny = 161;
    a.Set(bunny);
    a.Step(true);
    a.Step(true);
    EXPECT_EQ(a.Get("animImageIndex"), 0.125);
    a.Put("isBunnyTicks", 160);
    a.Step(true);
    EXPECT_EQ(a.Get("animImageIndex"), 0.25) << "the first phase's rate";
    a.Step(true);
    EXPECT_EQ(a.Get("animImageIndex"), 0.45);
}

// The frame shown is the counter modulo the sprite's frame count; JUMP and
// FALL go back to 2 past 6 and RUN to 0, and exactly 6 shows frame 0.
TEST(PlayerAnims, TheFrameIsTheCounterModuloTheFramesAndTheLoopsGoBack) {
    struct Case {
        const char* what;
        Inputs in;
        State state;
        double counter, rate;  // before the call
        double after, frame;
    };
    Inputs run, air, falling, land;
    run.moving = 1;
    run.xSpd = 1;
    air.onGround = 0;
    air.ySpd = -1;
    falling.onGround = 0;
    falling.ySpd = 1;
    land.land = 5;
    const Case cases[] = {
        {"jump past 6", air, JUMP, 5.9, 0.3, 2, 2},
        {"jump exactly 6", air, JUMP, 5.5, 0.5, 6, 0},
        {"fall past 6", falling, FALL, 5.9, 0.2, 2, 2},
        {"run past 6", run, RUN, 5.9, 0.2, 0, 0},
        {"run exactly 6", run, RUN, 5.5, 0.5, 6, 0},
        {"land of 5 frames", land, LAND, 5, 0.375, 5.375, 0.375},
    };
    for (bool wand : {true, false}) {
        for (const Case& c : cases) {
            AnimRoom a;
            a.Put("animState", c.state);
            a.Put("animImageIndex", c.counter);
            a.Put("animSpeed", c.rate);
            a.Set(c.in);
            a.Step(wand);
            EXPECT_DOUBLE_EQ(a.Get("animImageIndex"), c.after) << c.what;
            // The no-wand landing has six frames.
            const double frame = !wand && c.state == LAND ? 5.375 : c.frame;
            EXPECT_NEAR(a.Get("image_index"), frame, 1e-9) << c.what << (wand ? "" : ", no wand");
        }
    }
}

// The aim frame points from 12 pixels above the feet at the orb or at the
// instance holding control (which wins), in steps of 45 degrees; the player
// turns towards it unless it is straight above or below.
TEST(PlayerAnims, AimingPointsAtTheTargetAndTurnsTowardsIt) {
    struct Case {
        const char* what;
        double dx, dy;  // of the target from (x, y - 12)
        double frame, facing;
    };
    const Case cases[] = {
        {"right", 100, 0, 0, 1},        {"up right", 40, -40, 1, 1}, {"straight up", 0, -80, 2, -1},
        {"up left", -40, -40, 3, -1},   {"left", -100, 0, 4, -1},    {"down left", -30, 30, 5, -1},
        {"straight down", 0, 50, 6, -1}, {"down right", 30, 30, 7, 1}, {"just under level", 100, 1, 8, 1},
    };
    for (bool orb : {true, false}) {
        for (const Case& c : cases) {
            GameRoom room;
            room.Preset("hasWand", 1);
            room.Preset("debugMode", 0);
            const int32_t player = room.Place("oPlayer", 200, 128);
            const int32_t target = room.Place(orb ? "oOrb" : "oControlBlock", 0, 0);
            room.Start();
            room.Set(target, "x", 200 + c.dx);
            room.Set(target, "y", 128 - 12 + c.dy);
            room.SetGlobal("inControl", orb ? qbl::noone : target);
            room.Set(player, "plyrFacingDir", -1);
            room.Run(player, qbl_Script_scPlayerAnims);
            EXPECT_EQ(room.Get(player, "animState"), AIM);
            EXPECT_EQ(room.Get(player, "animImageIndex"), c.frame) << c.what;
            EXPECT_EQ(room.Get(player, "plyrFacingDir"), c.facing) << c.what;
            EXPECT_EQ(room.Get(player, "image_xscale"), c.facing) << c.what;
            EXPECT_EQ(room.Get(player, "image_index"), std::fmod(c.frame, 8)) << c.what;
        }
    }
}

TEST(PlayerAnims, TheControlledInstanceIsAimedAtBeforeTheOrbAndNoTargetKeepsTheFrame) {
    GameRoom room;
    room.Preset("hasWand", 1);
    room.Preset("debugMode", 0);
    const int32_t player = room.Place("oPlayer", 200, 128);
    const int32_t orb = room.Place("oOrb", 300, 116);
    const int32_t block = room.Place("oControlBlock", 100, 116);
    room.Start();
    room.SetGlobal("inControl", block);
    room.Run(player, qbl_Script_scPlayerAnims);
    EXPECT_EQ(room.Get(player, "animImageIndex"), 4);
    EXPECT_EQ(room.Get(player, "plyrFacingDir"), -1);

    // Nothing to aim at: the frame and the facing stay.
    CallByName(room, orb, "instance_destroy", {});
    CallByName(room, block, "instance_destroy", {});
    room.Set(player, "animImageIndex", 3);
    room.Run(player, qbl_Script_scPlayerAnims);
    EXPECT_EQ(room.Get(player, "animImageIndex"), 3);
    EXPECT_EQ(room.Get(player, "plyrFacingDir"), -1);
    EXPECT_EQ(room.Get(player, "animSpriteIndex"), Sprite("sPlayer_Aim"));
}

// Entering LAND makes 8 puffs in the columns x - 8 to x + 8 at the feet,
// each drifting under a quarter pixel a step; staying in it makes none.
TEST(PlayerAnims, EnteringALandingMakesEightPuffs) {
    for (bool wand : {true, false}) {
        AnimRoom a;
        Inputs land;
        land.land = 12;
        a.Set(land);
        a.Step(wand);
        const std::vector<CInstance*> puffs = LiveInstancesOf("oParticlePuff");
        ASSERT_EQ(puffs.size(), 8u);
        for (CInstance* p : puffs) {
            const double x = a.room.Get(p->id, "x"), xs = a.room.Get(p->id, "xSpd"), ys = a.room.Get(p->id, "ySpd");
            EXPECT_EQ(x, std::trunc(x));
            EXPECT_GE(x, 92);
            EXPECT_LE(x, 108);
            EXPECT_EQ(a.room.Get(p->id, "y"), 128);
            EXPECT_GE(xs, -0.25);
            EXPECT_LT(xs, 0.25);
            EXPECT_GE(ys, -0.25);
            EXPECT_LT(ys, 0.25);
        }
        a.Step(wand);
        EXPECT_EQ(a.Puffs(), 8) << "no more while the landing goes on";
    }
}

// A run from its first step, 31 calls (one pass of the counter, 0 to 6 by
// 0.2): with the wand the footsteps fall on the steps where the rounded
// counter first reads 2 (1.6, call 9) and 5 (4.6, call 24), one puff each;
// without it on 0 (call 1), 3 (2.6, call 14) and 0 again (5.6, call 29),
// two puffs each.
TEST(PlayerAnims, RunFootstepsFallOnTheirFramesOncePerFrame) {
    struct Case {
        bool wand;
        std::vector<int> steps;
        double puffs;
    };
    const Case cases[] = {{true, {9, 24}, 1}, {false, {1, 14, 29}, 2}};
    for (const Case& c : cases) {
        AnimRoom a;
        a.Put("phyMaterialBelow", a.Get("WOOD"));
        Inputs run;
        run.moving = 1;
        run.xSpd = 1;
        a.Set(run);
        std::vector<int> steps;
        for (int call = 1; call <= 31; ++call) {
            const double before = a.Puffs();
            const std::vector<double> played = a.Step(c.wand);
            if (played.empty()) {
                EXPECT_EQ(a.Puffs(), before) << call;
                continue;
            }
            steps.push_back(call);
            ASSERT_EQ(played.size(), 1u) << call;
            EXPECT_TRUE(OneOf(played[0], "soPlayer_Step_Wood_", 8)) << call;
            EXPECT_EQ(a.Get("soStep"), 400001) << "the voice the play gave";
            EXPECT_EQ(a.Puffs() - before, c.puffs) << call;
        }
        EXPECT_EQ(steps, c.steps) << (c.wand ? "wand" : "no wand");
    }
}

// Each material's footsteps, metal's of the bucket; an unknown material
// plays nothing but still makes the dust and closes the latch.
TEST(PlayerAnims, TheFootstepSoundsOfEachMaterial) {
    struct Case {
        const char* material;
        const char* group;
    } cases[] = {{"STONE", "soPlayer_Step_Stone_"}, {"WOOD", "soPlayer_Step_Wood_"},   {"GRASS", "soPlayer_Step_Grass_"},
                 {"WATER", "soPlayer_Step_Water_"}, {"METAL", "soPlayer_Step_Bucket_"}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        AnimRoom a;
        a.Put("phyMaterialBelow", c.material ? a.Get(c.material) : 99);
        Inputs run;
        run.moving = 1;
        run.xSpd = 1;
        a.Set(run);
        const std::vector<double> played = a.Step(false);  // the first step of a run is a footstep without the wand
        EXPECT_EQ(a.Puffs(), 2);
        EXPECT_EQ(a.Get("canStepPuff"), 0);
        if (!c.material) {
            EXPECT_TRUE(played.empty());
            EXPECT_EQ(a.Get("soStep"), -1);
            continue;
        }
        ASSERT_EQ(played.size(), 1u) << c.material;
        const std::vector<BuiltinCall> chosen = a.sounds->Of("choose");
        ASSERT_EQ(chosen.size(), 1u) << c.material;
        EXPECT_EQ(chosen[0].args, Group(c.group, 8)) << c.material << ": the whole group, each alike";
        EXPECT_EQ(played[0], chosen[0].args[0]) << c.material;
    }
}

// A push with the wand: the grunt on frame 2 once its latch was set by an
// earlier frame, the footstep on 5; the counter of a push never goes back,
// so frame 2 comes round again at 7.6 (call 39). Without the wand the grunt
// and the footstep share frame 3 (2.6, call 14; 8.6, call 44), grunt first.
TEST(PlayerAnims, PushGruntsAndFootsteps) {
    struct Sound {
        int call;
        const char* group;
        int count;
    };
    struct Case {
        bool wand;
        std::vector<Sound> sounds;
    };
    const Case cases[] = {
        {true,
         {{9, "soPlayer_Push_Voice_", 6}, {24, "soPlayer_Step_Stone_", 8}, {39, "soPlayer_Push_Voice_", 6}}},
        {false,
         {{14, "soPlayer_Push_Voice_", 6}, {14, "soPlayer_Step_Stone_", 8}, {44, "soPlayer_Push_Voice_", 6},
          {44, "soPlayer_Step_Stone_", 8}}},
    };
    for (const Case& c : cases) {
        AnimRoom a;
        Inputs push;
        push.pushing = 1;
        a.Set(push);
        std::vector<Sound> heard;
        std::vector<double> sounds;
        for (int call = 1; call <= 45; ++call) {
            for (double s : a.Step(c.wand)) {
                heard.push_back({call, nullptr, 0});
                sounds.push_back(s);
            }
        }
        ASSERT_EQ(heard.size(), c.sounds.size()) << (c.wand ? "wand" : "no wand");
        for (size_t n = 0; n < heard.size(); ++n) {
            EXPECT_EQ(heard[n].call, c.sounds[n].call) << n;
            EXPECT_TRUE(OneOf(sounds[n], c.sounds[n].group, c.sounds[n].count)) << n;
        }
        EXPECT_NE(a.Get("soPushVoc"), -1);
    }
}

// With the wand the grunt needs its latch: a push whose first frame 2 comes
// before any other frame could set it stays silent.
TEST(PlayerAnims, TheGruntLatchStartsClosed) {
    AnimRoom a;
    Inputs push;
    push.pushing = 1;
    a.Put("animState", PUSH);
    a.Put("animImageIndex", 1.8);
    a.Put("animSpeed", 0);
    a.Set(push);
    EXPECT_TRUE(a.Step(true).empty());
    EXPECT_EQ(a.Get("canPushVocal"), 0);
    a.Put("animImageIndex", 1);
    a.Step(true);
    EXPECT_EQ(a.Get("canPushVocal"), 1);
    a.Put("animImageIndex", 2);
    EXPECT_EQ(a.Step(true).size(), 1u);
    EXPECT_EQ(a.Get("canPushVocal"), 0);
}

// A turn skids when its counter reads exactly 1 (call 6 at 0.2), once; on
// metal with the stone skids; without the wand a stone skid also makes 2
// puffs. A turn ended after 5 calls makes none, and the next turn skids again.
TEST(PlayerAnims, ATurnSkidsOnceWhenItsCounterReadsOne) {
    struct Case {
        bool wand;
        const char* material;
        const char* group;
        double puffs;
    };
    const Case cases[] = {
        {true, "STONE", "soPlayer_Skid_Stone_", 0},  {true, "WOOD", "soPlayer_Skid_Wood_", 0},
        {true, "GRASS", "soPlayer_Skid_Grass_", 0},  {true, "WATER", "soPlayer_Skid_Water_", 0},
        {true, "METAL", "soPlayer_Skid_Stone_", 0},  {false, "STONE", "soPlayer_Skid_Stone_", 2},
        {false, "METAL", "soPlayer_Skid_Stone_", 0}, {false, "WOOD", "soPlayer_Skid_Wood_", 0},
    };
    for (const Case& c : cases) {
        AnimRoom a;
        a.Put("phyMaterialBelow", a.Get(c.material));
        Inputs turn;
        turn.changeDir = 20;
        a.Set(turn);
        for (int call = 1; call <= 12; ++call) {
            const std::vector<double> played = a.Step(c.wand);
            if (call == 6) {
                ASSERT_EQ(played.size(), 1u) << c.material;
                ASSERT_EQ(a.sounds->Of("choose").size(), 1u) << c.material;
                EXPECT_EQ(a.sounds->Of("choose")[0].args, Group(c.group, 3)) << c.material;
                EXPECT_EQ(a.Get("soSkid"), 400001);
                EXPECT_EQ(a.Puffs(), c.puffs) << c.material << (c.wand ? "" : ", no wand");
                EXPECT_EQ(a.Get("skidSound"), 1);
            } else {
                EXPECT_TRUE(played.empty()) << c.material << " call " << call;
            }
        }
    }
    // A whole turn, one step outside it, and the next turn skids again; a
    // turn ended before its counter reads 1 makes none.
    Inputs turn;
    turn.changeDir = 20;
    {
        AnimRoom a;
        const auto skids = [&](int calls) {
            a.Set(turn);
            int n = 0;
            for (int call = 1; call <= calls; ++call) n += int(a.Step(true).size());
            return n;
        };
        EXPECT_EQ(skids(8), 1);
        a.Set({});
        a.Step(true);
        EXPECT_EQ(a.Get("skidSound"), 0);
        EXPECT_EQ(skids(6), 1);
        a.Set({});
        a.Step(true);
        EXPECT_EQ(skids(5), 0);
    }
    // Nothing matching the material: no sound, but the turn has had its skid.
    AnimRoom none;
    none.Put("phyMaterialBelow", 99);
    none.Set(turn);
    for (int call = 1; call <= 6; ++call) EXPECT_TRUE(none.Step(true).empty());
    EXPECT_EQ(none.Get("skidSound"), 1);
}

// The hat comes off at 145 as two voices in one step; the hat animation
// holds at 6 while the catch counts above 30, then at 12.
TEST(PlayerAnims, TheCatchPlaysTheHatTwiceAt145AndHoldsItsFrames) {
    for (bool wand : {true, false}) {
        AnimRoom a;
        Inputs bunny;
        bunny.control = false;
        bunny.bunny = 146;
        a.Set(bunny);
        EXPECT_TRUE(a.Step(wand).empty());
        a.Put("isBunnyTicks", 145);
        const std::vector<double> played = a.Step(wand);
        EXPECT_EQ(played, std::vector<double>(2, Sound("soPlayer_Hat_Off")));
        a.Put("isBunnyTicks", 144);
        EXPECT_TRUE(a.Step(wand).empty());

        a.Put("isBunnyTicks", 31);
        a.Put("animImageIndex", 5.9);
        a.Step(wand);
        EXPECT_EQ(a.Get("animImageIndex"), 6);
        EXPECT_EQ(a.Get("image_index"), 6) << "of the hat's 12 frames";
        a.Put("isBunnyTicks", 30);
        a.Step(wand);
        EXPECT_DOUBLE_EQ(a.Get("animImageIndex"), 6.2);
        a.Put("animImageIndex", 11.9);
        a.Step(wand);
        EXPECT_EQ(a.Get("animImageIndex"), 12);
    }
}

// The step event picks the machine by hasWand every step; a state that
// goes on keeps its counter across the change.
TEST(PlayerAnims, TheStepEventChoosesTheMachineByTheWand) {
    GameRoom room;
    for (int x = 0; x < 320; x += 32) room.Place("oWall", x, 128);
    room.Preset("hasWand", 0);
    room.Preset("debugMode", 0);
    room.Preset("inputMethod", 0);
    const int32_t player = room.Place("oPlayer", 100, 128);
    room.Start();
    room.SetGlobal("inControl", player);
    room.Frames(2);
    EXPECT_EQ(room.Get(player, "animSpriteIndex"), Sprite("sPlayer_NoWand_Idle"));
    const double counter = room.Get(player, "animImageIndex");
    room.SetGlobal("hasWand", 1);
    room.Frames(1);
    EXPECT_EQ(room.Get(player, "animSpriteIndex"), Sprite("sPlayer_Idle"));
    EXPECT_EQ(room.Get(player, "animImageIndex"), counter + 0.125);
}

}  // namespace
