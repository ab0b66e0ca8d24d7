/*
 * Brings the eight views of the current room up to date and turns window positions into room
 * positions through them. The update first moves the views, then copies the visible ones into the
 * view mapping and derives the port scales from them. The mouse functions read that mapping, so
 * they see the views as they stood at the last update. All mouse queries here end in one
 * conversion, which falls back to plain scaling by the room size when no view draws to the screen.
 */
#include "runner/room/views.h"

#include <algorithm>
#include <cstdint>

#include "runner/core/argument_getters.h"
#include "runner/core/game_options.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/viewport.h"
#include "runner/input/input_state.h"
#include "runner/library/builtin_table.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"

namespace {

// Port units to application-surface pixels along one side: scripts can give
// ports of no width at all, which map nothing and keep the scale at 1.
float PortScale(int surfaceSize, int64_t extent) { return extent != 0 ? float(surfaceSize) / float(extent) : 1.0f; }

// Without a followed position the view stays where it is. The area is a copy of the view's
// numbers, so the new position can be written straight back into the view.
void FollowInVersionOne(CView& v, const CRoom& room) {
    float ix, iy;
    if (!GR_View_FollowedPosition(v.followed, &ix, &iy)) return;
    const FollowArea area{v.viewX, v.viewY, v.viewW, v.viewH, float(v.borderH), float(v.borderV), float(v.speedH), float(v.speedV)};
    GR_View_Follow(area, ix, iy, float(room.m_width), float(room.m_height), &v.viewX, &v.viewY);
}

// The mapping entry is tested first because callers dereference it, and a view made visible since
// the last update may not have one yet.
bool IsScreenView(const CRoom& room, int n) {
    return GR_ViewMapping_Get(n) && room.m_views[n].visible && room.m_views[n].surface == -1;
}

}  // namespace

void GR_Views_Update() {
    CRoom* room = Room_Current();
    // On this path the port scales in g_View are left at their last values.
    if (!room || !room->m_viewsEnabled) {
        for (int n = 0; n < 8; ++n) GR_ViewMapping_Clear(n);
        return;
    }
    // Moving the views is a pass of its own, so that the mapping below is filled after followed
    // targets and cameras have had their turn.
    for (CView& v : room->m_views) {
        if (!v.visible) continue;
        if (!g_Header.version2) {
            FollowInVersionOne(v, *room);
        } else if (v.camera != -1) {
            if (CCamera* c = g_CameraManager.GetCamera(v.camera)) c->Update();
        }
    }
    // The extents in 64 bits: a script may put a port at the edge of the integers.
    int64_t minX = 999999, maxX = -999999, minY = 999999, maxY = -999999;
    for (int n = 0; n < 8; ++n) {
        // Cleared before the visibility test, so a view that was hidden since the last frame
        // leaves no entry behind.
        GR_ViewMapping_Clear(n);
        const CView& v = room->m_views[n];
        if (!v.visible) continue;
        GR_ViewMapping_Set(n, float(v.portX), float(v.portY), float(v.portW), float(v.portH), v.viewX, v.viewY, v.viewW, v.viewH,
                           v.angle, v.surface, v.camera);
        minX = std::min<int64_t>(minX, v.portX);
        maxX = std::max<int64_t>(maxX, int64_t(v.portX) + v.portW);
        minY = std::min<int64_t>(minY, v.portY);
        maxY = std::max<int64_t>(maxY, int64_t(v.portY) + v.portH);
    }
    // The extent is that of the box around all visible ports. Two ports of 640 side by side span 0
    // to 1280, so a surface 640 wide gives a scale of 0.5.
    g_View.portScaleX = PortScale(g_AppSurface.width, maxX - minX);
    g_View.portScaleY = PortScale(g_AppSurface.height, maxY - minY);
}

// The inputs are taken by value, so a caller may pass the same variables as input and output, as
// GR_Mouse_MapToRoom does.
void GR_Mouse_WindowToRoom(int wx, int wy, int* ox, int* oy) {
    int x1, y1, x2, y2;
    GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
    wx -= x1;
    wy -= y1;
    const CRoom* room = Room_Current();
    int top = -1, bottom = -1;  // the highest and lowest screen views
    if (room) {
        for (int n = 0; n < 8; ++n) {
            if (!IsScreenView(*room, n)) continue;
            if (bottom < 0) bottom = n;
            top = n;
        }
    }
    if (top < 0) {
        float sx = 1, sy = 1;
        if (room) {
            // The offset is taken off both sides. With a client width of 1280 and x1 at 160 the
            // span is 960; a room 1920 wide then scales by 2, and window x 400 becomes 240 and
            // then 480.
            const int spanX = g_D3D.clientWidth - 2 * x1, spanY = g_D3D.clientHeight - 2 * y1;
            // A minimised window has no width to scale by.
            if (spanX > 0) sx = float(room->m_width) / float(spanX);
            if (spanY > 0) sy = float(room->m_height) / float(spanY);
        }
        *ox = Real_TruncInt32(double(float(wx) * sx));
        *oy = Real_TruncInt32(double(float(wy) * sy));
        return;
    }
    *ox = wx;
    *oy = wy;
    float fx, fy;
    GR_Mouse_PortFactors(&fx, &fy);
    // The point in port units, cut to whole numbers, which the version-2 hit test compares with
    // the ports.
    const float px = float(Real_TruncInt32(double(fx * float(wx)))), py = float(Real_TruncInt32(double(fy * float(wy))));
    for (int n = top; n >= bottom; --n) {
        if (!IsScreenView(*room, n)) continue;
        // Converted before the hit test, because version 1 tests the converted point. If no view
        // is hit, the outputs keep what the pass for the lowest screen view left in them.
        GR_Mouse_WindowToView(n, wx, wy, ox, oy);
        const GR_ViewMapping& e = *GR_ViewMapping_Get(n);
        bool hit;
        if (g_Header.version2) {
            // The far edges are exclusive: a port at 0 with width 640 holds 639 but not 640, so
            // adjoining ports do not both claim a point.
            hit = px >= e.portX && px < e.portX + e.portW && py >= e.portY && py < e.portY + e.portH;
        } else {
            const float rx = float(*ox), ry = float(*oy);
            hit = rx >= e.viewX && rx < e.viewX + e.viewW && ry >= e.viewY && ry < e.viewY + e.viewH;
        }
        if (hit) return;
    }
}

void GR_Mouse_GetRoomXY(int* x, int* y, int device) {
    *x = *y = 0;
    // The outputs are zeroed before this test, so an unknown device still yields defined values.
    if (device < 0 || device >= kMouseDevices) return;
    const FrameInputState& f = IO_FrameState();
    *x = f.deviceMouseX[device];
    *y = f.deviceMouseY[device];
    GR_Mouse_MapToRoom(x, y);
}

int GR_Mouse_GetRoomX(int device) {
    int x, y;
    GR_Mouse_GetRoomXY(&x, &y, device);
    return x;
}

int GR_Mouse_GetRoomY(int device) {
    int x, y;
    GR_Mouse_GetRoomXY(&x, &y, device);
    return y;
}

void GR_Mouse_MapToRoom(int* x, int* y) {
    if (Room_Current()) GR_Mouse_WindowToRoom(*x, *y, x, y);
}

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The argument count is checked before args is read; a call without a view number gives 0.
QB_BUILTIN(F_ViewMouseGetX) { RValue_SetReal(result, argc > 0 ? GR_Window_ViewMouseGetX(ZZGI32(args, 0)) : 0); }
QB_BUILTIN(F_ViewMouseGetY) { RValue_SetReal(result, argc > 0 ? GR_Window_ViewMouseGetY(ZZGI32(args, 0)) : 0); }
QB_BUILTIN(F_ViewsMouseGetX) { RValue_SetReal(result, GR_Mouse_GetRoomX(0)); }
QB_BUILTIN(F_ViewsMouseGetY) { RValue_SetReal(result, GR_Mouse_GetRoomY(0)); }
// Moving the mouse through a view is asked for and not done.
QB_BUILTIN(F_MouseSetNothing) {}

#undef QB_BUILTIN

}  // namespace

// Both set names share one handler that does nothing, so scripts that call them still find a
// function.
void GR_Views_RegisterBuiltins() {
    static const BuiltinTableEntry kViews[] = {
        {"window_view_mouse_get_x", F_ViewMouseGetX, 1, false},
        {"window_view_mouse_get_y", F_ViewMouseGetY, 1, false},
        {"window_views_mouse_get_x", F_ViewsMouseGetX, 0, false},
        {"window_views_mouse_get_y", F_ViewsMouseGetY, 0, false},
        {"window_view_mouse_set", F_MouseSetNothing, 3, false},
        {"window_views_mouse_set", F_MouseSetNothing, 2, false},
    };
    Builtin_AddTable(kViews);
}
