/*
 * Moves an instance towards a goal one step at a time, and builds whole routes by running those
 * same steps on the real instance. A linear step goes straight or stays put; a potential step
 * tries headings ever further from the goal's bearing, within the turn limits held in g_settings.
 * The route builders save the instance's place, reset the path, step and record each position,
 * then put the instance back and rebuild the path once. Because simulation and live stepping share
 * one code, a route follows the free tests and settings in force when it is built.
 */
#include "runner/room/motion_planning.h"

#include <cmath>

#include "runner/collision/geometry_math.h"
#include "runner/collision/instance_queries.h"
#include "runner/object/instance.h"
#include "runner/room/path.h"

namespace {

PotentialSettings g_settings;

// Beyond this many turns the wrap loops would take too long or never end.
constexpr float kWrapLimit = 360.0f * 4096.0f;

// Brings an angle into 0 up to but not including 360, so -30 becomes 330. The second loop must
// follow the first: a tiny negative plus 360 can round to exactly 360, which it then turns into 0.
float Wrap360(float a) {
    if (std::fabs(a) < kWrapLimit) {
        while (a < 0) a += 360.0f;
        while (a >= 360.0f) a -= 360.0f;
        return a;
    }
    const float r = std::fmod(a, 360.0f);  // NaN stays NaN
    return r < 0 ? r + 360.0f : r;
}

// Uses the path's own single-precision leg measure, so distances here compare exactly with route
// lengths.
float Distance(const CInstance* instance, float x, float y) { return Path_LegLength(instance->x, instance->y, x, y); }

// Where a planner started, put back before it returns.
struct SavedPlace {
    explicit SavedPlace(CInstance* i) : instance(i), x(i->x), y(i->y), direction(i->direction) {}
    void Restore() const {
        instance->SetPosition(x, y);
        instance->SetDirection(direction);
    }
    CInstance* instance;
    float x, y, direction;
};

// Starts a planner's path: cleared, straight, open, holding the start.
void BeginRoute(CPath* path, const CInstance* instance) {
    // Clearing comes first so that the two setters rebuild an empty polyline. Clear keeps the kind
    // and the closed flag, so both are set here; a closed path would gain a leg back to the start.
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AppendPointDeferred(instance->x, instance->y, 100.0f);
}

}  // namespace

const PotentialSettings& MP_GetPotentialSettings() { return g_settings; }

void MP_PotentialSettings(float maxRotation, float rotationStep, float aheadFactor, bool rotateOnSpot) {
    g_settings.maxRotation = maxRotation < 1 ? 1 : maxRotation;
    // A rotation step of at least 1 makes the search in MP_PotentialStep end, after 180 offsets at
    // most. An ahead factor of at least 1 keeps the far probe from landing nearer than the step
    // itself.
    g_settings.rotationStep = rotationStep < 1 ? 1 : rotationStep;
    g_settings.aheadFactor = aheadFactor < 1 ? 1 : aheadFactor;
    g_settings.rotateOnSpot = rotateOnSpot;
}

bool MP_IsFree(CInstance* instance, float x, float y, int object, bool checkAll) {
    // With a particular object the checkAll flag has no effect.
    if (object != kTargetAll) return !Command_PlaceMeeting(instance, object, x, y);
    return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
}

float MP_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    // Vertical directions are answered exactly, and two equal points give 0.
    if (dx == 0.0f) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    const float a = static_cast<float>(std::atan2(double(dy), double(dx))) * 180.0f / kGeometryPi;
    // Atan2 works with y downwards, so the sign is turned round: from (0, 0) to (10, -10) it gives
    // -45 and the result is 45, while to (10, 10) it gives 45 and the result is 315.
    return a > 0 ? 360.0f - a : -a;
}

float MP_AngleDifference(float a, float b) {
    const float d = std::fabs(Wrap360(a) - Wrap360(b));
    // Takes the shorter way round: 350 and 10 differ by 340, which becomes 20.
    return d > 180.0f ? 360.0f - d : d;
}

bool MP_LinearStep(CInstance* instance, float x, float y, float stepSize, int object, bool checkAll) {
    const float px = instance->x, py = instance->y;
    if (px == x && py == y) return true;
    const float d = Distance(instance, x, y);
    const bool reached = stepSize >= d;
    // From (0, 0) to (30, 40) with a step of 10 the distance is 50, so the next place is (6, 8).
    // When the goal is within reach its coordinates are taken as they are, free of rounding.
    const float tx = reached ? x : px + (x - px) * stepSize / d;
    const float ty = reached ? y : py + (y - py) * stepSize / d;
    if (MP_IsFree(instance, tx, ty, object, checkAll)) {
        instance->SetDirection(MP_PointDirection(px, py, tx, ty));
        instance->SetPosition(tx, ty);
    }
    // A goal within one step counts as reached even when the step was blocked.
    return reached;
}

bool MP_TryDirection(float direction, CInstance* instance, float stepSize, int object, bool checkAll) {
    // The heading may lie outside 0 to 360, since MP_PotentialStep passes g - o and g + o; the
    // difference wraps both angles first.
    if (MP_AngleDifference(direction, instance->direction) > g_settings.maxRotation) return false;
    const float r = direction * kGeometryPi / 180.0f;
    const float c = static_cast<float>(std::cos(double(r))), s = static_cast<float>(std::sin(double(r)));
    const float ahead = g_settings.aheadFactor * stepSize;
    const float px = instance->x, py = instance->y;
    // The room's y axis points down: angles between 0 and 180 move up.
    const float sx = px + c * stepSize, sy = py - s * stepSize;
    // Looks ahead before the step itself, so the instance turns away before it touches an
    // obstacle. Only these two places are tested, not the stretch between them.
    if (!MP_IsFree(instance, px + c * ahead, py - s * ahead, object, checkAll)) return false;
    if (!MP_IsFree(instance, sx, sy, object, checkAll)) return false;
    instance->SetDirection(direction);
    instance->SetPosition(sx, sy);
    return true;
}

bool MP_PotentialStep(CInstance* instance, float x, float y, float stepSize, int object, bool checkAll) {
    const float px = instance->x, py = instance->y;
    if (px == x && py == y) return true;
    // A goal within one step ends the search even when it is blocked; the instance then stays
    // where it is and the answer is still true.
    if (Distance(instance, x, y) <= stepSize) {
        if (MP_IsFree(instance, x, y, object, checkAll)) {
            instance->SetDirection(MP_PointDirection(px, py, x, y));
            instance->SetPosition(x, y);
        }
        return true;
    }
    const float g = MP_PointDirection(px, py, x, y);
    // The offset 0 is tried twice, as g - 0 and g + 0.
    for (float o = 0; o < 180.0f; o += g_settings.rotationStep) {
        if (MP_TryDirection(g - o, instance, stepSize, object, checkAll)) return false;
        if (MP_TryDirection(g + o, instance, stepSize, object, checkAll)) return false;
    }
    // Turning without moving brings other headings within maxRotation for the next call.
    if (g_settings.rotateOnSpot) instance->SetDirection(instance->direction + g_settings.maxRotation);
    return false;
}

bool MP_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int object, bool checkAll) {
    if (!instance || !path || stepSize <= 0) return false;
    const SavedPlace saved(instance);
    BeginRoute(path, instance);
    float lastX = instance->x, lastY = instance->y;
    bool reached = false;
    for (int step = 0; step < kPlannerStepCap; ++step) {
        if (MP_LinearStep(instance, x, y, stepSize, object, checkAll)) {
            // Adds the goal itself, because a blocked last step reports true without moving the
            // instance there.
            path->AppendPointDeferred(x, y, 100.0f);
            reached = true;
            break;
        }
        // A linear step that did not move would fail the same way again, so the route ends here.
        if (instance->x == lastX && instance->y == lastY) break;
        lastX = instance->x;
        lastY = instance->y;
        path->AppendPointDeferred(lastX, lastY, 100.0f);
    }
    saved.Restore();
    path->Recompute();
    return reached;
}

bool MP_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float factor, int object,
                      bool checkAll) {
    if (!instance || !path || factor < 1 || stepSize <= 0) return false;
    // With the goal 200 away and a factor of 3, the search gives up once the route is longer than
    // 600.
    const float limit = Distance(instance, x, y) * factor;
    const SavedPlace saved(instance);
    BeginRoute(path, instance);
    // The route is straight and open, so its length is the sum of its legs,
    // added in the order the rebuilt polyline would add them.
    float length = 0, previousLength = 0;
    float lastX = instance->x, lastY = instance->y;
    int stalls = 0;
    bool reached = MP_PotentialStep(instance, x, y, stepSize, object, checkAll);
    // Counting starts at 1 because one step was taken before the loop.
    for (int step = 1; !reached; ++step) {
        path->AppendPointDeferred(instance->x, instance->y, 100.0f);
        length += Path_LegLength(lastX, lastY, instance->x, instance->y);
        lastX = instance->x;
        lastY = instance->y;
        if (length > limit) break;
        if (length == previousLength) {
            // Standing still is allowed for 100 steps in a row, since the instance may be turning
            // on the spot towards a free heading.
            if (++stalls > 100) break;
        } else {
            stalls = 0;
        }
        previousLength = length;
        if (step >= kPlannerStepCap) break;
        reached = MP_PotentialStep(instance, x, y, stepSize, object, checkAll);
    }
    if (reached) path->AppendPointDeferred(x, y, 100.0f);
    saved.Restore();
    path->Recompute();
    return reached;
}
