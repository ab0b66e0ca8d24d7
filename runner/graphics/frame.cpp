// The frame: one scene per frame of the runner, clears, and the present,
// paced by the runner itself under the alternate sync method.
#include "runner/graphics/frame.h"

#include <algorithm>
#include <ctime>

#include "runner/core/clock.h"
#include "runner/core/profile_markers.h"
#include "runner/graphics/device.h"
#include "runner/graphics/device_warm.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window.h"

GR_FrameState g_Frame;

namespace {

// Sleeps most of the wait, then spins the rest while window messages keep flowing.
void WaitPumping(int64_t micros) {
    const int64_t end = Timing_Now() + micros;
    for (;;) {
        const int64_t left = end - Timing_Now();
        if (left <= 0) return;
        if (left > 2000) {
            timespec ts{0, long((left - 1000) * 1000)};
            if (left - 1000 >= 1000000) ts = timespec{(left - 1000) / 1000000, long(((left - 1000) % 1000000) * 1000)};
            nanosleep(&ts, nullptr);
        }
        GR_Window_ProcessMessages();
    }
}

double RefreshPeriod() {
    double r = 16666.666;
    if (!g_D3D.adapters.empty() && g_D3D.adapters[0].desktopFrequency != 0) {
        r = 1000000.0 / g_D3D.adapters[0].desktopFrequency;
        if (g_D3D.adapters[0].interlaced) r *= 0.5;
    }
    return r;
}

}  // namespace

void GR_SetTargetFrameRate(double framesPerSecond) {
    if (framesPerSecond > 0) g_Frame.targetFrameRate = framesPerSecond;
}

int64_t GR_Frame_PacingWait(int64_t framePeriod, int64_t refreshPeriod, int64_t now, int64_t lastPresent, int64_t syncError) {
    const int64_t wait = int64_t(double(framePeriod) - 0.9 * double(refreshPeriod) - double(now - lastPresent) + double(syncError));
    return std::clamp<int64_t>(wait, 0, 1000000);
}

bool Start_Frame() {
    if (!g_D3D.device) return false;
    const ProfilerSection marker(kSectionStartFrame);
    GR_D3D_BeginScene();
    return true;
}

bool End_Frame(bool present) {
    if (!g_D3D.device) return false;
    const ProfilerSection marker(kSectionEndFrame);
    GR_D3D_EndScene();
    const int64_t start = Timing_Now();
    if (present) GR_D3D_Present();
    g_Frame.presentDuration = Timing_Now() - start;
    return true;
}

bool GR_D3D_BeginScene() {
    if (!g_D3D.device || g_D3D.sceneDepth != 0) return false;
    const GpuResult level = g_D3D.device->TestCooperativeLevel();
    if (level == GpuResult::DeviceNotReset || (level == GpuResult::DeviceLost && g_D3D.d3dEx)) GR_D3D_Reset();
    g_D3D.device->BeginScene();
    GR_Target_PopAll();
    int w = 0, h = 0;
    if (GR_Window_Exists()) {
        w = GR_Window_GetClientWidth();
        h = GR_Window_GetClientHeight();
        g_D3D.clientWidth = w;
        g_D3D.clientHeight = h;
    }
    GR_Debug_ResetMarks();
    g_Batch.drawCalls = 0;
    g_D3D.sceneDepth = 1;
    return true;
}

bool GR_D3D_EndScene() {
    if (!g_D3D.device || g_D3D.sceneDepth != 1) return false;
    GraphicsFlush();
    GR_Debug_DrawOverlay();
    g_D3D.sceneDepth = 0;
    GraphicsFlush();
    if (GR_Target_Depth() == 1) GR_Target_Pop();
    else GR_Target_SetDepth(0);
    GraphicsFlush();
    GR_D3D_WarmStates();
    GR_VB_UnlockAll();
    g_D3D.device->EndScene();
    GR_Target_PopAll();
    return true;
}

bool GR_D3D_Present() {
    if (!g_D3D.device) return false;
    GR_Window_ShowPending();
    if (g_D3D.manualVSync && g_D3D.vsync && g_D3D.resizeCountdown != 1) {
        g_Frame.previousPresentTime = g_Frame.lastPresentTime;
        const double r = RefreshPeriod();
        int64_t now = Timing_Now();
        if (g_Frame.lastPresentTime == -1) g_Frame.lastPresentTime = now;
        const int64_t period = int64_t(1000000.0 / g_Frame.targetFrameRate);
        const int64_t wait = GR_Frame_PacingWait(period, int64_t(r), now, g_Frame.lastPresentTime, g_Frame.syncError);
        g_Frame.lastPacingWait = wait;
        WaitPumping(wait);
        bool inVBlank = false;
        while (g_D3D.device->GetRasterStatus(&inVBlank) == GpuResult::Ok && !inVBlank) {
        }
        now = Timing_Now();
        g_Frame.lastPresentTime = now;
        if (g_Frame.previousPresentTime != -1) {
            const int64_t bound = int64_t(r);
            g_Frame.syncError = std::clamp<int64_t>(g_Frame.syncError + period - (now - g_Frame.previousPresentTime), -bound, bound);
        }
    }
    return g_D3D.device->Present() == GpuResult::Ok;
}

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    if (!g_D3D.device || flags == 0 || g_D3D.sceneDepth == 0) return;
    GraphicsFlush();
    // Script colour 0xAABBGGRR to the device's ARGB: red and blue change places.
    const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    // Drawing a quad in place of the clear ("manual clears") needs the vertex
    // batch; until then every adapter takes the device's clear.
    g_D3D.device->Clear(flags, argb, depth, stencil);
}
