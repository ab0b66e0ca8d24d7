// The render-state cache, its device writers and the named setters.
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_record.h"

#include <cstring>

#include "runner/core/console.h"
#include "runner/graphics/device.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/shader.h"

// Keeps the render and sampler states the runner wants beside those last written to the device,
// and sends only the differences. Setters change the wanted copy and a dirty bit; Apply then
// writes the dirty states, translating the runner's values to device constants. Push and Pop save
// and restore the wanted copy alone, so a balanced pair with no Apply between costs no device
// calls. g_StateSettings holds choices that the cache cannot express, such as hidden-surface
// removal outside 3D mode, and the restore after a device reset rebuilds states from it.
CGPUState g_GPUState;
GR_StateSettings g_StateSettings;

namespace {

// One bit per state id in a 64-bit mask, so the number of ids must stay below 64.
constexpr uint64_t kAllRender = (uint64_t(1) << kGpuStateRenderIds) - 1;
constexpr uint64_t kAllSamplers = (uint64_t(1) << kGpuStateSamplers) - 1;

uint32_t FloatBits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Indexed by state id, so the order is fixed. Some entries count on the fallbacks below: 8 at id
// 29 passes through Comparison and becomes kGpuCmpAlways.
const uint32_t kDefaults[kGpuStateRenderIds] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0 /* 0.0f */, 0x3F800000u /* 1.0f */, 0,
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};

// Anything outside 2 to 17 becomes kGpuBlendZero, and so does 1, which mode 3 uses as its source
// factor.
uint32_t BlendFactor(uint32_t v) { return (v >= 2 && v <= 17) ? v : kGpuBlendZero; }
uint32_t Comparison(uint32_t v) { return (v >= 1 && v <= 7) ? v : kGpuCmpAlways; }
uint32_t StencilOp(uint32_t v) { return (v >= 2 && v <= 8) ? v : kGpuStencilOpKeep; }
// Values above 2 mean linear fog; GR_State_SetFog passes 3 for it.
uint32_t FogMode(uint32_t v) { return v <= 2 ? v : kGpuFogLinear; }

}  // namespace

CGPUState::CGPUState() { Construct(); }

void CGPUState::Construct() {
    std::memcpy(m_deviceRender, kDefaults, sizeof kDefaults);
    std::memcpy(m_wantedRender, kDefaults, sizeof kDefaults);
    // Both copies hold the defaults, yet every render state is marked dirty, because the real
    // device may hold something else. The first Apply writes them all.
    m_renderDirty = kAllRender;
    m_depth = 0;
    std::memset(m_deviceSampler, 0, sizeof m_deviceSampler);
    for (uint32_t s = 0; s < 4; ++s) m_wantedSampler[s] = 0;
    UpdateCombined();
}

void CGPUState::SetRenderState(uint32_t id, uint32_t value) {
    if (id >= kGpuStateRenderIds || m_wantedRender[id] == value) return;
    m_wantedRender[id] = value;
    const uint64_t bit = uint64_t(1) << id;
    // Compared with the device copy, not the previous wanted value: if the device holds 1, setting
    // 0 and then 1 again clears the bit and nothing is written.
    if (value != m_deviceRender[id]) m_renderDirty |= bit;
    else m_renderDirty &= ~bit;
    UpdateCombined();
}

void CGPUState::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= 8 || state >= 4) return;
    // Four states per stage: stage 2, state 1 is entry and bit 9.
    const uint32_t i = stage * 4 + state;
    if (m_wantedSampler[i] == value) return;
    m_wantedSampler[i] = value;
    const uint64_t bit = uint64_t(1) << i;
    if (value != m_deviceSampler[i]) m_samplerDirty |= bit;
    else m_samplerDirty &= ~bit;
    UpdateCombined();
}

// Returns the wanted value, which the device may not have received yet. An unknown id gives 0.
uint32_t CGPUState::GetRenderState(uint32_t id) const { return id < kGpuStateRenderIds ? m_wantedRender[id] : 0; }

uint32_t CGPUState::GetSamplerState(uint32_t stage, uint32_t state) const {
    return (stage < 8 && state < 4) ? m_wantedSampler[stage * 4 + state] : 0;
}

void CGPUState::Push() {
    // A full stack reports the problem and saves nothing.
    if (m_depth >= kGpuStateStackSize) {
        dbg_csol->Output("GPU state stack has run out of space\n");
        return;
    }
    std::memcpy(m_stack[m_depth].render, m_wantedRender, sizeof m_wantedRender);
    std::memcpy(m_stack[m_depth].sampler, m_wantedSampler, sizeof m_wantedSampler);
    ++m_depth;
}

void CGPUState::Pop() {
    if (m_depth > 0) {
        --m_depth;
    } else {
        dbg_csol->Output("Attempting to drop below bottom of GPU state stack\n");
    }
    const Entry& e = m_stack[m_depth];
    // Goes through the setters so that the dirty bits follow; the device sees the restored values
    // at the next Apply.
    for (uint32_t id = 0; id < kGpuStateRenderIds; ++id) SetRenderState(id, e.render[id]);
    for (uint32_t i = 0; i < kGpuStateSamplers; ++i) SetSamplerState(i / 4, i % 4, e.sampler[i]);
}

void CGPUState::Apply() {
    // The mask does not change inside the loop; the test on it skips the whole scan when nothing
    // is dirty.
    for (uint32_t id = 0; id < kGpuStateRenderIds && m_renderDirty; ++id) {
        if (!(m_renderDirty & (uint64_t(1) << id))) continue;
        GR_D3D_SetRenderStateById(id, m_wantedRender[id]);
        // Recorded as written even if there was no device to take it, so a new device needs
        // MarkAllDirty.
        m_deviceRender[id] = m_wantedRender[id];
    }
    for (uint32_t i = 0; i < kGpuStateSamplers && m_samplerDirty; ++i) {
        if (!(m_samplerDirty & (uint64_t(1) << i))) continue;
        GR_D3D_SetSamplerStateById(i / 4, i % 4, m_wantedSampler[i]);
        m_deviceSampler[i] = m_wantedSampler[i];
    }
    m_renderDirty = m_samplerDirty = 0;
    UpdateCombined();
}

// For a device whose states no longer match the cache, as after a reset. It applies at once
// instead of waiting for the next draw.
void CGPUState::MarkAllDirty() {
    m_renderDirty = kAllRender;
    m_samplerDirty = kAllSamplers;
    UpdateCombined();
    Apply();
}

// Writes the wanted values as little-endian 32-bit words. Id 0 is left out, so id 1 stands at
// offset 0 and id 35 at offset 136; the buffer needs 140 bytes for the 35 values whose count is
// returned.
int CGPUState::WriteRenderStates(uint8_t* out) const {
    for (uint32_t id = 1; id < kGpuStateRenderIds; ++id) {
        const uint32_t v = m_wantedRender[id];
        uint8_t* p = out + (id - 1) * 4;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    return 35;
}

// Writes straight to the device, past the cache. Apply calls it and then updates the device copy;
// another caller would leave that copy out of step.
void GR_D3D_SetRenderStateById(uint32_t id, uint32_t v) {
    GpuDevice* d = g_D3D.device.get();
    if (!d) return;
    switch (id) {
        case kStZTest: d->SetRenderState(kGpuRsZEnable, v); break;
        case kStFillMode: d->SetRenderState(kGpuRsFillMode, v == 1 ? kGpuFillPoint : v == 2 ? kGpuFillWireframe : kGpuFillSolid); break;
        case kStShadeMode: d->SetRenderState(kGpuRsShadeMode, v == 1 ? 1 : 2); break;
        case kStZWrite: d->SetRenderState(kGpuRsZWriteEnable, v); break;
        case kStAlphaTest: d->SetRenderState(kGpuRsAlphaTestEnable, v); break;
        case kStSrcBlend: d->SetRenderState(kGpuRsSrcBlend, BlendFactor(v)); break;
        case kStDestBlend: d->SetRenderState(kGpuRsDestBlend, BlendFactor(v)); break;
        case kStCullMode: d->SetRenderState(kGpuRsCullMode, v == 1 ? kGpuCullCW : v == 2 ? kGpuCullCCW : kGpuCullNone); break;
        case kStZFunc: d->SetRenderState(kGpuRsZFunc, Comparison(v)); break;
        case kStAlphaRef: d->SetRenderState(kGpuRsAlphaRef, v); break;
        case kStAlphaFunc: d->SetRenderState(kGpuRsAlphaFunc, Comparison(v)); break;
        case kStBlendEnable: d->SetRenderState(kGpuRsAlphaBlendEnable, v); break;
        case kStFogEnable: d->SetRenderState(kGpuRsFogEnable, v); break;
        case kStFogColour: d->SetRenderState(kGpuRsFogColor, v); break;
        case kStFogTableMode: d->SetRenderState(kGpuRsFogTableMode, FogMode(v)); break;
        case kStFogStart: d->SetRenderState(kGpuRsFogStart, v); break;
        case kStFogEnd: d->SetRenderState(kGpuRsFogEnd, v); break;
        case kStRangeFog: d->SetRenderState(kGpuRsRangeFogEnable, v); break;
        case kStLighting: d->SetRenderState(kGpuRsLighting, v); break;
        case kStFogVertexMode: d->SetRenderState(kGpuRsFogVertexMode, FogMode(v)); break;
        // Only the four channel bits reach the device.
        case kStColourWrite: d->SetRenderState(kGpuRsColorWriteEnable, v & 0xF); break;
        case 25: d->SetRenderState(kGpuRsStencilEnable, v); break;
        case 26: d->SetRenderState(kGpuRsStencilFail, StencilOp(v)); break;
        case 27: d->SetRenderState(kGpuRsStencilZFail, StencilOp(v)); break;
        case 28: d->SetRenderState(kGpuRsStencilPass, StencilOp(v)); break;
        case 29: d->SetRenderState(kGpuRsStencilFunc, Comparison(v)); break;
        case 30: d->SetRenderState(kGpuRsStencilRef, v); break;
        case 31: d->SetRenderState(kGpuRsStencilMask, v); break;
        case 32: d->SetRenderState(kGpuRsStencilWriteMask, v); break;
        default: break;  // held for scripts only: 0, 14, 19, 22, 33 to 35
    }
}

void GR_D3D_SetSamplerStateById(uint32_t stage, uint32_t state, uint32_t value) {
    GpuDevice* d = g_D3D.device.get();
    if (!d || stage > 7 || state > 3) return;
    static const uint32_t kState[4] = {kGpuSampMagFilter, kGpuSampMinFilter, kGpuSampAddressU, kGpuSampAddressV};
    // In both pairs 0 is the switched-on case: linear filtering or wrapping. Any other value gives
    // point filtering or clamping.
    const uint32_t v = state < 2 ? uint32_t(value ? kGpuTexfPoint : kGpuTexfLinear) : uint32_t(value ? kGpuAddressClamp : kGpuAddressWrap);
    d->SetSamplerState(stage, kState[state], v);
}

// This state has no id in the cache, so MarkAllDirty cannot bring it back and the restore after a
// reset calls this directly.
void GR_D3D_EnableNormalizeNormals() {
    if (g_D3D.device) g_D3D.device->SetRenderState(kGpuRsNormalizeNormals, 1);
}

void GR_State_SetBlendMode(int mode) {
    switch (mode) {
        case 1: GR_State_SetBlendModeExt(5, 2); break;
        case 2: GR_State_SetBlendModeExt(5, 4); break;
        case 3: GR_State_SetBlendModeExt(1, 4); break;
        default: GR_State_SetBlendModeExt(5, 6); break;
    }
}

// The alpha factors follow the colour factors; F_GetBlendMode reports a mode only while they are
// equal.
void GR_State_SetBlendModeExt(uint32_t src, uint32_t dest) {
    g_GPUState.SetRenderState(kStSrcBlend, src);
    g_GPUState.SetRenderState(kStDestBlend, dest);
    g_GPUState.SetRenderState(kStSrcBlendAlpha, src);
    g_GPUState.SetRenderState(kStDestBlendAlpha, dest);
}

void GR_State_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    g_GPUState.SetRenderState(kStColourWrite, (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u));
}

void GR_State_SetCulling(bool on) { g_GPUState.SetRenderState(kStCullMode, on ? 2 : 0); }

void GR_State_SetHidden(bool on) {
    g_StateSettings.hidden = on;
    // The depth test needs 3D mode as well. The choice is stored either way, so it can be applied
    // again later.
    g_GPUState.SetRenderState(kStZTest, g_StateSettings.mode3D && on ? 1 : 0);
}

void GR_State_SetLighting(bool on) { g_GPUState.SetRenderState(kStLighting, on ? 1 : 0); }
void GR_State_SetShading(bool smooth) { g_GPUState.SetRenderState(kStShadeMode, smooth ? 2 : 1); }
void GR_State_SetZWriteEnable(bool on) { g_GPUState.SetRenderState(kStZWrite, on ? 1 : 0); }

void GR_State_SetAlphaTest(bool on) {
    if (g_D3D.device) g_GPUState.SetRenderState(kStAlphaTest, on ? 1 : 0);
}
bool GR_State_GetAlphaTest() { return g_GPUState.GetRenderState(kStAlphaTest) != 0; }
void GR_State_SetAlphaRef(uint32_t value) { g_GPUState.SetRenderState(kStAlphaRef, value); }
uint32_t GR_State_GetAlphaRef() { return g_GPUState.GetRenderState(kStAlphaRef); }

void GR_State_SetFog(bool on, uint32_t colour, int start, int end) {
    GR_StateSettings& s = g_StateSettings;
    s.fogOn = on;
    s.fogColour = GR_ColourToArgb(colour, 255);
    // The range is kept as signed 16-bit whole numbers.
    s.fogStart = float(int16_t(start));
    s.fogEnd = float(int16_t(end));
    const int support = GR_D3D_GetFogSupport();
    // Without fog support a request to switch on ends in the off branch, and fogOn records false.
    if (on && support != 0) {
        g_GPUState.SetRenderState(kStFogEnable, 1);
        // Support of 1 uses table fog; any other nonzero value uses vertex fog measured by range.
        if (support == 1) {
            g_GPUState.SetRenderState(kStFogTableMode, 3);
        } else {
            g_GPUState.SetRenderState(kStFogVertexMode, 3);
            g_GPUState.SetRenderState(kStRangeFog, 1);
        }
        g_GPUState.SetRenderState(kStFogColour, s.fogColour);
        GR_State_ApplyFogRange();
        return;
    }
    s.fogOn = false;
    g_GPUState.SetRenderState(kStFogEnable, 0);
}

// Kept apart from GR_State_SetFog because the result also depends on the projection settings. An
// orthographic view needs the range as a fraction of the depth range: with planes at 0 and 1000,
// fog from 250 to 500 becomes 0.25 to 0.5.
void GR_State_ApplyFogRange() {
    const GR_StateSettings& s = g_StateSettings;
    float start = s.fogStart, end = s.fogEnd;
    if (s.orthographic) {
        const double range = double(s.farPlane) - double(s.nearPlane);
        start = float((double(s.fogStart) - s.nearPlane) / range);
        end = float((double(s.fogEnd) - s.nearPlane) / range);
    }
    g_GPUState.SetRenderState(kStFogStart, FloatBits(start));
    g_GPUState.SetRenderState(kStFogEnd, FloatBits(end));
}

// Updates the stored setting and the cache together. The gpu_ builtins write only the cache, so
// GR_State_GetTexFilter does not see their changes.
void GR_State_SetTexFilterExt(int stage, bool on) {
    if (stage < 0 || stage > 7) return;
    g_StateSettings.filter[stage] = on;
    g_GPUState.SetSamplerState(uint32_t(stage), 0, on ? 0 : 1);
    g_GPUState.SetSamplerState(uint32_t(stage), 1, on ? 0 : 1);
}

void GR_State_SetTexFilter(bool on) {
    for (int stage = 0; stage < 8; ++stage) GR_State_SetTexFilterExt(stage, on);
}

void GR_State_SetTexRepeatExt(int stage, bool on) {
    if (stage < 0 || stage > 7) return;
    g_StateSettings.repeat[stage] = on;
    g_GPUState.SetSamplerState(uint32_t(stage), 2, on ? 0 : 1);
    g_GPUState.SetSamplerState(uint32_t(stage), 3, on ? 0 : 1);
}

void GR_State_SetTexRepeat(bool on) {
    for (int stage = 0; stage < 8; ++stage) GR_State_SetTexRepeatExt(stage, on);
}

bool GR_State_GetTexFilter() { return g_StateSettings.filter[0]; }
bool GR_State_GetTexRepeat() { return g_StateSettings.repeat[0]; }

void GR_State_SetTexBlending(bool on) {
    // Queued geometry must be drawn under the old blending, because the change bypasses the cache.
    GraphicsFlush();
    GR_D3D_SetTextureBlending(on);
}

void GR_3D_SetPerspective(bool on) { g_StateSettings.perspective = on; }

void GR_State_Construct() {
    g_GPUState.Construct();
    g_StateSettings = GR_StateSettings();
}

// Rebuilds the state after a reset from the stored settings. Most calls here only fill the cache,
// so MarkAllDirty has to come last to send everything to the device.
void GR_State_RestoreAfterReset() {
    if (!g_D3D.device) return;
    g_Shaders.baseStage = 0;
    GR_D3D_EnableNormalizeNormals();
    g_GPUState.SetRenderState(kStBlendEnable, 1);
    GR_State_SetHidden(g_StateSettings.hidden);
    const GR_StateSettings s = g_StateSettings;
    // The stored fog again: colour back to a script colour for the setter.
    const uint32_t c = s.fogColour;
    // Swaps red and blue back, since the setter swaps them again: a stored 0xFFFF0000 is passed as
    // 0x0000FF. Passing the stored value would exchange the two on every reset.
    GR_State_SetFog(s.fogOn, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF), int(s.fogStart), int(s.fogEnd));
    g_D3D.device->SetTexture(0, nullptr);
    GR_State_SetTexFilter(g_D3D.interpolate);
    GraphicsFlush();
    GR_State_SetTexBlending(true);
    // The setting of stage 0 is given to all eight stages.
    GR_State_SetTexRepeat(g_StateSettings.repeat[0]);
    g_GPUState.MarkAllDirty();
}
