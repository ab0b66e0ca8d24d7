// Where a render-target texture is known to hold one colour (what a clear
// left there, until something else writes), and what it buys: a quad of
// that texture drawn so that a part of it can only give that colour (an
// opaque one, through our shader and a blend that keeps an opaque source as
// it is) is cleared to the colour there instead, and drawn only in the
// rest. The software renderer clears at a fraction of what it costs to
// filter, shade and blend the same pixels; the pixels are the same.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

namespace {

constexpr int kCell = GpuSurface::kUniformCell;

// The set bits of a word, in a few instructions: the build's baseline has
// no population count instruction, and the library call costs more.
int Ones(uint64_t w) {
    w -= (w >> 1) & 0x5555555555555555ull;
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((w * 0x0101010101010101ull) >> 56);
}

// Bits [from, to) of a row of 64-bit words set or cleared; how many changed.
int64_t SetBits(uint64_t* row, int from, int to, bool on) {
    int64_t changed = 0;
    for (int i = from; i < to;) {
        const int word = i / 64, bit = i % 64, n = std::min(64 - bit, to - i);
        const uint64_t mask = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << bit;
        const uint64_t before = row[word];
        row[word] = on ? before | mask : before & ~mask;
        // Mostly nothing changes (cells already cleared): no count then.
        if (before != row[word]) changed += Ones(before ^ row[word]);
        i += n;
    }
    return changed;
}

bool Bit(const uint64_t* row, int i) { return (row[i / 64] >> (i % 64)) & 1; }

// The cells a rectangle of pixels touches, cut to the surface: [c0, c1) x [r0, r1).
struct CellSpan {
    int c0, r0, c1, r1;
};
CellSpan Touching(const GpuRect& r, int width, int height) {
    const int columns = (width + kCell - 1) / kCell, rows = (height + kCell - 1) / kCell;
    return {std::clamp(r.left, 0, width) / kCell, std::clamp(r.top, 0, height) / kCell,
            std::min(columns, (std::clamp(r.right, 0, width) + kCell - 1) / kCell),
            std::min(rows, (std::clamp(r.bottom, 0, height) + kCell - 1) / kCell)};
}

}  // namespace

void GpuSurface::MarkUniform(const GpuRect& r, uint32_t argb) {
    if (!m_tracksUniform) return;
    const int columns = (m_width + kCell - 1) / kCell, rows = (m_height + kCell - 1) / kCell;
    if (m_uniform.empty()) {
        m_uniformWords = (columns + 63) / 64;
        m_uniform.assign(size_t(m_uniformWords) * size_t(rows), 0);
    }
    if (argb != m_uniformArgb) {
        std::fill(m_uniform.begin(), m_uniform.end(), 0);
        m_uniformCells = 0;
        m_uniformArgb = argb;
    }
    // Whole cells only; a cell cut by the surface's edge counts whole where r reaches the edge.
    const int c0 = (std::max(r.left, 0) + kCell - 1) / kCell, r0 = (std::max(r.top, 0) + kCell - 1) / kCell;
    const int c1 = r.right >= m_width ? columns : std::max(r.right, 0) / kCell;
    const int r1 = r.bottom >= m_height ? rows : std::max(r.bottom, 0) / kCell;
    for (int y = r0; y < r1 && c0 < c1; ++y) m_uniformCells += SetBits(&m_uniform[size_t(y) * size_t(m_uniformWords)], c0, c1, true);
}

void GpuSurface::LoseUniform(const GpuRect& r) {
    if (m_uniformCells == 0 || r.right <= r.left || r.bottom <= r.top) return;
    const CellSpan s = Touching(r, m_width, m_height);
    for (int y = s.r0; y < s.r1 && s.c0 < s.c1; ++y) {
        m_uniformCells -= SetBits(&m_uniform[size_t(y) * size_t(m_uniformWords)], s.c0, s.c1, false);
    }
}

bool GpuSurface::HoldsUniform(const GpuRect& r, uint32_t argb) const {
    if (m_uniformCells == 0 || argb != m_uniformArgb || r.right <= r.left || r.bottom <= r.top) return false;
    const CellSpan s = Touching(r, m_width, m_height);
    if (r.left < 0 || r.top < 0 || r.right > m_width || r.bottom > m_height) return false;
    for (int y = s.r0; y < s.r1; ++y) {
        const uint64_t* row = &m_uniform[size_t(y) * size_t(m_uniformWords)];
        for (int x = s.c0; x < s.c1; ++x) {
            if (!Bit(row, x)) return false;
        }
    }
    return true;
}

bool GpuSurface::UniformInside(const GpuRect& window, GpuRect* inside) const {
    if (m_uniformCells == 0) return false;
    const CellSpan s = Touching(window, m_width, m_height);
    if (s.c1 <= s.c0 || s.r1 <= s.r0) return false;
    // The largest rectangle of set cells: per row, each column's run of set
    // cells ending there, and the widest span under each run's height.
    std::vector<int> height(size_t(s.c1 - s.c0), 0), stack;
    int64_t best = 0;
    GpuRect cells;
    for (int y = s.r0; y < s.r1; ++y) {
        const uint64_t* row = &m_uniform[size_t(y) * size_t(m_uniformWords)];
        for (int x = s.c0; x < s.c1; ++x) height[size_t(x - s.c0)] = Bit(row, x) ? height[size_t(x - s.c0)] + 1 : 0;
        stack.clear();
        for (int x = s.c0; x <= s.c1; ++x) {
            const int h = x < s.c1 ? height[size_t(x - s.c0)] : 0;
            while (!stack.empty() && height[size_t(stack.back() - s.c0)] >= h) {
                const int tall = height[size_t(stack.back() - s.c0)];
                stack.pop_back();
                const int from = stack.empty() ? s.c0 : stack.back() + 1;
                if (int64_t(tall) * (x - from) > best) {
                    best = int64_t(tall) * (x - from);
                    cells = GpuRect{from, y + 1 - tall, x, y + 1};
                }
            }
            stack.push_back(x);
        }
    }
    if (best == 0) return false;
    *inside = GpuRect{cells.left * kCell, cells.top * kCell, std::min(cells.right * kCell, m_width),
                      std::min(cells.bottom * kCell, m_height)};
    return true;
}

bool GpuDevice::OpaqueSourceIgnoresBlend() const {
    const uint32_t* s = m_states;
    if (!s[kGpuRsAlphaBlendEnable]) return true;
    // Source times 1 (its alpha) plus target times 0 (one minus it).
    const auto gives = [](uint32_t op, uint32_t source, uint32_t dest) {
        return op == kGpuBlendOpAdd && (source == kGpuBlendSrcAlpha || source == kGpuBlendOne) &&
               (dest == kGpuBlendInvSrcAlpha || dest == kGpuBlendZero);
    };
    const bool separate = s[kGpuRsSeparateAlphaBlendEnable] != 0;
    return gives(s[kGpuRsBlendOp], s[kGpuRsSrcBlend], s[kGpuRsDestBlend]) &&
           (!separate || gives(s[kGpuRsBlendOpAlpha], s[kGpuRsSrcBlendAlpha], s[kGpuRsDestBlendAlpha]));
}

void GpuDevice::HoldBlend(bool opaqueSource) {
    // An opaque source blended by a blend that keeps it gives the pixels
    // unblended draws give: the software renderer then skips reading the target.
    const bool hold = opaqueSource && m_states[kGpuRsAlphaBlendEnable] && OpaqueSourceIgnoresBlend();
    if (hold == m_blendHeld) return;
    if (hold) m_gl->glDisable(GL_BLEND);
    else m_gl->glEnable(GL_BLEND);
    m_blendHeld = hold;
}

bool GpuDevice::UniformInterior(const uint8_t* vertices, uint32_t count, uint32_t stride, int textureOffset, int colourOffset,
                                const GpuTexture* texture, const GpuRect& base, GpuRect* inner, uint32_t* argb) const {
    if (!texture || texture->m_surface.m_uniformCells == 0 || count != 6 || textureOffset < 0) return false;
    const GpuSurface& surface = texture->m_surface;
    const uint32_t* s = m_states;
    // The colour reaches the target as it is: opaque, our shader's texture
    // times white with nothing added, every pixel passing, nothing but
    // colour written (a clear keeps to the colour write mask as a draw
    // does), and one target that is not the texture.
    const uint32_t ref = s[kGpuRsAlphaRef] & 0xFF;
    const bool passes = !s[kGpuRsAlphaTestEnable] || s[kGpuRsAlphaFunc] == kGpuCmpAlways ||
                        s[kGpuRsAlphaFunc] == kGpuCmpGreaterEqual || (s[kGpuRsAlphaFunc] == kGpuCmpGreater && ref < 255);
    if (surface.m_uniformArgb >> 24 != 0xFF || m_userShader || s[kGpuRsLighting] || s[kGpuRsFogEnable] || !passes ||
        DepthInUse() || !OpaqueSourceIgnoresBlend() || m_targets[0] == &surface) {
        return false;
    }
    for (int i = 1; i < 4; ++i) {
        if (m_targets[i]) return false;
    }
    double m[16];
    Gpu_WorldViewProjection(m_world, m_view, m_projection, m);
    // A 2-D projection: w is 1 at every vertex.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return false;
    const GpuViewport& v = m_viewport;
    double px[6], py[6], tx[6], ty[6];
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = vertices + size_t(i) * stride;
        uint32_t colour = 0xFFFFFFFFu;
        if (colourOffset >= 0) std::memcpy(&colour, at + colourOffset, 4);
        if (colour != 0xFFFFFFFFu) return false;
        float p[3], uv[2];
        std::memcpy(p, at, 12);
        std::memcpy(uv, at + textureOffset, 8);
        px[i] = v.x + (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12] + 1) * 0.5 * v.width;
        py[i] = v.y + (1 - (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13])) * 0.5 * v.height;
        tx[i] = double(uv[0]) * surface.m_width;
        ty[i] = double(uv[1]) * surface.m_height;
        if (!std::isfinite(px[i]) || !std::isfinite(py[i]) || !std::isfinite(tx[i]) || !std::isfinite(ty[i])) return false;
    }
    // The two triangles tile the rectangle of their corners: each has three
    // corners, and the corner one lacks is opposite the one the other lacks.
    const auto [loX, hiX] = std::minmax_element(px, px + count);
    const auto [loY, hiY] = std::minmax_element(py, py + count);
    if (*hiX - *loX < 1 || *hiY - *loY < 1) return false;
    int lacks[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        int seen = 0;
        for (int k = 0; k < 3; ++k) {
            const int i = t * 3 + k;
            const bool right = std::fabs(px[i] - *hiX) < 1e-3, bottom = std::fabs(py[i] - *hiY) < 1e-3;
            if ((!right && std::fabs(px[i] - *loX) >= 1e-3) || (!bottom && std::fabs(py[i] - *loY) >= 1e-3)) return false;
            seen |= 1 << ((right ? 1 : 0) + (bottom ? 2 : 0));
        }
        if (Ones(uint64_t(seen)) != 3) return false;
        lacks[t] = __builtin_ctz(unsigned(~seen & 0xF));
    }
    if (lacks[0] + lacks[1] != 3) return false;
    // Texels as scale times pixels plus offset on each axis, at every vertex.
    struct Axis {
        double scale, offset, low, high;
    };
    const auto fit = [count](const double* pixel, const double* texel, const double* lo, const double* hi, Axis* a) {
        a->scale = (texel[hi - pixel] - texel[lo - pixel]) / (*hi - *lo);
        a->offset = texel[lo - pixel] - a->scale * *lo;
        if (!(std::fabs(a->scale) > 1e-6)) return false;
        a->low = a->high = texel[0];
        for (uint32_t i = 0; i < count; ++i) {
            if (!(std::fabs(a->scale * pixel[i] + a->offset - texel[i]) < 1e-3)) return false;
            a->low = std::min(a->low, texel[i]);
            a->high = std::max(a->high, texel[i]);
        }
        return true;
    };
    Axis ax, ay;
    if (!fit(px, tx, loX, hiX, &ax) || !fit(py, ty, loY, hiY, &ay)) return false;
    const GpuRect window{int(std::floor(ax.low)) - 2, int(std::floor(ay.low)) - 2, int(std::ceil(ax.high)) + 2,
                         int(std::ceil(ay.high)) + 2};
    GpuRect known;
    if (!surface.UniformInside(window, &known)) return false;
    // Pixels whose texel position lies a texel and a half inside: either
    // filter reads only those texels; and pixels a pixel inside the quad.
    // Two pixels more each way for pixel centres and rounding.
    const auto pixels = [](const Axis& a, int from, int to, double quadLow, double quadHigh, int* low, int* high) {
        double p0 = (from + 1.5 - a.offset) / a.scale, p1 = (to - 1.5 - a.offset) / a.scale;
        if (p0 > p1) std::swap(p0, p1);
        p0 = std::max(p0, quadLow + 1);
        p1 = std::min(p1, quadHigh - 1);
        *low = int(std::clamp(std::ceil(p0), -1e9, 1e9)) + 2;
        *high = int(std::clamp(std::floor(p1), -1e9, 1e9)) - 2;
    };
    GpuRect r;
    pixels(ax, known.left, known.right, *loX, *hiX, &r.left, &r.right);
    pixels(ay, known.top, known.bottom, *loY, *hiY, &r.top, &r.bottom);
    r = GpuRect{std::max(r.left, base.left), std::max(r.top, base.top), std::min(r.right, base.right), std::min(r.bottom, base.bottom)};
    // Worth the extra draws only for a large part.
    if (r.right - r.left < 32 || r.bottom - r.top < 32) return false;
    *inner = r;
    *argb = surface.m_uniformArgb;
    return true;
}

GpuDevice::GpuSame GpuDevice::TargetSame(uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t count,
                                         uint32_t stride) const {
    GpuSame same;
    const GpuSurface* target = m_targets[0];
    if (type != kGpuTriangleList || (fvf & (kDeclared | kGpuFvfXyzRhw)) || !target || target->m_uniformCells == 0 ||
        !UniformInterior(vertices, count, stride, LayoutTexCoordOffset(), LayoutColourOffset(), ValidTexture(0), DrawRect(),
                         &same.rect, &same.argb)) {
        return same;
    }
    same.valid = target->HoldsUniform(same.rect, same.argb);
    return same;
}

bool GpuDevice::SplitByUniform(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride, const GpuTexture* texture,
                               const GpuRect* crop, const GpuSame& same, uint32_t first) {
    if (fvf & (kDeclared | kGpuFvfXyzRhw)) return false;
    if (same.valid && !crop) {
        DrawSplitByUniform(DrawRect(), same.rect, same.argb, first, count, false);
        return true;
    }
    const GpuRect base = crop ? *crop : DrawRect();
    GpuRect inner;
    uint32_t argb = 0;
    if (!UniformInterior(vertices, count, stride, LayoutTexCoordOffset(), LayoutColourOffset(), texture, base, &inner, &argb)) {
        return false;
    }
    DrawSplitByUniform(base, inner, argb, first, count, true);
    return true;
}
