// The views of the current room once a frame (the mapping table, the port
// scales) and the mouse through them, with positions worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/viewport.h"
#include "runner/input/input_state.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/views.h"

namespace {

class Views : public ::testing::Test {
protected:
    void SetUp() override {
        room.m_width = 800;
        room.m_height = 600;
        room.m_viewsEnabled = true;
        for (CView& v : room.m_views) v.visible = false;
        Room_SetCurrent(&room);
        GR_ViewMapping_Reset();
        g_View = GR_ViewState();
        g_Header = GameHeader();
        g_AppSurface = GR_AppSurfaceState();
        Window(800, 600, 800, 600, false);
        IO_FrameState() = FrameInputState();
        Function_Free();
        GR_Views_RegisterBuiltins();
    }
    void TearDown() override {
        Room_SetCurrent(nullptr);
        GR_ViewMapping_Reset();
        g_View = GR_ViewState();
        g_Header = GameHeader();
        g_AppSurface = GR_AppSurfaceState();
        g_D3D = GR_D3DState();
        g_CameraManager.Clear();
        IO_FrameState() = FrameInputState();
        Function_Free();
    }
    // The application surface's size, the window's client and back buffer (one size) and keep-aspect.
    static void Window(int surfaceW, int surfaceH, int clientW, int clientH, bool keepAspect) {
        g_AppSurface.width = surfaceW;
        g_AppSurface.height = surfaceH;
        g_AppSurface.inUse = true;
        g_D3D.clientWidth = g_D3D.displayWidth = clientW;
        g_D3D.clientHeight = g_D3D.displayHeight = clientH;
        g_D3D.keepAspect = keepAspect;
    }
    CView& View(int n, float vx, float vy, float vw, float vh, int px, int py, int pw, int ph, float angle = 0) {
        CView& v = room.m_views[n];
        v.visible = true;
        v.viewX = vx, v.viewY = vy, v.viewW = vw, v.viewH = vh;
        v.portX = px, v.portY = py, v.portW = pw, v.portH = ph;
        v.angle = angle;
        v.surface = -1;
        v.camera = -1;
        v.followed = -1;
        return v;
    }
    // A camera showing the rectangle, as a room's view record makes it.
    static int Camera(int x, int y, int w, int h) {
        const RoomViewRecord r{x, y, w, h, 0, 0, -1, -1, -1};
        return g_CameraManager.CreateFromRoomView(&r)->GetID();
    }
    static void Mouse(int x, int y) {
        IO_FrameState().deviceMouseX[0] = x;
        IO_FrameState().deviceMouseY[0] = y;
    }
    static void ToRoom(int wx, int wy, int* x, int* y) { GR_Mouse_WindowToRoom(wx, wy, x, y); }
    static double Builtin(const char* name, std::vector<RValue> args = {}) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        const BuiltinFunctionRecord* r = Function_Record(index);
        RValue out{};
        out.kind = VALUE_UNDEFINED;
        if (r) r->function(&out, nullptr, nullptr, int(args.size()), args.data());
        return RValue_Kind(&out) == VALUE_REAL ? out.val : -12345;
    }
    static RValue Real(double d) {
        RValue v{};
        RValue_SetReal(&v, d);
        return v;
    }

    CRoom room;
};

TEST_F(Views, UpdateSnapshotsTheVisibleViewsAndScalesTheirPortsToTheSurface) {
    Window(1600, 1200, 1600, 1200, false);
    View(0, 10, 20, 200, 150, 0, 0, 400, 300);
    View(1, 0, 0, 50, 50, 0, 0, 5000, 5000).visible = false;  // no part in the extents
    CView& v2 = View(2, 300, 40, 100, 125, 400, 100, 400, 500, 30);
    v2.surface = 7;
    GR_ViewMapping_Set(5, 1, 1, 1, 1, 1, 1, 1, 1, 0, -1, -1);  // a stale entry of an earlier frame
    GR_Views_Update();

    const GR_ViewMapping* e0 = GR_ViewMapping_Get(0);
    ASSERT_NE(e0, nullptr);
    EXPECT_EQ(e0->portW, 400.0f);
    EXPECT_EQ(e0->viewX, 10.0f);
    EXPECT_EQ(e0->viewH, 150.0f);
    EXPECT_EQ(GR_ViewMapping_Get(1), nullptr);
    const GR_ViewMapping* e2 = GR_ViewMapping_Get(2);
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->portX, 400.0f);
    EXPECT_EQ(e2->portY, 100.0f);
    EXPECT_EQ(e2->viewW, 100.0f);
    EXPECT_EQ(e2->angle, 30.0f);
    EXPECT_EQ(e2->surfaceId, 7);
    EXPECT_EQ(GR_ViewMapping_Get(5), nullptr);
    // Ports span x 0 .. 800 and y 0 .. 600: 1600 / 800 and 1200 / 600.
    EXPECT_EQ(g_View.portScaleX, 2.0f);
    EXPECT_EQ(g_View.portScaleY, 2.0f);

    room.m_viewsEnabled = false;
    GR_Views_Update();
    EXPECT_EQ(GR_ViewMapping_Get(0), nullptr);
    EXPECT_EQ(GR_ViewMapping_Get(2), nullptr);
}

TEST_F(Views, InVersionTwoTheCamerasOfVisibleViewsUpdate) {
    g_Header.version2 = true;
    CView& shown = View(0, 0, 0, 800, 600, 0, 0, 800, 600);
    CView& hidden = View(1, 0, 0, 800, 600, 0, 0, 800, 600);
    hidden.visible = false;
    shown.camera = Camera(0, 0, 800, 600);
    hidden.camera = Camera(0, 0, 800, 600);
    for (const int id : {shown.camera, hidden.camera}) {
        CCamera* c = g_CameraManager.GetCamera(id);
        c->viewX = 100;  // moved by a script: rebuilt at the next update
        c->viewChanged = true;
    }
    GR_Views_Update();
    // The view matrix's translation is minus the eye: the centre (500, 300) once rebuilt.
    EXPECT_EQ(g_CameraManager.GetCamera(shown.camera)->viewMat[12], -500.0f);
    EXPECT_EQ(g_CameraManager.GetCamera(hidden.camera)->viewMat[12], -400.0f) << "a hidden view's camera is not updated";
}

TEST_F(Views, PortsOfNoWidthKeepThePortScaleFinite) {
    View(0, 0, 0, 100, 100, 50, 60, 0, 0);
    GR_Views_Update();
    EXPECT_EQ(g_View.portScaleX, 1.0f);
    EXPECT_EQ(g_View.portScaleY, 1.0f);
    Mouse(10, 10);
    EXPECT_EQ(GR_Window_ViewMouseGetX(0), 0) << "a port of no width maps nothing";
    int x = -1, y = -1;
    ToRoom(10, 10, &x, &y);  // through the unmappable view, at the scale kept
    // Ports at the ends of the integers neither overflow the extents nor the conversions.
    View(0, 1e30f, -1e30f, 100, 100, 2147483647, -2147483647 - 1, 2147483647, 2147483647);
    GR_Views_Update();
    EXPECT_TRUE(std::isfinite(g_View.portScaleX));
    ToRoom(400, 300, &x, &y);
}

TEST_F(Views, LetterboxedWindowMapsItsEdgesToTheRoomsEdges) {
    // An 800 x 600 surface kept in shape in an 880 x 600 window: x1 = 40.
    Window(800, 600, 880, 600, true);
    View(0, 0, 0, 800, 600, 0, 0, 800, 600);
    GR_Views_Update();
    ASSERT_EQ(g_View.portScaleX, 1.0f);
    int x, y;
    ToRoom(40, 10, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    ToRoom(839, 599, &x, &y);
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 599);
    Mouse(839, 300);
    EXPECT_EQ(GR_Mouse_GetRoomX(0), 799);
    EXPECT_EQ(GR_Mouse_GetRoomY(0), 300);
    // Through the view itself the position is relative to the surface's corner.
    EXPECT_EQ(GR_Window_ViewMouseGetX(0), 799);
}

TEST_F(Views, OverlappingScreenViewsMapThroughTheHighestThatHoldsThePoint) {
    // A 600 x 300 window; view 0 shows room (0, 0) in port x 0..400, view 1
    // room (1000, 0) in port x 200..600; view 2 draws into a surface.
    Window(600, 300, 600, 300, false);
    room.m_width = 2000;
    for (const bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "version 2" : "version 1");
        g_Header.version2 = version2;
        CView& v0 = View(0, 0, 0, 400, 300, 0, 0, 400, 300);
        CView& v1 = View(1, 1000, 0, 400, 300, 200, 0, 400, 300);
        View(2, 5000, 0, 600, 300, 0, 0, 600, 300).surface = 3;
        if (version2) {
            v0.camera = Camera(0, 0, 400, 300);
            v1.camera = Camera(1000, 0, 400, 300);
        }
        GR_Views_Update();
        ASSERT_EQ(g_View.portScaleX, 1.0f);
        int x, y;
        ToRoom(300, 150, &x, &y);  // in both ports: view 1 wins
        EXPECT_NEAR(x, 1100, 1);
        EXPECT_NEAR(y, 150, 1);
        ToRoom(100, 150, &x, &y);  // only in view 0's port
        EXPECT_NEAR(x, 100, 1);
        // A view's own mapping ignores the others.
        Mouse(100, 150);
        EXPECT_NEAR(Builtin("window_view_mouse_get_x", {Real(1)}), 900, 1);
        EXPECT_NEAR(Builtin("window_views_mouse_get_x"), 100, 1);
        // Turned by 90 degrees, view 1's port corner shows a point outside its
        // view rectangle: version 1 falls through to view 0, version 2 tests the port.
        v1.angle = 90;
        GR_Views_Update();
        ToRoom(205, 5, &x, &y);
        if (version2) {
            EXPECT_NEAR(x, 1005, 1);
        } else {
            EXPECT_EQ(x, 205);
            EXPECT_EQ(y, 5);
        }
        g_CameraManager.Clear();
    }
}

TEST_F(Views, ARotatedViewMapsBothWays) {
    Window(400, 400, 400, 400, false);
    View(0, 100, 100, 200, 200, 0, 0, 400, 400, 90);
    GR_Views_Update();
    int x, y;
    ASSERT_TRUE(GR_Mouse_WindowToView(0, 200, 200, &x, &y));
    EXPECT_EQ(x, 200) << "the port's centre is the view's centre";
    EXPECT_EQ(y, 200);
    // Port (300, 200): 50 right of the centre in view units, turned by -90 degrees.
    ASSERT_TRUE(GR_Mouse_WindowToView(0, 300, 200, &x, &y));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 250);
    GR_View_RoomToWindow(0, 200, 250, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    // An unused entry leaves the room position, rounded halves to even.
    GR_View_RoomToWindow(3, 12.5f, 13.5f, &x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 14);
}

TEST_F(Views, UnmappedViewsAndNegativeIndicesGiveZero) {
    View(0, 100, 100, 800, 600, 0, 0, 800, 600);
    GR_Views_Update();
    Mouse(30, 40);
    EXPECT_EQ(Builtin("window_view_mouse_get_x", {Real(0)}), 130);
    EXPECT_EQ(Builtin("window_view_mouse_get_y", {Real(0)}), 140);
    for (const int n : {-1, 3, 31, 32, 1000}) {
        EXPECT_EQ(Builtin("window_view_mouse_get_x", {Real(n)}), 0) << n;
        EXPECT_EQ(Builtin("window_view_mouse_get_y", {Real(n)}), 0) << n;
    }
    EXPECT_EQ(Builtin("window_views_mouse_get_y"), 140);
    Builtin("window_views_mouse_set", {Real(1), Real(2)});
    Builtin("window_view_mouse_set", {Real(0), Real(1), Real(2)});
    EXPECT_EQ(IO_FrameState().deviceMouseX[0], 30) << "setting through views changes nothing";
}

TEST_F(Views, AMinimisedWindowDividesByNothing) {
    View(0, 0, 0, 800, 600, 0, 0, 800, 600);
    GR_Views_Update();
    g_D3D.clientWidth = g_D3D.clientHeight = 0;  // the back buffer keeps its size
    int x, y;
    ToRoom(100, 50, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    room.m_viewsEnabled = false;
    GR_Views_Update();
    ToRoom(100, 50, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
}

TEST_F(Views, WithoutScreenViewsTheWindowScalesToTheRoom) {
    // The only view draws into a surface; the 400 x 300 window shows the 800 x 600 room.
    Window(400, 300, 400, 300, false);
    View(0, 0, 0, 100, 100, 0, 0, 100, 100).surface = 2;
    GR_Views_Update();
    int x, y;
    ToRoom(100, 30, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 60);
    Room_SetCurrent(nullptr);
    Mouse(100, 30);
    EXPECT_EQ(GR_Mouse_GetRoomX(0), 100) << "no room: the window position";
    EXPECT_EQ(GR_Mouse_GetRoomX(10), 0) << "no such device";
}

TEST(RoomModule, StartingItResetsTheGuiLayer) {
    g_Gui.width = 640;
    g_Gui.height = 360;
    g_Gui.maximise = true;
    g_Gui.scaleX = 2;
    g_Gui.offsetY = 5;
    Room_Init();
    EXPECT_EQ(g_Gui.width, -1);
    EXPECT_EQ(g_Gui.height, -1);
    EXPECT_FALSE(g_Gui.maximise);
    EXPECT_EQ(g_Gui.scaleX, 1.0f);
    EXPECT_EQ(g_Gui.offsetY, 2147483648.0f);
}

}  // namespace
