// The software renderer turns each combination of program, blend, alpha test,
// vertex layout and target into machine code the first time a draw meets it:
// milliseconds each, in whatever frame that happens to be. Once, at the end
// of the run's first scene, triangles of no area are drawn in every
// combination the 2-D path makes (on a surface and on the back buffer, our
// programs of one to four textures or none, white or coloured, and each
// script shader of the game), so that later frames meet none new. They
// cover no pixel; every state they touch is put back. Only for a game with
// texture pages in its data file.
#include "runner/graphics/device_warm.h"

#include <iterator>
#include <memory>

#include "platform/gpu/gpu_device.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"

namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex) == 24);

struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16);

// The blend settings a draw can meet: off, then on with each of the runner's
// blend modes (normal, add, max, subtract).
constexpr uint32_t kBlends[][2] = {{0, 0}, {5, 6}, {5, 2}, {5, 4}, {1, 4}};

void SetState(uint32_t id, uint32_t value) { g_GPUState.SetRenderState(id, value); }

// One degenerate triangle each with `textures` textures in a row: the device
// draws consecutive triangle lists of different textures as one, of that
// many textures.
int DrawNothing(GpuDevice* d, GpuTexture* const* textures, int count, bool white) {
    const uint32_t colour = white ? 0xFFFFFFFFu : 0x80FFFFFFu;
    if (count == 0) {
        const ColourVertex v[3] = {{0, 0, 0, colour}, {0, 0, 0, colour}, {0, 0, 0, colour}};
        d->SetTexture(0, nullptr);
        d->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse);
        d->DrawPrimitiveUP(kGpuTriangleList, 1, v, sizeof(ColourVertex));
        d->DrawPrimitiveUP(kGpuTriangleFan, 1, v, sizeof(ColourVertex));
        return 2;
    }
    const Vertex v[3] = {{0, 0, 0, colour, 0, 0}, {0, 0, 0, colour, 0, 0}, {0, 0, 0, colour, 0, 0}};
    d->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    for (int i = 0; i < count; ++i) {
        d->SetTexture(0, textures[i]);
        d->DrawPrimitiveUP(kGpuTriangleList, 1, v, sizeof(Vertex));
    }
    // A fan is never merged: it first draws the lists kept, then itself
    // through the plain layout of one texture.
    d->SetTexture(0, textures[0]);
    d->DrawPrimitiveUP(kGpuTriangleFan, 1, v, sizeof(Vertex));
    return count + 1;
}

int WarmTarget(GpuDevice* d, GpuTexture* const* textures) {
    int draws = 0;
    for (const auto& blend : kBlends) {
        SetState(kStBlendEnable, blend[0] ? 1 : 0);
        if (blend[0]) GR_State_SetBlendModeExt(blend[0], blend[1]);
        for (uint32_t alphaTest : {0u, 1u}) {
            SetState(kStAlphaTest, alphaTest);
            g_GPUState.Apply();
            d->SetShader(nullptr);
            for (int count = 0; count <= kGpuMergedTextures; ++count) {
                for (bool white : {true, false}) draws += DrawNothing(d, textures, count, white);
            }
            for (const auto& shader : g_Shaders.table) {
                if (!shader || shader->failed || !shader->device || !shader->device->shader) continue;
                d->SetShader(shader->device->shader.get());
                draws += DrawNothing(d, textures, 1, false);
            }
            d->SetShader(nullptr);
        }
    }
    return draws;
}

}  // namespace

int GR_D3D_WarmStates() {
    GpuDevice* d = g_D3D.device.get();
    // A new device (a new context) compiles anew.
    if (!d || g_D3D.statesWarmed || d->Recording()) return 0;
    // A game without texture pages draws too little to be worth it.
    if (GR_Texture_DataFilePages() == 0) return 0;
    g_D3D.statesWarmed = true;
    GpuSurface* const drawnOn = d->GetRenderTarget(0);
    if (!drawnOn) return 0;
    std::unique_ptr<GpuTexture> target, textures[kGpuMergedTextures];
    // Sides a power of two, as every texture the runner makes.
    if (d->CreateTexture(16, 16, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target) != GpuResult::Ok) return 0;
    GpuTexture* sampled[kGpuMergedTextures];
    for (int i = 0; i < kGpuMergedTextures; ++i) {
        if (d->CreateTexture(4, 4, 0, GpuFormat::A8R8G8B8, &textures[i]) != GpuResult::Ok) return 0;
        sampled[i] = textures[i].get();
    }
    constexpr uint32_t kTouched[] = {kStBlendEnable, kStSrcBlend, kStDestBlend, kStSrcBlendAlpha, kStDestBlendAlpha, kStAlphaTest};
    uint32_t kept[std::size(kTouched)];
    for (size_t i = 0; i < std::size(kTouched); ++i) kept[i] = g_GPUState.GetRenderState(kTouched[i]);
    const GpuViewport viewport = d->GetViewport();
    GpuTexture* const texture = d->GetTexture(0);
    GpuShader* const shader = d->GetShader();
    const uint32_t fvf = d->GetFVF();
    int draws = 0;
    for (GpuSurface* on : {target->Surface(), drawnOn}) {
        d->SetRenderTarget(0, on);
        draws += WarmTarget(d, sampled);
    }
    d->SetRenderTarget(0, drawnOn);
    d->SetViewport(viewport);
    d->SetTexture(0, texture);
    d->SetShader(shader);
    d->SetFVF(fvf);
    for (size_t i = 0; i < std::size(kTouched); ++i) g_GPUState.SetRenderState(kTouched[i], kept[i]);
    g_GPUState.Apply();
    return draws;
}
