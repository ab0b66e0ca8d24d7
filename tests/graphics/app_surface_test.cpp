// The application surface's place in the back buffer and the GUI layer's
// mapping, worked out from the sizes by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/draw_fixture.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/surface.h"

namespace qbtest {
namespace {

// Checks where the application surface lands in the back buffer and how GUI coordinates map onto
// it, using plain arithmetic on globals. Each test sets sizes through Sizes, may change the GUI
// mode through script calls, then reads back a rectangle, a matrix pair or the globals themselves.
// Surface and GUI state are process-wide, so the fixture resets them before and after each test;
// otherwise a GUI size set by one test would change the scale seen by the next.
class AppSurfaceGui : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        g_AppSurface = GR_AppSurfaceState();
        GR_Gui_Reset();
    }
    void TearDown() override {
        g_AppSurface = GR_AppSurfaceState();
        GR_Gui_Reset();
        RecordingTest::TearDown();
    }
    // Writes only the globals the calculations read; inUse and enabled keep their values, so a
    // test that depends on them sets them itself.
    static void Sizes(int surfaceW, int surfaceH, int backW, int backH, bool keepAspect) {
        g_AppSurface.width = surfaceW;
        g_AppSurface.height = surfaceH;
        g_D3D.displayWidth = backW;
        g_D3D.displayHeight = backH;
        g_D3D.keepAspect = keepAspect;
    }
    // A point through a row-major matrix (row vector, translation in the last row).
    static void Map(const float* m, float x, float y, float* ox, float* oy) {
        *ox = x * m[0] + y * m[4] + m[12];
        *oy = x * m[1] + y * m[5] + m[13];
    }
};

TEST_F(AppSurfaceGui, TheRectangleLetterboxesOrPillarboxesOnlyWithKeepAspect) {
    struct Case {
        int sw, sh, bw, bh;
        bool keep, inUse;
        int x1, y1, x2, y2;
    };
    // With the aspect kept, the spare space is split evenly: (1024 - 720) / 2 = 152 rows above and
    // below, or (1600 - 1280) / 2 = 160 columns at each side. Without keepAspect, or with the
    // surface not in use, the rectangle is the whole back buffer.
    const Case cases[] = {
        {1280, 720, 1280, 1024, true, true, 0, 152, 1280, 872},
        {1280, 720, 1600, 720, true, true, 160, 0, 1440, 720},
        {1280, 720, 1280, 1024, false, true, 0, 0, 1280, 1024},
        {1280, 720, 1280, 1024, true, false, 0, 0, 1280, 1024},
        {800, 600, 800, 600, true, true, 0, 0, 800, 600},
    };
    for (const Case& c : cases) {
        Sizes(c.sw, c.sh, c.bw, c.bh, c.keep);
        g_AppSurface.inUse = c.inUse;
        int x1, y1, x2, y2;
        GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
        EXPECT_EQ(x1, c.x1) << c.bw << " x " << c.bh;
        EXPECT_EQ(y1, c.y1) << c.bw << " x " << c.bh;
        EXPECT_EQ(x2, c.x2) << c.bw << " x " << c.bh;
        EXPECT_EQ(y2, c.y2) << c.bw << " x " << c.bh;
    }
}

TEST_F(AppSurfaceGui, GuiOriginLandsOnTheLetterboxCornerAndBack) {
    Sizes(1280, 720, 1280, 1024, true);
    float view[16], inverse[16], xs, ys, xo, yo;
    GR_Gui_ComputeScale(view, inverse, &xs, &ys, &xo, &yo);
    EXPECT_EQ(xs, 1);
    EXPECT_EQ(ys, 1);
    // The view matrix gives window coordinates centred on the back buffer.
    float x, y;
    Map(view, 0, 0, &x, &y);
    // Adding half the back buffer, 640 and 512, undoes the centring.
    EXPECT_EQ(x + 640, 0);
    EXPECT_EQ(y + 512, 152);
    // The inverse takes window coordinates from the top-left corner, not centred ones, so it is
    // not the plain matrix inverse of view.
    Map(inverse, 0, 152, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    int px, py, pw, ph;
    // GetPlace gives a corner and a size, where GetRect gives two corners.
    GR_AppSurface_GetPlace(&px, &py, &pw, &ph);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 152);
    EXPECT_EQ(pw, 1280);
    EXPECT_EQ(ph, 720);
}

TEST_F(AppSurfaceGui, AGuiSizeScalesOntoTheSurfaceRectangle) {
    Sizes(1280, 720, 1280, 720, true);
    Call("display_set_gui_size", {Real(640), Real(360)});
    float view[16], inverse[16], xs, ys, xo, yo;
    GR_Gui_ComputeScale(view, inverse, &xs, &ys, &xo, &yo);
    EXPECT_EQ(xs, 2);
    EXPECT_EQ(ys, 2);
    float x, y;
    Map(view, 640, 360, &x, &y);
    // 640 * 2 - 640 = 640 from the centre, which is window column 1280, the right edge.
    EXPECT_EQ(x + 640, 1280);
    EXPECT_EQ(y + 360, 720);
    Map(inverse, 100, 50, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 25);
    // A GUI side of 0 keeps scale 1 rather than dividing by it.
    Call("display_set_gui_size", {Real(0), Real(0)});
    GR_Gui_ComputeScale(view, inverse, &xs, &ys, &xo, &yo);
    EXPECT_EQ(xs, 1);
    EXPECT_EQ(ys, 1);
}

TEST_F(AppSurfaceGui, MaximiseTakesScalesThenOffsetsAndClearsTheSize) {
    Sizes(640, 480, 640, 480, false);
    Call("display_set_gui_size", {Real(320), Real(240)});
    Call("display_set_gui_maximise", {Real(2), Real(3), Real(10), Real(20)});
    // Maximise replaces the 320 x 240 size set just before; -1 stands for no size.
    EXPECT_EQ(g_Gui.width, -1);
    EXPECT_TRUE(g_Gui.maximise);
    float view[16], inverse[16], xs, ys, xo, yo;
    GR_Gui_ComputeScale(view, inverse, &xs, &ys, &xo, &yo);
    EXPECT_EQ(xs, 2);
    EXPECT_EQ(ys, 3);
    // The offset is minus half the back buffer plus the script's offset in pixels, not multiplied
    // by the scale.
    EXPECT_EQ(xo, -320 + 10);
    EXPECT_EQ(yo, -240 + 20);
    // Leaving out the offsets puts them back to 0 instead of keeping 10 and 20.
    Call("display_set_gui_maximise", {Real(1), Real(1)});
    GR_Gui_ComputeScale(view, inverse, &xs, &ys, &xo, &yo);
    EXPECT_EQ(xo, -320);
    EXPECT_EQ(yo, -240);
    // A scale so small that the window holds more GUI units than any
    // integer: the culling bounds convert as the processor does.
    Call("display_set_gui_maximise", {Real(1e-30), Real(1e-30)});
    GR_Gui_SetupProjection();
    EXPECT_EQ(g_View.viewLeft, 0);
    // 640 / 1e-30 is far beyond 32 bits, and the x86 conversion yields INT32_MIN for such values.
    EXPECT_EQ(g_View.viewRight, INT32_MIN);
    EXPECT_EQ(g_View.viewBottom, INT32_MIN);
}

TEST_F(AppSurfaceGui, EnablingRemembersTheSizeOnlyWhileEnabled) {
    Sizes(300, 200, 640, 480, false);
    Call("application_surface_enable", {Real(0)});
    EXPECT_FALSE(g_AppSurface.enabled);
    EXPECT_EQ(g_AppSurface.restoreWidth, 300);
    // A different width makes a second capture visible: restoreWidth would become 640.
    g_AppSurface.width = 640;
    Call("application_surface_enable", {Real(0.2)});
    EXPECT_EQ(g_AppSurface.restoreWidth, 300);  // disabled: not taken again
    Call("application_surface_enable", {Real(0.6)});
    EXPECT_TRUE(g_AppSurface.enabled);
    // Exactly 0.5 still counts as false; a script boolean must be greater.
    Call("application_surface_draw_enable", {Real(0.5)});
    EXPECT_FALSE(g_AppSurface.drawEnabled);
}

}  // namespace
}  // namespace qbtest
