// Fonts from font files (DejaVu Sans from Debian's fonts-dejavu-core) on the
// recording device: the glyph records of the face's map, the glyph cache's
// side and cells, its reuse of cells, the missing-glyph fallback, clipping
// to a cell, and files that are missing or are no font.
//
// The expected sizes are the sizing rules applied to the face's tables: a
// 2,048-unit em, hhea ascender 1,901, descender -483, line gap 0 (height
// 2,384) and widest advance 3,838; the library rounds each scaled metric to
// whole pixels (the face asks for integer sizes), so at 16 pixels (half a
// 26.6 unit per font unit) the height is 1,192 / 64 = 18.6 -> 19 and the
// widest advance 1,919 / 64 = 29.98 -> 30; at 96 pixels 111.75 -> 112 and
// 179.9 -> 180.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "sprite/font_folder.h"
#include "sprite/text_fixture.h"

namespace qbtest {
namespace {

class FileFonts : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        m_folder = std::make_unique<FontFolder>();
        Font_Init();
    }
    void TearDown() override {
        Font_Init();
        m_folder.reset();
        TextTest::TearDown();
    }
    CFontQB* Add(int size, const char* file = "DejaVuSans.ttf") {
        return Font_Data(Font_AddFromFile(file, size, false, false, 32, 127));
    }
    static void LimitTextures(int side) { g_D3D.caps.maxTextureWidth = g_D3D.caps.maxTextureHeight = side; }
    static std::pair<int, int> At(const FontGlyph* g) { return {g->x, g->y}; }
    std::unique_ptr<FontFolder> m_folder;
};

TEST_F(FileFonts, TheCacheSideAndCellsFollowTheFaceMetrics) {
    struct Case {
        int size, side, cellWidth, cellHeight, cells;
    };
    // side: 512, doubled while side x side / ((cell width + 4) x (cell height + 4)) is below 20.
    // cells: (side - 4) / (cell width + 2) columns by (side - 4) / (cell height + 2) rows.
    for (const Case c : {Case{16, 512, 30, 19, 15 * 24}, Case{96, 1024, 180, 112, 5 * 8}}) {
        const CFontQB* f = Add(c.size);
        ASSERT_NE(f, nullptr);
        const FontGlyphCache* cache = f->Cache();
        ASSERT_NE(cache, nullptr) << c.size;
        EXPECT_EQ(cache->width, c.side) << c.size;
        EXPECT_EQ(cache->height, c.side);
        EXPECT_EQ(cache->cellWidth, c.cellWidth);
        EXPECT_EQ(cache->cellHeight, c.cellHeight);
        EXPECT_EQ(cache->cellCount, c.cells);
        EXPECT_EQ(f->LineHeight(), c.cellHeight);
        EXPECT_EQ(f->Texture(), cache->texture);
        ASSERT_TRUE(GR_Texture_Exists(f->Texture()));
        EXPECT_EQ(GR_Texture_Get(f->Texture())->width, c.side);
    }
    // At 16 pixels a row of 512 holds 16 cells 32 apart (the last one ending
    // at the edge), rows 21 apart: 360 cells fill 22 rows and 8 of a 23rd.
    // The first glyph takes the last cell, 359, at column 7 of row 22.
    CFontQB* f = Font_Data(0);
    EXPECT_EQ(At(f->GetGlyph('A')), std::make_pair(2 + 7 * 32, 2 + 22 * 21));
    EXPECT_EQ(At(f->GetGlyph('B')), std::make_pair(2 + 6 * 32, 2 + 22 * 21));
    EXPECT_EQ(At(f->GetGlyph('A')), std::make_pair(2 + 7 * 32, 2 + 22 * 21)) << "looked up again, still there";
}

TEST_F(FileFonts, TheFaceGivesEveryCharacterWhateverTheRange) {
    const CFontQB* f = Font_Data(Font_AddFromFile("DejaVuSans.ttf", 16, true, false, -5, 300));
    EXPECT_EQ(f->GetFirst(), 0);
    EXPECT_EQ(f->GetLast(), 255);
    EXPECT_STREQ(f->GetName(), "DejaVuSans.ttf");
    EXPECT_TRUE(f->GetBold());
    // A space of its own, then the 5,370 characters the face maps below U+10000.
    EXPECT_EQ(f->GlyphCount(), 1 + 5370);
    CFontQB* g = Font_Data(0);
    for (uint16_t c : {uint16_t(0x100), uint16_t(0x20AC), uint16_t(0x25AF), uint16_t(0x2588)}) {
        const FontGlyph* glyph = g->GetGlyph(c);
        ASSERT_NE(glyph, nullptr) << c;
        EXPECT_EQ(glyph->character, c);
    }
}

TEST_F(FileFonts, AFullCacheReplacesTheCellFilledFirst) {
    // The device's largest texture, 64, stops the side: (64 - 4) / 32 = 1
    // column by (64 - 4) / 21 = 2 rows makes 2 cells, laid 32 apart on one row
    // (34 does not exceed 64 - 30).
    LimitTextures(64);
    CFontQB* f = Add(16);
    ASSERT_EQ(f->Cache()->width, 64);
    ASSERT_EQ(f->Cache()->cellCount, 2);
    GR_DebugState& overlay = GR_Debug_State();
    overlay.overlayFrameCount = 10;
    FontGlyph* a = f->GetGlyph('A');
    FontGlyph* b = f->GetGlyph('B');
    EXPECT_EQ(At(a), std::make_pair(34, 2)) << "the tail cell first";
    EXPECT_EQ(At(b), std::make_pair(2, 2));

    overlay.overlayFrameCount = 11;
    const uint16_t line[] = {'B', 0};
    f->DrawLine(0, 0, line, 0xFFFFFF, 1);
    ASSERT_EQ(Written().size(), 6u);
    const int draws = Count(GpuOp::DrawPrimitiveUP);
    // A was filled first and last looked up in an earlier frame: its cell is
    // taken without drawing the batch.
    FontGlyph* c = f->GetGlyph('C');
    EXPECT_EQ(At(c), std::make_pair(34, 2));
    EXPECT_EQ(At(a), std::make_pair(-1, -1));
    EXPECT_EQ(Written().size(), 6u);
    EXPECT_EQ(Count(GpuOp::DrawPrimitiveUP), draws);
    // B was looked up in this frame and its quad waits in the batch: the batch
    // is drawn before the cell is overwritten.
    FontGlyph* d = f->GetGlyph('D');
    EXPECT_EQ(At(d), std::make_pair(2, 2));
    EXPECT_EQ(At(b), std::make_pair(-1, -1));
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Count(GpuOp::DrawPrimitiveUP), draws + 1);
    // A comes back into the cell of the one filled first of those left.
    EXPECT_EQ(At(f->GetGlyph('A')), std::make_pair(34, 2));
    EXPECT_EQ(At(c), std::make_pair(-1, -1));
    overlay.overlayFrameCount = 0;
}

TEST_F(FileFonts, ACacheWithoutCellsCachesNothingAndDrawsNothing) {
    LimitTextures(16);  // (16 - 4) / 32 columns: none
    CFontQB* f = Add(16);
    ASSERT_EQ(f->Cache()->cellCount, 0);
    const FontGlyph* a = f->GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(At(a), std::make_pair(-1, -1));
    const uint16_t line[] = {'A', 'B', 0};
    f->DrawLine(0, 0, line, 0xFFFFFF, 1);
    EXPECT_TRUE(Written().empty());
    EXPECT_GT(f->LineWidth(line), 0) << "it still measures";
}

TEST_F(FileFonts, AMissingCharacterDrawsTheWhiteVerticalRectangle) {
    CFontQB* f = Add(16);
    Call("draw_set_font", {Real(0)});
    const FontGlyph* missing = f->GetGlyph(0xE000);  // a private-use code the face lacks
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->character, 0x25AF);
    Call("draw_text", {Real(10), Real(10), Text("\xEE\x80\x80")});
    const auto v = Written();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].u, float(missing->x) / 512);
    EXPECT_FLOAT_EQ(v[0].v, float(missing->y) / 512);
}

// Pixels of the cache texture that are not clear white but lie outside every
// cell that holds a glyph; each holding cell must have some ink.
int InkOutsideTheCells(const FontGlyphCache* cache, int* filled) {
    const TextureRecord* r = GR_Texture_Get(cache->texture);
    EXPECT_NE(r, nullptr);
    if (!r) return -1;
    std::vector<bool> inCell(size_t(r->width) * size_t(r->height), false);
    *filled = 0;
    for (const FontCacheCell& cell : cache->cells) {
        if (!cell.glyph) continue;
        ++*filled;
        bool inked = false;
        for (int y = cell.y; y < cell.y + cache->cellHeight; ++y) {
            for (int x = cell.x; x < cell.x + cache->cellWidth; ++x) {
                inCell[size_t(y) * size_t(r->width) + size_t(x)] = true;
                inked |= (r->cpu[size_t(y) * size_t(r->width) + size_t(x)] >> 24) != 0;
            }
        }
        EXPECT_TRUE(inked) << "glyph " << cell.glyph->character;
    }
    int outside = 0;
    for (size_t i = 0; i < inCell.size(); ++i) {
        if (!inCell[i] && r->cpu[i] != 0x00FFFFFFu) ++outside;
    }
    return outside;
}

TEST_F(FileFonts, AGlyphLargerThanItsCellIsCutToIt) {
    CFontQB* f = Add(16);
    // U+01D5 rises above the ascender line (2,099 units), U+06B8 falls below
    // the descender (-800): both reach past a cell 19 pixels high.
    for (uint16_t c : {uint16_t(0x01D5), uint16_t(0x06B8), uint16_t('g'), uint16_t(0x2588)}) {
        ASSERT_NE(f->GetGlyph(c), nullptr);
    }
    int filled = 0;
    EXPECT_EQ(InkOutsideTheCells(f->Cache(), &filled), 0) << "pixels written outside the cells";
    EXPECT_EQ(filled, 4);
}

// In DejaVu Sans Mono at 16 pixels every advance, and so the cell, is 10
// pixels, but U+0361 (a breve over two letters) is rendered 14 wide and
// U+010F 11: their ink is cut at the cell's right edge.
TEST_F(FileFonts, AGlyphWiderThanItsCellIsCutToIt) {
    std::filesystem::copy_file(std::string(QB_FONT_FOLDER) + "/DejaVuSansMono.ttf", m_folder->GameFile("DejaVuSansMono.ttf"));
    CFontQB* f = Add(16, "DejaVuSansMono.ttf");
    ASSERT_EQ(f->Cache()->cellWidth, 10);
    for (uint16_t c : {uint16_t(0x0361), uint16_t(0x010F), uint16_t('W')}) ASSERT_NE(f->GetGlyph(c), nullptr);
    int filled = 0;
    EXPECT_EQ(InkOutsideTheCells(f->Cache(), &filled), 0) << "pixels written outside the cells";
    EXPECT_EQ(filled, 3);
}

TEST_F(FileFonts, FilesThatCannotBeReadGiveEmptyFontsAndSaySo) {
    qbtest::WriteFile(m_folder->GameFile("plain.ttf"), "not a font at all");
    for (const char* name : {"nothere.ttf", "plain.ttf"}) {
        CFontQB* f = Add(16, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->GlyphCount(), 0);
        EXPECT_EQ(f->Texture(), -1);
        EXPECT_EQ(f->Cache(), nullptr);
        const uint16_t line[] = {'A', 0};
        f->DrawLine(0, 0, line, 0xFFFFFF, 1);
        EXPECT_TRUE(Written().empty());
        EXPECT_EQ(f->LineWidth(line), 0);
    }
    const std::string log = m_folder->DebugLog();
    EXPECT_NE(log.find("FreeType :: unable to find font file nothere.ttf\n"), std::string::npos) << log;
    // The library's own code, in hexadecimal and decimal.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("FreeType :: error = ([0-9a-f]{8})\\((\\d+)\\) :: Unable to open font file plain\\.ttf\n")))
        << log;
    EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), std::stoul(m[2].str()));
    EXPECT_NE(m[2].str(), "0");
}

}  // namespace
}  // namespace qbtest
