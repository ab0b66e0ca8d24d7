/*
 * Serialises sprite descriptions into flat byte buffers built from little-endian 32-bit words.
 * WriteVectorData walks a description from characters to frames to masks and writes counts ahead
 * of the data they measure, so the order of the writes is the format itself. Words does the
 * low-level writing and Mesh the part that varies most with the version. VectorRectangle makes a
 * ready character to put into a description, while WriteSkeletonPayload uses Words for a separate
 * layout of two texts and a picture.
 */
#include "tools/vector_writer.h"

#include <cstring>

#include "runner/sprite/skeleton_sprite.h"

namespace qbw {
namespace {

struct Words {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // Swaps red and blue so that red is in the lowest byte: 0xFF102030 becomes the word
    // 0xFF302010, stored as the bytes 10 20 30 FF.
    void Rgba(uint32_t argb) {
        U32(((argb >> 16) & 0xFF) | (argb & 0xFF00) << 0 | (argb & 0xFF) << 16 | (argb & 0xFF000000u));
    }
    void Matrix(const VectorMatrix& m) {
        for (float v : m.m) F32(v);
        F32(0), F32(0), F32(1);
    }
    // Writes no length, so callers put the unpadded size out first. Padding goes by the size of
    // the whole buffer: 5 bytes after whole words take up 8.
    void Blob(const std::vector<uint8_t>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        while (bytes.size() % 4) bytes.push_back(0);
    }
};

// The counts come first, then the arrays in the same order, and both halves must test the version
// alike or a reader would lose its place. Counts are in points, triangles and pairs, not in single
// numbers: VectorRectangle's 8 floats and 6 indices count as 4 and 2, and at version 6 its mesh
// takes 12 + 14 words.
void Mesh(Words& w, uint32_t version, const VectorMeshDesc& m) {
    w.U32(0);
    w.U32(uint32_t(m.fillStyle));
    w.U32(uint32_t(m.lineStyle));
    w.U32(uint32_t(m.fillPoints.size() / 2));
    w.U32(m.indexPairs);
    w.U32(uint32_t(m.fillTriangles.size() / 3));
    w.U32(uint32_t(m.linePoints.size() / 2));
    w.U32(uint32_t(m.lineTriangles.size() / 3));
    if (version >= 5) w.U32(uint32_t(m.fillEdges.size() / 2)), w.U32(uint32_t(m.fillNormals.size() / 2));
    if (version >= 6) w.U32(uint32_t(m.lineEdges.size() / 2)), w.U32(uint32_t(m.lineNormals.size() / 2));
    for (float v : m.fillPoints) w.F32(v);
    for (uint32_t i = 0; i < m.indexPairs * 2; ++i) w.U32(0);
    for (uint32_t v : m.fillTriangles) w.U32(v);
    for (float v : m.linePoints) w.F32(v);
    for (uint32_t v : m.lineTriangles) w.U32(v);
    if (version >= 5) {
        for (uint32_t v : m.fillEdges) w.U32(v);
        for (float v : m.fillNormals) w.F32(v);
    }
    if (version >= 6) {
        for (uint32_t v : m.lineEdges) w.U32(v);
        for (float v : m.lineNormals) w.F32(v);
    }
}

}  // namespace

std::vector<uint8_t> WriteVectorData(const VectorSpriteDesc& d) {
    Words w;
    if (d.version == 4) {
        w.U32(uint32_t(d.jpegTables.size()));
    } else {
        // The top bit marks that a version word follows; a version 6 sprite without tables starts
        // with 0x80000000, then 6.
        w.U32(0x80000000u | uint32_t(d.jpegTables.size()));
        w.U32(d.version);
    }
    if (!d.jpegTables.empty()) w.Blob(d.jpegTables);
    w.U32(uint32_t(d.characters.size()));
    for (const VectorCharacterDesc& c : d.characters) {
        w.U32(uint32_t(c.type));
        w.U32(uint32_t(c.id));
        if (c.type == 1) {
            for (float b : c.bounds) w.F32(b);
            w.U32(uint32_t(c.subShapes.size()));
            for (const VectorSubShapeDesc& s : c.subShapes) {
                w.U32(uint32_t(s.fills.size()));
                w.U32(uint32_t(s.lineStyles.size()));
                w.U32(uint32_t(s.meshes.size()));
                for (const VectorFillDesc& f : s.fills) {
                    w.U32(uint32_t(f.kind));
                    if (f.kind == 1) {
                        w.Rgba(f.colour);
                    } else if (f.kind == 2) {
                        w.U32(uint32_t(f.gradientType));
                        w.Matrix(f.matrix);
                        w.U32(uint32_t(f.stops.size()));
                        for (const auto& st : f.stops) w.U32(st.first), w.Rgba(st.second);
                    } else if (f.kind == 3) {
                        w.U32(uint32_t(f.bitmapKind));
                        w.U32(uint32_t(f.bitmapId));
                        w.Matrix(f.matrix);
                    }
                }
                for (uint32_t l : s.lineStyles) w.Rgba(l);
                for (const VectorMeshDesc& m : s.meshes) Mesh(w, d.version, m);
            }
        } else if (c.type == 2) {
            for (int32_t v : {c.bitmapKind, c.width, c.height}) w.U32(uint32_t(v));
            for (const auto* part : {&c.a, &c.b, &c.c}) w.U32(uint32_t(part->size()));
            // Joined first so that the padding comes once, after the last part: sizes 5, 3 and 2
            // take 12 bytes, while three separate blobs would take 16.
            std::vector<uint8_t> joined = c.a;
            joined.insert(joined.end(), c.b.begin(), c.b.end());
            joined.insert(joined.end(), c.c.begin(), c.c.end());
            w.Blob(joined);
        }
    }
    w.U32(0);
    w.U32(uint32_t(d.frames.size()));
    for (float b : d.bounds) w.F32(b);
    w.U32(uint32_t(d.masks.size()));
    w.U32(uint32_t(d.width));
    w.U32(uint32_t(d.height));
    for (const VectorFrameDesc& f : d.frames) {
        w.U32(uint32_t(f.placements.size()));
        for (float b : f.bounds) w.F32(b);
        for (const VectorPlacementDesc& p : f.placements) {
            for (int32_t v : {p.drawn, p.character, p.depth, p.clipDepth}) w.U32(uint32_t(v));
            for (int32_t v : p.mul) w.U32(uint32_t(v));
            for (int32_t v : p.add) w.U32(uint32_t(v));
            for (int i = 0; i < 4; ++i) w.F32(0);
            w.Matrix(p.matrix);
        }
    }
    for (const std::vector<uint8_t>& m : d.masks) {
        w.U32(uint32_t(m.size()));
        w.Blob(m);
    }
    return w.bytes;
}

VectorCharacterDesc VectorRectangle(int32_t id, float x0, float y0, float x1, float y1, uint32_t argb) {
    VectorCharacterDesc c;
    c.id = id;
    // Bounds go left, right, top, bottom, unlike the order of the parameters.
    c.bounds[0] = x0, c.bounds[1] = x1, c.bounds[2] = y0, c.bounds[3] = y1;
    VectorSubShapeDesc s;
    VectorFillDesc f;
    f.colour = argb;
    s.fills.push_back(f);
    VectorMeshDesc m;
    m.fillPoints = {x0, y0, x1, y0, x1, y1, x0, y1};
    // The corners run round the rectangle, and the two triangles share the diagonal from corner 0
    // to corner 2.
    m.fillTriangles = {0, 1, 2, 0, 2, 3};
    s.meshes.push_back(m);
    c.subShapes.push_back(s);
    return c;
}

std::vector<uint8_t> WriteSkeletonPayload(const std::string& json, const std::string& atlas,
                                          const std::vector<uint8_t>& png, int32_t width, int32_t height) {
    Words w;
    for (int32_t v : {int32_t(json.size()), int32_t(atlas.size()), int32_t(png.size()), width, height}) w.U32(uint32_t(v));
    for (const std::string* text : {&json, &atlas}) {
        // The key restarts for each text, and a byte is shifted by the key's low byte before the
        // key moves on: a key of 3 would add 3, then 12, then 156. Sums wrap at 256, so
        // subtracting the same key bytes gives the text back.
        uint32_t k = kSkeletonTextSeed;
        for (char ch : *text) {
            w.bytes.push_back(uint8_t(uint8_t(ch) + uint8_t(k)));
            k = k * (k + 1);
        }
    }
    w.bytes.insert(w.bytes.end(), png.begin(), png.end());
    while (w.bytes.size() % 4) w.bytes.push_back(0);
    return w.bytes;
}

}  // namespace qbw
