// The desktop display: its size, settings and mode changes, and the mouse in
// desktop coordinates.
#include "platform/dialog/dialog.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"

namespace {

// Reads the size and current mode of display 0 from the platform window layer, passes mode changes
// on to it, and reads or moves the mouse. Nothing is cached: each query asks again, so two calls
// in a row may differ. A failed query gives 0 for a size and -1 for the frequency or colour depth.
bool CurrentMode(DisplayModeInfo* mode) {
    DisplayInfo info;
    if (!Window_GetDisplay(0, &info)) return false;
    *mode = info.current;
    return true;
}

}  // namespace

int GR_Display_GetWidth() {
    DisplayInfo info;
    return Window_GetDisplay(0, &info) ? info.width : 0;
}

int GR_Display_GetHeight() {
    DisplayInfo info;
    return Window_GetDisplay(0, &info) ? info.height : 0;
}

// A mode that reports a refresh rate of 0 also gives -1, so callers test for one value.
int GR_Display_GetFrequency() {
    DisplayModeInfo m;
    return (CurrentMode(&m) && m.refreshRate > 0) ? m.refreshRate : -1;
}

int GR_Display_GetColourDepth() {
    DisplayModeInfo m;
    return CurrentMode(&m) ? m.bitsPerPixel : -1;
}

// Differs from GR_Display_ChangeMode only in the last argument, true here and false there.
bool GR_Display_TestMode(int width, int height, int frequency, int bits) {
    return Window_ChangeDisplayMode(g_Window.window, width, height, frequency, bits, true);
}

bool GR_Display_ChangeMode(int width, int height, int frequency, int bits) {
    return Window_ChangeDisplayMode(g_Window.window, width, height, frequency, bits, false);
}

// These three pass -1 for each value their caller did not give.
bool GR_Display_SetSize(int width, int height) { return GR_Display_ChangeMode(width, height, -1, -1); }
bool GR_Display_SetFrequency(int frequency) { return GR_Display_ChangeMode(-1, -1, frequency, -1); }
bool GR_Display_SetColourDepth(int bits) { return GR_Display_ChangeMode(-1, -1, -1, bits); }

int GR_Display_MouseGetX() {
    int x = 0, y = 0;
    Window_GetGlobalMouse(&x, &y);
    return x;
}

int GR_Display_MouseGetY() {
    int x = 0, y = 0;
    Window_GetGlobalMouse(&x, &y);
    return y;
}

void GR_Display_MouseSet(int x, int y) {
    if (g_Window.active) Window_WarpMouseGlobal(x, y);
}

void GR_Display_MessageBox(const char* text) { Dialog_ShowMessage(g_Window.caption.c_str(), text); }
