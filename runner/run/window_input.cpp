#include "runner/run/window_input.h"

#include "runner/graphics/window.h"
#include "runner/room/room_commands.h"

// The input state does not exist in this build yet: the handlers take the
// messages and keep nothing.
void IO_OnKeyDown(int*, int, bool) {}
void IO_OnKeyUp(int*) {}
void IO_OnChar(uint16_t*) {}
void IO_OnMouseDown(int, int, int) {}
void IO_OnMouseUp(int, int, int) {}
void IO_OnMouseWheelUp(int, int, int, int* handled) { *handled = 1; }
void IO_OnMouseWheelDown(int, int, int, int* handled) { *handled = 1; }
void IO_OnMouseMove(int, int) {}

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
    // Alt+F4 in a run launched by another game ends this game, not the program.
    h.onGameEndRequest = Command_EndGame;
    GR_Window_SetInputHandlers(h);
}
