// The render-state cache: every render and sampler state the runner sets goes
// here and reaches the device only when the vertex batch is flushed.
//
// Invariant: bit i of the render dirty mask is set exactly when wanted[i] and
// device[i] differ or a full re-send was asked (construction, MarkAllDirty);
// likewise for the samplers; the combined mask is their OR, so a nonzero
// combined mask means a change is pending. Stack entries 0 .. depth - 1 hold
// saved wanted values; depth stays within 0 .. 32.
#pragma once

#include <cstdint>

constexpr uint32_t kGpuStateRenderIds = 36;
constexpr uint32_t kGpuStateSamplers = 32;  // 8 stages x 4 states
constexpr int kGpuStateStackSize = 32;

class CGPUState {
public:
    CGPUState();
    // Construction again (device initialisation, game restart): render defaults
    // everywhere and all dirty; device sampler values 0 and stage 0's wanted
    // values 0, the other stages' wanted values and the sampler mask as they were.
    void Construct();
    void SetRenderState(uint32_t id, uint32_t value);
    void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
    uint32_t GetRenderState(uint32_t id) const;
    uint32_t GetSamplerState(uint32_t stage, uint32_t state) const;
    void Push();
    void Pop();
    // Sends the dirty states in id order, then the dirty samplers.
    void Apply();
    void MarkAllDirty();
    // The wanted values of ids 1 to 35 as little-endian words; returns 35.
    int WriteRenderStates(uint8_t* out140) const;
    uint64_t PendingMask() const { return m_dirty; }
    int StackDepth() const { return m_depth; }

private:
    void UpdateCombined() { m_dirty = m_renderDirty | m_samplerDirty; }
    uint64_t m_renderDirty = 0;
    uint64_t m_samplerDirty = 0;
    uint32_t m_deviceRender[kGpuStateRenderIds] = {};
    uint32_t m_deviceSampler[kGpuStateSamplers] = {};
    uint32_t m_wantedRender[kGpuStateRenderIds] = {};
    uint32_t m_wantedSampler[kGpuStateSamplers] = {};
    uint64_t m_dirty = 0;
    struct Entry {
        uint32_t render[kGpuStateRenderIds];
        uint32_t sampler[kGpuStateSamplers];
    };
    Entry m_stack[kGpuStateStackSize] = {};
    int m_depth = 0;
};

extern CGPUState g_GPUState;

// Settings kept beside the cache.
struct GR_StateSettings {
    bool filter[8] = {true, true, true, true, true, true, true, true};
    bool repeat[8] = {};
    bool fogOn = false;
    uint32_t fogColour = 0;  // ARGB
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool hidden = true;
    bool perspective = true;
    bool mode3D = false;          // 3D mode is on (set by the 3D layer)
    bool orthographic = true;     // the kind of the current projection
    float nearPlane = 1.0f, farPlane = 32000.0f;
};
extern GR_StateSettings g_StateSettings;

// Render-state ids of the cache.
enum : uint32_t {
    kStZTest = 1, kStFillMode = 2, kStShadeMode = 3, kStZWrite = 4, kStAlphaTest = 5, kStSrcBlend = 6,
    kStDestBlend = 7, kStCullMode = 8, kStZFunc = 9, kStAlphaRef = 10, kStAlphaFunc = 11, kStBlendEnable = 12,
    kStFogEnable = 13, kStFogColour = 15, kStFogTableMode = 16, kStFogStart = 17, kStFogEnd = 18,
    kStRangeFog = 20, kStLighting = 21, kStFogVertexMode = 23, kStColourWrite = 24, kStSepAlphaEnable = 33,
    kStSrcBlendAlpha = 34, kStDestBlendAlpha = 35,
};

// Device writers: the cache's ids and values translated for the device.
void GR_D3D_SetRenderStateById(uint32_t id, uint32_t value);
void GR_D3D_SetSamplerStateById(uint32_t stage, uint32_t state, uint32_t value);
void GR_D3D_EnableNormalizeNormals();

// Named setters.
void GR_State_SetBlendMode(int mode);
void GR_State_SetBlendModeExt(uint32_t src, uint32_t dest);
void GR_State_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_State_SetCulling(bool on);
void GR_State_SetHidden(bool on);
void GR_State_SetLighting(bool on);
void GR_State_SetShading(bool smooth);
void GR_State_SetZWriteEnable(bool on);
void GR_State_SetAlphaTest(bool on);
bool GR_State_GetAlphaTest();
void GR_State_SetAlphaRef(uint32_t value);
uint32_t GR_State_GetAlphaRef();
// start and end are taken as 16-bit signed integers; colour is a script colour.
void GR_State_SetFog(bool on, uint32_t colour, int start, int end);
void GR_State_ApplyFogRange();
void GR_State_SetTexFilter(bool on);
void GR_State_SetTexFilterExt(int stage, bool on);
void GR_State_SetTexRepeat(bool on);
void GR_State_SetTexRepeatExt(int stage, bool on);
bool GR_State_GetTexFilter();
bool GR_State_GetTexRepeat();
void GR_State_SetTexBlending(bool on);
void GR_3D_SetPerspective(bool on);
// The gpu_ builtins (version-2 model), draw_flush and draw_texture_flush.
void GR_State_RegisterBuiltins();

// Script colour 0x00BBGGRR to ARGB with the given alpha.
inline uint32_t GR_ColourToArgb(uint32_t colour, uint32_t alpha) {
    return (alpha << 24) | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}
