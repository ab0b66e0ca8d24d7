// Bounding boxes, masks in shapes and the pixel tests of sprites whose
// records and packed masks come from the writer.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "collision/geometry_fixture.h"
#include "runner/core/profile_markers.h"
#include "runner/data_file/data_file.h"
#include "runner/sprite/sprite_table.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

using Mask = std::vector<uint8_t>;

Mask Pixels(int w, int h, std::initializer_list<std::pair<int, int>> solid) {
    Mask m(size_t(w * h), 0);
    for (auto [x, y] : solid) m[size_t(y * w + x)] = 1;
    return m;
}

class SpriteMasks : public ::testing::Test {
protected:
    SpriteMasks() {
        qbw::RegisterSampleBuiltins();
        g.pageEntries.push_back({});
    }
    ~SpriteMasks() override {
        g_ProfilerActive = false;
        g_Profiler.Reset();
        Runner_FreeGameData();
    }
    // A sprite of w x h with the masks given and one frame per entry of frames.
    int Add(int w, int h, std::vector<Mask> masks, int frames = 1, int ox = 0, int oy = 0) {
        qbw::Sprite s{.name = "spr" + std::to_string(g.sprites.size()), .width = w, .height = h};
        s.bboxRight = w - 1;
        s.bboxBottom = h - 1;
        s.precise = true;
        s.xOrigin = ox;
        s.yOrigin = oy;
        s.frames.assign(size_t(frames), 0);
        s.masks = std::move(masks);
        g.sprites.push_back(s);
        return int(g.sprites.size()) - 1;
    }
    void Load() {
        bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    }
    qbw::GameData g;
    std::vector<uint8_t> bytes;
};

TEST_F(SpriteMasks, ShapesOnAFiveByThreeBox) {
    Add(5, 3, {}, 1);
    Load();
    CSprite* s = Sprite_Data(0);
    s->m_bbox = {0, 0, 4, 2};
    std::vector<uint32_t> pixels(15, 0);
    Mask out(15);
    s->BuildMask(nullptr, out.data(), pixels.data(), 2, 0);
    EXPECT_EQ(out[0], 0);      // 0.64 + 0.444 > 1
    EXPECT_EQ(out[2], 1);      // 0.444
    EXPECT_EQ(out[5 + 0], 1);  // (0, 1): 0.64
    s->BuildMask(nullptr, out.data(), pixels.data(), 3, 0);
    EXPECT_EQ(out[2], 1);  // 0 + 0.667
    EXPECT_EQ(out[0], 0);  // 0.8 + 0.667
    EXPECT_EQ(out[5 + 4], 1);
    s->BuildMask(nullptr, out.data(), pixels.data(), 1, 0);
    EXPECT_EQ(out, Mask(15, 1));
    s->BuildMask(nullptr, out.data(), pixels.data(), 9, 0);
    EXPECT_EQ(out, Mask(15, 0));
}

// Masks of a run-time sprite of three 3 x 1 frames, cut from one strip that keeps its alpha.
TEST_F(SpriteMasks, PreciseToleranceAndMerge) {
    CSprite s;
    SpriteLoadSettings set;
    set.images = 3;
    set.flags[0] = true;
    set.keepAlpha = true;
    const std::vector<uint32_t> strip = {0x00FFFFFF, 0x01000000, 0xFF000000,  // frame 0
                                         0, 0xFF000000, 0,                    // frame 1
                                         0, 0, 0xFF000000};                   // frame 2
    ASSERT_TRUE(s.LoadFromBitmap(strip.data(), 9, 1, set));
    ASSERT_EQ(s.m_frameCount, 3);
    auto masks = [&s] {
        std::vector<Mask> out;
        for (int f = 0; f < 3; ++f) out.push_back(Mask(s.MaskFor(f), s.MaskFor(f) + 3));
        return out;
    };
    // Alpha compared in the top byte: tolerances below 1 << 24 take every alpha from 1.
    for (uint32_t tolerance : {0u, 255u}) {
        s.SetCollisionMask(true, 0, {}, 0, tolerance);
        EXPECT_EQ(masks()[0], (Mask{0, 1, 1}));
    }
    s.SetCollisionMask(true, 0, {}, 0, 0x80000000u);
    EXPECT_EQ(masks()[0], (Mask{0, 0, 1}));
    // Shared masks: each later mask holds its frame and frame 0, never another frame.
    s.SetCollisionMask(false, 0, {}, 0, 0x80000000u);
    EXPECT_EQ(masks(), (std::vector<Mask>{{0, 0, 1}, {0, 1, 1}, {0, 0, 1}}));
    s.SetCollisionMask(false, 0, {}, 0, 0);
    EXPECT_EQ(masks(), (std::vector<Mask>{{0, 1, 1}, {0, 1, 1}, {0, 1, 1}}));
    s.SetCollisionMask(true, 0, {}, 0, 0);
    EXPECT_EQ(masks(), (std::vector<Mask>{{0, 1, 1}, {0, 1, 0}, {0, 0, 1}}));
    // Box mode 2 clamps the rectangle into the frame; shape 1 fills it.
    s.SetCollisionMask(true, 2, {2, -4, 9, 7}, 1, 0);
    EXPECT_EQ(s.m_bbox.left, 2);
    EXPECT_EQ(s.m_bbox.top, 0);
    EXPECT_EQ(s.m_bbox.right, 2);
    EXPECT_EQ(s.m_bbox.bottom, 0);
    EXPECT_EQ(masks()[1], (Mask{0, 0, 1}));
    // A data-file sprite keeps no shaped masks.
    Add(3, 1, {}, 1);
    Load();
    Sprite_Data(0)->SetCollisionMask(true, 0, {}, 1, 0);
    EXPECT_FALSE(Sprite_Data(0)->m_masksReady);
}

TEST_F(SpriteMasks, BoxModes) {
    Add(8, 8, {}, 1);
    Load();
    CSprite* s = Sprite_Data(0);
    const RectI before = s->m_bbox;
    s->SetBoundingBox({1, 2, 3, 4});
    EXPECT_EQ(s->m_bbox.left, before.left);
    EXPECT_EQ(s->m_bbox.bottom, before.bottom);
    s->SetBboxMode(3);
    s->SetBboxMode(-1);
    EXPECT_EQ(s->m_bboxMode, 0);
    s->SetBboxMode(2);
    s->SetBoundingBox({1, 2, 3, 4});
    EXPECT_EQ(s->m_bbox.left, 1);
    EXPECT_EQ(s->m_bbox.bottom, 4);
}

TEST_F(SpriteMasks, SpriteAgainstSprite) {
    const int a = Add(4, 4, {Pixels(4, 4, {{0, 1}})}, 1);
    const int one = Add(1, 1, {}, 1);
    Load();
    CSprite* sa = Sprite_Data(a);
    CSprite* so = Sprite_Data(one);
    // Disjoint boxes: false before any mask is read.
    EXPECT_FALSE(sa->CollisionSprite(0, {10, 10, 13, 13}, 10, 10, 1, 1, 0, so, 0, {20, 20, 20, 20}, 20, 20, 1, 1, 0));
    EXPECT_FALSE(sa->m_masksReady);
    // Room (11, 11): unrotated it is frame pixel (1, 1), empty; at 0.00005 degrees
    // dx * cos + dy * sin = 0.9999991 truncates to column 0, which is solid.
    EXPECT_FALSE(sa->CollisionSprite(0, {10, 10, 13, 13}, 10, 10, 1, 1, 0, so, 0, {11, 11, 11, 11}, 11, 11, 1, 1, 0));
    EXPECT_TRUE(sa->CollisionSprite(0, {10, 10, 13, 13}, 10, 10, 1, 1, 0.00005f, so, 0, {11, 11, 11, 11}, 11, 11, 1, 1, 0));
    // The point test counts that angle as unrotated.
    EXPECT_FALSE(sa->CollisionPoint(0, {}, 10, 10, 1, 1, 0.00005f, 11, 11));
    EXPECT_TRUE(sa->CollisionPoint(0, {}, 10, 10, 1, 1, 0.00005f, 10, 11));
}

// px = -0.5: floor makes it -1 (outside) for the point, truncation 0 (inside) for the sprite test.
TEST_F(SpriteMasks, HalfPixelLeftOfTheFrame) {
    const int a = Add(2, 1, {Mask{1, 1}}, 1);
    const int one = Add(1, 1, {}, 1);
    Load();
    CSprite* sa = Sprite_Data(a);
    EXPECT_FALSE(sa->CollisionPoint(0, {}, 10, 0, 2, 1, 0, 9, 0));
    EXPECT_TRUE(sa->CollisionPoint(0, {}, 10, 0, 2, 1, 0, 10, 0));
    EXPECT_TRUE(sa->CollisionSprite(0, {9, 0, 13, 0}, 10, 0, 2, 1, 0, Sprite_Data(one), 0, {9, 0, 9, 0}, 9, 0, 1, 1, 0));
}

// A scale of 0, one so small that its inverse is infinite, or a NaN maps the
// room's pixels to infinities and NaNs: none lies in the frame, and none is
// made an integer on the way (the sanitizer run watches every test).
TEST_F(SpriteMasks, DegenerateScalesMapOutsideTheFrame) {
    const int a = Add(4, 4, {Mask(16, 1)}, 1, 2, 2);
    const int one = Add(1, 1, {}, 1);
    Load();
    CSprite* s = Sprite_Data(a);
    CSprite* o = Sprite_Data(one);
    const RectI box = {8, 8, 12, 12};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float xs, ys, angle;
        bool area;  // the column of the origin, 0 over a tiny scale, is still in the frame
    };
    const Case cases[] = {{0, 1, 0, false},    {1, 0, 0, false},   {0, 0, 0, false},  {1e-45f, 1, 0, true},
                          {0, 1, 30, false},   {nan, 1, 0, false}, {1, 1, nan, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xs << " x " << c.ys << " at " << c.angle);
        EXPECT_FALSE(s->CollisionPoint(0, box, 10, 10, c.xs, c.ys, c.angle, 11, 10));
        EXPECT_EQ(s->CollisionRectangle(0, box, 10, 10, c.xs, c.ys, c.angle, {9, 9, 11, 11}), c.area);
        EXPECT_EQ(s->CollisionEllipse(0, box, 10, 10, c.xs, c.ys, c.angle, {8, 8, 12, 12}), c.area);
        EXPECT_EQ(s->CollisionLine(0, box, 10, 10, c.xs, c.ys, c.angle, 8, 9, 12, 11), c.area);
        EXPECT_FALSE(s->CollisionSprite(0, box, 10, 10, c.xs, c.ys, c.angle, o, 0, {11, 10, 11, 10}, 11, 10, 1, 1, 0));
        EXPECT_FALSE(o->CollisionSprite(0, {11, 10, 11, 10}, 11, 10, 1, 1, 0, s, 0, box, 10, 10, c.xs, c.ys, c.angle));
    }
    // The column of the origin itself is 0 / 0 with a scale of 0: a NaN, outside too.
    EXPECT_FALSE(s->CollisionPoint(0, box, 10, 10, 0, 1, 0, 10, 10));
    EXPECT_TRUE(s->CollisionPoint(0, box, 10, 10, 1, 1, 0, 10, 10));
}

// A walk over a box that ends at the int range's last pixel ends there.
TEST_F(SpriteMasks, WalksEndingAtTheLastIntPixelEnd) {
    const int a = Add(4, 4, {Mask(16, 0)}, 1);
    Load();
    CSprite* s = Sprite_Data(a);
    const int m = INT32_MAX;
    const RectI box = {m - 3, m - 3, m, m};
    EXPECT_FALSE(s->CollisionRectangle(0, box, m - 3, m - 3, 1, 1, 0, box));
    EXPECT_FALSE(s->CollisionEllipse(0, box, m - 3, m - 3, 1, 1, 0, box));
    EXPECT_FALSE(s->CollisionLine(0, box, m - 3, m - 3, 1, 1, 0, m - 3, m - 2, m, m));
    EXPECT_FALSE(s->CollisionLine(0, box, m - 3, m - 3, 1, 1, 0, m - 2, m - 3, m, m));
    EXPECT_FALSE(s->CollisionSprite(0, box, m - 3, m - 3, 1, 1, 0, s, 0, box, m - 3, m - 3, 1, 1, 0));
    EXPECT_FALSE(s->CollisionSprite(0, box, m - 3, m - 3, 2, 1, 0, s, 0, box, m - 3, m - 3, 1, 1, 0));
}

TEST_F(SpriteMasks, MaskChoiceScaleAndNoMasks) {
    std::vector<Mask> six(6, Mask(9, 0));
    six[1] = Mask(9, 1);
    const int a = Add(3, 3, six, 6);
    const int column = Add(3, 1, {Mask{0, 1, 0}}, 1, 1, 0);
    const int plain = Add(3, 3, {}, 1);
    Load();
    CSprite* s = Sprite_Data(a);
    EXPECT_TRUE(s->CollisionPoint(7, {}, 0, 0, 1, 1, 0, 1, 1));
    EXPECT_TRUE(s->CollisionPoint(-5, {}, 0, 0, 1, 1, 0, 1, 1));
    EXPECT_FALSE(s->CollisionPoint(8, {}, 0, 0, 1, 1, 0, 1, 1));
    // x scale 2: room columns 10 and 11 both map to frame column 1 (the origin).
    CSprite* c = Sprite_Data(column);
    const bool expect[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->CollisionPoint(0, {}, 10, 0, 2, 1, 0, 9 + i, 0), expect[i]) << 9 + i;
    // Without masks every pixel is solid; without frames nothing is.
    EXPECT_TRUE(Sprite_Data(plain)->CollisionRectangle(0, {0, 0, 2, 2}, 0, 0, 1, 1, 0, {1, 1, 1, 1}));
    EXPECT_TRUE(Sprite_Data(plain)->CollisionPoint(0, {}, 0, 0, 1, 1, 0, 100, 100));
}

TEST_F(SpriteMasks, RectangleEllipseAndLines) {
    const int a = Add(30, 20, {Pixels(30, 20, {{10, 10}})}, 1);
    Load();
    CSprite* s = Sprite_Data(a);
    const RectI box = {0, 0, 29, 19};
    EXPECT_TRUE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 3, 10, 20, 10));
    EXPECT_FALSE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 3, 11, 20, 11));
    EXPECT_TRUE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 0, 20, 20));
    EXPECT_FALSE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 1, 20, 21));
    EXPECT_TRUE(s->CollisionRectangle(0, box, 0, 0, 1, 1, 0, {9, 9, 11, 11}));
    EXPECT_FALSE(s->CollisionRectangle(0, box, 0, 0, 1, 1, 0, {11, 9, 14, 11}));
    EXPECT_TRUE(s->CollisionEllipse(0, box, 0, 0, 1, 1, 0, {8, 8, 12, 12}));
    // The corner (10, 10) of the rectangle {10, 10, 14, 14} lies outside its ellipse.
    EXPECT_FALSE(s->CollisionEllipse(0, box, 0, 0, 1, 1, 0, {10, 10, 14, 14}));
}

// Instance tests with precise collision reach the sprite's masks.
TEST_F(SpriteMasks, InstancesCollideThroughMasks) {
    const int a = Add(4, 4, {Pixels(4, 4, {{0, 0}, {3, 3}})}, 1);
    Load();
    geomtest::Geometry world;
    CInstance* i = world.WithSprite(a, 100, 100);
    EXPECT_TRUE(i->Collision_Point(100, 100, true));
    EXPECT_FALSE(i->Collision_Point(101, 100, true));
    EXPECT_TRUE(i->Collision_Point(101, 100, false));
    EXPECT_TRUE(i->Collision_Point(103, 103, true));
}

// An image_index far past the int range collides through the mask of the
// frame it names modulo the frame count, the frame the drawing shows.
TEST_F(SpriteMasks, AHugeImageIndexCollidesThroughTheFrameItNames) {
    std::vector<Mask> masks;
    for (int f = 0; f < 6; ++f) masks.push_back(Pixels(6, 1, {{f, 0}}));  // frame f: column f alone
    const int a = Add(6, 1, masks, 6);
    Load();
    geomtest::Geometry world;
    CInstance* i = world.WithSprite(a, 100, 100);
    struct Case {
        float imageIndex;
        int column;  // the whole index modulo 6
    };
    const Case cases[] = {
        {1e30f, 0}, {-1e30f, 0}, {1e20f, 2}, {2147483648.0f, 2}, {-3000000256.0f, 2},
        {std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {9.0f, 3},
    };
    for (const Case& c : cases) {
        i->image_index = c.imageIndex;
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(i->Collision_Point(float(100 + x), 100, true), x == c.column) << c.imageIndex << " at column " << x;
            EXPECT_EQ(i->Collision_Rectangle(float(100 + x), 100, float(100 + x), 100, true), x == c.column)
                << c.imageIndex << " at column " << x;
        }
    }
}

// Every exit of the sprite-against-sprite test closes the marker it opened,
// and only that one.
TEST_F(SpriteMasks, PreciseCollisionMarkerOnEveryExit) {
    const int a = Add(4, 4, {Pixels(4, 4, {{0, 1}})}, 1);
    const int one = Add(1, 1, {}, 1);
    const int none = Add(2, 2, {}, 0);
    Load();
    CSprite* sa = Sprite_Data(a);
    ASSERT_EQ(Sprite_Data(none)->m_frameCount, 0);
    struct Case {
        const char* what;
        CSprite* self;
        CSprite* other;
        RectI otherBox;
        bool touch;
    };
    const Case cases[] = {
        {"no other sprite", sa, nullptr, {10, 10, 10, 10}, false},
        {"other without frames", sa, Sprite_Data(none), {10, 10, 11, 11}, false},
        {"self without frames", Sprite_Data(none), sa, {10, 10, 13, 13}, false},
        {"disjoint boxes", sa, Sprite_Data(one), {20, 20, 20, 20}, false},
        {"no solid pair", sa, Sprite_Data(one), {11, 11, 11, 11}, false},
        {"touching", sa, Sprite_Data(one), {10, 11, 10, 11}, true},
    };
    auto run = [&](const Case& c) {
        const RectI box = {10, 10, 13, 13};
        return c.self->CollisionSprite(0, box, 10, 10, 1, 1, 0, c.other, 0, c.otherBox, c.otherBox.left, c.otherBox.top, 1,
                                       1, 0);
    };
    for (const Case& c : cases) EXPECT_EQ(run(c), c.touch) << c.what;
    EXPECT_EQ(g_Profiler.CallCount(6, 3), 0u) << "the profiler is off";
    EXPECT_TRUE(g_Profiler.OpenMarkers().empty());

    g_ProfilerActive = true;
    g_Profiler.Push(6, 0);
    uint64_t calls = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(run(c), c.touch) << c.what;
        EXPECT_EQ(g_Profiler.CallCount(6, 3), ++calls) << c.what;
        ASSERT_EQ(g_Profiler.OpenMarkers().size(), 1u) << c.what;
        EXPECT_EQ(g_Profiler.OpenMarkers()[0].id, 0u) << c.what;
    }
}

}  // namespace
