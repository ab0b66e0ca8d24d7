// Conversions that instance geometry shares: rounding to room pixels and
// the collision sprite of an instance.
#pragma once

#include <cmath>
#include <cstdint>

#include "runner/sprite/sprite_record.h"

class CInstance;

// Nearest integer with halves to even, or toward zero with truncate; clamped
// to the i32 range (NaN gives 0) so that no conversion overflows.
inline int32_t Geometry_ToInt(double v, bool truncate) {
    if (!(v == v)) return 0;
    const double r = truncate ? std::trunc(v) : std::nearbyint(v);
    if (r <= -2147483648.0) return INT32_MIN;
    if (r >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(r);
}
inline int32_t Geometry_Round(double v) { return Geometry_ToInt(v, false); }

// The degrees-to-radians constant, as a float.
constexpr float kGeometryPi = 3.1415927410125732f;

// mask_index when set, else sprite_index; null when that sprite is absent.
CSprite* Instance_CollisionSprite(const CInstance* instance);
