// The frame: one scene per frame of the runner, clears, and the present,
// paced by the runner itself under the alternate sync method.
#include "runner/graphics/frame.h"

#include <algorithm>

#include "runner/core/clock.h"
#include "runner/core/profile_markers.h"
#include "runner/core/timing.h"
#include "runner/graphics/device.h"
#include "runner/graphics/device_warm.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window.h"

// Opens and closes the device scene around the runner's drawing, clears targets and presents the
// result. Start_Frame and End_Frame wrap the scene calls; g_D3D.sceneDepth is 1 while a scene is
// open, and through it a second begin, an unmatched end or a clear outside a scene does nothing.
// Queued geometry is flushed before a clear or a change of target, so that it lands where it was
// drawn. Under manual sync the present waits by the runner's clock, and g_Frame carries the times
// and the running error from one present to the next.
GR_FrameState g_Frame;

namespace {

// The clear as one quad per render target, for adapters whose own clear
// cannot be trusted: through identity matrices, no shader and a depth test
// that always passes, writing colour and depth as the flags ask. The
// stencil is left as it is.
void ManualClear(uint32_t argb, float depth, uint32_t flags) {
    GpuDevice* d = g_D3D.device.get();
    GpuSurface* targets[4] = {};
    int count = 0;
    const int slots = std::min(int(g_D3D.renderTargetCount), 4);
    for (int i = 0; i < slots; ++i) {
        // Empty slots are skipped, so the list is packed: with slots 0 and 2 bound, count is 2.
        if (GpuSurface* s = d->GetRenderTarget(i)) targets[count++] = s;
    }
    GpuSurface* depthSurface = d->GetDepthStencilSurface();
    static const int kMatrices[3] = {kMatrixWorld, kMatrixView, kMatrixProjection};
    float saved[3][16];
    for (int k = 0; k < 3; ++k) GR_Matrix_Get(kMatrices[k], saved[k]);
    g_GPUState.Push();
    // The quad is drawn without a shader, so the pending one is kept and selected again at the
    // end.
    ShaderRecord* shader = g_Shaders.pending;
    GR_Shader_Select(nullptr);
    GR_Shader_Apply();
    constexpr uint32_t kCompareAlways = 8, kCullNone = 0, kAllChannels = 15;
    // The test stays on although it passes everything, because Direct3D writes no depth while it
    // is off.
    g_GPUState.SetRenderState(kStZTest, 1);
    g_GPUState.SetRenderState(kStZFunc, kCompareAlways);
    g_GPUState.SetRenderState(kStBlendEnable, 0);
    g_GPUState.SetRenderState(kStAlphaTest, 0);
    g_GPUState.SetRenderState(kStLighting, 0);
    g_GPUState.SetRenderState(kStCullMode, kCullNone);
    g_GPUState.SetRenderState(kStColourWrite, (flags & 1) ? kAllChannels : 0);
    g_GPUState.SetRenderState(kStZWrite, (flags & 2) ? 1 : 0);
    // Must be off before the identity projection is set, or the quad would be shifted.
    g_Matrices.halfPixel = false;
    float identity[16];
    GR_Matrix_Identity(identity);
    for (int m : kMatrices) GR_Matrix_Set(m, identity);
    const bool several = count > 1;
    if (several) {
        GR_D3D_PushRenderTarget();
        // Each target is drawn alone through slot 0, so the other slots are emptied first.
        for (int i = 1; i < slots; ++i) d->SetRenderTarget(i, nullptr);
    }
    struct Corner {
        float x, y, z;
        uint32_t colour;
    };
    static constexpr float kX[4] = {-1, -1, 1, 1}, kY[4] = {-1, 1, -1, 1};
    for (int t = 0; t < count; ++t) {
        if (several) {
            d->SetRenderTarget(0, targets[t]);
            // Only the first quad has the depth surface bound, so depth is written once.
            d->SetDepthStencilSurface(t == 0 ? depthSurface : nullptr);
        }
        if (auto* v = static_cast<Corner*>(GR_Batch_Alloc(kGpuTriangleStrip, nullptr, sizeof(Corner), 4))) {
            for (int i = 0; i < 4; ++i) v[i] = Corner{kX[i], kY[i], depth, argb};
        }
        // Flushed inside the loop, since the next pass changes the target in slot 0.
        GraphicsFlush();
    }
    if (several) GR_D3D_PopRenderTarget();
    g_GPUState.Pop();
    // The saved projection already carries the half-pixel shift.
    for (int k = 0; k < 3; ++k) GR_Matrix_Set(kMatrices[k], saved[k]);
    GR_Shader_Select(shader);
    GR_Shader_Apply();
    g_Matrices.halfPixel = true;
}

// Microseconds per refresh of the first adapter: 60 Hz gives about 16666.7, and an interlaced 30
// Hz gives 33333.3 * 0.5, the same. With no adapter or no known frequency the 60 Hz value stands.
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

// Aims 0.9 of a refresh short of the due time, leaving the rest to the wait for the vertical
// blank. With a frame of 33333, a refresh of 16666, 5000 elapsed and no error: 33333 - 14999.4 -
// 5000 = 13333. A late frame gives 0, and no wait exceeds one second.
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
    // Includes the pacing wait, which happens inside GR_D3D_Present.
    g_Frame.presentDuration = Timing_Now() - start;
    return true;
}

bool GR_D3D_BeginScene() {
    if (!g_D3D.device || g_D3D.sceneDepth != 0) return false;
    const GpuResult level = g_D3D.device->TestCooperativeLevel();
    // A lost device that is not d3dEx is left alone until it reports that it can be reset.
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
    // The scene's own geometry goes out before the overlay, which therefore lies on top.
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
        // On the first paced present the elapsed time counts as 0, and previousPresentTime stays
        // -1, so the error is not updated.
        if (g_Frame.lastPresentTime == -1) g_Frame.lastPresentTime = now;
        const int64_t period = int64_t(1000000.0 / g_Frame.targetFrameRate);
        const int64_t wait = GR_Frame_PacingWait(period, int64_t(r), now, g_Frame.lastPresentTime, g_Frame.syncError);
        g_Frame.lastPacingWait = wait;
        // The frame's own wait: it pumps the runner's messages, so a quit
        // that arrives in it is seen by the frame loop.
        Timing_Wait(wait);
        bool inVBlank = false;
        // Spins until the vertical blank begins; a failing status call also ends the loop, so a
        // lost device cannot hang it.
        while (g_D3D.device->GetRasterStatus(&inVBlank) == GpuResult::Ok && !inVBlank) {
        }
        now = Timing_Now();
        g_Frame.lastPresentTime = now;
        if (g_Frame.previousPresentTime != -1) {
            const int64_t bound = int64_t(r);
            // A frame that took 17000 against a period of 16666 adds -334, which shortens the next
            // wait by as much.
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
    if (g_D3D.manualClears) ManualClear(argb, depth, flags);
    else g_D3D.device->Clear(flags, argb, depth, stencil);
}
