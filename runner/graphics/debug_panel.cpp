// The hidden debug panel: two tap sequences on a 10 x 10 grid over the window
// unlock it and then open its controls, which switch the frame-rate line and
// the audio overlay; "CLOSE" locks it again.
#include <cmath>
#include <cstdlib>

#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/window.h"
#include "runner/input/input_state.h"
#include "runner/object/object.h"

namespace {

// The access code: cells of the 10 x 10 grid, each with how far a tap may
// miss it. Unlock: the four corners clockwise from the top left, then the
// centre, the top left and the centre again. Open: down the left edge, along
// the bottom, up the right edge and back across the top.
constexpr PanelTap kUnlock[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {5, 5, 1}, {0, 0, 1}, {5, 5, 1}};
constexpr PanelTap kOpen[8] = {{0, 0, 1}, {0, 5, 1}, {0, 9, 1}, {5, 9, 1}, {9, 9, 1}, {9, 5, 1}, {9, 0, 1}, {5, 0, 1}};

void SetFlags(uint32_t set, uint32_t clear) {
    g_Launch.debugOverlayFlags = int((uint32_t(g_Launch.debugOverlayFlags) | set) & ~clear);
}

bool Flag(uint32_t bit) { return (uint32_t(g_Launch.debugOverlayFlags) & bit) != 0; }

void Toggle(uint32_t bit) { g_Launch.debugOverlayFlags = int(uint32_t(g_Launch.debugOverlayFlags) ^ bit); }

}  // namespace

int GR_Display_GetOrientation() { return 0; }

bool GR_Debug_HitTestCell(int* progress, const PanelTap* sequence, int length) {
    const GR_DebugState& d = GR_Debug_State();
    const int ws = GR_Window_GetStoredWidth(), hs = GR_Window_GetStoredHeight();
    if (ws <= 0 || hs <= 0) return false;
    const int cx = int(std::trunc(float(d.pointerX) / float(ws) * 10.0f));
    const int cy = int(std::trunc(float(d.pointerY) / float(hs) * 10.0f));
    if (cx < 0 || cx > 9 || cy < 0 || cy > 9) return false;
    const PanelTap& want = sequence[*progress];
    if (std::abs(cx - want.cx) <= want.tolerance && std::abs(cy - want.cy) <= want.tolerance) {
        if (++*progress >= length) {
            *progress = 0;
            return true;
        }
        return false;
    }
    *progress = 0;
    return false;
}

bool GR_Debug_HitTestRect(int rx, int ry, int rw, int rh) {
    const GR_DebugState& d = GR_Debug_State();
    return rx < d.pointerX && d.pointerX < rx + rw && ry < d.pointerY && d.pointerY < ry + rh;
}

void GR_Debug_HandlePanelInput() {
    GR_DebugState& d = GR_Debug_State();
    const FrameInputState& in = IO_FrameState();
    const int wb = g_D3D.displayWidth, hb = g_D3D.displayHeight;
    int sw = wb, sh = hb;
    if (const auto space = GR_Debug_Hooks().panelSpace) space(&sw, &sh);
    d.pointerX = wb > 0 ? int(int64_t(in.mouseX) * sw / wb) : 0;
    d.pointerY = hb > 0 ? int(int64_t(in.mouseY) * sh / hb) : 0;
    if (!IO_GetButtonReleased(1, 0)) return;
    if (!Flag(kDebugPanelUnlocked)) {
        if (GR_Debug_HitTestCell(&d.tapProgress, kUnlock, 7)) SetFlags(kDebugPanelUnlocked, 0);
        return;
    }
    const int ws = GR_Window_GetStoredWidth();
    if (ws - 80 < d.pointerX && d.pointerX < ws - 16 && d.pointerY >= 81 && d.pointerY <= 95) {
        SetFlags(0, kDebugPanelUnlocked | kDebugPanelOpen);
    }
    if (Flag(kDebugPanelOpen)) {
        if (d.pointerX >= 11 && d.pointerX <= 73 && d.pointerY >= 11 && d.pointerY <= 25) {
            Toggle(kDebugShowFps);
        } else if (GR_Debug_HitTestRect(10, 30, 64, 16)) {
            Toggle(kDebugAudioOverlay);
        }
    } else if (GR_Debug_HitTestCell(&d.tapProgress, kOpen, 8)) {
        SetFlags(kDebugPanelOpen, 0);
    }
}

void GR_Debug_DrawPanel() {
    const float ws = float(GR_Window_GetStoredWidth());
    GR_Debug_FillRect(0, 0, ws, 100, 0xC0000000u);
    const char mark = g_ObjectMarkerFlag ? '*' : ' ';
    GR_Debug_PrintfCentred(40, ws, 0xFFFFFFFFu, "ZoltWorks Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", mark);
    if (g_HeaderLoaded) {
        GR_Debug_PrintfCentred(54, ws, 0xFFFFFFFFu, "Game : %s v%d.%d", g_GameName.c_str(), g_Options.versionMajor,
                               g_Options.versionMinor);
    }
    GR_Debug_Printf(ws - 80, 80, 0xFFFFFFFFu, "CLOSE");
    if (Flag(kDebugPanelOpen)) {
        GR_Debug_Printf(10, 10, 0xFFFFFFFFu, "FPS : %s", Flag(kDebugShowFps) ? "ON" : "OFF");
        GR_Debug_Printf(10, 30, 0xFFFFFFFFu, "AUDIO : %s", Flag(kDebugAudioOverlay) ? "ON" : "OFF");
    }
}
