// Vector sprite data: shapes already cut into triangles, filled with solid
// colours, gradients or bitmaps, placed by the frames of a timeline.
//
// Invariant: after a successful read every array holds exactly the count its
// header gave; every triangle and fringe-edge index is below its mesh's point
// count and every mesh holds at most kVectorMaxPoints points; a fill or line
// style index, a placement's character index and a bitmap fill's character
// index may still name nothing (-1 or out of range) and are tested where they
// are used. Texture ids are live ids of the texture table or -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/sprite/sprite_record.h"

constexpr uint32_t kVectorMaxPoints = 65536;

struct VectorFillStyle {
    int32_t kind = 0;  // 0 an empty slot, 1 solid, 2 gradient, 3 bitmap
    uint32_t colour = 0;  // ARGB
    int32_t gradientType = 0;  // 0 linear, 1 radial
    float matrix[16] = {};
    std::vector<uint32_t> stopRatios, stopColours;
    int32_t bitmapKind = 0, bitmapId = 0, bitmapIndex = -1;
    int32_t textureId = -1;  // gradients
};

struct VectorMesh {
    int32_t fillStyle = -1, lineStyle = -1;
    std::vector<float> fillPoints, linePoints, fillNormals, lineNormals;  // x, y pairs
    std::vector<uint16_t> fillTriangles, lineTriangles;                   // three indices each
    std::vector<uint16_t> fillEdges, lineEdges;                           // two indices each
};

struct VectorSubShape {
    std::vector<VectorFillStyle> fills;
    std::vector<uint32_t> lineStyles;  // ARGB
    std::vector<VectorMesh> meshes;
};

struct VectorCharacter {
    int32_t type = 0;  // 1 shape, 2 bitmap, other: empty
    int32_t id = 0;
    float bounds[4] = {};
    std::vector<VectorSubShape> subShapes;
    int32_t textureId = -1;  // bitmaps
    int32_t width = 0, height = 0;
};

struct VectorPlacement {
    int32_t drawn = 0, character = 0, depth = 0, clipDepth = 0;
    int32_t mul[4] = {}, add[4] = {};  // blue, green, red, alpha
    float matrix[16] = {};
};

struct VectorFrame {
    std::vector<VectorPlacement> placements;
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct VectorData {
    uint32_t version = 4;
    std::vector<VectorCharacter> characters;
    std::vector<VectorFrame> frames;
    float left = 0, right = 0, top = 0, bottom = 0;  // pixels
    int32_t width = 0, height = 0;                     // the timeline's words
    std::vector<std::vector<uint8_t>> masks;           // width x height bytes each when read
};

// The bounds as whole pixels, each truncated (a value past the int range,
// or not a number, becomes INT32_MIN as the processor's conversion gives it).
RectI Vector_Box(const VectorData& d);

// Reads vector data of `size` bytes. With makeTextures the gradients and
// embedded bitmaps get textures (which the caller frees with
// Vector_FreeTextures); without, the data is only proved. False with a
// message in *error when the data runs short or does not hold together.
bool Vector_Read(const uint8_t* data, size_t size, bool makeTextures, VectorData* out, std::string* error);
void Vector_FreeTextures(VectorData* data);

// The ARGB colour of a gradient at t (0 without stops).
uint32_t VectorFill_GradientColour(const VectorFillStyle* fill, int32_t t);
// The gradient's pixels: 256 x 1 (linear) or 64 x 64 (radial); false for another type.
bool Vector_GradientPixels(const VectorFillStyle& fill, std::vector<uint32_t>* pixels, int* width, int* height);
// Run-length mask bytes into width x height bytes of 0 and 1; runs that
// overflow the mask are cut and a short mask stays empty at its end.
std::vector<uint8_t> Vector_UnpackMask(const uint8_t* runs, size_t length, int32_t width, int32_t height);
// The pixels of an embedded bitmap, or false when it has none.
bool Vector_DecodeBitmap(int32_t kind, int32_t width, int32_t height, const uint8_t* a, size_t lengthA, const uint8_t* b,
                         size_t lengthB, const uint8_t* c, size_t lengthC, const uint8_t* tables, size_t tablesLength,
                         std::vector<uint32_t>* pixels, int* outWidth, int* outHeight);

// Fringe anti-aliasing of vector drawing (draw_enable_swf_aa and friends).
struct VectorDrawSettings {
    bool antiAlias = false;
    float level = 1.0f;
};
extern VectorDrawSettings g_VectorDraw;
float Sprite_WrapToTile(float v, float size);
void Vector_RegisterBuiltins();
