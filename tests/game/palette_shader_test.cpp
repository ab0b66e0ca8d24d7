// oShader: the digit keys choose one of four palettes (the highest held wins),
// its GUI drawing puts the whole picture through shGameBoy over the window,
// Enter shows it unshaded, and a help box with two lines sits top-left.
// Pixels are read back from the window after real frames, the room's
// background colour giving the application surface its content.
#include <initializer_list>
#include <vector>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/device.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/viewport.h"
#include "runner/graphics/window.h"
#include "runner/input/window_input.h"
#include "runner/run/startup.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

// A script colour: red in the low byte.
constexpr double Rgb(int r, int g, int b) { return r + g * 256.0 + b * 65536.0; }
constexpr double Grey(int v) { return Rgb(v, v, v); }
constexpr double kBlack = 0, kWhite = Rgb(255, 255, 255);

// u_color1 to u_color4 of palettes 1 to 4.
const double kPalettes[4][4] = {
    {Rgb(11, 25, 32), Rgb(47, 105, 87), Rgb(134, 194, 112), Rgb(245, 250, 239)},
    {Rgb(7, 7, 7), Rgb(106, 106, 106), Rgb(192, 192, 192), Rgb(252, 252, 252)},
    {Rgb(87, 111, 93), Rgb(229, 115, 158), Rgb(253, 159, 167), Rgb(252, 252, 252)},
    {Rgb(53, 43, 49), Rgb(75, 109, 133), Rgb(150, 207, 133), Rgb(247, 247, 214)},
};

constexpr int kEnter = 13;
int Digit(int n) { return 48 + n; }

class PaletteShader : public ::testing::Test {
protected:
    void SetUp() override {
        IO_WindowState() = WindowInputState();
        IO_WindowState().firstCopy = false;
        shader = room.Place("oShader", 0, 0);
        room.BeforeFirstRoom([] {
            g_Launch.headless = true;
            ASSERT_TRUE(Runner_CreateWindow());
            // The display set-up sizes the window, so rooms leave it alone.
            GR_Window_SetSize(640, 360);
        });
        room.Start();
        // What the display set-up and the renderer leave: the GUI surface, the
        // application surface at 642 x 362, blending off and the alpha test on
        // at 254, the runner no longer drawing the application surface itself.
        gui = Call("surface_create", {640, 360});
        room.SetGlobal("surfGUI", gui);
        Call("surface_set_target", {gui});
        Call("draw_clear_alpha", {0, 0});
        Call("surface_reset_target", {});
        Call("surface_resize", {room.Get(shader, "application_surface"), 642, 362});
        Call("draw_enable_alphablend", {0});
        Call("draw_set_alpha_test", {1});
        Call("draw_set_alpha_test_ref_value", {254});
        Call("application_surface_draw_enable", {0});
    }
    void TearDown() override {
        IO_WindowState() = WindowInputState();
        GR_D3D_Release();
        GR_Window_Destroy();
        g_D3D = GR_D3DState();
        g_Launch.headless = false;
    }
    double Call(const char* name, std::vector<double> args) { return CallByName(room, shader, name, std::move(args)); }
    // Exactly these keys held from the next frame on.
    void Hold(std::initializer_list<int> keys) {
        for (int k = 0; k < 256; ++k) {
            if (IO_WindowState().keyDown[k]) IO_OnKeyUp(&k);
        }
        for (int k : keys) IO_OnKeyDown(&k, 0, false);
    }
    // One frame over a room cleared to this colour.
    void FrameOver(double colour) {
        room.Set(shader, "background_colour", colour);
        room.Frames(1);
    }
    double Pixel(int x, int y) { return Call("draw_getpixel", {double(x), double(y)}); }

    GameRoom room;
    int32_t shader = -1;
    double gui = -1;
};

// The level of a texel is set by its brightest channel: above 0.25 level 2,
// above 0.495 level 3, above 0.93 level 4 (63/255 = 0.247, 64/255 = 0.251,
// 126/255 = 0.4941, 127/255 = 0.4980, 237/255 = 0.9294, 238/255 = 0.9333).
TEST_F(PaletteShader, TheBrightestChannelChoosesTheLevel) {
    struct Case {
        double colour;
        int level;
    };
    const Case cases[] = {
        {kBlack, 1},      {Grey(63), 1},           {Grey(64), 2},           {Grey(126), 2},
        {Grey(127), 3},   {Grey(237), 3},          {Grey(238), 4},          {kWhite, 4},
        {Rgb(0, 0, 64), 2}, {Rgb(127, 0, 0), 3},   {Rgb(10, 238, 10), 4},   {Rgb(63, 40, 20), 1},
        {Rgb(126, 237, 63), 3},
    };
    for (const Case& c : cases) {
        FrameOver(c.colour);
        EXPECT_EQ(Pixel(400, 200), kPalettes[0][c.level - 1]) << "colour " << c.colour;
    }
}

// Each digit held gives its palette's four colours, and keeps it after release.
TEST_F(PaletteShader, EachDigitGivesItsPalettesFourColours) {
    EXPECT_EQ(room.Get(shader, "palette"), 1);
    const double levelColours[4] = {kBlack, Grey(100), Grey(200), kWhite};
    for (int p = 4; p >= 1; --p) {
        Hold({Digit(p)});
        room.Frames(1);
        Hold({});
        EXPECT_EQ(room.Get(shader, "palette"), p);
        for (int level = 1; level <= 4; ++level) {
            FrameOver(levelColours[level - 1]);
            EXPECT_EQ(Pixel(400, 200), kPalettes[p - 1][level - 1]) << "palette " << p << " level " << level;
        }
    }
}

TEST_F(PaletteShader, TheHighestHeldDigitWins) {
    struct Case {
        std::initializer_list<int> held;
        double palette;
    };
    const Case cases[] = {
        {{Digit(1), Digit(3)}, 3},
        {{Digit(2), Digit(4)}, 4},
        {{Digit(4), Digit(1)}, 4},
        {{Digit(1), Digit(2)}, 2},
        {{Digit(1), Digit(2), Digit(3), Digit(4)}, 4},
        {{Digit(1)}, 1},
        {{}, 1},                    // nothing held: kept
        {{Digit(5), Digit(0)}, 1},  // not palette keys
        {{Digit(3), Digit(5)}, 3},
    };
    for (const Case& c : cases) {
        Hold(c.held);
        room.Frames(1);
        EXPECT_EQ(room.Get(shader, "palette"), c.palette) << "case " << (&c - cases);
    }
}

// The palette is matched within 1e-10; a value matching none sets no colour,
// so the shader keeps the last ones set.
TEST_F(PaletteShader, APaletteMatchingNoneKeepsTheColoursLastSet) {
    Hold({Digit(2)});
    room.Frames(1);
    Hold({});
    struct Case {
        double palette;
        int shown;
    };
    const Case cases[] = {{3 + 1e-11, 3}, {2.5, 3}, {3.5, 3}, {4 - 1e-11, 4}, {0, 4}, {5, 4}, {1, 1}};
    for (const Case& c : cases) {
        room.Set(shader, "palette", c.palette);
        FrameOver(Grey(100));
        EXPECT_EQ(Pixel(400, 200), kPalettes[c.shown - 1][1]) << "palette " << c.palette;
    }
}

// Enter drops the shader for as long as it is held; the help box and its
// text are drawn on top either way.
TEST_F(PaletteShader, EnterShowsThePictureUnshadedUnderTheHelpBox) {
    for (const bool enter : {false, true, false}) {
        if (enter) {
            Hold({kEnter});
        } else {
            Hold({});
        }
        FrameOver(Grey(127));
        const double picture = enter ? Grey(127) : kPalettes[0][2];
        EXPECT_EQ(Pixel(400, 200), picture) << enter;
        EXPECT_EQ(Pixel(639, 359), picture) << "bottom-right corner";
        EXPECT_EQ(Pixel(271, 20), picture) << "right of the box";
        EXPECT_EQ(Pixel(20, 49), picture) << "below the box";
        // The box, 0..270 x 0..48: black above the text and at its far corner.
        for (const auto& [x, y] : {std::pair{2, 2}, {269, 3}, {269, 47}, {3, 47}}) {
            EXPECT_EQ(Pixel(x, y), kBlack) << x << ", " << y;
        }
        // White strokes in each line of text (no palette colour is pure white).
        for (const int top : {8, 24}) {
            bool white = false;
            for (int y = top; y < top + 14 && !white; ++y) {
                for (int x = 8; x < 120 && !white; ++x) {
                    white = Pixel(x, y) == kWhite;
                }
            }
            EXPECT_TRUE(white) << "line at " << top;
        }
    }
}

// The application surface is stretched to the whole window, however large
// it is: one at half the window's size still covers the bottom-right corner.
TEST_F(PaletteShader, TheApplicationSurfaceIsStretchedOverTheWindow) {
    Call("surface_resize", {room.Get(shader, "application_surface"), 321, 181});
    for (const bool enter : {false, true}) {
        if (enter) Hold({kEnter});
        FrameOver(Grey(200));
        const double picture = enter ? Grey(200) : kPalettes[0][2];
        EXPECT_EQ(Pixel(639, 359), picture) << enter;
        EXPECT_EQ(Pixel(330, 190), picture) << enter;
    }
}

// The GUI surface goes through the same shader: its opaque texels take the
// palette over the picture; its clear ones keep alpha 0, which the alpha test
// drops, so the picture stays there. Drawn in a frame of the test's own, as
// the renderer's pre-draw would clear the GUI surface in a room's frame.
TEST_F(PaletteShader, TheGuiSurfaceIsShadedAndItsClearTexelsLeaveThePicture) {
    FrameOver(Grey(200));
    ASSERT_TRUE(Start_Frame());
    Call("surface_set_target", {gui});
    Call("draw_clear_alpha", {0, 0});
    Call("draw_rectangle_colour", {100, 100, 199, 199, Grey(64), Grey(64), Grey(64), Grey(64), 0});
    Call("draw_rectangle_colour", {300, 100, 399, 199, kBlack, kBlack, kBlack, kBlack, 0});
    Call("surface_reset_target", {});
    int w = 0, h = 0;
    GR_D3D_GetBackBufferSize(&w, &h);
    GR_D3D_SetViewport(0, 0, w, h);
    GR_Screen_SetWindowProjection();
    qbl_Object_oShader_Draw_64(room.Instance(shader), room.Instance(shader));
    EXPECT_EQ(Pixel(150, 150), kPalettes[0][1]) << "grey 64 on the GUI surface";
    EXPECT_EQ(Pixel(350, 150), kPalettes[0][0]) << "black on the GUI surface";
    EXPECT_EQ(Pixel(250, 150), kPalettes[0][2]) << "the picture where the GUI surface is clear";
    EXPECT_EQ(Pixel(500, 300), kPalettes[0][2]) << "the picture where the GUI surface is clear";
    End_Frame(false);
}

}  // namespace
