// Vector sprite data as read: the header, meshes of each version, gradients,
// masks, the fields building sets, and the guards that keep a damaged file
// inside its own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <limits>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/vector_sprite.h"
#include "support/test_support.h"
#include "tools/vector_writer.h"

namespace qbtest {
namespace {

using qbw::VectorSpriteDesc;

void PutWord(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// One frame placing one solid rectangle, 100 x 50 pixels in its bounds.
VectorSpriteDesc OneRectangle(uint32_t version = 6) {
    VectorSpriteDesc d;
    d.version = version;
    d.characters.push_back(qbw::VectorRectangle(1, 0, 0, 2000, 1000, 0xFFFF0000));
    d.frames.resize(1);
    d.frames[0].placements.resize(1);
    d.bounds[0] = 0, d.bounds[1] = 2000, d.bounds[2] = 0, d.bounds[3] = 1000;
    return d;
}

bool Read(const std::vector<uint8_t>& bytes, VectorData* out, std::string* error = nullptr) {
    // An exactly sized copy, so that a read past the end is caught by the sanitizer.
    const std::vector<uint8_t> copy(bytes);
    std::string e;
    const bool ok = Vector_Read(copy.data(), copy.size(), false, out, error ? error : &e);
    return ok;
}

TEST(VectorData, HeaderWordGivesTheVersionAndThePaddedJpegTables) {
    VectorData d;
    std::vector<uint8_t> b;
    PutWord(&b, 0x80000000u);
    PutWord(&b, 6);
    const std::vector<uint8_t> rest = qbw::WriteVectorData(OneRectangle());
    b.insert(b.end(), rest.begin() + 8, rest.end());
    ASSERT_TRUE(Read(b, &d));
    EXPECT_EQ(d.version, 6u);
    ASSERT_EQ(d.characters.size(), 1u);

    // Header 10: version 4 and a 10-byte blob followed by 2 bytes of padding.
    VectorSpriteDesc four = OneRectangle(4);
    four.jpegTables.assign(10, 0xEE);
    const std::vector<uint8_t> w = qbw::WriteVectorData(four);
    uint32_t h;
    std::memcpy(&h, w.data(), 4);
    EXPECT_EQ(h, 10u);
    EXPECT_EQ(w[4 + 10], 0);  // padding
    EXPECT_EQ(w[4 + 11], 0);
    uint32_t count;
    std::memcpy(&count, w.data() + 16, 4);
    EXPECT_EQ(count, 1u);  // the character count follows the padding
    ASSERT_TRUE(Read(w, &d));
    EXPECT_EQ(d.version, 4u);
    EXPECT_EQ(d.characters.size(), 1u);
}

TEST(VectorData, MeshHeadersGrowWithTheVersion) {
    for (uint32_t version : {4u, 5u, 6u}) {
        VectorSpriteDesc desc = OneRectangle(version);
        qbw::VectorMeshDesc& m = desc.characters[0].subShapes[0].meshes[0];
        m.fillEdges = {0, 1};
        m.fillNormals = {0, -1, 0, -1, 0, 1, 0, 1};
        m.linePoints = {0, 0, 10, 0, 10, 10};
        m.lineTriangles = {0, 1, 2};
        m.lineEdges = {1, 2};
        m.lineNormals = {1, 0, 1, 0, 1, 0};
        m.lineStyle = 0;
        desc.characters[0].subShapes[0].lineStyles = {0xFF00FF00};
        VectorData d;
        ASSERT_TRUE(Read(qbw::WriteVectorData(desc), &d)) << version;
        const VectorMesh& got = d.characters[0].subShapes[0].meshes[0];
        EXPECT_EQ(got.fillPoints.size(), 8u);
        EXPECT_EQ(got.fillTriangles.size(), 6u);
        EXPECT_EQ(got.lineTriangles.size(), 3u);
        EXPECT_EQ(got.fillEdges.size(), version >= 5 ? 2u : 0u) << version;
        EXPECT_EQ(got.fillNormals.size(), version >= 5 ? 8u : 0u) << version;
        EXPECT_EQ(got.lineEdges.size(), version >= 6 ? 2u : 0u) << version;
        EXPECT_EQ(got.lineNormals.size(), version >= 6 ? 6u : 0u) << version;
        EXPECT_EQ(d.characters[0].subShapes[0].lineStyles[0], 0xFF00FF00u);
        EXPECT_EQ(d.characters[0].subShapes[0].fills[0].colour, 0xFFFF0000u);
    }
}

TEST(VectorData, GradientColoursBlendStopByStop) {
    VectorFillStyle f;
    f.kind = 2;
    f.stopRatios = {0, 255};
    f.stopColours = {0xFFFF0000u, 0xFF0000FFu};
    EXPECT_EQ(VectorFill_GradientColour(&f, 128), 0xFE7F007Fu);  // alpha 254, red 127, blue 127
    EXPECT_EQ(VectorFill_GradientColour(&f, -5), 0xFFFF0000u);
    EXPECT_EQ(VectorFill_GradientColour(&f, 999), 0xFF0000FFu);
    f.stopRatios = {0, 100, 100, 255};
    f.stopColours = {0xFF000000u, 0xFF112233u, 0xFF000000u, 0xFFFFFFFFu};
    EXPECT_EQ(VectorFill_GradientColour(&f, 100), 0xFF112233u);
    // t = 101 blends the third and fourth: f = 256 / 155 = 1.
    EXPECT_EQ(VectorFill_GradientColour(&f, 101), 0xFE000000u);
    f.stopRatios = {50};
    f.stopColours = {0xFF445566u};
    EXPECT_EQ(VectorFill_GradientColour(&f, 10), 0xFF445566u);
    EXPECT_EQ(VectorFill_GradientColour(&f, 200), 0xFF445566u);
    EXPECT_EQ(VectorFill_GradientColour(nullptr, 1), 0u);

    f.gradientType = 1;
    f.stopRatios = {0, 255};
    f.stopColours = {0xFF000000u, 0xFF0000FFu};
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(Vector_GradientPixels(f, &px, &w, &h));
    ASSERT_EQ(w, 64);
    EXPECT_EQ(px[31 * 64 + 31], 0xFF000000u);  // t = 0 at the centre
    EXPECT_EQ(px[31 * 64 + 0], 0xFF0000FFu);   // t = 255 on the edge
    EXPECT_EQ(px[0], 0xFF0000FFu);             // the corner clamped
    f.gradientType = 0;
    ASSERT_TRUE(Vector_GradientPixels(f, &px, &w, &h));
    EXPECT_EQ(w * h, 256);
    f.gradientType = 7;
    EXPECT_FALSE(Vector_GradientPixels(f, &px, &w, &h));
}

TEST(VectorData, MaskRunsFillTheirLengthAndStayInsideTheMask) {
    const uint8_t solid[] = {0x85, 0x00};
    std::vector<uint8_t> m = Vector_UnpackMask(solid, 2, 7, 1);
    EXPECT_EQ(m, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0}));
    // A run longer than the mask is cut; a short one leaves the rest empty.
    const uint8_t over[] = {0xFF, 0xFF};
    EXPECT_EQ(Vector_UnpackMask(over, 2, 3, 2), (std::vector<uint8_t>(6, 1)));
    const uint8_t shortRuns[] = {0x81};
    EXPECT_EQ(Vector_UnpackMask(shortRuns, 1, 2, 2), (std::vector<uint8_t>{1, 1, 0, 0}));
}

// Each damaged file is refused with a message before anything is made for
// the counts it claims.
TEST(VectorData, DamagedDataIsRefusedWithAMessage) {
    const std::vector<uint8_t> good = qbw::WriteVectorData(OneRectangle());
    VectorData d;
    ASSERT_TRUE(Read(good, &d));
    // Every truncation fails cleanly.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(n));
        EXPECT_FALSE(Read(cut, &d)) << n;
    }
    struct Case {
        const char* name;
        void (*change)(VectorSpriteDesc*);
        const char* message;
    };
    const Case cases[] = {
        {"triangle index past the points",
         [](VectorSpriteDesc* v) { v->characters[0].subShapes[0].meshes[0].fillTriangles[2] = 4; }, "lies past"},
        {"fringe edge past the points",
         [](VectorSpriteDesc* v) { v->characters[0].subShapes[0].meshes[0].fillEdges = {0, 9}; }, "lies past"},
        {"normals not one a point",
         [](VectorSpriteDesc* v) { v->characters[0].subShapes[0].meshes[0].fillNormals = {0, 1}; }, "normals"},
    };
    for (const Case& c : cases) {
        VectorSpriteDesc v = OneRectangle();
        c.change(&v);
        std::string error;
        EXPECT_FALSE(Read(qbw::WriteVectorData(v), &d, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // Counts that claim more than the data holds: characters, sub-shapes,
    // stops, frames, placements, masks, bitmap bytes and points past 65536.
    const size_t charCountAt = 8, subCountAt = 8 + 4 + 8 + 16;
    for (size_t at : {charCountAt, subCountAt}) {
        std::vector<uint8_t> b = good;
        b[at + 3] = 0x7F;
        std::string error;
        EXPECT_FALSE(Read(b, &d, &error)) << at;
        EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    }
    {
        VectorSpriteDesc v = OneRectangle();
        qbw::VectorFillDesc g;
        g.kind = 2;
        g.stops = {{0, 0xFF000000u}};
        v.characters[0].subShapes[0].fills[0] = g;
        std::vector<uint8_t> b = qbw::WriteVectorData(v);
        // The stop count sits after the kind, the type and nine floats.
        const size_t stopAt = subCountAt + 4 + 12 + 4 + 4 + 36;
        ASSERT_EQ(b[stopAt], 1);
        b[stopAt + 3] = 0x40;
        std::string error;
        EXPECT_FALSE(Read(b, &d, &error));
        EXPECT_NE(error.find("gradient stop count"), std::string::npos) << error;
    }
    {
        VectorSpriteDesc v = OneRectangle();
        v.characters[0].subShapes[0].meshes[0].fillPoints.assign(2 * 65537, 1.0f);
        std::string error;
        EXPECT_FALSE(Read(qbw::WriteVectorData(v), &d, &error));
        EXPECT_NE(error.find("65536"), std::string::npos) << error;
    }
    {
        VectorSpriteDesc v = OneRectangle();
        qbw::VectorCharacterDesc bm;
        bm.type = 2;
        bm.a = {1, 2, 3};
        v.characters.push_back(bm);
        std::vector<uint8_t> b = qbw::WriteVectorData(v);
        // The bitmap's length A follows its type, id, kind, width and height.
        size_t lengthAt = 0;
        for (size_t i = 0; i + 16 < b.size(); i += 4) {
            uint32_t w[5];
            std::memcpy(w, b.data() + i, 20);
            if (w[0] == 2 && w[1] == 0 && w[2] == 0 && w[3] == 0 && w[4] == 0) lengthAt = i + 20;
        }
        ASSERT_NE(lengthAt, 0u);
        ASSERT_EQ(b[lengthAt], 3);
        b[lengthAt + 2] = 0x10;
        std::string error;
        EXPECT_FALSE(Read(b, &d, &error));
        EXPECT_NE(error.find("bitmap data"), std::string::npos) << error;
    }
    {
        VectorSpriteDesc v = OneRectangle();
        v.width = 100000, v.height = 100000;
        v.masks = {{0x85}};
        std::string error;
        EXPECT_FALSE(Read(qbw::WriteVectorData(v), &d, &error));
        EXPECT_NE(error.find("cannot come from"), std::string::npos) << error;
    }
    {
        std::vector<uint8_t> b = good;
        // The frame count sits after the character, the timeline's word.
        const size_t frameAt = good.size() - (4 + 16 + 4 + 8) - (4 + 16 + 100);
        ASSERT_EQ(b[frameAt], 1);
        b[frameAt + 2] = 0x10;
        std::string error;
        EXPECT_FALSE(Read(b, &d, &error));
        EXPECT_NE(error.find("frame count"), std::string::npos) << error;
        b = good;
        const size_t placementAt = good.size() - (4 + 16 + 100);
        ASSERT_EQ(b[placementAt], 1);
        b[placementAt] = 2;
        EXPECT_FALSE(Read(b, &d, &error));
        EXPECT_NE(error.find("placements"), std::string::npos) << error;
        b = good;
        const size_t maskAt = frameAt + 4 + 16;
        b[maskAt + 3] = 0x10;
        EXPECT_FALSE(Read(b, &d, &error));
        EXPECT_NE(error.find("mask count"), std::string::npos) << error;
    }
}

// The largest single allocation through the runner's heap while on; a
// request past 64 MB is refused by throwing, so a fault fails the test
// rather than the machine.
size_t g_largest = 0;
void* RecordingAlloc(size_t size) {
    g_largest = std::max(g_largest, size);
    if (size > (size_t(64) << 20)) throw std::bad_alloc();
    return std::malloc(size);
}

// A count read whole just before the data runs out makes nothing for its
// items: the data ends inside the words after it.
TEST(VectorData, ACountBeforeTheEndOfTheDataMakesNothing) {
    constexpr uint32_t kHuge = 0x7FFFFFFF;
    // One shape of two sub-shapes: the first with two line styles, the
    // second with the counts given, cut two bytes into the last of them.
    auto shape = [](std::vector<uint32_t> second) {
        std::vector<uint8_t> b;
        for (uint32_t w : {0u, 1u, 1u, 7u, 0u, 0u, 0u, 0u, 2u, 0u, 2u, 0u, 0xFF00FF00u, 0xFF00FF00u}) PutWord(&b, w);
        for (uint32_t w : second) PutWord(&b, w);
        b.resize(b.size() - 2);
        return b;
    };
    const std::vector<uint8_t> good = qbw::WriteVectorData(OneRectangle());
    const size_t placementAt = good.size() - (4 + 16 + 100);
    auto placements = [&](size_t cutAt) {
        std::vector<uint8_t> b(good.begin(), good.begin() + ptrdiff_t(cutAt));
        b[placementAt + 3] = 0x7F;
        return b;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"fill styles, cut in the line count", shape({kHuge, 0})},
        {"fill styles, cut in the mesh count", shape({kHuge, 0, 0})},
        {"line styles, cut in the mesh count", shape({0, kHuge, 0})},
        {"placements, cut in the first frame bound", placements(placementAt + 6)},
        {"placements, cut in the last frame bound", placements(placementAt + 18)},
    };
    for (const auto& c : cases) {
        VectorData d;
        g_largest = 0;
        MemoryManager::SetRawAllocator(RecordingAlloc);
        bool ok = true;
        EXPECT_NO_THROW(ok = Read(c.bytes, &d)) << c.name;
        MemoryManager::SetRawAllocator(nullptr);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_LT(g_largest, 64 * good.size()) << c.name;
    }
}

// Palette indices past the palette are transparent and short pixel data
// makes no image.
TEST(VectorData, EmbeddedBitmapsStayInsideTheirParts) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    const uint8_t indices[] = {0, 1, 9, 0, 1, 0, 0, 0};  // rows padded to 4
    const uint8_t palette[] = {10, 20, 30, 255, 40, 50, 60, 128};
    ASSERT_TRUE(Vector_DecodeBitmap(5, 3, 2, indices, 8, nullptr, 0, palette, 8, nullptr, 0, &px, &w, &h));
    ASSERT_EQ(px.size(), 6u);
    EXPECT_EQ(px[0], 0xFF0A141Eu);
    EXPECT_EQ(px[1], 0x8028323Cu);
    EXPECT_EQ(px[2], 0u);  // index 9 of 2 entries
    EXPECT_EQ(px[3], 0x8028323Cu);
    EXPECT_FALSE(Vector_DecodeBitmap(5, 3, 3, indices, 8, nullptr, 0, palette, 8, nullptr, 0, &px, &w, &h));
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(Vector_DecodeBitmap(6, 2, 1, rgba, 8, nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
    EXPECT_EQ(px[0], 0x04010203u);
    EXPECT_FALSE(Vector_DecodeBitmap(7, 2, 2, rgba, 8, nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
    EXPECT_FALSE(Vector_DecodeBitmap(11, 2, 1, rgba, 8, nullptr, 0, nullptr, 0, nullptr, 0, &px, &w, &h));
}

TEST(VectorSprite, FileBuildSetsTheFieldsFromBoundsOrMasks) {
    CSprite s;
    const std::vector<uint8_t> bytes = qbw::WriteVectorData(OneRectangle());
    ASSERT_TRUE(s.BuildVector(bytes.data(), bytes.size(), 50, 25));
    EXPECT_EQ(s.m_cullRadius, 55);  // sqrt(50^2 + 25^2) = 55.9
    EXPECT_FALSE(s.m_precise);
    EXPECT_EQ(s.m_bboxMode, 0);
    EXPECT_TRUE(s.m_preload);
    EXPECT_EQ(s.m_width, 100);
    EXPECT_EQ(s.m_height, 50);
    EXPECT_EQ(s.m_bbox.right, 100);
    EXPECT_EQ(s.m_bbox.bottom, 50);
    EXPECT_EQ(s.m_frameCount, 1);
    EXPECT_FALSE(s.m_masksReady);

    VectorSpriteDesc masked = OneRectangle();
    masked.width = 7, masked.height = 1;
    masked.masks = {{0x85, 0x00}};
    const std::vector<uint8_t> mb = qbw::WriteVectorData(masked);
    ASSERT_TRUE(s.BuildVector(mb.data(), mb.size(), 0, 0));
    EXPECT_TRUE(s.m_precise);
    EXPECT_EQ(s.m_width, 7);
    EXPECT_EQ(s.m_height, 1);
    ASSERT_TRUE(s.m_masksReady);
    EXPECT_EQ(s.m_masks[0], (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0}));

    EXPECT_FALSE(s.BuildVector(nullptr, 0, 0, 0));
    EXPECT_FALSE(s.BuildVector(mb.data(), 10, 0, 0));
    EXPECT_EQ(s.m_vector, nullptr);
}

// Recomputing the box of a vector sprite (a change of box mode) takes it
// from the shape data's bounds, truncated, whatever the mode was.
TEST(VectorSprite, ARecomputedBoxComesFromTheShapeBounds) {
    VectorSpriteDesc d = OneRectangle();
    d.bounds[0] = 30, d.bounds[1] = 1990, d.bounds[2] = 45, d.bounds[3] = 970;  // 1.5 .. 99.5, 2.25 .. 48.5
    const std::vector<uint8_t> bytes = qbw::WriteVectorData(d);
    CSprite s;
    ASSERT_TRUE(s.BuildVector(bytes.data(), bytes.size(), 0, 0));
    s.m_kind = 1;
    s.m_bbox = {0, 0, 0, 0};
    for (int mode : {1, 0}) {
        s.SetBboxMode(mode);
        EXPECT_EQ(s.m_bbox.left, 1) << mode;
        EXPECT_EQ(s.m_bbox.top, 2) << mode;
        EXPECT_EQ(s.m_bbox.right, 99) << mode;
        EXPECT_EQ(s.m_bbox.bottom, 48) << mode;
    }
}

// Bounds a file may give that no int holds build a sprite all the same,
// with no undefined conversion on the way (the sanitizer run watches).
TEST(VectorSprite, BoundsPastTheIntRangeStayDefined) {
    const float kBig = 1e30f, kNaN = std::numeric_limits<float>::quiet_NaN();
    const float cases[][4] = {{-kBig, kBig, -kBig, kBig}, {kBig, -kBig, kBig, -kBig}, {kNaN, kNaN, kNaN, kNaN},
                              {0, std::numeric_limits<float>::infinity(), 0, 100}};
    for (const auto& b : cases) {
        VectorSpriteDesc d = OneRectangle();
        for (int k = 0; k < 4; ++k) d.bounds[k] = b[k];
        const std::vector<uint8_t> bytes = qbw::WriteVectorData(d);
        CSprite s;
        ASSERT_TRUE(s.BuildVector(bytes.data(), bytes.size(), 10, 10));
        s.m_kind = 1;
        EXPECT_GE(s.m_cullRadius, 0);
        s.SetBboxMode(1);
        s.ComputeBoundingBox();
        EXPECT_EQ(s.m_bbox.right, INT32_MIN) << "a bound past the range converts as the processor does";
    }
}

TEST(VectorSprite, FilesLoadThroughTheirPath) {
    TempDir dir;
    const std::string path = dir.path() + "/shape.zzs";
    const std::vector<uint8_t> bytes = qbw::WriteVectorData(OneRectangle());
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    CSprite s;
    ASSERT_TRUE(s.LoadVectorFromFile(path.c_str(), 3, 4));
    EXPECT_EQ(s.m_kind, 1);
    EXPECT_EQ(s.m_xOrigin, 3);
    CSprite missing;
    EXPECT_FALSE(missing.LoadVectorFromFile((dir.path() + "/none.zzs").c_str(), 0, 0));
    EXPECT_EQ(missing.m_kind, 0);
    WriteFile(path, "short");
    EXPECT_FALSE(missing.LoadVectorFromFile(path.c_str(), 0, 0));
    EXPECT_EQ(missing.m_kind, 0);
}

}  // namespace
}  // namespace qbtest
