// The application surface's place in the back buffer and its presentation,
// the GUI layer's size and mapping, and the window projection the GUI
// events draw with.
#pragma once

#include <cstdint>

struct GR_GuiState {
    int32_t width = -1, height = -1;  // negative: the back buffer's size
    bool maximise = false;
    float scaleX = 1, scaleY = 1;
    float offsetX = 2147483648.0f, offsetY = 2147483648.0f;  // 2147483648: not given
    float inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
extern GR_GuiState g_Gui;

// The room module's reset of the GUI state.
void GR_Gui_Reset();
// The application surface's rectangle in the back buffer; x2, y2 are the right and bottom edges.
void GR_AppSurface_GetRect(int* x1, int* y1, int* x2, int* y2);
void GR_AppSurface_Present(int id, int x, int y, int w, int h, bool keepAspect, bool setStates);
// The frame's preparation of the application surface.
void GR_AppSurface_Prepare();
// What sizing the window to a room reads of the current room: its size, and
// while views are on the ports of its views.
struct GR_RoomPort {
    bool visible = false;
    int32_t x = 0, y = 0, w = 0, h = 0;
};
struct GR_RoomExtent {
    bool viewsEnabled = false;
    int32_t width = 0, height = 0;
    GR_RoomPort ports[8];
};
// Filled by the layer that owns rooms; false when there is no current room.
extern bool (*g_RoomExtentHook)(GR_RoomExtent* out);
// The size a room asks of the window: the visible ports' extent (at least
// 8 each way) with views on, else the room's size; within the display.
void GR_Window_RoomSize(const GR_RoomExtent& room, int* width, int* height);
// At room start and game load: a back buffer of the current room's size,
// and in a window a window of that size from the next frame on.
void GR_Window_SizeToRoom();
void GR_Gui_ComputeScale(float* view, float* inverse, float* xs, float* ys, float* xo, float* yo);
void GR_Gui_SetupProjection();
void GR_Screen_SetWindowProjection();
void GR_AppSurface_RegisterBuiltins();
// The input layer's GUI hooks: window pixels to GUI units, the GUI size and
// the application surface's place (x, y, width, height).
void GR_Gui_InverseTransform(float m[16]);
void GR_Gui_GetSize(int* width, int* height);
void GR_AppSurface_GetPlace(int* x, int* y, int* width, int* height);
