// The view mapping table: a snapshot of the room's visible views taken once
// per drawn frame, and the mapping of positions between window, port and
// room units through it. Invariant: only entries 0 to 7 are ever used, entry
// n from room view n; between frames the table describes the views as they
// were last drawn.
#pragma once

#include <cstdint>

constexpr int kViewMappings = 32;

struct GR_ViewMapping {
    uint8_t used = 0;  // 1: holds a view
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    float portX = 0, portY = 0, portW = 0, portH = 0;
    float angle = 0;
    int32_t surfaceId = -1;  // -1: the view draws to the screen
    int32_t cameraId = -1;
};
extern GR_ViewMapping g_ViewMappings[kViewMappings];

void GR_ViewMapping_Reset();
void GR_ViewMapping_Set(int n, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                        float viewH, float angle, int32_t surfaceId, int32_t cameraId);
void GR_ViewMapping_Clear(int n);
// Entry n when it holds a view, else null.
const GR_ViewMapping* GR_ViewMapping_Get(int n);

// Window pixels to application-surface port units (Algorithm 1's factors),
// each divided by the port scale; a window with no width or height left
// beside the letterbox gives 1.
void GR_Mouse_PortFactors(float* fx, float* fy);
// A window position relative to the application surface's corner through view
// n into room units; false, with the outputs untouched, when the entry is
// unused or its port has no width or height.
bool GR_Mouse_WindowToView(int n, int wx, int wy, int* ox, int* oy);
// A room position into the port units of view n; the rounded position when
// the view cannot map it.
void GR_View_RoomToWindow(int n, float x, float y, int* ox, int* oy);
// Pointer device 0 through view n; 0 when the view maps nothing.
int GR_Window_ViewMouseGetX(int n);
int GR_Window_ViewMouseGetY(int n);
// The window position of pointer device 0.
int GR_Window_MouseGetX();
int GR_Window_MouseGetY();
