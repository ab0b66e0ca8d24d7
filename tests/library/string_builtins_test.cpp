/*
 * Checks the string built-ins by calling them through their registered names and comparing the
 * returned text or number. Indexes count from 1 and mostly count UTF-8 characters, so the texts
 * mix characters of one, two and three bytes to tell character positions from byte positions. Some
 * tests also hold one value across many calls, because reading by index must stay right after the
 * text grows or is replaced. The locale tests change LC_ALL for the whole process and put it back,
 * and they count locale objects through a newlocale defined here.
 */
#include <dlfcn.h>
#include <locale.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library/builtin_call.h"
#include "runner/core/memory_manager.h"
#include "runner/library/string_builtins.h"
#include "runner/library/user_locale.h"
#include "support/test_support.h"

// Counts the locale objects made: this newlocale stands in front of the C
// library's for the whole test program and passes every call on to it.
std::atomic<int> g_localesMade{0};
extern "C" locale_t newlocale(int mask, const char* name, locale_t base) noexcept {
    using Make = locale_t (*)(int, const char*, locale_t);
    // RTLD_NEXT looks up the definition after this one; a plain call to newlocale would come back
    // here without end. The static is set once, even if two threads arrive together.
    static const Make make = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "newlocale"));
    // Atomic because the locale test also makes a locale on a second thread.
    ++g_localesMade;
    return make(mask, name, base);
}

namespace {

using namespace libtest;

// "é" is C3 A9 (two bytes), "€" is E2 82 AC (three).
const char* const kMixed = "a\xC3\xA9" "b\xE2\x82\xAC" "c";  // a é b € c

TEST(StringBuiltins, CharactersAndBytes) {
    EXPECT_EQ(Number("string_length", {Str("\xC3\xA9\xC3\xA9\xC3\xA9")}), 3);
    EXPECT_EQ(Number("string_byte_length", {Str("\xC3\xA9\xC3\xA9\xC3\xA9")}), 6);
    EXPECT_EQ(Number("string_length", {Str(kMixed)}), 5);
    struct Chr {
        double code;
        const char* bytes;
    };
    // Codes are reduced to 16 bits, so 65536 + 65 gives "A" and 65536 gives 0, which is empty
    // text. The negative codes here give their low seven bits: -1 becomes 0x7F and -191 becomes
    // 65.
    const Chr chrs[] = {{65, "A"},          {233, "\xC3\xA9"}, {8364, "\xE2\x82\xAC"}, {0, ""},
                        {-1, "\x7F"},       {-191, "A"},       {65536 + 65, "A"},      {65536, ""}};
    for (const Chr& c : chrs) EXPECT_EQ(Text("chr", {Real(c.code)}), c.bytes) << c.code;
    // ansi_char makes one raw byte, E9, where chr makes the two-byte UTF-8 form. Of 256 the low 8
    // bits are 0, so the text is empty.
    EXPECT_EQ(Text("ansi_char", {Real(233)}), "\xE9");
    EXPECT_EQ(Text("ansi_char", {Real(256)}), "");
    EXPECT_EQ(Number("ord", {Str("\xE2\x82\xAC")}), 8364);
    EXPECT_EQ(Number("ord", {Str("")}), 0);
    // Empty text gives -1 here but 0 from ord just above.
    EXPECT_EQ(Number("string_ord_at", {Str(""), Real(1)}), -1);
    EXPECT_EQ(Number("string_ord_at", {Str(kMixed), Real(4)}), 8364);
    EXPECT_EQ(Number("string_ord_at", {Str(kMixed), Real(6)}), -1);
    // An index below 1 is held at the first character, while one past the end gives empty text.
    EXPECT_EQ(Text("string_char_at", {Str(kMixed), Real(0)}), "a");
    EXPECT_EQ(Text("string_char_at", {Str(kMixed), Real(2)}), "\xC3\xA9");
    EXPECT_EQ(Text("string_char_at", {Str(kMixed), Real(6)}), "");
    // The byte comes back signed: 0xC3 is 195, and 195 - 256 = -61. In the same way 0xA9 gives
    // -87.
    EXPECT_EQ(Number("string_byte_at", {Str("\xC3\xA9"), Real(1)}), -61);
    EXPECT_EQ(Number("string_byte_at", {Str("\xC3\xA9"), Real(99)}), -87) << "held at the last byte";
    EXPECT_EQ(Number("string_byte_at", {Str("xy"), Real(-3)}), 'x');
    EXPECT_EQ(Number("string_byte_at", {Str(""), Real(1)}), 0);
}

TEST(StringBuiltins, TruncatedSequenceStopsAtTheTerminator) {
    // A three-byte lead with one byte after it: one character, nothing read past the end.
    const char* cut = "ab\xE2\x82";
    // The lead byte E2 announces three bytes. The walk must not count the terminator as the third,
    // or it would go on into memory behind the text.
    EXPECT_EQ(Number("string_length", {Str(cut)}), 3);
    EXPECT_EQ(Text("string_copy", {Str(cut), Real(3), Real(5)}), "\xE2\x82");
    EXPECT_EQ(Number("string_ord_at", {Str(cut), Real(4)}), -1);
    EXPECT_EQ(Text("string_replace_all", {Str(cut), Str("b"), Str("B")}), "aB\xE2\x82");
}

// One text held across many calls, read by index in several orders, grown in
// place and replaced by a new text of the same size: string_char_at,
// string_ord_at and string_copy agree at every step with the characters the
// text was made of.
TEST(StringBuiltins, ReadingByIndexAgreesWithTheTextInAnyOrder) {
    struct Piece {
        const char* bytes;
        double code;
    };
    // One, two and three bytes per character, so the byte offset of an index depends on all the
    // characters before it.
    const Piece pieces[] = {{"a", 97}, {"\xC3\xA9", 233}, {"\xE2\x82\xAC", 8364}};
    // A fixed seed gives the same text and the same random indexes on each run.
    std::mt19937 g(99);
    std::vector<Piece> chars;
    std::string bytes;
    // Extends the character list and the byte text together; the expected answers come from the
    // list alone.
    auto grow = [&](int n) {
        for (int i = 0; i < n; ++i) {
            chars.push_back(pieces[g() % 3]);
            bytes += chars.back().bytes;
        }
    };
    grow(200);
    RValue held = Str(bytes.c_str());
    // Reads the held text through three built-ins, giving each a value assigned from held, so held
    // itself remains for the next probe.
    auto probe = [&](int index, const char* order) {
        RValue a = Undefined(), b = Undefined(), c = Undefined();
        RValue_Assign(&a, &held);
        RValue_Assign(&b, &held);
        RValue_Assign(&c, &held);
        const bool inside = index >= 1 && index <= static_cast<int>(chars.size());
        const Piece* at = inside ? &chars[index - 1] : nullptr;
        std::string copy;
        // The expected copy starts at the first character for an index below 1 and takes at most
        // three, fewer near the end.
        for (int k = std::max(index, 1); k < std::max(index, 1) + 3 && k <= static_cast<int>(chars.size()); ++k) copy += chars[k - 1].bytes;
        // An index below 1 reads the first character; past the end the pointer stays null, which
        // stands for empty text and -1.
        if (index < 1 && !chars.empty()) at = &chars[0];
        EXPECT_EQ(Text("string_char_at", {a, Real(index)}), at ? at->bytes : "") << order << " " << index;
        EXPECT_EQ(Number("string_ord_at", {b, Real(index)}), at ? at->code : -1) << order << " " << index;
        EXPECT_EQ(Text("string_copy", {c, Real(index), Real(3)}), copy) << order << " " << index;
    };
    const int n = static_cast<int>(chars.size());
    for (int i = 0; i <= n + 2; ++i) probe(i, "forward");
    for (int i = n + 1; i >= 1; --i) probe(i, "backward");
    // The remainder by n + 3 covers 0 to n + 2, so indexes on both sides of the text are included.
    for (int k = 0; k < 300; ++k) probe(static_cast<int>(g() % static_cast<unsigned>(n + 3)), "random");

    // Past the end, then grown in place by a sequence that completes a cut
    // one: the last character changes, and so does what lies past it.
    ASSERT_TRUE(held.pRefString->AppendInPlace("\xE2", 1));
    bytes += "\xE2";
    chars.push_back({"\xE2", 8192});  // a three-byte lead alone: (0xE2 & 0x0F) << 12
    // n is still the old count: n + 1 is the cut character just added and n + 2 lies past it.
    probe(n + 1, "cut");
    probe(n + 2, "past the cut");
    ASSERT_TRUE(held.pRefString->AppendInPlace("\x82\xAC", 2));
    // The three bytes now form one character, so the last entry is replaced and the count stays
    // the same.
    chars.back() = pieces[2];
    probe(n + 2, "past the completed");
    probe(n + 1, "completed");
    for (int i = n - 5; i <= n + 2; ++i) probe(i, "after growth");

    // Freed, and a text of the same size made at once: nothing of the old
    // walk carries over.
    const std::string other(bytes.size(), 'z');
    probe(150, "before replacement");
    RValue_Free(&held);
    held = Str(other.c_str());
    chars.assign(other.size(), Piece{"z", 122});
    for (int i = 150; i <= 160; ++i) probe(i, "replaced");
    RValue_Free(&held);
}

TEST(StringBuiltins, CopyDeleteAndInsertAtTheEdges) {
    struct Case {
        const char* name;
        const char* text;
        double index, count;
        const char* expected;
    };
    // string_copy holds an index of 0 at the first character, but string_delete leaves the text
    // alone for the same index. A count beyond the end is cut in both, and a negative count copies
    // nothing.
    const Case cases[] = {
        {"string_copy", "abcdef", 0, 2, "ab"},     {"string_copy", "abcdef", 2, -1, ""},
        {"string_copy", "abcdef", 100, 2, ""},     {"string_copy", "abcdef", 5, 10, "ef"},
        {"string_copy", kMixed, 2, 3, "\xC3\xA9" "b\xE2\x82\xAC"},
        {"string_delete", "abcdef", 3, 2, "abef"}, {"string_delete", "abcdef", 3, 0, "abcdef"},
        {"string_delete", "abcdef", 0, 2, "abcdef"}, {"string_delete", "abcdef", 7, 1, "abcdef"},
        {"string_delete", "abcdef", 5, 99, "abcd"}, {"string_delete", kMixed, 2, 2, "a\xE2\x82\xAC" "c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.name, {Str(c.text), Real(c.index), Real(c.count)}), c.expected)
            << c.name << "(" << c.text << ", " << c.index << ", " << c.count << ")";
    }
    // The index is held between 1 and one past the last character, so -5 inserts in front and 1000
    // at the end.
    const struct {
        double index;
        const char* expected;
    } inserts[] = {{0, "XYabc"}, {1, "XYabc"}, {2, "aXYbc"}, {4, "abcXY"}, {1000, "abcXY"}, {-5, "XYabc"}};
    for (const auto& i : inserts) EXPECT_EQ(Text("string_insert", {Str("XY"), Str("abc"), Real(i.index)}), i.expected) << i.index;
    // Character 3 is the b, which starts at the fourth byte, after the two bytes of é.
    EXPECT_EQ(Text("string_insert", {Str("\xE2\x82\xAC"), Str(kMixed), Real(3)}), "a\xC3\xA9\xE2\x82\xAC" "b\xE2\x82\xAC" "c");
}

TEST(StringBuiltins, SearchReplaceAndCount) {
    // The € begins at byte 5 but is character 4. The text searched for is the first argument, and
    // 0 means not found, also for an empty one.
    EXPECT_EQ(Number("string_pos", {Str("\xE2\x82\xAC"), Str(kMixed)}), 4) << "positions count characters";
    EXPECT_EQ(Number("string_pos", {Str(""), Str("abc")}), 0);
    EXPECT_EQ(Number("string_pos", {Str("a"), Str("")}), 0);
    EXPECT_EQ(Number("string_pos", {Str("cd"), Str("abc")}), 0);
    EXPECT_EQ(Number("string_pos", {Str("bc"), Str("abcbc")}), 2);

    struct Case {
        const char* name;
        const char* text;
        const char* old;
        const char* with;
        const char* expected;
    };
    // Inserted text is not searched again, so replacing "a" by "aa" in "aaa" ends at six letters.
    // Matches do not overlap here: "aaaa" holds "aa" twice. An empty search text changes nothing.
    const Case cases[] = {
        {"string_replace_all", "aaa", "a", "aa", "aaaaaa"},
        {"string_replace_all", "abcabc", "bc", "", "aa"},
        {"string_replace_all", "abc", "", "x", "abc"},
        {"string_replace_all", "", "a", "x", ""},
        {"string_replace_all", "aaaa", "aa", "b", "bb"},
        {"string_replace_all", kMixed, "\xC3\xA9", "e", "aeb\xE2\x82\xAC" "c"},
        {"string_replace", "abab", "b", "X", "aXab"},
        {"string_replace", "abab", "z", "X", "abab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.name, {Str(c.text), Str(c.old), Str(c.with)}), c.expected) << c.name << "(" << c.text << ")";
    }
    // Matches at 1, 2 and 3 all count, unlike in string_replace_all, which finds two in the same
    // text.
    EXPECT_EQ(Number("string_count", {Str("aa"), Str("aaaa")}), 3) << "overlapping occurrences count";
    // Empty search text counts once for each character, though string_pos does not find it.
    EXPECT_EQ(Number("string_count", {Str(""), Str("abc")}), 3);
    EXPECT_EQ(Number("string_count", {Str("a"), Str("")}), 0);
    EXPECT_EQ(Number("string_count", {Str("b"), Str("abcb")}), 2);
}

TEST(StringBuiltins, SetByteAtReportsAnIndexOutside) {
    // The index counts from 1, and 0x158 & 0xFF = 0x58, the letter X.
    EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Real(2), Real(0x158)}), "aXc") << "low 8 bits";
    EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Real(2), Real(0)}), "a") << "a 0 ends the text";
    // 0 and 4 lie just outside the valid 1 to 3. The report is not fatal and the text comes back
    // unchanged.
    for (double index : {0.0, 4.0}) {
        std::string out;
        const Reported r = ReportOf([&] { out = Text("string_set_byte_at", {Str("abc"), Real(index), Real(65)}); });
        EXPECT_EQ(r.message, "string_set_byte_at : index beyond end of string") << index;
        EXPECT_FALSE(r.fatal);
        EXPECT_EQ(out, "abc");
    }
}

TEST(StringBuiltins, FiltersRepeatCaseAndFormat) {
    // Only ASCII letters and digits pass, so both bytes of é are dropped.
    EXPECT_EQ(Text("string_letters", {Str("a1-B2\xC3\xA9z")}), "aBz");
    EXPECT_EQ(Text("string_digits", {Str("a1-B2\xC3\xA9z")}), "12");
    EXPECT_EQ(Text("string_lettersdigits", {Str("a1-B2\xC3\xA9z")}), "a1B2z");
    EXPECT_EQ(Text("string_repeat", {Str("ab"), Real(3)}), "ababab");
    EXPECT_EQ(Text("string_repeat", {Str("ab"), Real(-1)}), "");

    // Case mapping follows the user's locale, set here through the environment.
    const char* saved = std::getenv("LC_ALL");
    // Copied at once, because setenv may make the pointer from getenv invalid.
    const std::string savedText = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(Text("string_upper", {Str("ab\xC3\xA9z1")}), "AB\xC3\x89Z1");
    EXPECT_EQ(Text("string_lower", {Str("AB\xC3\x89Z1")}), "ab\xC3\xA9z1");
    if (saved) setenv("LC_ALL", savedText.c_str(), 1); else unsetenv("LC_ALL");

    // Each call used to make (and free) a locale of its own, about 2.4 ms.
    setenv("LC_ALL", "C.UTF-8", 1);
    // This call lets the thread settle on a locale for the new environment before the count is
    // taken; otherwise that one locale would be counted in the loop.
    EXPECT_EQ(Text("string_upper", {Str("\xC3\xA9")}), "\xC3\x89");
    const int made = g_localesMade;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Text("string_upper", {Str("\xC3\xA9")}), "\xC3\x89");
        EXPECT_EQ(Text("string_lower", {Str("\xC3\x89")}), "\xC3\xA9");
        // The date built-ins are in the loop so that the count covers them as well.
        EXPECT_EQ(Text("date_datetime_string", {Real(-1)}), "invalid time");
        EXPECT_EQ(Text("date_time_string", {Real(25569.5)}).empty(), false);
    }
    EXPECT_EQ(g_localesMade - made, 0) << "one locale for the thread";
    // Joined before the count is read, so the other thread's locale is already included.
    qbtest::StartThread([] {
        const locale_t first = UserLocale_Get();
        EXPECT_EQ(UserLocale_Get(), first);
    }).join();
    EXPECT_EQ(g_localesMade - made, 1) << "another thread makes its own, once";
    // In the C locale only ASCII letters have case, so é stays as it is while the a changes.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Text("string_upper", {Str("a\xC3\xA9")}), "A\xC3\xA9") << "a changed environment is read again";
    if (saved) setenv("LC_ALL", savedText.c_str(), 1); else unsetenv("LC_ALL");

    struct Format {
        double value, total, decimals;
        const char* expected;
    };
    // The field width is total plus decimals, with the point inside it: 3 + 2 = 5 gives " 3.14". A
    // negative sum aligns to the left, -6 + 1 = -5 giving "7.0  ", and a field too narrow for 12.5
    // does not cut it.
    const Format formats[] = {{3.14159, 3, 2, " 3.14"}, {-2.5, 3, 0, " -2"}, {12.5, 0, 1, "12.5"}, {7, -6, 1, "7.0  "}};
    for (const Format& f : formats) {
        EXPECT_EQ(Text("string_format", {Real(f.value), Real(f.total), Real(f.decimals)}), f.expected) << f.value;
    }
    // A text argument is returned as it is, whatever the width and decimals.
    EXPECT_EQ(Text("string_format", {Str("as is"), Real(3), Real(2)}), "as is");
    // The value alone has 301 digits before its point, so a result under 300 characters shows that
    // even the digits are cut.
    const std::string wide = Text("string_format", {Real(1e300), Real(2000000000), Real(2000000000)});
    EXPECT_GT(wide.size(), 200u) << "a huge field is cut to the buffer, not written past it";
    EXPECT_LT(wide.size(), 300u);
    EXPECT_EQ(Text("string", {Real(2)}), "2");
    EXPECT_EQ(Text("string", {Real(2.5)}), "2.50");
    // Whole numbers of every kind, at the edges of the whole-number form.
    RValue i32{}, i64{}, flag{};
    // Written as a subtraction because the positive half of the minimum does not fit the type; the
    // 64-bit value below is built the same way.
    i32.kind = VALUE_INT32, i32.v32 = -2147483647 - 1;
    i64.kind = VALUE_INT64, i64.v64 = int64_t(-9223372036854775807LL - 1);
    flag.kind = VALUE_BOOL, flag.val = 2;
    struct Case {
        RValue value;
        const char* expected;
    };
    // Whole numbers print without decimals as far as the 64-bit range reaches: -2^63 still does,
    // while 1e20 lies outside and gets two decimals. Negative zero loses its sign, and a flag
    // holding 2 prints as 1.
    const Case cases[] = {
        {Real(-0.0), "0"},
        {Real(-17), "-17"},
        {Real(9007199254740992.0), "9007199254740992"},
        {Real(-9223372036854775808.0), "-9223372036854775808"},
        {Real(1e20), "100000000000000000000.00"},
        {Real(-0.5), "-0.50"},
        {Real(std::nan("")), "NaN"},
        {i32, "-2147483648"},
        {i64, "-9223372036854775808"},
        {flag, "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text("string", {c.value}), c.expected) << c.expected;
}

TEST(StringBuiltins, HashNewlinesAndTextOfValue) {
    // The conversion rewrites the text in place, so it needs an array that can be changed and not
    // a literal.
    char plain[] = "a#b";
    EXPECT_EQ(String_ConvertHashNewlines(plain), 3);
    EXPECT_STREQ(plain, "a\rb");
    char escaped[] = "a\\#b";
    EXPECT_EQ(String_ConvertHashNewlines(escaped), 3);
    EXPECT_STREQ(escaped, "a#b");
    char mixed[] = "\xC3\xA9##\\";
    // The result counts characters, not bytes: é, two line breaks and the backslash make 4, though
    // the text has 5 bytes. A backslash with no # after it stays.
    EXPECT_EQ(String_ConvertHashNewlines(mixed), 4);
    EXPECT_STREQ(mixed, "\xC3\xA9\r\r\\");

    RValue v = Real(1.25);
    // The text is a new block that the caller returns through MemoryManager::Free.
    char* text = String_FromValue(&v);
    EXPECT_STREQ(text, "1.25");
    MemoryManager::Free(text);
    RValue s = Str(std::string(300, 'x').c_str());
    text = String_FromValue(&s);
    EXPECT_EQ(std::string(text), std::string(300, 'x')) << "grows past its first 256 bytes";
    MemoryManager::Free(text);
    RValue_Free(&s);
}

}  // namespace
