// The floor button: the five press segments (tried in order, 5 px up from the
// offsets 17, 8, 0, -8, -17, turning with image_angle), its sounds on the
// edges only, the first step's emitter and look, and its debug view.
#include <string>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/puzzle_room.h"
#include "game/qbl.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_voice.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::GameRoom;
using game_test::PuzzleRoom;

constexpr double kBx = PuzzleRoom::kButtonX, kBy = PuzzleRoom::kFloor;

double Sprite(const char* name) { return GameRoom::SpriteIndex(name); }

// With no unit found the five segments are tried in order; a hit ends the tests.
TEST(FloorButton, SegmentsAreTriedFromRightToLeftUntilTheFirstHit) {
    struct Case {
        int hitAt;  // the call that finds a unit (0: none does)
        size_t calls;
        double pressed;
    } cases[] = {{0, 5, 0}, {1, 1, 1}, {3, 3, 1}, {5, 5, 1}};
    const double offsets[] = {17, 8, 0, -8, -17};
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t button = room.Place("oTriggerButton", kBx, kBy);
        room.Start();
        room.Set(button, "node", -1);
        BuiltinRecorder lines({"collision_line"});
        lines.Answer("collision_line", [&](const BuiltinCall&) {
            return int(lines.Of("collision_line").size()) == c.hitAt ? 100001.0 : qbl::noone;
        });
        room.Run(button, qbl_Script_scTriggerButtonStep);
        const std::vector<BuiltinCall> calls = lines.Of("collision_line");
        ASSERT_EQ(calls.size(), c.calls) << "hit at " << c.hitAt;
        for (size_t n = 0; n < calls.size(); ++n) {
            const std::vector<double>& a = calls[n].args;
            ASSERT_EQ(a.size(), 7u);
            EXPECT_NEAR(a[0], kBx + offsets[n], 1e-9) << n;
            EXPECT_NEAR(a[1], kBy, 1e-9) << n;
            EXPECT_NEAR(a[2], kBx + offsets[n], 1e-9) << n;
            EXPECT_NEAR(a[3], kBy - 5, 1e-9) << n;
            EXPECT_EQ(a[4], GameRoom::ObjectIndex("oParUnit"));
            EXPECT_EQ(a[5], 1) << "precise";
            EXPECT_EQ(a[6], 1) << "not the button itself";
        }
        EXPECT_EQ(room.Get(button, "triggerActive"), c.pressed);
        EXPECT_EQ(room.Get(button, "image_index"), c.pressed);
    }
}

// A 32 x 32 block (x - 16 .. x + 15, y - 16 .. y + 15) against the segments of
// a button at each angle: unturned they run from the bottom edge 5 px up at
// 17 px either side at most (the button's mask reaches 21 and 22); turned 90
// they run left of the origin, turned 180 below it.
TEST(FloorButton, AUnitPressesOnlyWhereItMeetsASegment) {
    struct Case {
        const char* what;
        double angle, x, y, pressed;
    } cases[] = {
        {"standing on it", 0, kBx, kBy - 19, 1},
        {"left edge on the +17 segment", 0, kBx + 33, kBy - 19, 1},
        {"left edge a pixel beyond", 0, kBx + 34, kBy - 19, 0},
        {"right edge on the -17 segment", 0, kBx - 32, kBy - 19, 1},
        {"right edge a pixel beyond", 0, kBx - 33, kBy - 19, 0},
        {"hanging 5 px above the bottom edge", 0, kBx, kBy - 20, 1},
        {"hanging 6 px above", 0, kBx, kBy - 21, 0},
        {"turned 90, a unit left of the origin", 90, kBx - 16, kBy, 1},
        {"turned 90, 5 px to the left", 90, kBx - 20, kBy, 1},
        {"turned 90, 6 px to the left", 90, kBx - 21, kBy, 0},
        {"turned 90, a unit to the right", 90, kBx + 17, kBy, 0},
        {"turned 180, a unit below", 180, kBx, kBy + 17, 1},
        {"turned 180, a unit on top", 180, kBx, kBy - 19, 0},
        {"turned 270, a unit to the right", 270, kBx + 17, kBy, 1},
    };
    PuzzleRoom p;
    p.Start();
    p.room.Frames(1);
    ASSERT_EQ(p.room.Get(p.button, "triggerActive"), 0);
    for (const Case& c : cases) {
        p.room.Set(p.button, "image_angle", c.angle);
        p.Move(p.presser, c.x, c.y);
        p.room.Run(p.button, qbl_Script_scTriggerButtonStep);
        EXPECT_EQ(p.room.Get(p.button, "triggerActive"), c.pressed) << c.what;
        EXPECT_EQ(p.room.Get(p.button, "image_index"), c.pressed) << c.what;
    }
}

// Steps 1 to 8 with the block on the button in steps 2, 3, 5, 7 and 8: one
// sound per change, none while it stays.
TEST(FloorButton, PressAndReleaseSoundsPlayOncePerChange) {
    const bool on[] = {false, true, true, false, true, false, true, true};
    const std::vector<std::vector<std::string>> heard = {
        {}, {"soButton_Press"}, {}, {"soButton_Unpress"}, {"soButton_Press"}, {"soButton_Unpress"}, {"soButton_Press"}, {}};
    PuzzleRoom p;
    p.Start();
    for (size_t step = 0; step < std::size(on); ++step) {
        if (on[step]) {
            p.Press();
        } else {
            p.Release();
        }
        p.room.Frames(1);
        EXPECT_EQ(p.Played(game_test::kButtonSounds), heard[step]) << "step " << step + 1;
        EXPECT_EQ(p.room.Get(p.button, "triggerActive"), on[step] ? 1 : 0) << "step " << step + 1;
        EXPECT_EQ(p.room.Get(p.button, "image_index"), on[step] ? 1 : 0) << "step " << step + 1;
    }
    // The voices of the last press and the last release.
    EXPECT_EQ(p.room.Get(p.button, "soPress"), p.LastVoice("soButton_Press"));
    EXPECT_EQ(p.room.Get(p.button, "soUnpress"), p.LastVoice("soButton_Unpress"));
    EXPECT_NE(p.LastVoice("soButton_Press"), p.LastVoice("soButton_Unpress"));
}

TEST(FloorButton, CreateAndTheFirstStepChooseTheLookOnceAndTurnTheShadow) {
    struct Case {
        double design;
        const char* sprite;
    } cases[] = {{0, "sButton"}, {1, "sButtonGrass"}, {2, "sButtonLibrary"}, {3, "sButtonLibrary"}, {7, "sButton"}};
    for (const Case& c : cases) {
        PuzzleRoom p;
        p.room.Preset("roomDesign", 1);
        p.Start();
        const struct {
            const char* name;
            double value;
        } made[] = {{"triggerActive", 0}, {"soPress", -1}, {"soUnpress", -1}, {"image_speed", 0},
                    {"phyMaterial", 0},   {"init", 0},     {"myDesign", 1},   {"fallOff", 256}};
        for (const auto& m : made) EXPECT_EQ(p.room.Get(p.button, m.name), m.value) << m.name;
        EXPECT_FALSE(p.room.IsSet(p.button, "node")) << "no emitter before the first step";
        // As creation code would: a design of its own and a wider falloff.
        p.room.Set(p.button, "myDesign", c.design);
        p.room.Set(p.button, "fallOff", 800);
        p.room.Set(p.button, "image_angle", 90);
        p.room.Frames(1);
        EXPECT_EQ(p.room.Get(p.button, "sprite_index"), Sprite(c.sprite)) << c.design;
        EXPECT_EQ(p.room.Get(p.button, "init"), 1);
        EXPECT_EQ(p.room.Get(p.button, "falloffReference"), 96);
        EXPECT_EQ(p.room.Get(p.button, "falloffMax"), 800);
        EXPECT_EQ(p.room.Get(p.button, "falloffFactor"), 1);
        EXPECT_EQ(p.room.Get(p.button, "shadowRot"), 90);
        p.room.Set(p.button, "myDesign", 0);
        p.room.Frames(1);
        EXPECT_EQ(p.room.Get(p.button, "sprite_index"), Sprite(c.sprite)) << "chosen once";
    }
}

TEST(FloorButton, TheDebugViewShowsTheEmitterOnlyWhileNodesAreShown) {
    for (const double show : {0.0, 1.0}) {
        GameRoom room;
        const int32_t button = room.Place("oTriggerButton", kBx, kBy);
        room.Start();
        room.SetGlobal("showNodes", show);
        room.Set(button, "node", 3);
        BuiltinRecorder draws({"draw_self", "draw_set_colour", "draw_circle", "draw_text", "audio_emitter_get_x",
                               "audio_emitter_get_y"});
        draws.Answer("audio_emitter_get_x", [](const BuiltinCall&) { return 150; });
        draws.Answer("audio_emitter_get_y", [](const BuiltinCall&) { return 250; });
        qbl_Object_oTriggerButton_Draw_0(room.Instance(button), room.Instance(button));
        std::vector<std::string> names;
        for (const BuiltinCall& c : draws.Calls()) names.push_back(c.name);
        if (show == 0) {
            EXPECT_EQ(names, std::vector<std::string>{"draw_self"});
            continue;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"draw_self", "draw_set_colour", "audio_emitter_get_x",
                                                   "audio_emitter_get_y", "draw_circle", "draw_circle", "draw_text",
                                                   "draw_set_colour"}));
        EXPECT_EQ(draws.Of("draw_set_colour")[0].args, std::vector<double>{65280});
        EXPECT_EQ(draws.Of("draw_set_colour")[1].args, std::vector<double>{16777215});
        EXPECT_EQ(draws.Of("audio_emitter_get_x")[0].args, std::vector<double>{3});
        EXPECT_EQ(draws.Of("draw_circle")[0].args, (std::vector<double>{150, 250, 16, 1}));
        EXPECT_EQ(draws.Of("draw_circle")[1].args, (std::vector<double>{150, 250, 64, 1}));
        EXPECT_EQ(draws.Of("draw_text")[0].args[0], 150);
        EXPECT_EQ(draws.Of("draw_text")[0].args[1], 250);
    }
}

// ---- on the loopback device ---------------------------------------------------

class ButtonSounds : public game_test::GameAudioTest {};

// The emitter is made in the first step before the press test, so a block
// placed on the button is heard at once, on the button's own emitter.
TEST_F(ButtonSounds, AUnitPlacedOnTheButtonPressesItInTheFirstStepWithThePressSound) {
    GameRoom room;
    for (int32_t x = 0; x < 320; x += 32) room.Place("oWall", x, PuzzleRoom::kFloor);
    const int32_t button = room.Place("oTriggerButton", kBx, kBy);
    room.Place("oControlBlock", kBx, PuzzleRoom::kOnButtonY);
    Start(room);
    room.Frames(1);
    EXPECT_EQ(room.Get(button, "triggerActive"), 1);
    EXPECT_EQ(room.Get(button, "image_index"), 1);
    const double voiceId = room.Get(button, "soPress");
    CAudioVoice* voice = Audio_GetVoice(static_cast<int32_t>(voiceId));
    ASSERT_NE(voice, nullptr) << voiceId;
    EXPECT_EQ(voice->soundId, GameRoom::SoundIndex("soButton_Press"));
    EXPECT_FALSE(voice->loop);
    EXPECT_EQ(voice->emitter, Audio_GetEmitter(static_cast<int32_t>(room.Get(button, "node"))));
    EXPECT_EQ(room.Get(button, "soUnpress"), -1);
}

}  // namespace
