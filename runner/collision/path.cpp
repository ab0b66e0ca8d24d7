/*
 * Puts an instance on a path and moves it along by one step per update. Path lengths and points
 * come from the functions in g_paths, which must be filled in through Path_Services first.
 * StartPath records the settings and an origin; UpdatePath then advances path_position, a fraction
 * of the length from 0 to 1, and places the instance at the origin plus the turned and scaled
 * offset from the path's point 0. A path_index below zero means no path is being followed.
 */
#include <cmath>

#include "runner/collision/collision.h"
#include "runner/collision/geometry_math.h"
#include "runner/object/instance.h"

namespace {

PathServices g_paths;

// A negative path or an absent length function counts as length 0, which StartPath and UpdatePath
// both treat as nothing to follow.
float PathLength(int path) { return path >= 0 && g_paths.length ? g_paths.length(path) : 0.0f; }

struct PathPoint {
    float x, y, speed;
};

PathPoint PathAt(int path, float at) {
    PathPoint p{0, 0, 0};
    if (g_paths.position) g_paths.position(path, at, &p.x, &p.y, &p.speed);
    return p;
}

}  // namespace

PathServices& Path_Services() { return g_paths; }

void CInstance::StartPath(int32_t path, float spd, float scale, float orientation, bool relative, int32_t endAction) {
    Instance_MotionChanged();
    path_index = path;
    if (path < 0) return;
    if (!(PathLength(path) > 0) || scale < 0) {
        path_index = -1;
        return;
    }
    path_speed = spd;
    // A negative speed runs the path backwards, so it begins at the far end.
    path_position = spd >= 0 ? 0.0f : 1.0f;
    path_positionprevious = path_position;
    path_scale = scale;
    path_orientation = orientation;
    path_endaction = endAction;
    if (relative) {
        pathOriginX = x;
        pathOriginY = y;
        return;
    }
    const PathPoint start = PathAt(path, path_position);
    SetPosition(start.x, start.y);
    // The origin is point 0 even when the instance starts at the far end, because UpdatePath
    // measures its offsets from there.
    const PathPoint zero = PathAt(path, 0);
    pathOriginX = zero.x;
    pathOriginY = zero.y;
}

bool CInstance::UpdatePath() {
    const int32_t path = path_index;
    if (path < 0) return false;
    const float length = PathLength(path);
    if (!(length > 0)) return false;
    const float o = path_orientation * kGeometryPi / 180.0f;
    const PathPoint here = PathAt(path, path_position);
    // The point's speed is a percentage, and dividing by the scale keeps the pace on screen. With
    // path_speed 4, point speed 100, scale 2 and length 200, the position grows by 0.01, which is
    // 2 units of path or 4 on screen.
    const float f = here.speed / (path_scale * 100.0f);
    path_position += path_speed * f / length;
    // The turn in double precision; each point is rounded once, as it is stored.
    const double c = std::cos(double(o)), s = std::sin(double(o));
    const PathPoint zero = PathAt(path, 0);
    bool ended = false;
    if (path_position >= 1 || path_position <= 0) {
        // A resting instance at position 0 also gets here, but it has not reached an end by
        // moving.
        ended = path_speed != 0;
        switch (path_endaction) {
            case 0:
                if (path_speed != 0) {
                    path_position = 1;
                    path_index = -1;
                }
                break;
            case 1:
                path_position += path_position < 0 ? 1.0f : -1.0f;
                break;
            case 2: {
                // The origin shifts by the whole turned and scaled run from start to end, so the
                // next lap carries on from where this one finished: 1.05 becomes 0.05 with no
                // jump.
                const PathPoint one = PathAt(path, 1);
                const float px = one.x - zero.x, py = one.y - zero.y;
                const double dx = path_scale * (c * px + s * py), dy = path_scale * (c * py - s * px);
                if (path_position < 0) {
                    pathOriginX = static_cast<float>(pathOriginX - dx);
                    pathOriginY = static_cast<float>(pathOriginY - dy);
                    path_position += 1;
                } else {
                    pathOriginX = static_cast<float>(pathOriginX + dx);
                    pathOriginY = static_cast<float>(pathOriginY + dy);
                    path_position -= 1;
                }
                break;
            }
            case 3:
                if (path_position < 0) {
                    path_position = -path_position;
                    path_speed = std::fabs(path_speed);
                } else {
                    // The overshoot is reflected: 1.05 becomes 0.95, now running backwards.
                    path_position = 2 - path_position;
                    path_speed = -std::fabs(path_speed);
                }
                break;
            default:
                path_position = 1;
                path_index = -1;
                break;
        }
    }
    // A path that ended here still places the instance at its last point.
    const PathPoint at = PathAt(path, path_position);
    const float px = at.x - zero.x, py = at.y - zero.y;
    // A positive orientation turns anticlockwise on screen: at 90 degrees an offset of (10, 0)
    // becomes (0, -10).
    const float nx = static_cast<float>(pathOriginX + path_scale * (c * px + s * py));
    const float ny = static_cast<float>(pathOriginY + path_scale * (c * py - s * px));
    // The step is stored as a velocity just long enough for UpdateDirectionSpeed to derive the
    // direction from it.
    if (nx - x != hspeed) {
        hspeed = nx - x;
        UpdateDirectionSpeed();
    }
    if (ny - y != vspeed) {
        vspeed = ny - y;
        UpdateDirectionSpeed();
    }
    if (speed != 0) {
        // Zeroing the speed clears hspeed and vspeed through UpdateHVSpeed but keeps the direction
        // found above.
        speed = 0;
        UpdateHVSpeed();
    }
    if (nx != x || ny != y) {
        x = nx;
        y = ny;
        bboxDirty = 1;
        Instance_QueueSpatialUpdate(this);
    }
    return ended;
}
