// Vector sprite data and skeleton payloads as the runner reads them: the
// SPRT payloads of kinds 1 and 2 and the bytes of a ".zzs" file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qbw {

// m0..m5 of a stored matrix: (m0 x + m1 y + m2, m3 x + m4 y + m5).
struct VectorMatrix {
    float m[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFillDesc {
    int32_t kind = 1;               // 1 solid, 2 gradient, 3 bitmap, other: an empty slot
    uint32_t colour = 0xFFFFFFFF;   // ARGB
    int32_t gradientType = 0;
    VectorMatrix matrix{};
    std::vector<std::pair<uint32_t, uint32_t>> stops{};  // ratio, ARGB
    int32_t bitmapKind = 0, bitmapId = 0;
};

struct VectorMeshDesc {
    int32_t fillStyle = 0, lineStyle = -1;
    std::vector<float> fillPoints{};      // x, y pairs in twentieths of a pixel
    uint32_t indexPairs = 0;
    std::vector<uint32_t> fillTriangles{};
    std::vector<float> linePoints{};
    std::vector<uint32_t> lineTriangles{};
    std::vector<uint32_t> fillEdges{};
    std::vector<float> fillNormals{};
    std::vector<uint32_t> lineEdges{};
    std::vector<float> lineNormals{};
};

struct VectorSubShapeDesc {
    std::vector<VectorFillDesc> fills{};
    std::vector<uint32_t> lineStyles{};  // ARGB
    std::vector<VectorMeshDesc> meshes{};
};

struct VectorCharacterDesc {
    int32_t type = 1, id = 0;
    float bounds[4] = {};
    std::vector<VectorSubShapeDesc> subShapes{};
    int32_t bitmapKind = 0, width = 0, height = 0;  // type 2
    std::vector<uint8_t> a{}, b{}, c{};
};

struct VectorPlacementDesc {
    int32_t drawn = 1, character = 0, depth = 1, clipDepth = 0;
    int32_t mul[4] = {256, 256, 256, 256};  // red, green, blue, alpha
    int32_t add[4] = {0, 0, 0, 0};
    VectorMatrix matrix{};
};

struct VectorFrameDesc {
    std::vector<VectorPlacementDesc> placements{};
    float bounds[4] = {};  // left, right, top, bottom in twentieths
};

struct VectorSpriteDesc {
    uint32_t version = 6;  // 4 writes the plain header word
    std::vector<uint8_t> jpegTables{};
    std::vector<VectorCharacterDesc> characters{};
    std::vector<VectorFrameDesc> frames{};
    float bounds[4] = {};  // left, right, top, bottom in twentieths
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> masks{};  // run-length bytes each
};

std::vector<uint8_t> WriteVectorData(const VectorSpriteDesc& d);
// A rectangle of twentieths (x0, y0)-(x1, y1) as one solid shape of two triangles.
VectorCharacterDesc VectorRectangle(int32_t id, float x0, float y0, float x1, float y1, uint32_t argb);

// The kind-2 payload (after the unread word): lengths, size, then the texts
// scrambled with the runner's seed and the PNG bytes.
std::vector<uint8_t> WriteSkeletonPayload(const std::string& json, const std::string& atlas,
                                          const std::vector<uint8_t>& png, int32_t width, int32_t height);

}  // namespace qbw
