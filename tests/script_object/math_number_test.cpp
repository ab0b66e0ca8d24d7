// Math, Boolean and Number: the generator, round, pow, max and min, the
// wrapper objects and the number texts.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

#include "script_object/standard_objects.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

// Checks Math, Number and Boolean mostly through tables whose rows give a member, its arguments
// and the expected answer. MathOf turns doubles into script values, calls the Math member and
// turns the answer back; NumberText does the same for the Number prototype, with a fresh wrapper
// from NumberObject as self. Errors are matched through Report. The random test sets the shared
// generator state itself before drawing, so it does not depend on earlier draws.
class MathAndNumber : public StandardObjects {
protected:
    static double MathOf(const char* name, std::vector<double> args) {
        std::vector<RValue> values;
        for (double d : args) values.push_back(Number(d));
        return RealOf(Invoke(GlobalObject("Math"), name, nullptr, values));
    }
    static ZZObjectBase* NumberObject(double d) {
        RValue v = Number(d), o = JS_Unset();
        // The wrapper is built by the constructor routine directly, with no self or other; calling
        // the global Number as a function gives a plain number instead.
        JS_Number_Construct(&o, nullptr, nullptr, 1, &v);
        return o.pObj;
    }
    static std::string NumberText(double d, const char* member, std::vector<RValue> args) {
        return S(Invoke(JS_Holders().numberPrototype, member, NumberObject(d), std::move(args)));
    }
    // Plain == would fail every NaN row and would take -0.0 for 0.0. Here NaN matches NaN, and
    // equal values must also agree in sign.
    static bool Same(double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    }
};

TEST_F(MathAndNumber, RandomFollowsTheUnseededGenerator) {
    // State 1 is where a C library's rand begins when srand was never called. The draws 41, 18467
    // and 6334 are then divided by 32767, so the first is about 0.00125.
    JS_MathRandomState() = 1;
    // The two initialisers run left to right, so first takes the earlier draw. As two arguments of
    // one call their order would be open.
    const double first = MathOf("random", {}), second = MathOf("random", {});
    EXPECT_NEAR(first, 41 / 32767.0, 1e-15);
    EXPECT_NEAR(first, 0.0012512589, 1e-10);
    EXPECT_NEAR(second, 18467 / 32767.0, 1e-15);
    EXPECT_NEAR(second, 0.5635853145, 1e-10);
    EXPECT_NEAR(MathOf("random", {}), 6334 / 32767.0, 1e-15);
}

TEST_F(MathAndNumber, RoundPowMaxAndMin) {
    // round takes a tie to the even neighbour: 2.5 gives 2 and 3.5 gives 4. It must also work
    // beyond 32 bits, as 2147483648.5 shows. pow departs from the C function for a base of 1 with
    // an infinite exponent, where NaN is expected and not 1; -2 to the power 1099511627776 (2 to
    // the 40th) is NaN too.
    const struct {
        const char* name;
        // An empty list calls with no arguments: max then starts from -Infinity, min from
        // Infinity, and abs gives NaN. A NaN anywhere in the list wins.
        std::vector<double> args;
        // The sign of zero counts: round of -0.4 must be 0.0, while pow of -0.0 and 3 must be
        // -0.0.
        double expected;
    } cases[] = {
        {"round", {2.5}, 2},
        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},
        {"round", {-0.5}, 0.0},
        {"round", {-0.4}, 0.0},
        {"round", {2147483648.5}, 2147483648.0},
        {"round", {1e300}, 1e300},
        {"round", {NAN}, NAN},
        {"pow", {NAN, 0}, 1},
        {"pow", {1, INFINITY}, NAN},
        {"pow", {-8, 1.0 / 3}, NAN},
        {"pow", {-2, 3}, -8},
        {"pow", {-0.0, -3}, -INFINITY},
        {"pow", {-0.0, 3}, -0.0},
        {"pow", {-INFINITY, 3}, -INFINITY},
        {"pow", {-INFINITY, -3}, -0.0},
        {"pow", {0.5, -INFINITY}, INFINITY},
        {"pow", {-2, 1099511627776.0}, NAN},
        {"pow", {2, 10}, 1024},
        {"max", {}, -INFINITY},
        {"min", {}, INFINITY},
        {"max", {1, NAN, 3}, NAN},
        {"min", {1, NAN, 0}, NAN},
        {"max", {2, 3, 1}, 3},
        {"min", {2, 3, 1}, 1},
        {"abs", {}, NAN},
        {"atan2", {1}, NAN},
        {"floor", {-1.5}, -2},
    };
    for (const auto& c : cases) {
        EXPECT_PRED2(Same, MathOf(c.name, c.args), c.expected) << c.name << " " << (c.args.empty() ? 0 : c.args[0]);
    }
    // A text argument is converted to a number first.
    EXPECT_EQ(RealOf(Invoke(GlobalObject("Math"), "abs", nullptr, {Text("-5")})), 5);
    RValue pi = JS_Unset();
    JS_Get(GlobalObject("Math"), &pi, "PI");
    EXPECT_EQ(RealOf(pi), 3.141592653589793);
    // The attribute bits are all clear: PI is neither writable, enumerable nor configurable.
    EXPECT_EQ(pi.flags & 7, 0u);
}

TEST_F(MathAndNumber, NumberTextsInTheCLibrarysDigits) {
    // Ties go to even, so 1.5 becomes 2 in "2e+002". 1.005 gives "1.00" because the nearest double
    // lies just below it. In toPrecision a minus sign uses up one of the places: 100 with 5 gives
    // "100.00", but -100 gives "-100.0".
    const struct {
        double x;
        const char* member;
        std::vector<double> args;  // NAN: an undefined argument
        // Exponents have at least three digits in toExponential and toPrecision, as in
        // "1.50e+002", but toFixed of 1e21 falls back to "1e+21".
        const char* expected;
    } cases[] = {
        {150, "toExponential", {2}, "1.50e+002"},
        {150, "toExponential", {}, "1.50000e+002"},
        {150, "toExponential", {0}, "2e+002"},
        {1.5e-300, "toExponential", {1}, "1.5e-300"},
        {100, "toPrecision", {5}, "100.00"},
        {-100, "toPrecision", {5}, "-100.0"},
        {123456, "toPrecision", {2}, "1.2e+005"},
        {123.25, "toPrecision", {}, "123.25"},
        {1.005, "toFixed", {2}, "1.00"},
        {1e21, "toFixed", {2}, "1e+21"},
        {12, "toFixed", {}, "12"},
        {-1.5, "toFixed", {0}, "-2"},
        {NAN, "toFixed", {2}, "NaN"},
        {-INFINITY, "toExponential", {2}, "-Infinity"},
        {INFINITY, "toPrecision", {3}, "Infinity"},
        // NaN and the infinities come before the range test of the count.
        {NAN, "toPrecision", {0}, "NaN"},
        {INFINITY, "toPrecision", {25}, "Infinity"},
        {-INFINITY, "toPrecision", {0}, "-Infinity"},
        {NAN, "toExponential", {21}, "NaN"},
        {INFINITY, "toExponential", {-1}, "Infinity"},
        {-INFINITY, "toExponential", {25}, "-Infinity"},
        {255, "toString", {16}, "ff"},
        {255, "toString", {2}, "11111111"},
        {0.5, "toString", {2}, "0.1"},
        {-1.5, "toString", {2}, "-1.1"},
        {-0.5, "toString", {2}, "-0.1"},
        {0, "toString", {2}, "0"},
        {10, "toString", {2, 0}, "10"},
        {10, "toString", {NAN}, "10"},
        {NAN, "toString", {2}, "NaN"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        // Only the arguments are translated this way; a NAN in x stays the number NaN.
        for (double d : c.args) args.push_back(std::isnan(d) ? JS_Undefined() : Number(d));
        EXPECT_EQ(NumberText(c.x, c.member, args), c.expected) << c.x << " " << c.member;
    }
    // A radix whose fraction never ends stops within the text's bound.
    EXPECT_LT(NumberText(0.1, "toString", {Number(3)}).size(), 1280u);
    // 5e-324 is 2 to the power -1074, so its binary text is "0." followed by 1074 digits, 1076
    // characters in all.
    EXPECT_EQ(NumberText(5e-324, "toString", {Number(2)}).size(), 1076u);
}

TEST_F(MathAndNumber, NumberRangeAndClassErrors) {
    ZZObjectBase* proto = JS_Holders().numberPrototype;
    const struct {
        const char* member;
        double arg;
        const char* message;
        // Rows that leave this out use 10, a finite number, so only the count or radix can be at
        // fault.
        double x = 10;
    } cases[] = {
        {"toString", 1, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {"toString", 37, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {"toFixed", 21, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {"toExponential", -1, "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
        {"toPrecision", 0, "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
        // toFixed tests the count before NaN and the infinities.
        {"toFixed", 21, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20", NAN},
        {"toFixed", -1, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20", INFINITY},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(Report(Member(proto, c.member), NumberObject(c.x), {Number(c.arg)}), HasSubstr(c.message))
            << c.member << " of " << c.x;
    }
    // The self here is a plain object, not a Number wrapper. toString names the method in its
    // error, while valueOf reports only NoMessage.
    EXPECT_THAT(Report(Member(proto, "toString"), NewObject(), {}),
                HasSubstr("TypeError: Cannot use Number.prototype.toString on an object which is not of type Number."));
    EXPECT_THAT(Report(Member(proto, "valueOf"), NewObject(), {}), HasSubstr("TypeError: NoMessage"));
    EXPECT_EQ(RealOf(Call(GlobalObject("Number"), nullptr, {})), 0);
    // Blanks around the digits are skipped in the conversion.
    EXPECT_EQ(RealOf(Call(GlobalObject("Number"), nullptr, {Text(" 12 ")})), 12);
    RValue minimum = JS_Unset();
    JS_Get(GlobalObject("Number"), &minimum, "MIN_VALUE");
    // This is the smallest positive double, a subnormal, not the smallest normal one.
    EXPECT_EQ(RealOf(minimum), 5e-324);
    EXPECT_EQ(JS_Prototype(GlobalObject("Number")), JS_Holders().objectPrototype);
}

TEST_F(MathAndNumber, BooleanObjects) {
    ZZObjectBase* boolean = GlobalObject("Boolean");
    RValue f = JS_Unset(), falseValue = JS_Unset();
    JS_SetBool(&falseValue, false);
    JS_Boolean_Construct(&f, nullptr, nullptr, 1, &falseValue);
    ASSERT_TRUE(JS_IsObject(&f));
    RValue v = Invoke(JS_Holders().booleanPrototype, "valueOf", f.pObj, {});
    EXPECT_EQ(JS_Kind(&v), VALUE_BOOL);
    EXPECT_FALSE(JS_ToBoolean(&v));
    EXPECT_EQ(S(Invoke(JS_Holders().booleanPrototype, "toString", f.pObj, {})), "false");
    // A wrapper of another class is refused as well, not just a plain object.
    EXPECT_THAT(Report(Member(JS_Holders().booleanPrototype, "toString"), NumberObject(1), {}),
                HasSubstr("TypeError: Boolean.toString : object is not a Boolean"));
    // Called as a function, Boolean answers a plain bool. A text is judged by being empty or not,
    // so "false" is true.
    const struct {
        std::vector<RValue> args;
        bool expected;
    } calls[] = {{{}, false}, {{Text("")}, false}, {{Text("false")}, true}, {{Number(2)}, true}};
    for (const auto& c : calls) {
        RValue r = Call(boolean, nullptr, c.args);
        // The kind is checked first because JS_ToBoolean alone would not show that the answer is
        // already a bool.
        EXPECT_EQ(JS_Kind(&r), VALUE_BOOL);
        EXPECT_EQ(JS_ToBoolean(&r), c.expected);
    }
    // The wrapper's slot 0 names the wrapper as its constructor.
    RValue slot = JS_Unset();
    // The link takes two steps: slot 0 holds an object, and that object's "constructor" must be
    // the same wrapper by pointer, not an equal one.
    RValue_Assign(&slot, &f.pObj->GetSlotRef(0));
    ASSERT_TRUE(JS_IsObject(&slot));
    RValue constructor = JS_Unset();
    JS_Get(slot.pObj, &constructor, "constructor");
    EXPECT_EQ(constructor.pObj, f.pObj);
}

}  // namespace
}  // namespace sotest
