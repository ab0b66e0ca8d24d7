#include <cmath>

#include "runner/collision/collision.h"
#include "runner/collision/geometry_math.h"
#include "runner/object/instance.h"

namespace {

// Values within 0.0001 of a whole number become that number.
float Snap(float v) {
    const float r = std::nearbyint(v);
    return std::fabs(double(v - r)) < double(0.0001f) ? r : v;
}

// NaN never equals itself, so a NaN always counts as a change.
bool Differs(float a, float b) { return !(a == b); }

// Beyond this many turns the wrap loops would take too long or never end.
constexpr float kWrapLimit = 360.0f * 4096.0f;

}  // namespace

void CInstance::UpdateDirectionSpeed() {
    if (hspeed == 0.0f) {
        direction = vspeed > 0 ? 270.0f : (vspeed < 0 ? 90.0f : 0.0f);
    } else {
        const float a = static_cast<float>(std::atan2(double(vspeed), double(hspeed))) * 180.0f / kGeometryPi;
        direction = a > 0 ? 360.0f - a : -a;
    }
    direction = std::fmod(Snap(direction), 360.0f);
    const float squares = static_cast<float>(double(hspeed) * hspeed + double(vspeed) * vspeed);
    speed = Snap(std::sqrt(squares));
    Instance_MotionChanged();
    bboxDirty = 1;
    Instance_QueueSpatialUpdate(this);
}

void CInstance::UpdateHVSpeed() {
    const float r = direction * kGeometryPi / 180.0f;
    // The double functions' results rounded to single precision: the float
    // overloads are not always the nearest float.
    const float c = static_cast<float>(std::cos(double(r))), s = static_cast<float>(std::sin(double(r)));
    hspeed = Snap(c * speed);
    vspeed = Snap(s * -speed);
    Instance_MotionChanged();
    bboxDirty = 1;
    Instance_QueueSpatialUpdate(this);
}

void CInstance::SetDirection(float d) {
    if (std::fabs(d) < kWrapLimit) {
        while (d < 0) d += 360.0f;
        while (d > 360.0f) d -= 360.0f;
        direction = std::fmod(d, 360.0f);
    } else {
        // Infinities and huge angles: the same wrap without the loops (NaN stays NaN).
        const float r = std::fmod(d, 360.0f);
        direction = r < 0 ? r + 360.0f : r + 0.0f;
    }
    UpdateHVSpeed();
}

void CInstance::SetSpeed(float v) {
    if (!Differs(v, speed)) return;
    speed = v;
    UpdateHVSpeed();
}

void CInstance::SetHspeed(float v) {
    if (!Differs(v, hspeed)) return;
    hspeed = v;
    UpdateDirectionSpeed();
}

void CInstance::SetVspeed(float v) {
    if (!Differs(v, vspeed)) return;
    vspeed = v;
    UpdateDirectionSpeed();
}

void CInstance::AddMotion(float dir, float spd) {
    const float r = dir * kGeometryPi / 180.0f;
    // Added in double precision, rounded once as each speed is stored.
    hspeed = static_cast<float>(double(hspeed) + std::cos(double(r)) * double(spd));
    vspeed = static_cast<float>(double(vspeed) - std::sin(double(r)) * double(spd));
    UpdateDirectionSpeed();
}

void CInstance::ApplyFrictionGravity() {
    if (friction != 0.0f) {
        const float n = speed > 0 ? speed - friction : speed + friction;
        if ((speed > 0 && n < 0) || (speed < 0 && n > 0)) {
            speed = 0;
            UpdateHVSpeed();
        } else if (speed != 0.0f && Differs(n, speed)) {
            speed = n;
            UpdateHVSpeed();
        }
    }
    if (gravity != 0.0f) AddMotion(gravity_direction, gravity);
}
