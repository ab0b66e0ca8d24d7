// The sunbeams: the main shaft's beam painted on its view-sized surface with
// the cut-outs of the player, the intro's figure and the bucket (read back
// from the device), added at the view's corner; and rBegin's single beam
// with its flickering strength and length.
#include <cmath>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/drawing_room.h"
#include "game/play_room.h"
#include "game/surface_pixels.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/surface.h"

namespace {

using game_test::BuiltinRecorder;
using game_test::GameRoom;
using game_test::SurfacePixels;

constexpr int kBeamX = 160;
constexpr double kAway = 5000;

int Red(uint32_t argb) { return int((argb >> 16) & 0xFF); }
int Green(uint32_t argb) { return int((argb >> 8) & 0xFF); }

class Sunbeams : public game_test::SpriteDrawingRoom {
protected:
    void Begin() {
        room.Place("oRenderer", 0, 0);
        beams = room.Place("oSunBeams", kBeamX, 0);
        player = room.Place("oPlayer", int(kAway), 0);
        intro = room.Place("oIntroCutscene", 0, 0);
        bucket = room.Place("oBucket", int(kAway), 0);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        room.Preset("didIntro", 1);  // the intro's set-up leaves the room alone
        room.Start();
        room.Set(intro, "fallplayerY", kAway);
        room.Set(beams, "view_xview", 0);
        room.Set(beams, "view_yview", 0);
    }
    // The beam's surface as the draw-begin paints it, its length fixed at 1240.
    SurfacePixels Paint() {
        BuiltinRecorder random({"random"});
        random.Answer("random", [](const game_test::BuiltinCall&) { return 0.0; });
        const bool scene = GR_D3D_BeginScene();
        room.Run(beams, qbl_Script_draw_use_alpha, {0});
        room.Run(beams, qbl_Script_scSunbeamDrawSurface);
        if (scene) GR_D3D_EndScene();
        return SurfacePixels(room.Get(beams, "surf"));
    }
    int32_t beams = -1, player = -1, intro = -1, bucket = -1;
};

// A cut-out leaves the beam times one minus its colour: dark at its top
// edge, half at its middle, whole again at its bottom; two cut-outs over
// one another multiply.
TEST_F(Sunbeams, EachCutOutLeavesTheBeamTimesOneMinusItsColour) {
    Begin();
    const SurfacePixels plain = Paint();
    ASSERT_EQ(plain.width, 321);
    ASSERT_EQ(plain.height, 181);
    EXPECT_EQ(plain.Alpha(kBeamX, 100), 255) << "the surface stays opaque";
    EXPECT_NEAR(Red(plain.At(kBeamX, 0)), 60, 1) << "the warm colour at the top";
    EXPECT_NEAR(Green(plain.At(kBeamX, 0)), 40, 1);
    EXPECT_EQ(plain.At(kBeamX - 70, 50) & 0xFFFFFF, 0u) << "black beside the beam";

    struct Case {
        const char* what;
        double playerY, introY, bucketY;
        int top, height;  // the cut-out's first row and its rows
        int power;        // cut-outs over one another
    } cases[] = {
        {"the player", 40, kAway, kAway, 24, 144, 1},
        {"the intro's figure", kAway, 40, kAway, 24, 144, 1},
        {"the bucket", kAway, kAway, -48, 24, 184, 1},
        {"the player and the figure", 40, 40, kAway, 24, 144, 2},
    };
    for (const Case& c : cases) {
        room.Set(player, "x", kBeamX);
        room.Set(player, "y", c.playerY);
        room.Set(intro, "fallplayerY", c.introY);
        room.Set(bucket, "x", kBeamX);
        room.Set(bucket, "y", c.bucketY);
        const SurfacePixels cut = Paint();
        for (const int row : {c.top + 1, c.top + c.height / 2, c.top + c.height * 7 / 8}) {
            const double s = double(row - c.top) / c.height;
            const double expected = Red(plain.At(kBeamX, row)) * std::pow(s, c.power);
            EXPECT_NEAR(Red(cut.At(kBeamX, row)), expected, 1.5) << c.what << ", row " << row;
        }
        EXPECT_EQ(cut.At(kBeamX + 40, c.top + 1), plain.At(kBeamX + 40, c.top + 1)) << c.what << ": beside it";
    }
}

// Added one pixel right of and below the view's corner, at whole pixels
// (halves to the even neighbour), with the add blend.
TEST_F(Sunbeams, TheSurfaceIsAddedAtTheRoundedViewCorner) {
    Begin();
    room.Set(beams, "view_xview", 100.3);
    room.Set(beams, "view_yview", 50.5);
    BuiltinRecorder draws({"draw_surface", "draw_set_blend_mode"});
    room.Run(beams, qbl_Script_scSunbeamDraw);
    ASSERT_EQ(draws.Of("draw_surface").size(), 1u);
    EXPECT_EQ(draws.Of("draw_surface")[0].args, (std::vector<double>{room.Get(beams, "surf"), 101, 52}));
    ASSERT_EQ(draws.Of("draw_set_blend_mode").size(), 2u);
    EXPECT_EQ(draws.Of("draw_set_blend_mode")[0].args.at(0), 1);
    EXPECT_EQ(draws.Of("draw_set_blend_mode")[1].args.at(0), 0);
}

// A lost surface is made again, at the view's size, before it is painted.
TEST_F(Sunbeams, ALostSurfaceIsMadeAgain) {
    Begin();
    Call(beams, "surface_free", {room.Get(beams, "surf")});
    const SurfacePixels again = Paint();
    EXPECT_EQ(again.width, 321);
    EXPECT_EQ(again.height, 181);
    EXPECT_NEAR(Red(again.At(kBeamX, 0)), 60, 1);
}

// The controller frees the beam's surface when the room ends, as it frees
// the other scenery surfaces.
TEST_F(Sunbeams, TheControllersRoomEndFreesTheSurface) {
    game_test::PresetSetUpGlobals(room, 100, 128);
    const int32_t controller = room.Place("oController", 0, 0);
    Begin();
    const int surf = static_cast<int>(room.Get(beams, "surf"));
    ASSERT_TRUE(GR_Surface_Exists(surf));
    qbl_Object_oController_Other_5(room.Instance(controller), room.Instance(controller));
    EXPECT_FALSE(GR_Surface_Exists(surf));
}

// rBegin's beam: a fresh strength in [0.875, 1) and a lower end at a room
// height of 630 to 810 every frame, whatever its own y.
TEST(SunBeam, ItsStrengthAndLowerEndFlickerWithinTheirRanges) {
    GameRoom room;
    room.Name("rBegin");
    const int32_t beam = room.Place("oSunBeam", 448, 0);
    room.Start();
    BuiltinRecorder draws({"draw_set_alpha", "draw_rectangle_colour"});
    CInstance* self = room.Instance(beam);
    std::vector<double> strengths, ends;
    for (int frame = 0; frame < 200; ++frame) {
        draws.Clear();
        qbl_Object_oSunBeam_Draw_0(self, self);
        const auto alpha = draws.Of("draw_set_alpha");
        const auto rect = draws.Of("draw_rectangle_colour");
        ASSERT_EQ(alpha.size(), 2u);
        ASSERT_EQ(rect.size(), 1u);
        strengths.push_back(alpha[0].args.at(0));
        EXPECT_EQ(alpha[1].args.at(0), 1);
        const std::vector<double>& r = rect[0].args;
        EXPECT_EQ(r.at(0), 416);
        EXPECT_EQ(r.at(1), 0);
        EXPECT_EQ(r.at(2), 480);
        ends.push_back(r.at(3));
        const double warm = 60 + 40 * 256 + 20 * 65536;
        EXPECT_EQ(std::vector<double>(r.begin() + 4, r.end()), (std::vector<double>{warm, warm, 0, 0, 0}));
    }
    for (double a : strengths) {
        EXPECT_GE(a, 0.875);
        EXPECT_LT(a, 1);
    }
    for (double y : ends) {
        EXPECT_GE(y, 630);
        EXPECT_LT(y, 810);
    }
    EXPECT_NE(strengths[0], strengths[1]) << "fresh every frame";
    EXPECT_NE(ends[0], ends[1]);
}

}  // namespace
