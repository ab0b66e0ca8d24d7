/*
 * Works out an instance's bounding box in whole pixels and, under the spatial-index option, passes
 * the change on to the index. Compute_BoundingBox runs the inline Instance_ComputeBox, which gets
 * its sprite from Instance_CollisionSprite and calls BoundingBox_Rotated only for a non-zero
 * angle. The same option decides whether edges truncate or round.
 */
#include "runner/collision/bounding_box.h"
#include "runner/collision/spatial_index.h"
#include "runner/core/game_options.h"
#include "runner/core/profile_markers.h"
#include "runner/object/instance.h"
#include "runner/sprite/sprite_table.h"

// NaN gives 0, and values past the 32-bit range clamp before the cast, which would be undefined
// for them.
int32_t Geometry_ToIntSlow(double v, bool truncate) {
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(truncate ? std::trunc(v) : std::nearbyint(v));
}

// A null result makes Instance_ComputeBox use a one-point box at the position.
CSprite* Instance_CollisionSprite(const CInstance* instance) {
    return Sprite_Data(instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index);
}

RectI BoundingBox_Rotated(const CInstance* i, const CSprite* s, bool truncate) {
    using namespace bounding_box_detail;
    const RectI& b = s->m_bbox;
    const float a = i->image_angle * kGeometryPi / 180.0f;
    const float c = static_cast<float>(std::cos(double(a))), sn = static_cast<float>(std::sin(double(a)));
    // Extents in 64 bits: a data file's box and origin may span the whole i32 range.
    const float x0 = static_cast<float>(int64_t(std::min(b.left, b.right)) - s->m_xOrigin) * i->image_xscale;
    // The + 1 reaches the far side of the last pixel; FarEdge takes it off again after rounding.
    const float x1 = static_cast<float>(int64_t(std::max(b.left, b.right)) - s->m_xOrigin + 1) * i->image_xscale;
    const float y0 = static_cast<float>(int64_t(std::min(b.top, b.bottom)) - s->m_yOrigin) * i->image_yscale;
    const float y1 = static_cast<float>(int64_t(std::max(b.top, b.bottom)) - s->m_yOrigin + 1) * i->image_yscale;
    const float cx0 = c * x0, cx1 = c * x1, sy0 = sn * y0, sy1 = sn * y1;
    const float cy0 = c * y0, cy1 = c * y1, sx0 = sn * x0, sx1 = sn * x1;
    const float cxMin = std::min(cx0, cx1), cxMax = std::max(cx0, cx1);
    const float syMin = std::min(sy0, sy1), syMax = std::max(sy0, sy1);
    const float cyMin = std::min(cy0, cy1), cyMax = std::max(cy0, cy1);
    const float sxMin = std::min(sx0, sx1), sxMax = std::max(sx0, sx1);
    // A corner lands at (c*x + sn*y, c*y - sn*x), so the top edge subtracts the largest sn*x. A 10
    // by 10 box with a top-left origin at (100, 100), turned 90 degrees, spans 100..109 across and
    // 90..99 down.
    return {Edge(i->x + cxMin + syMin, truncate), Edge(i->y + cyMin - sxMax, truncate),
            FarEdge(Edge(i->x + cxMax + syMax, truncate)), FarEdge(Edge(i->y + cyMax - sxMin, truncate))};
}

void CInstance::Compute_BoundingBox(bool updateSpatial) {
    const ProfilerSection marker(kSectionComputeBoundingBox);
    // The old box only matters to the index (and reading it back at once
    // after the last computation's stores would stall).
    const bool moveEntry = updateSpatial && g_Options.spatialIndex;
    // Copied first, because Instance_ComputeBox overwrites these fields.
    const RectI old = moveEntry ? RectI{bbox_left, bbox_top, bbox_right, bbox_bottom} : RectI{};
    Instance_ComputeBox(this);
    if (moveEntry) Instance_UpdateSpatial(this, old);
}
