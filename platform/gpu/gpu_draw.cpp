// Drawing on the device: the vertex stream, transforms, samplers, textures,
// and the merging of textured triangle lists that differ only in texture.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

namespace {

// Point lists have no case of their own: they reach GL_POINTS through the default, and so does a
// type the switch doesn't know.
GLenum PrimitiveMode(uint32_t type) {
    switch (type) {
        case kGpuLineList: return GL_LINES;
        case kGpuLineStrip: return GL_LINE_STRIP;
        case kGpuTriangleList: return GL_TRIANGLES;
        case kGpuTriangleStrip: return GL_TRIANGLE_STRIP;
        case kGpuTriangleFan: return GL_TRIANGLE_FAN;
        default: return GL_POINTS;
    }
}

// Turns a primitive count into the vertices it consumes. A list uses fresh vertices for each
// primitive, while strips and fans share them. Four triangles take 4 * 3 = 12 vertices as a list
// but 4 + 2 = 6 as a strip or fan. Points, and unknown types, take one each.
uint32_t VertexCount(uint32_t type, uint32_t primitives) {
    switch (type) {
        case kGpuLineList: return primitives * 2;
        case kGpuLineStrip: return primitives + 1;
        case kGpuTriangleList: return primitives * 3;
        case kGpuTriangleStrip: case kGpuTriangleFan: return primitives + 2;
        default: return primitives;
    }
}

// True when every vertex is opaque white, or the layout has no colour (the
// shader's default is opaque white): the draw then needs no vertex colour.
bool AllWhite(int colourOffset, const uint8_t* vertices, uint32_t count, uint32_t stride) {
    if (colourOffset < 0) return true;
    vertices += colourOffset;
    for (uint32_t i = 0; i < count; ++i, vertices += stride) {
        uint32_t c;
        // Copied out rather than read through a cast pointer, because a stride or offset need not
        // leave the colour word aligned. Opaque white is all ones, so the test holds whatever
        // order the four bytes are in.
        std::memcpy(&c, vertices, 4);
        if (c != 0xFFFFFFFFu) return false;
    }
    return true;
}

// The first element of a usage with index 0, or null.
const GpuVertexElement* FindElement(const std::vector<GpuVertexElement>& elements, uint32_t usage) {
    for (const GpuVertexElement& e : elements) {
        if (e.usage == usage && e.usageIndex == 0) return &e;
    }
    return nullptr;
}

// Draws vertices [first, first + count) of the bound stream; triangle lists
// in calls of at most kGpuDrawCallVertices. The software renderer's vertex
// stage, once it has clipped anything in a draw, goes over every vertex of
// the draw each time it hands on a small batch of triangles: a large draw
// costs it the square of its size.
void DrawArrays(const GlFunctions& gl, GLenum mode, uint32_t first, uint32_t count) {
    if (mode != GL_TRIANGLES) {
        gl.glDrawArrays(mode, GLint(first), GLsizei(count));
        return;
    }
    // The step has to be a multiple of three, or a call would end in the middle of a triangle and
    // shift the corners of those after it. The last call takes what is left, end - first.
    for (uint32_t end = first + count; first < end; first += kGpuDrawCallVertices) {
        gl.glDrawArrays(mode, GLint(first), GLsizei(std::min(kGpuDrawCallVertices, end - first)));
    }
}

// The smallest and largest of `count` indices of type T at `bytes`; a loop
// the compiler turns into vector instructions (a quad batch checks some
// hundred thousand indices a frame).
struct IndexRange {
    uint32_t lowest, highest;
};
template <typename T>
IndexRange ScanIndices(const uint8_t* bytes, uint64_t count) {
    constexpr uint64_t kBlock = 64;  // a whole number of vectors
    // Starting from the opposite extremes lets the first index replace both. With a count of 0
    // they come back unchanged, lowest above highest, so callers turn away draws without
    // primitives first.
    T lowest = std::numeric_limits<T>::max(), highest = 0;
    uint64_t i = 0;
    // Whole blocks first, then the tail one at a time: 150 indices are two blocks of 64 and 22
    // single ones. The copy into a local block also frees the index data from any need for
    // alignment.
    for (; i + kBlock <= count; i += kBlock) {
        T block[kBlock];
        std::memcpy(block, bytes + i * sizeof(T), sizeof block);
        for (uint64_t k = 0; k < kBlock; ++k) {
            lowest = std::min(lowest, block[k]);
            highest = std::max(highest, block[k]);
        }
    }
    for (; i < count; ++i) {
        T v;
        std::memcpy(&v, bytes + i * sizeof(T), sizeof(T));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    return {lowest, highest};
}

// True when every pixel of a rectangle of B, G, R, A bytes (4 a pixel) or
// 4-bit A R G B words (2 a pixel) has all of its alpha bits set: the AND of
// every word of a row (a loop the compiler turns into vector instructions).
template <typename Word>
bool RowsOpaque(const uint8_t* row, int width, int height, uint32_t pitch, Word alpha) {
    for (int y = 0; y < height; ++y, row += pitch) {
        // Starting from the alpha mask instead of all ones keeps the colour bits out of the
        // result. A pixel with a clear alpha bit clears it in `all` for the rest of the row, and
        // the scan stops at the end of that row.
        Word all = alpha;
        for (int x = 0; x < width; ++x) {
            Word w;
            std::memcpy(&w, row + size_t(x) * sizeof(Word), sizeof(Word));
            all &= w;
        }
        if (all != alpha) return false;
    }
    return true;
}

// Picks the word size and the alpha bits from the bytes per pixel: the top byte of a 32-bit word,
// the top four bits of a 16-bit one. Padding between the rows is stepped over by the pitch and has
// no say in the result.
bool AllOpaque(const void* pixels, int width, int height, uint32_t pitch, uint32_t bpp) {
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    return bpp == 4 ? RowsOpaque<uint32_t>(bytes, width, height, pitch, 0xFF000000u)
                    : RowsOpaque<uint16_t>(bytes, width, height, pitch, uint16_t(0xF000u));
}

}  // namespace

// Rows of world x view x projection, in doubles so bounds taken from it do
// not lose what the single-precision matrices hold.
void Gpu_WorldViewProjection(const float* world, const float* view, const float* projection, double* out) {
    // Positions are row vectors multiplied from the left, so the world matrix comes first and
    // translation sits in elements 12 to 14. The lambda is generic because the second product
    // takes doubles on its left. It writes while it reads, so the product must not overlap either
    // operand; hence the separate `wv`.
    const auto multiply = [](const auto* a, const auto* b, double* product) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += double(a[r * 4 + k]) * double(b[k * 4 + c]);
                product[r * 4 + c] = sum;
            }
        }
    };
    double wv[16];
    multiply(world, view, wv);
    multiply(wv, projection, out);
}

// Fills bounds with lowest x, highest x, lowest y and highest y of the transformed positions,
// which are three floats at the start of each vertex. There is no division by w, so the caller
// must first have checked that the matrix leaves w at 1. On false the bounds mean nothing, even
// where they were already written.
bool Gpu_AffineBounds(const double* m, const uint8_t* vertices, uint32_t count, uint32_t stride, double* bounds) {
    if (count == 0) return false;
    // No rotation and no z in x or y (the 2-D projections): x is p0 * m[0]
    // plus constants, y is p1 * m[5] plus constants, and with the other
    // products exactly 0 for finite coordinates, both are monotonic in p0
    // and p1 (rounding keeps order): the bounds come from the extremes of
    // the floats, the same doubles the full sum gives for them. In two
    // interleaved halves, so no compare waits on the last; a coordinate
    // whose exponent is all ones (not finite) sets `bad`.
    if (m[1] == 0 && m[4] == 0 && m[8] == 0 && m[9] == 0 && std::isfinite(m[0]) && std::isfinite(m[5]) &&
        std::isfinite(m[12]) && std::isfinite(m[13])) {
        struct Extremes {
            float low0 = HUGE_VALF, high0 = -HUGE_VALF, low1 = HUGE_VALF, high1 = -HUGE_VALF;
            uint32_t bad = 0;
            void Add(const uint8_t* at) {
                float p0, p1;
                uint32_t b0, b1, b2;
                std::memcpy(&p0, at, 4);
                std::memcpy(&p1, at + 4, 4);
                std::memcpy(&b0, at, 4);
                std::memcpy(&b1, at + 4, 4);
                std::memcpy(&b2, at + 8, 4);
                // Adding one to the exponent field carries into the top bit only when the field is
                // all ones. Infinity, 0x7F800000, becomes 0x80000000 and is caught; 1.0,
                // 0x3F800000, becomes 0x40000000 and is not. The sign is masked off beforehand so
                // it can't be mistaken for the carry.
                const auto allOnes = [](uint32_t b) { return ((b & 0x7F800000u) + 0x00800000u) & 0x80000000u; };
                // The third coordinate is checked although it doesn't enter the bounds here: in
                // the full sum an infinite z times a zero matrix element is NaN, so the general
                // path below would refuse the same vertex.
                bad |= allOnes(b0) | allOnes(b1) | allOnes(b2);
                low0 = p0 < low0 ? p0 : low0, high0 = p0 > high0 ? p0 : high0;
                low1 = p1 < low1 ? p1 : low1, high1 = p1 > high1 ? p1 : high1;
            }
        } even, odd;
        uint32_t i = 0;
        for (; i + 2 <= count; i += 2, vertices += 2 * size_t(stride)) {
            even.Add(vertices);
            odd.Add(vertices + stride);
        }
        // An odd count leaves one vertex over, and `vertices` already points at it.
        if (i < count) even.Add(vertices);
        if (even.bad | odd.bad) return false;
        const float low0 = std::min(even.low0, odd.low0), high0 = std::max(even.high0, odd.high0);
        const float low1 = std::min(even.low1, odd.low1), high1 = std::max(even.high1, odd.high1);
        const auto x = [m](float p0) { return p0 * m[0] + m[12]; };
        const auto y = [m](float p1) { return p1 * m[5] + m[13]; };
        // A negative scale turns the order round, so the largest input gives the smallest output.
        // With m[0] = -0.5, m[12] = 1 and p0 from 2 to 4, the low bound is x(4) = -1 and the high
        // bound x(2) = 0.
        bounds[0] = m[0] >= 0 ? x(low0) : x(high0), bounds[1] = m[0] >= 0 ? x(high0) : x(low0);
        bounds[2] = m[5] >= 0 ? y(low1) : y(high1), bounds[3] = m[5] >= 0 ? y(high1) : y(low1);
        // Every x and y lies between its extremes: finite when they are.
        return std::isfinite(bounds[0]) && std::isfinite(bounds[1]) && std::isfinite(bounds[2]) && std::isfinite(bounds[3]);
    }
    // Without branches, in two interleaved halves whose bounds are joined
    // at the end.
    struct Bounds {
        double lowX = HUGE_VAL, highX = -HUGE_VAL, lowY = HUGE_VAL, highY = -HUGE_VAL, spread = 0;
        void Add(const uint8_t* at, const double* m) {
            float p0, p1, p2;
            std::memcpy(&p0, at, 4);
            std::memcpy(&p1, at + 4, 4);
            std::memcpy(&p2, at + 8, 4);
            const double x = p0 * m[0] + p1 * m[4] + p2 * m[8] + m[12];
            const double y = p0 * m[1] + p1 * m[5] + p2 * m[9] + m[13];
            // x - x is 0 for a finite x and NaN for an infinity or a NaN, and a NaN stays in the
            // sum from then on. One test after the loop thus covers all the vertices without a
            // branch in it. This depends on strict floating-point rules: a build that assumes
            // finite maths could fold it away.
            spread += (x - x) + (y - y);
            lowX = std::min(lowX, x), highX = std::max(highX, x);
            lowY = std::min(lowY, y), highY = std::max(highY, y);
        }
    } even, odd;
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2, vertices += 2 * size_t(stride)) {
        even.Add(vertices, m);
        odd.Add(vertices + stride, m);
    }
    if (i < count) even.Add(vertices, m);
    // Written as a negated equality because NaN compares unequal to everything, so a spoilt sum
    // lands in the refusal.
    if (!(even.spread + odd.spread == 0)) return false;
    bounds[0] = std::min(even.lowX, odd.lowX), bounds[1] = std::max(even.highX, odd.highX);
    bounds[2] = std::min(even.lowY, odd.lowY), bounds[3] = std::max(even.highY, odd.highY);
    return true;
}

// The size in bytes of one tightly packed vertex, or 0 when a bit is set that this device doesn't
// know. Position, colour and one texture coordinate make 12 + 4 + 8 = 24, the stride MergeDraw
// asks for.
uint32_t Gpu_FvfStride(uint32_t fvf) {
    const uint32_t known = kGpuFvfXyz | kGpuFvfXyzRhw | kGpuFvfNormal | kGpuFvfDiffuse | kGpuFvfTex1;
    if (fvf & ~known) return 0;
    uint32_t size = 0;
    if (fvf & kGpuFvfXyz) size += 12;
    if (fvf & kGpuFvfXyzRhw) size += 16;
    if (fvf & kGpuFvfNormal) size += 12;
    if (fvf & kGpuFvfDiffuse) size += 4;
    if (fvf & kGpuFvfTex1) size += 8;
    return size;
}

// A size of 0 marks a type the device can't read; CreateVertexDeclaration refuses an element on
// that sign.
uint32_t Gpu_DeclTypeSize(uint32_t type) {
    switch (type) {
        case kGpuDeclFloat1: case kGpuDeclColour: case kGpuDeclUbyte4: return 4;
        case kGpuDeclFloat2: return 8;
        case kGpuDeclFloat3: return 12;
        case kGpuDeclFloat4: return 16;
        default: return 0;
    }
}

// Builds the declaration in a local object and hands it over only once each element has passed.
// The output is cleared first, so a refusal leaves the caller with null and not with an older
// declaration or half a new one.
GpuResult GpuDevice::CreateVertexDeclaration(const GpuVertexElement* elements, uint32_t count,
                                             std::unique_ptr<GpuVertexDeclaration>* declaration) {
    declaration->reset();
    std::unique_ptr<GpuVertexDeclaration> d(new GpuVertexDeclaration);
    for (uint32_t i = 0; i < count; ++i) {
        const GpuVertexElement& e = elements[i];
        // An element has to end within the first 256 bytes of the vertex: a Float3 at offset 244
        // ends at 256 and passes, one at 248 would end at 260 and is refused.
        if (Gpu_DeclTypeSize(e.type) == 0 || e.offset + Gpu_DeclTypeSize(e.type) > 256) return GpuResult::InvalidCall;
        d->m_elements.push_back(e);
    }
    *declaration = std::move(d);
    return GpuResult::Ok;
}

void GpuDevice::SetVertexDeclaration(const GpuVertexDeclaration* declaration) {
    // The elements are copied, so later draws work from the device's own list and not from the
    // declaration object. Null leaves an empty list, which the layout methods treat as having no
    // declaration.
    if (declaration) m_declaration = declaration->m_elements;
    else m_declaration.clear();
    Record(GpuOp::Declaration, uint32_t(m_declaration.size()));
}

// Describes the current vertex layout as format bits, whichever way it was set. A non-zero format
// code takes precedence over the declaration. For a declaration the bits are made up from its
// elements and marked kDeclared, which tells readers that the offsets come from the elements and
// not from the packed order. A result without kGpuFvfXyz makes the draw calls return InvalidCall.
uint32_t GpuDevice::LayoutFvf() const {
    if (m_fvf || m_declaration.empty()) return m_fvf;
    const GpuVertexElement* position = FindElement(m_declaration, kGpuUsagePosition);
    // A position of one float, a colour word or bytes is not drawn.
    if (!position || position->type < kGpuDeclFloat2 || position->type > kGpuDeclFloat4) return 0;
    uint32_t fvf = kDeclared | kGpuFvfXyz;
    if (FindElement(m_declaration, kGpuUsageNormal)) fvf |= kGpuFvfNormal;
    if (FindElement(m_declaration, kGpuUsageColour)) fvf |= kGpuFvfDiffuse;
    if (FindElement(m_declaration, kGpuUsageTexCoord)) fvf |= kGpuFvfTex1;
    return fvf;
}

// For a declaration this is the end of the farthest element and not the sum of the sizes, since
// elements may leave gaps or overlap. A Float3 at 0 and a colour at 20 need 24 bytes, though they
// hold only 16.
uint32_t GpuDevice::LayoutMinStride() const {
    if (m_fvf || m_declaration.empty()) return Gpu_FvfStride(m_fvf);
    uint32_t end = 0;
    for (const GpuVertexElement& e : m_declaration) end = std::max(end, e.offset + Gpu_DeclTypeSize(e.type));
    return end;
}

// Byte offset of the colour within a vertex, or -1 for none, which AllWhite takes as opaque white.
// In the packed layout the colour follows the 12-byte position, and the 12-byte normal if there is
// one.
int GpuDevice::LayoutColourOffset() const {
    if (m_fvf || m_declaration.empty()) {
        if (!(m_fvf & kGpuFvfDiffuse)) return -1;
        return (m_fvf & kGpuFvfNormal) ? 24 : 12;  // the layout SetStreamLayout gives the stream
    }
    const GpuVertexElement* c = FindElement(m_declaration, kGpuUsageColour);
    return c ? int(c->offset) : -1;
}

// Byte offset of the texture coordinate, or -1. In the packed layout a normal and a colour before
// it give 12 + 12 + 4 = 28. A declared coordinate counts only with at least two floats, because
// callers read a u and a v from this place.
int GpuDevice::LayoutTexCoordOffset() const {
    if (m_fvf || m_declaration.empty()) {
        if (!(m_fvf & kGpuFvfTex1)) return -1;
        return 12 + ((m_fvf & kGpuFvfNormal) ? 12 : 0) + ((m_fvf & kGpuFvfDiffuse) ? 4 : 0);
    }
    const GpuVertexElement* t = FindElement(m_declaration, kGpuUsageTexCoord);
    return t && t->type >= kGpuDeclFloat2 && t->type <= kGpuDeclFloat4 ? int(t->offset) : -1;
}

// Tells whether a texel of 0 in all four channels leaves the target as it was. DrawChangesNothing
// and ReachOfWritten build on it: where it holds, parts of a draw that read unwritten texels can
// be left out. False is the answer whenever that can't be shown, and costs only a full draw.
bool GpuDevice::ZeroSourceKeepsTarget() const {
    // Our shader gives the texture's 0 times or in place of the vertex colour.
    const auto fromTexture = [](uint32_t op) { return op == kGpuTopModulate || op == kGpuTopSelectArg1; };
    if (m_userShader || !fromTexture(m_colourOp) || !fromTexture(m_alphaOp)) return false;
    const uint32_t* s = m_states;
    // An alpha test that fails a source alpha of 0 discards the pixel: its
    // colour, depth and stencil are all left as they are.
    if (s[kGpuRsAlphaTestEnable]) {
        const uint32_t ref = s[kGpuRsAlphaRef] & 0xFF;
        // Each case asks whether an alpha of 0 fails the comparison. With a reference of 128,
        // GreaterEqual fails it (0 >= 128 is false) and the pixel is discarded. Less passes it, so
        // the answer then rests on the blending further down. Only the low eight bits of the
        // reference count.
        switch (s[kGpuRsAlphaFunc]) {
            case kGpuCmpNever: case kGpuCmpGreater: return true;
            case kGpuCmpLess: case kGpuCmpNotEqual: if (ref == 0) return true; break;
            case kGpuCmpEqual: case kGpuCmpGreaterEqual: if (ref != 0) return true; break;
            default: break;
        }
    }
    // Fog mixes its colour in; depth and stencil are written whatever the colour.
    if (s[kGpuRsFogEnable] || DepthInUse() || !s[kGpuRsAlphaBlendEnable]) return false;
    // A source of 0 times any factor is 0: the target stays where its own
    // factor is then 1 and the two are added.
    const auto keeps = [](uint32_t factor, uint32_t op) {
        return op == kGpuBlendOpAdd &&
               (factor == kGpuBlendOne || factor == kGpuBlendInvSrcAlpha || factor == kGpuBlendInvSrcColor);
    };
    // Colour and alpha must each keep the target's value. Without separate alpha blending the
    // colour's factor and operation serve for both.
    const bool separate = s[kGpuRsSeparateAlphaBlendEnable] != 0;
    return keeps(s[kGpuRsDestBlend], s[kGpuRsBlendOp]) &&
           keeps(s[separate ? kGpuRsDestBlendAlpha : kGpuRsDestBlend], s[separate ? kGpuRsBlendOpAlpha : kGpuRsBlendOp]);
}

// A missing or invalid texture gets a rectangle larger than any surface, so that nothing is taken
// for unwritten. The limit is 1 << 30 and not the largest int, which leaves room to add small
// margins without overflow.
GpuRect GpuDevice::WrittenBounds(const GpuTexture* texture) const {
    return texture && texture->m_surface.m_valid ? texture->m_surface.m_written : GpuRect{0, 0, 1 << 30, 1 << 30};
}

// A rectangle of pixels that holds whatever this draw may touch; it feeds the targets' written
// bounds through TargetsWritten. It may be too large but must not be too small, so each case that
// can't be followed returns the whole DrawRect.
GpuRect GpuDevice::WrittenRect(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride) const {
    const GpuRect all = DrawRect();
    // Nothing to learn where every target may already hold anything there
    // and holds no known colour the draw could take away.
    bool covered = true;
    for (const GpuSurface* target : m_targets) {
        // An empty target slot is compared with the draw rectangle itself, which passes each of
        // the tests, so it doesn't stand in the way of the early return.
        const GpuRect& w = target ? target->m_written : all;
        covered = covered && w.left <= std::max(all.left, 0) && w.top <= std::max(all.top, 0) &&
                  w.right >= std::min(all.right, target ? target->m_width : all.right) &&
                  w.bottom >= std::min(all.bottom, target ? target->m_height : all.bottom) &&
                  (!target || target->m_uniformCells == 0);
    }
    if (covered) return all;
    // Only our shader's transform of plain positions is followed.
    if (m_userShader || (fvf & (kDeclared | kGpuFvfXyzRhw)) || !(fvf & kGpuFvfXyz) || count == 0) return all;
    double m[16];
    Gpu_WorldViewProjection(m_world, m_view, m_projection, m);
    double lowX = 0, highX = 0, lowY = 0, highY = 0;
    // With a last column of 0, 0, 0, 1 the w of each position is 1, so the division and the test
    // for points behind the eye drop out and Gpu_AffineBounds can do the work.
    if (m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1) {
        double b[4];
        if (!Gpu_AffineBounds(m, vertices, count, stride, b)) return all;
        lowX = b[0], highX = b[1], lowY = b[2], highY = b[3];
    } else {
        for (uint32_t i = 0; i < count; ++i, vertices += stride) {
            float p[3];
            std::memcpy(p, vertices, 12);
            const double w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
            // Behind the eye the projection is no bound.
            if (!(w > 1e-6)) return all;
            const double x = (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]) / w;
            const double y = (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]) / w;
            if (!std::isfinite(x) || !std::isfinite(y)) return all;
            if (i == 0 || x < lowX) lowX = x;
            if (i == 0 || x > highX) highX = x;
            if (i == 0 || y < lowY) lowY = y;
            if (i == 0 || y > highY) highY = y;
        }
    }
    // Clip space to the viewport's pixels, rows from the top; two pixels more
    // each way for pixel-centre conventions, lines and points.
    const GpuViewport& v = m_viewport;
    // Converting a double beyond the range of int is undefined, so the value is clamped first. 1e9
    // still leaves room for the two pixels of margin.
    const auto pixel = [](double p) { return int(std::clamp(p, -1e9, 1e9)); };
    // Clip x from -1 to 1 spans the viewport's width, and y is turned round so that the highest y
    // gives the top row. For a viewport at 0, 0 of 640 x 480, lowX = -0.5 gives 0.5 * 0.5 * 640 =
    // 160, less 2 is 158; highY = 0.5 gives 120, less 2 is 118. Floor and ceil round outwards.
    const GpuRect r{pixel(std::floor(v.x + (lowX + 1) * 0.5 * v.width)) - 2, pixel(std::floor(v.y + (1 - highY) * 0.5 * v.height)) - 2,
                    pixel(std::ceil(v.x + (highX + 1) * 0.5 * v.width)) + 2, pixel(std::ceil(v.y + (1 - lowY) * 0.5 * v.height)) + 2};
    // For a draw that lies wholly outside, right can end up at or below left; Widen then leaves
    // the written bounds as they are.
    return GpuRect{std::max(r.left, all.left), std::max(r.top, all.top), std::min(r.right, all.right), std::min(r.bottom, all.bottom)};
}

// Looks for draws that can be skipped because they would read only unwritten texels and
// ZeroSourceKeepsTarget holds. It relies on texels outside m_written being 0. The vertices may be
// a wider range than the draw uses, as in an indexed draw: extra ones can only stretch the span of
// coordinates and so make a skip less likely.
bool GpuDevice::DrawChangesNothing(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride) const {
    const GpuTexture* texture = ValidTexture(0);
    if (!(fvf & kGpuFvfTex1) || !texture || count == 0 || !ZeroSourceKeepsTarget()) return false;
    const GpuSurface& surface = texture->m_surface;
    const GpuRect& written = surface.m_written;
    // Nothing has been written to the texture, so whatever the coordinates, the draw reads zeros.
    if (written.right <= written.left || written.bottom <= written.top) return true;
    // With the whole texture written there is no unwritten part to find, and the walk over the
    // vertices is saved.
    if (written.left <= 0 && written.top <= 0 && written.right >= surface.m_width && written.bottom >= surface.m_height) return false;
    // The texels the draw can read: those its coordinates span, a texel more
    // on each side for a linear filter and rounding. Beyond the texture's
    // edge a clamp reads the edge; a wrap or mirror reads the far side.
    const int at = LayoutTexCoordOffset();
    if (at < 0) return false;
    double lowU = 0, highU = 0, lowV = 0, highV = 0;
    for (uint32_t i = 0; i < count; ++i, vertices += stride) {
        float uv[2];
        std::memcpy(uv, vertices + at, 8);
        // Minimum and maximum comparisons would pass over a NaN silently, so such a coordinate
        // ends the search and the draw goes ahead.
        if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return false;
        if (i == 0 || uv[0] < lowU) lowU = uv[0];
        if (i == 0 || uv[0] > highU) highU = uv[0];
        if (i == 0 || uv[1] < lowV) lowV = uv[1];
        if (i == 0 || uv[1] > highV) highV = uv[1];
    }
    const uint32_t* sampler = m_samplers[0];
    // The draw reads nothing written when its texels miss the written bounds on either axis.
    const auto misses = [](double low, double high, int size, uint32_t address, int writtenLow, int writtenHigh) {
        // Texel numbers, widened by one at each end. On an axis of 256 texels, coordinates from
        // 0.5 to 0.75 give 128 - 1 = 127 and 192 + 1 = 193. If the written part covers 0 to 100,
        // with 100 exclusive, then 127 >= 100 and the draw misses it.
        double first = std::floor(low * size) - 1, last = std::floor(high * size) + 1;
        if (first < 0 || last >= size) {
            if (address != kGpuAddressClamp) return false;
            first = std::max(first, 0.0);
            last = std::min(last, double(size - 1));
        }
        return last < writtenLow || first >= writtenHigh;
    };
    return misses(lowU, highU, surface.m_width, sampler[kGpuSampAddressU], written.left, written.right) ||
           misses(lowV, highV, surface.m_height, sampler[kGpuSampAddressV], written.top, written.bottom);
}

// Finds the pixels where a triangle list can read written texels, so that the draw can be
// scissored to them. False means no useful crop is known and the draw must go ahead in full; true
// with an empty rectangle means nothing needs drawing. With `indices` null the vertices are taken
// in order; otherwise each index counts from `vertices` and must already have been checked against
// the buffer.
bool GpuDevice::ReachOfWritten(uint32_t fvf, const uint8_t* vertices, uint32_t count, uint32_t stride, GpuRect* reach,
                               const uint8_t* indices, uint32_t indexSize) const {
    const GpuTexture* texture = ValidTexture(0);
    // The corners are read as three floats at the start of the vertex, which a declared or
    // pre-transformed layout doesn't promise. A count that isn't a multiple of three would have
    // the last triangle read past the end.
    if (!(fvf & kGpuFvfTex1) || (fvf & (kDeclared | kGpuFvfXyzRhw)) || !texture || count == 0 || count % 3 != 0 ||
        !ZeroSourceKeepsTarget()) {
        return false;
    }
    const GpuSurface& surface = texture->m_surface;
    const GpuRect& w = surface.m_written;
    const int width = surface.m_width, height = surface.m_height;
    if (w.right <= w.left || w.bottom <= w.top || (w.left <= 0 && w.top <= 0 && w.right >= width && w.bottom >= height)) {
        return false;
    }
    const int at = LayoutTexCoordOffset();
    if (at < 0) return false;
    // Coordinates that can read a written texel: a texel more on each side
    // for a linear filter and rounding. Outside 0..1 a wrap or mirror reads
    // the far side and a clamp the edge.
    const uint32_t* sampler = m_samplers[0];
    const bool clampU = sampler[kGpuSampAddressU] == kGpuAddressClamp, clampV = sampler[kGpuSampAddressV] == kGpuAddressClamp;
    constexpr double kFar = 1e30;
    // The written texels plus one, as coordinates: 64 to 128 on a width of 256 gives 63/256 to
    // 129/256. Where that reaches the texture's edge the limit becomes infinite in effect, since
    // coordinates beyond the edge read the edge texel under a clamp and must not be cut off.
    const double lowU = w.left - 1 <= 0 ? -kFar : double(w.left - 1) / width, highU = w.right + 1 >= width ? kFar : double(w.right + 1) / width;
    const double lowV = w.top - 1 <= 0 ? -kFar : double(w.top - 1) / height, highV = w.bottom + 1 >= height ? kFar : double(w.bottom + 1) / height;
    double m[16];
    Gpu_WorldViewProjection(m_world, m_view, m_projection, m);
    // Each triangle is cut to where its coordinates (affine over it) lie in
    // that window; the cut polygon's corners, projected, bound the pixels.
    struct Corner {
        double p[3], uv[2];
    };
    double lowX = kFar, highX = -kFar, lowY = kFar, highY = -kFar;
    for (uint32_t i = 0; i < count; i += 3) {
        // A cut by one straight line adds at most one corner to a convex polygon, so the four cuts
        // below turn a triangle into seven corners at most, and nine places are enough.
        Corner poly[9], next[9];
        int n = 3;
        for (int k = 0; k < 3; ++k) {
            size_t index = i + k;
            if (indices && indexSize == 2) {
                uint16_t h = 0;
                std::memcpy(&h, indices + size_t(i + k) * 2, 2);
                index = h;
            } else if (indices) {
                uint32_t word = 0;
                std::memcpy(&word, indices + size_t(i + k) * 4, 4);
                index = word;
            }
            float p[3], uv[2];
            std::memcpy(p, vertices + index * stride, 12);
            std::memcpy(uv, vertices + index * stride + at, 8);
            if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return false;
            if ((!clampU && (uv[0] < 0 || uv[0] > 1)) || (!clampV && (uv[1] < 0 || uv[1] > 1))) return false;
            poly[k] = Corner{{p[0], p[1], p[2]}, {uv[0], uv[1]}};
        }
        // Keeps the part where sign * (uv[axis] - limit) >= 0.
        const auto cut = [&](int axis, double limit, double sign) {
            // Walks the edges in turn, keeping each start corner on the inner side and adding a
            // new corner where an edge crosses the limit. If an earlier cut left no corners the
            // loop doesn't run, so the remainder by n is not reached with n = 0.
            int out = 0;
            for (int k = 0; k < n && out < 8; ++k) {
                const Corner& a = poly[k];
                const Corner& b = poly[(k + 1) % n];
                const double da = sign * (a.uv[axis] - limit), db = sign * (b.uv[axis] - limit);
                if (da >= 0) next[out++] = a;
                if ((da >= 0) != (db >= 0) && out < 9) {
                    // da and db lie on different sides here, so da - db can't be 0. For an edge
                    // from u = 0 to u = 1 and a limit of 0.25, da = -0.25 and db = 0.75, giving t
                    // = 0.25. Positions are cut before projection because the coordinates vary
                    // linearly over the triangle there, but not after a perspective division.
                    const double t = da / (da - db);
                    Corner c;
                    for (int j = 0; j < 3; ++j) c.p[j] = a.p[j] + (b.p[j] - a.p[j]) * t;
                    for (int j = 0; j < 2; ++j) c.uv[j] = a.uv[j] + (b.uv[j] - a.uv[j]) * t;
                    next[out++] = c;
                }
            }
            n = out;
            std::copy(next, next + n, poly);
        };
        cut(0, lowU, 1);
        cut(0, highU, -1);
        cut(1, lowV, 1);
        cut(1, highV, -1);
        for (int k = 0; k < n; ++k) {
            const double* p = poly[k].p;
            const double pw = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
            // Only corners that survived the cuts are tested, so a triangle that passes behind the
            // eye outside the window doesn't spoil the crop.
            if (!(pw > 1e-6)) return false;
            const double x = (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]) / pw;
            const double y = (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]) / pw;
            if (!std::isfinite(x) || !std::isfinite(y)) return false;
            lowX = std::min(lowX, x), highX = std::max(highX, x);
            lowY = std::min(lowY, y), highY = std::max(highY, y);
        }
    }
    const GpuRect all = DrawRect();
    // The bounds still stand at their opposite starting values: no triangle has a part inside the
    // window. The empty rectangle tells the caller to drop the draw.
    if (lowX > highX) {
        *reach = GpuRect{all.left, all.top, all.left, all.top};
        return true;
    }
    const GpuViewport& v = m_viewport;
    const auto pixel = [](double p) { return int(std::clamp(p, -1e9, 1e9)); };
    GpuRect r{pixel(std::floor(v.x + (lowX + 1) * 0.5 * v.width)) - 2, pixel(std::floor(v.y + (1 - highY) * 0.5 * v.height)) - 2,
              pixel(std::ceil(v.x + (highX + 1) * 0.5 * v.width)) + 2, pixel(std::ceil(v.y + (1 - lowY) * 0.5 * v.height)) + 2};
    r = GpuRect{std::max(r.left, all.left), std::max(r.top, all.top), std::min(r.right, all.right), std::min(r.bottom, all.bottom)};
    // A reach outside the draw rectangle can come out reversed. It is replaced by one plain empty
    // form, which also keeps negative sizes out of the area below.
    if (r.right <= r.left || r.bottom <= r.top) r = GpuRect{all.left, all.top, all.left, all.top};
    // Worth it only when it keeps well under the whole.
    const double kept = double(r.right - r.left) * (r.bottom - r.top), whole = double(all.right - all.left) * (all.bottom - all.top);
    // For a draw rectangle of 640 x 480 = 307200 pixels, a reach of more than 230400 is turned
    // down, and the draw can then go to MergeDraw instead of being drawn alone.
    if (kept > whole * 0.75) return false;
    *reach = r;
    return true;
}

// Leaves the scissor test on and set to r, so a caller has to call ApplyScissor once its draw is
// done. The rectangle must not be reversed: GL refuses a negative width or height. Its top goes to
// GL unturned as the lower edge, so rows are counted the same way on both sides.
void GpuDevice::ScissorTo(const GpuRect& r) {
    // The scissor takes whole pixels away and changes nothing in those it keeps.
    m_gl->glEnable(GL_SCISSOR_TEST);
    m_gl->glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Books a draw's effect on the targets. Widen goes first because it calls LoseUniform over the
// drawn area, and a mark made before that could be lost again. A valid `same` must mean there is a
// target in slot 0, as that pointer is used unchecked.
void GpuDevice::TargetsWritten(const GpuRect& r, const GpuSame* same) {
    for (GpuSurface* target : m_targets) {
        if (target) target->Widen(r);
    }
    m_drawnSinceHandOn = true;
    // The draw leaves those pixels as they were.
    if (same && same->valid) m_targets[0]->MarkUniform(same->rect, same->argb);
}

// Grows the written bounds to the smallest rectangle holding both the old and the new area, so
// pixels between them count as written too: 0..10 joined with 50..60 gives 0..60. Opacity is given
// up even when the rectangle turns out empty, so a caller that knows the new pixels to be opaque
// must set the flag afterwards.
void GpuSurface::Widen(const GpuRect& r) {
    LoseUniform(r);
    m_opaque = false;
    GpuRect& w = m_written;
    const GpuRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, m_width), std::min(r.bottom, m_height)};
    if (c.right <= c.left || c.bottom <= c.top) return;
    if (w.right <= w.left || w.bottom <= w.top) {
        w = c;
        return;
    }
    w = GpuRect{std::min(w.left, c.left), std::min(w.top, c.top), std::max(w.right, c.right), std::max(w.bottom, c.bottom)};
}

// Replaces the whole image from tightly packed 32-bit rows. The written bounds and the opaque flag
// are kept up even without GL, in which case the pixels themselves go nowhere. A render target is
// not marked opaque here.
GpuResult GpuTexture::Upload(const uint32_t* argb) {
    if (!m_device || !m_surface.m_valid) return GpuResult::InvalidCall;
    m_surface.Widen(GpuRect{0, 0, m_surface.m_width, m_surface.m_height});
    m_surface.m_opaque = !(m_usage & kGpuUsageRenderTarget) &&
                         AllOpaque(argb, m_surface.m_width, m_surface.m_height, uint32_t(m_surface.m_width) * 4, 4);
    if (!m_device->m_gl) return GpuResult::Ok;
    // Merged triangles may still be waiting to read the old image, so this call has to come before
    // the texels change.
    m_device->BeforeUpload(&m_surface);
    const GlFunctions& gl = *m_device->m_gl;
    gl.glBindTexture(GL_TEXTURE_2D, m_surface.m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // An ARGB word in memory is the bytes B, G, R, A.
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_surface.m_width, m_surface.m_height, GL_BGRA, GL_UNSIGNED_BYTE, argb);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return GpuResult::Ok;
}

// Replaces part of the image from rows `pitch` bytes apart, in the surface's own format of two or
// four bytes a pixel. Bad arguments are refused before any state is touched.
GpuResult GpuTexture::UploadRect(int x, int y, int width, int height, const void* pixels, uint32_t pitch) {
    if (!m_device || !m_surface.m_valid || !pixels) return GpuResult::InvalidCall;
    const bool small = m_surface.m_format == GpuFormat::A4R4G4B4;
    const uint32_t bpp = small ? 2 : 4;
    // Comparing the width with m_width - x, instead of adding x to it, can't overflow once x is
    // known not to be negative. The pitch must be a whole number of pixels because GL takes the
    // row length in pixels: 1024 bytes at 4 a pixel is 256.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || width > m_surface.m_width - x || height > m_surface.m_height - y ||
        pitch < uint32_t(width) * bpp || pitch % bpp != 0) {
        return GpuResult::InvalidCall;
    }
    // Opaque as a whole only from an opaque upload of all of it, or of a part of an opaque one.
    const bool whole = x == 0 && y == 0 && width == m_surface.m_width && height == m_surface.m_height;
    // Worked out before Widen, which clears m_opaque and would make each partial upload look like
    // one onto a transparent image.
    const bool opaque = !(m_usage & kGpuUsageRenderTarget) && (whole || m_surface.m_opaque) &&
                        AllOpaque(pixels, width, height, pitch, bpp);
    m_surface.Widen(GpuRect{x, y, x + width, y + height});
    m_surface.m_opaque = opaque;
    if (!m_device->m_gl) return GpuResult::Ok;
    m_device->BeforeUpload(&m_surface);
    const GlFunctions& gl = *m_device->m_gl;
    gl.glBindTexture(GL_TEXTURE_2D, m_surface.m_texture);
    // Rows of 16-bit pixels can end on an odd pair of bytes. Three pixels take 6 bytes, and with
    // an alignment of 4 GL would look for the next row at 8.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, small ? 2 : 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / bpp));
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, small ? GL_UNSIGNED_SHORT_4_4_4_4_REV : GL_UNSIGNED_BYTE,
                       pixels);
    // Row length is state of the GL context and not of the texture. Upload doesn't set it and
    // counts on 0, which means rows as long as the image is wide.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return GpuResult::Ok;
}

// Calls are noted only on a device without GL, where the list stands in for the drawing.
void GpuDevice::Record(GpuOp op, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (!m_gl) m_records.push_back(GpuRecord{op, a, b, c, d});
}

// Once set, the lost state sticks: later calls return it without asking GL again. Without a
// context, or where GL doesn't offer the reset query, the answer is whatever m_lost already holds.
bool GpuDevice::CheckLost() {
    if (!m_gl || !m_gl->glGetGraphicsResetStatus || m_lost) return m_lost != 0;
    if (m_gl->glGetGraphicsResetStatus() != GL_NO_ERROR) m_lost = 1;
    return m_lost != 0;
}

// No flush is needed for a new format: vertices waiting in the merged batch were copied, and
// FlushMerged draws them with a fixed layout of its own.
void GpuDevice::SetFVF(uint32_t fvf) {
    m_fvf = fvf;
    Record(GpuOp::Fvf, fvf);
}

void GpuDevice::SetTransform(uint32_t transform, const float* m) {
    float* dest = transform == kGpuTsWorld ? m_world : transform == kGpuTsView ? m_view
                : transform == kGpuTsProjection ? m_projection : nullptr;
    if (!dest) return;
    Record(GpuOp::Transform, transform);
    // Setting the same matrix again must not break up the merged batch. The comparison is by
    // bytes, so 0 and -0 count as different, which costs a flush and nothing else.
    if (std::memcmp(dest, m, sizeof(float) * 16) == 0) return;
    // The waiting triangles were submitted under the old matrix and are transformed when flushed,
    // so they have to be drawn before it is overwritten.
    FlushMerged();
    std::memcpy(dest, m, sizeof(float) * 16);
    m_shaderDirty = true;
}

// For an unknown transform the caller's array is left untouched.
void GpuDevice::GetTransform(uint32_t transform, float* m) const {
    const float* src = transform == kGpuTsWorld ? m_world : transform == kGpuTsView ? m_view
                     : transform == kGpuTsProjection ? m_projection : nullptr;
    if (src) std::memcpy(m, src, sizeof(float) * 16);
}

void GpuDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= kGpuSamplerStages || state >= kGpuSamplerStateCount) return;
    // Samplers are applied when the batch is flushed, so waiting triangles must go out before the
    // value changes. This also means the filters are the same for a whole batch, which MergeDraw
    // relies on for m_mergedExact.
    if (m_samplers[stage][state] != value) FlushMerged();
    m_samplers[stage][state] = value;
    Record(GpuOp::SamplerState, stage, state, value);
}

uint32_t GpuDevice::GetSamplerState(uint32_t stage, uint32_t state) const {
    return (stage < kGpuSamplerStages && state < kGpuSamplerStateCount) ? m_samplers[stage][state] : 0;
}

void GpuDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage != 0) return;  // only stage 0 of the fixed-function path is drawn
    // Only the two operations that shape our shader are kept; other stage states are dropped
    // without an error. As with the transforms, a real change flushes the batch first and has the
    // shader state worked out anew.
    uint32_t* op = state == kGpuTssColorOp ? &m_colourOp : state == kGpuTssAlphaOp ? &m_alphaOp : nullptr;
    if (!op || *op == value) return;
    FlushMerged();
    *op = value;
    m_shaderDirty = true;
}

// Stores the bare pointer without taking ownership, and refuses a texture made by another device.
// The merged batch isn't flushed, since it holds its own list of textures and a change of texture
// is the very thing it can absorb.
GpuResult GpuDevice::SetTexture(uint32_t stage, GpuTexture* texture) {
    if (stage >= kGpuSamplerStages) return GpuResult::InvalidCall;
    if (texture && texture->m_device != this) return GpuResult::InvalidCall;
    m_stageTextures[stage] = texture;
    Record(GpuOp::Texture, stage, texture ? 1 : 0);
    return GpuResult::Ok;
}

GpuTexture* GpuDevice::StageTexture() const { return ValidTexture(0); }

bool GpuDevice::EnsureDrawObjects() {
    // A non-zero m_vao marks the objects as made, so the work is done at the first draw and not
    // repeated. Needs a GL context.
    if (m_vao) return true;
    const GlFunctions& gl = *m_gl;
    gl.glGenVertexArrays(1, &m_vao);
    gl.glGenBuffers(1, &m_upBuffer);
    m_shaderDirty = true;
    return true;
}

// A texture whose surface is no longer valid counts as no texture, so a draw with one still bound
// goes on untextured instead of failing.
GpuTexture* GpuDevice::ValidTexture(uint32_t stage) const {
    GpuTexture* texture = stage < kGpuSamplerStages ? m_stageTextures[stage] : nullptr;
    return texture && texture->m_surface.m_valid ? texture : nullptr;
}

// Filters and wrapping are stored in the GL texture object, so they are set again at each use: the
// same texture may be drawn under other sampler states. `pointSample` turns linear filters into
// nearest. The minifying filter asks for no mipmaps, so the texture needs only its base level. The
// given unit is left active.
void GpuDevice::ApplySamplers(GpuTexture* texture, uint32_t unit, uint32_t stage, bool pointSample) {
    const GlFunctions& gl = *m_gl;
    const uint32_t* s = m_samplers[stage];
    auto filter = [pointSample](uint32_t f) { return f == kGpuTexfLinear && !pointSample ? GL_LINEAR : GL_NEAREST; };
    auto address = [](uint32_t a) {
        return a == kGpuAddressClamp ? GL_CLAMP_TO_EDGE : a == kGpuAddressMirror ? GL_MIRRORED_REPEAT : GL_REPEAT;
    };
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    gl.glBindTexture(GL_TEXTURE_2D, texture ? texture->m_surface.m_texture : 0);
    if (!texture) return;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(s[kGpuSampMagFilter]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(s[kGpuSampMinFilter]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address(s[kGpuSampAddressU]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address(s[kGpuSampAddressV]));
}

// Describes one vertex to GL. The buffer must be bound before the attribute calls, because each
// pointer captures the buffer bound at that moment. Attributes missing from the layout are
// switched off and given a constant; that constant isn't part of the vertex array object, so it is
// set anew each time.
void GpuDevice::SetStreamLayout(uint32_t fvf, uint32_t glBuffer, uint32_t offset, uint32_t stride, bool slot, bool bgraColour) {
    const GlFunctions& gl = *m_gl;
    gl.glBindVertexArray(m_vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, glBuffer);
    uintptr_t at = offset;
    auto attribute = [&](int index, bool present, int size, GLenum type, bool normalised, uint32_t bytes,
                         float x, float y, float z, float w) {
        if (present) {
            gl.glEnableVertexAttribArray(GLuint(index));
            gl.glVertexAttribPointer(GLuint(index), size, type, normalised ? GL_TRUE : GL_FALSE, GLsizei(stride),
                                     reinterpret_cast<const void*>(at));
            // Only attributes that are present move the offset on, which gives the packed order of
            // position, normal, colour, coordinate, slot. A merged vertex thus has its colour at
            // 12, its coordinate at 16 and its slot at 24, in 28 bytes.
            at += bytes;
        } else {
            gl.glDisableVertexAttribArray(GLuint(index));
            gl.glVertexAttrib4f(GLuint(index), x, y, z, w);
        }
    };
    if (fvf & kDeclared) {
        // Each attribute from its element of the declaration, at its offset.
        auto element = [&](int index, uint32_t usage, float x, float y, float z, float w) {
            const GpuVertexElement* e = FindElement(m_declaration, usage);
            if (!e) {
                gl.glDisableVertexAttribArray(GLuint(index));
                gl.glVertexAttrib4f(GLuint(index), x, y, z, w);
                return;
            }
            const uintptr_t place = offset + e->offset;
            gl.glEnableVertexAttribArray(GLuint(index));
            if (e->type == kGpuDeclColour) {
                gl.glVertexAttribPointer(GLuint(index), bgraColour ? GL_BGRA : 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                                         reinterpret_cast<const void*>(place));
            } else if (e->type == kGpuDeclUbyte4) {
                gl.glVertexAttribPointer(GLuint(index), 4, GL_UNSIGNED_BYTE, GL_FALSE, GLsizei(stride),
                                         reinterpret_cast<const void*>(place));
            } else {
                // The float types' own values serve as the number of components, so their
                // numbering must match: two for Float2 up to four for Float4. GL fills in missing
                // components, z with 0 and w with 1.
                gl.glVertexAttribPointer(GLuint(index), GLint(e->type), GL_FLOAT, GL_FALSE, GLsizei(stride),
                                         reinterpret_cast<const void*>(place));
            }
        };
        element(kGpuAttribPosition, kGpuUsagePosition, 0, 0, 0, 1);
        element(kGpuAttribNormal, kGpuUsageNormal, 0, 0, 0, 0);
        element(kGpuAttribColour, kGpuUsageColour, 1, 1, 1, 1);
        element(kGpuAttribTexCoord, kGpuUsageTexCoord, 0, 0, 0, 1);
        // A declared layout carries no slot number, so the attribute is held at 0, the first
        // texture.
        attribute(kGpuAttribSlot, false, 1, GL_FLOAT, false, 4, 0, 0, 0, 1);
        return;
    }
    attribute(kGpuAttribPosition, true, 3, GL_FLOAT, false, 12, 0, 0, 0, 1);
    attribute(kGpuAttribNormal, (fvf & kGpuFvfNormal) != 0, 3, GL_FLOAT, false, 12, 0, 0, 0, 0);
    // Without a colour a vertex is opaque white. Its bytes are B, G, R, A:
    // our shader turns them round itself, a script shader reads them in order.
    attribute(kGpuAttribColour, (fvf & kGpuFvfDiffuse) != 0, bgraColour ? GL_BGRA : 4, GL_UNSIGNED_BYTE, true, 4, 1, 1, 1, 1);
    attribute(kGpuAttribTexCoord, (fvf & kGpuFvfTex1) != 0, 2, GL_FLOAT, false, 8, 0, 0, 0, 1);
    attribute(kGpuAttribSlot, slot, 1, GL_FLOAT, false, 4, 0, 0, 0, 1);
}

// Sets up program, blending, vertex layout and textures, in that order, and returns false when no
// program can be had; the caller must then not draw. `white` says that the vertex colours are all
// opaque white. With a script shader the texture list, `white` and `exact` are not used.
bool GpuDevice::PrepareDraw(uint32_t fvf, uint32_t glBuffer, uint32_t offset, uint32_t stride, GpuTexture* const* textures,
                            int textureCount, bool white, uint32_t type, bool exact) {
    const bool lines = type == kGpuPointList || type == kGpuLineList || type == kGpuLineStrip;
    if (m_userShader) {
        HoldBlend(false);
        if (!PrepareShaderDraw(type)) return false;
        SetStreamLayout(fvf, glBuffer, offset, stride, false, true);
        return true;
    }
    if (!(fvf & kGpuFvfTex1)) textureCount = 0;
    const GpuProgram* program = UseProgram(textureCount, white, lines);
    if (!program) return false;
    // Our shader's alpha is the texture's times the vertex's (or the texture's alone).
    bool opaque = (program->key & GpuProgram::kWhite) != 0;
    // One texture that isn't known to be opaque is enough to lose the result. With no textures it
    // rests on the program's white key alone. UseProgram has to run earlier because the key is
    // read from its answer.
    for (int i = 0; i < textureCount; ++i) opaque = opaque && textures[i]->m_surface.m_opaque;
    HoldBlend(opaque);
    SetStreamLayout(fvf, glBuffer, offset, stride, textureCount > 1, false);
    // Counts down so that unit 0 is bound last and stays the active one. Without a texture the
    // loop still runs once, to unbind whatever unit 0 held.
    for (int i = std::max(textureCount, 1); i-- > 0;) ApplySamplers(textureCount ? textures[i] : nullptr, uint32_t(i), 0, exact);
    return true;
}

// Adds a triangle list to the waiting batch, or says no. True means the vertices were copied and
// the caller is done. False means the batch has been flushed and the caller must draw by itself;
// flushing first keeps the draws in the order they were asked for.
bool GpuDevice::MergeDraw(uint32_t type, const uint8_t* vertices, uint32_t count, uint32_t stride) {
    constexpr uint32_t kFvf = kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1;
    constexpr uint32_t kMaxVertices = kGpuMergedFlushVertices;
    GpuTexture* texture = StageTexture();
    // A script shader reads no slot numbers.
    if (type != kGpuTriangleList || m_fvf != kFvf || stride != 24 || !texture || count > kMaxVertices || m_userShader) {
        FlushMerged();
        return false;
    }
    // The batch would grow past its limit, so it is sent off and glFlush starts it on its way
    // while the next one is being filled.
    if (m_mergedVertices + count > kMaxVertices) {
        FlushMerged();
        m_gl->glFlush();
    }
    int slot = 0;
    while (slot < m_mergedTextureCount && m_mergedTextures[slot] != texture) ++slot;
    // Every pixel of a draw of several textures reads them all: for a large
    // draw that costs more than the texture change.
    const bool large = PixelArea(vertices, count) > kGpuMergedMaxPixels;
    // The number of textures the batch would have with this draw in it: unchanged for a texture
    // already listed, one more for a new one.
    const int textures = std::max(m_mergedTextureCount, slot + 1);
    // Large draws may still share a batch as long as they use one texture. If a large draw with
    // texture A is waiting and B arrives, B gets slot 1, the count becomes 2, and the batch is
    // flushed; B then starts the next one in slot 0.
    if (slot == kGpuMergedTextures || (textures > 1 && (large || m_mergedLarge))) {
        FlushMerged();
        slot = 0;
    }
    if (slot == m_mergedTextureCount) m_mergedTextures[m_mergedTextureCount++] = texture;
    m_mergedLarge = m_mergedLarge || large;
    // Only worth knowing while the filter is linear.
    const uint32_t* sampler = m_samplers[0];
    // Once one draw has failed the test the batch can't become exact again, so later draws skip
    // the work.
    if (m_mergedExact && (sampler[kGpuSampMagFilter] == kGpuTexfLinear || sampler[kGpuSampMinFilter] == kGpuTexfLinear)) {
        m_mergedExact = TexelExact(vertices, count, texture->m_surface.m_width, texture->m_surface.m_height);
    }
    const float slotValue = float(slot);
    // A merged vertex is the 24 bytes of the source followed by the slot number as a float, 28 in
    // all. The buffer at least doubles when it grows, so a run of small draws doesn't copy it over
    // and over, and it keeps its size between batches.
    const size_t base = size_t(m_mergedVertices) * 28;
    if (m_merged.size() < base + size_t(count) * 28) m_merged.resize(std::max(base + size_t(count) * 28, m_merged.size() * 2));
    uint8_t* out = m_merged.data() + base;
    uint32_t colours = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i, out += 28, vertices += 24) {
        std::memcpy(out, vertices, 24);
        std::memcpy(out + 24, &slotValue, 4);
        uint32_t c;
        std::memcpy(&c, vertices + 12, 4);
        // ANDing the colours leaves all ones only if each of them was all ones, so one comparison
        // after the loop answers for the whole draw.
        colours &= c;
    }
    m_mergedWhite = m_mergedWhite && colours == 0xFFFFFFFFu;
    m_mergedVertices += count;
    return true;
}

// Adds up the areas of the triangles in position units and scales the sum to pixels. Overlaps
// count more than once and z is ignored. For corners (0,0), (10,0) and (0,10) the cross product is
// 100 and the area 50 before scaling. Vertices are taken to be 24 bytes apart, as MergeDraw has
// checked.
double GpuDevice::PixelArea(const uint8_t* vertices, uint32_t count) {
    // m_shaderPixelScale comes from the current matrices, so it has to be brought up to date
    // before use.
    if (m_shaderDirty) ComputeShaderState();
    double twice = 0;
    for (uint32_t i = 0; i + 3 <= count; i += 3) {
        float p[6];
        for (int k = 0; k < 3; ++k) std::memcpy(&p[k * 2], vertices + size_t(i + k) * 24, 8);
        twice += std::fabs(double(p[2] - p[0]) * (p[5] - p[1]) - double(p[4] - p[0]) * (p[3] - p[1]));
    }
    return twice * 0.5 * m_shaderPixelScale;
}

// Tells whether texels and pixels line up one to one. A linear filter would then give full weight
// to one texel, and nearest filtering shows the same picture for less work. Coordinates vary
// linearly over a triangle only with a constant w, so without kFlatW the corners prove nothing
// about the inside.
bool GpuDevice::TexelExact(const uint8_t* vertices, uint32_t count, int textureWidth, int textureHeight) {
    if (m_shaderDirty) ComputeShaderState();
    if (!(m_programKey & GpuProgram::kFlatW) || count % 3 != 0) return false;
    // Window coordinates up to a whole-pixel offset: GL's viewport is k times
    // the device's, its corner on a whole pixel.
    const float* m = m_shaderMatrix;
    const double sx = 0.5 * double(m_viewport.width) * m_guard, sy = 0.5 * double(m_viewport.height) * m_guard;
    // Well under the 1/256 of a texel that a filter weight resolves.
    constexpr double kEpsilon = 1.0 / 1024;
    for (uint32_t i = 0; i < count; i += 3) {
        double du[2][3], dv[2][3];
        for (int k = 0; k < 3; ++k) {
            float p[5];
            std::memcpy(p, vertices + size_t(i + k) * 24, 12);
            std::memcpy(p + 3, vertices + size_t(i + k) * 24 + 16, 8);
            const double x = (double(m[0]) * p[0] + double(m[4]) * p[1] + double(m[8]) * p[2] + m[12] + 1) * sx;
            const double y = (double(m[1]) * p[0] + double(m[5]) * p[1] + double(m[9]) * p[2] + m[13] + 1) * sy;
            const double u = double(p[3]) * textureWidth, v = double(p[4]) * textureHeight;
            // The difference stays constant where the texture runs the same way as the pixels, the
            // sum where it is mirrored. A 256-texel image drawn from x = 100 to 356 gives u - x =
            // 0 - 100 and 256 - 100 - 256, both -100.
            du[0][k] = u - x, du[1][k] = u + x;
            dv[0][k] = v - y, dv[1][k] = v + y;
        }
        // Texel minus pixel (or plus, mirrored) the same whole number at every corner.
        auto same = [](const double* d) {
            // The first corner's nearest whole number is the measure for all three, so they must
            // be both whole and equal. The negated comparison also refuses NaN.
            const double whole = std::nearbyint(d[0]);
            for (int k = 0; k < 3; ++k) {
                if (!(std::fabs(d[k] - whole) < kEpsilon)) return false;
            }
            return true;
        };
        if (!(same(du[0]) || same(du[1])) || !(same(dv[0]) || same(dv[1]))) return false;
    }
    return true;
}

// Draws the waiting triangles and empties the batch. Anything about to change state that they
// depend on, or to draw outside the batch, has to call this first.
void GpuDevice::FlushMerged() {
    if (m_mergedVertices == 0) return;
    const uint32_t vertices = m_mergedVertices;
    const int textures = m_mergedTextureCount;
    const bool white = m_mergedWhite, exact = m_mergedExact;
    // The batch is marked empty before any drawing, so a flush reached from the calls below
    // returns at once. The vertex bytes and the texture list are not cleared and remain readable
    // for this draw.
    m_mergedVertices = 0;
    m_mergedTextureCount = 0;
    m_mergedLarge = false;
    m_mergedWhite = m_mergedExact = true;
    // On a lost device the triangles are dropped, but the counters have already been reset, so
    // they don't pile up.
    if (!m_gl || m_lost) return;
    const GlFunctions& gl = *m_gl;
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    // New storage each time: the previous draw may still read the old.
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uint64_t(vertices) * 28), m_merged.data(), GL_STREAM_DRAW);
    if (!PrepareDraw(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1, m_upBuffer, 0, 28, m_mergedTextures, textures, white,
                     kGpuTriangleList, exact)) {
        return;
    }
    const GpuRect base = DrawRect();
    GpuRect inner;
    uint32_t argb = 0;
    // Tried only for a single texture. The numbers follow the merged layout: 28 bytes a vertex,
    // the coordinate at 16, the colour at 12.
    if (textures == 1 && UniformInterior(m_merged.data(), vertices, 28, 16, 12, m_mergedTextures[0], base, &inner, &argb)) {
        DrawSplitByUniform(base, inner, argb, 0, vertices, true);
    } else {
        DrawArrays(gl, GL_TRIANGLES, 0, vertices);
    }
}

// Draws the triangles only around `inner`, which must lie within `base`. Inside it, either one
// colour is put down by a clear or, with `clear` false, the pixels are left alone. The scissor is
// put back at the end.
void GpuDevice::DrawSplitByUniform(const GpuRect& base, const GpuRect& inner, uint32_t argb, uint32_t first, uint32_t count,
                                   bool clear) {
    const GlFunctions& gl = *m_gl;
    if (clear) {
        Gl_ClearColour(gl, argb);
        // glClear obeys the scissor, which is what confines the fill to the inner rectangle.
        ScissorTo(inner);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    // Above and below at full width, then left and right between them. The strips don't overlap,
    // because a pixel in two of them would be blended twice. For a base of 0,0,100,100 and an
    // inner of 20,10,80,90 they cover 1000 + 1000 + 1600 + 1600 = 5200 pixels, just what 10000 -
    // 4800 leaves.
    const GpuRect rest[4] = {{base.left, base.top, base.right, inner.top},
                             {base.left, inner.bottom, base.right, base.bottom},
                             {base.left, inner.top, inner.left, inner.bottom},
                             {inner.right, inner.top, base.right, inner.bottom}};
    for (const GpuRect& r : rest) {
        if (r.right <= r.left || r.bottom <= r.top) continue;
        ScissorTo(r);
        DrawArrays(gl, GL_TRIANGLES, first, count);
    }
    ApplyScissor();
}

// Draws from the bound stream. After the checks a draw goes through a chain of shortcuts: skipped
// if it changes nothing, taken by TakeComposition, added to the merged batch, and only then drawn
// by itself, cropped or split where possible. Without GL the checks still run and give the same
// InvalidCall results.
GpuResult GpuDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    Record(GpuOp::DrawPrimitive, type, startVertex, primitiveCount);
    if (m_lost) return GpuResult::Ok;  // calls on a lost device do nothing
    if (!m_stream || m_stream->m_locked || primitiveCount == 0) return GpuResult::InvalidCall;
    const uint64_t vertices = VertexCount(type, primitiveCount);
    const uint32_t fvf = LayoutFvf();
    const uint32_t stride = m_streamStride ? m_streamStride : LayoutMinStride();
    if (!(fvf & kGpuFvfXyz) || stride < LayoutMinStride() ||
        m_streamOffset + (uint64_t(startVertex) + vertices) * stride > m_stream->Size()) {
        return GpuResult::InvalidCall;
    }
    if (!m_gl) return GpuResult::Ok;
    const uint32_t from = uint32_t(m_streamOffset + uint64_t(startVertex) * stride);
    // Comes before TargetsWritten, so that a skipped draw doesn't widen the written bounds of the
    // targets.
    if (DrawChangesNothing(fvf, m_stream->m_memory.data() + from, uint32_t(vertices), stride)) return GpuResult::Ok;
    // Must look at the target before TargetsWritten changes what is known about it.
    const GpuSame same = TargetSame(type, fvf, m_stream->m_memory.data() + from, uint32_t(vertices), stride);
    TargetsWritten(WrittenRect(fvf, m_stream->m_memory.data() + from, uint32_t(vertices), stride), &same);
    if (TakeComposition(type, fvf, m_stream->m_memory.data() + from, uint32_t(vertices), stride)) return GpuResult::Ok;
    BeforeDraw();
    if (!EnsureDrawObjects()) return GpuResult::NotAvailable;
    GpuRect reach;
    const bool cropped =
        type == kGpuTriangleList && ReachOfWritten(fvf, m_stream->m_memory.data() + from, uint32_t(vertices), stride, &reach);
    // A crop is made with the scissor, which would hold for a whole batch, and a uniform area is
    // handled for one draw alone. Such draws therefore stay out of the batch, and what is waiting
    // goes first to keep the order.
    if (cropped || same.valid) {
        FlushMerged();
        if (cropped && (reach.right <= reach.left || reach.bottom <= reach.top)) return GpuResult::Ok;
    } else if (MergeDraw(type, m_stream->m_memory.data() + from, uint32_t(vertices), stride)) {
        return GpuResult::Ok;
    }
    m_stream->Upload(from, uint32_t(m_streamOffset + (uint64_t(startVertex) + vertices) * stride));
    GpuTexture* texture = StageTexture();
    const bool white = AllWhite(LayoutColourOffset(), m_stream->m_memory.data() + from, uint32_t(vertices), stride);
    // The layout starts at the stream offset and the start vertex goes to the draw call, whereas
    // `from` already includes both. Mixing the two would skip the start vertices twice.
    if (!PrepareDraw(fvf, m_stream->m_buffer, m_streamOffset, stride, &texture, texture ? 1 : 0, white, type)) {
        return GpuResult::NotAvailable;
    }
    if (type == kGpuTriangleList && SplitByUniform(fvf, m_stream->m_memory.data() + from, uint32_t(vertices), stride, texture,
                                                   cropped ? &reach : nullptr, same, startVertex)) {
        return GpuResult::Ok;
    }
    if (cropped) ScissorTo(reach);
    DrawArrays(*m_gl, PrimitiveMode(type), startVertex, uint32_t(vertices));
    if (cropped) ApplyScissor();
    return GpuResult::Ok;
}

// Draws through the index buffer. Such draws aren't merged, so the waiting batch is flushed ahead
// of each one that gets that far. The vertices looked at for bounds and colour are the whole range
// from lowest to highest index, used or not.
GpuResult GpuDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t startIndex, uint32_t primitiveCount) {
    Record(GpuOp::DrawIndexedPrimitive, type, uint32_t(baseVertex), startIndex, primitiveCount);
    if (m_lost) return GpuResult::Ok;
    if (!m_stream || !m_indices || m_stream->m_locked || m_indices->m_locked || primitiveCount == 0) {
        return GpuResult::InvalidCall;
    }
    const uint32_t fvf = LayoutFvf();
    const uint32_t stride = m_streamStride ? m_streamStride : LayoutMinStride();
    const uint64_t count = VertexCount(type, primitiveCount);
    const uint32_t indexSize = m_indices->m_indexSize;
    if (!(fvf & kGpuFvfXyz) || stride < LayoutMinStride() || (uint64_t(startIndex) + count) * indexSize > m_indices->Size()) {
        return GpuResult::InvalidCall;
    }
    // Every index must name a vertex the stream holds: GL would read past it.
    const uint8_t* ix = m_indices->m_memory.data() + size_t(startIndex) * indexSize;
    const IndexRange range = indexSize == 2 ? ScanIndices<uint16_t>(ix, count) : ScanIndices<uint32_t>(ix, count);
    // The base vertex may be negative, so the sums are made in 64 bits with a sign. Indices 4 to 9
    // with a base of -4 use vertices 0 to 5; with a base of -5 the lowest would be -1 and the draw
    // is refused.
    const int64_t lowest = int64_t(range.lowest) + baseVertex, highest = int64_t(range.highest) + baseVertex;
    if (lowest < 0 || m_streamOffset + (uint64_t(highest) + 1) * stride > m_stream->Size()) return GpuResult::InvalidCall;
    if (!m_gl) return GpuResult::Ok;
    const uint8_t* used = m_stream->m_memory.data() + m_streamOffset + uint64_t(lowest) * stride;
    if (DrawChangesNothing(fvf, used, uint32_t(highest - lowest + 1), stride)) return GpuResult::Ok;
    TargetsWritten(WrittenRect(fvf, used, uint32_t(highest - lowest + 1), stride));
    if (TakeIndexedComposition(type, fvf, m_stream->m_memory.data() + m_streamOffset + int64_t(baseVertex) * int64_t(stride), ix, indexSize,
                               uint32_t(count), stride)) {
        return GpuResult::Ok;
    }
    BeforeDraw();
    if (!EnsureDrawObjects()) return GpuResult::NotAvailable;
    FlushMerged();
    GpuRect reach;
    // The vertex pointer is the place of index 0, base vertex included, and not `used`: the
    // indices are applied to it as they are.
    const bool cropped = type == kGpuTriangleList && ReachOfWritten(fvf, m_stream->m_memory.data() + m_streamOffset + int64_t(baseVertex) * int64_t(stride),
                                                                    uint32_t(count), stride, &reach, ix, indexSize);
    if (cropped && (reach.right <= reach.left || reach.bottom <= reach.top)) return GpuResult::Ok;
    // Only the bytes between the lowest and the highest vertex are handed to Upload, and below
    // only the indices of this draw.
    m_stream->Upload(uint32_t(m_streamOffset + uint64_t(lowest) * stride), uint32_t(m_streamOffset + (uint64_t(highest) + 1) * stride));
    m_indices->Upload(startIndex * indexSize, uint32_t((startIndex + count) * indexSize));
    GpuTexture* texture = StageTexture();
    const bool white = AllWhite(LayoutColourOffset(), m_stream->m_memory.data() + m_streamOffset + uint64_t(lowest) * stride,
                                uint32_t(highest - lowest + 1), stride);
    if (!PrepareDraw(fvf, m_stream->m_buffer, m_streamOffset, stride, &texture, texture ? 1 : 0, white, type)) {
        return GpuResult::NotAvailable;
    }
    // The element binding belongs to the vertex array object bound now.
    m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->m_buffer);
    if (cropped) ScissorTo(reach);
    // With an element buffer bound, the pointer argument is a byte offset into it. GL adds the
    // base vertex to each index itself, which is why the layout starts at the plain stream offset.
    m_gl->glDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                   reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize), baseVertex);
    if (cropped) ApplyScissor();
    // Handed on in parts as merged draws are, so a software renderer fills
    // one part while the next is drawn.
    m_indexedSinceHandOn += count;
    if (m_indexedSinceHandOn >= kGpuMergedFlushVertices) {
        m_indexedSinceHandOn = 0;
        m_drawnSinceHandOn = false;
        m_gl->glFlush();
    }
    return GpuResult::Ok;
}

// Draws from the caller's own memory, by the same chain of shortcuts as DrawPrimitive but with
// m_upBuffer in place of the stream's buffer.
GpuResult GpuDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    // The last value is the size of the recorded bytes before this draw's are added, which is
    // where its vertices will start.
    Record(GpuOp::DrawPrimitiveUP, type, primitiveCount, stride, uint32_t(m_recordedVertices.size()));
    // As on the device it stands for, the stream source is unset afterwards.
    m_stream = nullptr;
    if (m_lost) return GpuResult::Ok;
    const uint32_t fvf = LayoutFvf();
    if (!vertices || primitiveCount == 0 || !(fvf & kGpuFvfXyz) || stride < LayoutMinStride()) {
        return GpuResult::InvalidCall;
    }
    // The caller's memory need not outlive the call, so the record keeps a copy of the vertices.
    if (!m_gl) {
        const auto* bytes = static_cast<const uint8_t*>(vertices);
        m_recordedVertices.insert(m_recordedVertices.end(), bytes, bytes + size_t(VertexCount(type, primitiveCount)) * stride);
        return GpuResult::Ok;
    }
    const uint32_t count = VertexCount(type, primitiveCount);
    if (DrawChangesNothing(fvf, static_cast<const uint8_t*>(vertices), count, stride)) return GpuResult::Ok;
    const GpuSame same = TargetSame(type, fvf, static_cast<const uint8_t*>(vertices), count, stride);
    TargetsWritten(WrittenRect(fvf, static_cast<const uint8_t*>(vertices), count, stride), &same);
    if (TakeComposition(type, fvf, static_cast<const uint8_t*>(vertices), count, stride)) return GpuResult::Ok;
    BeforeDraw();
    if (!EnsureDrawObjects()) return GpuResult::NotAvailable;
    const GlFunctions& gl = *m_gl;
    GpuRect reach;
    const bool cropped = type == kGpuTriangleList && ReachOfWritten(fvf, static_cast<const uint8_t*>(vertices), count, stride, &reach);
    if (cropped || same.valid) {
        FlushMerged();
        if (cropped && (reach.right <= reach.left || reach.bottom <= reach.top)) return GpuResult::Ok;
    } else if (MergeDraw(type, static_cast<const uint8_t*>(vertices), count, stride)) {
        return GpuResult::Ok;
    }
    // FlushMerged uploads to this same buffer. Both ways to this point have already flushed the
    // batch, so none of its vertices are waiting when the storage is replaced.
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    // New storage each time: the previous draw may still read the old.
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uint64_t(count) * stride), vertices, GL_STREAM_DRAW);
    GpuTexture* texture = StageTexture();
    const bool white = AllWhite(LayoutColourOffset(), static_cast<const uint8_t*>(vertices), count, stride);
    // The buffer holds just this draw, so the offset is 0, as is the first vertex in the calls
    // below.
    if (!PrepareDraw(fvf, m_upBuffer, 0, stride, &texture, texture ? 1 : 0, white, type)) return GpuResult::NotAvailable;
    if (type == kGpuTriangleList &&
        SplitByUniform(fvf, static_cast<const uint8_t*>(vertices), count, stride, texture, cropped ? &reach : nullptr, same, 0)) {
        return GpuResult::Ok;
    }
    if (cropped) ScissorTo(reach);
    DrawArrays(gl, PrimitiveMode(type), 0, count);
    if (cropped) ApplyScissor();
    return GpuResult::Ok;
}
