// The frame's timing markers, the measured frame rate and its statistics,
// and the overlay drawn at the end of every frame.
#include <algorithm>

#include "runner/core/clock.h"
#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window.h"

namespace {

// The text and panel helpers change this same object through GR_Debug_State, so a value set here
// is at once visible to them.
GR_DebugState g_debug;
// The hooks start null, so a caller tests a hook before calling it.
DebugOverlayHooks g_hooks;

// Stored as 0xAABBGGRR like the callers' colours: SwapRedBlue turns 0xFF000080 into 0xFF800000, an
// opaque dark red bar.
constexpr uint32_t kTotalColour = 0xFF000080u;

// 0xAABBGGRR to the device's 0xAARRGGBB.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

bool Flag(uint32_t bit) { return (uint32_t(g_Launch.debugOverlayFlags) & bit) != 0; }

}  // namespace

GR_DebugState& GR_Debug_State() { return g_debug; }
DebugOverlayHooks& GR_Debug_Hooks() { return g_hooks; }
int32_t GR_Debug_FrameCount() { return g_debug.overlayFrameCount; }
float GR_Debug_FpsReal() { return g_debug.fpsReal; }

// Starts a frame's timing with "Total" already open at the bottom of the stack, and zeroes the two
// counters that the frame-rate line prints. MarkBegin and DrawOverlay call it when no reset has
// happened since the last overlay.
void GR_Debug_ResetMarks() {
    GR_DebugState& d = g_debug;
    d.depth = 0;
    d.refusedDepth = 0;
    d.reset = true;
    // Only "Total" is timed while the bars are hidden (the frame rate needs
    // it): the other markers read no clock then.
    d.timing = Flag(kDebugShowFps);
    d.frameStartTime = Timing_Now();
    d.markerCount = 1;
    d.markers[0] = TimingMarker{d.frameStartTime, d.frameStartTime, kTotalColour, "Total"};
    d.open[d.depth++] = 0;
    g_TextureSettings.switches = 0;
    g_Batch.drawCalls = 0;
}

// Pushes a marker that MarkEnd closes in last-in, first-out order. The name is kept as a pointer,
// so it must outlive the frame.
void GR_Debug_MarkBegin(uint32_t colour, const char* name) {
    GR_DebugState& d = g_debug;
    if (!d.reset) {
        if (!Flag(kDebugShowFps)) return;
        GR_Debug_ResetMarks();
    }
    // The timing choice was fixed at the reset, so switching the bars on mid-frame adds no markers
    // until the next reset.
    if (!d.timing || d.markerCount >= kDebugMarkers) return;
    // The open stack has 20 places: a deeper marker is refused, and its end
    // is skipped so that the markers beneath still close where they should.
    if (d.depth >= kDebugOpenMarkers) {
        ++d.refusedDepth;
        return;
    }
    TimingMarker& m = d.markers[d.markerCount];
    m.start = Timing_Now();
    // A marker that is never closed keeps zero length.
    m.end = m.start;
    m.colour = colour;
    m.name = name;
    d.open[d.depth++] = d.markerCount++;
}

void GR_Debug_MarkEnd() {
    GR_DebugState& d = g_debug;
    if (!d.timing) return;
    if (d.refusedDepth > 0) {
        --d.refusedDepth;
        return;
    }
    if (d.depth == 0) return;
    d.markers[d.open[--d.depth]].end = Timing_Now();
}

// Maps time to window width: a marker that ends 16,667 microseconds into the frame ends a quarter
// of the way across. The bars share one strip, so later markers are laid over earlier ones.
void GR_Debug_DrawTimingBars() {
    if (g_hooks.debuggerPaused && g_hooks.debuggerPaused()) return;
    const GR_DebugState& d = g_debug;
    const float w = float(GR_Window_GetStoredWidth());
    if (d.markerCount > 0) {
        auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, nullptr, 24, uint32_t(d.markerCount) * 6));
        for (int i = 0; i < d.markerCount; ++i) {
            const TimingMarker& m = d.markers[i];
            const float x0 = w * float(m.start - d.frameStartTime) / d.frameBudget;
            const float x1 = w * float(m.end - d.frameStartTime) / d.frameBudget;
            const uint32_t c = SwapRedBlue(m.colour);
            const BatchVertex tl{x0, 10, 0.5f, c, 0, 0}, tr{x1, 10, 0.5f, c, 0, 0};
            const BatchVertex br{x1, 20, 0.5f, c, 0, 0}, bl{x0, 20, 0.5f, c, 0, 0};
            const BatchVertex quad[6] = {tl, tr, br, br, bl, tl};
            std::copy(quad, quad + 6, v + 6 * i);
        }
    }
    // Ticks at every sixtieth of a second.
    auto* t = static_cast<BatchVertex*>(GR_Batch_Alloc(2, nullptr, 24, 10));
    // A width of 1280 gives ticks at 0, 320, 640, 960 and 1280.
    const int q = GR_Window_GetStoredWidth() / 4;
    for (int i = 0; i < 5; ++i) {
        const float x = float(q * i);
        t[2 * i] = BatchVertex{x, 8, 0.4f, 0xFFFFFFFFu, 0, 0};
        t[2 * i + 1] = BatchVertex{x, 20, 0.4f, 0xFFFFFFFFu, 0, 0};
    }
}

void GR_Debug_DrawOverlay() {
    GR_DebugState& d = g_debug;
    if (!d.reset) GR_Debug_ResetMarks();
    // With "Total" alone on the stack, this stamps the end that the frame rate is measured from.
    if (d.depth > 0) d.markers[d.open[d.depth - 1]].end = Timing_Now();
    d.depth = 0;
    d.refusedDepth = 0;
    const TimingMarker& total = d.markers[0];
    // A frame measured at 0 microseconds counts as 1: the rate divides by it.
    const int64_t frameTime = std::max<int64_t>(1, total.end - total.start + g_Frame.presentDuration);
    // A total of 16,000 microseconds plus 667 of presentation gives 59.998, which is cut to 59 for
    // the statistics and the text.
    const float fps = float(1000000.0 / double(frameTime));
    const int32_t whole = int32_t(fps);
    // The first 101 overlays are left out of the statistics. The average then moves halfway to
    // each new rate: from 30, two frames at 60 give 45 and then 52.
    if (d.overlayFrameCount > 100) {
        if (whole < d.fpsMin) d.fpsMin = whole;
        if (whole > d.fpsMax) d.fpsMax = whole;
        d.fpsAvg = int32_t((int64_t(d.fpsAvg) + whole) / 2);
    }
    ++d.overlayFrameCount;
    // Input comes before the flag tests below, so a tap on the panel shows its effect in this same
    // frame.
    GR_Debug_HandlePanelInput();
    GR_Debug_BeginOverlay();
    d.fpsReal = fps;
    if (Flag(kDebugShowFps)) {
        GR_Debug_DrawTimingBars();
        GR_Debug_DrawTextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", whole,
                                  int(g_TextureSettings.switches), int(g_Batch.drawCalls));
    }
    if (Flag(kDebugPanelUnlocked)) GR_Debug_DrawPanel();
    if (Flag(kDebugAudioOverlay) && g_hooks.audioOverlay) g_hooks.audioOverlay();
    if (Flag(kDebugAudioListing) && g_hooks.audioListing) g_hooks.audioListing();
    GR_Debug_EndOverlay();
    // Lets the next MarkBegin or overlay start a new set of markers.
    d.reset = false;
}

// Until the statistics have a first sample this prints their starting values, 2147483647,
// -2147483648 and 30.
void GR_Debug_DumpFPSStats() {
    static const char kDashes[] = "---------------------------------------------------------------";
    static_assert(sizeof kDashes == 64, "63 dashes");
    dbg_csol->Output("%s\n", kDashes);
    dbg_csol->Output("minFPS, maxFPS, avgFPS\n");
    dbg_csol->Output("%d, %d, %d\n", g_debug.fpsMin, g_debug.fpsMax, g_debug.fpsAvg);
    dbg_csol->Output("%s\n", kDashes);
}
