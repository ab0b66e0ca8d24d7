/*
 * Decides whether an instance meets a point, rectangle, ellipse, line or another instance, trying
 * cheap checks before costly ones. A shape test starts in PassesBox, which refreshes the
 * instance's box and rejects shapes outside it; what survives goes to the skeleton's polygons or
 * the sprite's frame when precision is wanted. The tests read the box and the precise flag after
 * that step because it can change both. Pairs with a skeleton go to Collision_Skeleton, which does
 * its own box step; other pairs pass Collision_InstanceBoxes, then Collision_InstanceShapes.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "runner/collision/collision.h"
#include "runner/collision/geometry_math.h"
#include "runner/core/game_options.h"
#include "runner/core/profile_markers.h"
#include "runner/object/instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_table.h"

namespace {

RectI BoxOf(const CInstance* i) { return {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom}; }
// image_index truncated, as a frame of the sprite the instance collides
// through however large the index is.
int FrameOf(const CInstance* i) {
    const double whole = std::trunc(double(i->image_index));
    if (const CSprite* s = Instance_CollisionSprite(i)) return s->FrameOfIndex(whole);
    return Geometry_ToInt(whole, true);
}
bool HasFrames(const CSprite* s) { return s && s->m_frameCount > 0; }

// The skeleton state of an instance whose sprite is a skeleton sprite.
CSkeletonInstance* Skeleton(CInstance* i) {
    // Existing state wins without a look at the current sprite; only an instance without it needs
    // a sprite of kind 2.
    if (i->skeletonState) return static_cast<CSkeletonInstance*>(i->skeletonState);
    const CSprite* s = Sprite_Data(i->sprite_index);
    return s && s->m_kind == 2 ? Skeleton_InstanceState(i) : nullptr;
}

// A posed skeleton's polygons give the box, and the tests become precise.
void SkeletonBox(CInstance* i, CSkeletonInstance* k) {
    RectI r;
    // On failure the box and its dirty flag stay as they were, so the caller's own dirty check
    // still computes an ordinary box.
    if (!k || !k->GetBoundingBox(&r, FrameOf(i), i->x, i->y, i->image_xscale, i->image_yscale, i->image_angle)) return;
    i->bbox_left = r.left, i->bbox_top = r.top, i->bbox_right = r.right, i->bbox_bottom = r.bottom;
    // Clearing the flag keeps Compute_BoundingBox from replacing the posed box straight
    // afterwards.
    i->bboxDirty = 0;
    i->precise = 1;
}

// The start every shape test shares: a fresh box, then the shape's extent
// against it in single precision. A marked instance never collides.
bool PassesBox(CInstance* i, float minX, float minY, float maxX, float maxY) {
    // The skeleton box is refreshed on every test, dirty or not, and must come before the dirty
    // check.
    SkeletonBox(i, Skeleton(i));
    if (i->bboxDirty) i->Compute_BoundingBox(true);
    if (i->marked) return false;
    // Edges are inclusive pixels, so a box from 0 to 9 accepts 9.5 and rejects 10. Widening to 64
    // bits first keeps the +1 from overflowing at the largest int.
    const float right1 = static_cast<float>(int64_t(i->bbox_right) + 1);
    const float bottom1 = static_cast<float>(int64_t(i->bbox_bottom) + 1);
    return minX < right1 && maxX >= static_cast<float>(i->bbox_left) && minY < bottom1 &&
           maxY >= static_cast<float>(i->bbox_top);
}

RectI RoundedRect(float x1, float y1, float x2, float y2) {
    return {Geometry_Round(std::min(x1, x2)), Geometry_Round(std::min(y1, y2)), Geometry_Round(std::max(x1, x2)),
            Geometry_Round(std::max(y1, y2))};
}

}  // namespace

bool Ellipse_ContainsPoint(const RectI& r, int x, int y) {
    // Integer halves: 0 to 10 gives centre 5 and radius 5, so 10 is still inside on the centre
    // row, while 0 to 9 gives 4 and 4, so 8 is the last column inside.
    const int64_t cx = (int64_t(r.left) + r.right) / 2, rx = (int64_t(r.right) - r.left) / 2;
    const int64_t cy = (int64_t(r.top) + r.bottom) / 2, ry = (int64_t(r.bottom) - r.top) / 2;
    // A zero radius has no inside; dividing by it would only make a NaN or an infinity.
    if (rx == 0 || ry == 0) return false;
    const double dx = double(x - cx) / double(rx), dy = double(y - cy) / double(ry);
    return dx * dx + dy * dy <= 1.0;
}

bool CInstance::Collision_Point(float px, float py, bool wantPrecise) {
    if (!PassesBox(this, px, py, px, py)) return false;
    CSprite* s = Instance_CollisionSprite(this);
    // Unlike the rectangle and line tests, a point needs a sprite with frames even for a plain box
    // hit, and precision is read from the sprite, not the instance.
    if (!HasFrames(s)) return false;
    if (!(wantPrecise && s->m_precise)) return true;
    if (CSkeletonInstance* k = Skeleton(this)) {
        return k->ContainsPoint(FrameOf(this), x, y, image_xscale, image_yscale, image_angle, px, py);
    }
    return s->CollisionPoint(FrameOf(this), BoxOf(this), Geometry_Round(x), Geometry_Round(y), image_xscale, image_yscale,
                             image_angle, Geometry_Round(px), Geometry_Round(py));
}

bool CInstance::Collision_Rectangle(float x1, float y1, float x2, float y2, bool wantPrecise) {
    if (!PassesBox(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    // A box hit is enough here before any sprite is looked up, so an instance without frames can
    // still be met imprecisely.
    if (!(wantPrecise && precise)) return true;
    CSprite* s = Instance_CollisionSprite(this);
    if (!HasFrames(s)) return false;
    if (CSkeletonInstance* k = Skeleton(this)) {
        return k->CollidesWithRectangle(FrameOf(this), x, y, image_xscale, image_yscale, image_angle, x1, y1, x2, y2);
    }
    return s->CollisionRectangle(FrameOf(this), BoxOf(this), Geometry_Round(x), Geometry_Round(y), image_xscale,
                                 image_yscale, image_angle, RoundedRect(x1, y1, x2, y2));
}

bool CInstance::Collision_Ellipse(float x1, float y1, float x2, float y2, bool wantPrecise) {
    if (!PassesBox(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    // An ellipse that rounds to no width or height, such as x from 3.2 to 3.4, would contain no
    // point, so it is tested as a rectangle.
    if (Geometry_Round(x1) == Geometry_Round(x2) || Geometry_Round(y1) == Geometry_Round(y2)) {
        return Collision_Rectangle(x1, y1, x2, y2, wantPrecise);
    }
    const RectI e = RoundedRect(x1, y1, x2, y2);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The bounds already overlap, so a box spanning the centre's column or row is reached.
    // Otherwise its nearest point is a corner: for an ellipse from 0 to 10 on both axes, corner
    // (9, 9) gives 0.64 + 0.64 = 1.28 and misses, while (8, 8) gives 0.72 and hits.
    const bool centreInside = (cx >= float(bbox_left) && cx <= float(bbox_right)) ||
                              (cy >= float(bbox_top) && cy <= float(bbox_bottom));
    if (!centreInside && !Ellipse_ContainsPoint(e, bbox_left, bbox_top) && !Ellipse_ContainsPoint(e, bbox_left, bbox_bottom) &&
        !Ellipse_ContainsPoint(e, bbox_right, bbox_top) && !Ellipse_ContainsPoint(e, bbox_right, bbox_bottom)) {
        return false;
    }
    if (!(wantPrecise && precise)) return true;
    if (CSkeletonInstance* k = Skeleton(this)) {
        return k->CollidesWithEllipse(FrameOf(this), float(Geometry_Round(x)), float(Geometry_Round(y)), image_xscale,
                                      image_yscale, image_angle, e);
    }
    CSprite* s = Instance_CollisionSprite(this);
    if (!HasFrames(s)) return false;
    return s->CollisionEllipse(FrameOf(this), BoxOf(this), Geometry_Round(x), Geometry_Round(y), image_xscale, image_yscale,
                               image_angle, e);
}

bool CInstance::Collision_Line(float x1, float y1, float x2, float y2, bool wantPrecise) {
    if (!PassesBox(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    // Ordering the ends by x, each with its own y, lets the clipping below treat x1 as the left
    // end.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float left = float(bbox_left), right1 = float(int64_t(bbox_right) + 1);
    if (x1 < left) {
        // Slides the left end along the line to the box edge. From (0, 0) to (20, 10) with left 4,
        // y1 becomes 4 * 10 / 20 = 2. PassesBox ensured x2 >= left, so the divisor is positive; y1
        // must change before x1 does.
        y1 += (left - x1) * (y2 - y1) / (x2 - x1);
        x1 = left;
    }
    if (x2 > right1) {
        y2 += (right1 - x2) * (y2 - y1) / (x2 - x1);
        x2 = right1;
    }
    const float top = float(bbox_top), bottom1 = float(int64_t(bbox_bottom) + 1);
    // With the line cut to the box's columns, both ends above or both below means a miss, even
    // where the uncut bounds overlapped.
    if ((y1 < top && y2 < top) || (y1 >= bottom1 && y2 >= bottom1)) return false;
    if (!(wantPrecise && precise)) return true;
    CSprite* s = Instance_CollisionSprite(this);
    if (!HasFrames(s)) return false;
    if (CSkeletonInstance* k = Skeleton(this)) {
        return k->CollidesWithLine(FrameOf(this), x, y, image_xscale, image_yscale, image_angle, x1, y1, x2, y2);
    }
    return s->CollisionLine(FrameOf(this), BoxOf(this), Geometry_Round(x), Geometry_Round(y), image_xscale, image_yscale,
                            image_angle, Geometry_Round(x1), Geometry_Round(y1), Geometry_Round(x2), Geometry_Round(y2));
}

bool CInstance::Collision_Instance(CInstance* a, CInstance* b, bool wantPrecise) {
    const ProfilerSection marker(kSectionCollisionInstance);
    // Collision_Skeleton checks neither identity nor marks, so both are settled here; a pair
    // failing this is refused by Collision_InstanceBoxes below.
    if (a != b && !a->marked && !b->marked) {
        if (Skeleton(a)) return Collision_Skeleton(a, b, wantPrecise);
        if (Skeleton(b)) return Collision_Skeleton(b, a, wantPrecise);
    }
    return Collision_InstanceBoxes(a, b) && Collision_InstanceShapes(a, b, wantPrecise);
}

bool CInstance::Collision_Skeleton(CInstance* s, CInstance* o, bool wantPrecise) {
    CSkeletonInstance* ks = Skeleton(s);
    CSkeletonInstance* ko = Skeleton(o);
    SkeletonBox(s, ks);
    SkeletonBox(o, ko);
    if (o->bboxDirty) o->Compute_BoundingBox(true);
    if (s->bboxDirty) s->Compute_BoundingBox(true);
    // Inclusive boxes meet when they share a pixel: a right edge of 9 meets a left edge of 9 but
    // not 10.
    if (!(o->bbox_left < int64_t(s->bbox_right) + 1 && int64_t(o->bbox_right) + 1 > s->bbox_left &&
          o->bbox_top < int64_t(s->bbox_bottom) + 1 && int64_t(o->bbox_bottom) + 1 > s->bbox_top)) {
        return false;
    }
    CSprite* so = Instance_CollisionSprite(o);
    if (!HasFrames(so)) return false;
    if (!wantPrecise) return true;
    // The skeleton's side is judged by its own sprite_index, the other side by its collision
    // sprite; either being precise calls for the polygon test.
    const CSprite* ss = Sprite_Data(s->sprite_index);
    if (!(ss && ss->m_precise) && !so->m_precise) return true;
    if (!ks) return false;
    if (!ko) {
        return ks->CollidesWithSprite(FrameOf(s), s->x, s->y, s->image_xscale, s->image_yscale, s->image_angle, so, BoxOf(o),
                                      FrameOf(o), o->x, o->y, o->image_xscale, o->image_yscale, o->image_angle);
    }
    return ks->CollidesWithSkeleton(FrameOf(s), s->x, s->y, s->image_xscale, s->image_yscale, s->image_angle, ko, FrameOf(o),
                                    o->x, o->y, o->image_xscale, o->image_yscale, o->image_angle);
}

bool Collision_InstanceShapes(CInstance* a, CInstance* b, bool wantPrecise) {
    // The pair pass can arrive here straight from the box check, so skeletons are routed again;
    // Collision_Skeleton then repeats the box test with posed boxes.
    if (Skeleton(a)) return CInstance::Collision_Skeleton(a, b, wantPrecise);
    if (Skeleton(b)) return CInstance::Collision_Skeleton(b, a, wantPrecise);
    CSprite* sa = Instance_CollisionSprite(a);
    CSprite* sb = Instance_CollisionSprite(b);
    if (!HasFrames(sa) || !HasFrames(sb)) return false;
    if (!wantPrecise || (!sa->m_precise && !sb->m_precise)) return true;
    // The option selects truncation over rounding for both positions: 2.7 becomes 2 with it and 3
    // without.
    const bool t = g_Options.spatialIndex;
    return sa->CollisionSprite(FrameOf(a), BoxOf(a), Geometry_ToInt(a->x, t), Geometry_ToInt(a->y, t), a->image_xscale,
                               a->image_yscale, a->image_angle, sb, FrameOf(b), BoxOf(b), Geometry_ToInt(b->x, t),
                               Geometry_ToInt(b->y, t), b->image_xscale, b->image_yscale, b->image_angle);
}
