// 3D primitives built vertex by vertex and the solid shapes (block,
// cylinder, cone, ellipsoid, wall, floor), in 36-byte vertices handed to the
// vertex batch, or to a model's graphics recorder while one is attached.
//
// Invariant: count <= kPrimitive3DVertices; the chunk limit is 0 exactly
// when the kind is outside 1..6 (and then no vertex is stored); the texture
// id is -1 or an id that was live when the primitive began.
#pragma once

#include <cstdint>

struct TPageEntry;
struct TextureRecord;
struct GraphicsRecorder;

struct Vertex3D {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex3D) == 36, "the batch draws 36-byte vertices");

constexpr int kPrimitive3DVertices = 1001;

struct GR_3DPrimitive {
    int32_t kind = 0;
    int32_t textureId = -1;
    TPageEntry* entry = nullptr;
    float textureWidth = 1, textureHeight = 1;
    Vertex3D vertices[kPrimitive3DVertices];
    int32_t count = 0;
    int32_t chunkLimit = 0;
    GraphicsRecorder* recorder = nullptr;
};
extern GR_3DPrimitive g_3DPrimitive;

// A script texture value: a live texture id, -1, or a page-entry handle (its
// entry in *entry). Anything else names no texture and is never followed.
int32_t GR_3D_ResolveTexture(int64_t value, TPageEntry** entry);
const TextureRecord* GR_3D_TextureRecordOf(int64_t value);

void GR_3D_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_3D_PrimitiveEnd();
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_VertexColor(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_3D_VertexTextureColor(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_VertexNormalColor(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_VertexNormalTextureColor(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                    uint32_t colour, float alpha);
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                        float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                         float vrepeat, int32_t steps);
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_RegisterPrimitiveBuiltins();
