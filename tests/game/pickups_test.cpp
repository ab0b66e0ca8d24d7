// The seven pickups in a play room (the player made at (100, 128), its mask
// 94..105 x 107..127): a touch sets the flag, stops the hum, plays the
// collect sound and removes the pickup before the frame is drawn; keys and
// artefacts show the camera's panel; a pickup whose flag is set goes in its
// first step undrawn. The wand brings in the main theme only in the wand
// room. The frames draw on the offscreen device, with the drawing builtins
// noted in place of the real ones.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/drawing_room.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "game/saved_play_room.h"
#include "runner/core/run_state.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr double kHum = 4242, kFarHum = 4343;

struct Member {
    const char* object;
    const char* flag;
    const char* sprite;
    const char* hum;
    const char* collect;
    bool panel;
    int nodeOffset;  // the node follows (x + this, y + this)
};
const Member kMembers[] = {
    {"oPickupWand", "hasWand", "sPickupWand360", "soWand_Loop", "soWand_Pickup", false, 8},
    {"oPickRedKey", "hasRedKey", "sRedKey", "soKey_Loop1", "soKey_Collect1", true, 0},
    {"oPickBlueKey", "hasBlueKey", "sBlueKey", "soKey_Loop_2", "soKey_Collect2", true, 0},
    {"oPickupGreenKey", "hasGreenKey", "sGreenKey", "soKey_Loop_3", "soKey_Collect3", true, 0},
    {"oPickupRedArtefact", "hasSkull", "sRedArtefact", "soSkull_Loop", "soSkull_Collect", true, 0},
    {"oPickupBlueArtefact", "hasBook", "sBlueArtefact", "soBook_Loop", "soBook_Collect", true, 0},
    {"oPickupGreenArtefact", "hasWateringCan", "sGreenArtefact", "soWateringCan_Loop", "soWateringCan_Collect", true, 0},
};

// A play room with a window, one pickup far from the player's spawn and,
// after it in the step order, one on it (the wand's 16 x 16 box and the
// others' 32 x 32 both meet the player's mask); the hums set to voices of
// the test's own, and the builtins of sound and drawing noted from then on,
// every emitter answering that it exists.
struct PickupRoom : game_test::SavedPlayRoom {
    PickupRoom(const Member& m, double flag)
        : SavedPlayRoom([&m](GameRoom& room) {
              game_test::PresetDisplayGlobals(room);
              room.Place(m.object, 400, 112);
              room.Place(m.object, 100, 112);
              room.BeforeFirstRoom([] {
                  qbl::SetGlobalText(qbl::v::saveName, "save.sav");
                  qbl::SetGlobalText(qbl::v::bufferName, "checkpoint");
                  ASSERT_TRUE(Runner_CreateWindow());
              });
          }) {
        for (CInstance* inst : LiveInstancesOf(m.object)) (inst->x > 200 ? far : near) = inst->id;
        p.room.SetGlobal(m.flag, flag);
        p.room.Set(near, "soHum", kHum);
        p.room.Set(far, "soHum", kFarHum);
        p.room.Set(near, "node", 71);  // and emitters of the test's own
        p.room.Set(far, "node", 72);
        calls = std::make_unique<BuiltinRecorder>(
            std::initializer_list<const char*>{"audio_stop_sound", "audio_play_sound", "audio_emitter_free",
                                               "audio_emitter_position", "audio_emitter_exists", "draw_sprite_ext"});
        calls->Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
    }
    ~PickupRoom() {
        calls.reset();
        game_test::ReleaseWindow();
    }
    size_t Count(const char* name, size_t arg, double value) {
        size_t n = 0;
        for (const BuiltinCall& c : calls->Of(name)) n += c.args.size() > arg && c.args[arg] == value;
        return n;
    }
    // The draws of the item (its own sprite) at x.
    size_t DrawsAt(const Member& m, double x) {
        size_t n = 0;
        for (const BuiltinCall& c : calls->Of("draw_sprite_ext")) {
            n += c.args[0] == GameRoom::SpriteIndex(m.sprite) && c.args[2] == x;
        }
        return n;
    }

    std::unique_ptr<BuiltinRecorder> calls;
    int32_t near = -1, far = -1;
};

// The camera's panel is set to 180 in the step and counted down once by the
// camera's own end step; the wand leaves it alone.
TEST(Pickups, ATouchedPickupSetsItsFlagStopsItsHumPlaysItsSoundAndIsGoneBeforeTheDraw) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.object);
        PickupRoom t(m, 0);
        GameRoom& room = t.p.room;
        const int32_t camera = t.Camera();
        room.Set(camera, "guiDisplayTicks", 17);  // already showing
        room.Frames(1);
        EXPECT_EQ(room.Global(m.flag), 1);
        EXPECT_FALSE(t.Exists(t.near));
        EXPECT_TRUE(t.Exists(t.far));
        EXPECT_EQ(t.Count("audio_stop_sound", 0, kHum), 2u) << "by the pick-up and again by the destroy event";
        EXPECT_EQ(t.Count("audio_stop_sound", 0, kFarHum), 0u);
        const double collect = GameRoom::SoundIndex(m.collect);
        ASSERT_EQ(t.Count("audio_play_sound", 0, collect), 1u);
        for (const BuiltinCall& c : t.calls->Of("audio_play_sound")) {
            if (c.args[0] == collect) {
                EXPECT_EQ(c.args, (std::vector<double>{collect, 5, 0}));
            }
        }
        EXPECT_EQ(t.DrawsAt(m, 100), 0u) << "gone before the draw";
        EXPECT_EQ(t.DrawsAt(m, 400), 1u) << "the far one is drawn";
        EXPECT_EQ(room.Get(camera, "guiDisplayTicks"), m.panel ? 179 : 16);
        // The far one, which stepped first, goes in the next step, its flag now set, without a sound.
        t.calls->Clear();
        room.Frames(1);
        EXPECT_FALSE(t.Exists(t.far));
        EXPECT_EQ(t.DrawsAt(m, 400), 0u);
        EXPECT_EQ(t.Count("audio_play_sound", 0, collect), 0u);
    }
}

// The flag set before the first step: both go in it, undrawn, their hums
// stopped and nodes freed by the destroy event; no sound, no panel.
TEST(Pickups, WithItsFlagSetAPickupGoesInItsFirstStepAndIsNeverDrawn) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.object);
        PickupRoom t(m, 1);
        GameRoom& room = t.p.room;
        const double nearNode = room.Get(t.near, "node"), farNode = room.Get(t.far, "node");
        room.Frames(1);
        EXPECT_FALSE(t.Exists(t.near));
        EXPECT_FALSE(t.Exists(t.far));
        EXPECT_EQ(t.DrawsAt(m, 100) + t.DrawsAt(m, 400), 0u);
        EXPECT_EQ(t.Count("audio_stop_sound", 0, kHum), 1u);
        EXPECT_EQ(t.Count("audio_stop_sound", 0, kFarHum), 1u);
        EXPECT_EQ(t.Count("audio_emitter_free", 0, nearNode), 1u);
        EXPECT_EQ(t.Count("audio_emitter_free", 0, farNode), 1u);
        EXPECT_EQ(t.Count("audio_play_sound", 0, GameRoom::SoundIndex(m.collect)), 0u);
        EXPECT_EQ(room.Get(t.Camera(), "guiDisplayTicks"), 0);
    }
}

// Untouched: the node follows (x, y), the wand's (x + 8, y + 8); the item
// bobs 4 pixels (round(y + 4 sin(ticker / 50))) over the glow, drawn
// additively in blending state with a frame of random(2), tinted (60, 40,
// 20); the frame of the item is animIndex, which grows by 0.125 (the wand)
// or 0.2 a step.
TEST(Pickups, AnUntouchedPickupBobsOverItsGlowAndItsNodeFollowsIt) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.object);
        PickupRoom t(m, 0);
        GameRoom& room = t.p.room;
        room.SetGlobal(m.flag, 0);
        room.Set(t.near, "x", 300);  // out of reach
        // The steps are what this reads (the draw is run by hand below):
        // the room's own draws, the costly part, are left out.
        g_Run.drawEvents = false;
        room.Frames(78);
        t.calls->Clear();
        room.Frames(1);
        g_Run.drawEvents = true;
        const double speed = std::string(m.object) == "oPickupWand" ? 0.125 : 0.2;
        EXPECT_EQ(room.Get(t.far, "ticker"), 79);
        EXPECT_NEAR(room.Get(t.far, "animIndex"), 79 * speed, 1e-9);
        // The emitter moved in the last step: the pickups' to their points
        // (400 and 300 across), the player's to its own.
        std::vector<std::vector<double>> moves;
        for (const BuiltinCall& c : t.calls->Of("audio_emitter_position")) {
            moves.push_back({c.args[1], c.args[2]});
        }
        const double off = m.nodeOffset;
        EXPECT_EQ(moves, (std::vector<std::vector<double>>{{400 + off, 112 + off}, {300 + off, 112 + off}, {100, 128}}));
        t.calls.reset();
        BuiltinRecorder draws({"draw_sprite_ext", "draw_set_blend_mode", "draw_enable_alphablend", "draw_set_alpha_test",
                               "random"});
        draws.Answer("random", [](const BuiltinCall&) { return 1.7; });
        const int32_t far = t.far;
        CInstance* inst = room.Instance(far);
        const std::string object = m.object;
#define QBL_DRAW_OF(name) \
    if (object == #name) qbl_Object_##name##_Draw_0(inst, inst);
        QBL_DRAW_OF(oPickupWand)
        QBL_DRAW_OF(oPickRedKey)
        QBL_DRAW_OF(oPickBlueKey)
        QBL_DRAW_OF(oPickupGreenKey)
        QBL_DRAW_OF(oPickupRedArtefact)
        QBL_DRAW_OF(oPickupBlueArtefact)
        QBL_DRAW_OF(oPickupGreenArtefact)
#undef QBL_DRAW_OF
        const double bobY = std::nearbyint(112 + std::sin(79.0 / 50) * 4);  // 116
        const double tint = 60 + 40 * 256 + 20 * 65536;
        const std::vector<BuiltinCall> expected = {
            {"draw_enable_alphablend", {1}},
            {"draw_set_alpha_test", {0}},
            {"draw_set_blend_mode", {1}},
            {"random", {2}},
            {"draw_sprite_ext", {double(GameRoom::SpriteIndex("sPickupGlow")), 1, 400, bobY, 1, 1, 0, tint, 1}},
            {"draw_set_blend_mode", {0}},
            {"draw_enable_alphablend", {0}},
            {"draw_set_alpha_test", {1}},
            {"draw_sprite_ext", {double(GameRoom::SpriteIndex(m.sprite)), room.Get(far, "animIndex"), 400, bobY, 1, 1, 0,
                                 16777215, 1}},
        };
        ASSERT_EQ(draws.Calls().size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(draws.Calls()[n].name, expected[n].name) << n;
            EXPECT_EQ(draws.Calls()[n].args, expected[n].args) << n << " " << expected[n].name;
        }
    }
}

// The wand's music step, its step event alone on a wand touching a placed
// player, with oMusic's room flag and the main theme's voice as each case
// gives them: outside the wand room nothing of the music changes; inside,
// the gain goes to 1, inMain to 1 and the voice is rewound, or, with none
// playing, the theme is started looping and its voice kept.
TEST(PickupWand, OnlyInTheWandRoomTheWandBringsInTheMainTheme) {
    struct Case {
        const char* what;
        double inWandRoom, voice;
        bool rewound, started;
    } cases[] = {{"outside the wand room", 0, 555, false, false},
                 {"in it, the theme playing", 1, 555, true, false},
                 {"in it, no theme", 1, 0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRoom room;
        for (const char* zero : {"debugMode", "inputMethod", "didDoor", "hasRedKey", "hasBlueKey", "hasGreenKey"}) {
            room.Preset(zero, 0);
        }
        room.Preset("trackMain", c.voice);
        room.Preset("trackMainGAIN", 0.25);
        const int32_t music = room.Place("oMusic", 0, 0);
        room.Place("oPlayer", 100, 128);
        const int32_t wand = room.Place("oPickupWand", 100, 112);
        room.Start();
        room.Set(music, "inWandRoom", c.inWandRoom);
        room.Set(music, "inMain", 0);
        room.Set(wand, "soHum", kHum);
        BuiltinRecorder calls({"audio_play_sound", "audio_sound_set_track_position", "audio_stop_sound"});
        calls.Answer("audio_play_sound", [](const BuiltinCall&) { return 9090; });
        qbl_Object_oPickupWand_Step_0(room.Instance(wand), room.Instance(wand));
        EXPECT_EQ(room.Global("hasWand"), 1);
        const double theme = GameRoom::SoundIndex("musMainTheme");
        std::vector<BuiltinCall> expected = {{"audio_stop_sound", {kHum}},
                                             {"audio_play_sound", {double(GameRoom::SoundIndex("soWand_Pickup")), 5, 0}}};
        if (c.rewound) expected.push_back({"audio_sound_set_track_position", {c.voice, 0}});
        if (c.started) expected.push_back({"audio_play_sound", {theme, 5, 1}});
        expected.push_back({"audio_stop_sound", {kHum}});  // the destroy event's
        ASSERT_EQ(calls.Calls().size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(calls.Calls()[n].name, expected[n].name) << n;
            EXPECT_EQ(calls.Calls()[n].args, expected[n].args) << n;
        }
        EXPECT_EQ(room.Global("trackMainGAIN"), c.inWandRoom ? 1 : 0.25);
        EXPECT_EQ(room.Global("trackMain"), c.started ? 9090 : c.voice);
        EXPECT_EQ(room.Get(music, "inMain"), c.inWandRoom);
    }
}

// Without a camera (and without oMusic) a key is still taken: no panel to
// show, and no error.
TEST(PickupWand, AKeyOrTheWandIsTakenWithoutACameraOrMusic) {
    for (const char* object : {"oPickRedKey", "oPickupWand"}) {
        SCOPED_TRACE(object);
        GameRoom room;
        for (const char* zero : {"debugMode", "inputMethod", "didDoor", "hasRedKey", "hasBlueKey", "hasGreenKey"}) {
            room.Preset(zero, 0);
        }
        for (int x = 0; x < 640; x += 32) room.Place("oWall", x, 128);
        room.Place("oPlayer", 100, 128);
        const int32_t pickup = room.Place(object, 100, 112);
        room.Start();
        room.Frames(1);
        EXPECT_EQ(room.Global(std::string(object) == "oPickRedKey" ? "hasRedKey" : "hasWand"), 1);
        EXPECT_EQ(room.Instance(pickup), nullptr);
    }
}

}  // namespace
