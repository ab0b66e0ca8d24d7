// A texture whose every texel is known to be opaque, drawn with opaque white
// vertices and a blend that keeps an opaque source as it is, is drawn without
// the blend. Every case is compared with the same draws of a texture of the
// same texels that is not known to be opaque (one of its uploads held a
// transparent texel): the pixels must be the same, whether the quicker way
// applies or not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "gpu/gpu_fixture.h"

namespace gputest {
namespace {

// Draws one scene twice on the same device, once per texture of a pair, and compares the back
// buffers pixel by pixel. SetUp makes the backdrop, buffers and texels; each test then builds two
// textures with equal texels but different upload histories and hands them to ExpectSame. That
// calls Draw for each, which resets the states, repaints the backdrop, applies the case's states,
// draws the quads and reads the result. As both runs share a device, whatever a case changes must
// be reset by States or put back by the case.
constexpr int kW = 96, kH = 72;
constexpr int kTex = 16;

class GpuOpaqueTest : public GpuDeviceTest {
protected:
    void SetUp() override {
        GpuDeviceTest::SetUp();
        MakeDevice(kW, kH);
        ASSERT_EQ(device->CreateTexture(kW, kH, 0, GpuFormat::A8R8G8B8, &backdrop), GpuResult::Ok);
        std::vector<uint32_t> px(size_t(kW) * kH);
        // The mixing reaches all four bytes, alpha included, so neighbouring pixels differ and a
        // blend wrongly done or left out shows against them. Pixel 0 is 0x5A5A1234.
        for (uint32_t i = 0; i < px.size(); ++i) px[i] = (i * 0x9E3779B1u) ^ (i << 11) ^ 0x5A5A1234u;
        ASSERT_EQ(backdrop->Upload(px.data()), GpuResult::Ok);
        ASSERT_EQ(device->CreateVertexBuffer(sizeof(Vertex24) * 18, kGpuUsageDynamic, 0, GpuPool::SystemMem, &vertices), GpuResult::Ok);
        ASSERT_EQ(device->CreateIndexBuffer(18 * 2, 0, GpuFormat::Index16, GpuPool::Managed, &indices), GpuResult::Ok);
        void* p = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, &p, 0), GpuResult::Ok);
        for (uint16_t i = 0; i < 18; ++i) static_cast<uint16_t*>(p)[i] = i;
        indices->Unlock();
        texels.resize(size_t(kTex) * kTex);
        // The shift clears the top byte, so the OR alone decides alpha: it is 255 in every texel.
        // For i = 1 the product 0x2545F491 becomes 0xFF2545F4.
        for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | ((i * 0x2545F491u) >> 8);
    }

    // A texture of `argb` as the runner makes one: one upload of all of it.
    std::unique_ptr<GpuTexture> Known(const std::vector<uint32_t>& argb, uint32_t usage = 0) {
        std::unique_ptr<GpuTexture> t;
        EXPECT_EQ(device->CreateTexture(kTex, kTex, usage, GpuFormat::A8R8G8B8, &t), GpuResult::Ok);
        EXPECT_EQ(t->UploadRect(0, 0, kTex, kTex, argb.data(), kTex * 4), GpuResult::Ok);
        return t;
    }

    // The same texels, first uploaded with one transparent, then mended by an upload of that one.
    std::unique_ptr<GpuTexture> Unknown(const std::vector<uint32_t>& argb) {
        std::vector<uint32_t> holed = argb;
        // Index 5 is texel (5, 0), as a row holds 16. Alpha 0 here means the texture was not
        // opaque after its first upload; the one-texel upload below brings the contents back to
        // `argb`, so history is all that tells it from a texture made by Known.
        holed[5] = 0;
        std::unique_ptr<GpuTexture> t = Known(holed);
        EXPECT_EQ(t->UploadRect(5, 0, 1, 1, &argb[5], 4), GpuResult::Ok);
        return t;
    }

    // States stay on the device between draws, so this undoes what an earlier case set. The fog
    // range, the alpha function and the separate alpha factors are not reset, as they do nothing
    // while their enabling state is 0. The alpha blend switch is left to Draw, which changes it
    // several times.
    void States() {
        device->SetShader(nullptr);
        PixelProjection(kW, kH);
        device->SetRenderState(kGpuRsLighting, 0);
        device->SetRenderState(kGpuRsZEnable, 0);
        device->SetRenderState(kGpuRsCullMode, kGpuCullNone);
        device->SetRenderState(kGpuRsAlphaTestEnable, 0);
        device->SetRenderState(kGpuRsFogEnable, 0);
        device->SetRenderState(kGpuRsSeparateAlphaBlendEnable, 0);
        device->SetRenderState(kGpuRsBlendOp, kGpuBlendOpAdd);
        device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
        device->SetRenderState(kGpuRsDestBlend, kGpuBlendInvSrcAlpha);
        device->SetTextureStageState(0, kGpuTssColorOp, kGpuTopModulate);
        device->SetTextureStageState(0, kGpuTssAlphaOp, kGpuTopModulate);
        for (uint32_t s : {kGpuSampMagFilter, kGpuSampMinFilter}) device->SetSamplerState(0, s, kGpuTexfLinear);
        for (uint32_t s : {kGpuSampAddressU, kGpuSampAddressV}) device->SetSamplerState(0, s, kGpuAddressClamp);
        device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    }

    // Six vertices of a quad turned by `turn` about its centre, at depth z.
    static void Quad(Vertex24* v, float cx, float cy, float half, float turn, float z, uint32_t colour) {
        // Both terms already carry the half size, so the corners are sums of them. With turn 0, c
        // is `half` and s is 0: the first quad of Draw, centred on (9.3, 14.6) with half 7.7, runs
        // from (1.6, 6.9) to (17.0, 22.3).
        const float c = std::cos(turn) * half, s = std::sin(turn) * half;
        const Vertex24 corner[4] = {{cx - c + s, cy - s - c, z, colour, 0, 0},
                                    {cx + c + s, cy + s - c, z, colour, 1, 0},
                                    {cx + c - s, cy + s + c, z, colour, 1, 1},
                                    {cx - c - s, cy - s + c, z, colour, 0, 1}};
        const int order[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) v[i] = corner[order[i]];
    }

    // The backdrop unblended, then with the case's states: quads of `texture`
    // in `colour`, a half-transparent one with the blend turned off, and one
    // with it on again.
    std::vector<uint32_t> Draw(GpuTexture* texture, const std::function<void()>& states, uint32_t colour,
                               const std::function<void()>& after) {
        States();
        device->SetRenderState(kGpuRsAlphaBlendEnable, 0);
        device->SetTexture(0, backdrop.get());
        const float r = kW - 0.5f, b = kH - 0.5f;
        const Vertex24 fill[6] = {{-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 0}, {r, -0.5f, 0, 0xFFFFFFFFu, 1, 0}, {r, b, 0, 0xFFFFFFFFu, 1, 1},
                                  {r, b, 0, 0xFFFFFFFFu, 1, 1},         {-0.5f, b, 0, 0xFFFFFFFFu, 0, 1}, {-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 0}};
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, fill, sizeof(Vertex24)), GpuResult::Ok);
        Vertex24 v[6 * 6];
        device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
        // Applied after the backdrop, so a case's blend, fog or filter cannot alter the pixels
        // both runs start from, and after the blend is switched on, so a case could override that
        // too.
        if (states) states();
        device->SetTexture(0, texture);
        // Centres lie about 16.8 pixels apart while the half size grows from 7.7 to 12.7, so the
        // later quads overlap and their order counts. Depth rises from 0 to 0.5 for the fog case,
        // whose range is 0.05 to 0.6.
        for (int q = 0; q < 6; ++q) Quad(v + 6 * q, 9.3f + 15.2f * q, 14.6f + 7.1f * q, 7.7f + q, 0.37f * q, 0.1f * q, colour);
        // Half of them through an index list, as quad batches go; the rest as a triangle list.
        void* p = nullptr;
        EXPECT_EQ(vertices->Lock(0, 0, &p, kGpuLockDiscard), GpuResult::Ok);
        std::memcpy(p, v, sizeof(Vertex24) * 18);
        vertices->Unlock();
        device->SetStreamSource(vertices.get(), 0, sizeof(Vertex24));
        device->SetIndices(indices.get());
        EXPECT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, 0, 0, 6), GpuResult::Ok);
        Apart();
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 6, v + 18, sizeof(Vertex24)), GpuResult::Ok);
        // A quad that must be written as it is, alpha 0x80 included, then one that must be
        // blended. If leaving out the blend for the quads before them put the device's blend state
        // out of step, one of these two would come out wrong.
        device->SetRenderState(kGpuRsAlphaBlendEnable, 0);
        Quad(v, 70.1f, 52.7f, 11.0f, 1.1f, 0.5f, 0x80FFFFFFu);
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
        device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
        Quad(v, 30.4f, 50.2f, 12.3f, 0.6f, 0.3f, 0x80FFFFFFu);
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
        if (after) after();
        return ReadAll(device->BackBuffer());
    }

    // A change of a state the draws do not use: what was drawn so far is not merged with what follows.
    void Apart() {
        // Depth testing is off, so the value never reaches a pixel. It has to differ from the
        // current one for the call to be a change at all, hence the toggle: the first call from
        // any value but Never sets Never, the next one Always, and so on.
        device->SetRenderState(kGpuRsZFunc, device->GetRenderState(kGpuRsZFunc) == kGpuCmpNever ? kGpuCmpAlways : kGpuCmpNever);
    }

    void ExpectSame(const std::string& what, GpuTexture* known, GpuTexture* unknown, const std::function<void()>& states,
                    uint32_t colour = 0xFFFFFFFFu, const std::function<void()>& after = nullptr) {
        // The blended reference comes first. Both runs call the same `states` and `after`, so
        // these must do the same thing each time and not count on being called once.
        const std::vector<uint32_t> want = Draw(unknown, states, colour, after);
        const std::vector<uint32_t> got = Draw(known, states, colour, after);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << what << " at (" << i % kW << ", " << i / kW << ")";
        }
    }

    std::unique_ptr<GpuTexture> backdrop;
    std::unique_ptr<GpuVertexBuffer> vertices;
    std::unique_ptr<GpuIndexBuffer> indices;
    std::vector<uint32_t> texels;
};

TEST_F(GpuOpaqueTest, AnOpaqueTextureGivesThePixelsOfTheBlendedDrawWhateverTheStates) {
    const std::unique_ptr<GpuTexture> known = Known(texels), unknown = Unknown(texels);
    struct Case {
        const char* what;
        std::function<void()> states;
        uint32_t colour;
    };
    // With source alpha 255 the usual blend gives source * 1 + target * 0, the source itself, and
    // linear filtering between texels of alpha 255 still yields 255. Cases with null states keep
    // what States has set; the vertex colour is then what varies.
    const Case cases[] = {
        {"the usual blend", nullptr, 0xFFFFFFFFu},
        {"point filtering", [&] { for (uint32_t s : {kGpuSampMagFilter, kGpuSampMinFilter}) device->SetSamplerState(0, s, kGpuTexfPoint); },
         0xFFFFFFFFu},
        {"a premultiplied blend", [&] { device->SetRenderState(kGpuRsSrcBlend, kGpuBlendOne); }, 0xFFFFFFFFu},
        {"a separate alpha blend",
         [&] {
             device->SetRenderState(kGpuRsSeparateAlphaBlendEnable, 1);
             device->SetRenderState(kGpuRsSrcBlendAlpha, kGpuBlendOne);
             device->SetRenderState(kGpuRsDestBlendAlpha, kGpuBlendInvSrcAlpha);
         },
         0xFFFFFFFFu},
        {"linear fog",
         [&] {
             device->SetRenderState(kGpuRsFogEnable, 1);
             device->SetRenderState(kGpuRsFogVertexMode, kGpuFogLinear);
             device->SetRenderState(kGpuRsFogColor, 0xFF2080C0u);
             const float start = 0.05f, end = 0.6f;
             uint32_t s, e;
             // Render states take 32-bit integers, so the floats are handed over by their bit
             // patterns, not converted to whole numbers.
             std::memcpy(&s, &start, 4);
             std::memcpy(&e, &end, 4);
             device->SetRenderState(kGpuRsFogStart, s);
             device->SetRenderState(kGpuRsFogEnd, e);
         },
         0xFFFFFFFFu},
        {"the texture's colour selected", [&] { device->SetTextureStageState(0, kGpuTssColorOp, kGpuTopSelectArg1); },
         0xFFFFFFFFu},
        {"an alpha test", [&] {
             // Nothing is dropped by this test: the opaque quads have alpha 255 and the two
             // half-transparent ones 128, both greater than 64.
             device->SetRenderState(kGpuRsAlphaTestEnable, 1);
             device->SetRenderState(kGpuRsAlphaFunc, kGpuCmpGreater);
             device->SetRenderState(kGpuRsAlphaRef, 0x40);
         },
         0xFFFFFFFFu},
        // The blend cannot be left out: the pixels still match.
        {"translucent vertices", nullptr, 0xC0FFFFFFu},
        {"tinted vertices", nullptr, 0xFF80C0FFu},
        {"an additive blend", [&] { device->SetRenderState(kGpuRsDestBlend, kGpuBlendOne); }, 0xFFFFFFFFu},
        {"a subtracting blend", [&] { device->SetRenderState(kGpuRsBlendOp, kGpuBlendOpRevSubtract); }, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) ExpectSame(c.what, known.get(), unknown.get(), c.states, c.colour);
}

TEST_F(GpuOpaqueTest, AScriptShadersDrawAfterAnOpaqueOneIsBlended) {
    const std::unique_ptr<GpuTexture> known = Known(texels), unknown = Unknown(texels);
    const char* vertex = "#version 120\nattribute vec3 in_Position;\nattribute vec2 in_TextureCoord;\n"
                         "varying vec2 v_uv;\nvoid main() {\n"
                         "    gl_Position = vec4(in_Position.x / 48.0 - 1.0, 1.0 - in_Position.y / 36.0, 0.0, 1.0);\n"
                         "    v_uv = in_TextureCoord;\n}\n";
    // Alpha is 0.5 whatever the texture holds, so this draw needs the blend even with a texture
    // known to be opaque. Half of the target must show through.
    const char* fragment = "#version 120\nvarying vec2 v_uv;\nuniform sampler2D qb_BaseTexture;\n"
                           "void main() { gl_FragColor = vec4(texture2D(qb_BaseTexture, v_uv).rgb, 0.5); }\n";
    std::unique_ptr<GpuShader> shader;
    std::string log;
    int failed = -1;
    ASSERT_EQ(device->CreateShader(vertex, fragment, {"in_Position", "in_TextureCoord"}, &shader, &log, &failed), GpuResult::Ok)
        << log;
    ExpectSame("a script shader", known.get(), unknown.get(), nullptr, 0xFFFFFFFFu, [&] {
        Vertex24 v[6];
        // Keeps the quad below from joining the earlier ones. It is opaque and comes directly
        // before the shader's draw, with the blend still on from Draw, so nothing but the shader
        // changes between the two.
        Apart();
        Quad(v, 20.5f, 40.5f, 9.0f, 0.9f, 0.0f, 0xFFFFFFFFu);
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
        Quad(v, 50.5f, 30.5f, 20.0f, 0.2f, 0.0f, 0xFFFFFFFFu);
        device->SetShader(shader.get());
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
        device->SetShader(nullptr);
    });
}

TEST_F(GpuOpaqueTest, WhatMakesATextureTransparentAgainIsSeenByTheNextDraw) {
    std::vector<uint32_t> holed = texels;
    // A step of 17 in rows of 16 walks the diagonal: i = 2 gives index 34, texel (2, 2). Six
    // texels lose their alpha and keep their colour.
    for (int i = 0; i < 6; ++i) holed[size_t(i) * (kTex + 1)] &= 0x00FFFFFFu;
    struct Case {
        const char* what;
        std::function<void(GpuTexture*)> change;
        uint32_t usage;
    };
    const Case cases[] = {
        {"an upload of a part", [&](GpuTexture* t) {
             for (int i = 0; i < 6; ++i) t->UploadRect(i, i, 1, 1, &holed[size_t(i) * (kTex + 1)], 4);
         },
         0},
        {"an upload of all of it", [&](GpuTexture* t) { t->UploadRect(0, 0, kTex, kTex, holed.data(), kTex * 4); }, 0},
        {"a copy into it", [&](GpuTexture* t) {
             const std::unique_ptr<GpuTexture> from = Unknown(holed);
             for (int i = 0; i < 6; ++i) device->CopySurfaceRect(from->Surface(), i, i, t->Surface(), i, i, 1, 1);
         },
         0},
        {"a clear of a part of a render target", [&](GpuTexture* t) {
             device->SetRenderTarget(0, t->Surface());
             device->SetViewport(GpuViewport{2, 3, 9, 7, 0.0f, 1.0f});
             device->Clear(kGpuClearTarget, 0, 1.0f, 0);
             // Draw sets neither the render target nor the viewport, so both go back here;
             // otherwise the scene would be drawn into the texture it samples.
             device->SetRenderTarget(0, device->BackBuffer());
             device->SetViewport(GpuViewport{0, 0, kW, kH, 0.0f, 1.0f});
         },
         kGpuUsageRenderTarget},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<GpuTexture> changed = Known(texels, c.usage);
        c.change(changed.get());
        // The reference is built from what the texture really holds after the change, so one path
        // serves uploads, copies and clears alike, without working out the expected texels for
        // each.
        const std::vector<uint32_t> now = ReadAll(changed->Surface());
        const std::unique_ptr<GpuTexture> reference = Unknown(now);
        ExpectSame(c.what, changed.get(), reference.get(), nullptr);
    }
}

TEST_F(GpuOpaqueTest, AFourBitTexelShortOfFullAlphaKeepsTheBlend) {
    // 4-bit B, G, R, A from the low bits up: one texel of alpha 7, the rest opaque.
    std::vector<uint16_t> words(size_t(kTex) * kTex);
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = uint16_t(0xF000u | ((i * 0x9E37u) & 0x0FFFu));
    // Index 37 is texel (5, 2). Its alpha of 7 out of 15 lies below full but well above zero, so a
    // check that looked for fully transparent texels alone would miss it. Its colour bits are all
    // set.
    words[37] = 0x7FFF;
    const auto make = [&](bool mended) {
        std::unique_ptr<GpuTexture> t;
        EXPECT_EQ(device->CreateTexture(kTex, kTex, 0, GpuFormat::A4R4G4B4, &t), GpuResult::Ok);
        std::vector<uint16_t> first = words;
        // The hole is at index 5, away from the translucent texel at 37, so mending it leaves that
        // one in place in both textures.
        if (mended) first[5] = 0;
        EXPECT_EQ(t->UploadRect(0, 0, kTex, kTex, first.data(), kTex * 2), GpuResult::Ok);
        if (mended) {
            EXPECT_EQ(t->UploadRect(5, 0, 1, 1, &words[5], 2), GpuResult::Ok);
        }
        return t;
    };
    const std::unique_ptr<GpuTexture> once = make(false), mended = make(true);
    ExpectSame("a 4-bit texture", once.get(), mended.get(), nullptr);
}

}  // namespace
}  // namespace gputest
