// What the main window's messages reach: the runner's input handlers,
// registered with the window layer when the window is made.
#pragma once

#include <cstdint>

// The input state's handlers (the input subsystem fills them).
void IO_OnKeyDown(int* key, int modifiers, bool repeat);
void IO_OnKeyUp(int* key);
void IO_OnChar(uint16_t* utf16);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp(int modifiers, int x, int y, int* handled);
void IO_OnMouseWheelDown(int modifiers, int x, int y, int* handled);
// The window mouse position, client coordinates, on every move.
void IO_OnMouseMove(int x, int y);

void Run_InstallWindowInput();
