// The viewport, the 2D view projection of a room rectangle, the room-space
// bounds it shows and the culling rectangle that sprite drawing tests against.
#pragma once

#include <cstdint>

struct GR_ViewState {
    int32_t vpX = 0, vpY = 0, vpWidth = 0, vpHeight = 0;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, viewAngle = 0;
    int32_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;
    int32_t cullLeft = 0, cullTop = 0, cullRight = 0, cullBottom = 0;
    bool cullStale = true;
    bool noCulling = false;  // a surface or a projection other than the view's is in force
    // From port coordinates to target pixels; the views update sets them each drawn frame.
    float portScaleX = 1.0f, portScaleY = 1.0f;
};
extern GR_ViewState g_View;

// Only while a device exists: flushes, stores the viewport and sets it with depth 0..1.
void GR_D3D_SetViewport(int x, int y, int width, int height);
void GR_Build2DViewProjection(float x, float y, float width, float height, float angle);
void GR_View_InvalidateCullRect();
void GR_View_UpdateCullRect();
