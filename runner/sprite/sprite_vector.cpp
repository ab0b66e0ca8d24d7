// A sprite of vector data: building it from a SPRT payload or a ".zzs" file,
// and drawing its frames through the vertex batch, with clipping layers in
// the stencil buffer, colour transforms, fringe anti-aliasing and tiling.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os/safe_file.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/vector_sprite.h"

// Shared by all vector drawing: the script functions at the end write it, DrawVector reads the
// switch and FringeFactor the level.
VectorDrawSettings g_VectorDraw;

RectI Vector_Box(const VectorData& d) {
    return {Real_TruncInt32(d.left), Real_TruncInt32(d.top), Real_TruncInt32(d.right), Real_TruncInt32(d.bottom)};
}

// The caller must have set m_vectorFromDataFile, which decides what is taken from the data and
// what the sprite already has. Null data changes nothing. Damaged data leaves the sprite without
// vector data, since the old is freed before reading; the new is built aside and moved into
// m_vector only at the end.
bool CSprite::BuildVector(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin) {
    if (!data) return false;
    if (m_vector) FreeVector();
    auto v = std::make_unique<VectorData>();
    std::string error;
    if (!Vector_Read(data, size, true, v.get(), &error)) {
        dbg_csol->Output("Vector sprite %s is damaged: %s\n", m_name ? m_name : "", error.c_str());
        return false;
    }
    const VectorData& d = *v;
    // With masks the size is the stored one; without them it is the right and bottom edge of the
    // bounds. A run-time sprite also takes its precise flag from whether masks are there.
    if (!d.masks.empty()) {
        m_width = d.width;
        m_height = d.height;
        if (!m_vectorFromDataFile) m_precise = true;
    } else {
        m_width = Real_TruncInt32(d.right);
        m_height = Real_TruncInt32(d.bottom);
        if (!m_vectorFromDataFile) m_precise = false;
    }
    FreeMasks();
    // Masks are copied to the sprite before the data's own are cleared below, so they aren't held
    // twice. A data-file sprite that isn't precise gets none.
    if (m_precise && !d.masks.empty()) {
        m_masks = d.masks;
        m_masksReady = true;
    }
    v->masks.clear();
    if (!m_vectorFromDataFile) {
        m_bboxMode = 0;
        m_preload = true;
    }
    // A data-file sprite without precise collision keeps the box and origin it already has; the
    // radius below is computed from whichever values stand after this.
    if (!m_vectorFromDataFile || m_precise) {
        m_bbox = Vector_Box(d);
        m_xOrigin = xOrigin;
        m_yOrigin = yOrigin;
    }
    m_frameCount = int32_t(d.frames.size());
    m_transparent = true;
    // The file's bounds may be anything: the differences are taken in 64 bits
    // and a radius past the int range kept at its largest value.
    const float dl = float(int64_t(m_xOrigin) - m_bbox.left), dr = float(int64_t(m_bbox.right) - m_xOrigin);
    const float dt = float(int64_t(m_yOrigin) - m_bbox.top), db = float(int64_t(m_bbox.bottom) - m_yOrigin);
    float far = 0;
    // Tries the four corners of the box and keeps the one farthest from the origin. For an origin
    // at 0, 0 and a box from 0, 0 to 3, 4 the distances are 0, 4, 3 and 5, so the radius is 5.
    for (float dx : {dl, dr}) {
        for (float dy : {dt, db}) far = std::max(far, std::sqrt(float(dx * dx + dy * dy)));
    }
    // The limit is 2 to the power of 31, the first float past the int range, so the conversion is
    // made only for values that fit.
    m_cullRadius = far < 2147483648.0f ? int32_t(far) : INT32_MAX;
    m_vector = std::move(v);
    return true;
}

// The flag is cleared before BuildVector, which reads it to treat the sprite as a run-time one. A
// file that can't be read leaves the sprite as it was; m_kind changes only on success.
bool CSprite::LoadVectorFromFile(const char* path, int32_t xOrigin, int32_t yOrigin) {
    std::vector<unsigned char> bytes;
    if (!path || !Platform_ReadWholeFile(path, &bytes)) return false;
    m_vectorFromDataFile = false;
    if (!BuildVector(bytes.data(), bytes.size(), xOrigin, yOrigin)) return false;
    m_kind = 1;
    return true;
}

void CSprite::FreeVector() {
    if (!m_vector) return;
    // The textures are found through the vector data, so they are freed before it goes.
    Vector_FreeTextures(m_vector.get());
    m_vector.reset();
}

// Brings v into the range from 0 to size, negative values too: -30 with size 100 gives q = -0.3,
// whose floor is -1, and so 70. A size of zero or less returns v unchanged and avoids the
// division.
float Sprite_WrapToTile(float v, float size) {
    if (size <= 0) return v;
    const float q = v / size;
    return (q - std::floor(q)) * size;
}

namespace {

// The layout of an untextured vertex in the batch. Its 16 bytes must agree with the size DrawMesh
// asks for.
struct PlainVertex {
    float x, y, z;
    uint32_t colour;
};

// Transformed points of the mesh being drawn, shared by every draw.
float g_fillPoints[kVectorMaxPoints * 2], g_fillOuter[kVectorMaxPoints * 2];

// The largest runs of whole triangles and whole fringe edges the batch takes at once.
constexpr uint32_t kTriangleRun = kBatchCapacity / 3 * 3;
// Integer division rounds down to whole groups, so that a split never cuts one: a capacity of 1000
// would give 999 vertices for triangles and 996 for fringe edges, which take six each.
constexpr uint32_t kFringeRun = kBatchCapacity / 6 * 6;

// Callers pass as a the transform that applies first. Points are taken as row vectors, with the
// translation in elements 12 and 13.
void Multiply(float* out, const float* a, const float* b) { GR_Matrix_Multiply(out, a, b); }

void Translation(float* m, float x, float y) {
    GR_Matrix_Identity(m);
    m[12] = x, m[13] = y;
}

void Scaling(float* m, float x, float y) {
    GR_Matrix_Identity(m);
    m[0] = x, m[5] = y;
}

// Takes 64 bits because a scaled channel plus its offset can lie well outside a byte, on either
// side.
uint8_t Clamp(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A vertex colour from a style colour (solid) or none (textured), a draw
// colour's bytes and the placement's transform, channel by channel.
uint32_t Shade(const uint32_t* style, const uint8_t* draw, const VectorPlacement& p) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        int64_t c = draw[k];
        // Channels are multiplied and shifted by 8, so a placement multiplier of 256 leaves a
        // channel as it is. A style byte of 128 under a draw byte of 255 gives 32640 >> 8 = 127;
        // with multiplier 256 and offset 10 the result is 137.
        if (style) c = int64_t((((*style >> (8 * k)) & 0xFF) * uint32_t(draw[k])) >> 8);
        out |= uint32_t(Clamp(((c * p.mul[k]) >> 8) + p.add[k])) << (8 * k);
    }
    return out;
}

// A view of one mesh's fill or line half; it owns nothing and must not outlive the vector data.
// The count is in points, each being two floats, and normals are null when the mesh has none.
struct Mesh {
    const float* points;  // shape space
    const float* normals;
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* edges;
    uint32_t count;
};

// The matrix tex starts out unset and must be filled before drawing whenever textured is true.
struct Paint {
    const TextureRecord* texture = nullptr;
    bool textured = false;
    float tex[16];  // shape point to texture coordinate
    uint32_t inner = 0, outer = 0;
};

// x and y are the placed position, sx and sy the same point in shape space. Texture coordinates
// come from the latter, so the texture moves with the shape. The textured flag must match the
// vertex size the batch memory was asked for.
void Write(void* out, bool textured, size_t i, float x, float y, float z, uint32_t colour, const Paint& paint, float sx,
           float sy) {
    if (textured) {
        BatchVertex& v = static_cast<BatchVertex*>(out)[i];
        v = {x, y, z, colour, sx * paint.tex[0] + sy * paint.tex[4] + paint.tex[12],
             sx * paint.tex[1] + sy * paint.tex[5] + paint.tex[13]};
    } else {
        static_cast<PlainVertex*>(out)[i] = {x, y, z, colour};
    }
}

// One mesh's fringe then its triangles, each run split to fit the batch.
void DrawMesh(const Mesh& mesh, const float* mf, float fringe, const Paint& paint, bool useFringe) {
    // The shared arrays hold kVectorMaxPoints points, so no more are transformed. Each call
    // overwrites them, which is fine because the vertices are copied to the batch before it
    // returns.
    const uint32_t n = std::min(mesh.count, kVectorMaxPoints);
    const float z = GR_Draw_GetDepth();
    for (uint32_t i = 0; i < n; ++i) {
        const float x = mesh.points[2 * i], y = mesh.points[2 * i + 1];
        g_fillPoints[2 * i] = x * mf[0] + y * mf[4] + mf[12];
        g_fillPoints[2 * i + 1] = x * mf[1] + y * mf[5] + mf[13];
    }
    const bool textured = paint.textured;
    const uint32_t size = textured ? 24 : 16;
    if (useFringe && mesh.normals && !mesh.edges->empty()) {
        for (uint32_t i = 0; i < n; ++i) {
            const float nx = mesh.normals[2 * i] * fringe, ny = mesh.normals[2 * i + 1] * fringe;
            // The offset goes through the matrix without its translation, as it is a direction and
            // the point it is added to has been moved already.
            g_fillOuter[2 * i] = g_fillPoints[2 * i] + nx * mf[0] + ny * mf[4];
            g_fillOuter[2 * i + 1] = g_fillPoints[2 * i + 1] + nx * mf[1] + ny * mf[5];
        }
        const std::vector<uint16_t>& e = *mesh.edges;
        const size_t edges = e.size() / 2;
        for (size_t first = 0; first < edges;) {
            const size_t run = std::min<size_t>(edges - first, kFringeRun / 6);
            void* out = GR_Batch_Alloc(4, paint.texture, size, uint32_t(run * 6));
            // Without batch memory the rest of the mesh is dropped, its triangles included.
            if (!out) return;
            for (size_t k = 0; k < run; ++k) {
                const uint16_t a = e[2 * (first + k)], b = e[2 * (first + k) + 1];
                // Each edge becomes a strip of two triangles: inner a, inner b, outer a, then
                // outer a, inner b, outer b. The inner side has the fill's colour and the outer
                // side paint.outer, so the edge blends from one to the other.
                const uint16_t idx[6] = {a, b, a, a, b, b};
                const bool outerVertex[6] = {false, false, true, true, false, true};
                for (int j = 0; j < 6; ++j) {
                    const uint16_t p = idx[j];
                    const float* at = outerVertex[j] ? g_fillOuter : g_fillPoints;
                    float sx = mesh.points[2 * p], sy = mesh.points[2 * p + 1];
                    // The shape-space point is moved by the same offset, so a texture runs on
                    // across the fringe instead of repeating its edge value.
                    if (outerVertex[j]) sx += mesh.normals[2 * p] * fringe, sy += mesh.normals[2 * p + 1] * fringe;
                    Write(out, textured, k * 6 + size_t(j), at[2 * p], at[2 * p + 1], z,
                          outerVertex[j] ? paint.outer : paint.inner, paint, sx, sy);
                }
            }
            first += run;
        }
    }
    const std::vector<uint16_t>& t = *mesh.triangles;
    for (size_t first = 0; first < t.size();) {
        const size_t run = std::min<size_t>(t.size() - first, kTriangleRun);
        void* out = GR_Batch_Alloc(4, paint.texture, size, uint32_t(run));
        if (!out) return;
        for (size_t k = 0; k < run; ++k) {
            const uint16_t p = t[first + k];
            Write(out, textured, k, g_fillPoints[2 * p], g_fillPoints[2 * p + 1], z, paint.inner, paint,
                  mesh.points[2 * p], mesh.points[2 * p + 1]);
        }
        first += run;
    }
}

// Untextured solid colour: the white texture under a shader, else plain vertices.
void SolidPaint(Paint* paint) {
    // With a shader set, vertices with texture coordinates are written. The zeroed matrix gives
    // each vertex the coordinate 0, 0, so the colour comes from the vertex alone. Without a shader
    // or the texture the paint stays untextured.
    if (g_Shaders.current && GR_Texture_Exists(g_D3D.whiteTexture)) {
        paint->texture = GR_Texture_Get(g_D3D.whiteTexture);
        paint->textured = true;
        std::memset(paint->tex, 0, sizeof paint->tex);
    }
}

// Half the larger on-screen length of the placed shape's unit steps.
float FringeFactor(const float* mf) {
    // Projects the shape's origin and its two unit steps to the screen to learn how large one
    // shape unit appears, then returns the inverse times the level. Normals scaled by this give a
    // fringe whose width on screen hardly depends on the sprite's scale.
    float world[16], view[16], proj[16], a[16], b[16], f[16];
    GR_Matrix_Get(2, world);
    GR_Matrix_Get(0, view);
    GR_Matrix_Get(1, proj);
    Multiply(a, mf, world);
    Multiply(b, a, view);
    Multiply(f, b, proj);
    const float z = GR_Draw_GetDepth();
    float sx[3], sy[3];
    const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const float x = pts[i][0], y = pts[i][1];
        // The perspective divide, left out when w is 0.
        const float w = x * f[3] + y * f[7] + z * f[11] + f[15];
        const float px = x * f[0] + y * f[4] + z * f[8] + f[12], py = x * f[1] + y * f[5] + z * f[9] + f[13];
        sx[i] = (w != 0 ? px / w : px) * float(g_View.vpWidth);
        sy[i] = (w != 0 ? py / w : py) * float(g_View.vpHeight);
    }
    const float l1 = std::hypot(sx[1] - sx[0], sy[1] - sy[0]), l2 = std::hypot(sx[2] - sx[0], sy[2] - sy[0]);
    // Projected coordinates run from -1 to 1, two units across the viewport, hence the half. If
    // the longer step comes to 0.1, l is 0.05 and the factor 20 times the level: 20 shape units
    // make one pixel. A length of 0 counts as 1.
    const float l = 0.5f * std::max(l1, l2);
    return g_VectorDraw.level * (l > 0 ? 1.0f / l : 1.0f);
}

}  // namespace

// Draws one placement's character, fills and lines, with the placement's own matrix applied before
// m. Hidden placements, character numbers out of range and characters of a type other than 1 draw
// nothing. Clip shapes come through here as well; DrawVector has then turned off the colour and
// depth writes.
void CSprite::DrawVectorShape(const VectorPlacement& p, const float* m, const uint8_t* colour, const uint8_t* outer,
                              bool fringe) {
    const VectorData& d = *m_vector;
    if (!p.drawn || p.character < 0 || size_t(p.character) >= d.characters.size()) return;
    const VectorCharacter& c = d.characters[size_t(p.character)];
    if (c.type != 1) return;
    float mf[16];
    Multiply(mf, p.matrix, m);
    // Computed once, as it depends on the placement and not on the mesh.
    const float f = fringe ? FringeFactor(mf) : 0;
    for (const VectorSubShape& sub : c.subShapes) {
        for (const VectorMesh& mesh : sub.meshes) {
            // A mesh may have a fill, a line or both, each with its own style number checked
            // against the sub-shape's list. The line is drawn second and so lies over the fill.
            if (mesh.fillStyle >= 0 && size_t(mesh.fillStyle) < sub.fills.size() && !mesh.fillTriangles.empty()) {
                const VectorFillStyle& fill = sub.fills[size_t(mesh.fillStyle)];
                Paint paint;
                bool draw = true;
                if (fill.kind == 1) {
                    paint.inner = Shade(&fill.colour, colour, p);
                    paint.outer = Shade(&fill.colour, outer, p);
                    SolidPaint(&paint);
                } else if (fill.kind == 2 || fill.kind == 3) {
                    paint.inner = Shade(nullptr, colour, p);
                    paint.outer = Shade(nullptr, outer, p);
                    paint.textured = true;
                    float s[16];
                    if (fill.kind == 2) {
                        paint.texture = GR_Texture_Get(fill.textureId);
                        // Maps shape coordinates from -16384 to 16384 onto 0 to 1: -16384 / 32768
                        // + 0.5 is 0, and 16384 gives 1.
                        Scaling(s, 1.0f / 32768, 1.0f / 32768);
                        s[12] = 0.5f, s[13] = 0.5f;
                        // DrawVector saved these two sampler states beforehand and puts them back
                        // after the frame.
                        g_GPUState.SetSamplerState(0, 2, 1);
                        g_GPUState.SetSamplerState(0, 3, 1);
                    } else {
                        // A bitmap fill names another character of the same data, whose texture it
                        // uses.
                        const bool found = fill.bitmapIndex >= 0 && size_t(fill.bitmapIndex) < d.characters.size();
                        paint.texture = found ? GR_Texture_Get(d.characters[size_t(fill.bitmapIndex)].textureId) : nullptr;
                        // Here the fill's matrix leads to texels, which are divided by the
                        // texture's size: texel 32 of a texture 64 wide becomes 0.5. Without a
                        // texture s stays unset, which is why the product below is guarded too.
                        if (paint.texture) Scaling(s, 1.0f / float(paint.texture->width), 1.0f / float(paint.texture->height));
                        const uint32_t address = fill.bitmapKind == 0 || fill.bitmapKind == 2 ? 0 : 1;
                        g_GPUState.SetSamplerState(0, 2, address);
                        g_GPUState.SetSamplerState(0, 3, address);
                    }
                    if (paint.texture) Multiply(paint.tex, fill.matrix, s);
                    // A fill whose texture is missing is left out, not drawn in a plain colour.
                    draw = paint.texture != nullptr;
                } else {
                    draw = false;
                }
                if (draw) {
                    // Empty normals are passed as null, on which DrawMesh leaves out the fringe.
                    const Mesh mm{mesh.fillPoints.data(), mesh.fillNormals.empty() ? nullptr : mesh.fillNormals.data(),
                                  &mesh.fillTriangles, &mesh.fillEdges, uint32_t(mesh.fillPoints.size() / 2)};
                    DrawMesh(mm, mf, f, paint, fringe);
                }
            }
            if (mesh.lineStyle >= 0 && size_t(mesh.lineStyle) < sub.lineStyles.size() && !mesh.lineTriangles.empty()) {
                Paint paint;
                // A line style is a single colour, so lines go through the solid paint only.
                paint.inner = Shade(&sub.lineStyles[size_t(mesh.lineStyle)], colour, p);
                paint.outer = Shade(&sub.lineStyles[size_t(mesh.lineStyle)], outer, p);
                SolidPaint(&paint);
                const Mesh mm{mesh.linePoints.data(), mesh.lineNormals.empty() ? nullptr : mesh.lineNormals.data(),
                              &mesh.lineTriangles, &mesh.lineEdges, uint32_t(mesh.linePoints.size() / 2)};
                DrawMesh(mm, mf, f, paint, fringe);
            }
        }
    }
}

// Draws one frame: saves the device states it will change, builds the matrix from shape units to
// the target, walks the placements while opening and closing clipping layers, and restores the
// states. A sprite without vector data, characters or frames returns before touching any state.
void CSprite::DrawVector(int frame, float xOrigin, float yOrigin, float x, float y, float xs, float ys, float angle,
                         uint32_t colour, float alpha) {
    if (!m_vector || m_vector->characters.empty() || m_vector->frames.empty()) return;
    const VectorData& d = *m_vector;
    CGPUState& st = g_GPUState;
    const uint32_t savedU = st.GetSamplerState(0, 2), savedV = st.GetSamplerState(0, 3);
    // The order matters: entries 4 and 5 of the saved values are picked out just below as the
    // colour and depth write states.
    const uint32_t ids[6] = {30, 25, 29, 28, 24, 4};
    uint32_t saved[6];
    for (int i = 0; i < 6; ++i) saved[i] = st.GetRenderState(ids[i]);
    const uint32_t savedColourWrite = saved[4], savedZWrite = saved[5];
    const int count = int(d.frames.size());
    int f = frame % count;
    // The remainder keeps the sign of the frame, so with 4 frames, frame 9 gives 1 and frame -1
    // gives 3.
    if (f < 0) f += count;
    const uint32_t argb = GR_Colour_ScriptToARGB(colour, GR_Colour_AlphaToByte(alpha));
    uint8_t draw[4], outer[4];
    for (int k = 0; k < 4; ++k) draw[k] = outer[k] = uint8_t(argb >> (8 * k));
    // The outer edge has the draw colour with alpha 0, so the fringe fades out.
    outer[3] = 0;
    float a[16], b[16], m[16], t[16];
    // A shape unit is 0.05 of a pixel, so the origin is divided by 0.05 before it is subtracted.
    // The order is origin, scale, rotation, position. With origin 10, scale 2 and no rotation,
    // shape x 300 gives (300 - 200) * 0.1 = 10 pixels to the right of x.
    Translation(a, -xOrigin / 0.05f, -yOrigin / 0.05f);
    Scaling(b, 0.05f * xs, 0.05f * ys);
    Multiply(t, a, b);
    GR_Matrix_BuildRotationZ(a, angle);
    Multiply(b, t, a);
    Translation(a, x, y);
    Multiply(m, b, a);

    const std::vector<VectorPlacement>& placements = d.frames[size_t(f)].placements;
    // The open clipping layers, oldest first, as pointers into the frame's placements, which don't
    // change during the draw.
    std::vector<const VectorPlacement*> clips;
    clips.reserve(placements.size());
    // Whether a fringe may be drawn now. It is off while a layer's own shape is drawn, because
    // that shape marks the stencil and must not gain a soft border.
    bool allowance = true;
    auto restoreWrites = [&] {
        st.SetRenderState(24, savedColourWrite);
        st.SetRenderState(4, savedZWrite);
    };
    for (const VectorPlacement& p : placements) {
        for (size_t i = 0; i < clips.size();) {
            // A layer covers placements up to and including its clipDepth: with 5, depth 5 is
            // still clipped and depth 6 closes the layer. This expects the placements in order of
            // depth.
            if (clips[i]->clipDepth >= p.depth) {
                ++i;
                continue;
            }
            st.SetRenderState(29, 8);
            st.SetRenderState(28, 8);
            st.SetRenderState(24, 0);
            st.SetRenderState(4, 0);
            // Closing draws the layer's shape once more with colour and depth writes off, to take
            // back the mark it made when it was opened. The shape must be the same as then, hence
            // no fringe here either.
            DrawVectorShape(*clips[i], m, draw, outer, false);
            // Set before the erase, so it is the number of layers that remain: with two open and
            // one closing, later shapes are compared against 1.
            st.SetRenderState(30, uint32_t(clips.size() - 1));
            st.SetRenderState(29, 3);
            st.SetRenderState(28, 1);
            restoreWrites();
            // The next layer moves into position i, so i isn't advanced.
            clips.erase(clips.begin() + ptrdiff_t(i));
            allowance = true;
        }
        const bool opens = p.clipDepth > 0;
        if (opens) {
            // Added before the shape is drawn, so that the layer count set afterwards includes it.
            clips.push_back(&p);
            st.SetRenderState(25, 1);
            st.SetRenderState(29, 8);
            st.SetRenderState(28, 7);
            st.SetRenderState(24, 0);
            st.SetRenderState(4, 0);
            allowance = false;
        }
        // With no layer open the stencil test is switched off. A placement that has just opened a
        // layer never gets here.
        if (clips.empty()) {
            st.SetRenderState(25, 0);
            allowance = true;
        }
        // The single draw of the placement: under the states set above, a layer's shape only marks
        // the stencil, while an ordinary one is visible.
        DrawVectorShape(p, m, draw, outer, allowance && g_VectorDraw.antiAlias);
        if (opens) {
            // From here on shapes are kept to where all open layers overlap: the value to match is
            // 1 inside a first layer and 2 inside one nested in it.
            st.SetRenderState(30, uint32_t(clips.size()));
            st.SetRenderState(29, 3);
            st.SetRenderState(28, 1);
            restoreWrites();
            allowance = true;
        }
    }
    // Layers still open after the last placement are closed in the same way, so no marks remain
    // for the next draw. No value to match is set, as nothing more is drawn under it.
    if (!clips.empty()) {
        st.SetRenderState(29, 8);
        st.SetRenderState(28, 8);
        st.SetRenderState(24, 0);
        st.SetRenderState(4, 0);
        for (const VectorPlacement* c : clips) DrawVectorShape(*c, m, draw, outer, false);
    }
    st.SetSamplerState(0, 2, savedU);
    st.SetSamplerState(0, 3, savedV);
    for (int i = 0; i < 6; ++i) st.SetRenderState(ids[i], saved[i]);
}

// Works out where the first tile goes and how many are needed, then calls DrawVector for each
// without rotation. A scale of 0 draws nothing.
void CSprite::DrawVectorTiled(int frame, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                              float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    if (xs == 0 || ys == 0) return;
    const float tw = std::fabs(xs) * float(m_width), th = std::fabs(ys) * float(m_height);
    float ox = float(m_xOrigin) * xs, oy = float(m_yOrigin) * ys;
    // ox is the distance from a tile's left edge to its draw position. A mirrored tile extends the
    // other way: with width 100, origin 30 and scale -1 it is -30 + 100 = 70, so the tile covers
    // 70 pixels to the left of the position and 30 to the right.
    if (xs < 0) ox += tw;
    if (ys < 0) oy += th;
    if (!htiled) areaLeft = 0;
    if (!vtiled) areaTop = 0;
    float wx = Sprite_WrapToTile(x - areaLeft - ox, tw), wy = Sprite_WrapToTile(y - areaTop - oy, th);
    // Steps back one tile so that the first starts at or before the area's edge. With tiles 100
    // wide, an offset of 30 becomes -70; an area 250 wide then takes 3 + 1 = 4 tiles, reaching
    // from -70 to 330.
    if (wx > 0) wx -= tw;
    if (wy > 0) wy -= th;
    const float sx = areaLeft + ox + wx, sy = areaTop + oy + wy;
    // A tile of no size would never cover the area: one is drawn. Counted in
    // doubles: a tiny tile over a wide area counts past any integer.
    const double colsD = htiled && tw > 0 ? std::ceil(double(areaWidth) / tw) + 1 : 1;
    const double rowsD = vtiled && th > 0 ? std::ceil(double(areaHeight) / th) + 1 : 1;
    // Too many tiles draw nothing at all. Written as a negation so that a count that is not a
    // number returns here as well, before the conversions to int.
    if (!(colsD * rowsD <= kMaxTiledDrawTiles)) return;
    const int cols = int(colsD), rows = int(rowsD);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            DrawVector(frame, float(m_xOrigin), float(m_yOrigin), sx + float(c) * tw, sy + float(r) * th, xs, ys, 0, colour,
                       alpha);
        }
    }
}

namespace {

// Gives the script functions below their common signature and names only the two parameters they
// use.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

QB_BUILTIN(F_DrawEnableSwfAA) {
    (void)result;
    g_VectorDraw.antiAlias = ZZGB(args, 0);
}

QB_BUILTIN(F_DrawSetSwfAALevel) {
    (void)result;
    const float v = ZZGF(args, 0);
    // Kept between 0 and 1: 1.5 is stored as 1 and -0.2 as 0. The level multiplies the fringe
    // width, so at 0 the fringe has no width.
    g_VectorDraw.level = v < 0 ? 0 : v > 1 ? 1 : v;
}

QB_BUILTIN(F_DrawGetSwfAALevel) {
    (void)args;
    // Returns the stored level, so a script that set 1.5 reads back 1.
    RValue_SetReal(result, double(g_VectorDraw.level));
}

}  // namespace

void Vector_RegisterBuiltins() {
    // The number after each function matches the arguments its body reads: one for the two
    // setters, none for the getter.
    Function_Add("draw_enable_swf_aa", F_DrawEnableSwfAA, 1, true);
    Function_Add("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1, true);
    Function_Add("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0, true);
}
