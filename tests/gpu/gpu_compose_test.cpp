// The back buffer taking a render-target texture's pixels in place of a draw
// that copies them whole, and the last merged draw into a texture kept past
// the change of target: every later use of either (draws, clears, reads,
// copies, uploads, the present, freeing) sees exactly the pixels the draws
// would have left, and a draw that would not copy every pixel unchanged is
// never taken.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gpu/gpu_fixture.h"

namespace gputest {
namespace {

// Most tests here make the same calls twice on one device, first with a shortcut switched off or
// sidestepped and then with it allowed, and compare the pixels both runs leave in the back buffer,
// the window and the textures. The shortcuts are a back buffer taking a texture's pixels, a draw
// kept past a change of target, and a clear kept unsent. Composed, Parked and BackClearKept tell
// whether a shortcut was used, so that equal pixels are not just two ordinary runs agreeing.
// Device state outlives each run, so the plain states are set again before a run and before its
// reads.
constexpr int kW = 64, kH = 48;

// Each test gets a device of its own, but the runs inside one test share it. A state, target or
// switch left changed by one run is still there in the next unless something sets it back.
class GpuComposeTest : public GpuDeviceTest {
protected:
    // The base set-up comes before the device is made. The default quads, the viewports and the
    // expected sizes all take the back buffer to be kW x kH.
    void SetUp() override {
        GpuDeviceTest::SetUp();
        MakeDevice(kW, kH);
    }

    // Pixel coordinates of the target, y down, with the plain states of a copy.
    void PlainStates() {
        CopyStates(kW, kH);
        // Linear filtering still gives exact texels when pixel centres fall on texel centres, so a
        // whole copy stays unchanged. A quad half a pixel off would mix neighbouring texels, and
        // the differing pixels would show it.
        device->SetSamplerState(0, kGpuSampMagFilter, kGpuTexfLinear);
        device->SetSamplerState(0, kGpuSampMinFilter, kGpuTexfLinear);
    }

    // Varied colours and alphas, different for each seed.
    static std::vector<uint32_t> Pattern(int w, int h, uint32_t seed) {
        // The product is taken in size_t, and the order is row by row with no padding, as Upload
        // and the comparisons with ReadAll expect.
        std::vector<uint32_t> px(size_t(w) * h);
        // Unsigned arithmetic wraps, so the same seed gives the same pixels every time. The shift
        // by 27 puts the low five bits of i into the alpha byte, which makes alpha differ from
        // pixel to pixel. With seed 77, pixel 0 is 77 ^ 0 ^ 9 = 68.
        for (uint32_t i = 0; i < px.size(); ++i) px[i] = (i * 0x0B070503u + seed) ^ (i << 27) ^ (seed >> 3);
        return px;
    }

    // The upload gives the texture known contents before anything is drawn into it. EXPECT is used
    // because ASSERT can only return from a function without a result.
    std::unique_ptr<GpuTexture> Target(int w, int h, uint32_t seed) {
        std::unique_ptr<GpuTexture> t;
        EXPECT_EQ(device->CreateTexture(w, h, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &t), GpuResult::Ok);
        EXPECT_EQ(t->Upload(Pattern(w, h, seed).data()), GpuResult::Ok);
        return t;
    }

    // The quad a whole copy draws: pixel centres on texel centres, from the
    // top left of a texture `tw` x `th`.
    static std::vector<Vertex24> CopyQuad(float x0 = -0.5f, float y0 = -0.5f, float x1 = kW - 0.5f, float y1 = kH - 0.5f,
                                          uint32_t colour = 0xFFFFFFFFu, float z = 0, int tw = kW, int th = kH) {
        // One texel falls on one pixel whatever the texture's size. For a 128 x 64 texture u is 64
        // / 128 = 0.5 and v is 48 / 64 = 0.75, so just its top left 64 x 48 texels are read.
        const float u = float(kW) / float(tw), v = float(kH) / float(th);
        const Vertex24 c[4] = {{x0, y0, z, colour, 0, 0}, {x1, y0, z, colour, u, 0}, {x1, y1, z, colour, u, v}, {x0, y1, z, colour, 0, v}};
        std::vector<Vertex24> list;
        // The two triangles share the diagonal from corner 0 to corner 2. CopyIndexed and the
        // cases that alter a quad depend on this order: list places 0, 1, 2 and 4 hold corners 0,
        // 1, 2 and 3.
        for (int j : {0, 1, 2, 2, 3, 0}) list.push_back(c[j]);
        return list;
    }

    // Draws into whatever target, texture and states the caller has set. A failed draw ends this
    // helper alone, and the calling test goes on with the failure recorded.
    void Draw(const std::vector<Vertex24>& v) {
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex24)), GpuResult::Ok);
    }

    // The copy of `t` onto the back buffer.
    void Copy(GpuTexture* t, const std::vector<Vertex24>& v) {
        // Both the target and the texture stay bound afterwards, so a use that follows a copy
        // starts with the back buffer as its target and `t` as its texture.
        device->SetRenderTarget(0, device->BackBuffer());
        device->SetTexture(0, t);
        Draw(v);
    }

    // The same copy through the shared index list of quads, as the runner's batch draws it.
    void CopyIndexed(GpuTexture* t, const std::vector<Vertex24>& v) {
        device->SetRenderTarget(0, device->BackBuffer());
        device->SetTexture(0, t);
        std::unique_ptr<GpuVertexBuffer> vb;
        std::unique_ptr<GpuIndexBuffer> ib;
        ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(Vertex24), kGpuUsageDynamic, 0, GpuPool::Default, &vb), GpuResult::Ok);
        ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, GpuFormat::Index16, GpuPool::Default, &ib), GpuResult::Ok);
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), GpuResult::Ok);
        // Places 3 and 5 of the list repeat corners 2 and 0, so they are skipped here and the
        // index list brings them back.
        const Vertex24 corners[4] = {v[0], v[1], v[2], v[4]};
        std::memcpy(p, corners, sizeof corners);
        // Each buffer is unlocked before the draw reads it; `p` is then used again for the index
        // buffer.
        vb->Unlock();
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), GpuResult::Ok);
        const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
        std::memcpy(p, quad, sizeof quad);
        ib->Unlock();
        device->SetStreamSource(vb.get(), 0, sizeof(Vertex24));
        device->SetIndices(ib.get());
        ASSERT_EQ(device->DrawIndexedPrimitive(kGpuTriangleList, 0, 0, 2), GpuResult::Ok);
        // Both buffers are freed when this helper returns, so the device must let go of them
        // first.
        device->SetStreamSource(nullptr, 0, 0);
        device->SetIndices(nullptr);
    }

    // Presenting ends the frame, so what a caller does afterwards belongs to the next one. The
    // uses named "the next frame" rely on this.
    std::vector<uint32_t> Presented() {
        EXPECT_EQ(device->Present(), GpuResult::Ok);
        int w = 0, h = 0;
        std::vector<uint32_t> shown;
        EXPECT_EQ(device->ReadPresented(&w, &h, &shown), GpuResult::Ok);
        for (uint32_t& p : shown) p |= 0xFF000000u;  // the window keeps no alpha of its own
        return shown;
    }
};

// What one run leaves: the back buffer, the window, the texture and a second target.
struct Outcome {
    // A texture the use has freed is not read, so its vector stays empty in both runs and compares
    // equal.
    std::vector<uint32_t> back, shown, texture, other;
    bool takenAfterCopy = false;
};

// Each use runs for two texture sizes, with the copy drawn both from a plain list and through
// indices. The run with taking off is the reference, since there the copy is really drawn.
TEST_F(GpuComposeTest, EveryUseAfterTheCopySeesThePixelsTheDrawWouldHaveLeft) {
    struct Run {
        // The textures are owned here so that a use may free `t` itself; the reads after it check
        // for that. `other` serves as a second target and as a source of different pixels.
        std::unique_ptr<GpuTexture> t, other;
    };
    // The uses, each after a copy of t onto the back buffer.
    const std::vector<std::pair<const char*, std::function<void(Run&)>>> uses = {
        {"nothing", [](Run&) {}},
        {"a translucent draw onto the back buffer",
         [this](Run&) {
             // Half alpha leaves about half of what lies underneath in the result, so a wrong
             // pixel left by the copy would still show through the new colour.
             device->SetTexture(0, nullptr);
             device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
             device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
             device->SetRenderState(kGpuRsDestBlend, kGpuBlendInvSrcAlpha);
             Draw(CopyQuad(4, 4, 30, 20, 0x80FF8000u));
         }},
        {"a full clear of the back buffer", [this](Run&) { device->Clear(kGpuClearTarget, 0xFF123456u, 1, 0); }},
        {"a clear of part of the back buffer",
         [this](Run&) {
             // The scissor confines the clear, so the copied pixels outside it must survive. It is
             // switched off again because it would also cut later draws.
             device->SetRenderState(kGpuRsScissorTestEnable, 1);
             device->SetScissorRect(GpuRect{3, 5, 40, 30});
             device->Clear(kGpuClearTarget, 0xFF123456u, 1, 0);
             device->SetRenderState(kGpuRsScissorTestEnable, 0);
         }},
        {"the texture drawn onto another target",
         [this](Run& r) {
             // The quad keeps the default texture size, so u and v run to 1 and the whole texture
             // is squeezed into 31 x 25 pixels. The texture must still be readable as a source
             // after the back buffer has taken its pixels.
             device->SetRenderTarget(0, r.other->Surface());
             device->SetTexture(0, r.t.get());
             Draw(CopyQuad(9.5f, 5.5f, 40.5f, 30.5f));
         }},
        {"a draw into the texture without a clear",
         [this](Run& r) {
             // Two things must hold: the texture keeps its old pixels around the green square, and
             // the back buffer keeps the pixels copied before the square was drawn.
             device->SetRenderTarget(0, r.t->Surface());
             device->SetTexture(0, nullptr);
             Draw(CopyQuad(10, 10, 20, 20, 0xFF00FF00u));
         }},
        {"a clear of part of the texture",
         [this](Run& r) {
             device->SetRenderTarget(0, r.t->Surface());
             device->SetRenderState(kGpuRsScissorTestEnable, 1);
             device->SetScissorRect(GpuRect{5, 5, 20, 30});
             device->Clear(kGpuClearTarget, 0xFF00FFFFu, 1, 0);
             device->SetRenderState(kGpuRsScissorTestEnable, 0);
         }},
        {"a full clear of the texture, then a draw into it",
         [this](Run& r) {
             // A full clear means that no old pixel of the texture is needed any more, yet the
             // back buffer must go on showing the pixels copied before it.
             device->SetRenderTarget(0, r.t->Surface());
             device->Clear(kGpuClearTarget, 0x40FF00FFu, 1, 0);
             device->SetTexture(0, nullptr);
             Draw(CopyQuad(10, 10, 20, 20, 0xFF00FF00u));
         }},
        {"a clear of the back buffer's rectangle of the texture, then a draw into it",
         [this](Run& r) {
             device->SetRenderTarget(0, r.t->Surface());
             // The viewport confines the clear to 64 x 48. That is the whole of the smaller
             // texture but just the top left of the 128 x 64 one, whose remaining pixels must
             // stay.
             device->SetViewport(GpuViewport{0, 0, kW, kH, 0, 1});
             device->Clear(kGpuClearTarget, 0x40FF00FFu, 1, 0);
             device->SetTexture(0, nullptr);
             Draw(CopyQuad(10, 10, 20, 20, 0xFF00FF00u));
         }},
        {"a draw beyond the back buffer's rectangle of the texture, a copy, then a clear of that rectangle",
         [this](Run& r) {
             device->SetRenderTarget(0, r.t->Surface());
             device->SetTexture(0, nullptr);
             // The quad reaches ten pixels past each edge, so every pixel of the texture turns
             // green, including those that the copy and the clear after it do not touch.
             Draw(CopyQuad(-10, -10, float(r.t->Width() + 10), float(r.t->Height() + 10), 0xFF00FF00u));
             Copy(r.t.get(), CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu, 0, r.t->Width(), r.t->Height()));
             device->SetRenderTarget(0, r.t->Surface());
             device->SetViewport(GpuViewport{0, 0, kW, kH, 0, 1});
             device->Clear(kGpuClearTarget, 0x40FF00FFu, 1, 0);
         }},
        {"a depth clear of the texture, then a draw into it",
         [this](Run& r) {
             device->SetRenderTarget(0, r.t->Surface());
             // A depth clear changes no colour, so unlike a full colour clear it must not let the
             // texture's old pixels go.
             device->Clear(kGpuClearZBuffer, 0, 1, 0);
             device->SetTexture(0, nullptr);
             Draw(CopyQuad(10, 10, 20, 20, 0xFF00FF00u));
         }},
        {"a copy from the texture", [this](Run& r) { device->CopySurfaceRect(r.t->Surface(), 3, 4, r.other->Surface(), 10, 7, 30, 20); }},
        {"a copy into the texture", [this](Run& r) { device->CopySurfaceRect(r.other->Surface(), 3, 4, r.t->Surface(), 10, 7, 30, 20); }},
        {"a copy into the back buffer",
         [this](Run& r) { device->CopySurfaceRect(r.other->Surface(), 0, 0, device->BackBuffer(), 20, 10, 30, 20); }},
        {"an upload of part of the texture",
         [](Run& r) {
             // The last argument of UploadRect is the length of a row in bytes: 8 pixels of 4
             // bytes are 32.
             const std::vector<uint32_t> px = Pattern(8, 6, 77);
             r.t->UploadRect(5, 9, 8, 6, px.data(), 8 * 4);
         }},
        {"an upload of the whole texture", [](Run& r) { r.t->Upload(Pattern(r.t->Width(), r.t->Height(), 99).data()); }},
        {"the texture freed", [](Run& r) { r.t.reset(); }},
        {"the next frame: the texture cleared, drawn into and copied again",
         [this](Run& r) {
             Presented();
             device->SetRenderTarget(0, r.t->Surface());
             device->Clear(kGpuClearTarget, 0xFF203040u, 1, 0);
             device->SetTexture(0, nullptr);
             Draw(CopyQuad(12, 3, 50, 40, 0x9000FF00u));
         }},
        {"the next frame: a draw into the texture without a clear",
         [this](Run& r) {
             // The texture is not cleared in the new frame, so the contents it had before the
             // present must still be there under the new quad.
             Presented();
             device->SetRenderTarget(0, r.t->Surface());
             device->SetTexture(0, nullptr);
             Draw(CopyQuad(12, 3, 50, 40, 0xFF0000FFu));
         }},
    };
    // Textures of the back buffer's size, and larger ones whose top left is copied.
    for (const auto& [tw, th] : {std::pair{kW, kH}, std::pair{128, 64}})
    for (const bool indexed : {false, true})
    for (const auto& [name, use] : uses) {
        // The use's name decides whether a second copy follows it. Renaming that use without the
        // words "copied again" would silently drop the copy.
        const bool again = std::string(name).find("copied again") != std::string::npos;
        const std::vector<Vertex24> quad = CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu, 0, tw, th);
        Outcome outcome[2];
        for (int take = 0; take < 2; ++take) {
            // Set before anything is drawn, so that the whole run is made in one mode. Run 0 draws
            // the copy and run 1 may take it.
            device->SetCompositionTaking(take == 1);
            PlainStates();
            // Fresh textures with the same seeds give both runs the same start, whatever the
            // previous use did to its own.
            Run r{Target(tw, th, 0x3C1D2E0Fu), Target(kW, kH, 0x51A2B3C4u)};
            device->SetRenderTarget(0, device->BackBuffer());
            // A flat colour under the copy makes a pixel the copy failed to reach stand out
            // against the pattern.
            device->Clear(kGpuClearTarget, 0xFF806040u, 1, 0);
            if (indexed) CopyIndexed(r.t.get(), quad);
            else Copy(r.t.get(), quad);
            Outcome& o = outcome[take];
            // Asked before the use, because the use may itself draw over, clear or replace what
            // was taken.
            o.takenAfterCopy = device->Composed();
            use(r);
            // The use may have left blending on or another texture bound, and the second copy
            // needs the states of a plain one.
            PlainStates();
            if (again) Copy(r.t.get(), quad);
            o.back = ReadAll(device->BackBuffer());
            if (r.t) o.texture = ReadAll(r.t->Surface());
            o.other = ReadAll(r.other->Surface());
            o.shown = Presented();
        }
        device->SetCompositionTaking(true);
        // Without these two checks the comparisons below would also hold if the device never took
        // a copy at all.
        EXPECT_FALSE(outcome[0].takenAfterCopy) << name << ", " << tw;
        EXPECT_TRUE(outcome[1].takenAfterCopy) << name << ", " << tw << (indexed ? ", indexed" : "");
        EXPECT_TRUE(outcome[0].back == outcome[1].back) << name << ", " << tw << ": back buffer";
        EXPECT_TRUE(outcome[0].shown == outcome[1].shown) << name << ", " << tw << ": window";
        EXPECT_TRUE(outcome[0].texture == outcome[1].texture) << name << ", " << tw << ": texture";
        EXPECT_TRUE(outcome[0].other == outcome[1].other) << name << ", " << tw << ": other target";
    }
}

// Each state, target, texture or quad that makes the draw other than a
// whole, unchanged copy keeps the draw: the device does not take it.
TEST_F(GpuComposeTest, ADrawThatIsNotAWholeUnchangedCopyIsNeverReplaced) {
    // Kept outside the case that fills it, because the device still has it as target 1 when that
    // case returns.
    std::unique_ptr<GpuTexture> slot1;
    bool strip = false;  // the vertices drawn as a triangle strip
    // Each entry makes one departure from the plain states or the plain quad and returns the
    // vertices to draw. With a single departure, a failure points at the one condition that was
    // missed.
    const std::vector<std::pair<const char*, std::function<std::vector<Vertex24>()>>> cases = {
        {"blending",
         [this] {
             device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
             device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
             device->SetRenderState(kGpuRsDestBlend, kGpuBlendInvSrcAlpha);
             return CopyQuad();
         }},
        {"the alpha test",
         [this] {
             // The pattern's alphas lie on both sides of 128, so some pixels of the quad are
             // dropped and the clear colour stays there.
             device->SetRenderState(kGpuRsAlphaTestEnable, 1);
             device->SetRenderState(kGpuRsAlphaFunc, kGpuCmpGreater);
             device->SetRenderState(kGpuRsAlphaRef, 128);
             return CopyQuad();
         }},
        {"the depth test",
         [this] {
             // A test that never passes leaves the clear colour everywhere, so a copy taken by
             // mistake would change the whole picture.
             device->SetRenderState(kGpuRsZEnable, 1);
             device->SetRenderState(kGpuRsZFunc, kGpuCmpNever);
             return CopyQuad();
         }},
        {"the stencil test",
         [this] {
             device->SetRenderState(kGpuRsStencilEnable, 1);
             device->SetRenderState(kGpuRsStencilFunc, kGpuCmpNever);
             return CopyQuad();
         }},
        {"fog",
         [this] {
             device->SetRenderState(kGpuRsFogEnable, 1);
             device->SetRenderState(kGpuRsFogVertexMode, kGpuFogLinear);
             device->SetRenderState(kGpuRsFogColor, 0xFFFF0000u);
             // The render state takes the floats as raw bits. At the quad's depth of 0 linear fog
             // gives (0.5 - 0) / (0.5 + 1) = 1/3, so a third of the texture's colour is left and
             // the rest is red.
             const float start = -1, end = 0.5f;
             uint32_t bits[2];
             std::memcpy(&bits[0], &start, 4);
             std::memcpy(&bits[1], &end, 4);
             device->SetRenderState(kGpuRsFogStart, bits[0]);
             device->SetRenderState(kGpuRsFogEnd, bits[1]);
             return CopyQuad();
         }},
        {"lighting",
         [this] {
             device->SetRenderState(kGpuRsLighting, 1);
             return CopyQuad();
         }},
        {"wire frames",
         [this] {
             device->SetRenderState(kGpuRsFillMode, 2);
             return CopyQuad();
         }},
        {"a colour write mask",
         [this] {
             // One of the four channel bits of 0xF is left out, so that channel would keep the
             // value of the clear.
             device->SetRenderState(kGpuRsColorWriteEnable, 0x7);
             return CopyQuad();
         }},
        {"culling of clockwise triangles",
         [this] {
             // Both triangles wind the same way, so one of the two culling modes removes the quad
             // and the other leaves it whole. The draw is expected to be kept in both.
             device->SetRenderState(kGpuRsCullMode, kGpuCullCW);
             return CopyQuad();
         }},
        {"culling of anticlockwise triangles",
         [this] {
             device->SetRenderState(kGpuRsCullMode, kGpuCullCCW);
             return CopyQuad();
         }},
        {"a smaller viewport",
         [this] {
             device->SetViewport(GpuViewport{0, 0, kW / 2, kH, 0, 1});
             return CopyQuad();
         }},
        {"the scissor",
         [this] {
             device->SetRenderState(kGpuRsScissorTestEnable, 1);
             // Leaving out a single column is already enough to make the copy not whole.
             device->SetScissorRect(GpuRect{0, 0, kW - 1, kH});
             return CopyQuad();
         }},
        {"a world transform a pixel across",
         [this] {
             // Element 12 moves x by 1, so the quad runs from 0.5 instead of -0.5 and the leftmost
             // column is left uncovered, although the vertices themselves are those of a plain
             // copy.
             const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
             device->SetTransform(kGpuTsWorld, shift);
             return CopyQuad();
         }},
        {"a second target",
         [this, &slot1] {
             slot1 = Target(kW, kH, 5);
             device->SetRenderTarget(1, slot1->Surface());
             return CopyQuad();
         }},
        {"a quad half a pixel off", [] { return CopyQuad(0, 0, kW, kH); }},
        {"a quad a pixel short", [] { return CopyQuad(-0.5f, -0.5f, kW - 1.5f, kH - 0.5f); }},
        {"a tinted quad", [] { return CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFF80u); }},
        {"a translucent quad", [] { return CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0x80FFFFFFu); }},
        {"a quad beyond the far plane", [] { return CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu, 2); }},
        {"a mirrored quad",
         [] {
             // The positions still cover every pixel; just the texels are taken in reverse order,
             // with u = 0 becoming 1 and 1 becoming 0.
             std::vector<Vertex24> v = CopyQuad();
             for (Vertex24& c : v) c.u = 1 - c.u;
             return v;
         }},
        {"a strip of six vertices",
         [&strip] {
             // As a strip, 0 1 2 2 3 0 gives the triangles 0 1 2, 1 2 2, 2 2 3 and 2 3 0. The
             // middle two have no area, so the quad is still covered, but the draw is to be kept
             // all the same.
             strip = true;
             return CopyQuad();
         }},
        {"one triangle twice",
         [] {
             std::vector<Vertex24> v = CopyQuad();
             // The second half of the quad is lost, so the pixels below the diagonal from top left
             // to bottom right keep the clear colour.
             std::copy(v.begin(), v.begin() + 3, v.begin() + 3);
             return v;
         }},
        {"two triangles on the same side of a diagonal",
         [] {
             std::vector<Vertex24> v = CopyQuad();  // corners 0 1 2, 2 3 0: make the second 1 3 0
             // All four corners are still used and their bounds are the whole target, but the two
             // triangles overlap at the top and leave a wedge at the bottom undrawn. Bounds alone
             // would not tell this from a copy.
             v[3] = v[1];
             return v;
         }},
    };
    for (const auto& [name, setUp] : cases) {
        std::vector<uint32_t> back[2];
        bool taken = false;
        for (int take = 0; take < 2; ++take) {
            device->SetCompositionTaking(take == 1);
            std::unique_ptr<GpuTexture> t = Target(kW, kH, 0x3C1D2E0Fu);
            device->SetRenderTarget(0, device->BackBuffer());
            PlainStates();
            // An earlier case may have narrowed the viewport, and the clear below has to reach
            // every pixel.
            device->SetViewport(GpuViewport{0, 0, kW, kH, 0, 1});
            device->Clear(kGpuClearTarget | kGpuClearZBuffer | kGpuClearStencil, 0xFF806040u, 1, 0);
            // The case is set up after the clear, as its scissor, write mask, viewport or second
            // target would otherwise change what the clear does.
            const std::vector<Vertex24> quad = setUp();
            device->SetTexture(0, t.get());
            // Six vertices make 6 - 2 = 4 triangles in a strip.
            if (strip) device->DrawPrimitiveUP(kGpuTriangleStrip, 4, quad.data(), sizeof(Vertex24));
            else Draw(quad);
            // Gathered over both runs, so the draw must be kept whether taking is allowed or not.
            taken = taken || device->Composed();
            // Back to the plain states for the read.
            for (uint32_t s : {kGpuRsAlphaTestEnable, kGpuRsStencilEnable, kGpuRsFogEnable, kGpuRsLighting}) device->SetRenderState(s, 0);
            device->SetRenderState(kGpuRsFillMode, 3);
            device->SetRenderState(kGpuRsColorWriteEnable, 0xF);
            device->SetRenderState(kGpuRsZFunc, kGpuCmpLessEqual);
            // Target 1 is unbound before its texture is freed on the next line.
            device->SetRenderTarget(1, nullptr);
            slot1.reset();
            back[take] = ReadAll(device->BackBuffer());
        }
        // The flag is lowered here and not between the two runs, so both runs of one case draw the
        // same way.
        strip = false;
        device->SetCompositionTaking(true);
        EXPECT_FALSE(taken) << name;
        EXPECT_TRUE(back[0] == back[1]) << name;
    }
    // And the plain copy is taken, giving the texture's pixels.
    std::unique_ptr<GpuTexture> t = Target(kW, kH, 0x3C1D2E0Fu);
    // The plain copy shows that the refusals above come from the departures themselves and not
    // from something all the cases share.
    PlainStates();
    Copy(t.get(), CopyQuad());
    EXPECT_TRUE(device->Composed());
    EXPECT_EQ(ReadAll(device->BackBuffer()), Pattern(kW, kH, 0x3C1D2E0Fu));
    EXPECT_EQ(ReadAll(t->Surface()), Pattern(kW, kH, 0x3C1D2E0Fu));
}

// A texture larger than the back buffer, written beyond the back buffer's
// rectangle, then cleared only within it: the pixels beyond must stay,
// whatever storage the texture has after the clear.
TEST_F(GpuComposeTest, AClearOfPartOfAComposedTextureKeepsItsOtherPixels) {
    std::vector<uint32_t> texture[2], back[2];
    for (int take = 0; take < 2; ++take) {
        device->SetCompositionTaking(take == 1);
        PlainStates();
        const std::vector<Vertex24> quad = CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu, 0, 128, 64);
        // Two textures written only within the back buffer's rectangle.
        std::unique_ptr<GpuTexture> first, second;
        for (std::unique_ptr<GpuTexture>* t : {&first, &second}) {
            ASSERT_EQ(device->CreateTexture(128, 64, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, t), GpuResult::Ok);
            device->SetRenderTarget(0, (*t)->Surface());
            // With the viewport at 64 x 48, the clear writes nothing in the rest of the 128 x 64
            // texture.
            device->SetViewport(GpuViewport{0, 0, kW, kH, 0, 1});
            device->Clear(kGpuClearTarget, t == &first ? 0xFF0000FFu : 0xFFFF0000u, 1, 0);
        }
        Copy(first.get(), quad);
        // Copy has left the back buffer as the target, so the green draw below goes onto the
        // composed back buffer and not into `first`.
        device->SetTexture(0, nullptr);
        device->SetViewport(GpuViewport{0, 0, 128, 64, 0, 1});
        Draw(CopyQuad(0, 0, 128, 64, 0xFF00FF00u));  // beyond the back buffer's 64 x 48
        device->SetRenderTarget(0, second->Surface());
        Draw(CopyQuad(0, 0, 128, 64, 0xFF00FF00u));  // beyond the back buffer's 64 x 48
        Copy(second.get(), quad);
        device->SetRenderTarget(0, second->Surface());
        device->SetViewport(GpuViewport{0, 0, kW, kH, 0, 1});
        // Of the green texture just the top left 64 x 48 changes colour. A pixel at (10, 10)
        // becomes 0xFF102030, while one at (100, 10) has to stay green.
        device->Clear(kGpuClearTarget, 0xFF102030u, 1, 0);
        texture[take] = ReadAll(second->Surface());
        back[take] = ReadAll(device->BackBuffer());
    }
    device->SetCompositionTaking(true);
    EXPECT_TRUE(texture[0] == texture[1]);
    EXPECT_TRUE(back[0] == back[1]);
}

// Frames of one texture larger than the back buffer: cleared whole (to 0), within
// the back buffer's rectangle or not at all, drawn into within or beyond that
// rectangle, then composed. The texture changes storage at some clears and
// takes back one it had before; every frame shows and reads what it would
// with each composition drawn.
TEST_F(GpuComposeTest, FramesOfClearsDrawsAndCompositionsShowTheDrawnPixels) {
    // The amount cleared at the start of a frame decides which old pixels matter: none after
    // kWhole, those outside the back buffer's rectangle after kInside, and all of them after
    // kNone.
    enum Clear { kWhole, kInside, kNone };
    struct Frame {
        Clear clear;
        bool beyond;  // drawn beyond the back buffer's rectangle
    };
    // The order matters, since each frame inherits the texture of the one before. Frame 3 draws
    // beyond the rectangle and frame 4 clears just inside it, so the green drawn in frame 3 must
    // still be there in frame 4.
    const Frame frames[] = {{kWhole, true},  {kWhole, false}, {kInside, false}, {kInside, true}, {kInside, false},
                            {kNone, true},   {kWhole, true},  {kInside, false}, {kWhole, false}, {kInside, false}};
    std::vector<std::vector<uint32_t>> seen[2];
    for (int take = 0; take < 2; ++take) {
        device->SetCompositionTaking(take == 1);
        // One texture lasts through all the frames of a run, which is what lets it change storage
        // and take an earlier one back.
        std::unique_ptr<GpuTexture> t = Target(128, 64, 0x3C1D2E0Fu);
        const std::vector<Vertex24> quad = CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu, 0, 128, 64);
        int n = 0;
        for (const Frame& f : frames) {
            PlainStates();
            device->SetRenderTarget(0, t->Surface());
            // An inside clear gets a grey that differs from frame to frame, such as 0xFF2A2A2A in
            // frame 2, so pixels left over from an older frame can be told apart.
            if (f.clear != kWhole) device->SetViewport(GpuViewport{0, 0, kW, kH, 0, 1});
            // A whole clear to 0 leaves nothing written: what is drawn next is all the texture holds.
            if (f.clear != kNone) device->Clear(kGpuClearTarget, f.clear == kWhole ? 0 : 0xFF000000u | uint32_t(n * 0x151515), 1, 0);
            // Widened again after the clear so that the draw can reach the pixels beyond the back
            // buffer's rectangle.
            device->SetViewport(GpuViewport{0, 0, 128, 64, 0, 1});
            device->SetTexture(0, nullptr);
            // The quads move six pixels a frame. In frame 3 x is 18, so a draw beyond spans 68 to
            // 138 and is cut at the texture's width of 128.
            const float x = float(n * 6);
            Draw(f.beyond ? CopyQuad(x + 50, 20, x + 120, 60, 0xFF00FF00u) : CopyQuad(x, 3, x + 20, 40, 0xC00000FFu));
            Copy(t.get(), quad);
            // Three reads are stored for each frame, the window, the back buffer and the texture;
            // the message at the end turns an index back into frame i / 3 and read i % 3.
            seen[take].push_back(Presented());
            seen[take].push_back(ReadAll(device->BackBuffer()));
            seen[take].push_back(ReadAll(t->Surface()));
            ++n;
        }
    }
    device->SetCompositionTaking(true);
    // Both lists must be equally long before they are compared index by index.
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); ++i) EXPECT_TRUE(seen[0][i] == seen[1][i]) << "frame " << i / 3 << ", read " << i % 3;
}

TEST_F(GpuComposeTest, OnlyARenderTargetAtLeastTheBackBuffersSizeIsTaken) {
    PlainStates();
    // The small texture is a render target but has half the height, and the managed one has the
    // full size but is no render target, so each fails on one count.
    std::unique_ptr<GpuTexture> small = Target(kW, kH / 2, 1), managed;
    ASSERT_EQ(device->CreateTexture(kW, kH, 0, GpuFormat::A8R8G8B8, &managed), GpuResult::Ok);
    ASSERT_EQ(managed->Upload(Pattern(kW, kH, 2).data()), GpuResult::Ok);
    for (GpuTexture* t : {small.get(), managed.get()}) {
        Copy(t, CopyQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu, 0, t->Width(), t->Height()));
        EXPECT_FALSE(device->Composed());
    }
    // Nor onto a target other than the back buffer.
    std::unique_ptr<GpuTexture> t = Target(kW, kH, 3), other = Target(kW, kH, 4);
    // The same whole copy with another target. It must be drawn there as usual, which the read of
    // `other` confirms.
    device->SetRenderTarget(0, other->Surface());
    device->SetTexture(0, t.get());
    Draw(CopyQuad());
    EXPECT_FALSE(device->Composed());
    EXPECT_EQ(ReadAll(other->Surface()), Pattern(kW, kH, 3));
}

// The last merged draw into a texture target kept past the change of target
// to the back buffer (so that the texture can be composed before it is
// drawn): every later use sees the pixels of the draw made at the change.
TEST_F(GpuComposeTest, ADrawKeptPastTheChangeOfTargetLeavesThePixelsOfOneDrawnThere) {
    // The kept draw goes into `t` and reads `sprite`, so a change to either, or freeing it,
    // touches something the draw still depends on.
    struct Run {
        std::unique_ptr<GpuTexture> t, sprite, other;
    };
    // The plain states come first because the blending used for the sprites is still on, and a
    // blended draw is not a copy.
    const auto compose = [this](Run& r) {
        PlainStates();
        Copy(r.t.get(), CopyQuad());
    };
    // Just the texture is set here; blending is whatever the use has left, so the result differs
    // depending on whether a composition ran before it.
    const auto drawBack = [this](Run& r) {
        device->SetTexture(0, r.sprite.get());
        Draw(CopyQuad(3, 30, 40, 47, 0xC0FFFFFFu));
    };
    const std::vector<std::pair<const char*, std::function<void(Run&)>>> uses = {
        {"the texture composed", compose},
        {"the texture composed, then a draw onto the back buffer", [&](Run& r) { compose(r); drawBack(r); }},
        {"the texture composed, then read", [&](Run& r) { compose(r); ReadAll(r.t->Surface()); }},
        {"the texture composed, then drawn into",
         [&](Run& r) {
             compose(r);
             device->SetRenderTarget(0, r.t->Surface());
             drawBack(r);
         }},
        {"the texture composed, then cleared", [&](Run& r) { compose(r); device->SetRenderTarget(0, r.t->Surface()); device->Clear(kGpuClearTarget, 0x80102030u, 1, 0); }},
        {"a draw onto the back buffer", drawBack},
        {"a clear of the back buffer", [this](Run&) { device->Clear(kGpuClearTarget, 0xFF123456u, 1, 0); }},
        {"a clear of the back buffer, then the texture composed and drawn over",
         [&](Run& r) {
             device->Clear(kGpuClearTarget, 0xFF123456u, 1, 0);
             compose(r);
             drawBack(r);
         }},
        {"another target cleared",
         [this](Run& r) {
             std::unique_ptr<GpuTexture> u = Target(16, 16, 3);
             // Another target comes and goes while the draw is kept. The back buffer is bound
             // again before `u` is freed at the end of the use.
             device->SetRenderTarget(0, u->Surface());
             device->Clear(kGpuClearTarget, 0xFF00FFFFu, 1, 0);
             device->SetRenderTarget(0, device->BackBuffer());
         }},
        {"the texture copied", [this](Run& r) { device->CopySurfaceRect(r.t->Surface(), 0, 0, r.other->Surface(), 0, 0, kW, kH); }},
        {"the sprite's texture uploaded", [](Run& r) { r.sprite->Upload(Pattern(16, 16, 5).data()); }},
        {"the sprite's texture uploaded in part, the texture composed",
         [&](Run& r) {
             // The kept draw has to show the sprite as it was before this upload, although it is
             // composed afterwards. The rows are 4 pixels of 4 bytes, hence the 16.
             const std::vector<uint32_t> px = Pattern(4, 4, 6);
             r.sprite->UploadRect(2, 2, 4, 4, px.data(), 16);
             compose(r);
         }},
        {"the sprite's texture freed, the texture composed", [&](Run& r) { r.sprite.reset(); compose(r); }},
        {"the texture freed", [](Run& r) { r.t.reset(); }},
        {"another texture composed",
         [this](Run& r) {
             // The composition here is of a texture the kept draw does not write, and the sprites
             // must still reach `t`.
             PlainStates();
             Copy(r.other.get(), CopyQuad());
         }},
    };
    for (const auto& [name, use] : uses) {
        Outcome outcome[2];
        bool parked = false;
        for (int keep = 0; keep < 2; ++keep) {
            PlainStates();
            Run r{Target(kW, kH, 0x3C1D2E0Fu), nullptr, Target(kW, kH, 0x51A2B3C4u)};
            // The sprite is made here and not by Target, because it is a plain texture without the
            // render-target usage.
            ASSERT_EQ(device->CreateTexture(16, 16, 0, GpuFormat::A8R8G8B8, &r.sprite), GpuResult::Ok);
            ASSERT_EQ(r.sprite->Upload(Pattern(16, 16, 9).data()), GpuResult::Ok);
            device->SetRenderTarget(0, device->BackBuffer());
            device->Clear(kGpuClearTarget, 0xFF806040u, 1, 0);
            // Blended sprites into the texture, merged into one draw.
            device->SetRenderTarget(0, r.t->Surface());
            device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
            device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
            device->SetRenderState(kGpuRsDestBlend, kGpuBlendInvSrcAlpha);
            device->SetTexture(0, r.sprite.get());
            // The five draws share one texture and one set of states, which lets them merge. Each
            // is 20 pixels wide and 9 further right than the last, so they overlap and their
            // blending order shows.
            for (int k = 0; k < 5; ++k) Draw(CopyQuad(float(k * 9), float(k * 5), float(k * 9 + 20), float(k * 5 + 17), 0xE0FFFFFFu));
            // Without keeping: a change of state draws them first.
            if (keep == 0) device->SetRenderState(kGpuRsFogColor, 0xFF000001u);
            device->SetRenderTarget(0, device->BackBuffer());
            // Asked right after the change of target, before the use can force the draw out. Just
            // the second run counts, as the first has already drawn its sprites.
            parked = parked || (keep == 1 && device->Parked());
            use(r);
            PlainStates();
            Outcome& o = outcome[keep];
            o.back = ReadAll(device->BackBuffer());
            if (r.t) o.texture = ReadAll(r.t->Surface());
            o.other = ReadAll(r.other->Surface());
            o.shown = Presented();
            // Put back so that setting the fog colour is a real change again in the next use. Fog
            // itself is off, so the value does not colour a pixel.
            device->SetRenderState(kGpuRsFogColor, 0);
        }
        EXPECT_TRUE(parked) << name;
        EXPECT_TRUE(outcome[0].back == outcome[1].back) << name << ": back buffer";
        EXPECT_TRUE(outcome[0].shown == outcome[1].shown) << name << ": window";
        EXPECT_TRUE(outcome[0].texture == outcome[1].texture) << name << ": texture";
        EXPECT_TRUE(outcome[0].other == outcome[1].other) << name << ": other target";
    }
}

// A colour clear of every pixel of the back buffer is kept unsent until
// something needs the back buffer's pixels: every later use sees exactly
// what the clear sent at once leaves, and a composition drops it.
TEST_F(GpuComposeTest, AKeptClearOfTheBackBufferLeavesThePixelsOfOneSent) {
    struct Run {
        std::unique_ptr<GpuTexture> t, other;
    };
    const auto translucent = [this](Run&) {
        // The quad blends with the clear's colour, so the clear has to land before it and not
        // after.
        device->SetTexture(0, nullptr);
        device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
        device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
        device->SetRenderState(kGpuRsDestBlend, kGpuBlendInvSrcAlpha);
        Draw(CopyQuad(4, 4, 30, 20, 0x80FF8000u));
    };
    const auto compose = [this](Run& r) {
        PlainStates();
        Copy(r.t.get(), CopyQuad());
    };
    const auto scissored = [this](Run&) {
        // The clear covers just part of the back buffer, so it cannot stand in for the kept one,
        // whose colour must remain outside the scissor.
        device->SetRenderState(kGpuRsScissorTestEnable, 1);
        device->SetScissorRect(GpuRect{3, 5, 40, 30});
        device->Clear(kGpuClearTarget, 0xFF123456u, 1, 0);
        device->SetRenderState(kGpuRsScissorTestEnable, 0);
    };
    const std::vector<std::pair<const char*, std::function<void(Run&)>>> uses = {
        {"nothing", [](Run&) {}},
        {"a translucent draw onto the back buffer", translucent},
        {"a clear of part of the back buffer", scissored},
        {"a clear of the back buffer's depth", [this](Run&) { device->Clear(kGpuClearZBuffer, 0, 0.5f, 0); }},
        {"another clear of every pixel, then a draw",
         [&](Run& r) {
             // The second clear replaces the first entirely, so the draw after it has to blend
             // with 0x80102030 and not with the earlier colour.
             device->Clear(kGpuClearTarget, 0x80102030u, 1, 0);
             translucent(r);
         }},
        {"a copy from the back buffer", [this](Run& r) { device->CopySurfaceRect(device->BackBuffer(), 2, 3, r.other->Surface(), 5, 6, 30, 20); }},
        {"a copy into part of the back buffer",
         [this](Run& r) { device->CopySurfaceRect(r.t->Surface(), 0, 0, device->BackBuffer(), 20, 10, 30, 20); }},
        {"a draw into another target", [this](Run& r) { device->SetRenderTarget(0, r.other->Surface()); Draw(CopyQuad(1, 2, 20, 30, 0xFF00FF00u)); }},
        {"the back buffer and another target both cleared in part",
         [&](Run& r) {
             // With two targets bound the clear goes to both. The kept colour belongs to the back
             // buffer alone and must not appear in `other`.
             device->SetRenderTarget(1, r.other->Surface());
             scissored(r);
             device->SetRenderTarget(1, nullptr);
         }},
        {"the texture composed", compose},
        {"the texture composed, then a draw onto the back buffer", [&](Run& r) { compose(r); translucent(r); }},
        {"the texture composed, then a clear of part of the back buffer", [&](Run& r) { compose(r); scissored(r); }},
    };
    for (const auto& [name, use] : uses) {
        Outcome outcome[2];
        for (int keep = 0; keep < 2; ++keep) {
            device->SetBackClearKeeping(keep == 1);
            PlainStates();
            Run r{Target(kW, kH, 0x3C1D2E0Fu), Target(kW, kH, 0x51A2B3C4u)};
            // Pixels other than the clear's before it.
            device->CopySurfaceRect(r.other->Surface(), 0, 0, device->BackBuffer(), 0, 0, kW, kH);
            device->SetRenderTarget(0, device->BackBuffer());
            // Depth and stencil are cleared in the same call, and the colour part is still
            // expected to be kept.
            device->Clear(kGpuClearTarget | kGpuClearZBuffer | kGpuClearStencil, 0xFF806040u, 1, 0);
            EXPECT_EQ(device->BackClearKept(), keep == 1) << name;
            use(r);
            PlainStates();
            Outcome& o = outcome[keep];
            // Reading the back buffer is one of the things that needs its pixels, so a clear still
            // kept has to be sent by now.
            o.back = ReadAll(device->BackBuffer());
            o.texture = ReadAll(r.t->Surface());
            o.other = ReadAll(r.other->Surface());
            o.shown = Presented();
            // After the reads and the present nothing may be left waiting, or it would wipe the
            // next frame.
            EXPECT_FALSE(device->BackClearKept()) << name;
        }
        device->SetBackClearKeeping(true);
        EXPECT_TRUE(outcome[0].back == outcome[1].back) << name << ": back buffer";
        EXPECT_TRUE(outcome[0].shown == outcome[1].shown) << name << ": window";
        EXPECT_TRUE(outcome[0].texture == outcome[1].texture) << name << ": texture";
        EXPECT_TRUE(outcome[0].other == outcome[1].other) << name << ": other target";
    }
    // The present sends a clear kept to the end of the frame: the window shows its colour.
    device->SetRenderTarget(0, device->BackBuffer());
    device->Clear(kGpuClearTarget, 0xFF2040A0u, 1, 0);
    ASSERT_TRUE(device->BackClearKept());
    // The back buffer is not read or drawn onto after the clear, so the colour can reach the
    // window through the present alone.
    EXPECT_EQ(Presented(), std::vector<uint32_t>(size_t(kW) * kH, 0xFF2040A0u));
}

// A back buffer smaller than the window, scaled up at the present: a clear
// kept to the present, or a composition made there, fills the whole window.
TEST_F(GpuComposeTest, APresentIntoALargerWindowFillsItAfterAKeptClearOrAComposition) {
    // The back buffer becomes 32 x 24 while the window stays 64 x 48, so the present has to scale
    // by two.
    GpuPresentParams p = Params(kW / 2, kH / 2);
    ASSERT_EQ(device->Reset(&p), GpuResult::Ok);
    CopyStates(kW / 2, kH / 2);
    // The guard band keeps the scissor test on even while its state is off.
    device->SetRenderState(kGpuRsScissorTestEnable, 1);
    device->SetScissorRect(GpuRect{0, 0, kW / 2, kH / 2});
    // Differs from Presented in checking that the width read is the window's and not the back
    // buffer's.
    const auto shown = [this] {
        EXPECT_EQ(device->Present(), GpuResult::Ok);
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        EXPECT_EQ(device->ReadPresented(&w, &h, &px), GpuResult::Ok);
        EXPECT_EQ(w, kW);
        for (uint32_t& c : px) c |= 0xFF000000u;
        return px;
    };
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetBackClearKeeping(false);
    // The window is first filled with blue. If the kept green clear then covered just 32 x 24
    // pixels of it, blue would remain in the rest.
    device->Clear(kGpuClearTarget, 0xFF0000FFu, 1, 0);
    shown();
    device->SetBackClearKeeping(true);
    device->Clear(kGpuClearTarget, 0xFF00FF00u, 1, 0);
    ASSERT_TRUE(device->BackClearKept());
    EXPECT_EQ(shown(), std::vector<uint32_t>(size_t(kW) * kH, 0xFF00FF00u));
    // A texture larger than the back buffer, composed: written out at the present.
    std::unique_ptr<GpuTexture> t;
    ASSERT_EQ(device->CreateTexture(kW, kH, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &t), GpuResult::Ok);
    ASSERT_EQ(t->Upload(std::vector<uint32_t>(size_t(kW) * kH, 0xFFFF0000u).data()), GpuResult::Ok);
    // Switched off for the draw so that it counts as a plain whole copy, then on again before the
    // present, which must fill the window in spite of it.
    device->SetRenderState(kGpuRsScissorTestEnable, 0);
    device->SetTexture(0, t.get());
    // CopyQuad divides by kW and kH and not by this smaller back buffer, so the texture size is
    // passed doubled: 64 / 128 gives u = 0.5, which is 32 of the texture's 64 texels for 32
    // pixels.
    Draw(CopyQuad(-0.5f, -0.5f, kW / 2 - 0.5f, kH / 2 - 0.5f, 0xFFFFFFFFu, 0, kW * 2, kH * 2));
    ASSERT_TRUE(device->Composed());
    device->SetRenderState(kGpuRsScissorTestEnable, 1);
    EXPECT_EQ(shown(), std::vector<uint32_t>(size_t(kW) * kH, 0xFFFF0000u));
}

}  // namespace
}  // namespace gputest
