#include "runner/run/window_input.h"

#include "runner/graphics/device.h"
#include "runner/graphics/window.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window_state.h"
#include "runner/input/input_hooks.h"
#include "runner/room/room_commands.h"

namespace {

bool CursorPosition(int* x, int* y) {
    *x = GR_Display_MouseGetX();
    *y = GR_Display_MouseGetY();
    return true;
}

void PumpMessages() { GR_Window_ProcessMessages(); }
bool WindowFocused() { return g_Window.active; }

void WindowSize(int* width, int* height) {
    *width = GR_Window_GetClientWidth();
    *height = GR_Window_GetClientHeight();
}

}  // namespace

void Run_InstallWindowInput() {
    GR_InputHandlers h;
    h.onKeyDown = IO_OnKeyDown;
    h.onKeyUp = IO_OnKeyUp;
    h.onChar = IO_OnChar;
    h.onMouseDown = IO_OnMouseDown;
    h.onMouseUp = IO_OnMouseUp;
    h.onMouseWheelUp = IO_OnMouseWheelUp;
    h.onMouseWheelDown = IO_OnMouseWheelDown;
    h.onMouseMove = IO_OnMouseMove;
    // No device-change handler: the pads' own poll notices devices that come or go.
    // Alt+F4 in a run launched by another game ends this game, not the program.
    h.onGameEndRequest = Command_EndGame;
    GR_Window_SetInputHandlers(h);
    // The GUI transform and size, the application surface's place and the
    // overlay's vertex batch are not in the graphics layer yet: those stay
    // empty (identity, unset, at the origin, no drawing).
    InputHooks& io = IO_Hooks();
    io.cursorPosition = CursorPosition;
    io.backBufferSize = GR_D3D_GetBackBufferSize;
    io.windowSize = WindowSize;
    io.pumpMessages = PumpMessages;
    io.windowFocused = WindowFocused;
}
