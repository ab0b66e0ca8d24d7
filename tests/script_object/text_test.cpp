// UTF-8 and UTF-16 text of script objects, the Unicode table, white space,
// radix digits and the text buffers.
#include <cstring>
#include <string>

#include "runner/core/unicode.h"
#include "runner/script_object/text.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

std::string Utf8(const C_UTF16String& s, int start, int count) {
    RValue v = JS_Unset();
    JS_UTF16ToString(&s, start, count, &v);
    std::string out = RValue_GetStringText(&v) ? RValue_GetStringText(&v) : "";
    RValue_Free(&v);
    return out;
}

TEST(Text, CodeUnitsAndSurrogates) {
    const C_UTF16String zhe("\xD0\xB6");  // U+0436
    EXPECT_EQ(zhe.m_length, 1);
    EXPECT_EQ(zhe.m_units[0], 0x436);
    const C_UTF16String smile("\xF0\x9F\x98\x80");  // U+1F600
    ASSERT_EQ(smile.m_length, 2);
    EXPECT_EQ(smile.m_units[0], 0xD83D);
    EXPECT_EQ(smile.m_units[1], 0xDE00);
    RValue s = JS_Unset();
    RValue_SetString(&s, "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(JS_UTF16CodeUnitAt(&s, 1), 0xD83D);
    EXPECT_EQ(JS_UTF16CodeUnitAt(&s, 2), 0xDE00);
    EXPECT_EQ(JS_UTF16CodeUnitAt(&s, 3), 'b');
    EXPECT_EQ(JS_UTF16CodeUnitAt(&s, 4), 0);
    RValue_Free(&s);
    // Back to UTF-8: the pair whole, a lone high surrogate at the end as its
    // own three bytes, a lone low one too, a high one before another unit dropped.
    EXPECT_EQ(Utf8(smile, 0, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8(smile, 0, 1), "\xED\xA0\xBD");
    EXPECT_EQ(Utf8(smile, 1, 1), "\xED\xB8\x80");
    const uint16_t mixed[] = {0xD800, 'x', 0xE000, 0x7F, 0x7FF, 0xFFFF};
    const C_UTF16String m(mixed, 6);
    EXPECT_EQ(Utf8(m, 0, 6), "x\xEE\x80\x80\x7F\xDF\xBF\xEF\xBF\xBF");
}

// A string's units are made once and kept with its record: String objects
// of the same text borrow them, and a text that grows in place makes them anew.
TEST(Text, UnitsKeptWithTheRecordFollowItsText) {
    RValue s = JS_Unset();
    RValue_SetString(&s, "a\xD0\xB6");
    const C_UTF16String& kept = JS_UTF16Of(&s);
    ASSERT_EQ(kept.m_length, 2);
    EXPECT_EQ(&JS_UTF16Of(&s), &kept);
    {
        const C_UTF16String view(&s);
        EXPECT_EQ(view.m_units, kept.m_units);
        EXPECT_EQ(s.pRefString->m_refCount, 2) << "the view holds the record";
    }
    EXPECT_EQ(s.pRefString->m_refCount, 1);
    ASSERT_TRUE(s.pRefString->AppendInPlace("c", 1));
    EXPECT_EQ(JS_UTF16Of(&s).m_length, 3);
    EXPECT_EQ(JS_UTF16CodeUnitAt(&s, 2), 'c');
    RValue_Free(&s);
    RValue number = JS_Unset();
    RValue_SetReal(&number, 5);
    EXPECT_EQ(JS_UTF16Of(&number).m_length, 0);
}

TEST(Text, IndexOf) {
    const C_UTF16String text("abcd"), empty(""), cd("cd"), de("de");
    EXPECT_EQ(JS_UTF16IndexOf(&text, &empty, 10), 4);
    EXPECT_EQ(JS_UTF16IndexOf(&text, &cd, 0), 2);
    EXPECT_EQ(JS_UTF16IndexOf(&text, &cd, 3), -1);
    EXPECT_EQ(JS_UTF16IndexOf(&text, &de, 0), -1);
    EXPECT_EQ(JS_SplitMatch("a,b", 1, ","), 2);
    EXPECT_EQ(JS_SplitMatch("a,b", 0, ","), -1);
    EXPECT_EQ(JS_SplitMatch("a,b", 3, ""), 3);
    EXPECT_EQ(JS_SplitMatch("a,b", 3, ","), -1);
}

TEST(Text, UnicodeCategoriesAndWhiteSpace) {
    EXPECT_EQ(JS_UnicodeCategory(0x1680), UC_Zs);
    EXPECT_EQ(JS_UnicodeCategory(0x200B), UC_Cf);
    EXPECT_EQ(JS_UnicodeCategory('A'), UC_Lu);
    EXPECT_EQ(JS_UnicodeCategory(0x0903), UC_Mc);
    EXPECT_EQ(JS_UnicodeCategory(0x110000), UC_Cn);
    EXPECT_EQ(JS_UnicodeToUpper('a'), uint32_t('A'));
    EXPECT_EQ(JS_UnicodeToLower(0x416), 0x436u);
    for (uint32_t c : {0x20u, 0x09u, 0x0Bu, 0xA0u, 0x2028u, 0xFEFFu, 0x200Bu, 0x1680u, 0x2029u, 0xE0001u, 0x0903u})
        EXPECT_TRUE(JS_IsWhiteSpace(c)) << std::hex << c;
    // Below U+00A1 only the listed blanks: U+0085 (Cc) is not one.
    for (uint32_t c : {uint32_t('a'), 0x85u, 0xA1u, 0x436u, 0u}) EXPECT_FALSE(JS_IsWhiteSpace(c)) << std::hex << c;
}

// The table holds one version of the standard: simple case mappings where
// the full mapping has several characters, and characters new in it.
TEST(Text, UnicodeTableOfOneVersionWithEverySimpleMapping) {
    EXPECT_STREQ(JS_UnicodeVersion(), "15.0.0");
    EXPECT_EQ(JS_UnicodeToLower(0x130), 0x69u) << "capital I with dot above";
    EXPECT_EQ(JS_UnicodeToUpper(0x130), 0x130u);
    for (uint32_t c = 0x1F80; c <= 0x1F87; ++c) {
        EXPECT_EQ(JS_UnicodeToUpper(c), c + 8) << std::hex << c;
        EXPECT_EQ(JS_UnicodeToUpper(c + 0x10), c + 0x18) << std::hex << c + 0x10;
        EXPECT_EQ(JS_UnicodeToUpper(c + 0x20), c + 0x28) << std::hex << c + 0x20;
        EXPECT_EQ(JS_UnicodeToLower(c + 8), c) << std::hex << c + 8;
    }
    EXPECT_EQ(JS_UnicodeToUpper(0x1FB3), 0x1FBCu);
    EXPECT_EQ(JS_UnicodeToUpper(0x1FC3), 0x1FCCu);
    EXPECT_EQ(JS_UnicodeToUpper(0x1FF3), 0x1FFCu);
    EXPECT_EQ(JS_UnicodeToUpper(0xDF), 0xDFu) << "sharp s has no simple capital";
    EXPECT_EQ(JS_UnicodeCategory(0x1F6DC), UC_So) << "new in 15.0";
    EXPECT_EQ(JS_UnicodeCategory(0x11F00), UC_Mn) << "new in 15.0";
    EXPECT_EQ(JS_UnicodeProperties(0x11F00).combining, 0);
    EXPECT_EQ(JS_UnicodeProperties(0x0301).combining, 230);
    EXPECT_EQ(JS_UnicodeCategory(0x9FFF), UC_Lo) << "inside a range the file gives by its ends";
}

TEST(Text, RadixDigits) {
    EXPECT_EQ(JS_DigitValue('Z', 36), 35);
    EXPECT_EQ(JS_DigitValue('z', 36), 35);
    EXPECT_EQ(JS_DigitValue('8', 8), -1);
    EXPECT_EQ(JS_DigitValue('7', 8), 7);
    EXPECT_EQ(JS_DigitValue('0', 0), -1);
    EXPECT_TRUE(JS_IsRadixDigit('f', 16));
    EXPECT_FALSE(JS_IsRadixDigit('g', 16));
}

TEST(Text, DecodingStopsAtTheTerminator) {
    // A sequence cut short: the cursor stays at the terminator.
    const char cut[] = {'a', char(0xE2), char(0x82), 0, 'X', 'X', 0};
    JS_UTF8Cursor c = JS_UTF8CursorOf(cut);
    EXPECT_EQ(JS_UTF8Next(&c), uint32_t('a'));
    JS_UTF8Next(&c);
    EXPECT_EQ(c.position, cut + 3);
    EXPECT_EQ(JS_UTF8Next(&c), 0u);
    EXPECT_EQ(c.position, cut + 3);
    EXPECT_EQ(c.length, 3);
}

TEST(Text, Buffers) {
    JS_TextBuffer grow;
    for (int i = 0; i < 5000; ++i) JS_TextBuffer_Append(&grow, "0123456789");
    EXPECT_EQ(grow.length, 50000u);
    EXPECT_EQ(std::strlen(grow.data), 50000u);
    EXPECT_GT(grow.capacity, grow.length);
    JS_TextBuffer_Free(&grow);
    EXPECT_EQ(grow.data, nullptr);
    // The fixed buffer stops short of its end instead of writing past it.
    JS_FixedTextBuffer fixed;
    JS_FixedTextBuffer_Create(&fixed);
    bool ok = true;
    for (int i = 0; i < 4000 && ok; ++i) ok = JS_FixedTextBuffer_Append(&fixed, "0123456789");
    EXPECT_FALSE(ok);
    EXPECT_EQ(fixed.length, JS_FixedTextBuffer::kSize - 1);
    EXPECT_EQ(std::strlen(fixed.data), JS_FixedTextBuffer::kSize - 1);
    EXPECT_FALSE(JS_FixedTextBuffer_AppendChar(&fixed, 'x'));
    JS_FixedTextBuffer_Free(&fixed);
}

}  // namespace
}  // namespace sotest
