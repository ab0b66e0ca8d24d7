// The back buffer taking a render-target texture's pixels in place of a draw
// that would copy them whole, and the texture getting them back when needed.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

bool GpuDevice::CopiesWhole(const GpuTexture* texture, const uint8_t* vertices, uint32_t count, uint32_t stride) {
    const GpuSurface& b = m_backBuffer;
    const GpuSurface& t = texture->m_surface;
    if (!m_gl || m_lost || !m_caps.upperLeftOrigin || count != 6 || stride < 24) return false;
    if (m_targets[0] != &m_backBuffer || m_targets[1] || m_targets[2] || m_targets[3]) return false;
    if (!b.m_valid || !b.m_texture || b.m_samples != 0) return false;
    if (texture->m_device != this || !t.m_valid || !t.m_texture || !(texture->m_usage & kGpuUsageRenderTarget) ||
        t.m_format != GpuFormat::A8R8G8B8 || t.m_width < b.m_width || t.m_height < b.m_height) {
        return false;
    }
    // Our shader, writing the texel as it is: nothing blended, tested, fogged,
    // lit, masked or culled, and every pixel filled.
    const uint32_t* s = m_states;
    if (m_userShader || s[kGpuRsAlphaBlendEnable] || s[kGpuRsAlphaTestEnable] || s[kGpuRsZEnable] ||
        s[kGpuRsStencilEnable] || s[kGpuRsFogEnable] || s[kGpuRsLighting] || s[kGpuRsFillMode] != 3 ||
        (s[kGpuRsColorWriteEnable] & 0xF) != 0xF || s[kGpuRsCullMode] != kGpuCullNone) {
        return false;
    }
    const GpuViewport& v = m_viewport;
    if (v.x != 0 || v.y != 0 || v.width != b.m_width || v.height != b.m_height) return false;
    const GpuRect& sc = m_scissor;
    if (s[kGpuRsScissorTestEnable] && (sc.left > 0 || sc.top > 0 || sc.right < b.m_width || sc.bottom < b.m_height)) {
        return false;
    }
    if (m_shaderDirty) ComputeShaderState();
    if (!(m_programKey & GpuProgram::kFlatW)) return false;
    // Each vertex on a corner of the target, its texel the same point of the
    // texture (well under the 1/256 of a texel a filter weight resolves), its
    // depth inside the clip range, and opaque white. A texture larger than
    // the target is copied from its top left.
    constexpr double kEpsilon = 1.0 / 1024;
    const float* m = m_shaderMatrix;
    const double W = b.m_width, H = b.m_height, k = m_guard, TW = t.m_width, TH = t.m_height;
    const double x0 = -(k - 1) * (v.width / 2), y0 = -(k - 1) * (v.height / 2);
    int corners[6];
    for (uint32_t i = 0; i < 6; ++i) {
        const uint8_t* at = vertices + size_t(i) * stride;
        float p[3], uv[2];
        uint32_t colour;
        std::memcpy(p, at, 12);
        std::memcpy(&colour, at + 12, 4);
        std::memcpy(uv, at + 16, 8);
        if (colour != 0xFFFFFFFFu) return false;
        const double cx = double(m[0]) * p[0] + double(m[4]) * p[1] + double(m[8]) * p[2] + m[12];
        const double cy = double(m[1]) * p[0] + double(m[5]) * p[1] + double(m[9]) * p[2] + m[13];
        const double cz = double(m[2]) * p[0] + double(m[6]) * p[1] + double(m[10]) * p[2] + m[14];
        // Rows from the top of memory: the upper-left clip origin turns y over.
        const double x = x0 + (cx + 1) * v.width * k / 2, y = y0 + (1 - cy) * v.height * k / 2;
        if (!(cz >= 0 && cz <= 1)) return false;
        if (!(std::fabs(x - double(uv[0]) * TW) < kEpsilon) || !(std::fabs(y - double(uv[1]) * TH) < kEpsilon)) return false;
        const bool right = std::fabs(x - W) < kEpsilon, bottom = std::fabs(y - H) < kEpsilon;
        if (!right && !(std::fabs(x) < kEpsilon)) return false;
        if (!bottom && !(std::fabs(y) < kEpsilon)) return false;
        corners[i] = (right ? 1 : 0) | (bottom ? 2 : 0);
    }
    // Two triangles of three corners each, split along one diagonal: each
    // leaves out the corner opposite the one the other leaves out.
    int missing[2];
    for (int tri = 0; tri < 2; ++tri) {
        const int* c = corners + tri * 3;
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return false;
        missing[tri] = 6 - c[0] - c[1] - c[2];
    }
    return (missing[0] ^ missing[1]) == 3;
}

GpuResult GpuDevice::LendToBackBuffer(GpuTexture* texture, const void* vertices, uint32_t count, uint32_t stride) {
    if (!texture || !vertices) return GpuResult::InvalidCall;
    // A kept draw into the texture goes with its storage; any other is drawn first.
    if (m_parked.targets[0] != &texture->m_surface) ReplayParked();
    FlushMerged();
    if (!CopiesWhole(texture, static_cast<const uint8_t*>(vertices), count, stride)) return GpuResult::NotAvailable;
    Reclaim();
    GpuSurface& t = texture->m_surface;
    const GpuSurface& b = m_backBuffer;
    if (m_backStoreWidth != t.m_width || m_backStoreHeight != t.m_height) {
        // The texture takes storage of its own size, cleared; what the back
        // buffer's held is replaced whole by the texture's pixels.
        const GlFunctions& gl = *m_gl;
        DropFramebuffers(&m_backBuffer);
        gl.glDeleteTextures(1, &m_backBuffer.m_texture);
        m_backBuffer.m_texture = 0;
        GpuSurface fresh;
        fresh.m_width = t.m_width;
        fresh.m_height = t.m_height;
        gl.glGenTextures(1, &fresh.m_texture);
        gl.glBindTexture(GL_TEXTURE_2D, fresh.m_texture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.m_width, t.m_height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        ClearNewTarget(&fresh);
        m_backBuffer.m_texture = fresh.m_texture;
        m_backStoreWidth = t.m_width;
        m_backStoreHeight = t.m_height;
        m_backPadClear = true;
    }
    // The texture beyond the back buffer's rectangle is known to be 0 when
    // nothing was written there.
    const GpuRect& w = t.m_written;
    const bool padZero = w.right <= w.left || w.bottom <= w.top ||
                         (w.left >= 0 && w.top >= 0 && w.right <= b.m_width && w.bottom <= b.m_height);
    m_lentPadSame = padZero && m_backPadClear;
    m_backPadClear = padZero;
    // Framebuffers name their storage: those of either surface go.
    DropFramebuffers(&m_backBuffer);
    DropFramebuffers(&t);
    std::swap(m_backBuffer.m_texture, t.m_texture);
    m_lent = &t;
    BindTargets();
    return GpuResult::Ok;
}

void GpuDevice::Reclaim() {
    GpuSurface* t = m_lent;
    if (!t) return;
    ReplayParked();
    m_lent = nullptr;
    FlushMerged();
    // All of the storage, beyond the back buffer's size too.
    BlitRect(&m_backBuffer, 0, 0, t, 0, 0, t->m_width, t->m_height);
}

void GpuDevice::ReclaimForDraw(uint32_t fvf) {
    ReplayParked();
    if (!m_lent) return;
    bool touches = false;
    for (const GpuSurface* s : m_targets) touches = touches || s == &m_backBuffer || s == m_lent;
    // Our shader reads stage 0 alone, and only with texture coordinates.
    const uint32_t stages = m_userShader ? uint32_t(kGpuSamplerStages) : (fvf & kGpuFvfTex1) ? 1u : 0u;
    for (uint32_t i = 0; i < stages; ++i) touches = touches || (m_stageTextures[i] && &m_stageTextures[i]->m_surface == m_lent);
    if (touches) Reclaim();
}

void GpuDevice::ReclaimForClear(const GpuRect& r) {
    bool back = false, lent = false;
    for (const GpuSurface* s : m_targets) {
        back = back || s == &m_backBuffer;
        lent = lent || s == m_lent;
    }
    if (!back && !lent) return;
    // The texture's storage differs from its pixels only within the back
    // buffer's rectangle, or anywhere.
    const GpuRect d = m_lentPadSame ? GpuRect{0, 0, m_backBuffer.m_width, m_backBuffer.m_height}
                                    : GpuRect{0, 0, m_lent->m_width, m_lent->m_height};
    if (back || r.left > d.left || r.top > d.top || r.right < d.right || r.bottom < d.bottom) {
        Reclaim();
    } else {
        m_lent = nullptr;  // every pixel that differed is replaced
    }
}

void GpuDevice::BackPadWritten(const GpuRect& r) {
    const GpuSurface& b = m_backBuffer;
    if (!m_backPadClear || std::find(std::begin(m_targets), std::end(m_targets), &b) == std::end(m_targets)) return;
    if (r.left < 0 || r.top < 0 || r.right > b.m_width || r.bottom > b.m_height) m_backPadClear = false;
}

// The merged draw kept for a texture target, with every state it is drawn
// with, and the same for the device, swapped.
void GpuDevice::SwapDrawState(ParkedDraw& p) {
    std::swap(m_merged, p.vertices);
    std::swap(m_mergedVertices, p.count);
    std::swap(m_mergedTextures, p.textures);
    std::swap(m_mergedTextureCount, p.textureCount);
    std::swap(m_mergedLarge, p.large);
    std::swap(m_mergedWhite, p.white);
    std::swap(m_mergedExact, p.exact);
    std::swap(m_states, p.states);
    std::swap(m_samplers, p.samplers);
    std::swap(m_colourOp, p.colourOp);
    std::swap(m_alphaOp, p.alphaOp);
    std::swap(m_world, p.world);
    std::swap(m_view, p.view);
    std::swap(m_projection, p.projection);
    std::swap(m_viewport, p.viewport);
    std::swap(m_scissor, p.scissor);
    std::swap(m_targets, p.targets);
    std::swap(m_boundDepth, p.depth);
    std::swap(m_lights, p.lights);
    std::swap(m_lightOn, p.lightOn);
    std::swap(m_material, p.material);
}

bool GpuDevice::ParkMerged(int slot, const GpuSurface* surface) {
    const GpuSurface* t = m_targets[0];
    if (!m_gl || m_lost || m_mergedVertices == 0 || m_parked.count != 0 || slot != 0 || surface != &m_backBuffer) return false;
    if (!t || t == &m_backBuffer || !t->m_texture || t->m_samples != 0 || m_targets[1] || m_targets[2] || m_targets[3]) return false;
    if (t->m_width < m_backBuffer.m_width || t->m_height < m_backBuffer.m_height) return false;
    // The state in force stays; the kept draw takes a copy of it and the vertices.
    ParkedDraw& p = m_parked;
    SwapDrawState(p);
    std::copy(std::begin(p.states), std::end(p.states), m_states);
    std::copy(&p.samplers[0][0], &p.samplers[0][0] + sizeof p.samplers / sizeof p.samplers[0][0], &m_samplers[0][0]);
    m_colourOp = p.colourOp;
    m_alphaOp = p.alphaOp;
    std::copy(std::begin(p.world), std::end(p.world), m_world);
    std::copy(std::begin(p.view), std::end(p.view), m_view);
    std::copy(std::begin(p.projection), std::end(p.projection), m_projection);
    m_viewport = p.viewport;
    m_scissor = p.scissor;
    std::copy(std::begin(p.targets), std::end(p.targets), m_targets);
    m_boundDepth = p.depth;
    std::copy(std::begin(p.lights), std::end(p.lights), m_lights);
    std::copy(std::begin(p.lightOn), std::end(p.lightOn), m_lightOn);
    m_material = p.material;
    // The device's merged draw starts empty.
    m_mergedVertices = 0;
    m_mergedTextureCount = 0;
    m_mergedLarge = false;
    m_mergedWhite = m_mergedExact = true;
    return true;
}

void GpuDevice::ReplayParked() {
    if (m_parked.count == 0) return;
    // Nothing is merged now: every draw after the park replays it first.
    FlushMerged();
    SwapDrawState(m_parked);
    // Its target's storage may be the back buffer's now.
    if (m_lent && m_targets[0] == m_lent) m_targets[0] = &m_backBuffer;
    BindTargets();
    ApplyAllStates();
    m_shaderDirty = true;
    FlushMerged();
    SwapDrawState(m_parked);
    m_parked.count = 0;
    BindTargets();
    ApplyAllStates();
    m_shaderDirty = true;
}
