// The main window and the display: creation, the window and display
// operations that scripts and the rest of the runner use, and the input
// handlers the window's messages go to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the window's input messages go (the runner core's input state).
// Null entries are skipped.
struct GR_InputHandlers {
    void (*onKeyDown)(int* key, int modifiers, bool repeat) = nullptr;
    void (*onKeyUp)(int* key) = nullptr;
    void (*onChar)(uint16_t* utf16) = nullptr;
    void (*onMouseDown)(int button, int x, int y) = nullptr;  // 1 left, 2 right, 3 middle
    void (*onMouseUp)(int button, int x, int y) = nullptr;
    void (*onMouseWheelUp)(int modifiers, int x, int y, int* handled) = nullptr;
    void (*onMouseWheelDown)(int modifiers, int x, int y, int* handled) = nullptr;
    void (*onMouseMove)(int x, int y) = nullptr;  // the window mouse position, client coordinates
    void (*onDeactivate)() = nullptr;             // the window lost the activation to another application
    void (*onDeviceChange)() = nullptr;           // gamepads came or went
    void (*onGameEndRequest)() = nullptr;         // Alt+F4 in a run launched by another game
};
void GR_Window_SetInputHandlers(const GR_InputHandlers& handlers);
const GR_InputHandlers& GR_Window_GetInputHandlers();

// The caption of a game whose header names no display name.
extern const char* const kDefaultCaption;
// Why the last window could not be made.
const char* GR_Window_LastError();

// The windowed style for the header's window flags (borderless, sizeable or fixed).
uint32_t GR_Window_WindowedStyle(uint32_t windowFlags);
bool GR_Window_ShowPending();
void GR_Window_BringToFront();
// The message pump's closing request: ends the game (the window itself goes at shut-down).
void GR_Window_Close();

void GR_Window_SetFullscreen(bool on);
bool GR_Window_GetFullscreen();
void GR_Window_SetCaption(const char* text);
void GR_Window_SetCaptionSimple(const char* text);
void GR_Window_UpdateCaption();
const std::string& GR_Window_GetCaption();
void GR_Window_Center();
void GR_Window_SetPosition(int x, int y);
int GR_Window_GetX();
int GR_Window_GetY();
int GR_Window_GetClientWidth();
int GR_Window_GetClientHeight();
// Keeps a window's client size between kMinWindowSide and the primary
// display's usable area (offscreen: the largest back buffer): a window the
// display cannot hold fails in the window system or takes the run down.
constexpr int kMinWindowSide = 32;
void GR_Window_ClampSize(int* width, int* height);
void GR_Window_SetSize(int width, int height);
void GR_Window_SetRectangle(int x, int y, int width, int height);
void GR_Window_ApplySize();
int GR_Window_GetStoredWidth();
int GR_Window_GetStoredHeight();
void GR_Window_SetMinWidth(int v);
void GR_Window_SetMaxWidth(int v);
void GR_Window_SetMinHeight(int v);
void GR_Window_SetMaxHeight(int v);
void GR_Window_SetColour(uint32_t scriptColour);
uint32_t GR_Window_GetColour();
void GR_Window_SetCursor(int constant);
int GR_Window_GetCursor();
void GR_Window_MouseSet(int x, int y);
// Eight numbers per adapter: the part of the rectangle inside the adapter's
// work area (or four zeros), then the work area.
std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2);
// What window_get_visible reports, and the mouse stage runs only while it holds.
bool GR_Window_GetVisible();
void GR_Window_RegisterBuiltins();

int GR_Display_GetWidth();
int GR_Display_GetHeight();
int GR_Display_GetFrequency();
int GR_Display_GetColourDepth();
bool GR_Display_TestMode(int width, int height, int frequency, int bits);
bool GR_Display_SetSize(int width, int height);
bool GR_Display_SetFrequency(int frequency);
bool GR_Display_SetColourDepth(int bits);
int GR_Display_MouseGetX();
int GR_Display_MouseGetY();
void GR_Display_MouseSet(int x, int y);
void GR_Display_MessageBox(const char* text);
