// Pixel tests of a sprite frame placed in the room: against another frame,
// a point, a rectangle, an ellipse and a line. A frame without masks is solid
// over its whole rectangle.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runner/core/profile_markers.h"
#include "runner/sprite/sprite_record.h"

namespace {

// Maps room pixels into one placed frame; sine and cosine once per test.
struct Placement {
    // Borrowed for the length of one test; a Placement must not outlive the sprite.
    const CSprite* s;
    // Points into the sprite's own mask storage, so FreeMasks or a rebuild leaves it dangling.
    // Null means there are no masks, and Solid then treats each pixel inside the frame as solid.
    const uint8_t* mask;
    int x, y;
    float sx, sy;
    float sn = 0, cs = 1;

    // MaskFor yields null until the masks are unpacked, so call UnpackMasks before building one of
    // these.
    Placement(const CSprite* sprite, int frame, int px, int py, float xscale, float yscale, float angle)
        : s(sprite), mask(sprite->MaskFor(frame)), x(px), y(py), sx(xscale), sy(yscale) {
        // The angle is in degrees and negated, because the test goes from the room back into the
        // frame. At 90 degrees sn is -1 and cs about 0, so the room offset (0, -10) maps to about
        // (10, 0): what lies right of the origin in the frame shows above it in the room.
        const float t = static_cast<float>(-double(angle) * double(3.1415927f) / 180.0);
        sn = static_cast<float>(std::sin(t));
        cs = static_cast<float>(std::cos(t));
    }
    // Takes 64-bit coordinates so that origin plus room offset can't overflow on the way in, and
    // checks the bounds before the mask is indexed.
    bool Solid(int64_t fx, int64_t fy) const {
        if (fx < 0 || fy < 0 || fx >= s->m_width || fy >= s->m_height) return false;
        // One byte per pixel, row after row, m_width bytes to a row.
        return !mask || mask[fy * s->m_width + fx] == 1;
    }
    // A whole frame position still in floating point: a scale of 0 or one
    // near it maps to infinities and NaNs, which are outside before any
    // conversion to an integer.
    bool SolidAt(double fx, double fy) const {
        // The comparisons are negated as a whole because each comparison with NaN is false;
        // testing for "outside" directly would let a NaN through to the integer conversion.
        if (!(fx >= 0 && fy >= 0 && fx < s->m_width && fy < s->m_height)) return false;
        return Solid(int64_t(fx), int64_t(fy));
    }
    // The rotated mapping of step 3, floored after rounding to single precision.
    bool RotatedFloor(double dx, double dy) const {
        // Undoes the placement in reverse: rotate back, divide by the scale, add the origin.
        // Without rotation, an offset of 5 at scale 2 with origin 8 gives 10.5, which is floored
        // to column 10.
        const float fx = static_cast<float>((dy * sn + dx * cs) / sx + s->m_xOrigin);
        const float fy = static_cast<float>((dy * cs - dx * sn) / sy + s->m_yOrigin);
        return SolidAt(std::floor(fx), std::floor(fy));
    }
    bool UnrotatedFloor(int64_t X, int64_t Y) const {
        // At scale 1 the mapping stays in integers and is exact; a float can't hold each integer
        // above 16777216.
        if (sx == 1.0f && sy == 1.0f) return Solid(int64_t(s->m_xOrigin) + X - x, int64_t(s->m_yOrigin) + Y - y);
        const float fx = static_cast<float>((double(X) - x) / sx + s->m_xOrigin);
        const float fy = static_cast<float>((double(Y) - y) / sy + s->m_yOrigin);
        return SolidAt(std::floor(fx), std::floor(fy));
    }
};

// Used by the point and shape tests. FramesTouch compares with exactly 0 instead, so an angle of
// 0.00005 is unrotated here and rotated there.
bool Unrotated(float angle) { return std::fabs(angle) < 0.0001f; }

// Shared start of the tests against a shape: false without frames, true without masks.
bool Prepare(CSprite* s, bool* decided) {
    s->UnpackMasks();
    *decided = true;
    // Tested before the frame count, so a sprite with neither masks nor frames answers true.
    // Neither the box nor the shape is looked at for that answer.
    if (!s->m_masksReady) return true;
    if (s->m_frameCount <= 0) return false;
    *decided = false;
    return false;
}

// Walks the room pixels of box ∩ r, columns outer; skip(X, Y) leaves pixels out.
template <typename Skip>
bool WalkArea(const CSprite* s, int frame, const RectI& box, int x, int y, float xs, float ys, float angle, const RectI& r,
              Skip skip) {
    // Built after Prepare has unpacked the masks, since the mask pointer is taken here.
    const Placement p(s, frame, x, y, xs, ys, angle);
    // Only an unscaled, unrotated frame takes the integer path; a frame that is merely scaled goes
    // through RotatedFloor with the rest.
    const bool plain = xs == 1.0f && ys == 1.0f && Unrotated(angle);
    // Edges are inclusive: a box over 10..20 and an area over 15..40 leave the six columns 15..20.
    // Without overlap the loops don't run and the answer is false.
    const int left = std::max(box.left, r.left), right = std::min(box.right, r.right);
    const int top = std::max(box.top, r.top), bottom = std::min(box.bottom, r.bottom);
    // 64-bit counters: a box may end at the int range's last pixel.
    for (int64_t X = left; X <= right; ++X) {
        for (int64_t Y = top; Y <= bottom; ++Y) {
            // The shape is tested before the mask, so pixels left out cost no mapping.
            if (skip(X, Y)) continue;
            if (plain ? p.UnrotatedFloor(X, Y) : p.RotatedFloor(double(X) - x, double(Y) - y)) return true;
        }
    }
    return false;
}

// Frame against frame over the intersection of the two boxes, columns outer.
bool FramesTouch(CSprite* self, int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle,
                 CSprite* other, int otherFrame, const RectI& otherBox, int ox, int oy, float oxscale, float oyscale,
                 float oangle) {
    if (!other || self->m_frameCount <= 0 || other->m_frameCount <= 0) return false;
    const int left = std::max(box.left, otherBox.left), right = std::min(box.right, otherBox.right);
    const int top = std::max(box.top, otherBox.top), bottom = std::min(box.bottom, otherBox.bottom);
    // Boxes that end at 20 and start at 21 give left 21 > right 20 and stop here, before either
    // sprite has to unpack its masks.
    if (left > right || top > bottom) return false;
    // Both sprites must be unpacked before the placements take their mask pointers. When both are
    // the same sprite, the second call finds the work done and leaves the pointers alone.
    self->UnpackMasks();
    other->UnpackMasks();
    const Placement a(self, frame, x, y, xscale, yscale, angle);
    const Placement b(other, otherFrame, ox, oy, oxscale, oyscale, oangle);
    const bool plain = xscale == 1.0f && yscale == 1.0f && oxscale == 1.0f && oyscale == 1.0f && angle == 0.0f &&
                       oangle == 0.0f;
    // One rotated frame sends both frames through the rotated formula.
    const bool unrotated = angle == 0.0f && oangle == 0.0f;
    // Reciprocals are rounded to single precision once and multiplied in, where the shape tests
    // divide, so the two may differ at a pixel edge. A scale of 0 gives infinity here, and SolidAt
    // turns the result away.
    const float ia = float(1.0 / xscale), ja = float(1.0 / yscale);
    const float ib = float(1.0 / oxscale), jb = float(1.0 / oyscale);
    // Truncation toward zero: -0.5 lands on pixel 0.
    auto map = [](const Placement& p, float ix, float iy, int64_t X, int64_t Y, bool flat) {
        const double dx = double(X) - p.x, dy = double(Y) - p.y;
        double fx, fy;
        if (flat) {
            fx = dx * ix + p.s->m_xOrigin;
            fy = dy * iy + p.s->m_yOrigin;
        } else {
            fx = (dy * p.sn + dx * p.cs) * ix + p.s->m_xOrigin;
            fy = (dy * p.cs - dx * p.sn) * iy + p.s->m_yOrigin;
        }
        // The shape tests floor, which would put the same -0.5 on pixel -1, outside the frame.
        return p.SolidAt(std::trunc(fx), std::trunc(fy));
    };
    for (int64_t X = left; X <= right; ++X) {
        for (int64_t Y = top; Y <= bottom; ++Y) {
            if (plain) {
                if (a.Solid(int64_t(self->m_xOrigin) + X - x, int64_t(self->m_yOrigin) + Y - y) &&
                    b.Solid(int64_t(other->m_xOrigin) + X - ox, int64_t(other->m_yOrigin) + Y - oy)) {
                    return true;
                }
                continue;
            }
            // The second frame is mapped only where the first one is solid.
            if (map(a, ia, ja, X, Y, unrotated) && map(b, ib, jb, X, Y, unrotated)) return true;
        }
    }
    return false;
}

}  // namespace

// The box parameter is unnamed because it plays no part: the mask alone decides.
bool CSprite::CollisionPoint(int frame, const RectI&, int x, int y, float xscale, float yscale, float angle, int px, int py) {
    UnpackMasks();
    if (!m_masksReady) return true;
    if (m_frameCount <= 0) return false;
    const Placement p(this, frame, x, y, xscale, yscale, angle);
    return Unrotated(angle) ? p.UnrotatedFloor(px, py) : p.RotatedFloor(double(px) - x, double(py) - y);
}

bool CSprite::CollisionRectangle(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle,
                                 const RectI& r) {
    bool decided;
    const bool answer = Prepare(this, &decided);
    if (decided) return answer;
    return WalkArea(this, frame, box, x, y, xscale, yscale, angle, r, [](int64_t, int64_t) { return false; });
}

bool CSprite::CollisionEllipse(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle,
                               const RectI& r) {
    bool decided;
    const bool answer = Prepare(this, &decided);
    if (decided) return answer;
    // Centre and radii are halved as 64-bit integers, so the sums can't overflow and odd sizes
    // round. For columns 10..21 the centre is 15 and the radius 5: column 10 gives exactly 1 and
    // is kept on the centre row, column 21 gives 1.2 and is skipped.
    const float cx = float((int64_t(r.left) + r.right) / 2), cy = float((int64_t(r.top) + r.bottom) / 2);
    const float rx = float((int64_t(r.right) - r.left) / 2), ry = float((int64_t(r.bottom) - r.top) / 2);
    return WalkArea(this, frame, box, x, y, xscale, yscale, angle, r, [&](int64_t X, int64_t Y) {
        // Over columns 10..11 the centre is 10 and the radius 0: column 11 divides to infinity and
        // is skipped, while column 10 gives NaN, fails the comparison and is tested.
        const double qy = (double(Y) - cy) / ry, qx = (double(X) - cx) / rx;
        return qy * qy + qx * qx > 1.0;  // 0 / 0 is NaN and is looked at
    });
}

bool CSprite::CollisionLine(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle, int x1,
                            int y1, int x2, int y2) {
    bool decided;
    const bool answer = Prepare(this, &decided);
    if (decided) return answer;
    if (x1 == x2 || y1 == y2) {
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle,
                                  RectI{x1, std::min(y1, y2), x2, std::max(y1, y2)});
    }
    const Placement p(this, frame, x, y, xscale, yscale, angle);
    // A line taller than it is wide is sampled once per row, so no row is missed. The differences
    // are taken in 64 bits because two int ends can lie further apart than an int holds.
    if (std::abs(int64_t(x2) - x1) < std::abs(int64_t(y2) - y1)) {
        // Both coordinates are swapped together, which keeps the line and makes Y ascend, as the
        // clipping in the loop needs.
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // The divisor can't be 0, since equal Y values were handled above. From (0, 0) to (2, 10)
        // the slope is 0.2, and row 5 samples X = 1.
        const float slope = float(int64_t(x2) - x1) / float(int64_t(y2) - y1);
        // Only the rows are clipped to the box; a sample beside the frame is turned away by
        // SolidAt.
        for (int64_t Y = std::max(box.top, y1); Y <= std::min(box.bottom, y2); ++Y) {
            const float X = float(Y - y1) * slope + float(x1);
            if (p.RotatedFloor(double(X) - x, double(Y) - y)) return true;
        }
        return false;
    }
    const float slope = float(int64_t(y2) - y1) / float(int64_t(x2) - x1);
    for (int64_t X = std::max(box.left, x1); X <= std::min(box.right, x2); ++X) {
        const float Y = float(X - x1) * slope + float(y1);
        if (p.RotatedFloor(double(X) - x, double(Y) - y)) return true;
    }
    return false;
}

bool CSprite::CollisionSprite(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle,
                              CSprite* other, int otherFrame, const RectI& otherBox, int ox, int oy, float oxscale,
                              float oyscale, float oangle) {
    if (g_ProfilerActive) g_Profiler.Push(kProfilerGroupRunner, kSectionPreciseCollision);
    // FramesTouch has several exits, so its answer is held until the profiler section is closed.
    const bool touch = FramesTouch(this, frame, box, x, y, xscale, yscale, angle, other, otherFrame, otherBox, ox, oy,
                                   oxscale, oyscale, oangle);
    Profiler_PopIfActive();
    return touch;
}
