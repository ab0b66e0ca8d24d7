// The main window: creation, showing, destruction and the window operations.
// Size changes never touch the back buffer at once: they leave a pending
// size and a frame countdown that the frame loop works off.
#include "runner/graphics/window.h"

#include <algorithm>

#include "runner/core/console.h"
#include "runner/core/game_options.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/window_state.h"

// Runs the game's one window, with its state split in two: g_Window holds the platform window and
// what scripts set on it, while g_D3D holds the sizes, the fullscreen flag and the resize
// countdown shared with the device. GR_Window_Create comes first and leaves the window hidden;
// GR_Window_ShowPending later shows it once. Size requests pass through GR_Window_SetSize into the
// pending fields, and GR_Window_ApplySize carries them to the window and then to the back buffer.
// A fullscreen switch likewise only changes the flag and the countdown.
GR_WindowState g_Window;

void GR_Window_ProcInstall();  // window_proc.cpp

namespace {

// The table of cursor constants 0 .. -22 and the cursor each shows.
SystemCursor CursorOfConstant(int constant) {
    static const SystemCursor kTable[] = {
        SystemCursor::Arrow,    SystemCursor::None,     SystemCursor::Arrow,    SystemCursor::Cross,
        SystemCursor::IBeam,    SystemCursor::None,     SystemCursor::SizeNESW, SystemCursor::SizeNS,
        SystemCursor::SizeNWSE, SystemCursor::SizeWE,   SystemCursor::UpArrow,  SystemCursor::Wait,
        SystemCursor::Hand,     SystemCursor::No,       SystemCursor::No,       SystemCursor::No,
        SystemCursor::No,       SystemCursor::No,       SystemCursor::No,       SystemCursor::AppStarting,
        SystemCursor::Help,     SystemCursor::Hand,     SystemCursor::SizeAll,
    };
    // The negated constant is the index, so -4 picks entry 4, IBeam. Callers must keep the
    // constant within -22 to 0, as GR_Window_SetCursor does before it calls.
    return kTable[-constant];
}

// The option chunk's show-cursor option, read when it is needed: the chunk
// is loaded after the window exists.
bool ShowCursorOption() { return g_Options.showCursor; }

// Falls back to 640 by 480 at the origin when display 0 cannot be read, so that callers always
// have an area to fit and centre a window in.
void PrimaryDisplay(int* x, int* y, int* w, int* h) {
    DisplayInfo info;
    if (Window_GetDisplay(0, &info)) {
        *x = info.x;
        *y = info.y;
        *w = info.width;
        *h = info.height;
    } else {
        *x = *y = 0;
        *w = 640;
        *h = 480;
    }
}

}  // namespace

// Both sides are limited separately: on a 1920 by 1040 work area a request for 3000 by 10 becomes
// 1920 by 32. The upper bound is itself raised to kMinWindowSide, because std::clamp is undefined
// when its bounds cross.
void GR_Window_ClampSize(int* width, int* height) {
    // Drawn offscreen there is no display to fit, only the largest back
    // buffer the device can make; so too when the display says nothing.
    int w = GR_D3D_GetMaxTextureSize(), h = w;
    DisplayInfo info;
    if (!Window_IsHeadless() && Window_GetDisplay(0, &info)) {
        // A display that reports no work area is measured by its full size instead.
        const int dw = info.workWidth > 0 ? info.workWidth : info.width;
        const int dh = info.workHeight > 0 ? info.workHeight : info.height;
        // A display with either side under kMinWindowSide is disregarded, and the texture limit
        // stays in force for both sides.
        if (dw >= kMinWindowSide && dh >= kMinWindowSide) w = dw, h = dh;
    }
    *width = std::clamp(*width, kMinWindowSide, std::max(w, kMinWindowSide));
    *height = std::clamp(*height, kMinWindowSide, std::max(h, kMinWindowSide));
}

// Borderless wins when both flags are set; a window with neither flag gets the fixed style.
uint32_t GR_Window_WindowedStyle(uint32_t flags) {
    if (flags & kWindowFlagBorderless) return kStylePopup;
    return (flags & kWindowFlagSizeable) ? kStyleOverlappedWindow : kStyleFixed;
}

const char* const kDefaultCaption = "Made with Quorrabel: Caskel";

const char* GR_Window_LastError() { return Window_LastError(); }

// Once video is up, g_Window goes back to its defaults, so size limits, colour or caption set
// before the call do not survive it. After a false return GR_Window_LastError has the window
// system's reason.
bool GR_Window_Create(int width, int height) {
    const uint32_t flags = g_HeaderWindowFlags;
    if (!Window_InitVideo()) {
        rel_csol->Output("Failed to create mainwindow\n");
        return false;
    }
    GR_WindowState& w = g_Window;
    w = GR_WindowState();
    w.windowedStyle = GR_Window_WindowedStyle(flags);
    const bool borderless = w.windowedStyle == kStylePopup;

    int sx, sy, sw, sh;
    PrimaryDisplay(&sx, &sy, &sw, &sh);
    // The stored size keeps what was asked for, while the client size is fitted to the display. On
    // a 1366 by 768 display a request for 1600 by 1200 stores 1600 by 1200 but starts from a
    // client size of 1366 by 768, which the clamp may reduce further to the work area.
    g_D3D.storedWidth = width;
    g_D3D.storedHeight = height;
    g_D3D.clientWidth = std::min(width, sw);
    g_D3D.clientHeight = std::min(height, sh);
    GR_Window_ClampSize(&g_D3D.clientWidth, &g_D3D.clientHeight);

    dbg_csol->Output("AdjustWindowRectEx\n");
    dbg_csol->Output("RegisterClassEx\n");  // the class name "ZZQuorrabelZZ" has no meaning to SDL
    dbg_csol->Output("CreateWindowEx\n");
    WindowDesc desc;
    desc.title = "";
    desc.clientWidth = std::max(1, g_D3D.clientWidth);
    desc.clientHeight = std::max(1, g_D3D.clientHeight);
    // Centred on the primary display, whose own corner is added because it need not lie at 0, 0.
    // On a 1920 wide display at x = 0, a 1280 wide client area starts at 320.
    desc.x = sx + (sw - desc.clientWidth) / 2;
    desc.y = sy + (sh - desc.clientHeight) / 2;
    desc.borderless = borderless;
    desc.resizable = w.windowedStyle == kStyleOverlappedWindow;
    desc.fullScreen = (flags & kWindowFlagFullScreen) != 0;
    // The window stays hidden while its height, caption and cursor are settled;
    // GR_Window_ShowPending brings it up.
    desc.hidden = true;
    w.window = Window_Create(desc);
    if (!w.window) {
        rel_csol->Output("Failed to create mainwindow\n");
        return false;
    }
    // The frame the window manager adds is known only now: the client height
    // keeps it on the display.
    if (!borderless) {
        int top, left, bottom, right;
        Window_GetBorders(w.window, &top, &left, &bottom, &right);
        // Borders that sum to zero leave the height alone. With a 1080 high display and borders of
        // 31 and 8, a client height of 1080 shrinks to 1041. Only the height is corrected here,
        // not the width.
        if (top + bottom > 0 && g_D3D.clientHeight > sh - (top + bottom)) {
            g_D3D.clientHeight = std::max(1, sh - (top + bottom));
            Window_SetClientSize(w.window, g_D3D.clientWidth, g_D3D.clientHeight);
        }
    }
    GR_Window_ProcInstall();
    GR_Window_SetCaption(g_Header.displayName.empty() ? kDefaultCaption : g_Header.displayName.c_str());
    // Both the header flag and the option must allow the cursor. Otherwise the constant becomes
    // -1, the table's entry for no cursor, so that GR_Window_GetCursor agrees with what is shown.
    if ((flags & kWindowFlagShowCursor) && ShowCursorOption()) {
        w.currentCursor = SystemCursor::Arrow;
        w.cursorConstant = 0;
    } else {
        w.currentCursor = SystemCursor::None;
        w.cursorConstant = -1;
    }
    Window_SetCursor(w.currentCursor);
    // The window counts as active from the start, until a message says otherwise.
    w.active = true;
    return true;
}

bool GR_Window_Exists() { return g_Window.window != nullptr; }

// Whether the main window has the focus (the system tells it); a run without
// a window has none to lose.
bool GR_Window_IsActive() { return !g_Window.window || g_Window.active; }

// A window that has not been shown yet is left alone, so a focus request cannot bring it up ahead
// of GR_Window_ShowPending.
void GR_Window_SetFocus() {
    if (g_Window.window && g_Window.shown) Window_Raise(g_Window.window);
}

// True only for the call that did the showing. Later calls, and calls without a window, return
// false and change nothing.
bool GR_Window_ShowPending() {
    GR_WindowState& w = g_Window;
    if (!w.window || w.shown) return false;
    // A popup window is shown once; the framed styles are shown ten times, with the messages
    // pumped after each pass.
    const int times = w.windowedStyle == kStylePopup ? 1 : 10;
    for (int i = 0; i < times; ++i) {
        Window_Show(w.window);
        // A quit met here stays for the frame loop's own pump.
        if (!GR_Window_ProcessMessages()) Window_PostQuit();
    }
    w.shown = true;
    // The client area shows the cursor only while the option allows it, which
    // the game's data settles after creation.
    Window_SetCursor(ShowCursorOption() ? w.currentCursor : SystemCursor::None);
    // The size messages of showing are behind us; the next one comes from the user.
    w.skipNextSize = false;
    return true;
}

// Does not wait for the first showing, unlike GR_Window_SetFocus. Since it marks the window as
// shown, a later GR_Window_ShowPending has nothing left to do.
void GR_Window_BringToFront() {
    if (!g_Window.window) return;
    Window_Raise(g_Window.window);
    g_Window.shown = true;
}

// The pointer is cleared with the window, so a second call does nothing and GR_Window_Exists turns
// false.
void GR_Window_Destroy() {
    if (!g_Window.window) return;
    Window_Destroy(g_Window.window);
    g_Window.window = nullptr;
    g_Window.sharedWord = 0;
}

void GR_Window_Close() {
    g_Window.closeRequested = true;
    g_Window.sharedWord = 0;
    Window_PostQuit();
}

// False means that a quit was met, which is why GR_Window_ShowPending posts it again for the next
// pump.
bool GR_Window_ProcessMessages() { return Window_PumpMessages(); }

bool GR_Window_ProcessWaitingMessages() { return Window_PumpWaitingMessages(); }

void GR_Window_SetFullscreen(bool on) {
    // A repeated request must stop here: going on while already fullscreen would overwrite the
    // saved windowed size with the fullscreen one.
    if ((g_D3D.fullScreen != 0) == on) return;
    if (on) {
        g_D3D.windowedWidth = g_D3D.screenWidth;
        g_D3D.windowedHeight = g_D3D.screenHeight;
    }
    g_D3D.fullScreen = on ? 1 : 0;
    // A countdown of 1 is the shortest wait, and GR_Window_SetSize leaves it as it is, so a size
    // request cannot delay the switch.
    g_D3D.resizeCountdown = 1;
}

bool GR_Window_GetFullscreen() { return g_D3D.fullScreen != 0; }

// A null text becomes an empty caption. The text is stored even without a window, because
// GR_Window_GetCaption answers from the stored copy and not from the window.
void GR_Window_SetCaption(const char* text) {
    g_Window.caption = text ? text : "";
    GR_Window_UpdateCaption();
}

void GR_Window_SetCaptionSimple(const char* text) { GR_Window_SetCaption(text); }

void GR_Window_UpdateCaption() {
    if (g_Window.window) Window_SetTitle(g_Window.window, g_Window.caption.c_str());
}

const std::string& GR_Window_GetCaption() { return g_Window.caption; }

// Centres the client area, not the frame around it: 1280 by 720 on a 1920 by 1080 desktop at the
// origin goes to 320, 180. Without an adapter list the primary display is used.
void GR_Window_Center() {
    if (!g_Window.window) return;
    int cw = 0, ch = 0;
    Window_GetClientSize(g_Window.window, &cw, &ch);
    // The first adapter's desktop.
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_D3D.adapters.empty()) {
        const AdapterInfo& a = g_D3D.adapters[0];
        x = a.desktopX;
        y = a.desktopY;
        w = int(a.desktopWidth);
        h = int(a.desktopHeight);
    } else {
        PrimaryDisplay(&x, &y, &w, &h);
    }
    Window_SetClientPosition(g_Window.window, x + (w - cw) / 2, y + (h - ch) / 2);
}

void GR_Window_SetPosition(int x, int y) {
    if (g_Window.window) Window_SetClientPosition(g_Window.window, x, y);
}

int GR_Window_GetX() {
    int x = 0, y = 0;
    Window_GetClientPosition(g_Window.window, &x, &y);
    return x;
}

int GR_Window_GetY() {
    int x = 0, y = 0;
    Window_GetClientPosition(g_Window.window, &x, &y);
    return y;
}

int GR_Window_GetClientWidth() {
    int w = 0, h = 0;
    if (!Window_GetClientSize(g_Window.window, &w, &h)) {
        dbg_csol->Output("GetClientRect failed\n");
        return 0;
    }
    return w;
}

int GR_Window_GetClientHeight() {
    int w = 0, h = 0;
    Window_GetClientSize(g_Window.window, &w, &h);
    return h;
}

// Sizes of zero or less are ignored. The clamped size becomes pending even when no countdown
// starts, as happens in fullscreen or when the client area already has that size.
void GR_Window_SetSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    g_Window.sizedByGame = true;
    GR_Window_ClampSize(&width, &height);
    g_D3D.pendingWidth = width;
    g_D3D.pendingHeight = height;
    int cw = 0, ch = 0;
    Window_GetClientSize(g_Window.window, &cw, &ch);
    // Each new size restarts the wait at 10, so several calls in a row end in one change to the
    // last size: a call at count 4 goes back to 10. A count of 1 is already due and is not put
    // off, and a count above 10 is not shortened.
    if ((cw != width || ch != height) && !g_D3D.fullScreen && g_D3D.resizeCountdown != 1 && g_D3D.resizeCountdown <= 10) {
        g_D3D.resizeCountdown = 10;
    }
}

// The position changes at once, while the size waits for the countdown.
void GR_Window_SetRectangle(int x, int y, int width, int height) {
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(width, height);
    g_Window.userResize = true;
}

// A negative pending size means that there is nothing to apply, and in fullscreen the window keeps
// its size. The back buffer is set last, to the same size as the client area.
void GR_Window_ApplySize() {
    if (!g_Window.window || g_D3D.fullScreen || g_D3D.pendingWidth < 0 || g_D3D.pendingHeight < 0) return;
    // The client area grows from its top-left corner, which stays in place.
    int x = 0, y = 0;
    Window_GetClientPosition(g_Window.window, &x, &y);
    Window_SetClientSize(g_Window.window, g_D3D.pendingWidth, g_D3D.pendingHeight);
    Window_SetClientPosition(g_Window.window, x, y);
    GR_D3D_SetBackBufferSize(g_D3D.pendingWidth, g_D3D.pendingHeight);
}

int GR_Window_GetStoredWidth() { return g_D3D.storedWidth; }
int GR_Window_GetStoredHeight() { return g_D3D.storedHeight; }

namespace {
// The window system takes the four limits as one set, so each setter stores its own value first
// and then sends them all.
void ApplyLimits() {
    const GR_WindowState& w = g_Window;
    Window_SetSizeLimits(w.window, w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}
}  // namespace

void GR_Window_SetMinWidth(int v) { g_Window.minWidth = v; ApplyLimits(); }
void GR_Window_SetMaxWidth(int v) { g_Window.maxWidth = v; ApplyLimits(); }
void GR_Window_SetMinHeight(int v) { g_Window.minHeight = v; ApplyLimits(); }
void GR_Window_SetMaxHeight(int v) { g_Window.maxHeight = v; ApplyLimits(); }

// The low 24 bits are the script's colour and the top byte is forced to FF: 0x123456 is stored as
// 0xFF123456, and GR_Window_GetColour strips the byte again.
void GR_Window_SetColour(uint32_t scriptColour) { g_Window.colour = (scriptColour & 0xFFFFFFu) | 0xFF000000u; }
uint32_t GR_Window_GetColour() { return g_Window.colour & 0xFFFFFFu; }

// The constant is stored whatever its value, so GR_Window_GetCursor returns it unchanged. Outside
// -22 to 0, or while the option hides the cursor, the cursor on screen stays as it was.
void GR_Window_SetCursor(int constant) {
    g_Window.cursorConstant = constant;
    if (constant < -22 || constant > 0 || !ShowCursorOption()) return;
    g_Window.currentCursor = CursorOfConstant(constant);
    Window_SetCursor(g_Window.currentCursor);
}

int GR_Window_GetCursor() { return g_Window.cursorConstant; }

// Without the focus the pointer is left alone, so a game in the background does not pull it away
// from another application.
void GR_Window_MouseSet(int x, int y) {
    if (!g_Window.active || !g_Window.window) return;
    Window_WarpMouse(g_Window.window, x, y);
}

// Each adapter adds its eight numbers even when nothing overlaps, so adapter n starts at index 8n.
// A rectangle from 1800, 100 to 2000, 300 over a work area of 0, 0 to 1920, 1040 gives the part
// 1800, 100, 1920, 300. The comparisons are strict: a rectangle that only touches an edge gives
// four zeros, as does an adapter whose work area is unknown.
std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2) {
    std::vector<double> out;
    for (const AdapterInfo& a : g_D3D.adapters) {
        double part[4] = {0, 0, 0, 0};
        double work[4] = {0, 0, 0, 0};
        if (a.workKnown) {
            work[0] = a.workLeft;
            work[1] = a.workTop;
            work[2] = a.workRight;
            work[3] = a.workBottom;
            if (x1 < work[2] && x2 > work[0] && y1 < work[3] && y2 > work[1]) {
                part[0] = std::max(x1, work[0]);
                part[1] = std::max(y1, work[1]);
                part[2] = std::min(x2, work[2]);
                part[3] = std::min(y2, work[3]);
            }
        }
        out.insert(out.end(), part, part + 4);
        out.insert(out.end(), work, work + 4);
    }
    return out;
}
