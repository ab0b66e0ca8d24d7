// Pure tests of points and rectangles against rectangles, triangles and
// circles, in single precision throughout.
#include <algorithm>
#include <cmath>

#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/room/game_builtins.h"

namespace {

// Solves for the point as p1 + u * (p3 - p1) + v * (p2 - p1). The two edges that meet at the first
// corner belong to the triangle, while the edge opposite it does not. With corners (0,0), (4,0),
// (0,4), the point (2,0) gives u = 0 and v = 0.5 and passes, but (2,2) gives u + v = 1 and fails.
// Either winding works.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    const float ax = x3 - x1, ay = y3 - y1, bx = x2 - x1, by = y2 - y1, qx = px - x1, qy = py - y1;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, ap = ax * qx + ay * qy;
    const float bb = bx * bx + by * by, bp = bx * qx + by * qy;
    const float det = bb * aa - ab * ab;
    if (det == 0.0f) return false;  // a degenerate triangle holds no point
    const float inv = 1.0f / det;
    const float u = (bb * ap - bp * ab) * inv;
    const float v = (aa * bp - ap * ab) * inv;
    return u >= 0 && v >= 0 && u + v < 1;
}

// Closed at both ends, so touching an edge counts. A range with lo above hi holds nothing, so
// callers that accept corners in any order must sort them first.
bool In(float v, float lo, float hi) { return lo <= v && v <= hi; }

// Answers 1 when the first rectangle lies wholly in the second, 2 when they only overlap or touch,
// and 0 when they are apart.
int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    if (dx1 > dx2) std::swap(dx1, dx2);
    if (dy1 > dy2) std::swap(dy1, dy2);
    const float sx[2] = {sx1, sx2}, sy[2] = {sy1, sy2}, dx[2] = {dx1, dx2}, dy[2] = {dy1, dy2};
    int inside = 0;
    bool touch = false;
    for (float x : sx) {
        for (float y : sy) {
            if (In(x, dx1, dx2) && In(y, dy1, dy2)) ++inside;
        }
    }
    // A rectangle is convex, so four corners inside mean that all of it is inside.
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    // No source corner is inside, but the source may still surround the destination, as
    // (0,0)-(10,10) does (2,2)-(4,4). Then the destination's corners lie in the source.
    for (float x : dx) {
        for (float y : dy) touch = touch || (In(x, sx1, sx2) && In(y, sy1, sy2));
    }
    // Two bars that cross hold none of each other's corners. Source (0,4)-(10,6) over destination
    // (4,0)-(6,10) is caught here at the crossing point (4,4); the next loop catches the case with
    // the roles swapped.
    for (float x : dx) {
        for (float y : sy) touch = touch || (In(x, sx1, sx2) && In(y, dy1, dy2));
    }
    for (float x : sx) {
        for (float y : dy) touch = touch || (In(x, dx1, dx2) && In(y, sy1, sy2));
    }
    return touch ? 2 : 0;
}

// Clamping the centre to the rectangle gives its nearest point, which expects x1 <= x2 and y1 <=
// y2. If even that point is beyond the radius, nothing overlaps. Squared distances avoid a root.
int RectangleInCircle(float x1, float y1, float x2, float y2, float cx, float cy, float r) {
    const float nx = std::min(std::max(x1, cx), x2) - cx, ny = std::min(std::max(y1, cy), y2) - cy;
    const float r2 = r * r;
    if (nx * nx + ny * ny > r2) return 0;
    const float xs[2] = {x1 - cx, x2 - cx}, ys[2] = {y1 - cy, y2 - cy};
    // The farthest point of a rectangle is one of its corners, so one corner beyond the radius is
    // enough for a partial overlap.
    for (float x : xs) {
        for (float y : ys) {
            if (x * x + y * y > r2) return 2;
        }
    }
    return 1;
}

QB_GAME_BUILTIN(F_PointInRectangle) {
    const float px = ZZGF(args, 0), py = ZZGF(args, 1);
    RValue_SetReal(result, In(px, ZZGF(args, 2), ZZGF(args, 4)) && In(py, ZZGF(args, 3), ZZGF(args, 5)) ? 1 : 0);
}

QB_GAME_BUILTIN(F_PointInTriangle) {
    float a[8];
    for (int k = 0; k < 8; ++k) a[k] = ZZGF(args, k);
    RValue_SetReal(result, PointInTriangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]) ? 1 : 0);
}

// The rim counts as inside: an offset of (3,4) passes with a radius of 5.
QB_GAME_BUILTIN(F_PointInCircle) {
    const float dx = ZZGF(args, 0) - ZZGF(args, 2), dy = ZZGF(args, 1) - ZZGF(args, 3);
    RValue_SetReal(result, ZZGF(args, 4) >= std::sqrt(dx * dx + dy * dy) ? 1 : 0);
}

QB_GAME_BUILTIN(F_RectangleInRectangle) {
    float a[8];
    for (int k = 0; k < 8; ++k) a[k] = ZZGF(args, k);
    RValue_SetReal(result, RectangleInRectangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
}

QB_GAME_BUILTIN(F_RectangleInTriangle) {
    float a[10];
    for (int k = 0; k < 10; ++k) a[k] = ZZGF(args, k);
    // The two given corners are expanded into all four, going round the rectangle, so their order
    // does not matter to the count below.
    const float xs[4] = {a[0], a[2], a[2], a[0]}, ys[4] = {a[1], a[1], a[3], a[3]};
    int inside = 0;
    for (int k = 0; k < 4; ++k) inside += PointInTriangle(xs[k], ys[k], a[4], a[5], a[6], a[7], a[8], a[9]) ? 1 : 0;
    RValue_SetReal(result, inside == 4 ? 1 : (inside > 0 ? 2 : 0));
}

QB_GAME_BUILTIN(F_RectangleInCircle) {
    float a[7];
    for (int k = 0; k < 7; ++k) a[k] = ZZGF(args, k);
    RValue_SetReal(result, RectangleInCircle(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
}

}  // namespace

// Each number is the count of arguments the function reads, and must change along with the indexes
// it uses.
void GameBuiltins_RegisterGeometry() {
    Function_Add("point_in_rectangle", F_PointInRectangle, 6, true);
    Function_Add("point_in_triangle", F_PointInTriangle, 8, true);
    Function_Add("point_in_circle", F_PointInCircle, 5, true);
    Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8, true);
    Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10, true);
    Function_Add("rectangle_in_circle", F_RectangleInCircle, 7, true);
}
