// A quad of a render-target texture drawn where part of that texture holds
// one opaque colour since a clear: the device may give that part by a clear
// and draw the rest. Every case is compared with the same draw of a copy of
// the texture made by an upload, which the device knows nothing of: the
// pixels must be the same, whether the quicker way applies or not.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gpu/gpu_fixture.h"

namespace gputest {
namespace {

// Draws a render-target texture and an uploaded copy of it into the same two targets and compares
// the results pixel by pixel. Source clears a corner of the texture, draws a patch there and runs
// the case's later writes; Copy reads the texels back and uploads them to a plain texture.
// ExpectSame gives both to Draw, which binds the target, resets the states, fills the target,
// applies the case's states, draws the quad and reads the target. The fill precedes the states, so
// these affect the tested quad and not what lies under it.
constexpr int kW = 240, kH = 176;        // the back buffer and the second target
constexpr int kTexW = 128, kTexH = 64;   // the texture drawn
constexpr int kUsedW = 101, kUsedH = 57;  // its part cleared, as a surface within a larger texture
constexpr uint32_t kColour = 0xFF3C6A1Fu;

class GpuUniformTest : public GpuDeviceTest {
protected:
    void SetUp() override {
        GpuDeviceTest::SetUp();
        MakeDevice(kW, kH);
        ASSERT_EQ(device->CreateTexture(kW, kH, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
        ASSERT_EQ(device->CreateTexture(kW, kH, 0, GpuFormat::A8R8G8B8, &backdrop), GpuResult::Ok);
        std::vector<uint32_t> px(size_t(kW) * kH);
        for (uint32_t i = 0; i < px.size(); ++i) px[i] = (i * 0x9E3779B1u) ^ (i << 11) ^ 0x5A5A1234u;
        ASSERT_EQ(backdrop->Upload(px.data()), GpuResult::Ok);
    }

    // Both Source and Draw start from here, so a case may leave its states, shader or depth
    // surface set. A state added to a case must be reset here too, unless it does nothing while
    // its enabling state is 0, as with the fog range.
    void PlainStates() {
        device->SetShader(nullptr);
        device->SetDepthStencilSurface(nullptr);
        device->SetRenderState(kGpuRsLighting, 0);
        device->SetRenderState(kGpuRsZEnable, 0);
        device->SetRenderState(kGpuRsCullMode, kGpuCullNone);
        device->SetRenderState(kGpuRsAlphaBlendEnable, 0);
        device->SetRenderState(kGpuRsAlphaTestEnable, 0);
        device->SetRenderState(kGpuRsFogEnable, 0);
        device->SetRenderState(kGpuRsColorWriteEnable, 0xF);
        device->SetRenderState(kGpuRsSeparateAlphaBlendEnable, 0);
        device->SetRenderState(kGpuRsBlendOp, kGpuBlendOpAdd);
        device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
        device->SetRenderState(kGpuRsDestBlend, kGpuBlendInvSrcAlpha);
        device->SetSamplerState(0, kGpuSampMagFilter, kGpuTexfPoint);
        device->SetSamplerState(0, kGpuSampMinFilter, kGpuTexfPoint);
        device->SetSamplerState(0, kGpuSampAddressU, kGpuAddressClamp);
        device->SetSamplerState(0, kGpuSampAddressV, kGpuAddressClamp);
        device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    }

    static void Quad(Vertex24* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t c) {
        // The order is top left, top right, bottom left, then top right, bottom right, bottom
        // left, so the shared diagonal runs from top right to bottom left. The `corners` helper
        // below relies on these positions.
        const Vertex24 q[6] = {{x0, y0, 0, c, u0, v0}, {x1, y0, 0, c, u1, v0}, {x0, y1, 0, c, u0, v1},
                               {x1, y0, 0, c, u1, v0}, {x1, y1, 0, c, u1, v1}, {x0, y1, 0, c, u0, v1}};
        std::memcpy(v, q, sizeof q);
    }

    // The texture: its used part cleared to kColour, a small patch drawn
    // inside it, and what `after` does to it last.
    std::unique_ptr<GpuTexture> Source(const std::function<void(GpuTexture*)>& after) {
        std::unique_ptr<GpuTexture> t;
        EXPECT_EQ(device->CreateTexture(kTexW, kTexH, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &t), GpuResult::Ok);
        EXPECT_EQ(device->SetRenderTarget(0, t->Surface()), GpuResult::Ok);
        // Keeps the clear to the 101 x 57 corner. The rest of the 128 x 64 texture is not given
        // the colour, so the known part ends inside the texture and not at its edge.
        device->SetViewport(GpuViewport{0, 0, kUsedW, kUsedH, 0.0f, 1.0f});
        EXPECT_EQ(device->Clear(kGpuClearTarget, kColour, 1.0f, 0), GpuResult::Ok);
        PlainStates();
        PixelProjection(kUsedW, kUsedH);
        device->SetTexture(0, nullptr);
        Vertex24 v[6];
        // The blend is off, so the patch's alpha of 0x80 is stored as it is: a translucent hole of
        // 14 x 12 texels in the opaque colour. The quicker way must not cover it.
        Quad(v, 70, 8, 84, 20, 0, 0, 1, 1, 0x80FF00FFu);
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
        // The texture is still the render target here, with the used part as viewport and
        // projection. The cases that clear or draw rely on this and ignore their argument.
        if (after) after(t.get());
        return t;
    }

    // A texture of the same texels, uploaded.
    std::unique_ptr<GpuTexture> Copy(GpuTexture* source) {
        // Takes the whole texture, including what lies outside the cleared corner, since linear
        // filtering at the edge of the used part can reach it.
        std::vector<uint32_t> px = ReadAll(source->Surface());
        std::unique_ptr<GpuTexture> t;
        EXPECT_EQ(device->CreateTexture(kTexW, kTexH, 0, GpuFormat::A8R8G8B8, &t), GpuResult::Ok);
        EXPECT_EQ(t->Upload(px.data()), GpuResult::Ok);
        return t;
    }

    // Fills `into` with the backdrop (or what `fill` does), then draws
    // `texture` with what `states` sets.
    std::vector<uint32_t> Draw(GpuSurface* into, GpuTexture* texture, const std::vector<Vertex24>& quad,
                               const std::function<void()>& states, const std::function<void()>& fill) {
        EXPECT_EQ(device->SetRenderTarget(0, into), GpuResult::Ok);
        PlainStates();
        PixelProjection(kW, kH);
        if (fill) {
            fill();
        } else {
            device->SetTexture(0, backdrop.get());
            Vertex24 v[6];
            Quad(v, -0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0, 0, 1, 1, 0xFFFFFFFFu);
            EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
        }
        // A `fill` made of clears leaves its own smaller viewport behind, which would cut the quad
        // off.
        device->SetViewport(GpuViewport{0, 0, kW, kH, 0.0f, 1.0f});
        device->SetTexture(0, texture);
        if (states) states();
        EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, uint32_t(quad.size() / 3), quad.data(), sizeof(Vertex24)),
                  GpuResult::Ok);
        return ReadAll(into);
    }

    void ExpectSame(const std::string& what, const std::function<void(GpuTexture*)>& after, const std::vector<Vertex24>& quad,
                    const std::function<void()>& states, const std::function<void()>& fill = nullptr) {
        const std::unique_ptr<GpuTexture> source = Source(after);
        const std::unique_ptr<GpuTexture> copy = Copy(source.get());
        for (GpuSurface* into : {device->BackBuffer(), target->Surface()}) {
            // The source is made once and drawn into both targets, each filled afresh by Draw
            // before every run, so the first result does not show through in the second.
            const std::vector<uint32_t> want = Draw(into, copy.get(), quad, states, fill);
            const std::vector<uint32_t> got = Draw(into, source.get(), quad, states, fill);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], want[i]) << what << (into == device->BackBuffer() ? " on the back buffer" : " on a target")
                                           << " at (" << i % kW << ", " << i / kW << ")";
            }
        }
    }

    // The used part of the texture stretched over [x0, x1) x [y0, y1).
    static std::vector<Vertex24> Stretched(float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu) {
        std::vector<Vertex24> v(6);
        // The texture coordinates end at 101 / 128 = 0.789 and 57 / 64 = 0.891. When the quad is
        // enlarged with linear filtering, samples near those edges mix in texels beyond the clear,
        // so the pixels there need not have the plain colour.
        Quad(v.data(), x0, y0, x1, y1, 0, 0, float(kUsedW) / kTexW, float(kUsedH) / kTexH, colour);
        return v;
    }

    std::unique_ptr<GpuTexture> target, backdrop;
    // The depth surface and the shader are made inside `states` lambdas, which return before the
    // quad is drawn, so the fixture has to own them. Each run makes new ones; PlainStates has
    // unbound the old ones by then.
    std::unique_ptr<GpuDepthSurface> depth;
    std::unique_ptr<GpuShader> shader;
};

TEST_F(GpuUniformTest, StretchedQuadsGiveThePixelsOfTheDrawAtEveryScaleFilterAndBlend) {
    struct Case {
        const char* what;
        std::vector<Vertex24> quad;
    };
    // Corners 0 to 3: top left, top right, bottom left, bottom right.
    const auto corners = [](std::initializer_list<int> order) {
        const std::vector<Vertex24> q = Stretched(1, 1, 200, 150);
        // Vertices 3 and 5 repeat corners 1 and 2, so the bottom right one is vertex 4.
        const Vertex24 corner[4] = {q[0], q[1], q[2], q[4]};
        std::vector<Vertex24> v;
        for (int i : order) v.push_back(corner[i]);
        return v;
    };
    // The second quad lies wholly inside the first. Twelve vertices make four triangles in one
    // draw, and with a blend the shared pixels are blended twice.
    std::vector<Vertex24> twoQuads = Stretched(1, 1, 200, 150);
    for (const Vertex24& v : Stretched(30, 20, 90, 60)) twoQuads.push_back(v);
    // Ten shapes, each with two filters and three blends, make 60 comparisons on each target. Some
    // reach past the target's edge, one has its left and right swapped, and "overlapping
    // triangles" has six vertices that share a top edge but do not fill the rectangle.
    const Case cases[] = {
        {"scaled 1.6 x 2, shifted", Stretched(1.0f, 1.0f, 1.0f + kUsedW * 1.6f, 1.0f + kUsedH * 2.0f)},
        {"scaled by fractions", Stretched(-3.3f, 2.7f, 228.1f, 171.9f)},
        {"one to one", Stretched(-0.5f, -0.5f, kUsedW - 0.5f, kUsedH - 0.5f)},
        {"shrunk", Stretched(10, 10, 70, 40)},
        {"mirrored", Stretched(230.25f, 3.5f, 8.75f, 170.0f)},
        {"other diagonal", corners({0, 1, 3, 0, 3, 2})},
        {"overlapping triangles", corners({0, 1, 2, 0, 1, 3})},
        {"two quads in one draw", twoQuads},
        {"tinted", Stretched(1, 1, 200, 150, 0xFFC08040u)},
        {"translucent vertices", Stretched(1, 1, 200, 150, 0x80FFFFFFu)},
    };
    const auto blend = [this](uint32_t filter, bool on, uint32_t source, uint32_t dest) {
        // Captures the settings by value, since this lambda is called after `blend` has returned
        // and its parameters are gone.
        return [this, filter, on, source, dest] {
            device->SetSamplerState(0, kGpuSampMagFilter, filter);
            device->SetSamplerState(0, kGpuSampMinFilter, filter);
            device->SetRenderState(kGpuRsAlphaBlendEnable, on ? 1 : 0);
            device->SetRenderState(kGpuRsSrcBlend, source);
            device->SetRenderState(kGpuRsDestBlend, dest);
        };
    };
    for (const Case& c : cases) {
        for (uint32_t filter : {kGpuTexfPoint, kGpuTexfLinear}) {
            ExpectSame(std::string(c.what) + ", blend off", nullptr, c.quad, blend(filter, false, kGpuBlendOne, kGpuBlendZero));
            ExpectSame(std::string(c.what) + ", alpha blend", nullptr, c.quad,
                       blend(filter, true, kGpuBlendSrcAlpha, kGpuBlendInvSrcAlpha));
            // Here even the opaque colour is added to what the target holds, so the result depends
            // on the backdrop and no single colour can stand for it.
            ExpectSame(std::string(c.what) + ", additive", nullptr, c.quad, blend(filter, true, kGpuBlendSrcAlpha, kGpuBlendOne));
        }
    }
}

TEST_F(GpuUniformTest, StatesThatChangeTheColourOrWhatIsWrittenGiveThePixelsOfTheDraw) {
    const std::vector<Vertex24> quad = Stretched(1.0f, 1.0f, 1.0f + kUsedW * 1.6f, 1.0f + kUsedH * 2.0f);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"alpha test failing alpha 255",
         [this] {
             // The cleared colour has alpha 255, which is not less than 128, so the test rejects
             // it and the target must keep its backdrop there.
             device->SetRenderState(kGpuRsAlphaTestEnable, 1);
             device->SetRenderState(kGpuRsAlphaFunc, kGpuCmpLess);
             device->SetRenderState(kGpuRsAlphaRef, 0x80);
         }},
        {"fog",
         [this] {
             device->SetRenderState(kGpuRsFogEnable, 1);
             device->SetRenderState(kGpuRsFogTableMode, kGpuFogLinear);
             device->SetRenderState(kGpuRsFogColor, 0xFF20A0E0u);
             // Any depth from 0 to 1 lies inside this range: the linear factor (2 - z) / 3 runs
             // from 2/3 down to 1/3, so the fog colour is mixed in and the texture's own colour is
             // never the result.
             const float start = -1.0f, end = 2.0f;
             uint32_t s = 0, e = 0;
             std::memcpy(&s, &start, 4);
             std::memcpy(&e, &end, 4);
             device->SetRenderState(kGpuRsFogStart, s);
             device->SetRenderState(kGpuRsFogEnd, e);
         }},
        {"colour write mask", [this] { device->SetRenderState(kGpuRsColorWriteEnable, 0x5); }},
        {"separate alpha blend keeping the target's alpha",
         [this] {
             // The factors give source alpha * 0 + target alpha * 1. The colour is replaced where
             // the texture is opaque, but the backdrop's varied alpha has to stay, which a plain
             // clear would overwrite.
             device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
             device->SetRenderState(kGpuRsSeparateAlphaBlendEnable, 1);
             device->SetRenderState(kGpuRsSrcBlendAlpha, kGpuBlendZero);
             device->SetRenderState(kGpuRsDestBlendAlpha, kGpuBlendOne);
         }},
        {"depth test passing nothing",
         [this] {
             // An ASSERT here leaves the lambda and not the test. The surface has the size of both
             // targets, and with a comparison of Never no pixel of the quad may appear.
             ASSERT_EQ(device->CreateDepthStencilSurface(kW, kH, GpuFormat::D24S8, &depth), GpuResult::Ok);
             ASSERT_EQ(device->SetDepthStencilSurface(depth->Surface()), GpuResult::Ok);
             device->SetRenderState(kGpuRsZEnable, 1);
             device->SetRenderState(kGpuRsZFunc, kGpuCmpNever);
         }},
        {"lighting", [this] { device->SetRenderState(kGpuRsLighting, 1); }},
        {"script shader",
         [this] {
             const char* vertex = "#version 120\nattribute vec3 in_Position;\nattribute vec2 in_TextureCoord;\n"
                                  "varying vec2 v_uv;\nvoid main() {\n"
                                  "    gl_Position = vec4(in_Position.x / 120.0 - 1.0, 1.0 - in_Position.y / 88.0, 0.0, 1.0);\n"
                                  "    v_uv = in_TextureCoord;\n}\n";
             // The swizzle swaps red and blue, so 0xFF3C6A1F comes out as 0xFF1F6A3C. Giving the
             // texture's own colour would show at once.
             const char* fragment = "#version 120\nvarying vec2 v_uv;\nuniform sampler2D qb_BaseTexture;\n"
                                    "void main() { gl_FragColor = texture2D(qb_BaseTexture, v_uv).bgra; }\n";
             std::string log;
             int failed = -1;
             ASSERT_EQ(device->CreateShader(vertex, fragment, {"in_Position", "in_TextureCoord"}, &shader, &log, &failed),
                       GpuResult::Ok)
                 << log;
             ASSERT_EQ(device->SetShader(shader.get()), GpuResult::Ok);
         }},
        {"subtracting blend",
         [this] {
             device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
             device->SetRenderState(kGpuRsBlendOp, kGpuBlendOpRevSubtract);
         }},
    };
    for (const auto& [what, states] : cases) {
        // The copy `s = states` is needed because C++17 does not let a lambda capture a structured
        // binding by name. The filter is set first, so a case could still change it.
        ExpectSame(what, nullptr, quad, [this, s = states] {
            device->SetSamplerState(0, kGpuSampMagFilter, kGpuTexfLinear);
            device->SetSamplerState(0, kGpuSampMinFilter, kGpuTexfLinear);
            s();
        });
    }
}

// What writes the texture after its clear takes the colour's knowledge away
// where it writes; a clear of another colour, everywhere.
TEST_F(GpuUniformTest, WritesAfterTheClearAreDrawn) {
    const std::vector<Vertex24> quad = Stretched(1.0f, 1.0f, 1.0f + kUsedW * 1.6f, 1.0f + kUsedH * 2.0f);
    std::vector<uint32_t> patch(size_t(30) * 20);
    // From i = 254 on the product is wider than 24 bits and spills into the alpha byte; the OR
    // keeps alpha at 255 all the same. The patch is thus opaque but of many colours.
    for (uint32_t i = 0; i < patch.size(); ++i) patch[i] = 0xFF000000u | (i * 0x010305u);
    const std::pair<const char*, std::function<void(GpuTexture*)>> cases[] = {
        {"upload of a rectangle", [&](GpuTexture* t) { EXPECT_EQ(t->UploadRect(20, 25, 30, 20, patch.data(), 30 * 4), GpuResult::Ok); }},
        {"copy of a rectangle",
         [&](GpuTexture* t) {
             EXPECT_EQ(device->CopySurfaceRect(backdrop->Surface(), 0, 0, t->Surface(), 30, 30, 40, 20), GpuResult::Ok);
         }},
        {"clear of another colour",
         [&](GpuTexture*) {
             // Source left the texture bound as render target, so the smaller viewport alone turns
             // this into a clear of a 30 x 30 part.
             device->SetViewport(GpuViewport{40, 20, 30, 30, 0.0f, 1.0f});
             EXPECT_EQ(device->Clear(kGpuClearTarget, 0xFF102030u, 1.0f, 0), GpuResult::Ok);
         }},
        {"clear to transparent",
         [&](GpuTexture*) {
             device->SetViewport(GpuViewport{10, 30, 50, 20, 0.0f, 1.0f});
             EXPECT_EQ(device->Clear(kGpuClearTarget, 0, 1.0f, 0), GpuResult::Ok);
         }},
        {"translucent clear",
         [&](GpuTexture*) {
             // Covers the whole used part, the patch included, so it holds a single colour again,
             // but one with alpha 0x80. As the case is drawn with the blend on, the backdrop must
             // show through.
             device->SetViewport(GpuViewport{0, 0, kUsedW, kUsedH, 0.0f, 1.0f});
             EXPECT_EQ(device->Clear(kGpuClearTarget, 0x80FFFFFFu, 1.0f, 0), GpuResult::Ok);
         }},
        {"draw of a large quad",
         [&](GpuTexture*) {
             Vertex24 v[6];
             Quad(v, 5, 3, 90, 50, 0, 0, 1, 1, 0xFF00FF00u);
             device->SetTexture(0, nullptr);
             device->SetViewport(GpuViewport{0, 0, kUsedW, kUsedH, 0.0f, 1.0f});
             EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
         }},
    };
    for (const auto& [what, after] : cases) {
        ExpectSame(what, after, quad, [this] {
            device->SetSamplerState(0, kGpuSampMagFilter, kGpuTexfLinear);
            device->SetSamplerState(0, kGpuSampMinFilter, kGpuTexfLinear);
            device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
        });
    }
}

// A target that holds the colour already where the quad gives it keeps it
// there; one that holds another colour, or the colour only in part, is drawn.
TEST_F(GpuUniformTest, TargetsHoldingTheColourBeforehandEndAsTheDrawLeavesThem) {
    const std::vector<Vertex24> quad = Stretched(1.0f, 1.0f, 1.0f + kUsedW * 1.6f, 1.0f + kUsedH * 2.0f);
    const auto clear = [this](int x, int y, int w, int h, uint32_t argb) {
        // The clear follows the viewport, so this fills just the given rectangle. Draw sets the
        // full viewport again afterwards.
        device->SetViewport(GpuViewport{x, y, w, h, 0.0f, 1.0f});
        EXPECT_EQ(device->Clear(kGpuClearTarget, argb, 1.0f, 0), GpuResult::Ok);
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"the colour everywhere", [&] { clear(0, 0, kW, kH, kColour); }},
        {"another colour", [&] { clear(0, 0, kW, kH, 0xFF3C6A20u); }},
        {"the colour but for a patch",
         [&] {
             clear(0, 0, kW, kH, kColour);
             // The rectangle lies under a plain part of the quad: x = 90 maps to texel (90 - 1) /
             // 1.6 = 55.6 and y = 60 to (60 - 1) / 2 = 29.5, away from the source's patch. The
             // quad must therefore paint it over with kColour, though the target around it holds
             // that colour already.
             clear(90, 60, 7, 5, 0xFF102030u);
         }},
        {"the colour but for a drawn patch",
         [&] {
             clear(0, 0, kW, kH, kColour);
             device->SetTexture(0, nullptr);
             Vertex24 v[6];
             Quad(v, 40, 50, 46, 53, 0, 0, 1, 1, 0xFF00FF00u);
             EXPECT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, v, sizeof(Vertex24)), GpuResult::Ok);
         }},
    };
    for (const auto& [what, fill] : cases) {
        for (int blend = 0; blend < 2; ++blend) {
            // Only the tested quad gets the blend; `fill` runs before it, in both runs, with the
            // blend off.
            ExpectSame(std::string(what) + (blend ? ", blended" : ""), nullptr, quad, [this, blend] {
                device->SetSamplerState(0, kGpuSampMagFilter, kGpuTexfLinear);
                device->SetSamplerState(0, kGpuSampMinFilter, kGpuTexfLinear);
                device->SetRenderState(kGpuRsAlphaBlendEnable, blend);
            }, fill);
        }
    }
}

}  // namespace
}  // namespace gputest
