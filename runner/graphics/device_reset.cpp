// Device reset: applies the pending size, the window mode, the anti-aliasing
// level and the sync method, with the fallbacks a refusing driver needs.
#include "runner/core/console.h"
#include "runner/graphics/device.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"

namespace {

constexpr int32_t kResetTries = 10;

const char* ResultName(GpuResult r) {
    switch (r) {
        case GpuResult::Ok: return "0";
        case GpuResult::DeviceLost: return "88760868";
        case GpuResult::DeviceNotReset: return "88760869";
        case GpuResult::InvalidCall: return "8876086C";
        case GpuResult::NotAvailable: return "8876086A";
        case GpuResult::OutOfVideoMemory: return "8876017C";
    }
    return "80004005";
}

void ApplyWindowedStyle() {
    PlatformWindow* w = g_Window.window;
    if (!w) return;
    Window_SetBorderless(w, g_Window.windowedStyle == kStylePopup);
    Window_SetResizable(w, g_Window.windowedStyle == kStyleOverlappedWindow);
}

// Puts the client area of the screen size in the middle of the primary display.
void CentreWindow() {
    PlatformWindow* w = g_Window.window;
    if (!w) return;
    DisplayInfo info;
    if (!Window_GetDisplay(0, &info)) return;
    Window_SetClientSize(w, g_D3D.screenWidth, g_D3D.screenHeight);
    Window_SetClientPosition(w, info.x + (info.width - g_D3D.screenWidth) / 2, info.y + (info.height - g_D3D.screenHeight) / 2);
}

// A size the user or the game chose keeps the window where it is; a reset
// due before any frame applied that size still gives it to the window.
void KeepPlaceResize() {
    PlatformWindow* w = g_Window.window;
    int cw = 0, ch = 0;
    if (!w || !Window_GetClientSize(w, &cw, &ch) || (cw == g_D3D.screenWidth && ch == g_D3D.screenHeight)) return;
    int x = 0, y = 0;
    Window_GetClientPosition(w, &x, &y);
    Window_SetClientSize(w, g_D3D.screenWidth, g_D3D.screenHeight);
    Window_SetClientPosition(w, x, y);
}

}  // namespace

bool GR_D3D_Reset() {
    GR_Surface_FreeAll();
    const bool ok = GR_D3D_ResizeAndReset();
    if (ok) {
        g_D3D.failedResets = 0;
        GR_D3D_Clear(0, 1.0f, 0, 7);
        GR_State_RestoreAfterReset();
        return true;
    }
    // The next scene begin tries again: a lost device resets once it can.
    // A window size the device cannot take would leave the run drawing
    // nothing for ever; after ten failures in a row it is given up for the
    // last size that worked.
    if (++g_D3D.failedResets < kResetTries) return false;
    g_D3D.failedResets = 0;
    if (g_D3D.pendingWidth != -1 && !g_D3D.fullScreen) {
        dbg_csol->Output("The display could not be reset to %d x %d in %d tries: keeping %d x %d\n", g_D3D.pendingWidth,
                         g_D3D.pendingHeight, kResetTries, g_D3D.storedWidth, g_D3D.storedHeight);
        g_D3D.pendingWidth = g_D3D.pendingHeight = -1;
    }
    return false;
}

bool GR_D3D_ResizeAndReset() {
    GR_D3DState& s = g_D3D;
    if (!s.fullScreen && s.windowedWidth != -1) {
        if (s.pendingWidth == -1) {
            s.pendingWidth = s.windowedWidth;
            s.pendingHeight = s.windowedHeight;
        }
        s.windowedWidth = s.windowedHeight = -1;
    }
    GR_Target_PopAll();
    if (!s.device) return false;
    int modeW = 0, modeH = 0, refresh = 0;
    GpuFormat modeFormat = GpuFormat::Unknown;
    if (s.d3d->GetAdapterDisplayMode(0, &modeW, &modeH, &refresh, &modeFormat) != GpuResult::Ok) return false;
    if (s.d3d->CheckDeviceMultiSampleType(0, modeFormat, true, int(s.wantedSamples)) != GpuResult::Ok) {
        s.wantedSamples = 0;
        s.wantedSwapEffect = GpuSwapEffect::Copy;
    }
    GpuPresentParams& p = s.presentParams;
    p.presentationInterval = GR_D3D_IntervalBySync();
    const bool pending = s.pendingWidth != -1;
    if (!s.fullScreen) {
        // The window and its back buffer take these sizes: never more than the display holds.
        GR_Window_ClampSize(&s.storedWidth, &s.storedHeight);
        if (pending) GR_Window_ClampSize(&s.pendingWidth, &s.pendingHeight);
    }
    int width = pending ? s.pendingWidth : s.screenWidth;
    int height = pending ? s.pendingHeight : s.screenHeight;
    if (!s.fullScreen) {
        ApplyWindowedStyle();
        p.windowed = true;
        g_Window.fullScreenMirror = false;
        if (!pending) {
            width = s.storedWidth;
            height = s.storedHeight;
            s.clientWidth = width;
            s.clientHeight = height;
        }
    } else {
        g_Window.fullScreenMirror = true;
        p.windowed = false;
        if (!s.adapters.empty()) {
            width = int(s.adapters[0].desktopWidth);
            height = int(s.adapters[0].desktopHeight);
        }
        s.screenWidth = width;
        s.screenHeight = height;
    }
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferCount = s.manualVSync ? 2 : 1;
    p.swapEffect = s.manualVSync ? GpuSwapEffect::FlipEx : s.wantedSwapEffect;
    p.multiSampleType = int(s.wantedSamples);
    GpuResult r = s.device->Reset(&p);
    if (r != GpuResult::Ok) {
        dbg_csol->Output("Reset() Failed: %s\n", ResultName(r));
        bool retried = false;
        if (s.manualVSync) {
            s.manualVSync = 0;
            p.presentationInterval = GR_D3D_IntervalBySync();
            p.swapEffect = s.wantedSwapEffect;
            p.backBufferCount = 1;
            r = s.device->Reset(&p);
            retried = true;
        }
        if (r != GpuResult::Ok || !retried) {
            s.wantedSamples = 0;
            s.wantedSwapEffect = GpuSwapEffect::Discard;
            p.swapEffect = GpuSwapEffect::Discard;
            p.multiSampleType = 0;
            dbg_csol->Output("Change SWAP+Multisample type effect, try Reset() again\n");
            r = s.device->Reset(&p);
            if (r != GpuResult::Ok) return false;
        }
    }
    if (pending) {
        if (!s.fullScreen) {
            s.screenWidth = s.pendingWidth;
            s.screenHeight = s.pendingHeight;
        }
        GR_D3D_SetBackBufferSize(s.screenWidth, s.screenHeight);
    }
    if (!s.fullScreen) {
        if (pending) {
            s.storedWidth = s.pendingWidth;
            s.storedHeight = s.pendingHeight;
        }
        s.clientWidth = s.screenWidth = s.storedWidth;
        s.clientHeight = s.screenHeight = s.storedHeight;
        if (!g_Window.userResize) CentreWindow();
        else KeepPlaceResize();
        GR_D3D_SetBackBufferSize(s.screenWidth, s.screenHeight);
    } else {
        if (pending) {
            s.storedWidth = s.pendingWidth;
            s.storedHeight = s.pendingHeight;
        }
        // The back buffer now has the desktop's size, pending size or not:
        // the frame is drawn to all of it, not to the window's former size.
        GR_D3D_SetBackBufferSize(s.screenWidth, s.screenHeight);
    }
    g_Window.userResize = false;
    GR_D3D_Clear(0, 1.0f, 0, 7);
    s.pendingWidth = s.pendingHeight = -1;
    GR_State_RestoreAfterReset();
    return true;
}
