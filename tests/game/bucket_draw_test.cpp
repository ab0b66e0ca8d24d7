// What shows the bucket lift: its drawing (the rope up to the view's top,
// the body's frame, the shadow pass, the arrows of a steered bucket) read
// through a recorder standing in for the drawing builtins, and the elevator
// lights along the shaft over the frames of a trip.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::GameRoom;
using game_test::KeyPlayback;

constexpr uint8_t kUp = 38;
constexpr double kNoone = -4;
constexpr int32_t kX = 1024;
constexpr double kViewH = 181;

struct Drawn {
    std::vector<BuiltinCall> shadowRope, rope, body, arrows;
    int shaderSets = 0, shaderResets = 0;
};

// One run of the draw script, the calls sorted by pass.
Drawn Draw(GameRoom& room, int32_t bucket) {
    BuiltinRecorder r({"shader_set", "shader_reset", "draw_sprite", "draw_sprite_ext"});
    room.Run(bucket, qbl_Script_scBucketDraw);
    Drawn d;
    bool shadow = false;
    for (const BuiltinCall& c : r.Calls()) {
        if (c.name == "shader_set") {
            EXPECT_EQ(c.args.at(0), qbl::index(qbl::shShadows));
            shadow = true;
            ++d.shaderSets;
        } else if (c.name == "shader_reset") {
            shadow = false;
            ++d.shaderResets;
        } else if (c.name == "draw_sprite_ext") {
            d.arrows.push_back(c);
        } else if (c.args.at(0) == GameRoom::SpriteIndex("sRope")) {
            (shadow ? d.shadowRope : d.rope).push_back(c);
        } else {
            EXPECT_EQ(c.args.at(0), GameRoom::SpriteIndex("sBucket"));
            d.body.push_back(c);
        }
    }
    return d;
}

struct DrawRoom {
    DrawRoom() {
        room.Preset("plyrObject", kNoone);
        room.Preset("inputMethod", 0);
        bucket = room.Place("oBucket", kX, 1000);
        room.Start();
    }
    void State(bool steered, double moving, double canUp, double canDown, double change, double iIndex = 1) {
        room.SetGlobal("inControl", steered ? bucket : kNoone);
        room.Set(bucket, "isMoving", moving);
        room.Set(bucket, "canUp", canUp);
        room.Set(bucket, "canDown", canDown);
        room.Set(bucket, "changeInValue", change);
        room.Set(bucket, "i_index", iIndex);
    }
    void View(double top) {
        room.Set(bucket, "view_yview", top);
        room.Set(bucket, "view_hview", kViewH);
    }
    GameRoom room;
    int32_t bucket = -1;
};

// Steered and standing, an arrow for each way it can go; moving, only the
// way it goes; unsteered, none. The shadow pass always shows frame i_index,
// the body i_index plus one while steered and one more while moving.
TEST(BucketDraw, ArrowsShowOnlyWhileSteeredAndTheBodyFrameFollowsTheState) {
    const struct {
        const char* what;
        bool steered;
        double moving, canUp, canDown, change;
        bool up, down;
        double ropeFrame, bodyFrame;
    } cases[] = {
        {"unsteered", false, 0, 1, 1, 0, false, false, 0, 1},
        {"unsteered, moving", false, 1, 1, 1, -300, false, false, 0, 1},
        {"steered, can go up", true, 0, 1, 0, 0, true, false, 1, 2},
        {"steered, can go down", true, 0, 0, 1, 0, false, true, 1, 2},
        {"steered, both ways", true, 0, 1, 1, 0, true, true, 1, 2},
        {"steered, nowhere", true, 0, 0, 0, 0, false, false, 1, 2},
        {"moving up", true, 1, 0, 1, -384, true, false, 1, 3},
        {"moving down", true, 1, 1, 0, 384, false, true, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRoom r;
        r.View(900);
        r.room.Set(r.bucket, "yOff", -4);
        r.State(c.steered, c.moving, c.canUp, c.canDown, c.change);
        const Drawn d = Draw(r.room, r.bucket);
        EXPECT_EQ(d.shaderSets, 1);
        EXPECT_EQ(d.shaderResets, 1);
        ASSERT_EQ(d.body.size(), 2u);
        EXPECT_EQ(d.body[0].args, (std::vector<double>{double(GameRoom::SpriteIndex("sBucket")), 1, kX + 4, 996}));
        EXPECT_EQ(d.body[1].args,
                  (std::vector<double>{double(GameRoom::SpriteIndex("sBucket")), c.bodyFrame, kX, 996}));
        for (const BuiltinCall& seg : d.rope) EXPECT_EQ(seg.args.at(1), c.ropeFrame);
        for (const BuiltinCall& seg : d.shadowRope) EXPECT_EQ(seg.args.at(1), 0);
        std::vector<std::vector<double>> arrows;
        const double arrow = GameRoom::SpriteIndex("sUpIndicator");
        if (c.up) arrows.push_back({arrow, 0, kX, 1000 - 8, 1, 1, 0, 16777215, 1});
        if (c.down) arrows.push_back({arrow, 0, kX, 1000 + 8, 1, -1, 0, 16777215, 1});
        ASSERT_EQ(d.arrows.size(), arrows.size());
        for (size_t n = 0; n < arrows.size(); ++n) EXPECT_EQ(d.arrows[n].args, arrows[n]);
    }
}

// The rope's segments have their bottoms at the drawing y (996), 16 above it
// and so on while above the view's top T; those whose bottom lies 16 or more
// below the view's bottom (T + 181) are skipped.
TEST(BucketDraw, RopeSegmentsStopAtTheViewTop) {
    const struct {
        double top;
        std::vector<double> bottoms;
    } cases[] = {
        {900, {996, 980, 964, 948, 932, 916}},
        {916, {996, 980, 964, 948, 932}},
        {700, {884, 868, 852, 836, 820, 804, 788, 772, 756, 740, 724, 708}},
        {996, {}},
        {1100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        DrawRoom r;
        r.View(c.top);
        r.room.Set(r.bucket, "yOff", -4);
        r.State(false, 0, 0, 0, 0, 0);
        const Drawn d = Draw(r.room, r.bucket);
        ASSERT_EQ(d.rope.size(), c.bottoms.size());
        ASSERT_EQ(d.shadowRope.size(), c.bottoms.size());
        for (size_t n = 0; n < c.bottoms.size(); ++n) {
            EXPECT_EQ(d.rope[n].args, (std::vector<double>{double(GameRoom::SpriteIndex("sRope")), 0, kX, c.bottoms[n]}));
            EXPECT_EQ(d.shadowRope[n].args,
                      (std::vector<double>{double(GameRoom::SpriteIndex("sRope")), 0, kX + 4, c.bottoms[n]}));
        }
    }
}

// A bucket stopped at stop 1 with stop 2 open, steered up, four lamps of row
// 1 and five of row 2 beside the shaft, placed after the bucket so that they
// see its state of the same step.
struct Lamps {
    Lamps() {
        room.Preset("plyrObject", kNoone);
        room.Preset("inputMethod", 0);
        bucket = room.Place("oBucket", kX, 0);
        for (int n = 0; n < 4; ++n) rowOne.push_back(room.Place("oElevatorLight", 1072 + 32 * n, 2992));
        for (int n = 0; n < 5; ++n) rowTwo.push_back(room.Place("oElevatorLight", 1072 + 32 * n, 2608));
        room.Start();
        // As the creation codes set them.
        for (int32_t lamp : rowOne) room.Set(lamp, "currentFloor", 1);
        for (int32_t lamp : rowTwo) room.Set(lamp, "currentFloor", 2);
        room.Set(bucket, "currentStop", 1);
        room.Set(bucket, "currentTargetStop", 1);
        room.Set(bucket, "y", 3008);
        room.Set(bucket, "startValue", 3008);
        qbl::SetAt(room.Instance(bucket), qbl::v::stopUnlocked, 2, 1);
        room.SetGlobal("inControl", bucket);
        calls = std::make_unique<BuiltinRecorder>(std::initializer_list<const char*>{
            "audio_emitter_exists", "audio_play_sound_on", "audio_is_playing", "instance_create", "irandom"});
        calls->Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
        calls->Answer("audio_is_playing", [](const BuiltinCall&) { return 0; });
        calls->Answer("irandom", [this](const BuiltinCall&) { return double(calls->Of("irandom").size() % 17); });
    }
    // The sound's plays since the last look, and the emitters they were played on.
    std::vector<double> Plays(const char* sound) const {
        std::vector<double> on;
        for (const BuiltinCall& c : calls->Of("audio_play_sound_on")) {
            if (c.args.at(1) == GameRoom::SoundIndex(sound)) on.push_back(c.args.at(0));
        }
        return on;
    }
    // The puffs made since the last look (each outlives the step, so they are counted at their making).
    std::vector<BuiltinCall> Puffs() const {
        std::vector<BuiltinCall> made;
        for (const BuiltinCall& c : calls->Of("instance_create")) {
            if (c.args.at(2) == GameRoom::ObjectIndex("oParticlePuff")) made.push_back(c);
        }
        return made;
    }
    double Frame(int32_t lamp) const { return room.Get(lamp, "image_index"); }

    GameRoom room;
    int32_t bucket = -1;
    std::vector<int32_t> rowOne, rowTwo;
    std::unique_ptr<BuiltinRecorder> calls;
};

// Set-up: off, not animated, linked to itself, with a node; floor 0 until the creation code.
TEST(ElevatorLights, CreateLeavesALampOff) {
    GameRoom room;
    const int32_t lamp = room.Place("oElevatorLight", 100, 100);
    room.Start();
    const struct {
        const char* name;
        double value;
    } values[] = {{"targetTrigger", double(lamp)}, {"active", 0}, {"image_speed", 0}, {"image_index", 0},
                  {"init", 0},                     {"currentFloor", 0}};
    for (const auto& v : values) EXPECT_EQ(room.Get(lamp, v.name), v.value) << v.name;
    EXPECT_TRUE(room.IsSet(lamp, "node"));
    // Without a bucket the lamp keeps its state, whatever it is.
    room.Set(lamp, "image_index", 1);
    room.Frames(3);
    EXPECT_EQ(room.Get(lamp, "image_index"), 1);
    EXPECT_EQ(room.Get(lamp, "active"), 0);
}

// The trip's first step lights row 2 with one sound per lamp; row 1, its
// lamps already off, makes nothing then or at the end; arrival puts row 2
// out with four puffs per lamp around it and one sound each.
TEST(ElevatorLights, ATripToStopTwoLightsRowTwoAndItsEndPutsItOutWithPuffs) {
    Lamps l;
    KeyPlayback keys(std::vector<std::vector<uint8_t>>{{kUp}});
    l.room.Frames(1);
    ASSERT_EQ(l.room.Get(l.bucket, "isMoving"), 1);
    for (int32_t lamp : l.rowTwo) EXPECT_EQ(l.Frame(lamp), 1);
    for (int32_t lamp : l.rowOne) EXPECT_EQ(l.Frame(lamp), 0);
    const std::vector<double> lit = l.Plays("soElevator_Light_Activate");
    ASSERT_EQ(lit.size(), 5u);
    for (size_t n = 0; n < 5; ++n) EXPECT_EQ(lit[n], l.room.Get(l.rowTwo[n], "node"));
    l.calls->Clear();
    int steps = 1;
    while (l.room.Get(l.bucket, "isMoving") > 0.5 && steps < 400) {
        l.room.Frames(1);
        ++steps;
        if (l.room.Get(l.bucket, "isMoving") > 0.5) {
            EXPECT_TRUE(l.Puffs().empty()) << steps;
            EXPECT_TRUE(l.Plays("soElevator_Light_Deactivate").empty()) << steps;
        }
    }
    ASSERT_LT(steps, 300);
    EXPECT_TRUE(l.Plays("soElevator_Light_Activate").empty()) << "lit once";
    for (int32_t lamp : l.rowTwo) EXPECT_EQ(l.Frame(lamp), 0);
    const std::vector<BuiltinCall> puffs = l.Puffs();
    ASSERT_EQ(puffs.size(), 20u);
    // The offsets are drawn y first: the recorder answers 1, 2, 3 ... in turn.
    for (size_t n = 0; n < puffs.size(); ++n) {
        const int32_t lamp = l.rowTwo[n / 4];
        const double dy = double((2 * n + 1) % 17), dx = double((2 * n + 2) % 17);
        EXPECT_EQ(puffs[n].args[0], l.room.Get(lamp, "x") - 8 + dx) << n;
        EXPECT_EQ(puffs[n].args[1], l.room.Get(lamp, "y") - 8 + dy) << n;
    }
    EXPECT_EQ(l.Plays("soElevator_Light_Deactivate").size(), 5u);
    // Resting, nothing more.
    l.calls->Clear();
    l.room.Frames(30);
    EXPECT_TRUE(l.Puffs().empty());
    EXPECT_TRUE(l.calls->Of("audio_play_sound_on").empty());
}

// A new target in mid-trip: the old row goes out and the new one lights in the same step.
TEST(ElevatorLights, ATargetChangedMidTripSwapsTheRowsInOneStep) {
    Lamps l;
    KeyPlayback keys(std::vector<std::vector<uint8_t>>{{kUp}});
    for (int32_t lamp : l.rowOne) l.room.Set(lamp, "currentFloor", 3);
    l.room.Frames(2);
    l.calls->Clear();
    l.room.Set(l.bucket, "currentTargetStop", 3);
    l.room.Frames(1);
    for (int32_t lamp : l.rowTwo) EXPECT_EQ(l.Frame(lamp), 0);
    for (int32_t lamp : l.rowOne) EXPECT_EQ(l.Frame(lamp), 1);
    EXPECT_EQ(l.Puffs().size(), 20u);
    EXPECT_EQ(l.Plays("soElevator_Light_Deactivate").size(), 5u);
    EXPECT_EQ(l.Plays("soElevator_Light_Activate").size(), 4u);
}

}  // namespace
