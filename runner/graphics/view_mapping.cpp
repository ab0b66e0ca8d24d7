/*
 * Keeps, for each view, where it was drawn (the port) and what it showed (room rectangle, angle,
 * camera), and converts points between window and room through that. Both converters read an entry
 * through GR_ViewMapping_Get, so a view must be set before it maps anything. GR_Mouse_WindowToView
 * scales window pixels to port units and takes off the port corner, then goes through the camera's
 * inverse matrix for version2 games, or scales and turns by the view rectangle otherwise.
 * GR_View_RoomToWindow goes the other way and ends in port coordinates.
 */
#include "runner/graphics/view_mapping.h"

#include <cmath>

#include "runner/core/game_options.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/viewport.h"
#include "runner/input/input_state.h"

GR_ViewMapping g_ViewMappings[kViewMappings];

namespace {

// Scripts can put any number in a view: conversions saturate as the
// processor's truncation does instead of overflowing.
int Trunc(float v) { return Real_TruncInt32(double(v)); }
// To the nearest integer, halves to even.
int Round(float v) { return Real_TruncInt32(double(std::nearbyint(v))); }

// Surface pixels per window pixel along one side; a window with nothing left
// beside the letterbox (minimised) is taken as unscaled.
float SideFactor(int surfaceSize, int clientSize, int offset) {
    // The letterbox lies on both sides, hence twice the offset: a surface of 640 in a client of
    // 1480 with offset 100 leaves 1280, a factor of 0.5.
    const int span = clientSize - 2 * offset;
    return span > 0 ? float(double(surfaceSize) / double(span)) : 1.0f;
}

bool InTable(int n) { return n >= 0 && n < kViewMappings; }

const CCamera* CameraOf(const GR_ViewMapping& e) { return g_CameraManager.GetCamera(e.cameraId); }

}  // namespace

void GR_ViewMapping_Reset() {
    for (GR_ViewMapping& e : g_ViewMappings) e = GR_ViewMapping();
}

void GR_ViewMapping_Set(int n, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                        float viewH, float angle, int32_t surfaceId, int32_t cameraId) {
    if (!InTable(n)) return;
    GR_ViewMapping& e = g_ViewMappings[n];
    e.used = 1;
    e.viewX = viewX, e.viewY = viewY, e.viewW = viewW, e.viewH = viewH;
    e.portX = portX, e.portY = portY, e.portW = portW, e.portH = portH;
    e.angle = angle;
    e.surfaceId = surfaceId;
    e.cameraId = cameraId;
}

void GR_ViewMapping_Clear(int n) {
    // Only the flag goes; the old numbers stay in the entry, but GR_ViewMapping_Get no longer
    // returns it.
    if (InTable(n)) g_ViewMappings[n].used = 0;
}

const GR_ViewMapping* GR_ViewMapping_Get(int n) {
    return InTable(n) && g_ViewMappings[n].used == 1 ? &g_ViewMappings[n] : nullptr;
}

void GR_Mouse_PortFactors(float* fx, float* fy) {
    int x1, y1, x2, y2;
    GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
    *fx = SideFactor(g_AppSurface.width, g_D3D.clientWidth, x1) / g_View.portScaleX;
    *fy = SideFactor(g_AppSurface.height, g_D3D.clientHeight, y1) / g_View.portScaleY;
}

// wx and wy count from the corner of the application surface's rectangle in the window. On false,
// ox and oy are left as they were, which ViewMouse relies on for its (0, 0).
bool GR_Mouse_WindowToView(int n, int wx, int wy, int* ox, int* oy) {
    const GR_ViewMapping* e = GR_ViewMapping_Get(n);
    if (!e || e->portW == 0 || e->portH == 0) return false;
    float fx, fy;
    GR_Mouse_PortFactors(&fx, &fy);
    // In 64 bits: both terms may sit at the ends of the integers.
    const int64_t px = int64_t(Trunc(fx * float(wx))) - Trunc(e->portX);
    const int64_t py = int64_t(Trunc(fy * float(wy))) - Trunc(e->portY);
    *ox = Real_TruncInt32(double(px));
    *oy = Real_TruncInt32(double(py));
    if (g_Header.version2) {
        const CCamera* c = CameraOf(*e);
        if (!c) return true;
        // Maps the port onto -1..1: with a port 640 wide, px 160 gives -0.5. Depth counts as 0, so
        // the matrix terms for it do not appear below.
        const float nx = float(px) / e->portW * 2 - 1, ny = float(py) / e->portH * 2 - 1;
        const float* m = c->invViewProjMat;
        *ox = Trunc(m[0] * nx + m[4] * ny + m[12]);
        *oy = Trunc(m[1] * nx + m[5] * ny + m[13]);
        return true;
    }
    const float ux = float(px) * e->viewW / e->portW, uy = float(py) * e->viewH / e->portH;
    if (std::fabs(e->angle) < 0.0099999998f) {
        *ox = Round(e->viewX + ux);
        *oy = Round(e->viewY + uy);
        return true;
    }
    // The opposite turn to the one in GR_View_RoomToWindow, here about the view's centre: at angle
    // 90 that one takes (10, 0) to (0, -10) and this one takes it back.
    const float a = -e->angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float dx = ux - e->viewW / 2, dy = uy - e->viewH / 2;
    *ox = Round(e->viewX + e->viewW / 2 + c * dx + s * dy);
    *oy = Round(e->viewY + e->viewH / 2 - s * dx + c * dy);
    return true;
}

void GR_View_RoomToWindow(int n, float x, float y, int* ox, int* oy) {
    *ox = Round(x);
    *oy = Round(y);
    // Until a conversion succeeds the outputs hold the rounded room point, which is the answer for
    // an unused view, a zero view size or a missing camera.
    const GR_ViewMapping* e = GR_ViewMapping_Get(n);
    if (!e || e->viewW == 0 || e->viewH == 0) return;
    if (g_Header.version2) {
        const CCamera* c = CameraOf(*e);
        if (!c) return;
        const float* m = c->viewProjMat;
        const float cx = m[0] * x + m[4] * y + m[12], cy = m[1] * x + m[5] * y + m[13], w = m[3] * x + m[7] * y + m[15];
        *ox = Trunc(e->portX + (cx / w * 0.5f + 0.5f) * e->portW);
        *oy = Trunc(e->portY + (cy / w * 0.5f + 0.5f) * e->portH);
        return;
    }
    const float ux = (x - e->viewX) * e->portW / e->viewW, uy = (y - e->viewY) * e->portH / e->viewH;
    if (std::fabs(e->angle) < 0.0099999998f) {
        *ox = Round(e->portX + ux);
        *oy = Round(e->portY + uy);
        return;
    }
    const float a = e->angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float dx = ux - e->portW / 2, dy = uy - e->portH / 2;
    *ox = Round(e->portX + e->portW / 2 + c * dx + s * dy);
    *oy = Round(e->portY + e->portH / 2 - s * dx + c * dy);
}

namespace {

// Pointer device 0 through view n; (0, 0) when the view maps nothing.
void ViewMouse(int n, int* x, int* y) {
    *x = *y = 0;
    int x1, y1, x2, y2;
    GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
    const FrameInputState& f = IO_FrameState();
    GR_Mouse_WindowToView(n, f.deviceMouseX[0] - x1, f.deviceMouseY[0] - y1, x, y);
}

}  // namespace

int GR_Window_ViewMouseGetX(int n) {
    int x, y;
    // Both coordinates are mapped even for one, since in a turned view x depends on the mouse's y
    // as well.
    ViewMouse(n, &x, &y);
    return x;
}

int GR_Window_ViewMouseGetY(int n) {
    int x, y;
    ViewMouse(n, &x, &y);
    return y;
}

int GR_Window_MouseGetX() { return IO_FrameState().deviceMouseX[0]; }
int GR_Window_MouseGetY() { return IO_FrameState().deviceMouseY[0]; }
