// 3D primitives and shapes.
#include "runner/graphics/primitives_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_recorder.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

// Builds 3D geometry in one global primitive and submits it to the vertex batch, or to a graphics
// recorder while one is attached. Begin resets the shared state, the vertex calls all pass through
// Add, and End submits what has gathered; a primitive that outgrows its chunk limit is submitted
// early and carried on by Chunk. The solid shapes take the same path inside a ShapeScope. As there
// is a single primitive, builds cannot be nested: drawing a shape discards any user primitive
// still being built.
GR_3DPrimitive g_3DPrimitive;

namespace {

// Indexed by kind. The list kinds must be cut between whole shapes, so 1000 is even for the line
// pairs of kind 2 and 999 holds exactly 333 triangles for kind 4.
constexpr int32_t kChunkLimits[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};
constexpr float kPi = 3.1415927410125732f;

// Read anew for each vertex, so a change of draw colour affects only the vertices added after it.
// Bit 0 is cleared here, whereas ExplicitColour sets bit 0 of the script colour.
uint32_t DrawColourMark() { return g_DrawColour.colour & ~1u; }
uint32_t ExplicitColour(uint32_t colour, float alpha) {
    return GR_Colour_ScriptToARGB(colour | 1u, GR_Colour_AlphaToByte(alpha));
}

void Chunk();

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    GR_3DPrimitive& p = g_3DPrimitive;
    if (p.chunkLimit == 0) return;  // a kind outside 1..6 keeps nothing
    // Tested before storing, so a full primitive is cut only when one more vertex arrives; a point
    // list of exactly 1000 goes out once, from End.
    if (p.count >= p.chunkLimit) Chunk();
    if (p.entry) {
        // Maps u and v from the page entry to the whole texture. With sourceX 64, targetWidth 32
        // and a texture 256 wide, u = 0.5 becomes (64 + 16) / 256 = 0.3125.
        u = float(double(p.entry->sourceX) + double(p.entry->targetWidth) * double(u)) / p.textureWidth;
        v = float(double(p.entry->sourceY) + double(p.entry->targetHeight) * double(v)) / p.textureHeight;
    }
    p.vertices[p.count++] = Vertex3D{x, y, z, nx, ny, nz, colour, u, v};
}

// A long primitive is drawn in pieces that continue one another.
void Chunk() {
    GR_3DPrimitive& p = g_3DPrimitive;
    const int32_t n = p.count;
    const Vertex3D first = p.vertices[0], a = p.vertices[std::max(n - 2, 0)], last = p.vertices[std::max(n - 1, 0)];
    // End leaves the vertices and the count in place, so every case below must set the count
    // itself. The seeds are written straight to the array because their u and v are already
    // mapped; passing them through Add would map them twice.
    GR_3D_PrimitiveEnd();
    switch (p.kind) {
        case 3:
            p.vertices[0] = last;
            p.count = 1;
            break;
        case 5:
            // A repeated vertex keeps the winding of the triangles after an odd cut.
            p.vertices[0] = a;
            // A cut at 1000 restarts with vertices 998 and 999. The next triangle was number 998
            // of the strip and becomes number 0, both even, so its winding holds.
            if (n % 2 == 0) {
                p.vertices[1] = last;
                p.count = 2;
            } else {
                p.vertices[1] = a;
                p.vertices[2] = last;
                p.count = 3;
            }
            break;
        case 6:
            // Each fan triangle needs the hub and the previous rim point, so these two are carried
            // over.
            p.vertices[0] = first;
            p.vertices[1] = last;
            p.count = 2;
            break;
        // Lists end on a whole shape at their limit, so nothing carries over.
        default: p.count = 0;
    }
}

// Shapes draw with texture repeat on and leave it as they found it.
class ShapeScope {
public:
    ShapeScope() : m_repeat(GR_State_GetTexRepeat()) {
        // Geometry already batched must be drawn under the old repeat setting, so it is flushed
        // before the change.
        GraphicsFlush();
        GR_State_SetTexRepeat(true);
    }
    ~ShapeScope() {
        // The shape itself may still be waiting in the batch and needs repeat on, so it is flushed
        // before the old setting returns. This also runs on the early returns of the wall and the
        // floor.
        GraphicsFlush();
        GR_State_SetTexRepeat(m_repeat);
    }

private:
    bool m_repeat;
};

// Cosines and sines of one full turn. Entry [steps] repeats the angle of entry 0, up to rounding,
// to close the outline, hence 129 slots for at most 128 steps. A request of 0 gives 3 steps, and
// 500 gives 128.
struct Ring {
    int32_t steps;
    float c[129], s[129];
    explicit Ring(int32_t requested) : steps(std::clamp(requested, 3, 128)) {
        for (int32_t i = 0; i <= steps; ++i) {
            const float angle = float(2.0 * double(kPi) * double(i) / double(steps));
            c[i] = std::cos(angle);
            s[i] = std::sin(angle);
        }
    }
};

void Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Add(x, y, z, nx, ny, nz, DrawColourMark(), u, v);
}

}  // namespace

int32_t GR_3D_ResolveTexture(int64_t value, TPageEntry** entry) {
    *entry = nullptr;
    if (value == -1) return -1;
    // A live texture id is tried first, so it wins over reading the same value as a page-entry
    // handle.
    if (GR_Texture_Exists(value)) return int32_t(value);
    if (TPageEntry* e = GR_TPage_FromValue(value)) {
        *entry = e;
        return e->texture;
    }
    return -1;
}

const TextureRecord* GR_3D_TextureRecordOf(int64_t value) {
    TPageEntry* entry = nullptr;
    const int32_t id = GR_3D_ResolveTexture(value, &entry);
    // For a page entry this is the record of the whole texture it lies on, not of its own area.
    return id == -1 ? nullptr : GR_Texture_Get(id);
}

void GR_3D_PrimitiveBegin(int32_t kind, int64_t texture) {
    GR_3DPrimitive& p = g_3DPrimitive;
    p.count = 0;
    p.kind = kind;
    p.textureWidth = p.textureHeight = 1;
    p.textureId = GR_3D_ResolveTexture(texture, &p.entry);
    if (p.entry) {
        // Without a record the sizes stay 1, which keeps the divisions in Add defined.
        if (const TextureRecord* r = GR_Texture_Get(p.textureId)) {
            p.textureWidth = float(r->width);
            p.textureHeight = float(r->height);
        }
    }
    p.chunkLimit = kind >= 1 && kind <= 6 ? kChunkLimits[kind] : 0;
}

void GR_3D_PrimitiveEnd() {
    GR_3DPrimitive& p = g_3DPrimitive;
    if (p.kind < 1 || p.kind > 6) return;
    // The recorder comes before the empty check, so it is also handed primitives with no vertices.
    // It receives the kind and vertices but not the texture.
    if (p.recorder) return GraphicsRecorder_AddPrimitive(p.recorder, p.kind, p.count, p.vertices);
    if (p.count < 1) return;
    // Looked up again from the id, since Begin keeps no pointer to the record.
    const TextureRecord* texture = p.textureId == -1 ? nullptr : GR_Texture_Get(p.textureId);
    void* out = GR_Batch_Alloc(p.kind, texture, 36, uint32_t(p.count));
    if (out) std::memcpy(out, p.vertices, size_t(p.count) * sizeof(Vertex3D));
}

void GR_3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, DrawColourMark(), 0, 0); }
void GR_3D_VertexColor(float x, float y, float z, uint32_t colour, float alpha) {
    Add(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), 0, 0);
}
void GR_3D_VertexTexture(float x, float y, float z, float u, float v) { Add(x, y, z, 0, 0, 0, DrawColourMark(), u, v); }
void GR_3D_VertexTextureColor(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
    Add(x, y, z, 0, 0, 0, ExplicitColour(colour, alpha), u, v);
}
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Add(x, y, z, nx, ny, nz, DrawColourMark(), 0, 0);
}
void GR_3D_VertexNormalColor(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
    Add(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), 0, 0);
}
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Add(x, y, z, nx, ny, nz, DrawColourMark(), u, v);
}
void GR_3D_VertexNormalTextureColor(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                    uint32_t colour, float alpha) {
    Add(x, y, z, nx, ny, nz, ExplicitColour(colour, alpha), u, v);
}

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    GR_3D_PrimitiveBegin(4, texture);
    // Each face: its normal and four corners (u, v) in the order 0, 1, 2, 2, 3, 0.
    struct Corner {
        float x, y, z, u, v;
    };
    auto face = [&](float nx, float ny, float nz, Corner a, Corner b, Corner c, Corner d) {
        // Two triangles per face, so a block takes 36 vertices and never reaches the cut at 999.
        for (const Corner& k : {a, b, c, c, d, a}) Vertex(k.x, k.y, k.z, nx, ny, nz, k.u, k.v);
    };
    // The normals are fixed, so they point outward only when x1 < x2, y1 < y2 and z1 < z2. On the
    // four side faces v follows z.
    face(0, 0, -1, {x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z1, h, v}, {x2, y1, z1, h, 0});
    face(0, 0, 1, {x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, v}, {x1, y2, z2, 0, v});
    face(0, 1, 0, {x1, y2, z1, 0, 0}, {x1, y2, z2, 0, v}, {x2, y2, z2, h, v}, {x2, y2, z1, h, 0});
    face(1, 0, 0, {x2, y2, z1, 0, 0}, {x2, y2, z2, 0, v}, {x2, y1, z2, h, v}, {x2, y1, z1, h, 0});
    face(0, -1, 0, {x2, y1, z1, 0, 0}, {x2, y1, z2, 0, v}, {x1, y1, z2, h, v}, {x1, y1, z1, h, 0});
    face(-1, 0, 0, {x1, y1, z1, 0, 0}, {x1, y1, z2, 0, v}, {x1, y2, z2, h, v}, {x1, y2, z1, h, 0});
    GR_3D_PrimitiveEnd();
}

namespace {

// The base fan of a cylinder or cone at z1, facing down.
void BottomCap(const Ring& r, float cx, float cy, float rx, float ry, float z1, int64_t texture) {
    GR_3D_PrimitiveBegin(6, texture);
    Vertex(cx, cy, z1, 0, 0, -1, 0, 0);
    // Walks the ring backwards, giving the opposite winding to the top cap of the cylinder,
    // because this fan is seen from below.
    for (int32_t i = r.steps; i >= 0; --i) Vertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z1, 0, 0, -1, 0, 0);
    GR_3D_PrimitiveEnd();
}

}  // namespace

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                        bool closed, int32_t steps) {
    ShapeScope scope;
    const Ring r(steps);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    if (closed) {
        GR_3D_PrimitiveBegin(6, texture);
        Vertex(cx, cy, z2, 0, 0, 1, 0, v);
        for (int32_t i = 0; i <= r.steps; ++i) Vertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z2, 0, 0, 1, 0, v);
        GR_3D_PrimitiveEnd();
    }
    GR_3D_PrimitiveBegin(5, texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
        // The closing column repeats the first position but needs its own u. With 8 steps and h =
        // 2, u is 0 at the start, 1 at step 4 and 2 at the seam.
        const float px = cx + r.c[i] * rx, py = cy + r.s[i] * ry, u = float(i) * h / float(r.steps);
        Vertex(px, py, z2, r.c[i], r.s[i], 0, u, v);
        Vertex(px, py, z1, r.c[i], r.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomCap(r, cx, cy, rx, ry, z1, texture);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                    bool closed, int32_t steps) {
    ShapeScope scope;
    const Ring r(steps);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    GR_3D_PrimitiveBegin(5, texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
        const float u = float(i) * h / float(r.steps);
        // The apex is repeated for every step so that each copy can carry its own u.
        Vertex(cx, cy, z2, 0, 0, 1, u, v);
        Vertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z1, r.c[i], r.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BottomCap(r, cx, cy, rx, ry, z1, texture);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                         int32_t steps) {
    ShapeScope scope;
    const Ring r(steps);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
    const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
    // Half as many bands as steps, rounded up, as they span half a turn: 24 steps give 12 bands,
    // and 3 give 2.
    const int32_t rings = (r.steps + 1) / 2;
    for (int32_t j = 0; j < rings; ++j) {
        // The angle runs from 0 at z2 to pi at z1, so v grows from the z2 end. Each band is a
        // separate strip of at most 258 vertices, well under the chunk limit.
        const float a0 = float(j) * kPi / float(rings), a1 = float(j + 1) * kPi / float(rings);
        const float s0 = std::sin(a0), c0 = std::cos(a0), s1 = std::sin(a1), c1 = std::cos(a1);
        GR_3D_PrimitiveBegin(5, texture);
        for (int32_t i = 0; i <= r.steps; ++i) {
            const float u = float(i) * h / float(r.steps);
            Vertex(cx + r.c[i] * s0 * rx, cy + r.s[i] * s0 * ry, cz + c0 * rz, r.c[i] * s0, r.s[i] * s0, c0, u,
                   float(j) * v / float(rings));
            Vertex(cx + r.c[i] * s1 * rx, cy + r.s[i] * s1 * ry, cz + c1 * rz, r.c[i] * s1, r.s[i] * s1, c1, u,
                   float(j + 1) * v / float(rings));
        }
        GR_3D_PrimitiveEnd();
    }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    const float dx = x2 - x1, dy = y2 - y1;
    const float d = std::sqrt(float(dx * dx + dy * dy));
    // A wall with no length in x and y has no normal, and going on would divide by zero.
    if (d == 0) return;
    // The direction turned a quarter and scaled to length 1: from (0, 0) to (3, 4), d is 5 and the
    // normal is (0.8, -0.6). Swapping the end points flips it.
    const float nx = dy / d, ny = -dx / d;
    GR_3D_PrimitiveBegin(6, texture);
    Vertex(x1, y1, z1, nx, ny, 0, 0, 0);
    Vertex(x2, y2, z1, nx, ny, 0, h, 0);
    Vertex(x2, y2, z2, nx, ny, 0, h, v);
    Vertex(x1, y1, z2, nx, ny, 0, 0, v);
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    const float dx = x2 - x1, dz = z2 - z1;
    const float d = std::sqrt(float(dx * dx + dz * dz));
    if (d == 0) return;
    // The floor may slope along x but stays level along y. With dx = 4 and dz = 3 the normal is
    // (-0.6, 0, 0.8); a flat floor with x1 < x2 gets (0, 0, 1).
    const float nx = -dz / d, nz = dx / d;
    GR_3D_PrimitiveBegin(6, texture);
    Vertex(x1, y1, z1, nx, 0, nz, 0, 0);
    Vertex(x1, y2, z1, nx, 0, nz, 0, v);
    Vertex(x2, y2, z2, nx, 0, nz, h, v);
    Vertex(x2, y1, z2, nx, 0, nz, h, 0);
    GR_3D_PrimitiveEnd();
}
