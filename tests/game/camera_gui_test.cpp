// The in-game GUI the camera draws, run directly on the camera of a play
// room: its calls, in order, with a recorder in place of the surface and
// drawing builtins (the surface answered as existing), for given globals;
// and a lost surface.
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/run/startup.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::PlayRoom;

constexpr double kWhite = 0xFFFFFF;
constexpr double kSurface = 7;

double Sprite(const char* name) { return GameRoom::SpriteIndex(name); }

// The globals and the camera's and controller's values the GUI reads, all
// quiet: keyboard, nothing held, nothing counted, slid in.
struct Globals {
    double inputMethod = 0, bunnyCount = 0, secretCount = 0, secretGot = 0;
    double red = 0, blue = 0, green = 0, skull = 0, book = 0, can = 0;
    double canRestart = 1, held = 0, gradient = 0;
    double slide = 0, keyIndex = 0;
};

struct GuiRoom {
    // With a window on the offscreen driver, made before the file is read so
    // that its texture pages reach the device.
    explicit GuiRoom(bool window = false) : window(window) {
        if (window) {
            g_Launch.headless = true;
            EXPECT_TRUE(Runner_CreateWindow());
        }
        p.room.Start();
        camera = int32_t(p.room.Global("cameraObject"));
    }
    void Set(const Globals& g) {
        GameRoom& room = p.room;
        const struct {
            const char* name;
            double value;
        } globals[] = {{"surfGUI", kSurface},       {"inputMethod", g.inputMethod}, {"bunnyCount", g.bunnyCount},
                       {"secretCount", g.secretCount}, {"secretGot", g.secretGot}, {"hasRedKey", g.red},
                       {"hasBlueKey", g.blue},      {"hasGreenKey", g.green},     {"hasSkull", g.skull},
                       {"hasBook", g.book},         {"hasWateringCan", g.can}};
        for (const auto& v : globals) room.SetGlobal(v.name, v.value);
        room.Set(p.controller, "canRestart", g.canRestart);
        room.Set(p.controller, "cButRestart", g.held);
        room.Set(p.controller, "restartGradient", g.gradient);
        room.Set(camera, "guiSlide", g.slide);
        room.Set(camera, "keyAnimIndex", g.keyIndex);
    }
    // The drawing calls of one run, the surface answered as existing.
    std::vector<BuiltinCall> Draw() {
        BuiltinRecorder r{"surface_exists",  "surface_set_target", "surface_reset_target",   "draw_sprite",
                          "draw_sprite_ext", "draw_sprite_part",   "draw_enable_alphablend", "draw_set_alpha_test"};
        r.Answer("surface_exists", [](const BuiltinCall& c) { return c.args[0] == kSurface ? 1 : 0; });
        p.room.Run(camera, qbl_Script_scCameraGUI);
        return r.Calls();
    }
    ~GuiRoom() {
        if (!window) return;
        GR_D3D_Release();
        GR_Window_Destroy();
        g_Launch.headless = false;
    }
    const bool window;
    PlayRoom p;
    int32_t camera = -1;
};

BuiltinCall Ext(const char* sprite, double image, double x, double y) {
    return {"draw_sprite_ext", {Sprite(sprite), image, x, y, 1, 1, 0, kWhite, 1}};
}

// The whole sequence for one set of values: the prompt at rest, the bunny
// line (icon, 3, separator, 8), the empty slots, the secrets (0, 7,
// separator, 2, 6) and the eye, between the target and alpha switches.
TEST(CameraGui, DrawsThePromptCountersSlotsAndEyeInOrder) {
    GuiRoom g;
    Globals v;
    v.inputMethod = 2;
    v.bunnyCount = 3;
    v.secretCount = 7;
    v.secretGot = 1;
    g.Set(v);
    const std::vector<BuiltinCall> expected = {
        {"surface_exists", {kSurface}},
        {"surface_set_target", {kSurface}},
        {"draw_enable_alphablend", {1}},
        {"draw_set_alpha_test", {0}},
        {"draw_sprite", {Sprite("sRestart"), 6, 656, 4}},
        Ext("sGUIBunnyCounter", 8, 617, 310),
        Ext("sGUIBunnyCounter", 10, 602, 310),
        Ext("sGUIBunnyCounter", 3, 587, 310),
        Ext("sGUIBunnyCounter", 11, 568, 310),
        Ext("sKeyPlaceHolder", 0, 16, 341),
        Ext("sKeyPlaceHolder", 0, 40, 341),
        Ext("sKeyPlaceHolder", 0, 64, 341),
        Ext("sGUIBunnyCounter", 6, 617, 333),
        Ext("sGUIBunnyCounter", 2, 602, 333),
        Ext("sGUIBunnyCounter", 10, 587, 333),
        Ext("sGUIBunnyCounter", 7, 572, 333),
        Ext("sGUIBunnyCounter", 0, 557, 333),
        {"draw_sprite", {Sprite("sWallEyeSecretGUI"), 1, 544, 343}},
        {"draw_enable_alphablend", {0}},
        {"draw_set_alpha_test", {1}},
        {"surface_reset_target", {}},
    };
    const std::vector<BuiltinCall> calls = g.Draw();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(calls[n].name, expected[n].name) << n;
        EXPECT_EQ(calls[n].args, expected[n].args) << n << " " << expected[n].name;
    }
    EXPECT_EQ(g.p.room.Get(g.camera, "keyAnimIndex"), 0.25) << "the key animation's step";
}

// The calls of one sprite, from a run's calls.
std::vector<BuiltinCall> OfSprite(const std::vector<BuiltinCall>& calls, const char* sprite) {
    std::vector<BuiltinCall> out;
    for (const BuiltinCall& c : calls) {
        if (c.name.rfind("draw_sprite", 0) == 0 && c.args[0] == Sprite(sprite)) out.push_back(c);
    }
    return out;
}

// Held: the held prompt, then the fill's part 127 x gradient wide from its
// left edge at 529 (the draw cuts it to the sprite); not allowed: no prompt.
TEST(CameraGui, TheRestartPromptByHoldAndInputMethod) {
    struct Case {
        const char* what;
        double method, canRestart, held, gradient;
        std::vector<BuiltinCall> prompt;
    };
    const double s = Sprite("sRestart");
    const Case cases[] = {
        {"keyboard at rest", 0, 1, 0, 0, {{"draw_sprite", {s, 0, 656, 4}}}},
        {"xbox at rest", 1, 1, 0, 0, {{"draw_sprite", {s, 3, 656, 4}}}},
        {"keyboard held half way", 0, 1, 1, 0.5,
         {{"draw_sprite", {s, 1, 656, 4}}, {"draw_sprite_part", {s, 2, 0, 0, 63.5, 25, 529, 4}}}},
        {"ps4 held through", 2, 1, 1, 1,
         {{"draw_sprite", {s, 7, 656, 4}}, {"draw_sprite_part", {s, 8, 0, 0, 127, 25, 529, 4}}}},
        {"no restart", 0, 0, 1, 0.5, {}},
    };
    for (const Case& c : cases) {
        GuiRoom g;
        Globals v;
        v.inputMethod = c.method;
        v.canRestart = c.canRestart;
        v.held = c.held;
        v.gradient = c.gradient;
        g.Set(v);
        const std::vector<BuiltinCall> prompt = OfSprite(g.Draw(), "sRestart");
        ASSERT_EQ(prompt.size(), c.prompt.size()) << c.what;
        for (size_t n = 0; n < prompt.size(); ++n) {
            EXPECT_EQ(prompt[n].name, c.prompt[n].name) << c.what;
            EXPECT_EQ(prompt[n].args, c.prompt[n].args) << c.what;
        }
    }
}

// A slot shows its key while held and its artefact once held, key or not,
// at the key animation's frame (truncated, after this frame's step).
TEST(CameraGui, AnArtefactReplacesItsKeyInTheSlot) {
    struct Case {
        const char* what;
        Globals held;
        std::vector<BuiltinCall> shown;
    };
    auto with = [](auto change) {
        Globals g;
        g.keyIndex = 2.8;  // 3.05 after the step: frame 3
        change(g);
        return g;
    };
    const Case cases[] = {
        {"none", with([](Globals&) {}), {}},
        {"red key", with([](Globals& g) { g.red = 1; }), {Ext("sRedKey", 3, 16, 341)}},
        {"red artefact alone", with([](Globals& g) { g.skull = 1; }), {Ext("sRedArtefact", 3, 16, 341)}},
        {"red both", with([](Globals& g) { g.red = 1, g.skull = 1; }), {Ext("sRedArtefact", 3, 16, 341)}},
        {"blue key, green both",
         with([](Globals& g) { g.blue = 1, g.green = 1, g.can = 1; }),
         {Ext("sBlueKey", 3, 40, 341), Ext("sGreenArtefact", 3, 64, 341)}},
        {"book, green key", with([](Globals& g) { g.book = 1, g.green = 1; }),
         {Ext("sBlueArtefact", 3, 40, 341), Ext("sGreenKey", 3, 64, 341)}},
    };
    const char* const keys[] = {"sRedKey", "sBlueKey", "sGreenKey", "sRedArtefact", "sBlueArtefact", "sGreenArtefact"};
    for (const Case& c : cases) {
        GuiRoom g;
        g.Set(c.held);
        const std::vector<BuiltinCall> calls = g.Draw();
        std::vector<BuiltinCall> shown;
        for (const BuiltinCall& call : calls) {
            for (const char* k : keys) {
                if (call.args.size() > 0 && call.args[0] == Sprite(k)) shown.push_back(call);
            }
        }
        ASSERT_EQ(shown.size(), c.shown.size()) << c.what;
        for (size_t n = 0; n < shown.size(); ++n) EXPECT_EQ(shown[n].args, c.shown[n].args) << c.what;
    }
}

// Secrets as tens and ones; with the slide at 128 the bunny line starts at
// x >= 696 (the secrets' tens at 685) and the slots end at x <= -56, so that
// with their origins at their centres both lie off the 640-pixel surface.
TEST(CameraGui, SecretDigitsAndTheSlidOutPlaces) {
    GuiRoom g;
    Globals v;
    v.secretCount = 12;
    v.bunnyCount = 8;
    v.red = v.blue = v.green = 1;
    v.slide = 128;
    g.Set(v);
    const std::vector<BuiltinCall> calls = g.Draw();
    const std::vector<BuiltinCall> digits = OfSprite(calls, "sGUIBunnyCounter");
    ASSERT_EQ(digits.size(), 9u);
    EXPECT_EQ(digits[7].args[1], 2) << "ones";
    EXPECT_EQ(digits[8].args[1], 1) << "tens";
    for (size_t n = 0; n < 4; ++n) EXPECT_GE(digits[n].args[2], 696) << "the bunny line";
    for (const BuiltinCall& c : digits) EXPECT_GE(c.args[2], 640) << "every counter";
    EXPECT_EQ(digits[3].args[2], 632 + 128 - 64);
    EXPECT_EQ(digits[8].args[2], 632 + 128 - 75);
    const std::vector<BuiltinCall> eye = OfSprite(calls, "sWallEyeSecretGUI");
    ASSERT_EQ(eye.size(), 1u);
    EXPECT_GE(eye[0].args[2] - 10, 640) << "the eye's left edge";
    int slots = 0;
    for (const char* s : {"sKeyPlaceHolder", "sRedKey", "sBlueKey", "sGreenKey"}) {
        for (const BuiltinCall& c : OfSprite(calls, s)) {
            EXPECT_LE(c.args[2], -56) << s;
            EXPECT_LT(c.args[2] + 16, 0) << s << ": its right edge";
            ++slots;
        }
    }
    EXPECT_EQ(slots, 6);
    // The prompt stays.
    EXPECT_EQ(OfSprite(calls, "sRestart")[0].args[2], 656);
}

// Drawn on a real GUI surface: the held prompt's fill is revealed from its
// left edge at 529 for 127 x gradient pixels, and at a full hold the part
// asked for (127 wide) is cut to the sprite's 102, so nothing lies past
// column 630. Row 15 is inside the sprite (rows 4 to 28), clear of its marks.
TEST(CameraGui, OnTheSurfaceTheFillIsRevealedAndCutToTheSprite) {
    double fill = -1, prompt = -1;
    for (double gradient : {1.0, 0.5}) {
        GuiRoom g(true);
        Globals v;
        v.held = 1;
        v.gradient = gradient;
        g.Set(v);
        GameRoom& room = g.p.room;
        const double surface = CallByName(room, g.camera, "surface_create", {640, 360});
        CallByName(room, g.camera, "surface_set_target", {surface});
        CallByName(room, g.camera, "draw_clear_alpha", {0, 0});
        CallByName(room, g.camera, "surface_reset_target", {});
        room.SetGlobal("surfGUI", surface);
        room.Run(g.camera, qbl_Script_scCameraGUI);
        auto pixel = [&](int x) { return CallByName(room, g.camera, "surface_getpixel", {surface, double(x), 15}); };
        if (gradient == 1) {
            fill = pixel(560);
            EXPECT_NE(fill, 0);
            EXPECT_EQ(pixel(625), fill);
            EXPECT_EQ(pixel(631), 0) << "past the sprite's right edge";
            EXPECT_EQ(pixel(640 - 1), 0);
        } else {
            EXPECT_EQ(pixel(560), fill) << "inside the half revealed";
            prompt = pixel(610);
            EXPECT_NE(prompt, fill) << "the held prompt beyond it";
            EXPECT_NE(prompt, 0);
        }
    }
}

// A GUI surface that is gone: nothing is drawn, the target is not changed,
// and no error is raised.
TEST(CameraGui, ALostSurfaceDrawsNothing) {
    GuiRoom g;
    g.Set({});
    g.p.room.SetGlobal("surfGUI", 12345);
    BuiltinRecorder r{"surface_set_target", "surface_reset_target", "draw_sprite", "draw_sprite_ext",
                      "draw_sprite_part", "draw_enable_alphablend", "draw_set_alpha_test"};
    ErrorReport_SetOccurred(false);
    g.p.room.Run(g.camera, qbl_Script_scCameraGUI);
    EXPECT_TRUE(r.Calls().empty());
    EXPECT_FALSE(ErrorReport_Occurred());
    EXPECT_EQ(g.p.room.Get(g.camera, "keyAnimIndex"), 0);
}

}  // namespace
