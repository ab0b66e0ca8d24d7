// The runner's own diagnostic overlay, drawn over the finished frame: the
// frame-rate line, the timing bars of the frame's named markers, the hidden
// panel that a tap gesture opens, and the small bitmap-font text, rectangle
// and state-saving helpers that the audio and virtual-key overlays share.
// The flags word is g_Launch.debugOverlayFlags (bits below).
//
// Invariant: 0 <= markerCount <= kDebugMarkers; 0 <= depth <= kDebugOpenMarkers
// and open[0 .. depth - 1] index markers of this frame, innermost last;
// marker 0 is "Total" whenever the markers were reset this frame. While the
// frame-rate line and bars are hidden only "Total" is timed: the others would
// be drawn by nothing, so they cost no clock read.
#pragma once

#include <cstdint>

struct TextureRecord;

enum : uint32_t {
    kDebugPanelUnlocked = 1,
    kDebugShowFps = 2,
    kDebugPanelOpen = 8,
    kDebugAudioOverlay = 16,
    kDebugAudioListing = 32,
};

constexpr int kDebugMarkers = 1024;
constexpr int kDebugOpenMarkers = 20;
constexpr int kDebugTextBuffer = 2048;

struct TimingMarker {
    int64_t start = 0, end = 0;  // microseconds of the runner clock
    uint32_t colour = 0;         // 0xAABBGGRR
    const char* name = nullptr;  // the caller's constant
};

struct GR_DebugState {
    TimingMarker markers[kDebugMarkers];
    int markerCount = 0;
    int open[kDebugOpenMarkers] = {};
    int depth = 0;
    int refusedDepth = 0;  // begins refused for a full open stack, whose ends are skipped
    int64_t frameStartTime = 0;
    float frameBudget = 66666.664f;  // a fifteenth of a second: the bar's width
    bool reset = false;              // the markers were reset since the last overlay
    bool timing = false;             // markers besides "Total" are timed this frame (the bars are shown)
    float fpsReal = 0.0f;
    int32_t fpsMin = 2147483647, fpsMax = -2147483647 - 1, fpsAvg = 30;
    int32_t overlayFrameCount = 0;
    float lineHeight = 15.0f;
    int tapProgress = 0;
    int pointerX = 0, pointerY = 0;  // panel units
};
GR_DebugState& GR_Debug_State();

// What the overlay needs of layers above it; the run fills these at start-up.
struct DebugOverlayHooks {
    void (*audioOverlay)() = nullptr;  // bit 4: the audio subsystem's overlay
    void (*audioListing)() = nullptr;  // bit 5: its channel and sync-group listing
    bool (*debuggerPaused)() = nullptr;
    // The space the pointer is mapped into: the port of view 0 when the room
    // shows views and view 0 is visible, else the room; false without a room.
    bool (*panelSpace)(int* width, int* height) = nullptr;
};
DebugOverlayHooks& GR_Debug_Hooks();

// Start-up of the device: the font texture (built-in image 15) when missing.
void GR_Debug_InitOverlay();
// The device's release frees the font texture.
void GR_Debug_ReleaseOverlay();
TextureRecord* GR_Debug_FontTexture();

// Markers.
void GR_Debug_ResetMarks();
void GR_Debug_MarkBegin(uint32_t colour, const char* name);
void GR_Debug_MarkEnd();
// Opens a marker for the life of a block.
class DebugMark {
public:
    DebugMark(uint32_t colour, const char* name) { GR_Debug_MarkBegin(colour, name); }
    ~DebugMark() { GR_Debug_MarkEnd(); }
    DebugMark(const DebugMark&) = delete;
    DebugMark& operator=(const DebugMark&) = delete;
};

// The frame's end: statistics, the panel's input, the frame-rate line, bars and panel.
void GR_Debug_DrawOverlay();
void GR_Debug_DrawTimingBars();
// Frames drawn with the overlay since start (the glyph caches' time stamp).
int32_t GR_Debug_FrameCount();
float GR_Debug_FpsReal();
void GR_Debug_DumpFPSStats();

// Screen-space drawing: (0, 0) the window's top-left corner, y down.
void GR_Debug_BeginOverlay();
void GR_Debug_EndOverlay();

// Text in the debug font; colours 0xAABBGGRR; maxChars -1: the whole text.
int GR_Debug_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int maxChars);
int GR_Debug_Printf(float x, float y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
int GR_Debug_PrintfCentred(float y, float span, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int GR_Debug_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int GR_Debug_TextWidth(const char* text, int maxChars);
float GR_Debug_LineHeight();
// colour: the device's ARGB as it is.
void GR_Debug_FillRect(float x, float y, float w, float h, uint32_t colour);

// The panel.
struct PanelTap {
    int cx, cy, tolerance;
};
void GR_Debug_HandlePanelInput();
bool GR_Debug_HitTestCell(int* progress, const PanelTap* sequence, int length);
bool GR_Debug_HitTestRect(int rx, int ry, int rw, int rh);
void GR_Debug_DrawPanel();
int GR_Display_GetOrientation();
