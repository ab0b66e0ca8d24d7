/*
 * Checks that values written to a ByteStream have the exact bytes expected and come back
 * unchanged, also when the stream is cut short, an array contains itself or arrays nest a million
 * deep. RandomValue builds inputs, Serialised turns a value into bytes, Same compares two values,
 * and Leaves flattens one so that a partly read value can be matched against the start of the
 * original. Reading moves the stream's pos forward, which is how the tests see where a value
 * ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/value_fixtures.h"
#include "runner/core/console.h"
#include "runner/core/value_serialise.h"
#include "support/test_support.h"

using namespace valuetest;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// A fresh stream for each call means the bytes start at this value's kind word and can be compared
// whole.
std::vector<uint8_t> Serialised(RValue* v) {
    ByteStream s;
    RValue_Serialise(v, &s);
    return s.bytes;
}

bool Same(const RValue* a, const RValue* b) {
    // The whole kind word is compared, high bits included, so a mark lost on the way through the
    // stream shows up.
    if (a->kind != b->kind) return false;
    switch (a->kind) {
        // Comparing bits rather than numbers tells 0.0 from -0.0 and lets a NaN equal itself.
        case VALUE_REAL: return std::memcmp(&a->val, &b->val, 8) == 0;
        case VALUE_STRING: return std::strcmp(RValue_GetStringText(a), RValue_GetStringText(b)) == 0;
        case VALUE_ARRAY: {
            const RefCountedArray* x = a->pRefArray;
            const RefCountedArray* y = b->pRefArray;
            if (x->rowCount != y->rowCount) return false;
            for (int r = 0; r < x->rowCount; ++r) {
                if (x->rows[r].length != y->rows[r].length) return false;
                for (int i = 0; i < x->rows[r].length; ++i) {
                    if (!Same(&x->rows[r].elements[i], &y->rows[r].elements[i])) return false;
                }
            }
            return true;
        }
        // Other kinds match on the kind word alone. RandomValue makes them without a payload that
        // matters.
        default: return true;
    }
}

RValue RandomValue(std::mt19937& rng, int depth) {
    // Below depth 3 the picks 3 and 4 both mean an array, two chances in five. At depth 3 only 0
    // to 2 remain, which ends the recursion: arrays nest at most three levels.
    std::uniform_int_distribution<int> pick(0, depth < 3 ? 4 : 2);
    switch (pick(rng)) {
        case 0: return Real(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
        case 1: {
            std::string text;
            const int n = std::uniform_int_distribution<int>(0, 20)(rng);
            // Zero is left out of the range because Str takes a C string, and a zero would cut the
            // text short.
            for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng)));
            return Str(text.c_str());
        }
        // The marked int32 has a high bit in its kind word, so it travels as four bytes without a
        // payload and should come back with the bit still set.
        case 2: return OfKind(std::uniform_int_distribution<int>(0, 1)(rng) ? VALUE_UNDEFINED : VALUE_INT32 | 0x40000000u);
        default: {
            RValue a = Undefined();
            // The array is set up by hand so that it can have no rows at all; storing an element
            // would always create one.
            a.kind = VALUE_ARRAY;
            a.pRefArray = Code_AllocArray(&a);
            const int rows = std::uniform_int_distribution<int>(0, 3)(rng);
            for (int r = 0; r < rows; ++r) {
                const int len = std::uniform_int_distribution<int>(0, 4)(rng);
                // Growing first gives the row a place even when len is 0, so empty rows are
                // covered too.
                Array_GrowRows(a.pRefArray, r + 1);
                for (int i = 0; i < len; ++i) {
                    RValue e = RandomValue(rng, depth + 1);
                    RValue_SetIndexed(&a, &e, At(r, i));
                    // The element keeps its own reference, so only the local one is dropped here.
                    RValue_Free(&e);
                }
            }
            return a;
        }
    }
}

// The non-array values of a value, depth first, as kind and text.
void Leaves(RValue* v, std::vector<std::string>& out) {
    if (RValue_Kind(v) != VALUE_ARRAY) {
        // An int32 is listed by kind only, because RandomValue makes it in the marked form that
        // carries no number.
        out.push_back(std::to_string(v->kind) + ":" + (RValue_Kind(v) == VALUE_INT32 ? "" : TextOf(v)));
        return;
    }
    const RefCountedArray* a = v->pRefArray;
    // A value of array kind may have no array behind it and then adds no leaves.
    for (int32_t r = 0; a && r < a->rowCount; ++r) {
        for (int32_t i = 0; i < a->rows[r].length; ++i) Leaves(&a->rows[r].elements[i], out);
    }
}

}  // namespace

TEST(ValueSerialise, GoldenBytes) {
    RValue real = Real(1.5);
    // Numbers go low byte first: the kind in four bytes, then the double, 1.5 being
    // 0x3FF8000000000000.
    EXPECT_EQ(Serialised(&real), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    RValue hi = Str("hi");
    EXPECT_EQ(Serialised(&hi), Bytes({1, 0, 0, 0, 'h', 'i', 0}));
    RValue seven = Real(7.0);
    RValue arr = Undefined();
    RValue_SetIndexed(&arr, &seven, 0);
    // An array is its kind, the row count, then for each row its length and its elements, each
    // with a kind word of its own.
    EXPECT_EQ(Serialised(&arr), Bytes({2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0x40}));
    RValue undef = Undefined();
    EXPECT_EQ(Serialised(&undef), Bytes({5, 0, 0, 0}));
    RValue marked = Real(2.0);
    marked.kind |= 0x80000000u;  // a kind word with high bits is written alone
    EXPECT_EQ(Serialised(&marked), Bytes({0, 0, 0, 0x80}));

    ByteStream in;
    in.bytes = Bytes({5, 0, 0, 0});
    // The target starts out as a string, so the read has to replace a value that already holds a
    // record.
    RValue back = Str("replaced");
    RValue_Deserialise(&back, &in);
    EXPECT_EQ(back.kind, VALUE_UNDEFINED);
    RValue_Free(&hi);
    RValue_Free(&arr);
}

// A kind word whose value would need an object or a payload the stream does
// not carry is read as undefined, never as a value pointing nowhere.
TEST(ValueSerialise, KindsWithoutTheirObjectReadAsUndefined) {
    for (uint32_t kind : {uint32_t(VALUE_OBJECT), uint32_t(VALUE_VEC3), uint32_t(VALUE_MATRIX), 0x40000000u | VALUE_STRING,
                          0x80000000u | VALUE_ARRAY, 77u}) {
        ByteStream in;
        // The stream ends right after the kind word, so a reader that expected a payload would
        // find nothing.
        in.bytes = Bytes({uint8_t(kind), uint8_t(kind >> 8), uint8_t(kind >> 16), uint8_t(kind >> 24)});
        RValue back = Undefined();
        RValue_Deserialise(&back, &in);
        EXPECT_EQ(back.kind, uint32_t(VALUE_UNDEFINED)) << kind;
        RValue_Free(&back);
    }
}

TEST(ValueSerialise, RoundTripOfRandomValues) {
    // The fixed seed makes the same values on each run, so a round number in a failure can be
    // reproduced.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        RValue v = RandomValue(rng, 0);
        ByteStream s;
        RValue_Serialise(&v, &s);
        RValue back = Undefined();
        RValue_Deserialise(&back, &s);
        // The reader must take exactly the bytes that were written, or a value following in the
        // same stream would be read from the wrong place.
        EXPECT_EQ(s.pos, s.bytes.size()) << "round " << round;
        ASSERT_TRUE(Same(&v, &back)) << "round " << round;
        if (back.kind == VALUE_ARRAY) {
            // The outermost array must name the caller's value as its owner, not a temporary used
            // while reading.
            EXPECT_EQ(back.pRefArray->owner, &back);
        }
        EXPECT_EQ(Serialised(&back), s.bytes) << "round " << round;
        RValue_Free(&v);
        RValue_Free(&back);
    }
}

TEST(ValueSerialise, DamagedStreamsEndTheRead) {
    std::mt19937 rng(7);
    RValue v = Undefined();
    // Draws until an array comes up, because only an array can be read in part.
    while (v.kind != VALUE_ARRAY) {
        RValue_Free(&v);
        v = RandomValue(rng, 0);
    }
    const std::vector<uint8_t> whole = Serialised(&v);
    std::vector<std::string> all;
    Leaves(&v, all);
    size_t longest = 0;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ByteStream s;
        s.bytes.assign(whole.begin(), whole.begin() + static_cast<long>(cut));
        RValue back = Undefined();
        RValue_Deserialise(&back, &s);
        EXPECT_LE(s.pos, cut);
        // With fewer than four bytes there is no whole kind word and the value is undefined. From
        // four on it is an array, however little of it follows.
        EXPECT_EQ(RValue_Kind(&back), cut < 4 ? VALUE_UNDEFINED : VALUE_ARRAY) << cut;
        // What was read is the start of the value: every leaf but the one
        // the stream broke in is the original's.
        std::vector<std::string> got;
        if (cut >= 4) Leaves(&back, got);
        // The last leaf may have been cut in the middle, so it is dropped without looking at it.
        if (!got.empty()) got.pop_back();
        longest = std::max(longest, got.size());
        // This has to stop the test, since std::equal below would run past the end of all if got
        // were longer.
        ASSERT_LE(got.size(), all.size()) << cut;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << cut;
        RValue_Free(&back);
    }
    // The prefix check alone would pass for a reader that returned nothing, so the longest prefix
    // must also reach the original's last leaf but one.
    EXPECT_GE(longest + 1, all.size()) << "a stream one byte short reads all but the last leaf";
    // A row count far beyond what the stream holds.
    ByteStream huge;
    // Both the row count and the first row's length claim 0x7FFFFFFF with no element behind them.
    // The read should end with the one row it had begun.
    huge.bytes = Bytes({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F});
    RValue back = Undefined();
    RValue_Deserialise(&back, &huge);
    EXPECT_EQ(RValue_Kind(&back), VALUE_ARRAY);
    EXPECT_EQ(back.pRefArray->rowCount, 1);
    RValue_Free(&back);
    RValue_Free(&v);
}

TEST(ValueSerialise, SelfContainingArrayEnds) {
    RValue self = Undefined();
    RValue one = Real(1);
    RValue_SetIndexed(&self, &one, 0);
    RValue_SetIndexed(&self, &self, 1);
    // The inner occurrence is written as an array without rows.
    EXPECT_EQ(Serialised(&self), Bytes({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                        2, 0, 0, 0, 0, 0, 0, 0}));
    // Overwriting the inner occurrence breaks the cycle; otherwise the array would still hold a
    // reference to itself after the release.
    RValue_SetIndexed(&self, &one, 1);
    RValue_Free(&self);
}

// Whatever depth the writer writes, the reader reads back, without native
// recursion: a million levels on a stack of 256 KB, then the next value.
TEST(ValueSerialise, ArraysNestedAMillionDeepReadBack) {
    constexpr int kDepth = 1000000;
    RValue four = Real(4);
    RValue top = NestedArrays(&four, kDepth);
    ByteStream s;
    RValue_Serialise(&top, &s);
    // Released before reading, so the two deep values are not in memory together.
    RValue_Free(&top);
    // Marks where the second value starts, to show that the deep read stops at its own end.
    const size_t firstEnd = s.bytes.size();
    RValue next = Real(5);
    RValue_Serialise(&next, &s);

    RValue back = Undefined();
    RValue second = Undefined();
    // 256 KB across a million levels is about a quarter of a byte each, so a reader that recursed
    // per level would overrun the stack.
    qbtest::RunOnStack(256 * 1024, [&] {
        RValue_Deserialise(&back, &s);
        EXPECT_EQ(s.pos, firstEnd);
        RValue_Deserialise(&second, &s);
    });
    int depth = 0;
    const RValue* v = &back;
    // The walk stops at the first value that is not a one-by-one array, so a wrongly shaped level
    // shows as a depth that is too small.
    while (RValue_Kind(v) == VALUE_ARRAY && v->pRefArray->rowCount == 1 && v->pRefArray->rows[0].length == 1) {
        v = &v->pRefArray->rows[0].elements[0];
        ++depth;
    }
    // NestedArrays wraps the array around the real in kDepth more, hence one extra level.
    EXPECT_EQ(depth, kDepth + 1);
    EXPECT_EQ(RValue_Kind(v), VALUE_REAL);
    EXPECT_EQ(v->val, 4);
    EXPECT_EQ(RValue_Kind(&second), VALUE_REAL);
    EXPECT_EQ(second.val, 5);
    RValue_Free(&back);
}

// A million levels of arrays are written without recursion: each level is
// its kind, one row and a row of one element, around the real.
TEST(ValueSerialise, ArraysNestedAMillionDeepAreWritten) {
    constexpr int kDepth = 1000000;
    RValue three = Real(3);
    RValue top = NestedArrays(&three, kDepth);
    const std::vector<uint8_t> level = Bytes({2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    std::vector<uint8_t> want;
    want.reserve(level.size() * (kDepth + 1) + 12);
    for (int d = 0; d <= kDepth; ++d) want.insert(want.end(), level.begin(), level.end());
    // The innermost value is the real 3.0, 0x4008000000000000 with its low byte first, after a
    // kind word of zero.
    const std::vector<uint8_t> real = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x40});
    want.insert(want.end(), real.begin(), real.end());
    EXPECT_TRUE(Serialised(&top) == want);
    RValue_Free(&top);
}
