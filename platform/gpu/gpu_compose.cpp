// The composition of a render-target texture onto the whole back buffer,
// taken without drawing, and the room's last merged draw kept past the
// change of target to the back buffer. While m_composedFrom is set the back
// buffer's pixels are that texture's (same size) and its own storage is
// stale; while m_parked.count is not 0 its draw is owed to its texture and
// nothing else has been drawn since.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

bool GpuDevice::CopiesWhole(const GpuTexture* texture, const uint8_t* vertices, uint32_t count, uint32_t stride) {
    const GpuSurface& b = m_backBuffer;
    const GpuSurface& t = texture->m_surface;
    if (!m_gl || m_lost || !m_caps.upperLeftOrigin || count != 6 || stride != 24) return false;
    if (m_targets[0] != &m_backBuffer || m_targets[1] || m_targets[2] || m_targets[3]) return false;
    if (!b.m_valid || !b.m_texture || b.m_samples != 0) return false;
    if (texture->m_device != this || !t.m_valid || !t.m_texture || t.m_samples != 0 || !(texture->m_usage & kGpuUsageRenderTarget) ||
        t.m_format != GpuFormat::A8R8G8B8 || t.m_width < b.m_width || t.m_height < b.m_height) {
        return false;
    }
    // Our shader, writing the texel as it is: nothing blended, tested, fogged,
    // lit, masked or culled, and every pixel filled.
    const uint32_t* s = m_states;
    if (m_userShader || m_colourOp != kGpuTopModulate || m_alphaOp != kGpuTopModulate || s[kGpuRsAlphaBlendEnable] ||
        s[kGpuRsAlphaTestEnable] || s[kGpuRsZEnable] || s[kGpuRsStencilEnable] || s[kGpuRsFogEnable] || s[kGpuRsLighting] ||
        s[kGpuRsFillMode] != 3 || (s[kGpuRsColorWriteEnable] & 0xF) != 0xF || s[kGpuRsCullMode] != kGpuCullNone) {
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
    // the back buffer is copied from its top left.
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

bool GpuDevice::TakeComposition(uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride) {
    if (!m_takeCompositions || type != kGpuTriangleList || fvf != (kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1) || count != 6 || stride != 24) return false;
    GpuTexture* texture = StageTexture();
    if (!texture || !CopiesWhole(texture, vertices, count, stride)) return false;
    // A kept draw stays kept: the composition reads its texture as it will
    // be after it, and changes no texture.
    // What is merged for the back buffer would be replaced whole.
    FlushMerged();
    ReleaseStore();
    m_composedFrom = &texture->m_surface;
    m_backClearKept = false;
    return true;
}

bool GpuDevice::TakeIndexedComposition(uint32_t type, uint32_t fvf, const uint8_t* base, const uint8_t* indices,
                                       uint32_t indexSize, uint32_t count, uint32_t stride) {
    if (!m_takeCompositions || type != kGpuTriangleList || count != 6 || stride != 24) return false;
    uint8_t list[6 * 24];
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t index = 0;
        if (indexSize == 2) {
            uint16_t i16;
            std::memcpy(&i16, indices + i * 2, 2);
            index = i16;
        } else {
            std::memcpy(&index, indices + i * 4, 4);
        }
        std::memcpy(list + i * 24, base + size_t(index) * stride, 24);
    }
    return TakeComposition(type, fvf, list, 6, 24);
}

void GpuDevice::ComposeNow() {
    GpuSurface* t = m_composedFrom;
    if (!t) return;
    m_composedFrom = nullptr;
    ReplayParked();
    FlushMerged();
    BlitRect(t, 0, 0, &m_backBuffer, 0, 0, m_backBuffer.m_width, m_backBuffer.m_height);
    if (t == &m_composedStore) {
        m_composedFrom = t;
        ReleaseStore();
    }
}

void GpuDevice::ReleaseStore() {
    if (m_composedFrom != &m_composedStore) return;
    m_composedFrom = nullptr;
    GpuSurface& store = m_composedStore;
    DropFramebuffers(&store);
    if (m_spareStore.m_texture) m_gl->glDeleteTextures(1, &m_spareStore.m_texture);
    m_spareStore = store;
    store = GpuSurface();
}

bool GpuDevice::DetachComposed(GpuSurface* texture, const GpuRect& r) {
    auto within = [&r](const GpuRect& w) {
        return w.right <= w.left || w.bottom <= w.top || (r.left <= w.left && r.top <= w.top && r.right >= w.right && r.bottom >= w.bottom);
    };
    if (texture != m_composedFrom || !within(texture->m_written)) return false;
    GpuSurface& spare = m_spareStore;
    if (spare.m_texture && (spare.m_width != texture->m_width || spare.m_height != texture->m_height || !within(spare.m_written))) {
        m_gl->glDeleteTextures(1, &spare.m_texture);
        spare = GpuSurface();
    }
    if (!spare.m_texture) {
        spare.m_width = texture->m_width;
        spare.m_height = texture->m_height;
        spare.m_format = texture->m_format;
        spare.m_texture = NewColourStorage(spare.m_width, spare.m_height, false, true);
        ClearNewTarget(&spare);
        if (!spare.m_texture || spare.m_written.right > spare.m_written.left) return false;
    }
    // Framebuffers name their storage: the texture's go.
    DropFramebuffers(texture);
    GpuSurface& store = m_composedStore;
    store = *texture;
    store.m_valid = true;
    texture->m_texture = spare.m_texture;
    spare = GpuSurface();
    m_composedFrom = &store;
    BindTargets();
    return true;
}

void GpuDevice::BeforeDraw() {
    ReplayParked();
    if (m_backClearKept && std::find(std::begin(m_targets), std::end(m_targets), &m_backBuffer) != std::end(m_targets)) {
        SendBackClear();
    }
    if (!m_composedFrom) return;
    for (const GpuSurface* s : m_targets) {
        if (s && (s == &m_backBuffer || s == m_composedFrom)) {
            ComposeNow();
            return;
        }
    }
}

void GpuDevice::BeforeUpload(GpuSurface* surface) {
    ReplayParked();
    if (surface == m_composedFrom) ComposeNow();
    FlushMerged();
}

void GpuDevice::BeforeClear(uint32_t flags, const GpuRect& r) {
    // A clear of targets the kept draw neither draws into nor reads, and of
    // a depth surface it does not test (the back buffer's, before the
    // composition), leaves it kept.
    const uint32_t* ps = m_parked.states;
    const bool parkedDepth = m_parked.depth && (ps[kGpuRsZEnable] || ps[kGpuRsStencilEnable]);
    bool touched = (flags & ~uint32_t(kGpuClearTarget)) != 0 && parkedDepth && m_boundDepth == m_parked.depth;
    bool back = false, from = false;
    for (const GpuSurface* s : m_targets) {
        if (!s) continue;
        touched = touched || (m_parked.count != 0 && s == m_parked.targets[0]);
        for (int i = 0; i < m_parked.textureCount; ++i) touched = touched || s == &m_parked.textures[i]->m_surface;
        back = back || s == &m_backBuffer;
        from = from || s == m_composedFrom;
    }
    if (touched) ReplayParked();
    // A colour clear of every pixel of the back buffer replaces the kept one.
    if (back && (flags & kGpuClearTarget) && m_backClearKept) {
        const GpuSurface& b = m_backBuffer;
        if (r.left <= 0 && r.top <= 0 && r.right >= b.m_width && r.bottom >= b.m_height) m_backClearKept = false;
        else SendBackClear();
    }
    if (!m_composedFrom || !(flags & kGpuClearTarget) || (!back && !from)) return;
    const GpuSurface& b = m_backBuffer;
    if (from && !back && DetachComposed(m_composedFrom, r)) return;
    if (from || r.left > 0 || r.top > 0 || r.right < b.m_width || r.bottom < b.m_height) {
        ComposeNow();
    } else {
        // Every pixel of the back buffer is replaced.
        ReleaseStore();
        m_composedFrom = nullptr;
    }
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
    std::swap(m_userShader, p.shader);
    std::swap(m_lights, p.lights);
    std::swap(m_lightOn, p.lightOn);
    std::swap(m_material, p.material);
}

bool GpuDevice::ParkMerged(int slot, const GpuSurface* surface) {
    const GpuSurface* t = m_targets[0];
    if (!m_gl || m_lost || m_mergedVertices == 0 || m_parked.count != 0 || slot != 0 || surface != &m_backBuffer) return false;
    if (!t || t == &m_backBuffer || !t->m_texture || t->m_samples != 0 || m_targets[1] || m_targets[2] || m_targets[3]) return false;
    // The device keeps its state; the kept draw takes the vertices and a copy of the state.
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
    m_userShader = p.shader;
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
    // Every draw after the park replays it first, so nothing is merged now.
    FlushMerged();
    SwapDrawState(m_parked);
    BindTargets();
    ApplyAllStates();
    m_shaderDirty = true;
    FlushMerged();
    SwapDrawState(m_parked);
    m_parked.count = 0;
    std::fill(std::begin(m_parked.targets), std::end(m_parked.targets), nullptr);
    BindTargets();
    ApplyAllStates();
    m_shaderDirty = true;
}
