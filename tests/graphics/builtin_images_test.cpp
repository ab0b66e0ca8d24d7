// The built-in image table: its layout, the debug font's sheet drawn from a
// packaged font, and textures made from its entries.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/texture_fixture.h"
#include "runner/graphics/debug_font.h"
#include "tools/builtin_images.h"
#include "tools/particle_shapes.h"

extern "C" const uint8_t g_BuiltinImageTable[];
extern "C" const uint64_t g_BuiltinImageTable_size;

namespace qbtest {
namespace {

uint32_t WordAt(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(BuiltinImages, TheProgramCarriesTheTableTheToolWrites) {
    std::vector<std::vector<uint8_t>> images;
    std::string error;
    ASSERT_TRUE(qbw::BuiltinImages(QB_FONT_FOLDER, &images, &error)) << error;
    const std::vector<uint8_t> table = qbw::BuiltinImageTable(images);
    ASSERT_EQ(g_BuiltinImageTable_size, table.size());
    EXPECT_EQ(std::memcmp(g_BuiltinImageTable, table.data(), table.size()), 0) << "drawn the same every time";
    // 17 entries of {size, offset}: 0 to 14 are 64 x 64 (a square and the
    // particle shapes), 15 the sheet, 16 is not drawn.
    ASSERT_EQ(WordAt(table.data()), 17u);
    for (uint32_t i = 0; i < 17; ++i) {
        const uint32_t size = WordAt(&table[4 + 8 * i]), at = WordAt(&table[8 + 8 * i]);
        if (i == 16) {
            EXPECT_EQ(size, 0u) << i;
            continue;
        }
        const uint32_t w = i == 15 ? 256 : 64, h = i == 15 ? 128 : 64;
        ASSERT_EQ(size, 16u + w * h * 4) << i;
        ASSERT_LE(uint64_t(at) + size, table.size());
        EXPECT_EQ(std::memcmp(&table[at], "RAW ", 4), 0);
        EXPECT_EQ(WordAt(&table[at + 4]), w);
        EXPECT_EQ(WordAt(&table[at + 8]), h);
        EXPECT_EQ(WordAt(&table[at + 12]), 0u);
    }
}

// Shapes are white, drawn by their alpha; the square fills its picture, the
// disk reaches its edge only in the middle of each side, and every shape
// draws something.
TEST(BuiltinImages, ParticleShapesAreWhiteAlphaPictures) {
    for (int s = 0; s < qbw::kParticleShapeCount; ++s) {
        const qbw::Image im = qbw::ParticleShape(s);
        ASSERT_EQ(im.width, 64);
        ASSERT_EQ(im.height, 64);
        int inked = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t* p = im.At(x, y);
                EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << s;
                inked += p[3] != 0;
            }
        }
        EXPECT_GT(inked, 0) << "shape " << s;
    }
    const qbw::Image square = qbw::ParticleShape(2), disk = qbw::ParticleShape(1);
    EXPECT_EQ(square.At(0, 0)[3], 255);
    EXPECT_EQ(square.At(63, 63)[3], 255);
    EXPECT_EQ(disk.At(0, 0)[3], 0);
    EXPECT_EQ(disk.At(32, 32)[3], 255);
    EXPECT_GT(disk.At(0, 32)[3], 0);
}

TEST(BuiltinImages, TheSheetIsWhiteCoverageInsideTheGlyphRectanglesOnly) {
    qbw::Image sheet;
    std::string error;
    ASSERT_TRUE(qbw::DebugFontSheet(std::string(QB_FONT_FOLDER) + "/DejaVuSans.ttf", &sheet, &error)) << error;
    ASSERT_EQ(sheet.width, 256);
    ASSERT_EQ(sheet.height, 128);
    std::vector<int> owner(256 * 128, -1);
    for (int c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
        const DebugFontGlyph& g = DebugFontGlyphs[c - kDebugFontFirst];
        for (int y = g.y; y < g.y + g.height; ++y) {
            for (int x = g.x; x < g.x + g.width && x < 256; ++x) owner[size_t(y) * 256 + size_t(x)] = c;
        }
    }
    std::vector<bool> inked(kDebugFontCount, false);
    int stray = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = sheet.At(x, y);
            if (p[3] == 0) continue;
            const int c = owner[size_t(y) * 256 + size_t(x)];
            if (c < 0 || c == ' ') {
                ++stray;
                continue;
            }
            inked[size_t(c - kDebugFontFirst)] = true;
            EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << "," << y;
        }
    }
    EXPECT_EQ(stray, 0) << "coverage outside the rectangles, or in the space's";
    for (int c = kDebugFontFirst + 1; c <= kDebugFontLast; ++c) EXPECT_TRUE(inked[size_t(c - kDebugFontFirst)]) << c;
    // The space's rectangle runs past the right edge: the columns a sample
    // there can reach, 255 and those a wrap brings in, stay clear in its row.
    for (int y = 2; y < 15; ++y) {
        for (int x : {255, 0, 1, 2, 3, 4, 5}) EXPECT_EQ(sheet.At(x, y)[3], 0) << x << "," << y;
    }
}

class BuiltinTextures : public TextureTest {
protected:
    void TearDown() override {
        GR_BuiltinTex_SetTable();
        TextureTest::TearDown();
    }
};

TEST_F(BuiltinTextures, EntriesMakeTexturesAndEmptyOnesNone) {
    GR_BuiltinTex_SetTable();
    TextureRecord* sheet = Keep(GR_BuiltinTex_Create(kDebugFontImage));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width, 256);
    EXPECT_EQ(sheet->height, 128);
    EXPECT_EQ(GR_BuiltinTex_Create(16), nullptr) << "no picture drawn for it";
    EXPECT_EQ(GR_BuiltinTex_Create(17), nullptr) << "past the table";
    EXPECT_EQ(GR_BuiltinTex_Create(-1), nullptr);

    // A red image in a table of one: each creation converts its own copy, so
    // the second texture is as red as the first.
    qbw::Image red(2, 2);
    for (int i = 0; i < 4; ++i) std::memcpy(&red.rgba[size_t(i) * 4], "\xFF\x00\x00\xFF", 4);
    const std::vector<uint8_t> table = qbw::BuiltinImageTable({qbw::RawImageFile(red)});
    GR_BuiltinTex_SetTable(table.data(), uint32_t(table.size()));
    for (int i = 0; i < 2; ++i) {
        TextureRecord* r = Keep(GR_BuiltinTex_Create(0));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->cpu[0], 0xFFFF0000u) << "creation " << i;
    }
}

}  // namespace
}  // namespace qbtest
