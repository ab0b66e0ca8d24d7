// The application surface in the frame and the GUI layer's mapping.
#include "runner/graphics/app_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"

#include "runner/graphics/device.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"

GR_GuiState g_Gui;
// While this is null, or when it returns false, GR_Window_SizeToRoom leaves the window alone.
bool (*g_RoomExtentHook)(GR_RoomExtent* out) = nullptr;

namespace {

// Marks a GUI offset the game did not give. It is 2 to the power 31, which a float holds exactly,
// so comparing with != is reliable.
constexpr float kNotGiven = 2147483648.0f;

void BackBuffer(int* w, int* h) { GR_D3D_GetBackBufferSize(w, h); }

}  // namespace

void GR_Gui_Reset() { g_Gui = GR_GuiState(); }

// Gives the whole back buffer unless the aspect ratio is to be kept. Then the largest centred
// rectangle of the surface's shape is used: a 640x480 surface in a 1920x1080 back buffer becomes
// 1440 wide, from x 240 to 1680.
void GR_AppSurface_GetRect(int* x1, int* y1, int* x2, int* y2) {
    int W = 0, H = 0;
    BackBuffer(&W, &H);
    *x1 = *y1 = 0;
    *x2 = W;
    *y2 = H;
    const GR_AppSurfaceState& a = g_AppSurface;
    if (!g_D3D.keepAspect || !a.inUse || a.width <= 0 || a.height <= 0) return;
    const float aspect = float(a.width) / float(a.height);
    const float fw = float(W), fh = float(H);
    if (fh > fw / aspect) {
        const float h = float(a.height) / float(a.width) * fw;
        *y1 = int32_t((fh - h) * 0.5f);
        *y2 = int32_t(float(*y1) + h);
    } else {
        const float w = fh * aspect;
        *x1 = int32_t((fw - w) * 0.5f);
        *x2 = int32_t(float(*x1) + w);
    }
}

void GR_AppSurface_Present(int id, int x, int y, int w, int h, bool keepAspect, bool setStates) {
    // Draws still queued must go out under the old states, before those are changed below.
    GraphicsFlush();
    if (!GR_Texture_Get(GR_Surface_GetTexture(g_AppSurface.id))) return;
    const float sw = float(GR_Surface_GetWidth(id)), sh = float(GR_Surface_GetHeight(id));
    // Culling, depth test, lighting, fog, blending and alpha test go off so that the surface is
    // copied as it is, whatever the game last set.
    if (setStates) {
        for (uint32_t state : {kStCullMode, kStZTest, kStLighting, kStFogEnable, kStBlendEnable, kStAlphaTest}) {
            GR_D3D_SetRenderStateById(state, 0);
        }
        GR_D3D_SetRenderStateById(25, 0);  // stencil
    }
    float dx = float(x), dy = float(y), dw = float(w), dh = float(h);
    // Shrinks the longer side and centres the result: a 640x480 surface in an 800x800 place is
    // drawn 800x600, moved down by 100. When the shapes already match, neither branch applies.
    if (keepAspect && sw > 0 && sh > 0) {
        const float a = sw / sh;
        if (dh > dw / a) {
            const float d = sh / sw * dw;
            dy += (dh - d) * 0.5f;
            dh = d;
        } else if (dw / a > dh) {
            const float d = dh * a;
            dx += (dw - d) * 0.5f;
            dw = d;
        }
    }
    GR_Surface_DrawStretched(id, dx, dy, dw, dh, 0xFFFFFF, 1.0f);
    GraphicsFlush();
    // The states were set on the device directly, past g_GPUState, so its record no longer matches
    // and has to be sent again.
    if (setStates) g_GPUState.MarkAllDirty();
}

// Brings the surface in line with the enabled switch. inUse still holds the state from the
// previous call, which is how a change is noticed, so it is updated last.
void GR_AppSurface_Prepare() {
    GR_AppSurfaceState& a = g_AppSurface;
    if (a.enabled) {
        // Just switched on: width and height held the back buffer's size meanwhile, so the size
        // saved by F_SurfaceEnable is put back before a surface is created from it.
        if (!a.inUse) {
            a.width = a.restoreWidth;
            a.height = a.restoreHeight;
        }
        if (a.id < 0 || !GR_Surface_Exists(a.id)) {
            a.id = GR_Surface_Create(a.width, a.height, -1);
            g_D3D.storedWidth = a.width;
            g_D3D.storedHeight = a.height;
        }
        // Comes after the creation, so a new surface also takes a waiting resize. While the
        // surface is off, the request stays pending.
        if (a.resizePending) {
            a.resizePending = false;
            GR_Surface_Resize(a.id, a.newWidth, a.newHeight);
            a.width = a.newWidth;
            a.height = a.newHeight;
        }
    } else {
        // With the surface off, its size follows the back buffer.
        BackBuffer(&a.width, &a.height);
        if (GR_Surface_Exists(a.id)) {
            GR_Surface_Free(a.id, true);
            a.id = kNoAppSurface;
        }
    }
    a.inUse = a.enabled;
}

void GR_Window_RoomSize(const GR_RoomExtent& room, int* width, int* height) {
    // Wide enough that a port's far edge cannot overflow.
    int64_t w = room.width, h = room.height;
    // With views on, the size reaches the farthest right and bottom edges of the visible ports,
    // and is at least 8x8: ports of 640x480 at (0, 0) and 320x480 at (640, 0) give 960x480.
    if (room.viewsEnabled) {
        w = h = 8;
        for (const GR_RoomPort& p : room.ports) {
            if (!p.visible) continue;
            w = std::max(w, int64_t(p.x) + p.w);
            h = std::max(h, int64_t(p.y) + p.h);
        }
    }
    const int dw = GR_Display_GetWidth(), dh = GR_Display_GetHeight();
    // A display size of 0 or less sets no limit.
    if (dw > 0) w = std::min<int64_t>(w, dw);
    if (dh > 0) h = std::min<int64_t>(h, dh);
    // A room of no size still needs a pixel to draw into.
    *width = int(std::clamp<int64_t>(w, 1, INT32_MAX));
    *height = int(std::clamp<int64_t>(h, 1, INT32_MAX));
}

void GR_Window_SizeToRoom() {
    GR_RoomExtent room;
    if (!g_RoomExtentHook || !g_RoomExtentHook(&room)) return;
    GR_D3DState& d = g_D3D;
    // Full screen keeps a back buffer of the whole screen; a window the game
    // sized itself keeps its size.
    if (d.fullScreen || g_Window.sizedByGame) return;
    int w = 0, h = 0;
    GR_Window_RoomSize(room, &w, &h);
    GR_Window_ClampSize(&w, &h);
    // Measured against the size the back buffer has or is about to take:
    // the stored size follows the application surface, so a room of that
    // size after a smaller one would keep the smaller back buffer.
    const bool pending = d.pendingWidth != -1;
    const int cw = pending ? d.pendingWidth : d.screenWidth, ch = pending ? d.pendingHeight : d.screenHeight;
    // Nothing is done only when both the back buffer, present or pending, and the display size
    // already match.
    if (w == cw && h == ch && w == d.displayWidth && h == d.displayHeight) return;
    GR_D3D_SetBackBufferSize(w, h);
    // The device's back buffer is the window's client area: both take the
    // size when the next frame starts, before the room is drawn.
    d.pendingWidth = w;
    d.pendingHeight = h;
    d.resizeCountdown = 1;
}

// Builds the GUI's view matrix and its inverse. The view's origin is the window's centre, so the
// offsets are near minus half the size. For a 1280x720 back buffer filled by a 640x360 GUI, the
// scale is 2 and the offsets are -640 and -360.
void GR_Gui_ComputeScale(float* view, float* inverse, float* xs, float* ys, float* xo, float* yo) {
    GR_Matrix_Identity(view);
    GR_Matrix_Identity(inverse);
    int W = 0, H = 0;
    BackBuffer(&W, &H);
    // A negative GUI side stands for the back buffer's side.
    const float gw = float(g_Gui.width < 0 ? W : g_Gui.width), gh = float(g_Gui.height < 0 ? H : g_Gui.height);
    int x1, y1, x2, y2;
    GR_AppSurface_GetRect(&x1, &y1, &x2, &y2);
    const float aw = float(x2 - x1), ah = float(y2 - y1);
    // A maximised GUI takes its scale and offsets from the game and starts at the window's corner,
    // not at the application surface's.
    if (g_Gui.maximise) {
        *xo = -std::floor(float(W) * 0.5f) + (g_Gui.offsetX != kNotGiven ? g_Gui.offsetX : 0.0f);
        *yo = -std::floor(float(H) * 0.5f) + (g_Gui.offsetY != kNotGiven ? g_Gui.offsetY : 0.0f);
        *xs = g_Gui.scaleX;
        *ys = g_Gui.scaleY;
    } else {
        // A GUI side of 0 would divide by zero: that side keeps scale 1.
        *xs = g_Gui.width < 0 || gw == 0 ? 1.0f : aw / gw;
        *ys = g_Gui.height < 0 || gh == 0 ? 1.0f : ah / gh;
        *xo = -std::floor(aw * 0.5f);
        *yo = -std::floor(ah * 0.5f);
    }
    // Elements 0, 4 and 8 produce x and 1, 5 and 9 produce y, so each axis is scaled on its own;
    // 12 to 14 hold the translation.
    for (int i : {0, 4, 8}) view[i] *= *xs;
    for (int i : {1, 5, 9}) view[i] *= *ys;
    view[12] = *xo;
    view[13] = *yo;
    view[14] = 1;
    // A scale of 0 has no inverse; 0 is used instead of dividing by it.
    const float ix = *xs != 0 ? 1.0f / *xs : 0.0f, iy = *ys != 0 ? 1.0f / *ys : 0.0f;
    for (int i : {0, 4, 8}) inverse[i] *= ix;
    for (int i : {1, 5, 9}) inverse[i] *= iy;
    // Half the back buffer is added so that the inverse takes window pixels counted from the top
    // left. In the example above the translation is 0 and pixel (200, 100) becomes GUI point (100,
    // 50).
    inverse[12] = -(float(W) * 0.5f + *xo) * ix;
    inverse[13] = -(float(H) * 0.5f + *yo) * iy;
    inverse[14] = -1;
}

// Stores the inverse in g_Gui and makes the GUI's matrix the current view.
void GR_Gui_SetupProjection() {
    float view[16], xs, ys, xo, yo;
    GR_Gui_ComputeScale(view, g_Gui.inverse, &xs, &ys, &xo, &yo);
    GR_Matrix_Set(kMatrixView, view);
    int W = 0, H = 0;
    BackBuffer(&W, &H);
    const float hw = float(W) * 0.5f, hh = float(H) * 0.5f;
    // The window's edges are taken back through scale and offset to get the visible GUI area: in
    // the 1280x720 example, 0 to 640 across and 0 to 360 down. Floor and ceil widen it to whole
    // units. With a scale of 0 the old bounds stay.
    if (xs != 0 && ys != 0) {
        GR_ViewState& v = g_View;
        // A tiny GUI scale gives bounds past the integers: they convert as
        // the processor does.
        v.viewLeft = Real_TruncInt32(std::floor((-hw - xo) / xs));
        v.viewRight = Real_TruncInt32(std::ceil((hw - xo) / xs));
        v.viewTop = Real_TruncInt32(std::floor((-hh - yo) / ys));
        v.viewBottom = Real_TruncInt32(std::ceil((hh - yo) / ys));
    }
    // The cull rectangle depends on the view just replaced.
    GR_View_InvalidateCullRect();
}

void GR_Screen_SetWindowProjection() {
    int W = 0, H = 0;
    BackBuffer(&W, &H);
    GR_D3D_SetViewport(0, 0, W, H);
    float projection[16];
    // The negative height turns y downwards. The near plane of 1 fits the depth translation of 1
    // in the GUI's view.
    GR_Matrix_BuildOrtho(projection, float(W), -float(H), 1.0f, 32000.0f);
    GR_Matrix_Set(kMatrixProjection, projection);
    GR_Gui_SetupProjection();
}

// Works the inverse out afresh from the present sizes and, unlike GR_Gui_SetupProjection, changes
// neither g_Gui nor the current view.
void GR_Gui_InverseTransform(float m[16]) {
    float view[16], xs, ys, xo, yo;
    GR_Gui_ComputeScale(view, m, &xs, &ys, &xo, &yo);
}

void GR_Gui_GetSize(int* width, int* height) {
    *width = g_Gui.width;
    *height = g_Gui.height;
}

// The same rectangle as GR_AppSurface_GetRect, as position and size instead of two corners.
void GR_AppSurface_GetPlace(int* x, int* y, int* width, int* height) {
    int x2, y2;
    GR_AppSurface_GetRect(x, y, &x2, &y2);
    *width = x2 - *x;
    *height = y2 - *y;
}

// The display_set_gui_* and application_surface_* builtins.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// Outside GUI drawing the new values just wait in g_Gui for the next setup; applying them at once
// would replace the view that the room is drawn with.
void RebuildGui() {
    if (g_AppSurface.drawingGui) GR_Gui_SetupProjection();
}

QB_BUILTIN(F_GuiSize) {
    g_Gui.width = ZZGI32(args, 0);
    g_Gui.height = ZZGI32(args, 1);
    // Offsets, scale and the maximised state from an earlier display_set_gui_maximise are dropped,
    // so only the size counts.
    g_Gui.offsetX = g_Gui.offsetY = kNotGiven;
    g_Gui.scaleX = g_Gui.scaleY = 1;
    g_Gui.maximise = false;
    RebuildGui();
    RValue_SetReal(result, 0);
}

QB_BUILTIN(F_GuiMaximise) {
    g_Gui.maximise = true;
    g_Gui.width = g_Gui.height = -1;
    g_Gui.offsetX = g_Gui.offsetY = kNotGiven;
    g_Gui.scaleX = g_Gui.scaleY = 1;
    // Arguments fill scale x, scale y, offset x and offset y in that order. Those left out keep
    // the defaults set above, and any past the fourth are ignored.
    float* const taken[] = {&g_Gui.scaleX, &g_Gui.scaleY, &g_Gui.offsetX, &g_Gui.offsetY};
    for (int i = 0; i < argc && i < 4; ++i) *taken[i] = ZZGF(args, i);
    RebuildGui();
}

QB_BUILTIN(F_SurfaceEnable) {
    GR_AppSurfaceState& a = g_AppSurface;
    // Saves the size only while the surface is on. A repeated switch-off would otherwise save the
    // back buffer's size over the game's own. The switch itself takes effect at the next
    // GR_AppSurface_Prepare.
    if (a.enabled) {
        a.restoreWidth = a.width;
        a.restoreHeight = a.height;
    }
    a.enabled = ZZGR(args, 0) > 0.5;
}

QB_BUILTIN(F_SurfaceDrawEnable) { g_AppSurface.drawEnabled = ZZGR(args, 0) > 0.5; }

}  // namespace

void GR_AppSurface_RegisterBuiltins() {
    Function_Add("display_set_gui_size", F_GuiSize, 2, false);
    Function_Add("display_set_gui_maximise", F_GuiMaximise, 2, false);
    Function_Add("application_surface_enable", F_SurfaceEnable, 1, true);
    Function_Add("application_surface_draw_enable", F_SurfaceDrawEnable, 1, true);
}
