// Drawing through the device's own shader on the offscreen driver: where
// triangles land (pixel centres on integer coordinates, row 0 at the top),
// blending by the factors, culling by screen winding, vertex buffers filled
// through discarding and no-overwrite locks, and the texture stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/gpu_fixture.h"

namespace gputest {
namespace {

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

// `count` textured quads spread over spanX x spanY from (-6.5, -5.5): on and
// off texel edges, partly off the target, turned, stretched and shrunk, with
// vertex colours of every alpha.
std::vector<Vertex24> EdgeQuads(int count, int spanX, int spanY) {
    std::vector<Vertex24> v;
    for (int i = 0; i < count; ++i) {
        const float x = float(i * 13 % spanX) - 6.5f + (i % 4) * 0.25f, y = float(i * 11 % spanY) - 5.5f + (i % 3) * 0.5f;
        const float w = float(4 << (i % 4)) * (i % 7 == 0 ? 1.25f : 1.0f), h = w * (i % 2 ? 1.0f : 0.75f);
        const float turn = i % 5 == 0 ? 0.3f : 0.0f, c = std::cos(turn), sn = std::sin(turn);
        const uint32_t k = i % 3 == 0 ? 0xFFFFFFFFu : 0x10204080u * uint32_t(i + 1) | 0x20000000u;
        const float u0 = float(i % 3) / 16;
        const Vertex24 corner[4] = {{x, y, 0, k, u0, 0}, {x + w * c, y + w * sn, 0, k, 1, 0},
                                    {x + w * c - h * sn, y + w * sn + h * c, 0, k, 1, 1}, {x - h * sn, y + h * c, 0, k, u0, 1}};
        for (int j : {0, 1, 2, 2, 3, 0}) v.push_back(corner[j]);
    }
    return v;
}

class GpuDrawTest : public GpuDeviceTest {
protected:
    void SetUp() override {
        GpuDeviceTest::SetUp();
        MakeDevice();
        PixelProjection(64, 48);
        device->SetRenderState(kGpuRsZEnable, 0);
        device->SetRenderState(kGpuRsCullMode, kGpuCullNone);
        device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse);
        ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
    }
    // A quad of two triangles from (x0, y0) to (x1, y1).
    static void Quad(Vertex16* v, float x0, float y0, float x1, float y1, uint32_t c) {
        const Vertex16 q[6] = {{x0, y0, 0, c}, {x1, y0, 0, c}, {x0, y1, 0, c}, {x1, y0, 0, c}, {x1, y1, 0, c}, {x0, y1, 0, c}};
        std::memcpy(v, q, sizeof q);
    }
    void DrawQuad(float x0, float y0, float x1, float y1, uint32_t c) {
        Vertex16 v[6];
        Quad(v, x0, y0, x1, y1, c);
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex16)), GpuResult::Ok);
    }
    // A size x size texture of varied colours and alphas on stage 0, textured
    // vertices, and blending by the source alpha.
    std::unique_ptr<GpuTexture> BlendedTexture(int size) {
        std::unique_ptr<GpuTexture> tex;
        EXPECT_EQ(device->CreateTexture(size, size, 0, GpuFormat::A8R8G8B8, &tex), GpuResult::Ok);
        std::vector<uint32_t> texels(size_t(size) * size);
        for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = (i * 0x0B070503u + 0x3C1D2E0Fu) ^ (i << 27);
        EXPECT_EQ(tex->Upload(texels.data()), GpuResult::Ok);
        device->SetTexture(0, tex.get());
        device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
        device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
        device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
        device->SetRenderState(kGpuRsDestBlend, kGpuBlendInvSrcAlpha);
        return tex;
    }
    // Pixels inside [x0, x1) x [y0, y1) hold `inside`, the rest `outside`.
    void ExpectRect(int x0, int y0, int x1, int y1, uint32_t inside, uint32_t outside) {
        const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                ASSERT_EQ(px[size_t(y) * 64 + x], in ? inside : outside) << x << ", " << y;
            }
        }
    }
};

TEST_F(GpuDrawTest, TrianglesCoverThePixelsWhoseCentresTheyHoldRowZeroAtTheTop) {
    // Pixel centres lie on integer coordinates: x in [2.2, 10.7) holds the
    // centres 3 to 10, y in [3.2, 6.7) the rows 4 to 6 counted from the top.
    DrawQuad(2.2f, 3.2f, 10.7f, 6.7f, kRed);
    ExpectRect(3, 4, 11, 7, kRed, kBlack);
}

TEST_F(GpuDrawTest, ViewportOffsetsAndSizesTheClipSpace) {
    device->SetViewport(GpuViewport{32, 24, 32, 24, 0.0f, 1.0f});
    // The projection still spans 64 x 48 units; in a 32 x 24 viewport a unit is half a pixel.
    DrawQuad(-0.6f, -0.6f, 20.4f, 10.4f, kGreen);  // pixel centres at 0, 2, 4 ... units
    ExpectRect(32, 24, 32 + 11, 24 + 6, kGreen, kBlack);
}

// Primitives reaching far past the viewport fill it to its edges and no
// further, for even and odd viewport sizes, and within the scissor rectangle
// when that is on.
TEST_F(GpuDrawTest, PrimitivesPastTheViewportStopAtItsEdgesAndTheScissor) {
    struct Case {
        GpuViewport viewport;
        bool scissor;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {{16, 12, 32, 24, 0.0f, 1.0f}, false, 16, 12, 48, 36},
        {{15, 11, 31, 23, 0.0f, 1.0f}, false, 15, 11, 46, 34},
        {{16, 12, 32, 24, 0.0f, 1.0f}, true, 16, 12, 24, 20},
        {{0, 0, 64, 48, 0.0f, 1.0f}, true, 5, 3, 24, 20},
    };
    // With the depth test on the depth buffer is drawn into as well, and
    // the clipping is ours rather than the software renderer's own.
    for (const uint32_t depthTest : {0u, 1u}) {
        device->SetRenderState(kGpuRsZEnable, depthTest);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.viewport.width << " depth test " << depthTest);
            device->SetRenderState(kGpuRsScissorTestEnable, 0);
            device->SetViewport(GpuViewport{0, 0, 64, 48, 0.0f, 1.0f});
            ASSERT_EQ(device->Clear(kGpuClearTarget | kGpuClearZBuffer, kBlack, 1.0f, 0), GpuResult::Ok);
            device->SetScissorRect(GpuRect{5, 3, 24, 20});
            device->SetRenderState(kGpuRsScissorTestEnable, c.scissor ? 1 : 0);
            device->SetViewport(c.viewport);
            DrawQuad(-5000.0f, -3000.0f, 7000.0f, 4000.0f, kGreen);
            ExpectRect(c.x0, c.y0, c.x1, c.y1, kGreen, kBlack);
        }
    }
}

// The depth-stencil surface keeps its contents while neither test is on,
// a clear reaches it then, and turning either test on brings it back.
TEST_F(GpuDrawTest, DepthAndStencilKeepTheirBufferWhileTheTestsAreOff) {
    auto quad = [&](float z, uint32_t c) {
        Vertex16 v[6];
        Quad(v, -0.5f, -0.5f, 19.5f, 19.5f, c);
        for (Vertex16& k : v) k.z = z;
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex16)), GpuResult::Ok);
    };
    auto at = [&](int x, int y) {
        uint32_t p = 0;
        device->ReadSurface(device->BackBuffer(), x, y, 1, 1, &p);
        return p;
    };
    device->SetRenderState(kGpuRsZEnable, 1);
    device->SetRenderState(kGpuRsZFunc, kGpuCmpLessEqual);
    ASSERT_EQ(device->Clear(kGpuClearTarget | kGpuClearZBuffer, kBlack, 1.0f, 0), GpuResult::Ok);
    quad(0.5f, kRed);
    device->SetRenderState(kGpuRsZEnable, 0);
    quad(0.9f, kGreen);  // no test, and no depth written
    device->SetRenderState(kGpuRsZEnable, 1);
    quad(0.7f, kBlue);  // behind the 0.5 kept from the red quad
    EXPECT_EQ(at(5, 5), kGreen);
    device->SetRenderState(kGpuRsZEnable, 0);
    ASSERT_EQ(device->Clear(kGpuClearZBuffer, 0, 0.3f, 0), GpuResult::Ok);
    device->SetRenderState(kGpuRsZEnable, 1);
    quad(0.4f, kBlue);  // behind the cleared 0.3
    EXPECT_EQ(at(5, 5), kGreen);
    quad(0.2f, kRed);
    EXPECT_EQ(at(5, 5), kRed);

    // Stencil alone: 1 written over the quad, then only there drawn.
    device->SetRenderState(kGpuRsZEnable, 0);
    ASSERT_EQ(device->Clear(kGpuClearTarget | kGpuClearStencil, kBlack, 1.0f, 0), GpuResult::Ok);
    device->SetRenderState(kGpuRsStencilEnable, 1);
    device->SetRenderState(kGpuRsStencilFunc, kGpuCmpAlways);
    device->SetRenderState(kGpuRsStencilRef, 1);
    device->SetRenderState(kGpuRsStencilPass, kGpuStencilOpReplace);
    quad(0.5f, kRed);
    device->SetRenderState(kGpuRsStencilEnable, 0);
    ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
    device->SetRenderState(kGpuRsStencilEnable, 1);
    device->SetRenderState(kGpuRsStencilFunc, kGpuCmpEqual);
    device->SetRenderState(kGpuRsStencilPass, kGpuStencilOpKeep);
    DrawQuad(-0.5f, -0.5f, 63.5f, 47.5f, kBlue);
    EXPECT_EQ(at(5, 5), kBlue);
    EXPECT_EQ(at(40, 30), kBlack);
}

// Clears of depth and stencil made while both tests are off reach the
// buffer before the next draw that tests them: over the rectangle each
// cleared, the later of two where they overlap, with the stencil value too.
TEST_F(GpuDrawTest, DepthClearsMadeWhileTheTestsAreOffHoldWhenATestIsTurnedOn) {
    auto quad = [&](float z, uint32_t c) {
        Vertex16 v[6];
        Quad(v, -0.5f, -0.5f, 63.5f, 47.5f, c);
        for (Vertex16& k : v) k.z = z;
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex16)), GpuResult::Ok);
    };
    const uint32_t all = kGpuClearTarget | kGpuClearZBuffer | kGpuClearStencil;
    const GpuViewport whole{0, 0, 64, 48, 0.0f, 1.0f}, left{0, 0, 32, 48, 0.0f, 1.0f}, right{32, 0, 32, 48, 0.0f, 1.0f};
    struct Clear {
        GpuViewport rect;
        float z;
    };
    struct Case {
        const char* name;
        std::vector<Clear> clears;
        float leftZ, rightZ;  // what each half holds at the draws
    };
    const Case cases[] = {
        {"one clear of all", {{whole, 0.3f}}, 0.3f, 0.3f},
        {"a later clear covers an earlier", {{left, 0.3f}, {whole, 0.6f}}, 0.6f, 0.6f},
        {"a later clear beside an earlier", {{left, 0.3f}, {right, 0.6f}}, 0.3f, 0.6f},
        {"a later clear inside an earlier", {{whole, 0.6f}, {left, 0.3f}}, 0.3f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Depth 1 and stencil 0 everywhere, through a draw that tests depth.
        device->SetViewport(whole);
        device->SetRenderState(kGpuRsZEnable, 1);
        ASSERT_EQ(device->Clear(all, kBlack, 1.0f, 0), GpuResult::Ok);
        device->SetRenderState(kGpuRsZEnable, 0);
        for (const Clear& k : c.clears) {
            device->SetViewport(k.rect);
            ASSERT_EQ(device->Clear(all, kBlack, k.z, 5), GpuResult::Ok);
        }
        device->SetViewport(whole);
        device->SetRenderState(kGpuRsZEnable, 1);
        device->SetRenderState(kGpuRsZFunc, kGpuCmpLess);
        quad(0.45f, kRed);  // in front of 0.6 only
        const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
        EXPECT_EQ(px[10 * 64 + 5], c.leftZ > 0.45f ? kRed : kBlack);
        EXPECT_EQ(px[10 * 64 + 40], c.rightZ > 0.45f ? kRed : kBlack);
        device->SetRenderState(kGpuRsZEnable, 0);
    }
    // The stencil value of a waiting clear: 5 where the last clear reached.
    device->SetViewport(whole);
    ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
    device->SetRenderState(kGpuRsStencilEnable, 1);
    device->SetRenderState(kGpuRsStencilFunc, kGpuCmpEqual);
    device->SetRenderState(kGpuRsStencilRef, 5);
    device->SetRenderState(kGpuRsStencilPass, kGpuStencilOpKeep);
    quad(0.5f, kBlue);
    device->SetRenderState(kGpuRsStencilEnable, 0);
    const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
    EXPECT_EQ(px[10 * 64 + 5], kBlue);
    EXPECT_EQ(px[10 * 64 + 40], kBlue);
}

// A clear in between, and a scissor rectangle set after the viewport, leave
// later draws inside the viewport cut by the rectangle, with the test on or off.
TEST_F(GpuDrawTest, DrawsAfterAClearOrAScissorChangeKeepToTheViewportAndScissor) {
    for (const bool scissor : {false, true}) {
        SCOPED_TRACE(scissor);
        device->SetRenderState(kGpuRsScissorTestEnable, 0);
        device->SetViewport(GpuViewport{0, 0, 64, 48, 0.0f, 1.0f});
        ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
        device->SetViewport(GpuViewport{16, 12, 32, 24, 0.0f, 1.0f});
        device->SetRenderState(kGpuRsScissorTestEnable, scissor ? 1 : 0);
        device->SetScissorRect(GpuRect{0, 0, 24, 20});
        ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
        device->SetScissorRect(GpuRect{20, 14, 60, 30});
        DrawQuad(-5000.0f, -3000.0f, 7000.0f, 4000.0f, kGreen);
        if (scissor) ExpectRect(20, 14, 48, 30, kGreen, kBlack);
        else ExpectRect(16, 12, 48, 36, kGreen, kBlack);
    }
}

TEST_F(GpuDrawTest, BlendModesGiveWhatTheirFactorsCompute) {
    struct Case {
        const char* name;
        uint32_t src, dest;
    };
    const Case cases[] = {
        {"normal", kGpuBlendSrcAlpha, kGpuBlendInvSrcAlpha},
        {"add", kGpuBlendSrcAlpha, kGpuBlendOne},
        {"max", kGpuBlendSrcAlpha, kGpuBlendInvSrcColor},
        {"subtract", kGpuBlendZero, kGpuBlendInvSrcColor},
    };
    const uint32_t dst = 0xFF406080u, src = 0x80C02010u;  // ARGB
    device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
    for (const Case& c : cases) {
        device->SetRenderState(kGpuRsSrcBlend, c.src);
        device->SetRenderState(kGpuRsDestBlend, c.dest);
        ASSERT_EQ(device->Clear(kGpuClearTarget, dst, 1.0f, 0), GpuResult::Ok);
        DrawQuad(-1, -1, 65, 49, src);
        uint32_t got = 0;
        ASSERT_EQ(device->ReadSurface(device->BackBuffer(), 10, 10, 1, 1, &got), GpuResult::Ok);
        const double sa = (src >> 24) / 255.0;
        for (int shift : {0, 8, 16, 24}) {
            const double s = ((src >> shift) & 0xFF) / 255.0, d = ((dst >> shift) & 0xFF) / 255.0;
            auto factor = [&](uint32_t f) {
                switch (f) {
                    case kGpuBlendZero: return 0.0;
                    case kGpuBlendOne: return 1.0;
                    case kGpuBlendSrcAlpha: return sa;
                    case kGpuBlendInvSrcAlpha: return 1.0 - sa;
                    default: return 1.0 - s;  // inverse source colour
                }
            };
            const double want = std::min(1.0, s * factor(c.src) + d * factor(c.dest)) * 255.0;
            EXPECT_NEAR(double((got >> shift) & 0xFF), want, 1.5) << c.name << " byte at bit " << shift;
        }
    }
}

TEST_F(GpuDrawTest, CullModesCullTheScreenWindingTheyName) {
    // On the screen, rows from the top: the left triangle runs clockwise, the right one counter-clockwise.
    const Vertex16 v[6] = {{4, 4, 0, kRed},  {28, 4, 0, kRed},  {4, 28, 0, kRed},
                           {36, 4, 0, kBlue}, {36, 28, 0, kBlue}, {60, 4, 0, kBlue}};
    struct Case {
        uint32_t mode;
        bool clockwiseShown, counterShown;
    };
    for (const Case& c : {Case{kGpuCullNone, true, true}, Case{kGpuCullCW, false, true}, Case{kGpuCullCCW, true, false}}) {
        device->Clear(kGpuClearTarget, kBlack, 1.0f, 0);
        device->SetRenderState(kGpuRsCullMode, c.mode);
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex16)), GpuResult::Ok);
        uint32_t left = 0, right = 0;
        device->ReadSurface(device->BackBuffer(), 8, 8, 1, 1, &left);
        device->ReadSurface(device->BackBuffer(), 40, 8, 1, 1, &right);
        EXPECT_EQ(left, c.clockwiseShown ? kRed : kBlack) << "cull mode " << c.mode;
        EXPECT_EQ(right, c.counterShown ? kBlue : kBlack) << "cull mode " << c.mode;
    }
}

TEST_F(GpuDrawTest, VertexBufferRangesReachTheGpuThroughEitherLock) {
    std::unique_ptr<GpuVertexBuffer> vb;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(Vertex16) * 12, kGpuUsageDynamic | kGpuUsageWriteOnly, 0,
                                         GpuPool::Default, &vb),
              GpuResult::Ok);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, sizeof(Vertex16) * 6, &p, kGpuLockDiscard), GpuResult::Ok);
    Quad(static_cast<Vertex16*>(p), 0.5f, 0.5f, 8.5f, 8.5f, kRed);
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), GpuResult::InvalidCall);  // already locked
    ASSERT_EQ(vb->Unlock(), GpuResult::Ok);
    ASSERT_EQ(device->SetStreamSource(vb.get(), 0, sizeof(Vertex16)), GpuResult::Ok);
    ASSERT_EQ(device->DrawPrimitive(kGpuTriangleList, 0, 2), GpuResult::Ok);
    // The second half, written without discarding what the first draw reads.
    ASSERT_EQ(vb->Lock(sizeof(Vertex16) * 6, sizeof(Vertex16) * 6, &p, kGpuLockNoOverwrite), GpuResult::Ok);
    Quad(static_cast<Vertex16*>(p), 16.5f, 0.5f, 24.5f, 8.5f, kGreen);
    ASSERT_EQ(vb->Unlock(), GpuResult::Ok);
    ASSERT_EQ(device->SetStreamSource(vb.get(), sizeof(Vertex16) * 6, sizeof(Vertex16)), GpuResult::Ok);
    ASSERT_EQ(device->DrawPrimitive(kGpuTriangleList, 0, 2), GpuResult::Ok);
    uint32_t a = 0, b = 0;
    device->ReadSurface(device->BackBuffer(), 4, 4, 1, 1, &a);
    device->ReadSurface(device->BackBuffer(), 20, 4, 1, 1, &b);
    EXPECT_EQ(a, kRed);
    EXPECT_EQ(b, kGreen);
    // Past the end of the buffer, or with no stream, nothing is drawn.
    EXPECT_EQ(device->DrawPrimitive(kGpuTriangleList, 2, 2), GpuResult::InvalidCall);
    EXPECT_EQ(vb->Lock(sizeof(Vertex16) * 12, 1, &p, 0), GpuResult::InvalidCall);
    device->SetStreamSource(nullptr, 0, 0);
    EXPECT_EQ(device->DrawPrimitive(kGpuTriangleList, 0, 1), GpuResult::InvalidCall);
}

TEST_F(GpuDrawTest, TextureStageModulatesOrSelectsAndAlphaTestDiscards) {
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device->CreateTexture(2, 2, 0, GpuFormat::A8R8G8B8, &tex), GpuResult::Ok);
    // Top row red, bottom row half-transparent green.
    const uint32_t texels[4] = {kRed, kRed, 0x8000FF00u, 0x8000FF00u};
    ASSERT_EQ(tex->Upload(texels), GpuResult::Ok);
    device->SetTexture(0, tex.get());
    device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    const uint32_t grey = 0xFF808080u;
    auto draw = [&] {
        const Vertex24 v[6] = {{-0.5f, -0.5f, 0, grey, 0, 0}, {63.5f, -0.5f, 0, grey, 1, 0}, {-0.5f, 47.5f, 0, grey, 0, 1},
                               {63.5f, -0.5f, 0, grey, 1, 0}, {63.5f, 47.5f, 0, grey, 1, 1}, {-0.5f, 47.5f, 0, grey, 0, 1}};
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
    };
    draw();
    uint32_t top = 0, bottom = 0;
    device->ReadSurface(device->BackBuffer(), 5, 5, 1, 1, &top);
    device->ReadSurface(device->BackBuffer(), 5, 40, 1, 1, &bottom);
    EXPECT_NEAR(double((top >> 16) & 0xFF), 128.0, 1.5);  // red x grey
    EXPECT_EQ(top & 0xFFFF, 0u);
    EXPECT_NEAR(double((bottom >> 8) & 0xFF), 128.0, 1.5);
    EXPECT_NEAR(double(bottom >> 24), 128.0, 1.5);  // texture alpha 128 x vertex alpha 255

    device->SetTextureStageState(0, kGpuTssColorOp, kGpuTopSelectArg1);
    device->SetRenderState(kGpuRsAlphaTestEnable, 1);
    device->SetRenderState(kGpuRsAlphaFunc, kGpuCmpGreater);
    device->SetRenderState(kGpuRsAlphaRef, 200);
    device->Clear(kGpuClearTarget, kBlack, 1.0f, 0);
    draw();
    device->ReadSurface(device->BackBuffer(), 5, 5, 1, 1, &top);
    device->ReadSurface(device->BackBuffer(), 5, 40, 1, 1, &bottom);
    EXPECT_EQ(top, kRed);        // the texture's colour alone; alpha 255 passes
    EXPECT_EQ(bottom, kBlack);   // alpha 128 is not above 200
}

// Every alpha comparison against reference 128, for texel alphas 127, 128
// and 129, with the alpha taken from the texture times the vertex or from
// the texture alone.
TEST_F(GpuDrawTest, AlphaTestComparesTheRoundedAlphaWithTheReference) {
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device->CreateTexture(3, 1, 0, GpuFormat::A8R8G8B8, &tex), GpuResult::Ok);
    const uint32_t texels[3] = {0x7FFF0000u, 0x80FF0000u, 0x81FF0000u};
    ASSERT_EQ(tex->Upload(texels), GpuResult::Ok);
    device->SetTexture(0, tex.get());
    device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    device->SetRenderState(kGpuRsAlphaTestEnable, 1);
    device->SetRenderState(kGpuRsAlphaRef, 128);
    struct Case {
        uint32_t func;
        bool pass[3];
    };
    const Case cases[] = {
        {kGpuCmpNever, {false, false, false}},     {kGpuCmpLess, {true, false, false}},
        {kGpuCmpEqual, {false, true, false}},      {kGpuCmpLessEqual, {true, true, false}},
        {kGpuCmpGreater, {false, false, true}},    {kGpuCmpNotEqual, {true, false, true}},
        {kGpuCmpGreaterEqual, {false, true, true}}, {kGpuCmpAlways, {true, true, true}},
    };
    for (const bool select : {false, true}) {
        device->SetTextureStageState(0, kGpuTssAlphaOp, select ? kGpuTopSelectArg1 : kGpuTopModulate);
        // Selected, the vertex's alpha plays no part.
        const uint32_t c = select ? 0x40FFFFFFu : 0xFFFFFFFFu;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "func " << k.func << (select ? " select" : " modulate"));
            ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
            device->SetRenderState(kGpuRsAlphaFunc, k.func);
            const Vertex24 v[6] = {{-0.5f, -0.5f, 0, c, 0, 0}, {63.5f, -0.5f, 0, c, 1, 0}, {-0.5f, 47.5f, 0, c, 0, 1},
                                   {63.5f, -0.5f, 0, c, 1, 0}, {63.5f, 47.5f, 0, c, 1, 1}, {-0.5f, 47.5f, 0, c, 0, 1}};
            ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
            const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
            for (int i = 0; i < 3; ++i) EXPECT_EQ(px[size_t(20) * 64 + size_t(10 + 21 * i)], k.pass[i] ? texels[i] : kBlack) << i;
        }
    }
}

TEST_F(GpuDrawTest, LinearFogMixesTowardsTheFogColourByDepth) {
    device->SetRenderState(kGpuRsFogEnable, 1);
    device->SetRenderState(kGpuRsFogTableMode, kGpuFogLinear);
    device->SetRenderState(kGpuRsFogColor, 0xFF0000FFu);
    const float start = 0.0f, end = 1.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(kGpuRsFogStart, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(kGpuRsFogEnd, bits);
    Vertex16 v[6];
    Quad(v, -1, -1, 65, 49, kRed);
    for (Vertex16& q : v) q.z = 0.25f;  // a quarter of the way: 75 % of the colour stays
    ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex16)), GpuResult::Ok);
    uint32_t got = 0;
    device->ReadSurface(device->BackBuffer(), 10, 10, 1, 1, &got);
    EXPECT_NEAR(double((got >> 16) & 0xFF), 0.75 * 255, 1.5);
    EXPECT_NEAR(double(got & 0xFF), 0.25 * 255, 1.5);
}

}  // namespace
}  // namespace gputest

namespace gputest {
namespace {

TEST_F(GpuDrawTest, TargetSetsSwitchBackAndForthAndNewTargetsTakeTheirOwnDrawing) {
    std::unique_ptr<GpuTexture> a, b;
    ASSERT_EQ(device->CreateTexture(16, 16, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &a), GpuResult::Ok);
    ASSERT_EQ(device->CreateTexture(16, 16, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &b), GpuResult::Ok);
    device->SetDepthStencilSurface(nullptr);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(device->SetRenderTarget(0, a->Surface()), GpuResult::Ok);
        device->Clear(kGpuClearTarget, round == 2 ? kRed : kBlack, 1.0f, 0);
        ASSERT_EQ(device->SetRenderTarget(0, b->Surface()), GpuResult::Ok);
        device->Clear(kGpuClearTarget, kGreen, 1.0f, 0);
        DrawQuad(-1, -1, 32, 49, kBlue);  // the left half (the projection spans 64 units)
    }
    ExpectRows(ReadAll(a->Surface()), 16, 0, 16, kRed, "first target");
    const std::vector<uint32_t> pb = ReadAll(b->Surface());
    EXPECT_EQ(pb[size_t(6) * 16 + 3], kBlue);
    EXPECT_EQ(pb[size_t(6) * 16 + 12], kGreen);
    // A target made in place of a freed one takes its own clears.
    for (int i = 0; i < 4; ++i) {
        a.reset();
        ASSERT_EQ(device->CreateTexture(16, 16, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &a), GpuResult::Ok);
        ASSERT_EQ(device->SetRenderTarget(0, a->Surface()), GpuResult::Ok);
        const uint32_t colour = i % 2 ? kBlue : kGreen;
        device->Clear(kGpuClearTarget, colour, 1.0f, 0);
        ExpectRows(ReadAll(a->Surface()), 16, 0, 16, colour, "new target");
    }
    ASSERT_EQ(device->SetRenderTarget(0, device->BackBuffer()), GpuResult::Ok);
    ExpectRows(ReadAll(device->BackBuffer()), 64, 0, 48, kBlack, "back buffer");
}

}  // namespace
}  // namespace gputest

namespace gputest {
namespace {

TEST_F(GpuDrawTest, IndexedDrawsNameVerticesFromTheBaseAndRefuseIndicesPastTheStream) {
    std::unique_ptr<GpuVertexBuffer> vb;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(Vertex16) * 8, kGpuUsageDynamic, 0, GpuPool::Default, &vb), GpuResult::Ok);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, kGpuLockDiscard), GpuResult::Ok);
    // Two quads' corners: top-left, top-right, bottom-left, bottom-right.
    const Vertex16 corners[8] = {{0.5f, 0.5f, 0, kRed},    {8.5f, 0.5f, 0, kRed},    {0.5f, 8.5f, 0, kRed},    {8.5f, 8.5f, 0, kRed},
                                 {20.5f, 0.5f, 0, kGreen}, {28.5f, 0.5f, 0, kGreen}, {20.5f, 8.5f, 0, kGreen}, {28.5f, 8.5f, 0, kGreen}};
    std::memcpy(p, corners, sizeof corners);
    ASSERT_EQ(vb->Unlock(), GpuResult::Ok);
    device->SetStreamSource(vb.get(), 0, sizeof(Vertex16));
    for (GpuFormat format : {GpuFormat::Index16, GpuFormat::Index32}) {
        device->Clear(kGpuClearTarget, kBlack, 1.0f, 0);
        const uint32_t size = format == GpuFormat::Index16 ? 2 : 4;
        std::unique_ptr<GpuIndexBuffer> ib;
        ASSERT_EQ(device->CreateIndexBuffer(size * 8, kGpuUsageDynamic, format, GpuPool::Default, &ib), GpuResult::Ok);
        const uint32_t indices[8] = {9, 9, 0, 1, 2, 1, 3, 2};  // the first two are never drawn
        ASSERT_EQ(ib->Lock(0, 0, &p, kGpuLockDiscard), GpuResult::Ok);
        for (int i = 0; i < 8; ++i) {
            if (size == 2) static_cast<uint16_t*>(p)[i] = uint16_t(indices[i]);
            else static_cast<uint32_t*>(p)[i] = indices[i];
        }
        ib->Unlock();
        ASSERT_EQ(device->SetIndices(ib.get()), GpuResult::Ok);
        ASSERT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, 4, 2, 2), GpuResult::Ok);
        uint32_t first = 0, second = 0;
        device->ReadSurface(device->BackBuffer(), 4, 4, 1, 1, &first);
        device->ReadSurface(device->BackBuffer(), 24, 4, 1, 1, &second);
        EXPECT_EQ(first, kBlack);
        EXPECT_EQ(second, kGreen);
        // Index 9 past the stream's eight vertices, a base below zero, a range past the buffer.
        EXPECT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, 0, 0, 2), GpuResult::InvalidCall);
        EXPECT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, -1, 2, 2), GpuResult::InvalidCall);
        EXPECT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, 0, 4, 2), GpuResult::InvalidCall);
        device->SetIndices(nullptr);
    }
    EXPECT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, 0, 2, 2), GpuResult::InvalidCall);
}

// Long index lists are checked in blocks: one index past the stream, or one
// the base turns below zero, is refused wherever it sits, in either size.
TEST_F(GpuDrawTest, EveryIndexOfALongListIsChecked) {
    std::unique_ptr<GpuVertexBuffer> vb;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(Vertex16) * 8, kGpuUsageDynamic, 0, GpuPool::Default, &vb), GpuResult::Ok);
    device->SetStreamSource(vb.get(), 0, sizeof(Vertex16));
    constexpr uint32_t kCount = 300;  // 100 triangles
    for (GpuFormat format : {GpuFormat::Index16, GpuFormat::Index32}) {
        const uint32_t size = format == GpuFormat::Index16 ? 2 : 4;
        std::unique_ptr<GpuIndexBuffer> ib;
        ASSERT_EQ(device->CreateIndexBuffer(size * kCount, kGpuUsageDynamic, format, GpuPool::Default, &ib), GpuResult::Ok);
        ASSERT_EQ(device->SetIndices(ib.get()), GpuResult::Ok);
        for (int odd : {-1, 0, 63, 64, 150, 255, 299}) {
            for (uint32_t bad : {8u, 0u}) {
                void* p = nullptr;
                ASSERT_EQ(ib->Lock(0, 0, &p, kGpuLockDiscard), GpuResult::Ok);
                for (uint32_t i = 0; i < kCount; ++i) {
                    const uint32_t v = int(i) == odd ? bad : 1 + i % 7;
                    if (size == 2) static_cast<uint16_t*>(p)[i] = uint16_t(v);
                    else static_cast<uint32_t*>(p)[i] = v;
                }
                ib->Unlock();
                // Base 0 with index 8 reads past the stream; base -1 with index 0 below it.
                const int32_t base = bad == 8 ? 0 : -1;
                EXPECT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, base, 0, kCount / 3),
                          odd < 0 ? GpuResult::Ok : GpuResult::InvalidCall)
                    << "index size " << size << ", odd one at " << odd << ", base " << base;
            }
        }
        device->SetIndices(nullptr);
    }
}

// Textured draws that differ only in their texture are drawn together: each
// quad keeps its own texture and its place in the order, past the number of
// textures one draw can take, across a blend change and an upload between
// two draws of the same texture.
TEST_F(GpuDrawTest, DrawsDifferingOnlyInTextureKeepTheirTexturesAndOrder) {
    const uint32_t colours[6] = {kRed, kGreen, kBlue, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    std::unique_ptr<GpuTexture> tex[6];
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(device->CreateTexture(1, 1, 0, GpuFormat::A8R8G8B8, &tex[i]), GpuResult::Ok);
        ASSERT_EQ(tex[i]->Upload(&colours[i]), GpuResult::Ok);
    }
    device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    auto quad = [&](int t, float x0, float y0, float x1, float y1) {
        const uint32_t w = 0xFFFFFFFFu;
        const Vertex24 v[6] = {{x0, y0, 0, w, 0, 0}, {x1, y0, 0, w, 1, 0}, {x0, y1, 0, w, 0, 1},
                               {x1, y0, 0, w, 1, 0}, {x1, y1, 0, w, 1, 1}, {x0, y1, 0, w, 0, 1}};
        device->SetTexture(0, tex[t].get());
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
    };
    // Each quad covers the right half of the one before it.
    for (int i = 0; i < 11; ++i) quad(i % 6, i * 5 - 0.5f, -0.5f, i * 5 + 9.5f, 7.5f);
    // Added onto what is there: red and green make yellow, only if the red quad was drawn first.
    quad(0, -0.5f, 15.5f, 9.5f, 23.5f);
    device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
    device->SetRenderState(kGpuRsSrcBlend, kGpuBlendOne);
    device->SetRenderState(kGpuRsDestBlend, kGpuBlendOne);
    quad(1, -0.5f, 15.5f, 9.5f, 23.5f);
    device->SetRenderState(kGpuRsAlphaBlendEnable, 0);
    // The first quad keeps blue although its texture turns red before the second is drawn.
    quad(2, 19.5f, 15.5f, 29.5f, 23.5f);
    quad(1, 39.5f, 15.5f, 49.5f, 23.5f);
    const uint32_t red = kRed;
    ASSERT_EQ(tex[2]->Upload(&red), GpuResult::Ok);
    quad(2, 29.5f, 15.5f, 39.5f, 23.5f);
    const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
    auto at = [&](int x, int y) { return px[size_t(y) * 64 + x]; };
    for (int i = 0; i < 10; ++i) EXPECT_EQ(at(i * 5 + 2, 3), colours[i % 6]) << "quad " << i;
    EXPECT_EQ(at(57, 3), colours[10 % 6]);
    EXPECT_EQ(at(60, 3), kBlack);
    EXPECT_EQ(at(4, 20), 0xFFFFFF00u);
    EXPECT_EQ(at(24, 20), kBlue);
    EXPECT_EQ(at(34, 20), kRed);
    EXPECT_EQ(at(44, 20), kGreen);

    // A draw reaching far past the target, too large to share a draw with
    // another texture, between small ones.
    ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
    quad(4, 9.5f, 9.5f, 19.5f, 19.5f);
    quad(3, -1000.0f, -1000.0f, 1000.0f, 1000.0f);
    quad(4, 9.5f, 9.5f, 19.5f, 19.5f);
    quad(5, 14.5f, 14.5f, 24.5f, 24.5f);
    const std::vector<uint32_t> after = ReadAll(device->BackBuffer());
    EXPECT_EQ(after[5 * 64 + 5], colours[3]);
    EXPECT_EQ(after[12 * 64 + 12], colours[4]);
    EXPECT_EQ(after[17 * 64 + 17], colours[5]);
    EXPECT_EQ(after[40 * 64 + 60], colours[3]);
}

// A draw whose vertices are all opaque white skips the vertex colour in the
// shader: the pixels must be those of the same draw with the colour read.
// Blended, texture filtered both ways, quads of several sizes.
TEST_F(GpuDrawTest, OpaqueWhiteVerticesGiveThePixelsOfTheColouredPath) {
    const std::unique_ptr<GpuTexture> tex = BlendedTexture(4);
    // Quads of 4 to 27 pixels, overlapping; `extra` adds one of another
    // colour outside the target to the same draw.
    auto draw = [&](uint32_t c, uint32_t extra) {
        std::vector<Vertex24> v;
        auto quad = [&](float x0, float y0, float x1, float y1, uint32_t k) {
            const Vertex24 q[6] = {{x0, y0, 0, k, 0, 0}, {x1, y0, 0, k, 1, 0}, {x0, y1, 0, k, 0, 1},
                                   {x1, y0, 0, k, 1, 0}, {x1, y1, 0, k, 1, 1}, {x0, y1, 0, k, 0, 1}};
            v.insert(v.end(), q, q + 6);
        };
        for (int i = 0; i < 12; ++i) quad(i * 5.3f - 3, i * 3.7f - 2, i * 5.3f + 4 + i * 2.1f, i * 3.7f + 3 + i * 1.3f, c);
        if (extra) quad(100, 100, 110, 110, extra);
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex24)), GpuResult::Ok);
    };
    for (uint32_t filter : {kGpuTexfPoint, kGpuTexfLinear}) {
        device->SetSamplerState(0, kGpuSampMagFilter, filter);
        device->SetSamplerState(0, kGpuSampMinFilter, filter);
        std::vector<uint32_t> image[3];
        const uint32_t colours[3][2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0xFF102030u}, {0x80FFFFFFu, 0}};
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(device->Clear(kGpuClearTarget, 0xFF406080u, 1.0f, 0), GpuResult::Ok);
            draw(colours[k][0], colours[k][1]);
            image[k] = ReadAll(device->BackBuffer());
        }
        EXPECT_EQ(image[0], image[1]) << "filter " << filter;
        // Half-transparent white is not opaque white.
        EXPECT_NE(image[0], image[2]) << "filter " << filter;
    }
}

// Texture coordinates follow the perspective when w differs across a quad:
// with w from 1 at the left edge to 3 at the right, u = f / (3 - 2f) at the
// fraction f of the width, so the texel boundary u = 0.5 lies at f = 0.75.
TEST_F(GpuDrawTest, TextureCoordinatesFollowThePerspectiveWhenWVaries) {
    std::unique_ptr<GpuTexture> tex;
    ASSERT_EQ(device->CreateTexture(2, 1, 0, GpuFormat::A8R8G8B8, &tex), GpuResult::Ok);
    const uint32_t texels[2] = {kRed, kBlue};
    ASSERT_EQ(tex->Upload(texels), GpuResult::Ok);
    device->SetTexture(0, tex.get());
    device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    // x, y pass as they are, z halves, w = z.
    const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0};
    device->SetTransform(kGpuTsProjection, p);
    const uint32_t w = 0xFFFFFFFFu;
    const Vertex24 v[6] = {{-1, 1, 1, w, 0, 0}, {3, 3, 3, w, 1, 0}, {-1, -1, 1, w, 0, 1},
                           {3, 3, 3, w, 1, 0}, {3, -3, 3, w, 1, 1}, {-1, -1, 1, w, 0, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
    const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
    for (int y : {2, 24, 45}) {
        EXPECT_EQ(px[size_t(y) * 64 + 10], kRed) << y;
        EXPECT_EQ(px[size_t(y) * 64 + 40], kRed) << y;  // f = 0.63: u = 0.36
        EXPECT_EQ(px[size_t(y) * 64 + 46], kRed) << y;  // f = 0.73: u = 0.49
        EXPECT_EQ(px[size_t(y) * 64 + 50], kBlue) << y;  // f = 0.79: u = 0.56
    }
}

// A triangle list far longer than one GL call holds every triangle, drawn in
// order: 400 one-pixel quads of their own colours, then 100 of them again in
// another, in one draw.
TEST_F(GpuDrawTest, LongTriangleListsDrawEveryTriangleInOrder) {
    auto colour = [](int i) { return 0xFF000000u | uint32_t(i * 0x010305 + 0x203040); };
    std::vector<Vertex16> v((400 + 100) * 6);
    for (int i = 0; i < 500; ++i) {
        const int k = i % 400;
        const float x = float(k % 64), y = float(k / 64);
        Quad(&v[size_t(i) * 6], x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f, i < 400 ? colour(i) : kBlue);
    }
    ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex16)), GpuResult::Ok);
    const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
    for (int k = 0; k < 400; ++k) ASSERT_EQ(px[size_t(k / 64) * 64 + k % 64], k < 100 ? kBlue : colour(k)) << k;
    EXPECT_EQ(px[size_t(7) * 64], kBlack);
}

// Quads drawn while no depth buffer is attached give the pixels of the same
// quads drawn with the depth buffer attached and passing every pixel (the
// software renderer has faster paths without a depth buffer, some of which
// sample otherwise), and those drawn without perspective interpolation the
// pixels of the same drawn with it: texels and vertex colours of every
// alpha, blended, both filters, quads partly off the target, turned and
// stretched.
TEST_F(GpuDrawTest, QuadsGiveTheSamePixelsWithOrWithoutDepthBufferOrPerspective) {
    const std::unique_ptr<GpuTexture> tex = BlendedTexture(8);
    device->SetRenderState(kGpuRsZFunc, kGpuCmpAlways);
    device->SetRenderState(kGpuRsZWriteEnable, 0);
    std::vector<Vertex24> v;
    for (int i = 0; i < 40; ++i) {
        const float x = float(i * 7 % 70) - 6.3f, y = float(i * 11 % 56) - 5.6f, w = 3.0f + float(i % 9) * 2.7f;
        const float turn = i % 5 == 0 ? 0.4f : 0.0f, c = std::cos(turn) * w, sn = std::sin(turn) * w;
        const uint32_t k = i % 3 == 0 ? 0xFFFFFFFFu : 0x10204080u * uint32_t(i + 1) | 0x20000000u;
        const Vertex24 corner[4] = {{x, y, 0, k, 0, 0}, {x + c, y + sn, 0, k, 1, 0}, {x + c - sn, y + sn + c, 0, k, 1, 1},
                                    {x - sn, y + c, 0, k, 0, 1}};
        for (int j : {0, 1, 2, 2, 3, 0}) v.push_back(corner[j]);
    }
    for (uint32_t filter : {kGpuTexfPoint, kGpuTexfLinear}) {
        device->SetSamplerState(0, kGpuSampMagFilter, filter);
        device->SetSamplerState(0, kGpuSampMinFilter, filter);
        // The third with a projection whose w is 1 at z = 0 only, which the
        // device draws with perspective interpolation.
        std::vector<uint32_t> image[3];
        for (uint32_t k : {0u, 1u, 2u}) {
            device->SetRenderState(kGpuRsZEnable, k == 1 ? 1 : 0);
            const float p[16] = {2.0f / 64, 0, 0, 0, 0, -2.0f / 48, 0, 0, 0, 0, 1, k == 2 ? 0.5f : 0.0f, -1, 1, 0, 1};
            device->SetTransform(kGpuTsProjection, p);
            ASSERT_EQ(device->Clear(kGpuClearTarget, 0xFF406080u, 1.0f, 0), GpuResult::Ok);
            ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex24)), GpuResult::Ok);
            image[k] = ReadAll(device->BackBuffer());
        }
        EXPECT_EQ(image[0], image[1]) << "filter " << filter;
        EXPECT_EQ(image[0], image[2]) << "filter " << filter;
        EXPECT_NE(image[0][size_t(20) * 64 + 20], 0xFF406080u);
    }
}

// The back buffer is kept in another byte order than render targets (the
// window's, for a cheap present): the same draws give it the pixels they
// give a render target, with or without a depth surface, and the window
// shows them after the present. Texels and vertex colours of every alpha,
// blended and not, both filters, quads partly off the target, turned,
// stretched and shrunk, and plain colours.
TEST_F(GpuDrawTest, TheBackBufferTakesThePixelsARenderTargetTakes) {
    const std::unique_ptr<GpuTexture> tex = BlendedTexture(16);
    const std::vector<Vertex24> v = EdgeQuads(48, 74, 58);
    std::unique_ptr<GpuTexture> target;
    ASSERT_EQ(device->CreateTexture(64, 48, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
    auto draw = [&](GpuSurface* into, uint32_t filter, bool blend, bool depth, bool textured) {
        EXPECT_EQ(device->SetRenderTarget(0, into), GpuResult::Ok);
        device->SetSamplerState(0, kGpuSampMagFilter, filter);
        device->SetSamplerState(0, kGpuSampMinFilter, filter);
        device->SetRenderState(kGpuRsAlphaBlendEnable, blend ? 1 : 0);
        device->SetRenderState(kGpuRsZEnable, depth ? 1 : 0);
        device->SetRenderState(kGpuRsZFunc, kGpuCmpAlways);
        device->SetTexture(0, textured ? tex.get() : nullptr);
        EXPECT_EQ(device->Clear(kGpuClearTarget, 0xFF406080u, 1.0f, 0), GpuResult::Ok);
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex24)), GpuResult::Ok);
        return ReadAll(into);
    };
    for (uint32_t filter : {kGpuTexfPoint, kGpuTexfLinear}) {
        for (int blend = 0; blend < 2; ++blend) {
            for (int textured = 0; textured < 2; ++textured) {
                const std::vector<uint32_t> want = draw(target->Surface(), filter, blend, false, textured);
                EXPECT_NE(want[size_t(20) * 64 + 20], 0xFF406080u);
                for (int depth = 0; depth < 2; ++depth) {
                    EXPECT_EQ(draw(device->BackBuffer(), filter, blend, depth, textured), want)
                        << "filter " << filter << " blend " << blend << " depth " << depth << " textured " << textured;
                }
            }
        }
    }
    ASSERT_EQ(device->Present(), GpuResult::Ok);
    const std::vector<uint32_t> back = ReadAll(device->BackBuffer());
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    ASSERT_EQ(device->ReadPresented(&w, &h, &shown), GpuResult::Ok);
    ASSERT_EQ(shown.size(), back.size());
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(shown[i] | 0xFF000000u, back[i] | 0xFF000000u) << "pixel " << i;
}

// Render targets are kept in the window's byte order too: without a depth
// surface, draws into one larger than the back buffer give it every pixel the
// same draws give it with a depth surface (which passes them all), over the
// whole target. Texels and vertex colours of every alpha, both filters,
// quads on texel edges, partly off the target, turned, stretched and shrunk.
TEST_F(GpuDrawTest, ATargetWithoutADepthSurfaceTakesThePixelsOfOneWithIt) {
    const std::unique_ptr<GpuTexture> tex = BlendedTexture(16);
    const std::vector<Vertex24> v = EdgeQuads(96, 140, 104);
    std::unique_ptr<GpuTexture> target;
    ASSERT_EQ(device->CreateTexture(128, 96, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
    std::unique_ptr<GpuDepthSurface> depth;
    ASSERT_EQ(device->CreateDepthStencilSurface(128, 96, GpuFormat::D24S8, &depth), GpuResult::Ok);
    device->SetRenderState(kGpuRsZFunc, kGpuCmpAlways);
    device->SetRenderState(kGpuRsZWriteEnable, 0);
    auto draw = [&](uint32_t filter, bool withDepth) {
        EXPECT_EQ(device->SetRenderTarget(0, target->Surface()), GpuResult::Ok);
        EXPECT_EQ(device->SetDepthStencilSurface(withDepth ? depth->Surface() : nullptr), GpuResult::Ok);
        PixelProjection(128, 96);
        device->SetSamplerState(0, kGpuSampMagFilter, filter);
        device->SetSamplerState(0, kGpuSampMinFilter, filter);
        device->SetRenderState(kGpuRsZEnable, withDepth ? 1 : 0);
        EXPECT_EQ(device->Clear(kGpuClearTarget, 0xFF406080u, 1.0f, 0), GpuResult::Ok);
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex24)), GpuResult::Ok);
        return ReadAll(target->Surface());
    };
    for (uint32_t filter : {kGpuTexfPoint, kGpuTexfLinear}) {
        const std::vector<uint32_t> without = draw(filter, false);
        EXPECT_EQ(without, draw(filter, true)) << "filter " << filter;
        // Drawn beyond the back buffer's 64 x 48.
        EXPECT_NE(without[size_t(90) * 128 + 120], 0xFF406080u);
    }
    device->SetDepthStencilSurface(nullptr);
}

// A depth test without a depth surface passes every pixel, on the back
// buffer as on a render target.
TEST_F(GpuDrawTest, DepthTestWithoutADepthSurfacePassesEveryPixel) {
    std::unique_ptr<GpuTexture> target;
    ASSERT_EQ(device->CreateTexture(64, 48, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), GpuResult::Ok);
    device->SetRenderState(kGpuRsZEnable, 1);
    device->SetRenderState(kGpuRsZFunc, kGpuCmpLess);
    for (GpuSurface* into : {device->BackBuffer(), target->Surface()}) {
        ASSERT_EQ(device->SetRenderTarget(0, into), GpuResult::Ok);
        ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
        Vertex16 q[6];
        Quad(q, 1.5f, 1.5f, 9.5f, 9.5f, kRed);
        for (Vertex16& k : q) k.z = 0.5f;
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, q, sizeof(Vertex16)), GpuResult::Ok);
        Quad(q, 4.5f, 4.5f, 12.5f, 12.5f, kBlue);
        for (Vertex16& k : q) k.z = 0.9f;
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, q, sizeof(Vertex16)), GpuResult::Ok);
        const std::vector<uint32_t> px = ReadAll(into);
        EXPECT_EQ(px[size_t(3) * 64 + 3], kRed);
        EXPECT_EQ(px[size_t(6) * 64 + 6], kBlue);
        EXPECT_EQ(px[size_t(20) * 64 + 20], kBlack);
    }
}

// Under a linear filter, textured quads whose pixel centres land on texel
// centres (one texel a pixel, perhaps mirrored) are drawn with a point
// filter by the merging path: their pixels must be those of the same quads
// drawn by the path that never does (a wider vertex), and those of a point
// filter exactly when every centre meets a texel's (a quarter turn does too).
TEST_F(GpuDrawTest, LinearFilteredQuadsOnTexelCentresGiveThePixelsOfTheFilter) {
    const std::unique_ptr<GpuTexture> tex = BlendedTexture(8);
    struct Vertex28 {
        Vertex24 v;
        float pad;
    };
    struct Case {
        const char* name;
        float x0, y0, x1, y1, u0, v0, u1, v1;
        bool turned, onCentres;
    };
    const Case cases[] = {
        {"one to one", 9.5f, 4.5f, 17.5f, 12.5f, 0, 0, 1, 1, false, true},
        {"mirrored", 29.5f, 4.5f, 37.5f, 12.5f, 1, 1, 0, 0, false, true},
        {"half a texel off", 10, 20, 18, 28, 0, 0, 1, 1, false, false},
        {"a tenth of a pixel off", 30.1f, 20.5f, 38.1f, 28.5f, 0, 0, 1, 1, false, false},
        {"stretched", 40.5f, 20.5f, 56.5f, 36.5f, 0, 0, 1, 1, false, false},
        {"turned a quarter", 0.5f, 30.5f, 8.5f, 38.5f, 0, 0, 1, 1, true, true},
        {"turned, half a texel off", 10, 30, 18, 38, 0, 0, 1, 1, true, false},
    };
    auto image = [&](const Case& c, uint32_t filter, bool wide) {
        device->SetSamplerState(0, kGpuSampMagFilter, filter);
        device->SetSamplerState(0, kGpuSampMinFilter, filter);
        EXPECT_EQ(device->Clear(kGpuClearTarget, 0xFF406080u, 1.0f, 0), GpuResult::Ok);
        const uint32_t k = 0xFFFFFFFFu;
        // Corners clockwise from the top left; turned, each takes the next one's texel.
        const float u[4] = {c.u0, c.u1, c.u1, c.u0}, v[4] = {c.v0, c.v0, c.v1, c.v1};
        const int t = c.turned ? 1 : 0;
        const Vertex24 corner[4] = {{c.x0, c.y0, 0, k, u[t], v[t]},
                                    {c.x1, c.y0, 0, k, u[(1 + t) % 4], v[(1 + t) % 4]},
                                    {c.x1, c.y1, 0, k, u[(2 + t) % 4], v[(2 + t) % 4]},
                                    {c.x0, c.y1, 0, k, u[(3 + t) % 4], v[(3 + t) % 4]}};
        std::vector<Vertex24> narrow;
        std::vector<Vertex28> broad;
        for (int j : {0, 1, 2, 2, 3, 0}) {
            narrow.push_back(corner[j]);
            broad.push_back({corner[j], 0});
        }
        if (wide) {
            EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, broad.data(), sizeof(Vertex28)), GpuResult::Ok);
        } else {
            EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, narrow.data(), sizeof(Vertex24)), GpuResult::Ok);
        }
        return ReadAll(device->BackBuffer());
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> merged = image(c, kGpuTexfLinear, false);
        EXPECT_EQ(merged, image(c, kGpuTexfLinear, true)) << c.name;
        EXPECT_EQ(merged == image(c, kGpuTexfPoint, false), c.onCentres) << c.name;
    }
}

}  // namespace
}  // namespace gputest

namespace gputest {
namespace {

// Where a draw into a new target may have written: its bounds, or the whole
// target when a position is not finite (it bounds nothing). A quad, and a
// triangle whose last corner (an odd one out of the vertices) holds the
// extreme or the bad position.
TEST_F(GpuDrawTest, AWrittenAreaIsTheDrawsBoundsOrAllWhenAPositionIsNotFinite) {
    device->SetDepthStencilSurface(nullptr);
    const float inf = std::numeric_limits<float>::infinity();
    const float bads[] = {0.0f, std::nanf(""), inf, -inf};
    for (int k = 0; k < 8; ++k) {
        const bool triangle = k >= 4;
        const float bad = bads[k % 4];
        SCOPED_TRACE(testing::Message() << bad << (triangle ? " in a triangle" : " in a quad"));
        std::unique_ptr<GpuTexture> t;
        ASSERT_EQ(device->CreateTexture(16, 16, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &t), GpuResult::Ok);
        ASSERT_EQ(device->SetRenderTarget(0, t->Surface()), GpuResult::Ok);
        PixelProjection(16, 16);
        const GpuRect none = device->WrittenBounds(t.get());
        EXPECT_TRUE(none.right <= none.left || none.bottom <= none.top) << "a new target holds only 0";
        if (triangle) {
            const Vertex16 v[3] = {{4, 5, 0, kRed}, {6, 5, 0, kRed}, {bad == 0 ? 11.0f : bad, 9, 0, kRed}};
            ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 1, v, sizeof(Vertex16)), GpuResult::Ok);
        } else {
            DrawQuad(4, 5, bad == 0 ? 6.0f : bad, 7, kRed);
        }
        const GpuRect r = device->WrittenBounds(t.get());
        if (bad == 0) {
            // Two pixels more each way.
            EXPECT_EQ(r.left, 2);
            EXPECT_EQ(r.top, 3);
            EXPECT_EQ(r.right, triangle ? 13 : 8);
            EXPECT_EQ(r.bottom, triangle ? 11 : 9);
        } else {
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.right, 16);
            EXPECT_EQ(r.bottom, 16);
        }
    }
}

// A switch from the device's own shader to a script shader hands what was
// drawn before it to the renderer, when anything was, at most four times a
// frame (the present starts the count again); the pixels are those of the
// draws all the same.
TEST_F(GpuDrawTest, ASwitchToAScriptShaderHandsOnWhatWasDrawnAtMostFourTimesAFrame) {
    const char* vertex = "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nvarying vec4 v_colour;\n"
                         "void main() {\n"
                         "    gl_Position = vec4(in_Position.x / 32.0 - 1.0, 1.0 - in_Position.y / 24.0, 0.0, 1.0);\n"
                         "    v_colour = in_Colour;\n}\n";
    const char* fragment = "#version 120\nvarying vec4 v_colour;\nvoid main() { gl_FragColor = v_colour.gbra; }\n";
    std::unique_ptr<GpuShader> shader, other;
    std::string log;
    int failed = -1;
    ASSERT_EQ(device->CreateShader(vertex, fragment, {"in_Position", "in_Colour"}, &shader, &log, &failed), GpuResult::Ok)
        << log;
    ASSERT_EQ(device->CreateShader(vertex, fragment, {"in_Position", "in_Colour"}, &other, &log, &failed), GpuResult::Ok)
        << log;
    const uint64_t first = device->ShaderHandOns();
    const auto handOns = [&] { return device->ShaderHandOns() - first; };
    // Nothing drawn since the clear: nothing to hand on.
    ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    EXPECT_EQ(handOns(), 0u);
    ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
    DrawQuad(0, 0, 8, 8, kRed);
    ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    EXPECT_EQ(handOns(), 1u);
    // From one script shader to another, and back to ours: no hand-on; nor to
    // a script shader again with nothing drawn since.
    DrawQuad(8, 0, 16, 8, kRed);
    ASSERT_EQ(device->SetShader(other.get()), GpuResult::Ok);
    ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
    EXPECT_EQ(handOns(), 1u);
    ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    EXPECT_EQ(handOns(), 2u);
    // A draw through the script shader counts as drawn.
    DrawQuad(16, 0, 24, 8, kRed);
    ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
    ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    EXPECT_EQ(handOns(), 3u);
    // Six more switches after draws in the same frame: one more hand-on.
    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
        DrawQuad(float(k * 4), 16, float(k * 4 + 4), 20, kBlue);
        ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    }
    EXPECT_EQ(handOns(), 4u);
    // Red by ours, then red through the script shader (its swap gives blue), then blue by ours.
    const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
    EXPECT_EQ(px[size_t(4) * 64 + 4], kRed);
    EXPECT_EQ(px[size_t(4) * 64 + 12], kBlue);
    EXPECT_EQ(px[size_t(4) * 64 + 20], kBlue);
    EXPECT_EQ(px[size_t(18) * 64 + 22], kBlue);
    EXPECT_EQ(px[size_t(30) * 64 + 30], kBlack);
    // The next frame hands on again.
    ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
    ASSERT_EQ(device->Present(), GpuResult::Ok);
    ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    EXPECT_EQ(handOns(), 4u);
    ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
    DrawQuad(0, 0, 8, 8, kRed);
    ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    EXPECT_EQ(handOns(), 5u);
    ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
}

// A merged draw that fills the merge hands on what came before it, but is
// itself still to be drawn: a switch to a script shader right after it hands
// it on.
TEST_F(GpuDrawTest, ADrawLeftMergedAfterTheMergesOwnHandOnIsHandedOnAtTheShaderSwitch) {
    const char* vertex = "#version 120\nattribute vec3 in_Position;\nvoid main() {\n"
                         "    gl_Position = vec4(in_Position.x / 32.0 - 1.0, 1.0 - in_Position.y / 24.0, 0.0, 1.0);\n}\n";
    const char* fragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    std::unique_ptr<GpuShader> shader;
    std::string log;
    int failed = -1;
    ASSERT_EQ(device->CreateShader(vertex, fragment, {"in_Position"}, &shader, &log, &failed), GpuResult::Ok) << log;
    const std::unique_ptr<GpuTexture> tex = BlendedTexture(4);
    // Quads of 6,000 vertices each, merged until the next would pass the merge's size.
    const std::vector<Vertex24> quads = EdgeQuads(1000, 64, 48);
    const uint32_t perDraw = uint32_t(quads.size());
    const uint32_t draws = kGpuMergedFlushVertices / perDraw + 1;
    const uint64_t first = device->ShaderHandOns();
    for (uint32_t k = 0; k < draws; ++k) {
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, perDraw / 3, quads.data(), sizeof(Vertex24)), GpuResult::Ok);
    }
    ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
    EXPECT_EQ(device->ShaderHandOns() - first, 1u);
    ASSERT_EQ(device->SetShader(nullptr), GpuResult::Ok);
}

}  // namespace
}  // namespace gputest
