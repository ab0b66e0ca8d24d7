// The 2D shapes as the vertices they hand the batch, on a recording device:
// positions with the primitive offset, colours, primitive kinds and counts.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/draw_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/texture_table.h"
#include "runner/room/draw_path.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"

namespace qbtest {
namespace {

// Draws() copies the first 8 bytes of a vertex straight into this type, so it must stay two floats
// in this order. Equality is exact, so positions that come from sines and cosines are compared
// with EXPECT_NEAR instead.
struct Point {
    float x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
// Lets a failed comparison print the points as coordinates.
std::ostream& operator<<(std::ostream& s, const Point& p) { return s << "(" << p.x << ", " << p.y << ")"; }

// One draw the batch made: its kind and vertices.
struct Drawn {
    // The device's primitive type: 1 points, 2 a line list, 3 a line strip, 4 a triangle list, 5 a
    // triangle strip, 6 a fan.
    uint32_t kind;
    // Runs parallel to colours: the same index is the same vertex.
    std::vector<Point> points;
    std::vector<uint32_t> colours;
};

// Calls the drawing builtins by name and reads back what reached the device. Draws() is the usual
// way to look: it flushes, decodes and clears, so a test can go through several cases without
// mixing their draws. Tests of user primitives also read g_UserPrimitive and g_Batch directly,
// before a flush empties the batch.
class PrimitivesTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // Method 2 draws from client memory, which the device records as DrawPrimitiveUP, the
        // operation Draws() looks for.
        GR_Batch_SetMethod(2);
        // Puts back the start-up precision of 24 segments, which the circle and round-rectangle
        // counts depend on and which another test changes.
        GR_Draw_InitCirclePrecision();
        GR_Draw_SetColor(0x0000FF);  // red: ARGB 0xFFFF0000
    }
    // The draw colour and the user primitive are globals, so a vertex left pending here would
    // carry over into the next test.
    void TearDown() override {
        g_DrawColour = GR_DrawColourState();
        g_UserPrimitive.count = 0;
        g_UserPrimitive.kind = 0;
        RecordingTest::TearDown();
    }
    // Every draw the batch made since the last call, after a flush.
    std::vector<Drawn> Draws() {
        // Shapes wait in the batch and may still be joined with later ones, so the device has
        // nothing to show for the last of them until this flush.
        GraphicsFlush();
        std::vector<Drawn> out;
        const std::vector<uint8_t>& bytes = Device()->RecordedVertices();
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) {
            Drawn d{r.a, {}, {}};
            const uint32_t n = VerticesOf(r.a, r.b);
            for (uint32_t i = 0; i < n; ++i) {
                // The record's d is the byte offset of the draw's first vertex and its c the
                // stride, so vertices of different sizes can be decoded by the same loop.
                const uint8_t* v = bytes.data() + r.d + size_t(i) * r.c;
                Point p;
                uint32_t c;
                // Position comes first and the colour sits at byte 12, after x, y and z. Copying
                // with memcpy avoids reading the byte buffer through a pointer of another type.
                std::memcpy(&p, v, 8);
                std::memcpy(&c, v + 12, 4);
                d.points.push_back(p);
                d.colours.push_back(c);
            }
            out.push_back(d);
        }
        // Done last, since the bytes above are a reference into the device's own records.
        Device()->ClearRecords();
        return out;
    }
    // Turns a primitive count back into a vertex count. Circles show both sorts: 24 listed
    // triangles are 72 vertices, while 24 lines in a strip are only 25. Kinds without a case count
    // one vertex per primitive, as points do.
    static uint32_t VerticesOf(uint32_t kind, uint32_t primitives) {
        switch (kind) {
            case 2: return primitives * 2;
            case 3: return primitives + 1;
            case 4: return primitives * 3;
            case 5: case 6: return primitives + 2;
            default: return primitives;
        }
    }
};

TEST_F(PrimitivesTest, CirclePrecisionIsClampedAndRoundedDownToAMultipleOfFour) {
    struct Case {
        double asked;
        int segments;
    };
    // The range is 4 to 64, and between those the value drops to a multiple of 4: 63 gives 60 and
    // 30 gives 28, but 2 gives 4 rather than 0. Multiples of 4 let each quarter of a circle have
    // the same number of segments.
    for (const Case& c : {Case{30, 28}, Case{63, 60}, Case{2, 4}, Case{1, 4}, Case{100, 64}, Case{1000, 64}, Case{24, 24}}) {
        Call("draw_set_circle_precision", {Real(c.asked)});
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), c.segments) << c.asked;
    }
}

TEST_F(PrimitivesTest, CirclesAtTheStartUpPrecisionTake72VerticesFilledAnd25Outlined) {
    // The last argument selects the outline. Filled, each of the 24 segments is its own triangle
    // with the centre as first vertex; outlined, the rim is one strip whose 25th point returns to
    // the start.
    Call("draw_circle", {Real(20), Real(20), Real(10), Real(0)});
    Call("draw_circle", {Real(20), Real(20), Real(10), Real(1)});
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].kind, 4u);
    ASSERT_EQ(d[0].points.size(), 72u);
    EXPECT_EQ(d[1].kind, 3u);
    ASSERT_EQ(d[1].points.size(), 25u);
    // Centre (21, 21) with the offset; the rim starts at angle 0 and closes on itself.
    EXPECT_EQ(d[0].points[0], (Point{21, 21}));
    EXPECT_EQ(d[0].points[1], (Point{31, 21}));
    EXPECT_EQ(d[1].points[0], (Point{31, 21}));
    EXPECT_NEAR(d[1].points[6].x, 21, 1e-4);  // a quarter round: straight down
    EXPECT_NEAR(d[1].points[6].y, 31, 1e-4);
    EXPECT_NEAR(d[1].points[24].x, 31, 1e-4);
}

TEST_F(PrimitivesTest, RectanglesFillFromTheirCornerToTheOffsetFarCornerAndOutlineThroughBothWithPoints) {
    // The same two corners in either order must give the same vertices, which shows that they are
    // sorted before the offset is added.
    for (const auto& corners : {std::vector<double>{10, 10, 20, 20}, std::vector<double>{20, 20, 10, 10}}) {
        Call("draw_rectangle", {Real(corners[0]), Real(corners[1]), Real(corners[2]), Real(corners[3]), Real(0)});
        Call("draw_rectangle", {Real(corners[0]), Real(corners[1]), Real(corners[2]), Real(corners[3]), Real(1)});
        const std::vector<Drawn> d = Draws();
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d[0].kind, 4u);
        // Only the far corner takes the offset, 20 + 1 = 21. The near one stays at 10, so that the
        // filled area includes the pixels of both corners.
        EXPECT_EQ(d[0].points, (std::vector<Point>{{10, 10}, {21, 10}, {21, 21}, {21, 21}, {10, 21}, {10, 10}}));
        EXPECT_EQ(d[1].kind, 3u);
        // The outline moves both corners by the offset, unlike the fill, and repeats the first
        // point to close the strip.
        EXPECT_EQ(d[1].points, (std::vector<Point>{{11, 11}, {21, 11}, {21, 21}, {11, 21}, {11, 11}}));
        EXPECT_EQ(d[2].kind, 1u);
        // The four corners are drawn again as points, because a line leaves out a pixel at one
        // end.
        EXPECT_EQ(d[2].points, (std::vector<Point>{{11, 11}, {21, 11}, {21, 21}, {11, 21}}));
        for (const Drawn& x : d) {
            for (uint32_t c : x.colours) EXPECT_EQ(c, 0xFFFF0000u);
        }
    }
}

TEST_F(PrimitivesTest, FourColourRectanglesMoveAWholeRightAndBottomEdgeByAHundredth) {
    Call("draw_rectangle_colour", {Real(10), Real(10), Real(20), Real(20), Real(0x0000FF), Real(0x00FF00), Real(0xFF0000),
                                   Real(0xFFFFFF), Real(0)});
    // Only whole edges get the extra hundredth: 20 becomes 21.01 above, while 19.5 and 20.25 here
    // become just 20.5 and 21.25.
    Call("draw_rectangle_colour", {Real(10), Real(10), Real(19.5), Real(20.25), Real(0), Real(0), Real(0), Real(0), Real(1)});
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].kind, 6u);
    EXPECT_EQ(d[0].points, (std::vector<Point>{{10, 10}, {21.01f, 10}, {21.01f, 21.01f}, {10, 21.01f}, {10, 10}}));
    // The four colours go round from the top left: red, green, blue, white. The fifth vertex
    // closes the shape and so repeats the first colour.
    EXPECT_EQ(d[0].colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u}));
    EXPECT_EQ(d[1].kind, 3u);
    EXPECT_EQ(d[1].points, (std::vector<Point>{{10, 10}, {20.5f, 10}, {20.5f, 21.25f}, {10, 21.25f}, {10, 10}}));
}

TEST_F(PrimitivesTest, RoundedCornersLargerThanTheRectangleTakeItsOwnSize) {
    // Both radii of 100 are far larger than the box, so they are cut to its size and the four
    // corners meet in one ellipse.
    Call("draw_roundrect_ext", {Real(0), Real(0), Real(40), Real(20), Real(100), Real(100), Real(0)});
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, 6u);
    // Each corner takes 24 / 4 = 6 segments, so 7 points. Four corners make 28, and the centre and
    // the closing point bring it to 30.
    ASSERT_EQ(d[0].points.size(), 24u + 6u);
    // Box (1, 1)-(41.01, 21.01) with the offset: every corner centre is the
    // centre, the radii half the width and height.
    const float cx = (1 + 41.01f) / 2, cy = (1 + 21.01f) / 2, rx = 40.01f / 2, ry = 20.01f / 2;
    EXPECT_EQ(d[0].points[0], (Point{cx, cy}));
    EXPECT_NEAR(d[0].points[1].x, cx + rx, 1e-4);
    EXPECT_NEAR(d[0].points[1].y, cy, 1e-4);
    EXPECT_NEAR(d[0].points[7].y, cy + ry, 1e-4);  // the end of the first quarter
    // The rim is closed by a copy of its first point, not by one worked out again, so exact
    // equality holds.
    EXPECT_EQ(d[0].points.back(), d[0].points[1]);
}

TEST_F(PrimitivesTest, HealthBarsClampTheirAmountAndMergeTheirColours) {
    const double red = 0x0000FF, blue = 0xFF0000, green = 0x00FF00;
    struct Case {
        double amount;
        double direction;
        bool bar;
        Point barNear, barFar;  // fan vertices 0 and 2
        uint32_t barColour;
    };
    // mid = merge(red, blue, 0.5) = 0x800080; 25 is halfway from red to mid,
    // 75 halfway from mid to blue; 150 is the full bar in blue.
    const Case cases[] = {
        {-5, 0, false, {}, {}, 0},
        {25, 0, true, {0, 0}, {11.01f, 11.01f}, 0xFFC00040u},
        {75, 1, true, {10, 0}, {41.01f, 11.01f}, 0xFF4000C0u},
        {150, 3, true, {0, 0}, {41.01f, 11.01f}, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        // After the amount come the back colour, the colours for empty and full, the direction,
        // and the switches for back and border. Direction 0 grows from the left, 1 from the right
        // and 3 from the bottom.
        Call("draw_healthbar", {Real(0), Real(0), Real(40), Real(10), Real(c.amount), Real(green), Real(red), Real(blue),
                                Real(c.direction), Real(1), Real(0)});
        const std::vector<Drawn> d = Draws();
        // An amount of -5 is clamped to 0, and an empty bar is not drawn at all, so only the back
        // remains.
        ASSERT_EQ(d.size(), c.bar ? 2u : 1u) << c.amount;  // the back, then the bar
        EXPECT_EQ(d[0].colours[0], 0xFF00FF00u);
        if (!c.bar) continue;
        // Fan vertices 0 and 2 are opposite corners. For 75 from the right the near x is 40 x 0.25
        // = 10 without offset, while the far edge is 40 + 1.01 = 41.01.
        EXPECT_EQ(d[1].points[0], c.barNear) << c.amount;
        EXPECT_EQ(d[1].points[2], c.barFar) << c.amount;
        EXPECT_EQ(d[1].colours[0], c.barColour) << c.amount;
    }
    // Direction 0 at 25 covers the left quarter: x from 0 to 10 (+1 and a hundredth).
    Call("draw_healthbar", {Real(0), Real(0), Real(40), Real(10), Real(25), Real(green), Real(red), Real(blue), Real(0),
                            Real(0), Real(1)});
    const std::vector<Drawn> d = Draws();
    // With the back switched off the bar becomes the first draw, and the border follows it as a
    // black line strip.
    ASSERT_EQ(d.size(), 2u);  // the bar and its black border
    EXPECT_EQ(d[0].points[0], (Point{0, 0}));
    EXPECT_EQ(d[1].kind, 3u);
    EXPECT_EQ(d[1].colours[0], 0xFF000000u);
}

TEST_F(PrimitivesTest, ArrowHeadsAreAtMostAsLongAsTheArrowAndZeroLengthDrawsNothing) {
    // The size of 60 is cut to the arrow's length of 30.
    Call("draw_arrow", {Real(0), Real(0), Real(30), Real(0), Real(60)});
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].points, (std::vector<Point>{{1, 1}, {31, 1}}));
    // Head size 30: base 30 back along the shaft, 20 wide.
    EXPECT_EQ(d[1].points, (std::vector<Point>{{0, 10}, {30, 0}, {0, -10}}));
    // Start and end are the same, so there is no direction to lay a head or a width across. None
    // of the three calls may hand on a vertex.
    Call("draw_arrow", {Real(5), Real(5), Real(5), Real(5), Real(10)});
    Call("draw_line_width", {Real(5), Real(5), Real(5), Real(5), Real(4)});
    Call("draw_line_width_colour", {Real(5), Real(5), Real(5), Real(5), Real(4), Real(0), Real(0)});
    EXPECT_TRUE(Draws().empty());
}

TEST_F(PrimitivesTest, WideLinesAreFansAroundTheOffsetLine) {
    Call("draw_line_width_colour", {Real(10), Real(20), Real(40), Real(20), Real(4), Real(0x0000FF), Real(0xFF0000)});
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, 6u);
    // The line runs at y = 20 + 1 = 21 with half the width, 2, on each side: 23 and 19.
    EXPECT_EQ(d[0].points, (std::vector<Point>{{11, 23}, {41, 23}, {41, 19}, {11, 19}}));
    // Vertices 0 and 3 are at the start of the line and take the first colour; 1 and 2 are at its
    // end and take the second.
    EXPECT_EQ(d[0].colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u}));
}

TEST_F(PrimitivesTest, UserPrimitivesGoToTheBatchWholeAndAgainOnASecondEnd) {
    Call("draw_primitive_begin", {Real(4)});
    // Four vertices for a triangle list leave one over on purpose. The end neither trims it nor
    // empties the primitive, which is why a second end can draw the same vertices again.
    for (int i = 0; i < 4; ++i) Call("draw_vertex", {Real(i), Real(i * 2)});
    Call("draw_primitive_end");
    EXPECT_EQ(g_Batch.clientCount, 4u) << "one triangle's worth counted, every vertex handed on";
    Call("draw_primitive_end");
    // Still 4 and not 8: behind a stray vertex, the next triangle would be put together from the
    // wrong three vertices, so the batches may not be joined.
    EXPECT_EQ(g_Batch.clientCount, 4u) << "the left-over vertex starts a new batch";
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 2u);
    // Each draw covers the one complete triangle, 4 / 3 = 1, so the stray vertex does not show up
    // among the points.
    for (const Drawn& x : d) {
        EXPECT_EQ(x.kind, 4u);
        EXPECT_EQ(x.points, (std::vector<Point>{{0, 0}, {1, 2}, {2, 4}})) << "no offset on user vertices";
    }
    // A shape after a primitive with a vertex left over starts its own batch.
    Call("draw_triangle", {Real(0), Real(0), Real(5), Real(0), Real(0), Real(5), Real(0)});
    EXPECT_EQ(g_Batch.clientCount, 3u);
}

TEST_F(PrimitivesTest, UserPrimitivesKeepAtMost1001VerticesAndNeedWholePrimitives) {
    Call("draw_primitive_begin", {Real(1)});
    // Points are used because any number of them is whole. Vertices after the 1001st are dropped
    // without an error. Alpha 0.5 is cut from 127.5 to 0x7F.
    for (int i = 0; i < 1200; ++i) Call("draw_vertex_colour", {Real(i), Real(0), Real(0x00FF00), Real(0.5)});
    EXPECT_EQ(g_UserPrimitive.count, 1001);
    EXPECT_EQ(g_UserPrimitive.vertices[0].colour, 0x7F00FF00u);
    Call("draw_primitive_end");
    EXPECT_EQ(g_Batch.clientCount, 1001u);
    // Gets rid of the 1001 points, which would otherwise count as a draw of the first case below.
    GraphicsFlush();
    Device()->ClearRecords();
    struct Case {
        int kind, vertices;
        bool drawn;
    };
    // Two vertices are the least for lines and line strips, and three for triangle strips and
    // fans. Kinds 7 and 0 draw nothing however many vertices they have.
    for (const Case& c : {Case{2, 1, false}, Case{3, 1, false}, Case{5, 2, false}, Case{6, 3, true}, Case{7, 9, false},
                          Case{0, 9, false}}) {
        Call("draw_primitive_begin", {Real(c.kind)});
        for (int i = 0; i < c.vertices; ++i) Call("draw_vertex", {Real(i), Real(i)});
        Call("draw_primitive_end");
        EXPECT_EQ(!Draws().empty(), c.drawn) << "kind " << c.kind << ", " << c.vertices << " vertices";
    }
}

TEST_F(PrimitivesTest, TexturedUserPrimitivesTakeLiveTexturesAndMapPageEntries) {
    const std::vector<uint32_t> px(64 * 32, 0xFFFFFFFFu);
    const int texture = GR_Texture_CreateFromPixels(64, 32, px.data(), uint32_t(px.size() * 4));
    // The entry lies at (8, 4) on the 64 x 32 texture. Its seventh and eighth values, 16 and 8,
    // are the size that the coordinates are scaled by.
    TPageEntry entry{8, 4, 16, 16, 0, 0, 16, 8, 16, 16, int16_t(texture)};
    Call("draw_primitive_begin_texture", {Real(4), Real(texture)});
    Call("draw_vertex_texture", {Real(0), Real(0), Real(0.5), Real(0.25)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_UserPrimitive.vertices[0].u, 0.5f) << "a whole texture keeps its coordinates";
    Call("draw_primitive_begin_texture", {Real(4), Pointer(GR_TPage_ToValue(&entry))});
    Call("draw_vertex_texture_colour", {Real(0), Real(0), Real(0.5), Real(0.5), Real(0), Real(1)});
    // u' = (16 x 0.5 + 8) / 64, v' = (8 x 0.5 + 4) / 32.
    EXPECT_FLOAT_EQ(g_UserPrimitive.vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(g_UserPrimitive.vertices[0].v, 0.25f);
    EXPECT_EQ(g_UserPrimitive.textureId, texture);
    // Neither a live id, -1 nor a handle: fatal, and the emptied primitive draws untextured.
    Call("draw_primitive_begin_texture", {Real(4), Real(5000)});
    EXPECT_TRUE(Reported("Illegal texture supplied.")) << error;
    EXPECT_TRUE(Reported("FATAL")) << error;
    // Beginning with a bad texture still resets the primitive, so neither the vertex nor the
    // texture of the one before is left for a later end to draw.
    EXPECT_EQ(g_UserPrimitive.count, 0);
    EXPECT_EQ(g_UserPrimitive.textureId, -1);
    Call("draw_primitive_begin_texture", {Real(4), Real(-1)});
    EXPECT_EQ(error, "");
    // Handles made from the local entry are dropped while it still exists.
    GR_TPage_ForgetAll();
    GR_Texture_Free(texture);
}

TEST_F(PrimitivesTest, PointsLinesAndTrianglesTakeTheOffsetAsThePartGivesIt) {
    Call("draw_point", {Real(3), Real(4)});
    Call("draw_line_colour", {Real(0), Real(0), Real(10), Real(5), Real(0x00FF00), Real(0xFF0000)});
    Call("draw_triangle", {Real(0), Real(0), Real(10), Real(0), Real(0), Real(10), Real(1)});
    Call("draw_triangle_colour", {Real(0), Real(0), Real(10), Real(0), Real(0), Real(10), Real(0x00FF00), Real(0),
                                  Real(0), Real(0)});
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 4u);
    // Points and lines move by (1, 1). The triangles further down keep their coordinates as given,
    // with or without an outline.
    EXPECT_EQ(d[0].points, (std::vector<Point>{{4, 5}}));
    EXPECT_EQ(d[1].points, (std::vector<Point>{{1, 1}, {11, 6}}));
    EXPECT_EQ(d[1].colours, (std::vector<uint32_t>{0xFF00FF00u, 0xFF0000FFu}));
    EXPECT_EQ(d[2].kind, 3u);
    // An outlined triangle is a line strip that returns to its first corner, so it has four
    // points.
    EXPECT_EQ(d[2].points, (std::vector<Point>{{0, 0}, {10, 0}, {0, 10}, {0, 0}}));
    EXPECT_EQ(d[3].kind, 4u);
    EXPECT_EQ(d[3].colours[0], 0xFF00FF00u);
}

TEST_F(PrimitivesTest, ButtonsAreALightAndADarkTriangleUnderAFaceInTheDrawColour) {
    for (double up : {1.0, 0.0}) {
        // The last argument says whether the button is up. Going down swaps the light and dark
        // halves and leaves the geometry alone.
        Call("draw_button", {Real(0), Real(0), Real(20), Real(10), Real(up)});
        const std::vector<Drawn> d = Draws();
        ASSERT_EQ(d.size(), 1u) << "one batch: the same kind, texture and vertex size";
        ASSERT_EQ(d[0].points.size(), 12u);
        const uint32_t light = up != 0 ? 0xFFFFFFFFu : 0xFF808080u, dark = up != 0 ? 0xFF808080u : 0xFFFFFFFFu;
        // Two triangles split the button along the diagonal from top right to bottom left: the
        // upper left half comes first, then the lower right.
        EXPECT_EQ(std::vector<Point>(d[0].points.begin(), d[0].points.begin() + 6),
                  (std::vector<Point>{{0, 0}, {20, 0}, {0, 10}, {0, 10}, {20, 0}, {20, 10}}));
        EXPECT_EQ(std::vector<uint32_t>(d[0].colours.begin(), d[0].colours.begin() + 6),
                  (std::vector<uint32_t>{light, light, light, dark, dark, dark}));
        // The face is drawn last, over both halves, from (2, 2) to one short of the far corner:
        // (20 - 1, 10 - 1). What stays visible around it is the raised or sunken edge.
        EXPECT_EQ(d[0].points[6], (Point{2, 2}));
        EXPECT_EQ(d[0].points[8], (Point{19, 9}));
        EXPECT_EQ(d[0].colours[6], 0xFFFF0000u);
    }
}

TEST_F(PrimitivesTest, ClearsTakeTheScriptColourWithFullOrGivenAlpha) {
    // Raised by hand for the two clears and put back to 0 at the end, because this global outlives
    // the test.
    g_D3D.sceneDepth = 1;
    Call("draw_clear", {Real(0x0000FF)});
    Call("draw_clear_alpha", {Real(0x00FF00), Real(0.5)});
    const std::vector<GpuRecord> clears = Of(GpuOp::Clear);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].a, 7u);
    EXPECT_EQ(clears[0].b, 0xFFFF0000u);
    // Without an alpha argument the clear is opaque; 0.5 is cut to 0x7F just as it is for
    // vertices.
    EXPECT_EQ(clears[1].b, 0x7F00FF00u);
    g_D3D.sceneDepth = 0;
}

TEST_F(PrimitivesTest, CornerIdsAreSwitchedByTheDrawingFamily) {
    Call("shader_enable_corner_id", {Real(1)});
    EXPECT_TRUE(g_CornerIdEnabled);
    Call("shader_enable_corner_id", {Real(0)});
    EXPECT_FALSE(g_CornerIdEnabled);
}

// A missing path is reported and leaves a pending primitive alone; an existing one
// is drawn as a line strip, one vertex every 4 pixels of its length (10 / 4 = 2.5,
// which rounds to 2 steps), moved to start at (x, y) unless absolute.
TEST_F(PrimitivesTest, DrawPathReportsAMissingPathAndDrawsAnExistingOneAsALineStrip) {
    DrawPath_RegisterBuiltin();
    const int path = Path_Add();
    CPath* p = Path_Data(path);
    ASSERT_NE(p, nullptr);
    // Left open, so the path has the length of its one segment, 10, and does not run back to the
    // start.
    p->SetClosed(false);
    p->AddPoint(10, 10, 100);
    p->AddPoint(20, 10, 100);

    // A single vertex of a line list stays pending, and its count shows below whether the failed
    // call touched it.
    Call("draw_primitive_begin", {Real(2)});
    Call("draw_vertex", {Real(1), Real(1)});
    // The id just after the newly added path stands for one that does not exist.
    Call("draw_path", {Real(path + 1), Real(0), Real(0), Real(0)});
    EXPECT_TRUE(Reported("Trying to drawn non-existing path.")) << error;
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(g_UserPrimitive.count, 1);

    error.clear();
    Call("draw_path", {Real(path), Real(100), Real(50), Real(0)});
    EXPECT_EQ(error, "");
    std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, 3u);
    // The first path point, (10, 10), is moved to (100, 50), and the others follow by the same
    // shift. Two steps over a length of 10 put the points 5 apart.
    EXPECT_EQ(d[0].points, (std::vector<Point>{{100, 50}, {105, 50}, {110, 50}}));

    Call("draw_path", {Real(path), Real(100), Real(50), Real(1)});
    d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].points, (std::vector<Point>{{10, 10}, {15, 10}, {20, 10}})) << "absolute: where its points are";
    // The path table is shared, so the path is taken out again for the tests that follow.
    Path_Remove(path);
}

}  // namespace
}  // namespace qbtest
