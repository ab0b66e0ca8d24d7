// The main window's state. Invariant: `window` is null until creation and
// after destruction; `captureCount` is never negative and the mouse is
// captured exactly while it is above 0; `cursorConstant` is the last constant
// a script set, `currentCursor` what the client area shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window.h"

// Window styles, by the values the rest of the runner compares against.
enum : uint32_t {
    kStylePopup = 0x80000000u,
    kStyleOverlappedWindow = 0x00CF0000u,  // sizeable
    kStyleFixed = 0x00CA0000u,             // caption, system menu, minimise box
};

// Header window-flag bits.
enum : uint32_t {
    kWindowFlagFullScreen = 0x1,
    kWindowFlagVSync = 0x2,
    kWindowFlagSoftwareVertices = 0x4,
    kWindowFlagInterpolate = 0x8,
    kWindowFlagKeepAspect = 0x10,
    kWindowFlagShowCursor = 0x20,
    kWindowFlagSizeable = 0x40,
    kWindowFlagBorderless = 0x4000,
};

struct GR_WindowState {
    PlatformWindow* window = nullptr;
    uint32_t windowedStyle = kStyleFixed;
    std::string caption;
    uint32_t colour = 0xFF000000u;
    int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    int cursorConstant = 0;
    SystemCursor currentCursor = SystemCursor::None;
    int captureCount = 0;
    bool sizing = false;
    bool userResize = false;
    // The game chose the window's size itself (window_set_size or
    // window_set_rectangle): rooms no longer size it.
    bool sizedByGame = false;
    bool skipNextSize = true;
    bool shown = false;
    bool closeRequested = false;
    // Shared with other running copies of the program on the original
    // platform; one process here.
    bool active = false;
    bool fullScreenMirror = false;
    int sharedWord = 1;  // 0 once the window was destroyed
};

extern GR_WindowState g_Window;
