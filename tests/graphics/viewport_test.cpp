// The viewport, the view bounds of a (rotated) room rectangle, the view and
// projection it loads, and the culling rectangle in world space.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/draw_fixture.h"

namespace qbtest {
namespace {

using ViewportTest = RecordingTest;

TEST_F(ViewportTest, BoundsOfAnUnrotatedAndARotatedView) {
    GR_SetViewProjection(0, 0, 640, 360, 0);
    EXPECT_EQ(g_View.viewLeft, 0);
    EXPECT_EQ(g_View.viewTop, 0);
    EXPECT_EQ(g_View.viewRight, 640);
    EXPECT_EQ(g_View.viewBottom, 360);
    GR_SetViewProjection(-10.5f, 20, 100, 50, 0);
    EXPECT_EQ(g_View.viewLeft, -11);  // -11.499 truncated toward zero
    EXPECT_EQ(g_View.viewRight, 90);
    // A square turned by 45 degrees reaches (sqrt 2 - 1) / 2 = 0.207 of its side beyond each edge.
    GR_SetViewProjection(1000, 1000, 1000, 1000, 45);
    EXPECT_NEAR(g_View.viewLeft, 1000 - 207, 1);
    EXPECT_NEAR(g_View.viewTop, 1000 - 207, 1);
    EXPECT_NEAR(g_View.viewRight, 2000 + 207, 1);
    EXPECT_NEAR(g_View.viewBottom, 2000 + 207, 1);
}

TEST_F(ViewportTest, TheViewProjectionMapsTheRectangleOntoTheViewport) {
    GR_D3D_SetViewport(0, 0, 640, 360);
    g_Matrices.halfPixel = false;
    GR_SetViewProjection(100, 50, 640, 360, 0);
    float wvp[16];
    GR_Matrix_Multiply(wvp, g_Matrices.stored[kMatrixView], g_Matrices.stored[kMatrixProjection]);
    auto clip = [&](float x, float y, float* cx, float* cy) {
        const float w = x * wvp[3] + y * wvp[7] + wvp[15];
        *cx = (x * wvp[0] + y * wvp[4] + wvp[12]) / w;
        *cy = (x * wvp[1] + y * wvp[5] + wvp[13]) / w;
    };
    float cx = 0, cy = 0;
    clip(100, 50, &cx, &cy);  // the top-left corner: clip (-1, +1), y up
    EXPECT_NEAR(cx, -1.0f, 1e-5);
    EXPECT_NEAR(cy, 1.0f, 1e-5);
    clip(740, 410, &cx, &cy);
    EXPECT_NEAR(cx, 1.0f, 1e-5);
    EXPECT_NEAR(cy, -1.0f, 1e-5);
    EXPECT_TRUE(g_StateSettings.orthographic);
    // With 3D mode off the projection stays orthographic even with the perspective flag set.
    g_StateSettings.perspective = true;
    GR_SetViewProjection(0, 0, 640, 360, 0);
    EXPECT_EQ(g_Matrices.stored[kMatrixProjection][11], 0.0f);
    g_StateSettings.mode3D = true;
    GR_SetViewProjection(0, 0, 640, 360, 0);
    EXPECT_FALSE(g_StateSettings.orthographic);
    EXPECT_EQ(g_Matrices.stored[kMatrixProjection][11], 1.0f);
    // The viewport reaches the device, after what was batched before it.
    GR_Batch_Alloc(4, nullptr, 16, 3);
    Device()->ClearRecords();
    GR_D3D_SetViewport(10, 20, 30, 40);
    const std::vector<GpuRecord>& r = Device()->Records();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(Count(GpuOp::DrawPrimitive), 1);
    EXPECT_EQ(r.back().op, GpuOp::Viewport);
    EXPECT_EQ(r.back().c, 30u);
    EXPECT_EQ(r.back().d, 40u);
}

TEST_F(ViewportTest, CullRectangleFollowsTheInverseWorldTransform) {
    GR_SetViewProjection(0, 0, 640, 360, 0);
    GR_Matrix_SetWorldIdentity();
    GR_View_UpdateCullRect();
    EXPECT_EQ(g_View.cullLeft, 0);
    EXPECT_EQ(g_View.cullRight, 640);
    EXPECT_EQ(g_View.cullBottom, 360);
    float m[16];
    GR_Matrix_Identity(m);
    m[12] = 100;
    GR_Matrix_Set(kMatrixWorld, m);
    EXPECT_TRUE(g_View.cullStale);
    GR_View_UpdateCullRect();
    EXPECT_EQ(g_View.cullLeft, -100);
    EXPECT_EQ(g_View.cullRight, 540);
    EXPECT_EQ(g_View.cullTop, 0);
    // A world matrix without an inverse leaves the rectangle as it was.
    float flat[16] = {};
    GR_Matrix_Set(kMatrixWorld, flat);
    GR_View_UpdateCullRect();
    EXPECT_EQ(g_View.cullLeft, -100);
    EXPECT_EQ(g_View.cullRight, 540);
    // A quarter turn swaps the axes.
    GR_Matrix_BuildRotationZ(m, 90);
    GR_Matrix_Set(kMatrixWorld, m);
    GR_View_UpdateCullRect();
    EXPECT_NEAR(g_View.cullLeft, -360, 1);
    EXPECT_NEAR(g_View.cullRight, 0, 1);
    EXPECT_NEAR(g_View.cullTop, 0, 1);
    EXPECT_NEAR(g_View.cullBottom, 640, 1);
}

}  // namespace
}  // namespace qbtest
