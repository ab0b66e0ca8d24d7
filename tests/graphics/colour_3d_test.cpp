// The colour builtins and the draw colour, and the 3D layer: mode, depth,
// the transform stack and the rectangle projections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "graphics/draw_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/mode_3d.h"

namespace qbtest {
namespace {

// Runs the colour and 3D builtins by their script names and checks both the numbers they return
// and the state they leave behind. Script colours are 0xBBGGRR with red in the low byte, while the
// draw colour is held as 0xAARRGGBB, so red and blue change places between an argument and the
// stored value. The calls of a test build on each other through shared state, of which the fixture
// puts the draw colour and the 3D state back to their defaults afterwards.
class ColourTest : public RecordingTest {
protected:
    void TearDown() override {
        g_DrawColour = GR_DrawColourState();
        g_3D = GR_3DState();
        RecordingTest::TearDown();
    }
    // Wraps plain numbers as script reals; builtins that return an array are run through Call and
    // Values.
    double Num(const char* name, std::vector<double> args) {
        std::vector<RValue> v;
        for (double d : args) v.push_back(Real(d));
        return Call(name, v).val;
    }
};

TEST_F(ColourTest, TheDrawColourKeepsItsAlphaAndTheAlphaItsColour) {
    // 0.5 * 255 = 127.5 is cut to 127, or 0x7F, so the alpha read back is 127 / 255, about 0.498,
    // and not 0.5.
    Num("draw_set_alpha", {0.5});
    Num("draw_set_colour", {0x0000FF});
    EXPECT_EQ(g_DrawColour.colour, 0x7FFF0000u);
    EXPECT_EQ(g_DrawColour.alpha, 127u);
    EXPECT_EQ(Num("draw_get_colour", {}), 255);
    EXPECT_DOUBLE_EQ(Num("draw_get_alpha", {}), double(127.0f / 255.0f));
    // Alphas outside 0 to 1 are clamped, 1.5 to 1 and -2 to 0, and the red set earlier stays in
    // the colour bits.
    Num("draw_set_alpha", {1.5});
    EXPECT_EQ(Num("draw_get_alpha", {}), 1.0);
    EXPECT_EQ(g_DrawColour.colour, 0xFFFF0000u);
    Num("draw_set_alpha", {-2});
    EXPECT_EQ(Num("draw_get_alpha", {}), 0.0);
}

TEST_F(ColourTest, ChannelsAreNeitherMaskedNorClampedByScripts) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double want;
    };
    // A half mix of 0 and 255 is 127.5 and comes out as 0x80. Hue runs over 0 to 255, so 85 is a
    // third of the circle, green. With saturation 0 the hue has no effect, and the value 77 = 0x4D
    // fills all three channels.
    const Case cases[] = {
        {"make_colour_rgb", {300, 0, 0}, 300},
        {"make_colour_rgb", {1, 2, 3}, 0x030201},
        {"colour_get_red", {-1}, -1},
        {"colour_get_green", {0x1234}, 0x12},
        {"colour_get_blue", {0x563412}, 0x56},
        {"merge_colour", {0, 0xFFFFFF, 0.5}, 0x808080},
        {"merge_colour", {0x102030, 0xFFFFFF, 0}, 0x102030},
        {"merge_colour", {0, 0x000080, 2}, 0},  // 256 wraps to 0
        {"make_colour_hsv", {255, 255, 255}, 0x0000FF},
        {"make_colour_hsv", {85, 255, 255}, 0x00FF00},
        {"make_colour_hsv", {123, 0, 77}, 0x4D4D4D},
        {"colour_get_hue", {0xFFFFFF}, 0},
        {"colour_get_saturation", {0xFFFFFF}, 0},
        {"colour_get_value", {0xFFFFFF}, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(Num(c.name, c.args), c.want) << c.name;
    // The C++ function does keep a channel to its byte, unlike the builtin: 300 - 256 = 44.
    EXPECT_EQ(GR_Colour_MakeRGB(300, 0, 0), 44u);
}

// Amounts and alphas no byte can hold (huge, not a number) give colours all
// the same: a mixed channel past the integers has the low byte 0, and an
// alpha that is not a number is transparent.
TEST_F(ColourTest, NumbersNoByteHoldsGiveDefinedColours) {
    const double nan = std::nan("");
    EXPECT_EQ(Num("merge_colour", {0xFFFFFF, 0, 1e30}), 0);
    EXPECT_EQ(GR_Colour_Merge(0x102030, 0xFFFFFF, std::nanf("")), 0u);
    EXPECT_EQ(GR_Colour_MergeARGB(0xFFFFFF, 0, -1e30f), 0u);
    Num("draw_set_alpha", {nan});
    EXPECT_EQ(Num("draw_get_alpha", {}), 0.0);
    EXPECT_EQ(g_DrawColour.colour >> 24, 0u);
    Num("d3d_set_fog", {1, 1e30, 0, 100});
    EXPECT_EQ(g_StateSettings.fogColour, 0xFF000000u);
    // Switches the fog off again; the teardown of this class does not reset g_StateSettings
    // itself.
    Num("d3d_set_fog", {0, 0, 0, 0});
}

TEST_F(ColourTest, RgbToHsvMatchesTheNamedColours) {
    struct Case {
        uint32_t colour;
        uint8_t h, s, v;
    };
    // 0x40A0FF is red 255, green 160, blue 64. The value is 255, the saturation (255 - 64) / 255
    // of 255 = 191, and the hue 60 * (160 - 64) / 191 = 30.2 degrees, which is 21 on the scale of
    // 255. Yellow, at 60 degrees, is 42.5 and rounds up to 43.
    const Case cases[] = {{0x0000FF, 0, 255, 255}, {0x00FF00, 85, 255, 255}, {0xFF0000, 170, 255, 255},
                          {0x00FFFF, 43, 255, 255}, {0x40A0FF, 21, 191, 255}, {0x808080, 0, 0, 128}};
    for (const Case& c : cases) {
        const HSVTriple t = GR_Colour_ToHSV(c.colour);
        EXPECT_EQ(t.b[0], c.h) << std::hex << c.colour;
        EXPECT_EQ(t.b[1], c.s) << std::hex << c.colour;
        EXPECT_EQ(t.b[2], c.v) << std::hex << c.colour;
    }
}

TEST_F(ColourTest, BlendModesMapToFactorsAndUnknownModesAreNormal) {
    // 7 is no known mode and gets the normal pair, 5 and 6. The known mode set after it shows that
    // the pair does change.
    Num("draw_set_blend_mode", {7});
    EXPECT_EQ(g_GPUState.GetRenderState(kStSrcBlend), 5u);
    EXPECT_EQ(g_GPUState.GetRenderState(kStDestBlend), 6u);
    Num("draw_set_blend_mode", {3});
    EXPECT_EQ(g_GPUState.GetRenderState(kStSrcBlend), 1u);
    EXPECT_EQ(g_GPUState.GetRenderState(kStDestBlend), 4u);
}

TEST_F(ColourTest, DepthStaysZeroOutside3DModeInTheFirstModel) {
    g_Header.version2 = false;
    // In the version-1 model a depth set before d3d_start is dropped, not kept for later; the same
    // call after it takes effect.
    Num("d3d_set_depth", {500});
    EXPECT_EQ(g_3D.depth, 0.0f);
    EXPECT_EQ(Num("d3d_start", {}), 1);
    EXPECT_EQ(g_GPUState.GetRenderState(kStZTest), 1u);
    Num("d3d_set_depth", {500});
    EXPECT_EQ(g_3D.depth, 500.0f);
    Num("d3d_set_depth", {20000});
    EXPECT_EQ(g_3D.depth, 16000.0f);
    Num("d3d_set_depth", {-20000});
    EXPECT_EQ(g_3D.depth, -16000.0f);
    Num("d3d_end", {});
    EXPECT_EQ(g_GPUState.GetRenderState(kStZTest), 0u);
    // In the version-2 model the depth is taken without 3D mode, which d3d_end has just left, but
    // the limit of 16000 still holds.
    g_Header.version2 = true;
    Num("d3d_set_depth", {17000});
    EXPECT_EQ(g_3D.depth, 16000.0f);
}

TEST_F(ColourTest, D3DStartTwiceKeepsThePerspectiveSetBetween) {
    Num("d3d_start", {});
    Num("d3d_set_perspective", {0});
    // The second start reports success, yet with the mode already on it does not set the
    // perspective flag again.
    EXPECT_EQ(Num("d3d_start", {}), 1);
    EXPECT_FALSE(g_StateSettings.perspective);
    // After a real end, by contrast, a start sets things up afresh: the depth test is on although
    // hidden was turned off before.
    Num("d3d_set_hidden", {0});
    Num("d3d_end", {});
    Num("d3d_start", {});
    EXPECT_EQ(g_GPUState.GetRenderState(kStZTest), 1u);
}

TEST_F(ColourTest, TheTransformStackHolds51Matrices) {
    for (int i = 0; i < 51; ++i) EXPECT_EQ(Num("d3d_transform_stack_push", {}), 1) << i;
    // The push past the limit is refused with 0 and adds nothing, as the 51 pops that follow empty
    // the stack exactly.
    EXPECT_EQ(Num("d3d_transform_stack_push", {}), 0);
    for (int i = 0; i < 51; ++i) EXPECT_EQ(Num("d3d_transform_stack_pop", {}), 1) << i;
    EXPECT_EQ(Num("d3d_transform_stack_pop", {}), 0);
    EXPECT_EQ(Num("d3d_transform_stack_top", {}), 0);
    EXPECT_EQ(Num("d3d_transform_stack_empty", {}), 1);

    Num("d3d_transform_set_translation", {10, 20, 30});
    EXPECT_EQ(Values(Call("d3d_transform_vertex", {Real(1), Real(2), Real(3)})), (std::vector<double>{11, 22, 33}));
    Num("d3d_transform_stack_push", {});
    Num("d3d_transform_set_identity", {});
    // Top loads the saved translation over the identity without removing it, so the vertex moves
    // again and the stack is still not empty.
    EXPECT_EQ(Num("d3d_transform_stack_top", {}), 1);
    EXPECT_EQ(Values(Call("d3d_transform_vertex", {Real(1), Real(2), Real(3)})), (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(Num("d3d_transform_stack_empty", {}), 0);

    // Rotated first, then moved.
    Num("d3d_transform_set_rotation_z", {90});
    Num("d3d_transform_add_translation", {5, 0, 0});
    const auto p = Values(Call("d3d_transform_vertex", {Real(1), Real(0), Real(0)}));
    // Had the move come first, (1, 0, 0) would have gone to (6, 0, 0) and turned to x = 0 with a y
    // of size 6.
    EXPECT_NEAR(p[0], 5, 1e-5);
    EXPECT_NEAR(std::fabs(p[1]), 1, 1e-5);
}

// A turn about an axis gives the axis builder the negated angle, so that it
// turns as the x, y and z rotations of the same angle do: a quarter turn
// about z takes (1, 0, 0) to (0, -1, 0), about x (0, 1, 0) to (0, 0, -1),
// about y (0, 0, 1) to (-1, 0, 0). The add form applies after a move.
TEST_F(ColourTest, AnAxisTurnTurnsAsTheRotationOfItsAxis) {
    struct Row {
        const char* builtin;
        double ax, ay, az;
        double in[3], out[3];
    };
    const Row rows[] = {
        {"d3d_transform_set_rotation_axis", 0, 0, 1, {1, 0, 0}, {0, -1, 0}},
        {"d3d_transform_set_rotation_axis", 2, 0, 0, {0, 1, 0}, {0, 0, -1}},  // the axis is normalised
        {"d3d_transform_set_rotation_axis", 0, 1, 0, {0, 0, 1}, {-1, 0, 0}},
        {"d3d_transform_add_rotation_axis", 0, 0, 1, {1, 0, 0}, {0, -6, 0}},  // moved to (6, 0, 0) first
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.builtin << " " << r.ax << r.ay << r.az);
        // The set forms replace this move, so their points turn about the origin. The add form
        // keeps it: (1, 0, 0) moves to (6, 0, 0) and then turns to (0, -6, 0).
        Num("d3d_transform_set_translation", {5, 0, 0});
        Num(r.builtin, {r.ax, r.ay, r.az, 90});
        const auto p = Values(Call("d3d_transform_vertex", {Real(r.in[0]), Real(r.in[1]), Real(r.in[2])}));
        ASSERT_EQ(p.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[size_t(i)], r.out[i], 1e-5) << i;
    }
    // The transform is shared state, so it is left as the identity.
    Num("d3d_transform_set_identity", {});
}

TEST_F(ColourTest, RectangleProjectionsPlaceTheEye) {
    float view[16], proj[16], inv[16];
    Num("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
    GR_Matrix_Get(kMatrixView, view);
    GR_Matrix_Get(kMatrixProjection, proj);
    EXPECT_LT(proj[5], 0.0f);  // y grows downwards
    std::copy(view, view + 16, inv);
    // Inverts in place, hence the copy. The inverse of a view matrix places the eye in the world,
    // so elements 12 to 14 are the eye's position, here above the centre of the rectangle.
    ASSERT_TRUE(GR_Matrix_Invert(inv));
    EXPECT_NEAR(inv[12], 320, 1e-2);
    EXPECT_NEAR(inv[13], 240, 1e-2);
    EXPECT_NEAR(inv[14], -16000, 1e-1);
    EXPECT_TRUE(g_3D.orthographic);
    // From an eye at z = -16000 a far plane of 32000 reaches z = 16000, which covers the whole
    // range that d3d_set_depth allows.
    EXPECT_EQ(g_StateSettings.farPlane, 32000.0f);

    Num("d3d_set_projection_perspective", {0, 0, 640, 480, 0});
    GR_Matrix_Get(kMatrixView, view);
    std::copy(view, view + 16, inv);
    ASSERT_TRUE(GR_Matrix_Invert(inv));
    // The perspective eye stands back by the width of the rectangle, 640, and not by the fixed
    // 16000.
    EXPECT_NEAR(inv[14], -640, 1e-2);
    EXPECT_FALSE(g_3D.orthographic);

    // A width of 0 leaves both matrices as they were.
    float before[16], after[16];
    GR_Matrix_Get(kMatrixProjection, before);
    Num("d3d_set_projection_perspective", {0, 0, 0, 480, 0});
    GR_Matrix_Get(kMatrixProjection, after);
    EXPECT_TRUE(std::equal(before, before + 16, after));

    // The arguments are the eye, the point looked at, the up vector, then angle, aspect, near and
    // far; the last two must reach the settings unchanged.
    Num("d3d_set_projection_ext", {0, 0, -10, 0, 0, 0, 0, 1, 0, 60, 1.333, 2, 900});
    EXPECT_EQ(g_StateSettings.nearPlane, 2.0f);
    EXPECT_EQ(g_StateSettings.farPlane, 900.0f);
}

}  // namespace
}  // namespace qbtest
