#include "platform/window/window.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "platform/window/virtual_keys.h"
#include "platform/window/window_sdl.h"
#include "platform/window/window_x11.h"

struct PlatformWindow {
    SDL_Window* sdl = nullptr;
    bool shown = false;
    bool modeChosen = false;  // a display mode was set for full screen
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
};

namespace {

WindowHandlers g_handlers;
bool g_videoUp = false;
SystemCursor g_cursor = SystemCursor::Arrow;
SDL_Cursor* g_cursors[static_cast<int>(SystemCursor::Count)] = {};

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

uint32_t ModifierBits() {
    const SDL_Keymod mod = SDL_GetModState();
    uint32_t bits = 0;
    if (mod & KMOD_SHIFT) bits |= kWindowModShift;
    if (mod & KMOD_ALT) bits |= kWindowModAlt;
    if (mod & KMOD_CTRL) bits |= kWindowModCtrl;
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) bits |= kWindowModLeftButton;
    if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) bits |= kWindowModRightButton;
    if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) bits |= kWindowModMiddleButton;
    return bits;
}

int ButtonNumber(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

// Text input arrives as UTF-8; the runner takes UTF-16 units.
void SendText(const char* utf8) {
    if (!g_handlers.character) return;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        uint32_t cp;
        int extra;
        if (*s < 0x80) { cp = *s; extra = 0; }
        else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; extra = 1; }
        else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; extra = 2; }
        else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; extra = 3; }
        else { ++s; continue; }
        ++s;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++s) {
            if ((*s & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (*s & 0x3F);
        }
        if (!ok) continue;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            g_handlers.character(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            g_handlers.character(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            g_handlers.character(static_cast<uint16_t>(cp));
        }
    }
}

// Keys that produce a control character of their own, as a Windows message loop sends them.
uint16_t ControlCharacter(int vk) {
    switch (vk) {
        case 0x08: case 0x09: case 0x0D: case 0x1B: return static_cast<uint16_t>(vk);
        default: return 0;
    }
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_RESIZED:
            if (g_handlers.resized) g_handlers.resized(e.data1, e.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (g_handlers.focus) g_handlers.focus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (g_handlers.focus) g_handlers.focus(false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            if (g_handlers.closeRequested) g_handlers.closeRequested();
            break;
        default:
            break;
    }
}

bool g_quitPosted = false;

// When the last whole pump was made.
Uint64 g_lastPumpTicks = 0;
// A pump that finds nothing waiting is skipped at most this long: Xlib's
// transport may hold messages read during another call's round trip, which
// neither its own queue nor the connection shows.
constexpr Uint64 kSkipPumpsMs = 50;

// True when nothing can be waiting for a pump: no quit posted, no event in
// SDL's queue, nothing on the X display.
bool NothingWaiting() {
    return WindowX11_Noted() && !g_quitPosted && SDL_GetTicks64() - g_lastPumpTicks < kSkipPumpsMs &&
           SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0 && !WindowX11_MessagesWaiting();
}

}  // namespace

SDL_Window* Window_SdlWindow(PlatformWindow* window) { return window ? window->sdl : nullptr; }

bool Window_InitVideo() {
    if (g_videoUp) return true;
    // No display to show on: draw offscreen (EGL on the software renderer).
    if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // The runner decides what closing the window means.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // A display that cannot be opened: fall back on the offscreen driver,
        // over an SDL_VIDEODRIVER that named the one that failed.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    g_videoUp = true;
    return true;
}

bool Window_IsHeadless() {
    const char* driver = g_videoUp ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

const char* Window_LastError() { return SDL_GetError(); }

PlatformWindow* Window_Create(const WindowDesc& desc) {
    if (!Window_InitVideo()) return nullptr;
    // No GL yet: a GL window loads the driver at once; Window_EnableGl adds it.
    // A driver without any GL fails here, as the window it makes is no use.
    const char* driver = SDL_GetCurrentVideoDriver();
    uint32_t flags = driver && std::strcmp(driver, "dummy") == 0 ? SDL_WINDOW_OPENGL : 0;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* sdl = SDL_CreateWindow(desc.title ? desc.title : "", desc.x, desc.y, desc.clientWidth, desc.clientHeight, flags);
    if (!sdl) return nullptr;
    WindowX11_NoteDisplay(sdl);
    auto* w = new PlatformWindow;
    w->sdl = sdl;
    w->shown = !desc.hidden;
    SDL_StartTextInput();
    return w;
}

bool Window_EnableGl(PlatformWindow* window) {
    if (!window) return false;
    const uint32_t flags = SDL_GetWindowFlags(window->sdl);
    if (flags & SDL_WINDOW_OPENGL) return true;
    // SDL cannot add GL to a window: a GL twin takes its place, hidden until
    // it has the old one's state, so that a shown window only blinks.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &w, &h);
    const uint32_t kept = flags & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP);
    // The surface's format as a window made at start-up would have it, so
    // that a context made before (the device's probe) fits it.
    SDL_GL_ResetAttributes();
    SDL_Window* gl = SDL_CreateWindow(SDL_GetWindowTitle(window->sdl), x, y, w, h, kept | SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!gl) return false;
    if (window->minW || window->minH || window->maxW || window->maxH) {
        SDL_SetWindowMinimumSize(gl, window->minW ? window->minW : 1, window->minH ? window->minH : 1);
        SDL_SetWindowMaximumSize(gl, window->maxW ? window->maxW : 16384, window->maxH ? window->maxH : 16384);
    }
    if (window->modeChosen) {
        SDL_DisplayMode mode;
        if (SDL_GetWindowDisplayMode(window->sdl, &mode) == 0) SDL_SetWindowDisplayMode(gl, &mode);
    }
    if (flags & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(gl, flags & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Maximised or minimised by the player (through the window manager) before the first draw.
    if (flags & SDL_WINDOW_MAXIMIZED) SDL_MaximizeWindow(gl);
    if (!(flags & SDL_WINDOW_HIDDEN)) SDL_ShowWindow(gl);
    if (flags & SDL_WINDOW_MINIMIZED) SDL_MinimizeWindow(gl);
    SDL_DestroyWindow(window->sdl);
    window->sdl = gl;
    return true;
}

void Window_Destroy(PlatformWindow* window) {
    if (!window) return;
    WindowX11_Forget();
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void Window_SetHandlers(const WindowHandlers& handlers) { g_handlers = handlers; }

void Window_Show(PlatformWindow* window) {
    if (!window) return;
    SDL_ShowWindow(window->sdl);
    window->shown = true;
}

bool Window_IsShown(PlatformWindow* window) { return window && window->shown; }

void Window_Raise(PlatformWindow* window) {
    if (!window) return;
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    window->shown = true;
}

void Window_SetTitle(PlatformWindow* window, const char* utf8) {
    if (window) SDL_SetWindowTitle(window->sdl, utf8 ? utf8 : "");
}

std::string Window_GetTitle(PlatformWindow* window) { return window ? SDL_GetWindowTitle(window->sdl) : ""; }

void Window_SetClientPosition(PlatformWindow* window, int x, int y) {
    if (window) SDL_SetWindowPosition(window->sdl, x, y);
}

void Window_GetClientPosition(PlatformWindow* window, int* x, int* y) {
    *x = *y = 0;
    if (window) SDL_GetWindowPosition(window->sdl, x, y);
}

void Window_SetClientSize(PlatformWindow* window, int width, int height) {
    if (window && width > 0 && height > 0) SDL_SetWindowSize(window->sdl, width, height);
}

bool Window_GetClientSize(PlatformWindow* window, int* width, int* height) {
    *width = *height = 0;
    if (!window) return false;
    SDL_GetWindowSize(window->sdl, width, height);
    return true;
}

void Window_GetBorders(PlatformWindow* window, int* top, int* left, int* bottom, int* right) {
    *top = *left = *bottom = *right = 0;
    if (window && SDL_GetWindowBordersSize(window->sdl, top, left, bottom, right) != 0) {
        *top = *left = *bottom = *right = 0;
    }
}

void Window_SetBorderless(PlatformWindow* window, bool borderless) {
    if (window) SDL_SetWindowBordered(window->sdl, borderless ? SDL_FALSE : SDL_TRUE);
}

void Window_SetResizable(PlatformWindow* window, bool resizable) {
    if (window) SDL_SetWindowResizable(window->sdl, resizable ? SDL_TRUE : SDL_FALSE);
}

bool Window_SetFullScreen(PlatformWindow* window, bool on) {
    if (!window) return false;
    uint32_t mode = 0;
    if (on) mode = window->modeChosen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (mode == SDL_WINDOW_FULLSCREEN_DESKTOP && !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN)) {
        // Full screen on the desktop is a request to the window manager; with
        // none running (a bare X server) nothing acts on it, and the window
        // would keep its windowed size while SDL and the back buffer take the
        // display's. Covering the display by the window's own geometry first
        // makes both agree either way (leaving full screen sets the size again).
        const int display = SDL_GetWindowDisplayIndex(window->sdl);
        SDL_Rect bounds;
        if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
            SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
            SDL_SetWindowSize(window->sdl, bounds.w, bounds.h);
        }
    }
    return SDL_SetWindowFullscreen(window->sdl, mode) == 0;
}

bool Window_IsFullScreen(PlatformWindow* window) {
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window_SetSizeLimits(PlatformWindow* window, int minW, int minH, int maxW, int maxH) {
    if (!window) return;
    window->minW = minW > 0 ? minW : 0;
    window->minH = minH > 0 ? minH : 0;
    window->maxW = maxW > 0 ? maxW : 0;
    window->maxH = maxH > 0 ? maxH : 0;
    SDL_SetWindowMinimumSize(window->sdl, window->minW ? window->minW : 1, window->minH ? window->minH : 1);
    // SDL takes 0 as "no limit" only for both sides together; a large value stands in.
    SDL_SetWindowMaximumSize(window->sdl, window->maxW ? window->maxW : 16384, window->maxH ? window->maxH : 16384);
}

void Window_GetSizeLimits(PlatformWindow* window, int* minW, int* minH, int* maxW, int* maxH) {
    *minW = window ? window->minW : 0;
    *minH = window ? window->minH : 0;
    *maxW = window ? window->maxW : 0;
    *maxH = window ? window->maxH : 0;
}

bool Window_HasFocus(PlatformWindow* window) {
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Window_PostQuit() { g_quitPosted = true; }

bool Window_PumpWaitingMessages() { return NothingWaiting() || Window_PumpMessages(); }

bool Window_PumpMessages() {
    if (!g_videoUp) return true;
    g_lastPumpTicks = SDL_GetTicks64();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                g_quitPosted = true;
                break;
            case SDL_WINDOWEVENT:
                HandleWindowEvent(e.window);
                break;
            case SDL_KEYDOWN: {
                bool right = false;
                const int vk = VirtualKey_FromSdl(e.key.keysym.sym, e.key.keysym.scancode, &right);
                if (vk && g_handlers.keyDown) g_handlers.keyDown(vk, right, e.key.repeat != 0, ModifierBits());
                if (const uint16_t c = ControlCharacter(vk); c && g_handlers.character) g_handlers.character(c);
                break;
            }
            case SDL_KEYUP: {
                bool right = false;
                const int vk = VirtualKey_FromSdl(e.key.keysym.sym, e.key.keysym.scancode, &right);
                if (vk && g_handlers.keyUp) g_handlers.keyUp(vk, right);
                break;
            }
            case SDL_TEXTINPUT:
                SendText(e.text.text);
                break;
            case SDL_MOUSEMOTION:
                if (g_handlers.mouseMove) g_handlers.mouseMove(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int button = ButtonNumber(e.button.button);
                if (!button) break;
                auto handler = e.type == SDL_MOUSEBUTTONDOWN ? g_handlers.mouseDown : g_handlers.mouseUp;
                if (handler) handler(button, e.button.x, e.button.y);
                break;
            }
            case SDL_MOUSEWHEEL: {
                int delta = e.wheel.y;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                if (delta != 0 && g_handlers.mouseWheel) g_handlers.mouseWheel(delta, ModifierBits(), x, y);
                break;
            }
            case SDL_JOYDEVICEADDED:
            case SDL_JOYDEVICEREMOVED:
                if (g_handlers.deviceChange) g_handlers.deviceChange();
                break;
            default:
                break;
        }
    }
    if (g_quitPosted) {
        g_quitPosted = false;
        return false;
    }
    return true;
}

void Window_SetCursor(SystemCursor cursor) {
    g_cursor = cursor;
    if (!g_videoUp) return;
    if (cursor == SystemCursor::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    static const SDL_SystemCursor kSdl[] = {
        SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL,
    };
    const int i = static_cast<int>(cursor);
    if (!g_cursors[i]) g_cursors[i] = SDL_CreateSystemCursor(kSdl[i]);  // null on drivers without cursors
    if (g_cursors[i]) SDL_SetCursor(g_cursors[i]);
    SDL_ShowCursor(SDL_ENABLE);
}

SystemCursor Window_GetCursor() { return g_cursor; }

void Window_WarpMouse(PlatformWindow* window, int clientX, int clientY) {
    if (window) SDL_WarpMouseInWindow(window->sdl, clientX, clientY);
}

void Window_GetGlobalMouse(int* x, int* y) {
    *x = *y = 0;
    if (g_videoUp) SDL_GetGlobalMouseState(x, y);
}

void Window_WarpMouseGlobal(int x, int y) {
    if (g_videoUp) SDL_WarpMouseGlobal(x, y);
}

void Window_CaptureMouse(bool on) {
    if (g_videoUp) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);  // unsupported drivers just refuse
}

namespace {
// The clipboard of a process without video: kept here, seen by this process only.
std::string g_localClipboard;
}  // namespace

bool Window_SetClipboardText(const char* utf8) {
    if (!g_videoUp) {
        g_localClipboard = utf8 ? utf8 : "";
        return true;
    }
    return SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}

std::string Window_GetClipboardText() {
    if (!g_videoUp) return g_localClipboard;
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

bool Window_HasClipboardText() { return g_videoUp ? SDL_HasClipboardText() == SDL_TRUE : !g_localClipboard.empty(); }

bool Window_GetDisplayDPI(int index, float* horizontal, float* vertical) {
    return g_videoUp && SDL_GetDisplayDPI(index, nullptr, horizontal, vertical) == 0;
}

namespace {
DisplayModeInfo ModeInfo(const SDL_DisplayMode& m, int index) {
    DisplayModeInfo info;
    info.width = m.w;
    info.height = m.h;
    // Four-byte pixels count as 32 bits, as desktop settings report them.
    info.bitsPerPixel = SDL_BYTESPERPIXEL(m.format) * 8;
    info.refreshRate = m.refresh_rate;
    info.index = index;
    return info;
}
}  // namespace

int Window_DisplayCount() { return g_videoUp ? SDL_GetNumVideoDisplays() : 0; }

bool Window_GetDisplay(int index, DisplayInfo* info) {
    if (!g_videoUp || index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
    *info = DisplayInfo();
    const char* name = SDL_GetDisplayName(index);
    info->name = name ? name : "";
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index, &r) == 0) {
        info->x = r.x;
        info->y = r.y;
        info->width = r.w;
        info->height = r.h;
    }
    if (SDL_GetDisplayUsableBounds(index, &r) == 0) {
        info->workX = r.x;
        info->workY = r.y;
        info->workWidth = r.w;
        info->workHeight = r.h;
    }
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(index, &m) != 0) return false;
    info->current = ModeInfo(m, -1);
    return true;
}

std::vector<DisplayModeInfo> Window_DisplayModes(int index) {
    std::vector<DisplayModeInfo> out;
    if (!g_videoUp) return out;
    const int n = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(index, i, &m) == 0 && m.w > 0 && m.h > 0 && m.format != SDL_PIXELFORMAT_UNKNOWN) {
            out.push_back(ModeInfo(m, i));
        }
    }
    // Drivers that list nothing usable (offscreen) still have the desktop's mode.
    SDL_DisplayMode desktop;
    if (out.empty() && SDL_GetDesktopDisplayMode(index, &desktop) == 0) out.push_back(ModeInfo(desktop, -1));
    return out;
}

bool Window_ChangeDisplayMode(PlatformWindow* window, int width, int height, int frequency, int bits, bool test) {
    // The desktop's own mode belongs to the user's session: a chosen mode is the
    // one the window takes in full screen.
    for (const DisplayModeInfo& info : Window_DisplayModes(0)) {
        if ((width > 0 && info.width != width) || (height > 0 && info.height != height) ||
            (frequency > 0 && info.refreshRate != 0 && info.refreshRate != frequency) ||
            (bits > 0 && info.bitsPerPixel != bits)) {
            continue;
        }
        if (test) return true;
        SDL_DisplayMode m;
        const int got = info.index < 0 ? SDL_GetDesktopDisplayMode(0, &m) : SDL_GetDisplayMode(0, info.index, &m);
        if (!window || got != 0 || SDL_SetWindowDisplayMode(window->sdl, &m) != 0) return false;
        window->modeChosen = true;
        if (Window_IsFullScreen(window)) Window_SetFullScreen(window, true);
        return true;
    }
    return false;
}
