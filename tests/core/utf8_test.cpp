#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "runner/core/pixel_helpers.h"
#include "runner/core/utf8.h"
#include "runner/core/value.h"

namespace {

// An exact-size heap copy, so that a read past the terminator is caught.
std::unique_ptr<char[]> Exact(const std::string& bytes) {
    auto p = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(p.get(), bytes.c_str(), bytes.size() + 1);
    return p;
}

}  // namespace

TEST(Utf8, EncodeAndDecode) {
    const struct {
        uint16_t c;
        const char* bytes;
    } cases[] = {{'A', "A"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"}};
    for (const auto& c : cases) {
        char out[4] = {};
        char* p = out;
        UTF8_PutChar(&p, c.c);
        EXPECT_EQ(p - out, UTF8_CharSize(c.c));
        EXPECT_STREQ(out, c.bytes);
        const char* q = out;
        EXPECT_EQ(UTF8_PeekChar(out), c.c);
        EXPECT_EQ(UTF8_NextChar(&q), c.c);
        EXPECT_EQ(q, p);
    }
}

TEST(Utf8, Length) {
    EXPECT_EQ(UTF8_Length(""), 0);
    EXPECT_EQ(UTF8_Length("\xC3\xA9" "a"), 2);
    EXPECT_EQ(UTF8_Length("a\xE2\x82\xAC" "b"), 3);
    // A four-byte sequence reads as a three-byte one, then a stray byte.
    EXPECT_EQ(UTF8_Length("\xF0\x9F\x98\x80" "x"), 2);
}

TEST(Utf8, TruncatedSequencesStopAtTheTerminator) {
    const char* tails[] = {"\xC3", "\xE2\x82", "\xE2", "\xF0\x9F", "\xF0\x9F\x98\x80", "ab\xEF\xBF"};
    for (const char* tail : tails) {
        auto text = Exact(tail);
        const int n = UTF8_Length(text.get());
        EXPECT_GE(n, 1) << tail;
        const char* p = text.get();
        for (int i = 0; i < n; ++i) UTF8_NextChar(&p);
        EXPECT_EQ(p, text.get() + std::strlen(tail)) << tail;
        EXPECT_EQ(UTF8_CompareN(text.get(), text.get(), 10), 0);
        EXPECT_EQ(UTF8_CompareNoCase(text.get(), text.get()), 0);
        EXPECT_NE(UTF8_Find(text.get(), text.get()), nullptr);
    }
    auto lead = Exact("\xE2\x82");
    EXPECT_EQ(UTF8_PeekChar(lead.get()), 0x2080);
}

TEST(Utf8, Compare) {
    EXPECT_EQ(UTF8_CompareN("abc", "xyz", 0), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), -1);
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 5), -'c');
    EXPECT_EQ(UTF8_CompareN("\xE2\x82\xAC", "\xC3\xA9", 1), 0x20AC - 0xE9);
    EXPECT_EQ(UTF8_CompareNoCase("ABC", "abc"), 0);
    EXPECT_EQ(UTF8_CompareNoCase("abc", "abcd"), -100);
    EXPECT_EQ(UTF8_CompareNoCase("a", "B"), 31);
    EXPECT_EQ(UTF8_CompareNoCase("\xC3\x89", "\xC3\xA9"), 0xC9 - 0xE9);  // only A to Z fold
}

TEST(Utf8, Find) {
    const char* text = "h\xC3\xA9llo w\xC3\xB6rld";
    EXPECT_EQ(UTF8_Find(text, "ll"), text + 3);
    EXPECT_EQ(UTF8_Find(text, "w\xC3\xB6"), text + 7);
    EXPECT_EQ(UTF8_Find(text, "rld"), text + 10);
    EXPECT_EQ(UTF8_Find(text, "rlds"), nullptr);
    EXPECT_EQ(UTF8_Find(text, "x"), nullptr);
    EXPECT_EQ(UTF8_Find(text, ""), text);
    EXPECT_EQ(UTF8_Find("", ""), nullptr);
    EXPECT_EQ(UTF8_Find("", "a"), nullptr);
}

// A walk resumes only in the record, text and size it ended in, and never
// in a record that was freed, even when a new record takes its place and
// its text block with other characters of the same size.
TEST(Utf8, SkipResumesOnlyInTheSameLiveRecord) {
    char text[] = "a\xC3\xA9" "b\xE2\x82\xAC" "cd";  // a é b € c d: 9 bytes, 6 characters
    alignas(RefCountedString) unsigned char place[sizeof(RefCountedString)];
    auto* record = new (place) RefCountedString(nullptr);
    record->m_thing = text;
    record->m_size = 9;
    EXPECT_EQ(UTF8_SkipChars(text, 4, record, 9) - text, 7);
    EXPECT_EQ(UTF8_SkipChars(text, 5, record, 9) - text, 8) << "resumed after the euro sign";
    EXPECT_EQ(UTF8_SkipChars(text, 2, record, 9) - text, 3) << "an earlier index walks from the start";
    EXPECT_EQ(UTF8_SkipChars(text, 40, record, 9) - text, 9) << "stops at the terminator";
    EXPECT_EQ(UTF8_SkipChars(text, 3, record, 9) - text, 4);

    // Freed and made again in the same place, over the same block now
    // holding nine one-byte characters.
    EXPECT_EQ(UTF8_SkipChars(text, 4, record, 9) - text, 7);
    record->m_thing = nullptr;
    record->~RefCountedString();
    std::memcpy(text, "abcdefghi", 9);
    record = new (place) RefCountedString(nullptr);
    record->m_thing = text;
    record->m_size = 9;
    EXPECT_EQ(UTF8_SkipChars(text, 5, record, 9) - text, 5);
    record->m_thing = nullptr;
    record->~RefCountedString();
}

TEST(SmallHelpers, StringLengthFloorAndPixels) {
    const char range[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(Buffer_StringLength(range, 4), 2u);
    EXPECT_EQ(Buffer_StringLength(range, 2), 2u);
    EXPECT_EQ(Math_FloorFloat(-0.5f), -1.0f);
    EXPECT_EQ(Math_FloorFloat(2.0f), 2.0f);
    EXPECT_EQ(Draw_FloorFloat(8388607.5f), 8388607.0f);
    uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Pixels_SwapRedBlue(px, 2, 1);
    Pixels_SetOpaque(px, 2, 1);
    const uint8_t want[8] = {3, 2, 1, 0xFF, 7, 6, 5, 0xFF};
    EXPECT_EQ(std::memcmp(px, want, 8), 0);
}
