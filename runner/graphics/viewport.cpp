// Viewport, 2D view projection and culling rectangle.
#include "runner/graphics/viewport.h"

#include <algorithm>
#include <cmath>

#include "runner/core/value_convert.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"

// Setting a view projection stores the room rectangle, derives the whole-number bounds it covers,
// builds the view and projection matrices and marks the culling rectangle stale. That rectangle is
// worked out lazily: GR_View_UpdateCullRect carries the bounds back through the world matrix, and
// only while the stale flag is up. The results live in the shared g_View, with the planes and the
// projection kind mirrored in g_StateSettings.
GR_ViewState g_View;

namespace {

// With the orthographic eye at z = -16000 these planes take in depths from z = -15999 to z =
// 16000, roughly even on both sides of the room plane.
constexpr float kNear = 1.0f, kFar = 32000.0f;

}  // namespace

void GR_D3D_SetViewport(int x, int y, int width, int height) {
    if (!g_D3D.device) return;
    // Batched drawing belongs to the old viewport, so it has to go out before the new one is set.
    GraphicsFlush();
    g_View.vpX = x;
    g_View.vpY = y;
    g_View.vpWidth = width;
    g_View.vpHeight = height;
    g_D3D.device->SetViewport(GpuViewport{x, y, width, height, 0.0f, 1.0f});
}

void GR_Build2DViewProjection(float x, float y, float w, float h, float angle) {
    GR_ViewState& v = g_View;
    // Bounds past the integers convert as the processor does (to the least
    // integer), so a view far out shows an empty rectangle.
    if (std::fabs(angle) < 0.001f) {
        // The 0.999 margin keeps partly covered pixels inside despite the truncation: x = 10.5
        // with w = 100 gives 9 to 111.
        v.viewLeft = Real_TruncInt32(x - 0.999f);
        v.viewTop = Real_TruncInt32(y - 0.999f);
        v.viewRight = Real_TruncInt32(x + w + 0.999f);
        v.viewBottom = Real_TruncInt32(y + h + 0.999f);
        return;
    }
    const float a = angle * 0.017453292f;
    // Absolute values keep the enclosing box positive in every quadrant: a 100 by 50 view turned
    // by 90 degrees spans about 50 by 100 around the same centre.
    const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    const float rw = c * w + s * h, rh = s * w + c * h;
    v.viewLeft = Real_TruncInt32(x + (w - rw) / 2);
    v.viewTop = Real_TruncInt32(y + (h - rh) / 2);
    v.viewRight = Real_TruncInt32(x + (w + rw) / 2);
    v.viewBottom = Real_TruncInt32(y + (h + rh) / 2);
}

void GR_SetViewProjection(float x, float y, float w, float h, float angle) {
    GR_ViewState& v = g_View;
    v.viewX = x;
    v.viewY = y;
    v.viewWidth = w;
    v.viewHeight = h;
    v.viewAngle = angle;
    GR_Build2DViewProjection(x, y, w, h, angle);
    const float cx = x + w / 2, cy = y + h / 2;
    // The camera's up vector turns against the view angle: 0 degrees gives (0, 1), 90 degrees
    // gives (-1, 0).
    const float a = -angle * 0.017453292f;
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    const float target[3] = {cx, cy, 0.0f};
    float view[16], projection[16];
    GR_StateSettings& s = g_StateSettings;
    if (s.mode3D && s.perspective) {
        // The eye stands one view width from the z = 0 plane, so a wider view moves it further
        // back.
        const float eye[3] = {cx, cy, -w};
        GR_Matrix_BuildLookAt(view, eye, target, up);
        GR_Matrix_BuildPerspective(projection, 1.0f, w != 0.0f ? h / w : 0.0f, kNear, kFar);
        s.orthographic = false;
    } else {
        const float eye[3] = {cx, cy, -16000.0f};
        GR_Matrix_BuildLookAt(view, eye, target, up);
        // The room's y axis points down.
        GR_Matrix_BuildOrtho(projection, w, s.mode3D ? h : -h, kNear, kFar);
        s.orthographic = true;
    }
    s.nearPlane = kNear;
    s.farPlane = kFar;
    GR_Matrix_Set(kMatrixView, view);
    GR_Matrix_Set(kMatrixProjection, projection);
    GR_View_InvalidateCullRect();
}

void GR_View_InvalidateCullRect() { g_View.cullStale = true; }

// All four corners go through the inverse, and their extremes form the box, so a rotated world
// still gets an enclosing rectangle. A world shifted by 100 in x turns bounds 0 to 640 into -100
// to 540. When the inverse fails the flag stays up, and the next call tries again.
void GR_View_UpdateCullRect() {
    GR_ViewState& v = g_View;
    if (!v.cullStale) return;
    float m[16];
    GR_Matrix_Get(kMatrixWorld, m);
    // A world matrix without an inverse leaves the rectangle as it was.
    if (!GR_Matrix_Invert(m)) return;
    const float xs[4] = {float(v.viewLeft), float(v.viewRight), float(v.viewRight), float(v.viewLeft)};
    const float ys[4] = {float(v.viewTop), float(v.viewTop), float(v.viewBottom), float(v.viewBottom)};
    int32_t tx[4], ty[4];
    for (int i = 0; i < 4; ++i) {
        tx[i] = Real_TruncInt32(xs[i] * m[0] + ys[i] * m[4] + m[12]);
        ty[i] = Real_TruncInt32(xs[i] * m[1] + ys[i] * m[5] + m[13]);
    }
    v.cullLeft = *std::min_element(tx, tx + 4);
    v.cullRight = *std::max_element(tx, tx + 4);
    v.cullTop = *std::min_element(ty, ty + 4);
    v.cullBottom = *std::max_element(ty, ty + 4);
    v.cullStale = false;
}
