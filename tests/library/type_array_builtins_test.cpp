/*
 * Calls script functions by name and checks what they answer for type tests, conversions and
 * arrays. For the array tests a fixture builds a three-element array before the test body, hands
 * out further holders of it through Share and reads elements back through At. Calls expected to
 * fail run inside ReportOf, which gives back the message and whether it was fatal.
 */
#include <functional>
#include <cstdint>

#include "library/builtin_call.h"

namespace {

using namespace libtest;

TEST(TypeBuiltins, KindTestsCompareTheWholeKindWord) {
    struct Case {
        const char* name;
        RValue value;
        double expected;
    };
    // Real(1), Int32(1) and Int64(1) stand for the same number, so is_real answering 0 for
    // Int32(1) shows that the kind decides and not the value.
    const Case cases[] = {
        {"is_real", Real(1), 1},         {"is_real", Int32(1), 0},         {"is_int32", Int32(1), 1},
        {"is_int64", Int64(1), 1},       {"is_int64", Int32(1), 0},        {"is_bool", valuetest::Bool(1), 1},
        {"is_undefined", Undefined(), 1}, {"is_string", Real(0), 0},       {"is_ptr", valuetest::OfKind(VALUE_PTR), 1},
        {"is_vec3", valuetest::OfKind(VALUE_VEC3), 1}, {"is_vec4", valuetest::OfKind(VALUE_VEC4), 1},
        {"is_matrix", valuetest::OfKind(VALUE_MATRIX), 1}, {"is_array", Real(0), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Number(c.name, {c.value}), c.expected) << c.name;
    RValue flagged = Real(1);
    flagged.kind |= 0x40000000u;  // a bit above the kind, as containers mark nested values
    // The value still holds the number 1, so the 0 comes from the kind word alone. Masking the
    // high bit off before comparing would turn this answer into 1.
    EXPECT_EQ(Number("is_real", {flagged}), 0);
    EXPECT_EQ(Number("is_string", {Str("x")}), 1);
}

TEST(TypeBuiltins, Conversions) {
    EXPECT_EQ(Number("real", {Str("12.5")}), 12.5);
    EXPECT_EQ(Number("real", {Undefined()}), 0);
    Held i;
    // The fraction is cut off toward zero: -3.7 becomes -3, where rounding or flooring would give
    // -4.
    CallInto(i, "int64", {Real(-3.7)});
    EXPECT_EQ(i.kind(), VALUE_INT64);
    EXPECT_EQ(i.v.v64, -3);
    Held p;
    CallInto(p, "ptr", {Real(4096)});
    EXPECT_EQ(p.kind(), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(p.v.ptr), 4096);
}

// An array variable holding [10, 11, 12] in row 0.
class ArrayBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        a = Undefined();
        for (int i = 0; i < 3; ++i) {
            RValue e = Real(10 + i);
            RValue_SetIndexed(&a, &e, i);
        }
    }
    void TearDown() override { RValue_Free(&a); }
    // A second holder of the same record, handed to a call that releases it.
    RValue Share() {
        RValue copy = Undefined();
        RValue_Assign(&copy, &a);
        return copy;
    }
    // Reads the fixture's own variable and not a call's answer, so a write made through another
    // holder shows here. The number is taken out before the temporary is freed.
    double At(int32_t index) {
        RValue out = Undefined();
        EXPECT_TRUE(RValue_GetIndexed(&out, &a, index));
        const double d = out.val;
        RValue_Free(&out);
        return d;
    }
    RValue a;
};

TEST_F(ArrayBuiltins, LengthsAndHeights) {
    EXPECT_EQ(Number("array_length_1d", {Share()}), 3);
    EXPECT_EQ(Number("array_length_1d", {Real(5)}), 0);
    EXPECT_EQ(Number("array_length_2d", {Share(), Real(-1)}), 0);
    EXPECT_EQ(Number("array_length_2d", {Share(), Real(1)}), 0);
    EXPECT_EQ(Number("array_length_2d", {Share(), Real(0)}), 3);
    EXPECT_EQ(Number("array_height_2d", {Share()}), 1);
    Held untouched;
    CallInto(untouched, "array_height_2d", {Share(), Real(0)});
    EXPECT_EQ(untouched.kind(), VALUE_UNDEFINED) << "acts only with one argument";
}

TEST_F(ArrayBuiltins, WritesReachEveryHolderOfTheRecord) {
    RValue other = Share();
    // Three holders share the record during this call: the fixture's variable, other and the one
    // handed over. The write goes through the third and must show through the first two.
    Call("array_set", {Share(), Real(1), Real(99)});
    EXPECT_EQ(At(1), 99);
    RValue seen = Undefined();
    RValue_GetIndexed(&seen, &other, 1);
    EXPECT_EQ(seen.val, 99) << "no copy is made for the write";
    RValue_Free(&seen);
    RValue_Free(&other);

    EXPECT_EQ(Number("array_set_post", {Share(), Real(2), Real(7)}), 12) << "the element before the write";
    EXPECT_EQ(At(2), 7);
    EXPECT_EQ(Number("array_set_pre", {Share(), Real(0), Real(5)}), 5);
    EXPECT_EQ(At(0), 5);
    // Index 5 lies past the three elements, so the write grows the row to 5 + 1 = 6 elements.
    EXPECT_EQ(Number("array_set_post", {Share(), Real(5), Real(1)}), 0) << "a new element was 0";
    EXPECT_EQ(Number("array_length_1d", {Share()}), 6);

    Held element;
    CallInto(element, "array_get", {Share(), Real(2)});
    EXPECT_EQ(element.real(), 7);
    Held none;
    CallInto(none, "array_get", {Real(3), Real(0)});
    EXPECT_EQ(none.kind(), VALUE_UNDEFINED);
}

TEST_F(ArrayBuiltins, TwoDimensionalForms) {
    // Row 1 does not exist yet. Writing column 2 there adds the row, which gives height 2 and a
    // length of 2 + 1 = 3 for it.
    Call("array_set_2D", {Share(), Real(1), Real(2), Real(42)});
    EXPECT_EQ(Number("array_height_2d", {Share()}), 2);
    EXPECT_EQ(Number("array_length_2d", {Share(), Real(1)}), 3);
    EXPECT_EQ(Number("array_get_2D", {Share(), Real(1), Real(2)}), 42);
    EXPECT_EQ(At(ARRAY_ROW_STRIDE + 2), 42) << "row x 32000 + column";
    EXPECT_EQ(Number("array_set_2D_pre", {Share(), Real(0), Real(0), Real(8)}), 8);
    EXPECT_EQ(Number("array_set_2D_post", {Share(), Real(0), Real(0), Real(9)}), 8);
    EXPECT_EQ(At(0), 9);
    // Row 5 is past the height of 2. This form answers 0 quietly, whereas array_get ends the run
    // for an index outside the array.
    const Reported outside = ReportOf([&] { EXPECT_EQ(Number("array_get_2D", {Share(), Real(5), Real(0)}), 0); });
    EXPECT_EQ(outside.message, "") << "no message outside the array";
    Held undefinedForTwo;
    CallInto(undefinedForTwo, "array_get_2D", {Share(), Real(1)});
    EXPECT_EQ(undefinedForTwo.kind(), VALUE_UNDEFINED);
}

TEST_F(ArrayBuiltins, MisuseEndsTheRunWithItsText) {
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // The first pair in a message is the index split into row and column, the second the array's
    // height and that row's length. Index 5 is [0,5] against one row of 3; 2 * 32000 is [2,0], and
    // a missing row has length -1; index -1 stays in row 0 as column -1. The 2D setters report
    // under the lower-case name array_set_2d. The lambdas call Share when they run, so a holder is
    // made just for its own call.
    const Case cases[] = {
        {"past the row", [&] { Call("array_get", {Share(), Real(5)}); }, "array_get :: Index [0,5] out of range [1,3]"},
        {"missing row", [&] { Call("array_get", {Share(), Real(2 * ARRAY_ROW_STRIDE)}); },
         "array_get :: Index [2,0] out of range [1,-1]"},
        {"negative", [&] { Call("array_get", {Share(), Real(-1)}); }, "array_get :: Index [0,-1] out of range [1,3]"},
        {"set on text", [&] { Call("array_set", {Str("abc"), Real(0), Real(1)}); },
         "array_set :: argument 0 is not an array"},
        {"set with two", [&] { Call("array_set", {Share(), Real(0)}); }, "array_set :: takes 3 arguments"},
        {"2D set on number", [&] { Call("array_set_2D", {Real(1), Real(0), Real(0), Real(1)}); },
         "array_set_2d :: argument 0 is not an array"},
        {"2D set with three", [&] { Call("array_set_2D_pre", {Share(), Real(0), Real(0)}); },
         "array_set_2d :: takes 4 arguments"},
        {"post on number", [&] { Call("array_set_post", {Real(1), Real(0), Real(1)}); },
         "trying to index a variable which is not an array"},
    };
    for (const Case& c : cases) {
        const Reported r = ReportOf(c.call);
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_TRUE(r.fatal) << c.what;
    }
    EXPECT_EQ(Number("array_length_1d", {Share()}), 3) << "no failed call wrote";
}

}  // namespace
