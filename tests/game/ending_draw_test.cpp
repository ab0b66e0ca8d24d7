// The ending's drawing, run on the cutscene at chosen ticks: its calls noted
// by a recorder (the order of the scene, the rope, the results' icons), and
// its surfaces read back from the offscreen device (the credit surface, the
// outline on the GUI surface, the white flash).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/play_room.h"
#include "game/surface_pixels.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/surface.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::GameRoom;
using game_test::SurfacePixels;

constexpr double kWhite = 16777215;

class EndingDraw : public game_test::SpriteDrawingRoom {
protected:
    void Begin(double bunnies = 3, double eyes = 2) {
        room.Name("rmEnding");
        game_test::PresetSetUpGlobals(room, 0, 0);
        room.Preset("bunnyCount", bunnies);
        room.Preset("secretCount", eyes);
        room.Preset("hasBook", 1);
        room.Preset("inputMethod", 0);
        cutscene = room.Place("oEndingCutscene", 0, 0);
        room.Start();
        gui = Call(cutscene, "surface_create", {640, 360});
        room.SetGlobal("surfGUI", gui);
    }
    void Step(double tick) {
        room.Set(cutscene, "tick", tick);
        room.Run(cutscene, qbl_Script_scEndingStep);
    }
    // The drawing at a tick, onto a 320 x 180 target standing for the room's image.
    std::vector<BuiltinCall> Drawn(double tick, std::initializer_list<const char*> names) {
        room.Set(cutscene, "tick", tick);
        BuiltinRecorder draws(names);
        room.Run(cutscene, qbl_Script_scEndingDraw);
        return draws.Calls();
    }
    int32_t cutscene = -1;
    double gui = -1;
};

double Sprite(const char* name) { return GameRoom::SpriteIndex(name); }

// The player is behind the well up to the jump's tick and in front of it,
// with its own facing, from the next.
TEST_F(EndingDraw, ThePlayerGoesInFrontOfTheWellAfterTheJump) {
    Begin();
    Step(120);
    const auto player = static_cast<int32_t>(room.Get(cutscene, "endWitchInst"));
    ASSERT_GT(player, 0);
    room.Set(player, "image_xscale", -1);
    for (const double tick : {698.0, 699.0}) {
        const auto calls = Drawn(tick, {"draw_sprite", "draw_sprite_ext"});
        int well = -1, figure = -1;
        double xscale = 0;
        for (size_t n = 0; n < calls.size(); ++n) {
            const BuiltinCall& c = calls[n];
            if (c.name == "draw_sprite" && c.args.at(0) == Sprite("sEndWell")) well = int(n);
            if (c.name == "draw_sprite_ext" && c.args.at(0) == Sprite("sPlayer_Aim")) {
                figure = int(n);
                xscale = c.args.at(4);
                EXPECT_EQ(c.args.at(2), 160);
                EXPECT_EQ(c.args.at(3), 180 - room.Get(cutscene, "cameraOffset"));
            }
        }
        ASSERT_GE(well, 0);
        ASSERT_GE(figure, 0);
        EXPECT_EQ(figure < well, tick == 698) << tick;
        EXPECT_EQ(xscale, tick == 698 ? 1 : -1) << tick;
    }
}

// Before the actors the empty rope hangs down to scene height 148, one
// segment every 16 pixels up to the stop line.
TEST_F(EndingDraw, BeforeTheActorsTheEmptyRopeHangsToHeight148) {
    Begin();
    const auto calls = Drawn(50, {"draw_sprite"});
    std::vector<double> ropes;
    for (const BuiltinCall& c : calls) {
        if (c.args.at(0) == Sprite("sRope")) {
            EXPECT_EQ(c.args.at(2), 160);
            ropes.push_back(c.args.at(3));
        }
    }
    // c = 120: from round(148 - 120) = 28 while above -16 - 120.
    std::vector<double> expected;
    for (double y = 28; y > -136; y -= 16) expected.push_back(y);
    EXPECT_EQ(ropes, expected);
}

// Eight bunny icons, one lit per bunny caught, and twenty-six eyes, one lit
// per eye found; an icon whose time has not come is drawn with no alpha.
TEST_F(EndingDraw, TheResultsLightOneIconPerFind) {
    Begin(3, 2);
    const double bunnies = room.Get(cutscene, "tickResultsBunnies"), eyes = room.Get(cutscene, "tickResultsEyes");
    const double tick = eyes + 45;
    const auto calls = Drawn(tick, {"draw_sprite_ext", "draw_text"});
    std::vector<double> bunnyTints, eyeTints, eyeAlphas, artefactTints;
    for (const BuiltinCall& c : calls) {
        if (c.name != "draw_sprite_ext") continue;
        const double s = c.args.at(0);
        if (s == Sprite("sBunny")) {
            bunnyTints.push_back(c.args.at(7));
            EXPECT_EQ(c.args.at(3), 152);
            EXPECT_EQ(c.args.at(8), (tick - (bunnies + 20 * (bunnyTints.size() - 1))) / 30);
        }
        if (s == Sprite("sWallEyeSecretGUI")) {
            eyeTints.push_back(c.args.at(7));
            eyeAlphas.push_back(c.args.at(8));
        }
        for (const char* a : {"sRedArtefact", "sGreenArtefact", "sBlueArtefact"}) {
            if (s == Sprite(a)) artefactTints.push_back(c.args.at(7));
        }
    }
    EXPECT_EQ(bunnyTints, (std::vector<double>{kWhite, kWhite, kWhite, 0, 0, 0, 0, 0}));
    EXPECT_EQ(artefactTints, (std::vector<double>{0, 0, kWhite})) << "the skull, the can, the book";
    ASSERT_EQ(eyeTints.size(), 26u);
    EXPECT_EQ(std::count(eyeTints.begin(), eyeTints.end(), kWhite), 2);
    EXPECT_EQ(eyeTints[0], kWhite);
    EXPECT_EQ(eyeTints[1], kWhite);
    EXPECT_EQ(eyeAlphas[0], 0.5) << "the first eye, 15 steps into its fade";
    EXPECT_LT(eyeAlphas[2], 0) << "not come yet";
}

// The results as drawn: the bunny row at y 152 stands clear of the captions
// (the "ARTEFACTS" caption at 173 right below it) and its icons of one
// another. Icon k is what changes on the credit surface when the ending's
// bunnyCount goes from k to k + 1 (it turns from black to lit); the captions
// are everything else drawn there. The gap is wide enough that the white
// borders the outline pass gives both do not meet either.
TEST_F(EndingDraw, TheBunnyRowStandsClearOfTheCaptionsAndItsIconsOfOneAnother) {
    Begin(0, 0);
    // The artefacts' caption whole, its icons not come yet; the bunnies long since whole.
    const double tick = room.Get(cutscene, "tickResultsArtefacts") + 30;
    auto drawn = [&](double bunnies) {
        room.Set(cutscene, "bunnyCount", bunnies);
        room.Set(cutscene, "tick", tick);
        const bool scene = GR_D3D_BeginScene();
        const double image = Call(cutscene, "surface_create", {320, 180});
        Call(cutscene, "surface_set_target", {image});
        room.Run(cutscene, qbl_Script_scEndingDraw);
        Call(cutscene, "surface_reset_target");
        Call(cutscene, "surface_free", {image});
        if (scene) GR_D3D_EndScene();
        return SurfacePixels(room.Get(cutscene, "creditSurf"));
    };
    std::vector<SurfacePixels> counts;
    for (double n = 0; n <= 8; ++n) counts.push_back(drawn(n));
    const int w = counts[0].width, h = counts[0].height;
    struct Pixel {
        int x, y;
    };
    std::vector<std::vector<Pixel>> icons(8);
    std::vector<bool> bunny(size_t(w) * size_t(h), false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (size_t k = 0; k < 8; ++k) {
                if (counts[k].At(x, y) == counts[k + 1].At(x, y)) continue;
                icons[k].push_back({x, y});
                bunny[size_t(y) * size_t(w) + size_t(x)] = true;
            }
        }
    }
    std::vector<Pixel> captions;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!counts[0].Clear(x, y) && !bunny[size_t(y) * size_t(w) + size_t(x)]) captions.push_back({x, y});
        }
    }
    // Chebyshev distance between the nearest pixels of two sets.
    const auto gap = [](const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
        int best = 1 << 20;
        for (const Pixel& p : a) {
            for (const Pixel& q : b) best = std::min(best, std::max(std::abs(p.x - q.x), std::abs(p.y - q.y)));
        }
        return best;
    };
    ASSERT_GT(captions.size(), 200u) << "RESULTS, BUNNIES and ARTEFACTS";
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "icon " << k);
        ASSERT_GT(icons[k].size(), 60u) << "the icon shows";
        int left = w, top = h;
        for (const Pixel& p : icons[k]) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
        }
        EXPECT_GE(left, 252 + 20 * int(k)) << "in its own place";
        EXPECT_GE(top, 152);
        EXPECT_GE(gap(icons[k], captions), 6) << "the icon's ink and the captions', outlined, stay apart";
        if (k < 7) {
            EXPECT_GE(gap(icons[k], icons[k + 1]), 2) << "the icon and the next neither overlap nor touch";
        }
    }
}

// The credit surface is 640 x 360, made again at that size when lost; the
// credits drawn on it are outlined in white on the GUI surface; the white
// flash covers the scene at first and is gone once below 0.
TEST_F(EndingDraw, TheCreditsAreOutlinedOnTheGuiAndTheFlashCoversTheScene) {
    Begin();
    double credits = room.Get(cutscene, "creditSurf");
    EXPECT_EQ(SurfacePixels(credits).width, 640);
    Call(cutscene, "surface_free", {credits});
    room.Set(cutscene, "creditAlpha", 2);
    double flash = -1;
    auto draw = [&](double tick) {
        room.Set(cutscene, "tick", tick);
        const bool scene = GR_D3D_BeginScene();
        Clear(cutscene, gui, 0, 0);
        flash = Call(cutscene, "surface_create", {320, 180});
        Call(cutscene, "surface_set_target", {flash});
        Call(cutscene, "draw_clear_alpha", {0, 1});
        room.Run(cutscene, qbl_Script_scEndingDraw);
        Call(cutscene, "surface_reset_target");
        if (scene) GR_D3D_EndScene();
    };
    draw(3290);  // the middle of the first person credit's window
    credits = room.Get(cutscene, "creditSurf");
    const SurfacePixels text(credits), shown(gui);
    EXPECT_EQ(text.width, 640);
    EXPECT_EQ(text.height, 360);
    // Credit pixels show as they are; clear pixels near them turn white
    // through the outline shader, and nothing else does. (Its step is a
    // 640th of the texture's width, and a 640-wide surface has a wider
    // power-of-two texture here: the border is not checked texel by texel.)
    const uint32_t creditColour = 0xFFDE5C85u;
    auto nearOpaque = [&text](int x, int y, int reach) {
        for (int dx = -reach; dx <= reach; ++dx) {
            for (int dy = -reach; dy <= reach; ++dy) {
                if (text.Alpha(x + dx, y + dy) == 255) return true;
            }
        }
        return false;
    };
    int lit = 0, outlined = 0;
    for (int y = 100; y < 220; ++y) {
        for (int x = 4; x < 636; ++x) {
            if (text.At(x, y) == creditColour) {
                ++lit;
                EXPECT_EQ(shown.At(x, y), creditColour) << x << ", " << y;
            } else if (text.Clear(x, y) && shown.At(x, y) == 0xFFFFFFFFu) {
                ++outlined;
                EXPECT_TRUE(nearOpaque(x, y, 4)) << "white far from the credits at " << x << ", " << y;
            } else if (text.Clear(x, y) && !nearOpaque(x, y, 4)) {
                EXPECT_TRUE(shown.Clear(x, y)) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(lit, 50);
    EXPECT_GT(outlined, 50);
    EXPECT_TRUE(shown.Clear(320, 95)) << "nothing between the bar and the text";
    const SurfacePixels white(flash);
    EXPECT_EQ(white.At(100, 100) & 0xFFFFFF, 0xFFFFFFu) << "whiteAlph 1 covers the scene";
    Call(cutscene, "surface_free", {flash});
    room.Set(cutscene, "whiteAlph", -0.5);
    draw(3290);
    EXPECT_NE(SurfacePixels(flash).At(100, 100) & 0xFFFFFF, 0xFFFFFFu) << "no flash below 0";
    Call(cutscene, "surface_free", {flash});
}

// The credit surface goes with the room: its room-end event frees it, so
// runs of the ending (and debug restarts) leave no surfaces behind.
TEST_F(EndingDraw, TheRoomsEndFreesTheCreditSurface) {
    Begin();
    const int credits = static_cast<int>(room.Get(cutscene, "creditSurf"));
    ASSERT_TRUE(GR_Surface_Exists(credits));
    qbl_Object_oEndingCutscene_Other_5(room.Instance(cutscene), room.Instance(cutscene));
    EXPECT_FALSE(GR_Surface_Exists(credits));
}

}  // namespace
