// The bounding box of an instance from its collision sprite, position,
// scales and angle. The unrotated case is inline: the pair pass computes a
// box for nearly every instance it walks.
#pragma once

#include <algorithm>
#include <cstdint>

#include "runner/collision/geometry_math.h"
#include "runner/core/game_options.h"
#include "runner/object/instance.h"

namespace bounding_box_detail {

// Bounding-box edges truncate under the spatial-index option, else round.
inline int32_t Edge(double v, bool truncate) { return Geometry_ToInt(v, truncate); }

// The far edge of a box is one less than the rounded edge (unless clamped).
inline int32_t FarEdge(int32_t e) { return e == INT32_MIN ? e : e - 1; }

// The rounded edge at extent * scale from near, the extent converted to
// single precision. At scale +-1 with both within 2^24 the sum is a whole
// number that double and float hold exactly, so it needs no rounding: the
// common case skips four conversions on the way to the far edge.
inline int32_t EdgePast(int32_t near, int64_t extent, float scale, bool truncate) {
    constexpr int64_t kExact = 1 << 24;
    if (__builtin_expect(std::fabs(scale) == 1.0f && uint64_t(near + kExact) <= uint64_t(2 * kExact) &&
                             uint64_t(extent + kExact) <= uint64_t(2 * kExact), 1)) {
        return static_cast<int32_t>(scale > 0 ? near + extent : near - extent);
    }
    return Edge(double(static_cast<float>(extent)) * double(scale) + double(static_cast<float>(near)), truncate);
}

}  // namespace bounding_box_detail

// The box of a rotated sprite: kept out of line so that the common
// unrotated path stays small.
RectI BoundingBox_Rotated(const CInstance* instance, const CSprite* sprite, bool truncate);

// The box, precise and per-frame-mask flags computed and the dirty flag
// cleared; the spatial index is left alone.
inline __attribute__((always_inline)) void Instance_ComputeBox(CInstance* i) {
    using namespace bounding_box_detail;
    const bool spatial = g_Options.spatialIndex;
    const CSprite* s = Instance_CollisionSprite(i);
    i->perFrameMask = s ? s->m_perFrameMasks : 0;
    if (!s) {
        i->bbox_left = i->bbox_right = Geometry_ToInt(i->x, true);
        i->bbox_top = i->bbox_bottom = Geometry_ToInt(i->y, true);
        i->precise = 0;
    } else if (i->image_angle == 0.0f) {
        const RectI& b = s->m_bbox;
        // Products in double from single-precision operands; the left and top
        // edges go back through single precision before the width is added.
        // Extents in 64 bits: a data file's box may span the whole i32 range.
        const float fx = static_cast<float>(int64_t(b.left) - s->m_xOrigin);
        const int64_t w = int64_t(b.right) - b.left + 1;
        int32_t l = Edge(double(fx) * double(i->image_xscale) + double(i->x), spatial);
        int32_t r = EdgePast(l, w, i->image_xscale, spatial);
        const float fy = static_cast<float>(int64_t(b.top) - s->m_yOrigin);
        const int64_t h = int64_t(b.bottom) - b.top + 1;
        int32_t t = Edge(double(fy) * double(i->image_yscale) + double(i->y), spatial);
        int32_t bo = EdgePast(t, h, i->image_yscale, spatial);
        if (l > r) std::swap(l, r);
        if (t > bo) std::swap(t, bo);
        i->bbox_left = l;
        i->bbox_right = FarEdge(r);
        i->bbox_top = t;
        i->bbox_bottom = FarEdge(bo);
        i->precise = s->m_precise;
    } else {
        const RectI box = BoundingBox_Rotated(i, s, spatial);
        i->bbox_left = box.left;
        i->bbox_top = box.top;
        i->bbox_right = box.right;
        i->bbox_bottom = box.bottom;
        i->precise = s->m_precise;
    }
    i->bboxDirty = 0;
}
