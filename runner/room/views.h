// The views of the current room, brought up to date once per drawn frame:
// followed targets, cameras, the mouse-mapping table and the port scales;
// and the mouse in room units through them.
#pragma once

void GR_Views_Update();

// A window position into room units through the screen views of the current
// room (the highest-numbered view whose port, or in the version-1 model whose
// view rectangle, holds it), or scaled to the room's size without one.
void GR_Mouse_WindowToRoom(int wx, int wy, int* ox, int* oy);
// Pointer device 0 to 9 in room units; its window position without a current
// room; (0, 0) for any other device.
void GR_Mouse_GetRoomXY(int* x, int* y, int device);
int GR_Mouse_GetRoomX(int device);
int GR_Mouse_GetRoomY(int device);
// A window position in room units as mouse events see it (unchanged without a room).
void GR_Mouse_MapToRoom(int* x, int* y);
// The mouse builtins of the views.
void GR_Views_RegisterBuiltins();
