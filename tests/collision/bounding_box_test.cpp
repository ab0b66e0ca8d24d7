// Instance bounding boxes and the shape tests built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "collision/geometry_fixture.h"
#include "runner/collision/collision.h"
#include "runner/object/instance.h"

namespace geomtest {
namespace {

struct BoxCase {
    const char* name;
    bool sprite;
    RectI spriteBox;
    int ox, oy;
    float x, y, xscale, angle;
    bool truncate;
    RectI expected;
};

TEST(BoundingBox, GoldenTable) {
    const RectI sq = {0, 0, 15, 15};
    const BoxCase cases[] = {
        {"no sprite", false, {}, 0, 0, 10.5f, 3.5f, 1, 0, false, {10, 3, 10, 3}},
        {"16x16 origin 8", true, sq, 8, 8, 100, 100, 1, 0, false, {92, 92, 107, 107}},
        {"x scale -1", true, sq, 8, 8, 100, 100, -1, 0, false, {92, 92, 107, 107}},
        {"45 degrees", true, sq, 8, 8, 100, 100, 1, 45, false, {89, 89, 110, 110}},
        {"90 degrees", true, sq, 8, 8, 100, 100, 1, 90, false, {92, 92, 107, 107}},
        {"wide at 90 turns upward", true, {0, 0, 31, 15}, 0, 0, 100, 100, 1, 90, false, {100, 68, 115, 99}},
        {"edge 2.5 rounds to even", true, {0, 0, 0, 0}, 0, 0, 2.5f, 0, 1, 0, false, {2, 0, 2, 0}},
        {"edge 3.5 rounds to even", true, {0, 0, 0, 0}, 0, 0, 3.5f, 0, 1, 0, false, {4, 0, 4, 0}},
        {"edge 2.5 truncates", true, {0, 0, 0, 0}, 0, 0, 2.5f, 0, 1, 0, true, {2, 0, 2, 0}},
        {"edge 3.5 truncates", true, {0, 0, 0, 0}, 0, 0, 3.5f, 0, 1, 0, true, {3, 0, 3, 0}},
        {"x scale 1.5", true, sq, 8, 8, 100.25f, 100, 1.5f, 0, false, {88, 92, 111, 107}},
        // Past 2^24 the left edge loses its last bit on the way through single
        // precision before the width is added.
        {"far right", true, sq, 7, 7, 16777232.0f, 0, 1, 0, false, {16777225, -7, 16777239, 8}},
    };
    for (const BoxCase& c : cases) {
        Geometry g;
        g_Options.spatialIndex = c.truncate;
        CInstance* i = g.Create(0, c.x, c.y);
        if (c.sprite) i->SetSpriteIndex(g.AddSprite(c.spriteBox, c.ox, c.oy));
        i->SetImageXscale(c.xscale);
        i->SetImageAngle(c.angle);
        i->Compute_BoundingBox(false);
        EXPECT_EQ(i->bbox_left, c.expected.left) << c.name;
        EXPECT_EQ(i->bbox_top, c.expected.top) << c.name;
        EXPECT_EQ(i->bbox_right, c.expected.right) << c.name;
        EXPECT_EQ(i->bbox_bottom, c.expected.bottom) << c.name;
        EXPECT_EQ(i->bboxDirty, 0) << c.name;
    }
}

class Shapes : public ::testing::Test {
protected:
    void SetUp() override {
        sprite = g.AddSprite({0, 0, 15, 15}, 8, 8);
        box = g.WithSprite(sprite, 100, 100);  // box (92, 92, 107, 107)
    }
    Geometry g;
    int sprite = -1;
    CInstance* box = nullptr;
};

TEST_F(Shapes, PointOnLeftIsInsideAndOnRightPlusOneOutside) {
    EXPECT_TRUE(box->Collision_Point(92, 100, false));
    EXPECT_TRUE(box->Collision_Point(107.9f, 100, false));
    EXPECT_FALSE(box->Collision_Point(108, 100, false));
    EXPECT_FALSE(box->Collision_Point(100, 108, false));
    EXPECT_FALSE(box->Collision_Point(91.9f, 100, false));
    // Without frames nothing is hit, even inside the box.
    Sprite_Data(sprite)->m_frameCount = 0;
    EXPECT_FALSE(box->Collision_Point(100, 100, false));
}

TEST_F(Shapes, RectangleCornersInAnyOrder) {
    const float rects[][4] = {{80, 80, 92, 92}, {108, 108, 120, 120}, {50, 100, 91.5f, 101}, {100, 100, 101, 101}};
    for (const auto& r : rects) {
        const bool forward = box->Collision_Rectangle(r[0], r[1], r[2], r[3], false);
        EXPECT_EQ(box->Collision_Rectangle(r[2], r[3], r[0], r[1], false), forward);
        EXPECT_EQ(box->Collision_Rectangle(r[2], r[1], r[0], r[3], false), forward);
    }
    EXPECT_TRUE(box->Collision_Rectangle(120, 120, 107, 107, false));
    EXPECT_FALSE(box->Collision_Rectangle(120, 120, 108, 108, false));
}

TEST_F(Shapes, DegenerateEllipseActsAsRectangle) {
    // x1 and x2 both round to 108: no radius, so only the rectangle test can pass it.
    EXPECT_TRUE(box->Collision_Rectangle(107.6f, 50, 107.6f, 93, false));
    EXPECT_TRUE(box->Collision_Ellipse(107.6f, 50, 107.6f, 93, false));
    // A real ellipse whose centre lies beside the box and whose curve misses the corner.
    EXPECT_TRUE(box->Collision_Rectangle(108 - 20, 60, 108 + 20, 93, false));
    EXPECT_FALSE(box->Collision_Ellipse(50, 60, 90, 93, false));
    EXPECT_TRUE(box->Collision_Ellipse(80, 80, 100, 100, false));
}

TEST(Ellipse, ContainsPoint) {
    const RectI e = {0, 0, 10, 20};
    EXPECT_TRUE(Ellipse_ContainsPoint(e, 5, 10));
    EXPECT_TRUE(Ellipse_ContainsPoint(e, 0, 10));
    EXPECT_FALSE(Ellipse_ContainsPoint(e, 1, 1));
    // A zero radius has no inside.
    EXPECT_FALSE(Ellipse_ContainsPoint({4, 0, 4, 20}, 4, 10));
    EXPECT_FALSE(Ellipse_ContainsPoint({0, 7, 10, 7}, 5, 7));
}

TEST_F(Shapes, LineAboveTheBoxIsRejectedAfterClipping) {
    // Its extent overlaps the box, but over the box's columns it runs above it.
    EXPECT_FALSE(box->Collision_Line(50, 150, 96, 10, false));
    EXPECT_FALSE(box->Collision_Line(96, 10, 50, 150, false));
    EXPECT_TRUE(box->Collision_Line(50, 150, 120, 60, false));
    // Below: both clipped ends on bottom + 1 or lower.
    EXPECT_FALSE(box->Collision_Line(80, 108, 120, 108, false));
    EXPECT_TRUE(box->Collision_Line(80, 107.5f, 120, 107.5f, false));
}

TEST_F(Shapes, NothingCollidesWithItselfOrWhenMarked) {
    CInstance* other = g.WithSprite(sprite, 110, 110);
    EXPECT_FALSE(CInstance::Collision_Instance(box, box, false));
    EXPECT_TRUE(CInstance::Collision_Instance(box, other, false));
    EXPECT_TRUE(CInstance::Collision_Instance(other, box, true));
    other->marked = 1;
    EXPECT_FALSE(CInstance::Collision_Instance(box, other, false));
    EXPECT_FALSE(CInstance::Collision_Instance(other, box, false));
    EXPECT_FALSE(other->Collision_Point(110, 110, false));
    EXPECT_FALSE(other->Collision_Rectangle(0, 0, 500, 500, false));
}

TEST_F(Shapes, InstancesCollideOnOverlappingBoxesOnly) {
    CInstance* beside = g.WithSprite(sprite, 116, 100);  // box starts at 108: touching, not overlapping
    EXPECT_FALSE(CInstance::Collision_Instance(box, beside, false));
    beside->SetPosition(115, 100);
    EXPECT_TRUE(CInstance::Collision_Instance(box, beside, false));
    // No sprite: a point box that has no frames to collide with.
    CInstance* bare = g.Create(0, 100, 100);
    EXPECT_FALSE(CInstance::Collision_Instance(box, bare, false));
}

// A mask that reports each test and answers from a flag.
class RecordingSprite : public CSprite {
public:
    bool CollisionPoint(int frame, const RectI&, int x, int y, float, float, float, int px, int py) override {
        ++calls;
        lastFrame = frame;
        lastX = x;
        lastPx = px;
        (void)y;
        (void)py;
        return answer;
    }
    bool CollisionSprite(int, const RectI&, int x, int, float, float, float, CSprite*, int, const RectI&, int ox, int, float,
                         float, float) override {
        ++calls;
        lastX = x;
        lastPx = ox;
        return answer;
    }
    int calls = 0, lastFrame = -1, lastX = 0, lastPx = 0;
    bool answer = false;
};

TEST_F(Shapes, MaskTestsOnlyWhenPreciseIsAskedAndSet) {
    Sprite_SetFactory([]() -> CSprite* { return new RecordingSprite(); });
    const int masked = g.AddSprite({0, 0, 15, 15}, 8, 8, 3, true);
    Sprite_SetFactory(nullptr);
    auto* rec = static_cast<RecordingSprite*>(Sprite_Data(masked));
    CInstance* a = g.WithSprite(masked, 100.5f, 100);
    a->image_index = 2.7f;
    EXPECT_TRUE(a->Collision_Point(101.5f, 100, false));
    EXPECT_EQ(rec->calls, 0);
    EXPECT_FALSE(a->Collision_Point(101.5f, 100, true));
    EXPECT_EQ(rec->calls, 1);
    EXPECT_EQ(rec->lastFrame, 2);
    EXPECT_EQ(rec->lastX, 100);  // 100.5 rounds to even
    EXPECT_EQ(rec->lastPx, 102);
    // Sprite against sprite: positions round, or truncate under the spatial-index option.
    CInstance* b = g.WithSprite(sprite, 103.5f, 100);
    EXPECT_FALSE(CInstance::Collision_Instance(a, b, true));
    EXPECT_EQ(rec->lastX, 100);
    EXPECT_EQ(rec->lastPx, 104);
    g_Options.spatialIndex = true;
    EXPECT_FALSE(CInstance::Collision_Instance(a, b, true));
    EXPECT_EQ(rec->lastPx, 103);
    g_Options.spatialIndex = false;
    rec->answer = true;
    EXPECT_TRUE(CInstance::Collision_Instance(a, b, true));
}

}  // namespace
}  // namespace geomtest

namespace geomtest {
namespace {

// The rotated box as the rules write it: a = angle * pi / 180 and c, s the
// double functions' results in single precision; the corner extents and
// their products in single precision; the sums in single precision; then
// the edge (truncated under the spatial-index option, else rounded to even).
RectI RotatedBox(RectI b, int ox, int oy, float x, float y, float xs, float ys, float angle, bool truncate) {
    const float a = angle * 3.1415927410125732f / 180.0f;
    const float c = static_cast<float>(std::cos(double(a))), s = static_cast<float>(std::sin(double(a)));
    const float x0 = float(int64_t(std::min(b.left, b.right)) - ox) * xs;
    const float x1 = float(int64_t(std::max(b.left, b.right)) - ox + 1) * xs;
    const float y0 = float(int64_t(std::min(b.top, b.bottom)) - oy) * ys;
    const float y1 = float(int64_t(std::max(b.top, b.bottom)) - oy + 1) * ys;
    auto edge = [truncate](float v) {
        const double d = truncate ? std::trunc(double(v)) : std::nearbyint(double(v));
        return d <= -2147483648.0 ? INT32_MIN : d >= 2147483647.0 ? INT32_MAX : int32_t(d);
    };
    const float cxMin = std::min(c * x0, c * x1), cxMax = std::max(c * x0, c * x1);
    const float syMin = std::min(s * y0, s * y1), syMax = std::max(s * y0, s * y1);
    const float cyMin = std::min(c * y0, c * y1), cyMax = std::max(c * y0, c * y1);
    const float sxMin = std::min(s * x0, s * x1), sxMax = std::max(s * x0, s * x1);
    auto far = [](int32_t e) { return e == INT32_MIN ? e : e - 1; };
    return {edge(x + cxMin + syMin), edge(y + cyMin - sxMax), far(edge(x + cxMax + syMax)), far(edge(y + cyMax - sxMin))};
}

// Many random angles, boxes and scales (large scales make a one-unit change
// of the cosine show in the edges); every box must match to the unit.
TEST(BoundingBox, RotatedBoxesFollowTheFormulaOverRandomAngles) {
    std::mt19937 rng(537);
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto whole = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int mismatches = 0;
    for (bool truncate : {false, true}) {
        Geometry g;
        g_Options.spatialIndex = truncate;
        for (int k = 0; k < 50000; ++k) {
            const RectI box = {whole(-20, 20), whole(-20, 20), whole(-20, 60), whole(-20, 60)};
            const int ox = whole(-30, 30), oy = whole(-30, 30);
            const float x = uniform(-5000, 5000), y = uniform(-5000, 5000);
            const float xs = uniform(-3000, 3000), ys = uniform(-3000, 3000);
            const float angle = uniform(-720, 720);
            CInstance* i = g.Create(0, x, y);
            i->SetSpriteIndex(g.AddSprite(box, ox, oy));
            i->SetImageXscale(xs);
            i->SetImageYscale(ys);
            i->SetImageAngle(angle);
            i->Compute_BoundingBox(false);
            const RectI want = RotatedBox(box, ox, oy, x, y, xs, ys, i->image_angle, truncate);
            if (i->bbox_left != want.left || i->bbox_top != want.top || i->bbox_right != want.right ||
                i->bbox_bottom != want.bottom) {
                if (++mismatches <= 5) ADD_FAILURE() << "angle " << i->image_angle << " scales " << xs << "," << ys;
            }
            Instance_Unregister(i);
            CInstanceList::Remove(&g.active, i);
            delete i;
            Sprite_Reset();
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Box and origin at opposite ends of the i32 range: the extents are formed
// in 64 bits (no overflow) and the edges clamp.
TEST(BoundingBox, RotatedBoxOfExtremeSpriteFieldsIsFormedIn64Bits) {
    Geometry g;
    g_Options.spatialIndex = false;
    const RectI box = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    CInstance* i = g.Create(0, 0, 0);
    i->SetSpriteIndex(g.AddSprite(box, INT32_MAX, INT32_MIN));
    i->SetImageAngle(30);
    i->Compute_BoundingBox(false);
    const RectI want = RotatedBox(box, INT32_MAX, INT32_MIN, 0, 0, 1, 1, 30, false);
    EXPECT_EQ(i->bbox_left, want.left);
    EXPECT_EQ(i->bbox_top, want.top);
    EXPECT_EQ(i->bbox_right, want.right);
    EXPECT_EQ(i->bbox_bottom, want.bottom);
    EXPECT_EQ(i->bbox_left, INT32_MIN) << "about -4.3e9 clamps";
}

}  // namespace
}  // namespace geomtest
