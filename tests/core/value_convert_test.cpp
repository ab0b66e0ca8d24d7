/*
 * Pins how script values turn into text, numbers and hashes, kind by kind, including nested and
 * self-containing arrays. The tests build values with the shared fixtures, convert them and
 * compare exact results. Values holding strings or arrays own references, so the tests free them,
 * and an array stored inside itself must have that link overwritten first. The buffer tests cover
 * the growing block behind long texts, and the death tests cover kinds that end the run with an
 * error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/value_fixtures.h"
#include "runner/core/crc32.h"
#include "runner/core/memory_budget.h"

using namespace valuetest;

TEST(ValueText, Golden) {
    struct Case {
        RValue value;
        const char* text;
    };
    // Reals print without decimals when whole and with two otherwise, but 1e20 is whole and still
    // gets decimals. The sign survives rounding, so -0.001 gives "-0.00", while negative zero
    // gives plain "0". A nonzero bool prints "1", even -3.
    const Case cases[] = {
        {Real(12.0), "12"},
        {Real(12.5), "12.50"},
        {Real(-0.001), "-0.00"},
        {Real(-0.0), "0"},
        {Real(0.1), "0.10"},
        {Real(-2.5), "-2.50"},
        {Real(1e20), "100000000000000000000.00"},
        {Real(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {OfKind(VALUE_BOOL, 0), "0"},
        {[] { RValue b = OfKind(VALUE_BOOL); b.val = 1.0; return b; }(), "1"},
        {[] { RValue b = OfKind(VALUE_BOOL); b.val = -3.0; return b; }(), "1"},
        {OfKind(VALUE_INT32, -42), "-42"},
        {OfKind(VALUE_INT64, 1LL << 40), "1099511627776"},
        {OfKind(VALUE_INT64, std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Undefined(), "undefined"},
        {OfKind(VALUE_VEC3), ""},
        {OfKind(VALUE_NULL), ""},
        {OfKind(VALUE_OBJECT), "null"},
    };
    for (const Case& c : cases) {
        RValue v = c.value;
        EXPECT_EQ(TextOf(&v), c.text);
        // The whole-number form agrees, with its length, or declines.
        char whole[24];
        const size_t length = RValue_WholeNumberText(&v, whole);
        const char* digits = c.text + (*c.text == '-');
        // The first test rejects empty text, for which both lengths would be 0 and match. So "-42"
        // must report length 3, sign included, while "12.50" and "undefined" must report 0.
        const bool isWhole = *digits && std::strspn(digits, "0123456789") == std::strlen(digits);
        EXPECT_EQ(length, isWhole ? std::strlen(c.text) : 0u) << c.text;
        if (length) {
            EXPECT_STREQ(whole, c.text);
        }
    }
    RValue s = Str("h\xC3\xA9llo");
    EXPECT_EQ(TextOf(&s), "h\xC3\xA9llo");
    RValue_SetString(&s, nullptr);
    EXPECT_EQ(TextOf(&s), "");
    RValue_Free(&s);
    RValue p = OfKind(VALUE_PTR);
    p.ptr = &p;
    char expect[64];
    std::snprintf(expect, sizeof expect, "%p", static_cast<void*>(&p));
    EXPECT_EQ(TextOf(&p), expect);
}

TEST(ValueText, Arrays) {
    RValue empty = Undefined();
    empty.kind = VALUE_ARRAY;
    // An array with no rows prints only the outer opening and closing, hence two spaces between
    // the braces.
    empty.pRefArray = Code_AllocArray(&empty);
    EXPECT_EQ(TextOf(&empty), "{  }");

    // [1, "a", [2]]
    RValue outer = Undefined();
    RValue one = Real(1), a = Str("a"), two = Real(2), inner = Undefined();
    RValue_SetIndexed(&inner, &two, 0);
    RValue_SetIndexed(&outer, &one, 0);
    RValue_SetIndexed(&outer, &a, 1);
    RValue_SetIndexed(&outer, &inner, 2);
    // Each row is written as its elements in braces followed by a comma and a space, even the last
    // one, which is why two spaces precede the final brace.
    EXPECT_EQ(TextOf(&outer), "{ { 1,a,{ { 2 },  } },  }");
    // Two rows.
    RValue_SetIndexed(&outer, &two, At(1, 0));
    EXPECT_EQ(TextOf(&outer), "{ { 1,a,{ { 2 },  } }, { 2 },  }");

    // An array that contains itself ends; printed again, it prints the same.
    RValue self = Undefined();
    RValue_SetIndexed(&self, &one, 0);
    RValue_SetIndexed(&self, &self, 1);
    EXPECT_EQ(TextOf(&self), "{ { 1,{  } },  }");
    // The second print fails if the first left its "already met" marks behind.
    EXPECT_EQ(TextOf(&self), "{ { 1,{  } },  }");
    // The same array twice side by side: the second is "met again".
    RValue pair = Undefined();
    RValue_SetIndexed(&pair, &inner, 0);
    RValue_SetIndexed(&pair, &inner, 1);
    // The mark covers arrays met anywhere in this print, not just enclosing ones: the second copy
    // shows as empty though there is no cycle.
    EXPECT_EQ(TextOf(&pair), "{ { { { 2 },  },{  } },  }");

    RValue_SetIndexed(&self, &one, 1);  // break the cycle before release
    for (RValue* v : {&empty, &outer, &a, &inner, &self, &pair}) RValue_Free(v);
}

TEST(ValueText, BufferGrowsByDoubling) {
    size_t capacity = 4;
    char* start = static_cast<char*>(QB_ALLOC(capacity, true));
    char* end = start;
    // "abc" and its terminator fill the 4 bytes exactly, so nothing grows.
    TextBuffer_Append(end, start, capacity, "abc");
    EXPECT_EQ(capacity, 4u);
    TextBuffer_Append(end, start, capacity, "de");
    EXPECT_EQ(capacity, 8u);
    TextBuffer_Append(end, start, capacity, "0123456789");
    // 15 characters and the terminator need 16 bytes. Doubling 8 gives just 16, which does not
    // exceed the need, so the capacity becomes the need plus one.
    EXPECT_EQ(capacity, 17u);
    EXPECT_STREQ(start, "abcde0123456789");
    EXPECT_EQ(end - start, 15);
    QB_FREE(start);
}

// The doubling stops at the largest block the memory manager gives while
// the text still fits it: a text of 3 GiB grows from 2 GiB to that block,
// not to 4 GiB, which is out of memory. Past the block nothing fits.
TEST(ValueText, BufferDoublingStopsAtTheLargestBlock) {
    constexpr size_t kGiB = size_t{1} << 30;
    const size_t largest = MemoryManager::kLargestBlock;
    // Doubling is used when it exceeds the need (300 fits in 512); otherwise the result is the
    // need plus one, as for 1000. For a need above the largest block the cap no longer applies and
    // the plain doubling comes back.
    const struct {
        size_t capacity, needed, grown;
    } rows[] = {
        {256, 300, 512},
        {256, 1000, 1001},
        {2 * kGiB, 3 * kGiB, largest},
        {2 * kGiB, largest, largest},
        {2 * kGiB, largest - 1, largest},
        {2 * kGiB, largest + 1, 4 * kGiB},
        {kGiB, kGiB + 1, 2 * kGiB},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(TextBuffer_GrownCapacity(r.capacity, r.needed), r.grown) << r.capacity << " for " << r.needed;
    }
}

// Under a memory budget the buffer asks for each growth: refused, the text
// stays as it was, and what fits the block already is still appended.
TEST(ValueText, BufferGrowthAsksTheMemoryBudget) {
    size_t capacity = 16;
    char* start = static_cast<char*>(QB_ALLOC(capacity, true));
    char* end = start;
    {
        // Starts after the first allocation, so the initial 16 bytes are not charged to it.
        const MemoryBudget budget(100);
        TextBuffer_Append(end, start, capacity, "0123456789");
        TextBuffer_Append(end, start, capacity, "0123456789");  // 32 bytes asked: 16 more
        EXPECT_EQ(capacity, 32u);
        const std::string big(100, 'x');
        // This needs 20 + 100 + 1 = 121 bytes. Doubling to 64 is too small, so 122 would be asked
        // for, 90 more than now, with only 84 of the budget left.
        TextBuffer_Append(end, start, capacity, big.c_str());
        EXPECT_TRUE(MemoryBudget::Refused());
        EXPECT_EQ(capacity, 32u);
        // An earlier refusal does not block later appends: 23 bytes fit in the 32 already held.
        TextBuffer_Append(end, start, capacity, "ab");
    }
    EXPECT_STREQ(start, "0123456789" "0123456789" "ab");
    QB_FREE(start);
}

TEST(ValueNumber, Conversions) {
    RValue s = Str("42abc");
    EXPECT_EQ(RValue_ToInt32(&s), 42);
    EXPECT_EQ(RValue_ToReal(&s), 42.0);
    RValue_SetString(&s, "abc");
    EXPECT_EQ(RValue_ToInt32(&s), 0);
    RValue_SetString(&s, "ff");
    // Text read as a pointer is taken as hexadecimal, unlike the decimal reading of the other
    // conversions.
    EXPECT_EQ(RValue_ToPointer(&s), 255);
    RValue_SetString(&s, "-9000000000");
    EXPECT_EQ(RValue_ToInt64(&s), -9000000000LL);
    EXPECT_EQ(RValue_ToInt32(&s), INT32_MIN);
    RValue_SetString(&s, " 2.5e1");
    EXPECT_EQ(RValue_ToReal(&s), 25.0);
    RValue_SetString(&s, nullptr);
    EXPECT_EQ(RValue_ToReal(&s), 0.0);
    RValue_Free(&s);

    RValue u = Undefined();
    EXPECT_EQ(RValue_ToInt32(&u), 0);
    EXPECT_EQ(RValue_ToReal(&u), 0.0);
    RValue r = Real(-3.9);
    EXPECT_EQ(RValue_ToInt32(&r), -3);
    EXPECT_EQ(RValue_ToInt64(&r), -3);
    r.val = 1e30;
    // An out-of-range real gives INT32_MIN even when it is positive; it is not clamped to the
    // nearest limit.
    EXPECT_EQ(RValue_ToInt32(&r), INT32_MIN);
    RValue i64 = OfKind(VALUE_INT64, 0x100000005LL);
    // A 64-bit integer keeps its low 32 bits instead: 0x100000005 becomes 5.
    EXPECT_EQ(RValue_ToInt32(&i64), 5);
    EXPECT_EQ(RValue_ToReal(&i64), 4294967301.0);
    RValue i32 = OfKind(VALUE_INT32, -7);
    EXPECT_EQ(RValue_ToInt64(&i32), -7);
    RValue p = OfKind(VALUE_PTR);
    p.ptr = reinterpret_cast<void*>(uintptr_t(0x123456789ABCull));
    EXPECT_EQ(RValue_ToPointer(&p), intptr_t(0x123456789ABCll));  // the whole pointer
    EXPECT_EQ(RValue_ToInt32(&p), int32_t(0x56789ABC));
}

TEST(ValueNumber, ArraysConvertThroughElementZero) {
    RValue empty = Undefined();
    empty.kind = VALUE_ARRAY;
    empty.pRefArray = Code_AllocArray(&empty);
    EXPECT_EQ(RValue_ToReal(&empty), 0.0);
    // Reading the empty array as a number created its element zero, so the conversion changes the
    // array it reads.
    ASSERT_EQ(empty.pRefArray->rowCount, 1);
    EXPECT_EQ(empty.pRefArray->rows[0].length, 1);

    RValue nested = Undefined();
    RValue eight = Real(8.0);
    RValue_SetIndexed(&nested, &eight, 0);
    RValue outer = Undefined();
    RValue_SetIndexed(&outer, &nested, 0);
    EXPECT_EQ(RValue_ToInt32(&outer), 8);

    // A chain of first elements that loops reads as 0 and changes nothing.
    RValue loop = Undefined();
    RValue_SetIndexed(&loop, &eight, 0);
    RValue_SetIndexed(&loop, &loop, 0);
    RefCountedArray* before = loop.pRefArray;
    EXPECT_EQ(RValue_ToReal(&loop), 0.0);
    EXPECT_EQ(loop.pRefArray, before);
    // Replaces the self-reference, which would otherwise keep the count above zero and the array
    // alive after the free.
    RValue_SetIndexed(&loop, &eight, 0);
    for (RValue* v : {&empty, &nested, &outer, &loop}) RValue_Free(v);
}

TEST(ValueHash, ByKind) {
    RValue s = Str("abc");
    EXPECT_EQ(RValue_Hash(&s), static_cast<int32_t>(CRC32_String("abc")));
    RValue_Free(&s);
    RValue nullRecord = OfKind(VALUE_STRING);
    EXPECT_EQ(RValue_Hash(&nullRecord), 0);
    RValue r = Real(3.9);
    // Reals hash to their whole part, cut toward zero, so 3.9 and 3 share a hash.
    EXPECT_EQ(RValue_Hash(&r), 3);
    r.val = -3.9;
    EXPECT_EQ(RValue_Hash(&r), -3);
    RValue u = Undefined();
    EXPECT_EQ(RValue_Hash(&u), 0);
    RValue i = OfKind(VALUE_INT32, 77);
    EXPECT_EQ(RValue_Hash(&i), 77);

    // Arrays hash by identity, and keep their hash while they grow.
    RValue a = Undefined();
    RValue one = Real(1);
    RValue_SetIndexed(&a, &one, 0);
    const int32_t h = RValue_Hash(&a);
    // Writing to row 40 makes the row table grow, so the hash must not depend on storage that
    // moves or on the number of rows.
    RValue_SetIndexed(&a, &one, At(40, 0));
    EXPECT_EQ(RValue_Hash(&a), h);
    RValue b = Undefined();
    RValue_SetIndexed(&b, &one, 0);
    // Same contents, different array: both are alive at once, so their identities cannot coincide.
    EXPECT_NE(RValue_Hash(&b), h);
    RValue_Free(&a);
    RValue_Free(&b);
}

using ValueNumberDeathTest = ::testing::Test;

// Each statement runs in a child process, so its exit with code 1 does not end the test program.
// ReportToStderr sits inside the statement because the message is matched against the child's
// standard error.
TEST_F(ValueNumberDeathTest, UnsetAndWrongKindsAreRuntimeErrors) {
    RValue unset = OfKind(VALUE_UNSET);
    RValue ptr = OfKind(VALUE_PTR);
    RValue obj = OfKind(VALUE_OBJECT);
    EXPECT_EXIT({ ReportToStderr(); RValue_ToReal(&unset); }, ::testing::ExitedWithCode(1), "REAL argument is unset");
    EXPECT_EXIT({ ReportToStderr(); RValue_ToReal(&ptr); }, ::testing::ExitedWithCode(1), "REAL argument incorrect type 3");
    EXPECT_EXIT({ ReportToStderr(); RValue_ToInt64(&obj); }, ::testing::ExitedWithCode(1), "I64 argument incorrect type 6");
    EXPECT_EXIT({ ReportToStderr(); RValue_Hash(&unset); }, ::testing::ExitedWithCode(1), "HASH argument is unset");
    EXPECT_EXIT({ ReportToStderr(); TextOf(&unset); }, ::testing::ExitedWithCode(1), "STRING argument is unset");
}

// Each level adds "{ { " before and " },  }" after; a million levels are
// written without recursion.
TEST(ValueText, ArraysNestedAMillionDeep) {
    // Depth 2 checks the shape cheaply before the deep run. There is one array more than the
    // depth, since the innermost holds the 7.
    for (int depth : {2, 1000000}) {
        RValue seven = Real(7);
        RValue nested = NestedArrays(&seven, depth);
        std::string want;
        // Each level adds 4 characters before and 6 after; the innermost text has 11.
        want.reserve(size_t(depth) * 10 + 11);
        for (int d = 0; d < depth; ++d) want += "{ { ";
        want += "{ { 7 },  }";
        for (int d = 0; d < depth; ++d) want += " },  }";
        // Compared as a bool so that a failure does not print two texts of ten million characters.
        EXPECT_TRUE(TextOf(&nested) == want) << depth;
        RValue_Free(&nested);
    }
}
