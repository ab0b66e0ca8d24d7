// Fonts of the data file and of sprites, and the font table's adds,
// replacements and deletions.
#include <gtest/gtest.h>

#include "runner/sprite/sprite_table.h"
#include "sprite/text_fixture.h"
#include "tools/vector_writer.h"

namespace qbtest {
namespace {

class Fonts : public TextTest {
protected:
    // Sprite 0: 10 frames of 16 x 16; frame i's drawn part starts i % 3 in
    // and is 8 + i wide.
    void LoadWithDigitSprite() {
        qbw::GameData g;
        qbw::Sprite s{.name = "spr_digits", .width = 16, .height = 16};
        for (int i = 0; i < 10; ++i) {
            g.pageEntries.push_back(qbw::PageEntry{.srcW = int16_t(8 + i), .tgtX = int16_t(i % 3), .tgtW = int16_t(8 + i)});
            s.frames.push_back(i);
        }
        g.sprites.push_back(s);
        Load(g);
        for (int i = 0; i < 10; ++i) Sprite_Data(0)->PageEntry(i)->texture = int16_t(m_page);
    }
};

TEST_F(Fonts, AFontRecordOfTheDataFile) {
    qbw::GameData g;
    Load(g);
    const CFontQB* f = Font_Data(0);
    EXPECT_STREQ(Font_Name(0), "fnt_test");
    EXPECT_STREQ(f->GetName(), "Test Face") << "the display name";
    EXPECT_EQ(f->GetSize(), 11);
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 127);
    EXPECT_EQ(f->GlyphCount(), int(TestGlyphs().size()));
    EXPECT_EQ(f->LineHeight(), 12);
    EXPECT_EQ(f->Sprite(), -1);
    EXPECT_EQ(f->Texture(), -1) << "no coverage image: no texture of its own";
    EXPECT_FLOAT_EQ(f->TexelBorder(), 0.0f);
    EXPECT_EQ(Font_Find("fnt_test"), 0);
    EXPECT_EQ(Font_Find("Test Face"), -1);
}

TEST_F(Fonts, ASpriteFontTakesAGlyphAFrameAndAddsTheSpace) {
    LoadWithDigitSprite();
    // Eleven characters but ten frames: the colon is dropped, a space is added.
    const int index = Font_AddFromSprite(0, "0123456789:", true, 2);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(Font_Name(index), "__newfont1");
    CFontQB* f = Font_Data(index);
    ASSERT_EQ(f->GlyphCount(), 11);
    EXPECT_EQ(f->Sprite(), 0);
    EXPECT_EQ(f->GetFirst(), ' ') << "the first character after sorting";
    EXPECT_EQ(f->GetLast(), ' ' + 11);
    EXPECT_EQ(f->LineHeight(), 16);
    for (int i = 0; i < 10; ++i) {
        const FontGlyph* g = f->GetGlyph(uint16_t('0' + i));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->width, i) << "the frame index";
        EXPECT_EQ(g->height, 16);
        EXPECT_EQ(g->shift, 8 + i + 2) << "the drawn width and the separation";
        EXPECT_EQ(g->offset, -(i % 3));
    }
    EXPECT_EQ(f->GetShift(' '), 19) << "the widest digit's";
    EXPECT_EQ(f->GetGlyph(':'), nullptr);

    // Not proportional: every glyph the sprite's width plus the separation, offset 0.
    CFontQB* fixed = Font_Data(Font_AddFromSprite(0, "01", false, 3));
    EXPECT_EQ(fixed->GetShift('1'), 19);
    EXPECT_EQ(fixed->GetGlyph('1')->offset, 0);
    EXPECT_EQ(fixed->GetShift(' '), 19);
}

TEST_F(Fonts, ASpriteFontDrawsItsFramesAndSkipsTheSpace) {
    LoadWithDigitSprite();
    Call("draw_set_font", {Real(Font_AddFromSprite(0, "0123456789", false, 0))});
    Call("draw_text", {Real(100), Real(20), Text("0 1")});
    const auto v = Written();
    ASSERT_EQ(v.size(), 12u) << "two frames; the space only moves the pen";
    // Frame 0 at the pen; frame 1 two shifts of 16 later (origin 0, drawn part i % 3 in).
    EXPECT_EQ(QuadBox(v, 0).left, 100);
    EXPECT_EQ(QuadBox(v, 1).left, 100 + 32 + 1);
    GraphicsFlush();
    // A sprite deleted since draws nothing.
    ASSERT_TRUE(Sprite_Delete(0));
    Call("draw_text", {Real(100), Real(20), Text("01")});
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Call("string_width", {Text("01")}).val, 32) << "it still measures";
}

// A proportional font on a vector sprite measures each glyph by its frame's
// bounds, as on a bitmap sprite by its page entry.
TEST_F(Fonts, AProportionalVectorSpriteFontMeasuresItsFramesBounds) {
    qbw::GameData g;
    qbw::VectorSpriteDesc d;
    d.characters.push_back(qbw::VectorRectangle(1, 0, 0, 40, 40, 0xFFFF0000));
    d.bounds[1] = 320, d.bounds[3] = 320;  // 16 x 16 pixels
    // Frame 0 from 2 to 10 pixels across, frame 1 from 0.5 to 12.75 (truncated: 0 to 12).
    d.frames.push_back({{qbw::VectorPlacementDesc{}}, {40, 200, 0, 320}});
    d.frames.push_back({{qbw::VectorPlacementDesc{}}, {10, 255, 0, 320}});
    g.sprites.push_back({.name = "spr_shapes", .extended = true, .kind = 1, .payload = qbw::WriteVectorData(d)});
    Load(g);
    ASSERT_EQ(Sprite_Data(0)->m_kind, 1);
    CFontQB* f = Font_Data(Font_AddFromSprite(0, "ab", true, 2));
    struct Case {
        char c;
        int shift, offset;
    };
    for (const Case& c : {Case{'a', 8 + 2, -2}, Case{'b', 12 + 2, 0}}) {
        const FontGlyph* glyph = f->GetGlyph(uint16_t(c.c));
        ASSERT_NE(glyph, nullptr) << c.c;
        EXPECT_EQ(glyph->shift, c.shift) << c.c;
        EXPECT_EQ(glyph->offset, c.offset) << c.c;
    }
    const RectI r = Sprite_Data(0)->GetFrameRect(0);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 16);
    EXPECT_EQ(Sprite_Data(0)->GetFrameRect(2).right, 0) << "outside the frames";
}

// A sprite font from a first character: image k of the sprite is character first + k.
// (The font_add_sprite builtin, with its refusal of a missing sprite, is the resource family's.)
TEST_F(Fonts, ASpriteFontFromAFirstCharacterMapsImageKToFirstPlusK) {
    LoadWithDigitSprite();
    EXPECT_EQ(Font_AddFromSpriteRange(0, '0', true, 2), 1);
    CFontQB* f = Font_Data(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Sprite(), 0);
    for (const char c : {'0', '9'}) {
        const FontGlyph* g = f->GetGlyph(uint16_t(c));
        ASSERT_NE(g, nullptr) << c;
        EXPECT_EQ(g->character, c);
    }
}

TEST_F(Fonts, ASpriteFontOnNoSpriteIsEmpty) {
    Load();
    CFontQB* f = Font_Data(Font_AddFromSprite(9, "abc", true, 0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GlyphCount(), 0);
    EXPECT_EQ(f->Sprite(), -1);
}

TEST_F(Fonts, TheTableAddsReplacesAndDeletes) {
    Load();
    ASSERT_EQ(Font_Count(), 1);
    // A font file that is not there still gives a font: an empty one.
    EXPECT_EQ(Font_AddFromFile("missing.ttf", 12, false, false, 32, 127), 1);
    EXPECT_EQ(Font_Data(1)->GlyphCount(), 0);
    EXPECT_EQ(Font_AddFromSpriteRange(0, 32, false, 0), 2);

    // Frame i is the code of table entry first + i: 95 frames from 32 give 32 .. 126.
    std::string expected;
    for (int c = 32; c <= 126; ++c) expected += char(c);
    EXPECT_EQ(Font_RangeCharacters(95, 32), expected);
    EXPECT_EQ(Font_RangeCharacters(1, 200), "?") << "the writer's table maps 200 to 63";
    EXPECT_EQ(Font_RangeCharacters(1, 300), "\xC4\xAC") << "past the table a frame is its own code";

    EXPECT_FALSE(Font_ReplaceFromSprite(3, 0, "xyz", false, 0)) << "beyond the count";
    EXPECT_TRUE(Font_Replace(1, "missing.ttf", 12, false, false, 32, 127));
    EXPECT_STREQ(Font_Name(1), "__newfont1") << "the slot keeps its name";
    EXPECT_TRUE(Font_Delete(1));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_Name(1), "<undefined>");
    EXPECT_EQ(Font_Data(1), nullptr);
    EXPECT_FALSE(Font_Delete(1));
    EXPECT_TRUE(Font_ReplaceFromSpriteRange(1, 0, 65, false, 0)) << "a deleted slot may be filled";
    EXPECT_STREQ(Font_Name(1), "__newfont1");
    EXPECT_EQ(Font_AddFromSprite(0, "q", false, 0), 3) << "indices are never reused";

    Font_FreeAll();
    EXPECT_EQ(Font_Count(), 0);
    EXPECT_EQ(Font_CodeTable(), nullptr);
}

}  // namespace
}  // namespace qbtest
