// The bucket lift over real frames: its set-up and parking, the stop search
// that steered presses go by, the 300-step tween in whole pixels with the
// rider carried, the orb's capture and the release's cool-down, the elevator
// buttons' calls, the letterbox and restart lock of a steered move, the
// sounds, the sag and the rim, and the state kept in the save file.
// Keys are played back frame by frame; a recorder stands in for the sound
// builtins (every node alive, each play a new voice, nothing playing).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::KeyPlayback;
using game_test::LiveInstancesOf;

constexpr uint8_t kUp = 38, kDown = 40, kC = 67;
constexpr double kNoone = -4;
constexpr int32_t kX = 1024;
constexpr double kStopY[11] = {3392, 3008, 2624, 2240, 1808, 1400, 0, 0, 0, 0, 0};
constexpr double kStopOpen[11] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr double kInside = 48;  // the top of the bucket's floor below its origin
using Keys = std::vector<std::vector<uint8_t>>;

// A play room's controller (it makes the camera and holds the letterbox and
// the restart lock), the bucket at the top of the shaft as the main shaft
// places it, and, unless left out, the player standing inside it once parked.
struct Lift {
    explicit Lift(bool player = true, const std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>>& more = {}) {
        game_test::PresetSetUpGlobals(room, kX, 0);
        room.Preset("inputMethod", 0);
        controller = room.Place("oController", 0, 0);
        for (int32_t x = 0; x < 640; x += 32) room.Place("oWall", x, 256);
        bucket = room.Place("oBucket", kX, 0);
        if (player) this->player = room.Place("oPlayer", kX, 0);
        for (const auto& [object, at] : more) placed.push_back(room.Place(object, at.first, at.second));
        room.Start();
        saves.Use(room);
        // The controller brings no player of its own in; the placed one is the player.
        room.Set(controller, "makePlayer", 0);
        room.SetGlobal("plyrObject", player ? this->player : kNoone);
        room.SetGlobal("inControl", player ? this->player : kNoone);
        sounds = std::make_unique<BuiltinRecorder>(std::initializer_list<const char*>{
            "audio_emitter_exists", "audio_play_sound_on", "audio_is_playing", "audio_stop_sound"});
        sounds->Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
        sounds->Answer("audio_is_playing", [](const BuiltinCall&) { return 0; });
        sounds->Answer("audio_play_sound_on", [this](const BuiltinCall&) { return 500000.0 + double(++voices); });
    }
    // As a load leaves it: standing at the stop with the tween complete, the player in it.
    void Park(int stop, const std::map<int, double>& open = {}) {
        room.Set(bucket, "currentStop", stop);
        room.Set(bucket, "currentTargetStop", stop);
        room.Set(bucket, "y", kStopY[stop]);
        room.Set(bucket, "startValue", kStopY[stop]);
        for (const auto& [n, value] : open) Open(n, value);
        if (player > 0) {
            room.Set(player, "y", kStopY[stop] + kInside);
            room.Set(player, "x", kX);
        }
    }
    void Open(int stop, double value) const { qbl::SetAt(room.Instance(bucket), qbl::v::stopUnlocked, stop, value); }
    double Opened(int stop) const { return qbl::GetAt(room.Instance(bucket), qbl::v::stopUnlocked, stop); }
    void Steer() const { room.SetGlobal("inControl", bucket); }
    void Play(const Keys& frames) { keys = std::make_unique<KeyPlayback>(frames); }
    double Get(const char* name) const { return room.Get(bucket, name); }
    double Camera() const { return room.Get(static_cast<int32_t>(room.Global("cameraObject")), "cameraShake"); }
    // How often a sound was played since the last call.
    int Played(const char* sound) {
        int n = 0;
        for (const BuiltinCall& c : sounds->Of("audio_play_sound_on")) n += c.args.size() > 1 && c.args[1] == GameRoom::SoundIndex(sound);
        return n;
    }
    void Forget() { sounds->Clear(); }

    GameRoom room;
    game_test::SaveArea saves;
    int32_t controller = -1, bucket = -1, player = -1;
    std::vector<int32_t> placed;
    std::unique_ptr<BuiltinRecorder> sounds;
    std::unique_ptr<KeyPlayback> keys;
    int voices = 0;
};

TEST(Bucket, CreateGivesTheStopTablesAndTheRimAndTheFirstStepParksItAtTheTop) {
    GameRoom room;
    room.Preset("plyrObject", kNoone);
    room.Preset("inputMethod", 0);
    const int32_t bucket = room.Place("oBucket", kX, 100);
    room.Start();
    const struct {
        const char* name;
        double value;
    } values[] = {
        {"triggerActive", 0}, {"currentStop", 10},     {"currentTargetStop", 10}, {"isMoving", 0},
        {"startValue", 0},    {"ticks", 300},          {"duration", 300},         {"changeInValue", 0},
        {"dy", 0},            {"dyNew", 0},            {"dyDec", 0},              {"i_index", 0},
        {"image_speed", 0},   {"yOff", 0},             {"yOffTarget", 0},         {"canUp", 0},
        {"canDown", 0},       {"soPress", -1},         {"soUnpress", -1},         {"switchCool", 0},
        {"doingMove", 0},     {"init", 1},             {"repeater_i_index", 0},   {"repeater_image_speed", 0.25},
        {"phyMaterial", 4},   {"shadowLength", 0},     {"shadowRot", 0},          {"cUp", 0},
        {"cBut2T", 0},
    };
    for (const auto& v : values) EXPECT_EQ(room.Get(bucket, v.name), v.value) << v.name;
    for (int n = 0; n < 11; ++n) {
        EXPECT_EQ(qbl::GetAt(room.Instance(bucket), qbl::v::stopY, n), kStopY[n]) << n;
        EXPECT_EQ(qbl::GetAt(room.Instance(bucket), qbl::v::stopUnlocked, n), kStopOpen[n]) << n;
    }
    const int32_t rim = static_cast<int32_t>(room.Get(bucket, "bucketFront"));
    ASSERT_EQ(LiveInstancesOf("oBucketFront").size(), 1u);
    EXPECT_EQ(LiveInstancesOf("oBucketFront")[0]->id, rim);
    EXPECT_EQ(room.Get(rim, "x"), kX);
    EXPECT_EQ(room.Get(rim, "y"), 100);
    EXPECT_EQ(room.Get(rim, "image_index"), 4);
    EXPECT_EQ(room.Get(rim, "image_speed"), 0);
    // Parked at stop 10 with the tween complete: the first step puts it at y 0.
    room.Frames(1);
    EXPECT_EQ(room.Get(bucket, "y"), 0);
    EXPECT_EQ(room.Get(bucket, "isMoving"), 0);
    // Empty, it sags towards -4 by a twentieth of the gap a step; the rim follows.
    EXPECT_DOUBLE_EQ(room.Get(bucket, "yOff"), -0.2);
    EXPECT_FLOAT_EQ(float(room.Get(rim, "y")), -0.2f) << "an instance's y is a float";
    room.Frames(1);
    EXPECT_DOUBLE_EQ(room.Get(bucket, "yOff"), -0.2 + (-4 + 0.2) / 20);
}

// A node that is gone is made again before the step runs; one the audio
// builtin says nothing about (audio off) is kept, not made every step.
TEST(Bucket, AGoneNodeIsMadeAgainAndAnUnansweredOneKept) {
    for (const bool answered : {true, false}) {
        GameRoom room;
        room.Preset("plyrObject", kNoone);
        room.Preset("inputMethod", 0);
        const int32_t bucket = room.Place("oBucket", kX, 0);
        room.Start();
        BuiltinRecorder audio({"audio_emitter_exists", "audio_emitter_create"});
        if (answered) audio.Answer("audio_emitter_exists", [](const BuiltinCall&) { return 0; });
        audio.Answer("audio_emitter_create", [](const BuiltinCall&) { return 7; });
        room.Frames(2);
        EXPECT_EQ(audio.Of("audio_emitter_create").size(), answered ? 2u : 0u) << answered;
        if (answered) {
            EXPECT_EQ(room.Get(bucket, "node"), 7);
        }
    }
}

// A fresh press while steered and standing goes to the first unlocked stop
// one or two away; a second locked stop in a row ends the search; down wins
// over up in one step; nothing lies beyond stops 0 and 10.
TEST(Bucket, APressGoesToTheFirstUnlockedStopOneOrTwoAway) {
    const struct {
        const char* what;
        int from;
        std::map<int, double> open;
        std::vector<uint8_t> keys;
        double target;  // -1: no move
        double canUp, canDown;
    } cases[] = {
        {"2 locked, 3 unlocked: up skips to 3", 1, {{2, 0}, {3, 1}}, {kUp}, 3, 1, 1},
        {"2 and 3 locked, 4 unlocked: up does nothing", 1, {{2, 0}, {3, 0}, {4, 1}}, {kUp}, -1, 0, 1},
        {"2, 3, 4 locked: down goes to 0", 1, {}, {kDown}, 0, 0, 1},
        {"up and down together go down", 1, {{2, 1}}, {kUp, kDown}, 0, 1, 1},
        {"parked at 10: up does nothing", 10, {{8, 0}, {9, 0}}, {kUp}, -1, 0, 0},
        {"parked at 10: down does nothing", 10, {{8, 0}, {9, 0}}, {kDown}, -1, 0, 0},
        {"at 0 down does nothing", 0, {}, {kDown}, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lift l;
        l.Park(c.from, c.open);
        l.Steer();
        l.Play({c.keys});
        l.room.Frames(1);
        EXPECT_EQ(l.Get("canUp"), c.canUp);
        EXPECT_EQ(l.Get("canDown"), c.canDown);
        if (c.target < 0) {
            EXPECT_EQ(l.Get("isMoving"), 0);
            EXPECT_EQ(l.Get("currentTargetStop"), c.from);
            EXPECT_EQ(l.Get("y"), kStopY[c.from]) << "input never moves it";
            EXPECT_EQ(l.Played("soBucket_Start"), 0);
            EXPECT_EQ(l.Camera(), 0);
        } else {
            EXPECT_EQ(l.Get("isMoving"), 1);
            EXPECT_EQ(l.Get("currentTargetStop"), c.target);
            EXPECT_EQ(l.Get("changeInValue"), kStopY[static_cast<int>(c.target)] - kStopY[c.from]);
            EXPECT_EQ(l.Get("currentStop"), c.from);
            // Only a move the player steers shakes the camera (64, less the
            // quarter the camera's own step takes after the bucket's) and plays the start.
            EXPECT_EQ(l.Played("soBucket_Start"), 1);
            EXPECT_EQ(l.Camera(), 48);
        }
    }
}

// Setting entry 5 alone lasts one step: the end of the step copies entry 4.
TEST(Bucket, StopFiveMirrorsStopFour) {
    {
        Lift l;
        l.Park(3, {{4, 0}, {5, 1}});
        l.Steer();
        l.room.Frames(1);
        EXPECT_EQ(l.Opened(5), 0);
        l.Play({{kUp}});
        l.room.Frames(1);
        EXPECT_EQ(l.Get("isMoving"), 0) << "4 and 5 both locked";
        l.Open(4, 1);
        l.room.Frames(1);
        EXPECT_EQ(l.Opened(5), 1);
    }
    // From stop 4 up goes to 5 once 4 is open.
    Lift at4;
    at4.Park(4, {{4, 1}, {5, 0}});
    at4.Steer();
    at4.room.Frames(1);
    at4.Play({{kUp}});
    at4.room.Frames(1);
    EXPECT_EQ(at4.Get("currentTargetStop"), 5);
    EXPECT_EQ(at4.Get("isMoving"), 1);
}

struct Trip {
    std::vector<double> y, playerY, currentStop, isMoving, letterbox, canRestart, ticks;
};

// Each step of a trip the player steers from `from` with one press.
Trip Travel(Lift& l, int from, const std::map<int, double>& open, uint8_t key, int steps) {
    l.Park(from, open);
    l.Steer();
    l.Play({{key}});
    Trip t;
    for (int s = 0; s < steps; ++s) {
        l.room.Frames(1);
        t.y.push_back(l.Get("y"));
        t.playerY.push_back(l.room.Get(l.player, "y"));
        t.currentStop.push_back(l.Get("currentStop"));
        t.isMoving.push_back(l.Get("isMoving"));
        t.letterbox.push_back(l.room.Get(l.controller, "letterboxTarget"));
        t.canRestart.push_back(l.room.Get(l.controller, "canRestart"));
        t.ticks.push_back(l.Get("ticks"));
    }
    return t;
}

// Stop 0 to stop 1 (3392 to 3008) and stop 4 to stop 3 (1808 to 2240): 300
// steps of the cubic ease (the press step is the first), exactly halfway at
// step 150 (3200, 2024), on the stop at step 300 and from then on;
// currentStop changes once, in the first step that begins within 4 pixels;
// the rider moves by the bucket's whole pixels in every step.
TEST(Bucket, EveryMoveTakes300StepsAndEndsExactlyOnItsStopWithTheRider) {
    const struct {
        int from, to;
        uint8_t key;
    } cases[] = {{0, 1, kUp}, {4, 3, kDown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Lift l;
        const Trip t = Travel(l, c.from, {{3, 1}, {4, 1}}, c.key, 320);
        const double start = kStopY[c.from], end = kStopY[c.to];
        EXPECT_EQ(t.y[0], start) << "the ease starts slowly";
        EXPECT_EQ(t.y[149], start + (end - start) / 2) << "halfway after 150 steps of the tween";
        for (int s = 0; s < 320; ++s) EXPECT_EQ(t.ticks[s], std::min(s + 1, 300)) << s;
        for (int s = 299; s < 320; ++s) EXPECT_EQ(t.y[s], end) << s;
        int changes = 0;
        for (int s = 1; s < 320; ++s) {
            EXPECT_EQ(t.y[s], std::floor(t.y[s])) << "whole pixels, step " << s;
            EXPECT_EQ(t.playerY[s] - t.y[s], kInside) << "the rider moves with it, step " << s;
            if (t.currentStop[s] != t.currentStop[s - 1]) {
                ++changes;
                EXPECT_LT(std::fabs(t.y[s - 1] - end), 4) << "arrived within 4 px, step " << s;
                EXPECT_GE(std::fabs(t.y[s - 2] - end), 4) << "not before, step " << s;
                EXPECT_EQ(t.currentStop[s], c.to);
                EXPECT_EQ(t.isMoving[s], 0);
                EXPECT_EQ(t.isMoving[s - 1], 1);
                EXPECT_LT(s, 300);
            }
        }
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(l.Played("soBucket_Stop"), 1);
    }
}

// While a steered move runs the controller shows the bars and locks the
// restart; the step after arrival gives both back. The press step itself
// still starts from standing.
TEST(Bucket, ASteeredMoveShowsTheBarsAndLocksRestartUntilItsFirstStepNotMoving) {
    Lift l;
    const Trip t = Travel(l, 0, {}, kUp, 310);
    int arrived = -1;
    for (int s = 1; s < 310 && arrived < 0; ++s) {
        if (t.isMoving[s] == 0) arrived = s;
    }
    ASSERT_GT(arrived, 250);
    EXPECT_EQ(t.letterbox[0], 0);
    EXPECT_EQ(t.canRestart[0], 1);
    for (int s = 1; s <= arrived; ++s) {
        EXPECT_EQ(t.letterbox[s], 36) << s;
        EXPECT_EQ(t.canRestart[s], 0) << s;
    }
    for (int s = arrived + 1; s < 310; ++s) {
        EXPECT_EQ(t.letterbox[s], 0) << s;
        EXPECT_EQ(t.canRestart[s], 1) << s;
    }
    EXPECT_EQ(l.Get("doingMove"), 0);
}

// Control taken away mid-move gives the bars and the restart back at once.
TEST(Bucket, ControlLostMidMoveGivesTheBarsBack) {
    Lift l;
    Travel(l, 0, {}, kUp, 20);
    EXPECT_EQ(l.room.Get(l.controller, "letterboxTarget"), 36);
    l.room.SetGlobal("inControl", l.player);
    l.room.Frames(1);
    EXPECT_EQ(l.room.Get(l.controller, "letterboxTarget"), 0);
    EXPECT_EQ(l.room.Get(l.controller, "canRestart"), 1);
    EXPECT_EQ(l.Get("isMoving"), 1) << "the move goes on";
}

// Presses and the release during a move change nothing.
TEST(Bucket, PressesAndTheReleaseDuringAMoveAreIgnored) {
    Lift l;
    Keys keys = {{kUp}, {}, {kDown}, {}, {kC}, {}, {kUp, kC}};
    l.Park(0);
    l.Steer();
    l.Play(keys);
    l.room.Frames(7);
    EXPECT_EQ(l.Get("currentTargetStop"), 1);
    EXPECT_EQ(l.Get("isMoving"), 1);
    EXPECT_EQ(l.room.Global("inControl"), l.bucket);
    EXPECT_TRUE(LiveInstancesOf("oOrb").empty());
    EXPECT_EQ(l.Played("soBucket_Start"), 1);
}

// An orb standing in the capture square: taken in only while the player
// stands inside, and never a returning one.
TEST(Bucket, TheOrbIsCapturedOnlyWhileThePlayerStandsInside) {
    const struct {
        const char* what;
        bool inside;
        double orbReturn;
        bool captured;
    } cases[] = {
        {"player inside", true, 0, true},
        {"player beside it", false, 0, false},
        {"a returning orb", true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lift l;
        l.Park(0);
        if (!c.inside) l.room.Set(l.player, "x", kX + 200);
        l.room.Frames(1);
        EXPECT_EQ(l.Get("triggerActive"), c.inside ? 1 : 0);
        EXPECT_EQ(l.Get("i_index"), c.inside ? 1 : 0);
        l.room.SetGlobal("inControl", kNoone);
        const int32_t orb = static_cast<int32_t>(
            CallByName(l.room, l.bucket, "instance_create", {kX, kStopY[0], double(GameRoom::ObjectIndex("oOrb"))}));
        l.room.Set(orb, "orbReturn", c.orbReturn);
        l.room.Frames(1);
        EXPECT_EQ(l.room.Global("inControl") == l.bucket, c.captured);
        if (c.captured) {
            EXPECT_TRUE(LiveInstancesOf("oOrb").empty());
            EXPECT_EQ(l.Get("switchCool"), 6) << "7, less the capture step's own count";
        }
    }
}

// After the capture a fresh release press is ignored in the capture step
// and the six after it; from the seventh it sends a returning orb.
TEST(Bucket, TheReleaseIsIgnoredInTheCaptureStepAndTheSixAfterIt) {
    for (const int k : {0, 1, 6, 7, 9}) {
        SCOPED_TRACE(k);
        Lift l;
        l.Park(0);
        l.room.Frames(1);
        l.room.SetGlobal("inControl", kNoone);
        CallByName(l.room, l.bucket, "instance_create", {kX, kStopY[0], double(GameRoom::ObjectIndex("oOrb"))});
        Keys keys(k + 1);
        keys[k] = {kC};
        l.Play(keys);
        l.room.Frames(1);  // the capture step: frame 0 of the keys
        ASSERT_EQ(l.room.Global("inControl"), l.bucket);
        l.Forget();
        l.room.Frames(k);
        const bool released = k >= 7;
        EXPECT_EQ(l.room.Global("inControl"), released ? kNoone : l.bucket);
        const auto orbs = LiveInstancesOf("oOrb");
        ASSERT_EQ(orbs.size(), released ? 1u : 0u);
        if (released) {
            EXPECT_EQ(l.room.Get(orbs[0]->id, "orbReturn"), 1);
            EXPECT_EQ(l.Played("soOrb_PullBack"), 1);
        }
    }
}

// Stepping in presses the bucket like a button, once; stepping out releases it, once.
TEST(Bucket, SteppingInAndOutPlaysEachSoundOnceAndTheSagFollows) {
    Lift l;
    l.Park(0);
    l.room.Set(l.player, "x", kX + 200);
    l.room.Frames(3);
    l.Forget();
    l.room.Set(l.player, "x", kX);
    l.room.Set(l.player, "y", kStopY[0] + kInside);
    l.room.Set(l.player, "ySpd", 0);
    l.room.Frames(5);
    EXPECT_EQ(l.Played("soBucket_Button"), 1);
    EXPECT_EQ(l.Get("triggerActive"), 1);
    EXPECT_EQ(l.Get("yOffTarget"), 0);
    const int32_t rim = static_cast<int32_t>(l.Get("bucketFront"));
    EXPECT_FLOAT_EQ(float(l.room.Get(rim, "y")), float(l.Get("y") + l.Get("yOff")));
    l.Forget();
    l.room.Set(l.player, "x", kX + 200);
    l.room.Frames(5);
    EXPECT_EQ(l.Played("soButton_Unpress"), 1);
    EXPECT_EQ(l.Played("soBucket_Button"), 0);
    EXPECT_EQ(l.Get("i_index"), 0);
    EXPECT_EQ(l.Get("yOffTarget"), -4);
}

// Elevator buttons on the controller's floor; a block presses one at a time.
struct Called : Lift {
    static constexpr int32_t kFloor = 256;
    Called()
        : Lift(true, {{"oTriggerElevatorButton", {160, kFloor}},
                      {"oTriggerElevatorButton", {400, kFloor}},
                      {"oControlBlock", {600, kFloor - 16}}}) {
        first = placed[0];
        second = placed[1];
        block = placed[2];
        room.Set(first, "targetFloor", 2);
        room.Set(second, "targetFloor", 3);
    }
    void PressOn(int32_t button) const {
        room.Set(block, "x", room.Get(button, "x"));
        room.Set(block, "y", kFloor - 19);
        room.Set(block, "ySpd", 0);
    }
    int32_t first = -1, second = -1, block = -1;
};

// Idle, a press unlocks the button's stop and sends the bucket there without
// shaking the camera or playing the start; moving, a second button still goes
// active with its sound, but the bucket keeps its course and the stop stays locked.
TEST(ElevatorButton, APressCallsAnIdleBucketAndLeavesAMovingOneAlone) {
    Called l;
    l.Park(1);
    l.room.Frames(1);
    l.Forget();
    l.PressOn(l.first);
    l.room.Frames(1);
    EXPECT_EQ(l.room.Get(l.first, "triggerActive"), 1);
    EXPECT_EQ(l.room.Get(l.first, "image_index"), 1);
    EXPECT_EQ(l.Opened(2), 1);
    EXPECT_EQ(l.Get("isMoving"), 1);
    EXPECT_EQ(l.Get("currentTargetStop"), 2);
    EXPECT_EQ(l.Get("startValue"), kStopY[1]);
    EXPECT_EQ(l.Get("changeInValue"), kStopY[2] - kStopY[1]);
    EXPECT_EQ(l.Played("soButton_Press"), 1);
    EXPECT_EQ(l.Played("soBucket_Start"), 0);
    EXPECT_EQ(l.Camera(), 0);
    l.room.Frames(20);
    l.Forget();
    l.PressOn(l.second);
    l.room.Frames(1);
    EXPECT_EQ(l.room.Get(l.second, "triggerActive"), 1);
    EXPECT_EQ(l.room.Get(l.first, "triggerActive"), 0);
    EXPECT_EQ(l.Played("soButton_Press"), 1);
    EXPECT_EQ(l.Played("soButton_Unpress"), 1);
    EXPECT_EQ(l.Get("currentTargetStop"), 2);
    EXPECT_EQ(l.Get("changeInValue"), kStopY[2] - kStopY[1]);
    EXPECT_EQ(l.Opened(3), 0);
    // Not steered: no bars.
    EXPECT_EQ(l.room.Get(l.controller, "letterboxTarget"), 0);
    l.room.Frames(300);
    EXPECT_EQ(l.Get("currentStop"), 2);
    EXPECT_EQ(l.Get("y"), kStopY[2]);
}

// The button's own set-up and its first step's look by design.
TEST(ElevatorButton, CreateAndTheFirstStepsLook) {
    const struct {
        double design;
        const char* sprite;
    } cases[] = {{0, "sButton"}, {1, "sButtonGrass"}, {2, "sButtonLibrary"}, {3, "sButtonLibrary"}, {7, "sButton"}};
    for (const auto& c : cases) {
        GameRoom room;
        room.Preset("roomDesign", c.design);
        const int32_t button = room.Place("oTriggerElevatorButton", 160, 256);
        room.Start();
        const struct {
            const char* name;
            double value;
        } values[] = {{"triggerActive", 0}, {"soPress", -1}, {"soUnpress", -1}, {"targetFloor", 0},
                      {"init", 0},          {"myDesign", c.design}, {"phyMaterial", 0}, {"shadowLength", 4}};
        for (const auto& v : values) EXPECT_EQ(room.Get(button, v.name), v.value) << v.name;
        EXPECT_TRUE(room.IsSet(button, "node"));
        room.Set(button, "image_angle", 30);
        room.Frames(1);
        EXPECT_EQ(room.Get(button, "sprite_index"), GameRoom::SpriteIndex(c.sprite)) << c.design;
        EXPECT_EQ(room.Get(button, "init"), 1);
        EXPECT_EQ(room.Get(button, "shadowRot"), 30);
        EXPECT_EQ(room.Get(button, "triggerActive"), 0) << "no bucket, no unit: a plain trigger, off";
    }
}

// The press test is one level line 34 px long 5 px above the origin, whatever the angle.
TEST(ElevatorButton, SensesAlongOneLevelLineAboveItsOrigin) {
    GameRoom room;
    const int32_t button = room.Place("oTriggerElevatorButton", 160, 256);
    room.Start();
    room.Set(button, "image_angle", 90);
    BuiltinRecorder lines({"collision_line"});
    lines.Answer("collision_line", [](const BuiltinCall&) { return qbl::noone; });
    room.Run(button, qbl_Script_scTriggerElevatorButtonStep);
    ASSERT_EQ(lines.Of("collision_line").size(), 1u);
    EXPECT_EQ(lines.Of("collision_line")[0].args,
              (std::vector<double>{143, 251, 177, 251, double(GameRoom::ObjectIndex("oParUnit")), 1, 1}));
}

// The stop and the open flags go into the room's section; a later visit's
// load puts the bucket on its saved stop with the tween complete, so it stands.
TEST(Bucket, ItsStateRoundTripsThroughTheSaveFile) {
    std::string saved;
    {
        Lift l;
        l.Park(3, {{3, 1}, {4, 1}});
        l.room.Frames(2);
        l.room.Run(l.controller, qbl_Script_scSaveGame, {0, 1, 1});
        const game_test::IniSections file = l.saves.Sections("save.sav");
        const auto& room = file.at("rmTest");
        EXPECT_EQ(room.at("bucketCurrentStop"), "3.000000");
        for (int n = 0; n < 10; ++n) {
            EXPECT_EQ(room.at("bucketStopUnlocked_" + std::to_string(n)),
                      (n == 3 || n == 4 || kStopOpen[n]) ? "1.000000" : "0.000000")
                << n;
        }
        EXPECT_EQ(room.count("bucketStopUnlocked_10"), 0u);
        saved = l.saves.Text("save.sav");
    }
    Lift l(false);
    l.saves.Put("save.sav", saved);
    l.room.Frames(1);  // the controller's begin step loads before the bucket's first step
    EXPECT_EQ(l.Get("currentStop"), 3);
    EXPECT_EQ(l.Get("currentTargetStop"), 3);
    EXPECT_EQ(l.Opened(3), 1);
    EXPECT_EQ(l.Opened(4), 1);
    EXPECT_EQ(l.Opened(2), 0);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(l.Get("y"), kStopY[3]) << s;
        EXPECT_EQ(l.Get("ticks"), 300);
        EXPECT_EQ(l.Get("changeInValue"), 0);
        EXPECT_EQ(l.Get("isMoving"), 0);
        l.room.Frames(1);
    }
}

// The whole road, replayed from a recording: standing in the bucket at stop
// 0, the player aims up and shoots; the orb rises into the bucket's capture
// square and the bucket is steered; a fresh up press takes it, the player
// riding, to stop 1, and the release sends the orb back to the player.
TEST(BucketReplay, ShootIntoTheBucketRideUpAndGiveControlBack) {
    Lift l;
    l.Park(0);
    l.room.Frames(1);  // the room's start (its load gives the wand of the save: none)
    l.room.SetGlobal("hasWand", 1);
    Keys keys(400);
    // Past the player's own cool-down from its set-up.
    for (int f = 0; f < 16; ++f) keys[f] = {kUp};
    keys[14].push_back(kC);
    keys[50] = {kUp};
    keys[360] = {kC};
    l.Play(keys);
    l.room.Frames(50);
    ASSERT_EQ(l.room.Global("inControl"), l.bucket) << "the orb was taken in";
    EXPECT_EQ(l.Get("y"), kStopY[0]);
    l.room.Frames(1);
    EXPECT_EQ(l.Get("isMoving"), 1);
    EXPECT_EQ(l.Get("currentTargetStop"), 1);
    l.room.Frames(300);
    EXPECT_EQ(l.Get("y"), kStopY[1]);
    EXPECT_EQ(l.Get("currentStop"), 1);
    EXPECT_EQ(l.room.Get(l.player, "y"), kStopY[1] + kInside);
    l.room.Frames(10);
    EXPECT_EQ(l.room.Global("inControl"), kNoone) << "the release";
    ASSERT_EQ(LiveInstancesOf("oOrb").size(), 1u);
    l.room.Frames(38);
    EXPECT_EQ(l.room.Global("inControl"), l.player) << "the orb came back";
}

}  // namespace
