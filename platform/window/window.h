// The main window on SDL2: creation, size, position, caption, full screen,
// cursor, clipboard, the displays and the message pump. Keys reach the
// caller as Windows virtual-key codes so that the runner's input tables keep
// their numbering; the runner registers its handlers with Window_SetHandlers
// (this layer never calls up into the runner).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformWindow;  // opaque; one per created window

struct WindowDesc {
    const char* title = "";
    int x = 0, y = 0;  // outer top-left corner
    int clientWidth = 640, clientHeight = 480;
    bool borderless = false;
    bool resizable = false;
    bool fullScreen = false;
    bool hidden = true;  // shown later with Window_Show
};

// Modifier bits of key and wheel messages.
enum : uint32_t {
    kWindowModShift = 1,
    kWindowModAlt = 2,
    kWindowModCtrl = 4,
    kWindowModLeftButton = 8,
    kWindowModRightButton = 16,
    kWindowModMiddleButton = 32,
};

// What the message pump hands to the runner. Every entry may be null.
struct WindowHandlers {
    // vk: a virtual-key code (VK_SHIFT, VK_CONTROL and VK_MENU for either side,
    // with right = true for the right-hand key); repeat: the key was already down.
    void (*keyDown)(int vk, bool right, bool repeat, uint32_t modifiers) = nullptr;
    void (*keyUp)(int vk, bool right) = nullptr;
    void (*character)(uint16_t utf16) = nullptr;  // one UTF-16 unit (backspace 8, tab 9, enter 13, escape 27)
    void (*mouseMove)(int x, int y) = nullptr;
    void (*mouseDown)(int button, int x, int y) = nullptr;  // 1 left, 2 right, 3 middle
    void (*mouseUp)(int button, int x, int y) = nullptr;
    void (*mouseWheel)(int delta, uint32_t modifiers, int x, int y) = nullptr;  // delta > 0: away from the user
    void (*resized)(int clientWidth, int clientHeight) = nullptr;            // a size change by the user or the system
    void (*focus)(bool gained) = nullptr;
    void (*closeRequested)() = nullptr;  // the close button or the window manager
    void (*deviceChange)() = nullptr;    // a gamepad or joystick came or went
};

// Starts SDL's video (the offscreen driver when no display is present).
bool Window_InitVideo();
// True when the video driver shows nothing (offscreen or dummy).
bool Window_IsHeadless();
const char* Window_LastError();

PlatformWindow* Window_Create(const WindowDesc& desc);
void Window_Destroy(PlatformWindow* window);
// Gives the window a GL surface (windows are made without one: that loads the
// driver); the window keeps its handle, size, place, title and state.
bool Window_EnableGl(PlatformWindow* window);
void Window_SetHandlers(const WindowHandlers& handlers);

void Window_Show(PlatformWindow* window);
bool Window_IsShown(PlatformWindow* window);
void Window_Raise(PlatformWindow* window);
void Window_SetTitle(PlatformWindow* window, const char* utf8);
std::string Window_GetTitle(PlatformWindow* window);
// Client-area origin in desktop coordinates.
void Window_SetClientPosition(PlatformWindow* window, int x, int y);
void Window_GetClientPosition(PlatformWindow* window, int* x, int* y);
void Window_SetClientSize(PlatformWindow* window, int width, int height);
bool Window_GetClientSize(PlatformWindow* window, int* width, int* height);
// Frame thickness around the client area (0 for a borderless window or when unknown).
void Window_GetBorders(PlatformWindow* window, int* top, int* left, int* bottom, int* right);
void Window_SetBorderless(PlatformWindow* window, bool borderless);
void Window_SetResizable(PlatformWindow* window, bool resizable);
// Full screen on the desktop's own mode, or back to a window.
bool Window_SetFullScreen(PlatformWindow* window, bool on);
bool Window_IsFullScreen(PlatformWindow* window);
// Client-size limits; 0 = none.
void Window_SetSizeLimits(PlatformWindow* window, int minW, int minH, int maxW, int maxH);
void Window_GetSizeLimits(PlatformWindow* window, int* minW, int* minH, int* maxW, int* maxH);
bool Window_HasFocus(PlatformWindow* window);

// Drains the event queue into the handlers; false once the application was
// asked to quit (by the system, or by Window_PostQuit since the last pump).
bool Window_PumpMessages();
// The same, for calls many times a frame (an interpreter's long loops): on
// X11 a check of the connection alone while nothing is waiting, and a whole
// pump at least every few frames' time.
bool Window_PumpWaitingMessages();
void Window_PostQuit();

// System cursors, in this order.
enum class SystemCursor {
    Arrow, None, Cross, IBeam, SizeNESW, SizeNS, SizeNWSE, SizeWE, UpArrow, Wait, Hand, No, AppStarting, Help, SizeAll, Count
};
void Window_SetCursor(SystemCursor cursor);  // None hides the cursor
SystemCursor Window_GetCursor();
void Window_WarpMouse(PlatformWindow* window, int clientX, int clientY);
void Window_GetGlobalMouse(int* x, int* y);
void Window_WarpMouseGlobal(int x, int y);
void Window_CaptureMouse(bool on);

bool Window_SetClipboardText(const char* utf8);
std::string Window_GetClipboardText();
bool Window_HasClipboardText();
// The display's dots per inch; false when the driver cannot tell.
bool Window_GetDisplayDPI(int index, float* horizontal, float* vertical);

// Displays and their modes.
struct DisplayModeInfo {
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;  // 0 when unknown
    int index = 0;        // the mode's index in the display's list
};
struct DisplayInfo {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // desktop bounds
    int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
    DisplayModeInfo current;
    bool interlaced = false;
};
int Window_DisplayCount();
bool Window_GetDisplay(int index, DisplayInfo* info);
std::vector<DisplayModeInfo> Window_DisplayModes(int index);
// A mode change of the primary display; fields <= 0 keep the current value.
// test: only says whether the mode exists. Returns true on success.
bool Window_ChangeDisplayMode(PlatformWindow* window, int width, int height, int frequency, int bits, bool test);
