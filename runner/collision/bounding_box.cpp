#include <algorithm>

#include "runner/collision/geometry_math.h"
#include "runner/collision/spatial_index.h"
#include "runner/core/game_options.h"
#include "runner/data_file/sprite_table.h"
#include "runner/object/instance.h"

int32_t Geometry_ToIntSlow(double v, bool truncate) {
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(truncate ? std::trunc(v) : std::nearbyint(v));
}

CSprite* Instance_CollisionSprite(const CInstance* instance) {
    return Sprite_Data(instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index);
}

namespace {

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

// The box of a rotated sprite: kept apart so that the common unrotated path
// stays small.
__attribute__((noinline)) RectI RotatedBox(const CInstance* i, const CSprite* s, bool truncate) {
    const RectI& b = s->m_bbox;
    const float a = i->image_angle * kGeometryPi / 180.0f;
    const float c = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
    const float x0 = static_cast<float>(std::min(b.left, b.right) - s->m_xOrigin) * i->image_xscale;
    const float x1 = static_cast<float>(std::max(b.left, b.right) - s->m_xOrigin + 1) * i->image_xscale;
    const float y0 = static_cast<float>(std::min(b.top, b.bottom) - s->m_yOrigin) * i->image_yscale;
    const float y1 = static_cast<float>(std::max(b.top, b.bottom) - s->m_yOrigin + 1) * i->image_yscale;
    const float cx0 = c * x0, cx1 = c * x1, sy0 = sn * y0, sy1 = sn * y1;
    const float cy0 = c * y0, cy1 = c * y1, sx0 = sn * x0, sx1 = sn * x1;
    const float cxMin = std::min(cx0, cx1), cxMax = std::max(cx0, cx1);
    const float syMin = std::min(sy0, sy1), syMax = std::max(sy0, sy1);
    const float cyMin = std::min(cy0, cy1), cyMax = std::max(cy0, cy1);
    const float sxMin = std::min(sx0, sx1), sxMax = std::max(sx0, sx1);
    return {Edge(i->x + cxMin + syMin, truncate), Edge(i->y + cyMin - sxMax, truncate),
            FarEdge(Edge(i->x + cxMax + syMax, truncate)), FarEdge(Edge(i->y + cyMax - sxMin, truncate))};
}

}  // namespace

void CInstance::Compute_BoundingBox(bool updateSpatial) {
    const bool spatial = g_Options.spatialIndex;
    // The old box only matters to the index (and reading it back at once
    // after the last computation's stores would stall).
    const bool moveEntry = updateSpatial && spatial;
    const RectI old = moveEntry ? RectI{bbox_left, bbox_top, bbox_right, bbox_bottom} : RectI{};
    const CSprite* s = Instance_CollisionSprite(this);
    perFrameMask = s ? s->m_perFrameMasks : 0;
    if (!s) {
        bbox_left = bbox_right = Geometry_ToInt(x, true);
        bbox_top = bbox_bottom = Geometry_ToInt(y, true);
        precise = 0;
    } else if (image_angle == 0.0f) {
        const RectI& b = s->m_bbox;
        // Products in double from single-precision operands; the left and top
        // edges go back through single precision before the width is added.
        // Extents in 64 bits: a data file's box may span the whole i32 range.
        const float fx = static_cast<float>(int64_t(b.left) - s->m_xOrigin);
        const int64_t w = int64_t(b.right) - b.left + 1;
        int32_t l = Edge(double(fx) * double(image_xscale) + double(x), spatial);
        int32_t r = EdgePast(l, w, image_xscale, spatial);
        const float fy = static_cast<float>(int64_t(b.top) - s->m_yOrigin);
        const int64_t h = int64_t(b.bottom) - b.top + 1;
        int32_t t = Edge(double(fy) * double(image_yscale) + double(y), spatial);
        int32_t bo = EdgePast(t, h, image_yscale, spatial);
        if (l > r) std::swap(l, r);
        if (t > bo) std::swap(t, bo);
        bbox_left = l;
        bbox_right = FarEdge(r);
        bbox_top = t;
        bbox_bottom = FarEdge(bo);
        precise = s->m_precise;
    } else {
        const RectI box = RotatedBox(this, s, spatial);
        bbox_left = box.left;
        bbox_top = box.top;
        bbox_right = box.right;
        bbox_bottom = box.bottom;
        precise = s->m_precise;
    }
    bboxDirty = 0;
    if (moveEntry) Instance_UpdateSpatial(this, old);
}
