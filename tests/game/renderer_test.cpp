// The renderer: the drawing state its Create leaves, the alpha switch around
// it, the frame it composes (read back from a target surface standing in for
// the window), the GUI surface's lifecycle and the window re-centring.
#include <string>

#include "game/drawing_room.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "runner/graphics/gpu_state.h"

namespace {

using game_test::kBlack;
using game_test::kBlue;
using game_test::kGreen;
using game_test::kRed;
using game_test::kWhite;
using game_test::Rgb;

constexpr double kMagenta = Rgb(255, 0, 255);

class Renderer : public game_test::DrawingRoom {
protected:
    void Begin() {
        renderer = room.Place("oRenderer", 0, 0);
        someone = room.Place("oAligner", 0, 0);
        room.Start();
    }
    // The device states the draw builtins set (blending has no getter in this game's model).
    static bool Blending() { return g_GPUState.GetRenderState(kStBlendEnable) != 0; }
    bool AlphaTest() { return Call(renderer, "draw_get_alpha_test") > 0.5; }
    double Reference() { return Call(renderer, "draw_get_alpha_test_ref_value"); }
    int32_t renderer = -1, someone = -1;
};

TEST_F(Renderer, CreateTurnsBlendingOffTheAlphaTestOnAt254AndTakesTheApplicationSurfaceOver) {
    Begin();
    EXPECT_FALSE(Blending());
    EXPECT_TRUE(AlphaTest());
    EXPECT_EQ(Reference(), 254);
    EXPECT_FALSE(g_AppSurface.drawEnabled) << "the runner no longer draws the application surface";
    EXPECT_EQ(room.Get(renderer, "resizeTicker"), 0);
}

// Each call sets both states; the renderer's reference stays; nothing counts nesting.
TEST_F(Renderer, TheAlphaSwitchSetsBothStatesAndLeavesTheReference) {
    Begin();
    const struct {
        double enable;
        bool blending, alphaTest;
    } kCalls[] = {{1, true, false}, {1, true, false}, {0, false, true}, {0, false, true}, {1, true, false}, {0, false, true}};
    int n = 0;
    for (const auto& c : kCalls) {
        room.Run(renderer, qbl_Script_draw_use_alpha, {c.enable});
        EXPECT_EQ(Blending(), c.blending) << "call " << n;
        EXPECT_EQ(AlphaTest(), c.alphaTest) << "call " << n;
        EXPECT_EQ(Reference(), 254) << "call " << n;
        ++n;
    }
}

// The frame composed onto a 1920 x 1080 surface that stands for the window
// (cleared green). The application surface (642 x 362) is red with its
// column 1 and row 1 blue; the GUI surface is transparent but for one
// magenta pixel at (100, 50). Eight pixels are read from the display
// rectangle's left edge along its 300th row, and eight from its top edge
// down its 300th column: K black (the frame), G the target (nothing but the
// transparent GUI drawn there), R red, B blue.
TEST_F(Renderer, TheApplicationSurfaceIsScaledShiftedByTheCameraFractionAndFramedInBlack) {
    Begin();
    room.Frames(1);  // the application surface and surfGUI exist
    const double app = room.Get(renderer, "application_surface");
    Call(renderer, "surface_resize", {app, 642, 362});
    room.Frames(1);
    ASSERT_EQ(Call(renderer, "surface_get_width", {app}), 642);
    ASSERT_EQ(Call(renderer, "surface_get_height", {app}), 362);
    const double gui = room.Global("surfGUI");
    const double window = Call(renderer, "surface_create", {1920, 1080});

    const struct {
        const char* what;
        double left, top, width, height, decimal;
        double viewX, viewY;
        bool cameraInstance;  // the camera at (camX, camY); else view 0 is there
        double camX, camY;
        const char* across;
        const char* down;
    } kRows[] = {
        {"window, frac 0 and 0.75", 0, 0, 1280, 720, 1, 10, 20.75, false, 0, 0, "KRRBBRRR", "KRBBRRRR"},
        {"window, frac 0.25 and 0.5", 0, 0, 1280, 720, 1, 10.25, 20.5, false, 0, 0, "KRRBBRRR", "KRBBRRRR"},
        {"window, frac 0.5 and 0.25", 0, 0, 1280, 720, 1, 10.5, 20.25, false, 0, 0, "KRBBRRRR", "KRRBBRRR"},
        {"window, frac 0.75 and 0", 0, 0, 1280, 720, 1, 10.75, 20, false, 0, 0, "KRBBRRRR", "KRRBBRRR"},
        {"window, negative: frac -0.75 and -0.25", 0, 0, 1280, 720, 1, -0.75, -0.25, false, 0, 0, "KGRRBBRR", "KRRBBRRR"},
        {"1920 x 1080, frac 0 and 0.9", 0, 0, 1920, 1080, 3, 5, 5.9, false, 0, 0, "KGRRRBBB", "KRBBBRRR"},
        {"1680 x 1050, frac 0 and 0.9", 200, 165, 1280, 720, 2.625, 7, 7.9, false, 0, 0, "KGRRBBRR", "KBBRRRRR"},
        {"the camera instance wins over view 0", 0, 0, 1280, 720, 1, 0.25, 0.75, true, 3.75, 3.25, "KRBBRRRR", "KRRBBRRR"},
    };
    const auto colourAt = [&](int x, int y) -> char {
        const double c = game_test::DrawingRoom::Colour(renderer, window, x, y);
        return c == kBlack ? 'K' : c == kGreen ? 'G' : c == kRed ? 'R' : c == kBlue ? 'B' : c == kMagenta ? 'M' : '?';
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.what);
        Clear(renderer, app, kRed, 1);
        Fill(renderer, app, kBlue, 1, 0, 1, 361);
        Fill(renderer, app, kBlue, 0, 1, 641, 1);
        Clear(renderer, gui, 0, 0);
        Fill(renderer, gui, kMagenta, 100, 50, 100, 50);
        Clear(renderer, window, kGreen, 1);
        room.SetGlobal("displayXOffset", r.left);
        room.SetGlobal("displayYOffset", r.top);
        room.SetGlobal("displayWidth", r.width);
        room.SetGlobal("displayHeight", r.height);
        room.SetGlobal("displayPixelScaleDecimal", r.decimal);
        room.Set(renderer, "view_xview", r.viewX);
        room.Set(renderer, "view_yview", r.viewY);
        room.SetGlobal("cameraObject", r.cameraInstance ? someone : qbl::noone);
        room.Set(someone, "x", r.camX);
        room.Set(someone, "y", r.camY);
        Call(renderer, "draw_set_colour", {kRed});
        Call(renderer, "surface_set_target", {window});
        qbl_Object_oRenderer_Draw_64(room.Instance(renderer), room.Instance(renderer));
        Call(renderer, "surface_reset_target");

        std::string across, down;
        for (int i = 0; i < 8; ++i) across += colourAt(int(r.left) + i, int(r.top) + 300);
        for (int i = 0; i < 8; ++i) down += colourAt(int(r.left) + 300, int(r.top) + i);
        EXPECT_EQ(across, r.across);
        EXPECT_EQ(down, r.down);
        // The GUI surface is stretched over the same rectangle, above the room.
        const double sx = r.width / 640, sy = r.height / 360;
        EXPECT_EQ(colourAt(int(r.left + 100 * sx), int(r.top + 50 * sy)), 'M');
        EXPECT_EQ(colourAt(int(r.left + 101 * sx), int(r.top + 50 * sy)), 'R');
        // The state the event leaves: white, blending off, the alpha test on.
        EXPECT_EQ(Call(renderer, "draw_get_colour"), kWhite);
        EXPECT_FALSE(Blending());
        EXPECT_TRUE(AlphaTest());
    }
    // The last 1680 x 1050 composition once more, for its frame: bars 32 wide
    // around (200, 165, 1280, 720); a filled rectangle spans its second corner
    // plus one, so the left and top bars also take the rectangle's first column and row.
    Clear(renderer, app, kRed, 1);
    Clear(renderer, gui, 0, 0);
    Clear(renderer, window, kGreen, 1);
    room.SetGlobal("displayXOffset", 200);
    room.SetGlobal("displayYOffset", 165);
    room.SetGlobal("displayWidth", 1280);
    room.SetGlobal("displayHeight", 720);
    room.SetGlobal("displayPixelScaleDecimal", 2.625);
    room.SetGlobal("cameraObject", qbl::noone);
    Call(renderer, "surface_set_target", {window});
    qbl_Object_oRenderer_Draw_64(room.Instance(renderer), room.Instance(renderer));
    Call(renderer, "surface_reset_target");
    const struct {
        int x, y;
        char expected;
    } kFrame[] = {
        {167, 500, 'G'}, {168, 500, 'K'}, {200, 500, 'K'}, {1479, 500, 'R'}, {1480, 500, 'K'}, {1512, 500, 'K'},
        {1513, 500, 'G'}, {700, 132, 'G'}, {700, 133, 'K'}, {700, 165, 'K'}, {700, 884, 'R'}, {700, 885, 'K'},
        {700, 917, 'K'}, {700, 918, 'G'}, {167, 132, 'G'}, {168, 133, 'K'}, {1512, 917, 'K'}, {1513, 918, 'G'},
    };
    for (const auto& p : kFrame) EXPECT_EQ(colourAt(p.x, p.y), p.expected) << p.x << ", " << p.y;
}

// What is drawn onto surfGUI outside a frame's draw events is gone after the
// next Pre-draw; a surface that was lost is made again, 640 x 360.
TEST_F(Renderer, TheGuiSurfaceIsClearedEveryFrameAndMadeAgainWhenLost) {
    Begin();
    room.Frames(1);
    const double gui = room.Global("surfGUI");
    ASSERT_TRUE(Call(renderer, "surface_exists", {gui}) > 0.5) << "the first Pre-draw made it";
    Fill(renderer, gui, kRed, 0, 0, 639, 359);
    ASSERT_EQ(Alpha(renderer, gui, 320, 180), 255);
    room.Frames(1);
    EXPECT_EQ(Alpha(renderer, gui, 320, 180), 0);
    EXPECT_EQ(Alpha(renderer, gui, 0, 0), 0);
    EXPECT_EQ(room.Global("surfGUI"), gui) << "an existing surface is kept";

    Call(renderer, "surface_free", {gui});
    room.Frames(1);
    const double made = room.Global("surfGUI");
    ASSERT_TRUE(Call(renderer, "surface_exists", {made}) > 0.5);
    EXPECT_EQ(Call(renderer, "surface_get_width", {made}), 640);
    EXPECT_EQ(Call(renderer, "surface_get_height", {made}), 360);
}

// resizeTicker counts down one a step and applies the centred rectangle
// once, when it reaches 0: a move made after that stays. The monitor is
// 1920 x 1080 and the display 1280 x 720, so the window goes to (320, 180).
TEST_F(Renderer, TheWindowIsCentredOnceWhenTheTickerRunsOut) {
    Begin();
    const struct {
        double ticker;
        int centredAfter;  // the step that moves the window; 0 for none
    } kRows[] = {{1, 1}, {0, 0}, {2, 2}, {3, 3}};
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.ticker);
        Call(renderer, "window_set_rectangle", {7, 9, 640, 360});
        room.Frames(12);  // the size reaches the device
        room.Set(renderer, "resizeTicker", r.ticker);
        for (int step = 1; step <= 5; ++step) {
            room.Frames(1);
            const bool centred = step == r.centredAfter;
            EXPECT_EQ(Call(renderer, "window_get_x"), centred ? 320 : 7) << "step " << step;
            EXPECT_EQ(Call(renderer, "window_get_y"), centred ? 180 : 9) << "step " << step;
            if (step == r.centredAfter) {
                // The size follows through the device's countdown.
                EXPECT_EQ(g_D3D.pendingWidth, 1280);
                EXPECT_EQ(g_D3D.pendingHeight, 720);
                // Moved away again: no second call puts it back.
                Call(renderer, "window_set_rectangle", {7, 9, 640, 360});
                EXPECT_EQ(Call(renderer, "window_get_x"), 7);
            }
        }
        EXPECT_EQ(room.Get(renderer, "resizeTicker"), 0);
    }
}

}  // namespace
