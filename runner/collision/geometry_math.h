// Conversions that instance geometry shares: rounding to room pixels and
// the collision sprite of an instance.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runner/object/instance.h"
#include "runner/sprite/sprite_record.h"

// Nearest integer with halves to even, or toward zero with truncate; clamped
// to the i32 range (NaN gives 0) so that no conversion overflows.
int32_t Geometry_ToIntSlow(double v, bool truncate);
inline int32_t Geometry_ToInt(double v, bool truncate) {
    if (std::fabs(v) < 2147483647.0) {
        if (truncate) return static_cast<int32_t>(v);
#if defined(__SSE2__)
        // The conversion rounds in the current mode: the nearest integer,
        // halves to even, by default.
        return _mm_cvtsd_si32(_mm_set_sd(v));
#else
        // Adding and taking away 2^52 leaves the nearest integer (halves to
        // even) in the default rounding mode, without a library call.
        const double big = std::copysign(4503599627370496.0, v);
        return static_cast<int32_t>((v + big) - big);
#endif
    }
    return Geometry_ToIntSlow(v, truncate);
}
inline int32_t Geometry_Round(double v) { return Geometry_ToInt(v, false); }

// The degrees-to-radians constant, as a float.
constexpr float kGeometryPi = 3.1415927410125732f;

// mask_index when set, else sprite_index; null when that sprite is absent.
CSprite* Instance_CollisionSprite(const CInstance* instance);

// The first part of CInstance::Collision_Instance, kept inline for the pair
// pass's inner loop: dirty boxes are computed, and false means the instances
// do not collide. True leaves the shapes to Collision_InstanceShapes.
inline bool Collision_InstanceBoxes(CInstance* a, CInstance* b) {
    if (a == b || a->marked || b->marked) return false;
    if (b->bboxDirty) b->Compute_BoundingBox(true);
    if (a->bboxDirty) a->Compute_BoundingBox(true);
    return int64_t(b->bbox_left) < int64_t(a->bbox_right) + 1 && int64_t(b->bbox_right) + 1 > a->bbox_left &&
           int64_t(b->bbox_top) < int64_t(a->bbox_bottom) + 1 && int64_t(b->bbox_bottom) + 1 > a->bbox_top;
}
// The rest of CInstance::Collision_Instance, after the boxes meet.
bool Collision_InstanceShapes(CInstance* a, CInstance* b, bool wantPrecise);
