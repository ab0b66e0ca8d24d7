// Text drawing with a font of the data file: where the glyph quads go, the
// line splitting, measuring, alignment, the colour and rotated forms and the
// builtins' table.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/core/function_registry.h"
#include "runner/library/high_scores.h"
#include "runner/services/interaction_builtins.h"
#include "sprite/text_fixture.h"

namespace qbtest {
namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;  // script colours

class TextDrawing : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        Load();
        Call("draw_set_font", {Real(0)});
    }
};

TEST_F(TextDrawing, GlyphQuadsStandWhereTheShiftsAndOffsetsPutThem) {
    GR_Draw_SetColor(kRed);
    Call("draw_text", {Real(100), Real(50), Text("ab")});
    const auto v = Written();
    ASSERT_EQ(v.size(), 12u);
    // a: offset 1, 8 x 12 at (0, 0) of the page; b: after a's shift of 9, 7 x 10 at (8, 0).
    const Box a = QuadBox(v, 0), b = QuadBox(v, 1);
    EXPECT_EQ(a.left, 101); EXPECT_EQ(a.top, 50); EXPECT_EQ(a.right, 109); EXPECT_EQ(a.bottom, 62);
    EXPECT_EQ(b.left, 109); EXPECT_EQ(b.top, 50); EXPECT_EQ(b.right, 116); EXPECT_EQ(b.bottom, 60);
    // Top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    EXPECT_FLOAT_EQ(v[0].u, 0.0f); EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[2].u, 8.0f / 64); EXPECT_FLOAT_EQ(v[2].v, 12.0f / 64);
    EXPECT_FLOAT_EQ(v[6].u, 8.0f / 64); EXPECT_FLOAT_EQ(v[8].u, 15.0f / 64); EXPECT_FLOAT_EQ(v[8].v, 10.0f / 64);
    for (const BatchVertex& p : v) EXPECT_EQ(p.colour, 0xFFFF0000u) << "red, opaque";
    EXPECT_EQ(v[1].x, 109); EXPECT_EQ(v[1].y, 50);
    EXPECT_EQ(v[4].x, 101); EXPECT_EQ(v[4].y, 62);

    // A character the font lacks (no U+25AF either) draws nothing and does not move the pen.
    GraphicsFlush();
    Call("draw_text", {Real(100), Real(50), Text("aza")});
    const auto w = Written();
    ASSERT_EQ(w.size(), 12u);
    EXPECT_EQ(QuadBox(w, 1).left, 110);
}

TEST_F(TextDrawing, NumbersDrawTheirTextForm) {
    Call("draw_text", {Real(0), Real(0), Real(5)});
    EXPECT_EQ(Written().size(), 6u) << "the digit 5";
    GraphicsFlush();
    Call("draw_text", {Real(0), Real(0), Real(2.5)});
    const auto v = Written();
    ASSERT_EQ(v.size(), 24u) << "2.50";
    EXPECT_FLOAT_EQ(v[0].u, 12.0f / 64) << "the first glyph is the 2";
    EXPECT_FLOAT_EQ(v[18].u, 0.0f) << "the last the 0";
}

TEST_F(TextDrawing, WidthsAndHeights) {
    // The widest line: a b c shift 9 + 8 + 7.
    EXPECT_EQ(Call("string_width", {Text("ab#abc")}).val, 24);
    // Line height 12 (the tallest glyph), then the separation for each further line.
    EXPECT_EQ(Call("string_height_ext", {Text("a#b"), Real(30), Real(-1)}).val, 42);
    EXPECT_EQ(Call("string_height", {Text("a#b#c")}).val, 36);
    EXPECT_EQ(Call("string_width", {Text("")}).val, 0);
    EXPECT_EQ(Call("string_height", {Text("")}).val, 0);
    EXPECT_EQ(Call("string_width_ext", {Text("ab ab"), Real(-1), Real(20)}).val, 17) << "wrapped after the space";
    EXPECT_EQ(Call("string_height_ext", {Text("abc"), Real(-1), Real(5)}).val, 0) << "no lines";
    // Measuring needs a string.
    int index = -1;
    ASSERT_TRUE(Function_Find("string_width", &index));
    g_RunningBuiltin = Function_Record(index);
    Call("string_width", {Real(3)});
    g_RunningBuiltin = nullptr;
    EXPECT_TRUE(Reported("string_width argument 1 incorrect type (0) expecting a String (ZZGS)")) << error;
}

TEST_F(TextDrawing, LinesAreSplitAtBreaksHashesAndSpaces) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a#b", -1, {"a", "b"}},
        {"a\\#b", -1, {"a#b"}},
        {"a##b", -1, {"a", "", "b"}},
        {"A\r\nB", -1, {"A", "B"}},
        {"A\n\rB", -1, {"A", "B"}},
        {"A\r\nB", 1000, {"A", "\nB"}},  // with wrapping, LF is a character
        {"ab\r", -1, {"ab"}},            // no empty line after a final break
        {"a\r\rb", 1000, {"a", "", "b"}},
        {"abc", 5, {}},                  // narrower than the first character
        {"abc", 0, {}},
        {"ab   ", -1, {"ab   "}},
        {"ab   ", 1000, {"ab"}},         // trailing spaces dropped when wrapping
        {"ab ab", 20, {"ab", "ab"}},     // the break falls on the space
        {"ab cab", 25, {"ab", "cab"}},   // inside a word: back to its space
        {"ab   ab", 20, {"ab", "  ab"}}, // the first space ends the line, the others begin the next
        {"abcabc", 20, {"ab", "ca", "bc"}},  // a long word is cut where it overflows
        {"abc", 24, {"abc"}},            // exactly the width
        {"", -1, {}},
    };
    GR_Text_ChooseFont();
    for (const Case& c : cases) {
        std::string text = c.text;
        TStringList list;
        GR_Text_SplitLines(text.data(), c.width, &list);
        EXPECT_EQ(LinesOf(list), c.lines) << '"' << c.text << "\" width " << c.width;
    }
}

// Cutting a long word into many lines puts every break in during one copy
// of the buffer, whatever the number of cuts: the units copied stay within
// the text plus one break a cut (one insertion a cut would move the rest of
// the text each time). Words, spaces and breaks around the cuts keep their
// lines.
TEST_F(TextDrawing, LongWordsAreCutInOneCopy) {
    GR_Text_ChooseFont();
    std::string word;
    for (int i = 0; i < 20000; ++i) word += "abc";
    struct Case {
        std::string text;
        std::vector<std::string> head, tail;  // the first and last lines
        size_t lines;
    };
    const Case cases[] = {
        {word, {"ab", "ca", "bc"}, {"ca", "bc"}, 30000},
        {"ab " + word + " c", {"ab", "ab", "ca"}, {"bc", "c"}, 30002},
        // Leading spaces before a long word make a line of their own, which is empty once trimmed.
        {"  " + word + "\rab cab", {"ab", "ca", "bc"}, {"bc", "ab", "ca", "b"}, 30003},
        {word + "#" + word, {"ab", "ca"}, {"ca", "bc"}, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 8));
        std::string text = c.text;
        const size_t length = c.text.size();
        TStringList list;
        GR_Text_SplitLines(text.data(), 20, &list);
        const std::vector<std::string> lines = LinesOf(list);
        EXPECT_EQ(lines.size(), c.lines);
        ASSERT_GE(lines.size(), c.head.size() + c.tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(c.head.size())), c.head);
        EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(c.tail.size()), lines.end()), c.tail);
        EXPECT_LE(list.UnitsCopied(), length + lines.size() + 1);
        EXPECT_GT(list.UnitsCopied(), length) << "the cuts went in by a copy";
    }
    // Without a cut nothing is copied.
    std::string plain = "ab ab ab";
    TStringList list;
    GR_Text_SplitLines(plain.data(), 20, &list);
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"ab", "ab", "ab"}));
    EXPECT_EQ(list.UnitsCopied(), 0u);
}

TEST_F(TextDrawing, VerticalAlignmentMovesTheBlockByWholePixels) {
    struct Case {
        const char* text;
        int separation, valign;
        float top;
    };
    // Three lines of 20 start 30 above y, five of 15 start 37 above (integer division), bottom: all of them.
    for (const Case c : {Case{"a#a#a", 20, 1, 70}, Case{"a#a#a#a#a", 15, 1, 63}, Case{"a#a", 20, 2, 60}, Case{"a", 20, 0, 100}}) {
        Call("draw_set_valign", {Real(c.valign)});
        Call("draw_text_ext", {Real(0), Real(100), Text(c.text), Real(c.separation), Real(-1)});
        const auto v = Written();
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(QuadBox(v, 0).top, c.top) << c.text;
        GraphicsFlush();
    }
    Call("draw_set_valign", {Real(7)});
    EXPECT_EQ(g_Text.valign, 0) << "another value acts as top";
}

TEST_F(TextDrawing, HorizontalAlignmentUsesTheLineWidth) {
    // "ab" is 17 wide: centred it starts -(17 / 2) = -8 from x, right-aligned -17.
    for (const auto& [align, left] : {std::pair{1, 93.0f}, std::pair{2, 84.0f}, std::pair{0, 101.0f}}) {
        Call("draw_set_halign", {Real(align)});
        Call("draw_text", {Real(100), Real(0), Text("ab")});
        EXPECT_EQ(QuadBox(Written(), 0).left, left) << align;
        GraphicsFlush();
    }
}

TEST_F(TextDrawing, ADeletedOrUnknownFontFallsBackToTheDefaultFont) {
    Call("draw_set_font", {Real(0)});
    EXPECT_EQ(GR_Text_ChooseFont(), Font_Data(0));
    ASSERT_TRUE(Font_Delete(0));
    CFontQB* f = GR_Text_ChooseFont();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetName(), "debug");
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 136);
    EXPECT_EQ(f->LineHeight(), 15) << "the tallest row of the debug font";
    EXPECT_FLOAT_EQ(f->TexelBorder(), 0.5f);
    Call("draw_set_font", {Real(-5)});
    EXPECT_EQ(g_Text.font, -1);
    // The default font draws the debug font's rectangles, widened by half a texel.
    Call("draw_text", {Real(10), Real(20), Text("A")});
    const auto v = Written();
    ASSERT_EQ(v.size(), 6u);
    const Box b = QuadBox(v, 0);
    // "A": 11 x 13 at (14, 32) of the sheet.
    EXPECT_EQ(b.left, 9.5f); EXPECT_EQ(b.top, 19.5f); EXPECT_EQ(b.right, 21.5f); EXPECT_EQ(b.bottom, 33.5f);
    EXPECT_FLOAT_EQ(v[0].u, 13.5f / 256); EXPECT_FLOAT_EQ(v[0].v, 31.5f / 128);
    EXPECT_FLOAT_EQ(v[2].u, 25.5f / 256); EXPECT_FLOAT_EQ(v[2].v, 45.5f / 128);
}

TEST_F(TextDrawing, CornerColoursShadeTheWholeLine) {
    // c1 = c4 = red on the left, c2 = c3 = blue on the right, over 17 pixels:
    // a spans 0 to 9 of them, b 9 to 17.
    Call("draw_text_colour", {Real(0), Real(0), Text("ab"), Real(kRed), Real(kBlue), Real(kBlue), Real(kRed), Real(1)});
    const auto v = Written();
    ASSERT_EQ(v.size(), 12u);
    auto colourAt = [&](float x, float y) {
        for (const BatchVertex& p : v) {
            if (p.x == x && p.y == y) return p.colour;
        }
        return 0u;
    };
    // merge(red, blue, 9 / 17): red 255 x 8/17 = 120, blue 255 x 9/17 = 135.
    const uint32_t middle = 0xFF780087u;
    EXPECT_EQ(colourAt(1, 0), 0xFFFF0000u);
    EXPECT_EQ(colourAt(1, 12), 0xFFFF0000u);
    EXPECT_EQ(colourAt(9, 0), middle) << "a's right edge";
    EXPECT_EQ(colourAt(9, 12), middle);
    EXPECT_EQ(colourAt(16, 0), 0xFF0000FFu) << "b's right edge is blue";
}

TEST_F(TextDrawing, RotatedTextTurnsEachGlyphAndThePen) {
    // 90 degrees counter-clockwise at x scale 2: the line runs up the screen.
    Call("draw_text_transformed", {Real(100), Real(50), Text("ab"), Real(2), Real(1), Real(90)});
    const auto v = Written();
    ASSERT_EQ(v.size(), 12u);
    // a: offset 1 x 2 up from the pen, 8 x 2 = 16 long, 12 across to the right.
    EXPECT_NEAR(v[0].x, 100, 1e-3); EXPECT_NEAR(v[0].y, 48, 1e-3);  // top-left
    EXPECT_NEAR(v[1].x, 100, 1e-3); EXPECT_NEAR(v[1].y, 32, 1e-3);  // top-right
    EXPECT_NEAR(v[2].x, 112, 1e-3); EXPECT_NEAR(v[2].y, 32, 1e-3);  // bottom-right
    EXPECT_NEAR(v[4].x, 112, 1e-3); EXPECT_NEAR(v[4].y, 48, 1e-3);  // bottom-left
    // b after a's shift 9 x 2.
    EXPECT_NEAR(v[6].x, 100, 1e-3); EXPECT_NEAR(v[6].y, 32, 1e-3);
    EXPECT_NEAR(v[7].y, 18, 1e-3);
    GraphicsFlush();
    // Below a thousandth of a degree the text is drawn upright at the given scales.
    Call("draw_text_transformed", {Real(100), Real(50), Text("a"), Real(2), Real(3), Real(0.0005)});
    const Box b = QuadBox(Written(), 0);
    EXPECT_EQ(b.left, 102); EXPECT_EQ(b.right, 118); EXPECT_EQ(b.bottom, 86);
}

TEST_F(TextDrawing, PlainAndRotatedTextAreTimedAsText) {
    g_Launch.debugOverlayFlags = kDebugShowFps;
    GR_Debug_ResetMarks();
    Call("draw_text", {Real(0), Real(0), Text("a")});
    Call("draw_text_transformed", {Real(0), Real(0), Text("a"), Real(1), Real(1), Real(0)});
    Call("draw_text_colour", {Real(0), Real(0), Text("a"), Real(0), Real(0), Real(0), Real(0), Real(1)});
    const GR_DebugState& d = GR_Debug_State();
    ASSERT_EQ(d.markerCount, 3) << "Total and two Text markers; the colour forms are not timed";
    for (int i = 1; i < 3; ++i) {
        EXPECT_STREQ(d.markers[i].name, "Text");
        EXPECT_EQ(d.markers[i].colour, 0x00FFFF00u);
    }
    EXPECT_EQ(d.depth, 1);
    GR_Debug_State() = GR_DebugState();
}

TEST_F(TextDrawing, TheBuiltinsOfTheTable) {
    const struct {
        const char* name;
        int argc;
    } rows[] = {
        {"draw_set_font", 1}, {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"string_width", 1},
        {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3}, {"draw_text", 3},
        {"draw_text_ext", 5}, {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8},
        {"draw_text_color", 8}, {"draw_text_colour", 8}, {"draw_text_ext_color", 10}, {"draw_text_ext_colour", 10},
        {"draw_text_transformed_color", 11}, {"draw_text_transformed_colour", 11},
        {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13},
    };
    for (const auto& r : rows) {
        int index = -1;
        ASSERT_TRUE(Function_Find(r.name, &index)) << r.name;
        EXPECT_EQ(Function_Record(index)->argumentCount, r.argc) << r.name;
    }
    // The two spellings are one builtin.
    int a = -1, b = -1;
    Function_Find("draw_text_ext_color", &a);
    Function_Find("draw_text_ext_colour", &b);
    EXPECT_EQ(Function_Record(a)->function, Function_Record(b)->function);
}

TEST_F(TextDrawing, TheHighScoreTableDrawsTenRowsWithTheValuesRightAligned) {
    Interaction_RegisterDialogFunctions();
    Score_SetDefaultName("a");
    Score_Clear();
    Score_SetEntry(1, "b", 50);
    Call("draw_highscore", {Real(0), Real(0), Real(100), Real(95)});
    const auto v = Written();
    Score_SetDefaultName("<nobody>");
    Score_Reset();
    // Row 1: "b" (offset 0) at x 0; "50" (two digits of width 6) ends at x2 = 100.
    // Rows 2 to 10: "a" (offset 1) and "0" at 100 - 6; each row (95 - 0) / 10 = 9 lower.
    ASSERT_EQ(v.size(), 6u * (3 + 2 * 9));
    EXPECT_EQ(QuadBox(v, 0).left, 0);
    EXPECT_EQ(QuadBox(v, 1).left, 88);
    EXPECT_EQ(QuadBox(v, 2).left, 94);
    for (size_t q = 0; q < 3; ++q) EXPECT_EQ(QuadBox(v, q).top, 0);
    for (size_t row = 1; row < 10; ++row) {
        const Box name = QuadBox(v, 3 + 2 * (row - 1)), value = QuadBox(v, 4 + 2 * (row - 1));
        EXPECT_EQ(name.left, 1) << row;
        EXPECT_EQ(value.left, 94) << row;
        EXPECT_EQ(name.top, 9.0f * row) << row;
        EXPECT_EQ(value.top, 9.0f * row) << row;
    }
}

}  // namespace
}  // namespace qbtest
