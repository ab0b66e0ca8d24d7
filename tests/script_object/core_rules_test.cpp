// The runtime's core rules, called as native code calls them: the members of
// Object.prototype every object inherits, the conversions of each kind, the
// abstract equality and relational comparison, and the error classes.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <string>

#include "script_object/standard_objects.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

// Adds makers for the value kinds that the tables below need, and a lookup that finds a property
// however an object stores it. Most tests hand such values straight to the runtime's functions and
// check both the returned status and the out value. A script is run only where an exception or an
// operator has to pass through the interpreter.
class CoreRules : public StandardObjects {
protected:
    static RValue Int32(int32_t i) {
        RValue v = JS_Unset();
        v.kind = VALUE_INT32, v.v32 = i;
        return v;
    }
    static RValue Int64(int64_t i) {
        RValue v = JS_Unset();
        v.kind = VALUE_INT64, v.v64 = i;
        return v;
    }
    // The truth is held in the value's real field, which is why ConversionsOfEachKind can
    // overwrite that field with NaN and still have a bool.
    static RValue Bool(bool b) {
        RValue v = JS_Unset();
        JS_SetBool(&v, b);
        return v;
    }
    static RValue Null() {
        RValue v = JS_Unset();
        v.kind = VALUE_NULL;
        return v;
    }
    // A runner pointer: a kind no conversion of the runtime accepts.
    static RValue Pointer() {
        // The address is the same null for each pointer made here. The equality table expects two
        // of them to be unequal, so that answer has to come from the kind and not from the
        // address.
        RValue v = JS_Unset();
        v.kind = VALUE_PTR, v.ptr = nullptr;
        return v;
    }
    // Checks the kind as well as the truth, so a method that answers with the number 1 instead of
    // a bool does not pass.
    static bool IsBool(const RValue& v, bool b) { return JS_Kind(&v) == VALUE_BOOL && JS_ToBoolean(&v) == b; }
    // An own property, named or in the numbered slot of its name.
    static const RValue* Own(ZZObjectBase* o, const char* name) {
        // The named node is asked first and the numbered slot only when there is none. The result
        // can be null, so callers that are not sure of the property assert on it before they read
        // through it.
        const RValue* v = JS_FindOwnNode(o, name);
        return v ? v : JS_FindSlot(o, name);
    }
};

// The methods are taken from Object.prototype itself and run with another object as this. An array
// or an error has a toString of its own, which would otherwise answer in place of the one under
// test.
TEST_F(CoreRules, ObjectPrototypeToStringValueOfAndIsPrototypeOf) {
    ZZObjectBase* proto = JS_Holders().objectPrototype;
    RValue arguments = JS_Unset(), error = JS_Unset();
    JS_CreateArgumentsObject(&arguments, nullptr, 0, nullptr, false);
    JS_Error_Construct(&error, nullptr, nullptr, 0, nullptr);
    const struct {
        ZZObjectBase* self;
        const char* text;
    } classes[] = {
        {Numbers({1, 2}), "[object Array]"},
        {arguments.pObj, "[object Arguments]"},
        {error.pObj, "[object Error]"},
        {NewObject(), "[object Object]"},
        {GlobalObject("Math"), "[object Math]"},
    };
    // The text depends on the class of the this object: the same method gives "[object Array]" for
    // the array and "[object Math]" for the global Math object.
    for (const auto& c : classes) EXPECT_EQ(S(Invoke(proto, "toString", c.self, {})), c.text) << c.text;

    ZZObjectBase* o = NewObject();
    RValue same = Invoke(proto, "valueOf", o, {});
    ASSERT_EQ(JS_Kind(&same), VALUE_OBJECT);
    EXPECT_EQ(same.pObj, o);

    // parent <- child <- grandchild; the walk starts at the argument's own prototype.
    ZZObjectBase* parent = NewObject();
    // Traced for the grandchild against parent: its prototype is child, which is no match, and
    // child's prototype is parent, so the answer is true. For child against itself the walk begins
    // at parent and does not meet child, so the answer is false.
    ZZObjectBase* child = NewObject();
    ZZObjectBase* grandchild = NewObject();
    JS_SetPrototype(child, parent);
    JS_SetPrototype(grandchild, child);
    const struct {
        const char* what;
        ZZObjectBase* self;
        std::vector<RValue> args;
        bool expected;
    } prototypeOf[] = {
        {"a number", parent, {Number(1)}, false},
        {"no argument", parent, {}, false},
        {"its prototype", parent, {ObjectValue(child)}, true},
        {"further along", parent, {ObjectValue(grandchild)}, true},
        {"the object itself", child, {ObjectValue(child)}, false},
        {"the other way round", child, {ObjectValue(parent)}, false},
        {"the Object prototype of a plain object", proto, {ObjectValue(parent)}, true},
    };
    for (const auto& c : prototypeOf) {
        RValue r = Invoke(proto, "isPrototypeOf", c.self, c.args);
        EXPECT_TRUE(IsBool(r, c.expected)) << c.what;
    }
    // Freed only here because the classes table above keeps bare object pointers taken from these
    // two values.
    RValue_Free(&arguments);
    RValue_Free(&error);
}

TEST_F(CoreRules, RoutinesTheMathAndArrayCodeShare) {
    // The sign is expected from the sign bit, not from a comparison with 0: -0.0 and -NAN both
    // count as negative, although neither is less than 0. The largest finite double and the
    // smallest denormal guard the edges of the finite range.
    const struct {
        double d;
        bool signClear, nanOrInfinite;
    } numbers[] = {
        {0.0, true, false}, {-0.0, false, false}, {5, true, false}, {-5, false, false},
        {INFINITY, true, true}, {-INFINITY, false, true}, {NAN, true, true}, {-NAN, false, true},
        {1.7976931348623157e308, true, false}, {5e-324, true, false},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(JS_SignBitClear(n.d), n.signClear) << n.d;
        EXPECT_EQ(JS_IsNaNOrInfinite(n.d), n.nanOrInfinite) << n.d;
    }
    // A failed conversion and a throwing one abort a sort with their own codes.
    EXPECT_EQ(JS_SortAbortCode(1), -5);
    EXPECT_EQ(JS_SortAbortCode(2), -4);
    // 0 is a conversion that succeeded and 3 is a status with no abort code. Both answer 0, so the
    // sort goes on.
    EXPECT_EQ(JS_SortAbortCode(0), 0);
    EXPECT_EQ(JS_SortAbortCode(3), 0);
    // Digits of a radix: most significant first, at least one, none for a zero fraction.
    char text[64];
    // 35 is the last single digit in radix 36, "z", and 36 carries to 1 * 36 + 0, "10". 4294967296
    // is 16 to the 8th, a 1 and eight zeros, and does not fit in 32 bits, so the digits have to be
    // taken from the double.
    const struct {
        double integer;
        int radix;
        const char* digits;
    } integers[] = {{255, 16, "ff"}, {0, 2, "0"}, {35, 36, "z"}, {36, 36, "10"}, {4294967296.0, 16, "100000000"}};
    for (const auto& c : integers) {
        JS_RadixIntegerDigits(text, c.integer, c.radix);
        EXPECT_STREQ(text, c.digits) << c.integer;
    }
    // 0.5 * 2 is exactly 1, which gives the digit 1 and leaves no remainder, so the text ends
    // after one digit.
    JS_RadixFractionDigits(text, sizeof text, 0.5, 2);
    EXPECT_STREQ(text, "1");
    JS_RadixFractionDigits(text, sizeof text, 0.0, 2);
    EXPECT_STREQ(text, "");
    JS_RadixFractionDigits(text, sizeof text, 0.1, 3);  // never ends: stops within the buffer
    // 63 digits fill the 64 bytes up to the place kept for the terminating zero.
    EXPECT_EQ(std::strlen(text), sizeof text - 1);
}

TEST_F(CoreRules, ConversionsOfEachKind) {
    // The number texts sit on both sides of the change of notation: 0.000001 is written out while
    // 1e-7 takes an exponent, and 1e21 already has one. -0.0 loses its sign as text but keeps it
    // as a number. The int64 is below 2 to the 53rd, so its double is exact.
    const struct {
        RValue value;
        const char* text;
        double number;  // NaN: NaN
    } cases[] = {
        {JS_Undefined(), "undefined", NAN},
        {Null(), "null", 0},
        {Bool(true), "true", 1},
        {Bool(false), "false", 0},
        {Int32(7), "7", 7},
        {Int64(12345678901234), "12345678901234", 12345678901234.0},
        {Number(-0.0), "0", -0.0},
        {Number(1e21), "1e+21", 1e21},
        {Number(0.000001), "0.000001", 0.000001},
        {Number(1e-7), "1e-7", 1e-7},
        {Number(-INFINITY), "-Infinity", -INFINITY},
        {Number(NAN), "NaN", NAN},
        {Text(" 0x10 "), " 0x10 ", 16},
    };
    for (const auto& c : cases) {
        RValue value = c.value, s = JS_Unset(), n = JS_Unset();
        EXPECT_EQ(F_JS_ToString(&s, &value), 0);
        EXPECT_EQ(S(s), c.text);
        EXPECT_EQ(F_JS_ToNumber(&n, &value), 0) << c.text;
        // Int32, int64 and bool inputs must come out as a real too, so code after ToNumber can
        // read the real field without looking at the kind.
        EXPECT_EQ(JS_Kind(&n), VALUE_REAL) << c.text;
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(n.val)) << c.text;
        } else {
            EXPECT_EQ(n.val, c.number) << c.text;
            // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign; only the sign bit
            // tells the two apart.
            EXPECT_EQ(std::signbit(n.val), std::signbit(c.number)) << c.text;
        }
        RValue_Free(&value);
    }
    // A bool whose stored real is NaN is not 0: "true".
    RValue odd = Bool(false);
    // The text is chosen by comparing with 0, and NaN differs from 0. A test such as "greater than
    // one half" would give "false" here.
    odd.val = NAN;
    RValue s = JS_Unset();
    EXPECT_EQ(F_JS_ToString(&s, &odd), 0);
    EXPECT_EQ(S(s), "true");

    // A kind the runtime does not know: ToString names it, ToNumber leaves
    // the out value alone, ToPrimitive is the runner's error.
    RValue pointer = Pointer(), out = Number(99);
    s = JS_Unset();
    EXPECT_EQ(F_JS_ToString(&s, &pointer), 0);
    EXPECT_EQ(S(s), "[[unknown]]");
    // The status is 0 although nothing was converted, so the status alone does not tell a caller
    // that the out value is still its old one. The 99 set beforehand makes that visible.
    EXPECT_EQ(F_JS_ToNumber(&out, &pointer), 0);
    EXPECT_EQ(out.val, 99);
    ForgetReport();
    EXPECT_EQ(F_JS_ToPrimitive(&out, &pointer, 0), 1);
    EXPECT_THAT(LastError(), HasSubstr("unhandled type for F_JS_ToPrimitive"));
    ForgetReport();

    // Truncation goes towards zero, so -2.7 gives -2 and not -3. NaN becomes 0, while infinity and
    // the sign of -0.0 are kept. Text is converted to a number first: " 3.9 " is 3.9 and then 3.
    const struct {
        RValue value;
        double integer;
    } integers[] = {
        {Number(-2.7), -2}, {Number(NAN), 0}, {Number(INFINITY), INFINITY}, {Number(-0.0), -0.0},
        {Text(" 3.9 "), 3}, {JS_Undefined(), 0}, {Pointer(), 0},
    };
    for (const auto& c : integers) {
        RValue value = c.value;
        const double d = F_JS_ToInteger(&value);
        EXPECT_EQ(d, c.integer);
        EXPECT_EQ(std::signbit(d), std::signbit(c.integer)) << c.integer;
        RValue_Free(&value);
    }
}

// Native methods that throw, or note the order in which they ran.
std::string g_ran;

void ThrowingMethod(RValue*, CInstance*, CInstance*, int, RValue*) { JS_ThrowTypeError("from the method"); }
void TaggedValueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    // The tag is read from the object the method was called on, so one native function can serve
    // several objects and g_ran still shows whose turn it was.
    const RValue* tag = JS_FindOwnNode(JS_AsObject(self), "tag");
    g_ran += RValue_GetStringText(tag);
    RValue_SetReal(result, 1);
}

// ToString from a native builtin inside a script's try: both methods throw,
// the conversion answers 2 with the exception pending, and the script's
// catch receives the method's own error.
TEST_F(CoreRules, ToStringOfAnObjectWhoseMethodsThrowPassesTheThrowOn) {
    // These are static because the native function below is a lambda without captures, as a plain
    // function pointer requires, and it still has to hand its findings back to the test.
    static int status = -1;
    static bool pending = false;
    // Registered once per process, however often the test runs, since the function table would
    // otherwise grow with each run.
    static const int converter = [] {
        Function_Add("sotest_to_string_status", [](RValue*, CInstance*, CInstance*, int, RValue* args) {
            RValue out = JS_Unset();
            status = F_JS_ToString(&out, &args[0]);
            // Read before the native function returns: at this point the exception is still
            // pending, and the script's catch has not yet taken it.
            pending = JS_Unwinding();
            RValue_Free(&out);
        }, 1, false);
        // The function just added is the last in the table, so its index is the count less one.
        // This holds only while nothing else is added in between.
        return Function_Count() - 1;
    }();
    // The statics outlive a run of the test, so results of an earlier run must not be left to
    // satisfy the checks.
    status = -1, pending = false;
    ZZObjectBase* o = NewObject();
    o->AddObject("toString", Function(ThrowingMethod), 7);
    o->AddObject("valueOf", Function(ThrowingMethod), 7);
    SetGlobal(1, ObjectValue(o));
    // The script hooks its catch, then calls the converter by its index. Were the throw lost, the
    // script would go on and return "none". In the catch the exception object is stored in global
    // 2 and its message is fetched, which shows that it is the method's own error and not one made
    // by the conversion.
    const std::string code =
        "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
        "push.v global.#100001\ncall.i #" + std::to_string(converter) + " 1\npopz.v\n"
        "push.s \"none\"\nconv.s.v\nret.v\n"
        "catch:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
        "pop.v.v global.#100002\npush.s \"message\"\nconv.s.v\npush.v global.#100002\n"
        "call.i sotest_get 2\nret.v";
    EXPECT_EQ(TextOf(code), "from the method");
    // 2 means that a method threw; 1 is the answer when there is no primitive value to be had.
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(pending);
}

TEST_F(CoreRules, AbstractEqualityTable) {
    ZZObjectBase* o = NewObject();
    ZZObjectBase* other = NewObject();
    // null and undefined equal each other and nothing else here, not even 0 or false. A bool is
    // compared as a number: true == "1" becomes 1 == "1" and then 1 == 1. Integers and reals of
    // the same value are equal across kinds, and two objects only when they are the same one.
    const struct {
        const char* what;
        RValue x, y;
        bool equal;
    } cases[] = {
        {"null == undefined", Null(), JS_Undefined(), true},
        {"undefined == null", JS_Undefined(), Null(), true},
        {"null == null", Null(), Null(), true},
        {"null == 0", Null(), Number(0), false},
        {"undefined == 0", JS_Undefined(), Number(0), false},
        {"null == false", Null(), Bool(false), false},
        {"\"1\" == 1", Text("1"), Number(1), true},
        {"1 == \"1\"", Number(1), Text("1"), true},
        {"1 == \" 1 \"", Number(1), Text(" 1 "), true},
        {"0 == \"\"", Number(0), Text(""), true},
        {"true == 1", Bool(true), Number(1), true},
        {"1 == true", Number(1), Bool(true), true},
        {"true == \"1\"", Bool(true), Text("1"), true},
        {"false == \"0\"", Bool(false), Text("0"), true},
        {"true == true", Bool(true), Bool(true), true},
        {"true == false", Bool(true), Bool(false), false},
        {"int32 1 == real 1", Int32(1), Number(1), true},
        {"real 1 == int64 1", Number(1), Int64(1), true},
        {"int64 1 == int32 1", Int64(1), Int32(1), true},
        {"int32 1 == \"1\"", Int32(1), Text("1"), true},
        {"NaN == NaN", Number(NAN), Number(NAN), false},
        {"+0 == -0", Number(0.0), Number(-0.0), true},
        {"\"a\" == \"a\"", Text("a"), Text("a"), true},
        {"\"a\" == \"A\"", Text("a"), Text("A"), false},
        {"o == o", ObjectValue(o), ObjectValue(o), true},
        {"o == other", ObjectValue(o), ObjectValue(other), false},
        {"o == null", ObjectValue(o), Null(), false},
        {"undefined == o", JS_Undefined(), ObjectValue(o), false},
        {"pointer == pointer", Pointer(), Pointer(), false},
    };
    for (const auto& c : cases) {
        RValue x = c.x, y = c.y, out = JS_Unset();
        // The status tells whether the comparison could be made and the out value holds its
        // answer. Two pointers therefore give status 0 with the answer 0, not a failure.
        EXPECT_EQ(JS_AbstractEquals(&out, &x, &y), 0) << c.what;
        EXPECT_EQ(out.val, c.equal ? 1.0 : 0.0) << c.what;
        RValue_Free(&x);
        RValue_Free(&y);
    }
}

TEST_F(CoreRules, RelationalComparisonTable) {
    constexpr int kUndefined = -1;
    // Two strings are compared as text: in "10" < "9" the "1" comes before the "9", so it is true.
    // With a number on one side both become numbers, and 10 < 9 is false. A NaN on either side,
    // also one that comes from "x" or undefined, leaves the answer undefined.
    const struct {
        const char* what;
        RValue x, y;
        int less;  // 1, 0 or undefined
    } cases[] = {
        {"abc < abd", Text("abc"), Text("abd"), 1},
        {"ab < abc", Text("ab"), Text("abc"), 1},
        {"abc < ab", Text("abc"), Text("ab"), 0},
        {"ab < ab", Text("ab"), Text("ab"), 0},
        {"b < a", Text("b"), Text("a"), 0},
        {"'' < a", Text(""), Text("a"), 1},
        // By code point: U+00E9 < U+FFFF < U+1F600 (a surrogate pair in UTF-16 would come first).
        {"U+E9 < U+FFFF", Text("\xC3\xA9"), Text("\xEF\xBF\xBF"), 1},
        {"U+1F600 < U+FFFF", Text("\xF0\x9F\x98\x80"), Text("\xEF\xBF\xBF"), 0},
        {"U+FFFF < U+1F600", Text("\xEF\xBF\xBF"), Text("\xF0\x9F\x98\x80"), 1},
        {"\"10\" < \"9\"", Text("10"), Text("9"), 1},
        {"\"10\" < 9", Text("10"), Number(9), 0},
        {"1 < NaN", Number(1), Number(NAN), kUndefined},
        {"NaN < 1", Number(NAN), Number(1), kUndefined},
        {"1 < undefined", Number(1), JS_Undefined(), kUndefined},
        {"\"x\" < 1", Text("x"), Number(1), kUndefined},
        {"null < 1", Null(), Number(1), 1},
        {"false < true", Bool(false), Bool(true), 1},
        {"+0 < -0", Number(0.0), Number(-0.0), 0},
        {"-0 < +0", Number(-0.0), Number(0.0), 0},
        {"Infinity < Infinity", Number(INFINITY), Number(INFINITY), 0},
        {"-Infinity < -1e308", Number(-INFINITY), Number(-1e308), 1},
        {"1e308 < Infinity", Number(1e308), Number(INFINITY), 1},
        {"int32 1 < int64 2", Int32(1), Int64(2), 1},
    };
    for (const auto& c : cases) {
        // The flag chooses which side is converted first. For primitives that has no visible
        // effect, so both settings must give the same answer.
        for (bool leftFirst : {true, false}) {
            // 5 is none of the possible answers, so an out value that was not written cannot pass
            // for a result.
            RValue x = c.x, y = c.y, out = Number(5);
            EXPECT_EQ(JS_Compare(&out, &x, &y, leftFirst), 0) << c.what;
            if (c.less == kUndefined) {
                EXPECT_EQ(JS_Kind(&out), VALUE_UNDEFINED) << c.what;
            } else {
                EXPECT_EQ(JS_Kind(&out), VALUE_REAL) << c.what;
                EXPECT_EQ(out.val, double(c.less)) << c.what;
            }
        }
        // The values are freed once, after both passes of the inner loop have read them.
        RValue x = c.x, y = c.y;
        RValue_Free(&x);
        RValue_Free(&y);
    }
}

TEST_F(CoreRules, ComparisonConvertsInTheOrderAskedAndRefusesOtherKinds) {
    ZZObjectBase* a = NewObject();
    ZZObjectBase* b = NewObject();
    a->AddString("tag", "a", 7);
    b->AddString("tag", "b", 7);
    for (ZZObjectBase* o : {a, b}) o->AddObject("valueOf", Function(TaggedValueOf), 7);
    // With the flag set, a's valueOf runs before b's and g_ran reads "ab"; without it the order is
    // "ba". Swapping the conversions must not swap the operands: x stays on the left in both
    // cases.
    for (const auto& [leftFirst, order] : {std::pair{true, "ab"}, std::pair{false, "ba"}}) {
        g_ran.clear();
        RValue x = ObjectValue(a), y = ObjectValue(b), out = JS_Unset();
        EXPECT_EQ(JS_Compare(&out, &x, &y, leftFirst), 0);
        EXPECT_EQ(g_ran, order);
        // Both valueOf methods return 1, and 1 < 1 is false.
        EXPECT_EQ(out.val, 0);
    }
    // A runner pointer has no primitive: the runner's report (which ends
    // the run) and the failure code, on either side.
    for (bool pointerLeft : {true, false}) {
        // The out value starts as text so that the check for a real below proves that it is
        // overwritten even when the comparison fails.
        RValue x = pointerLeft ? Pointer() : Number(1), y = pointerLeft ? Number(1) : Pointer(), out = Text("was");
        // -1 is not a status the test expects, so the 1 below shows that JS_Compare did return
        // after its report.
        int status = -1;
        const std::string report = Thrown([&] { status = JS_Compare(&out, &x, &y, true); });
        EXPECT_EQ(status, 1) << pointerLeft;
        EXPECT_EQ(JS_Kind(&out), VALUE_REAL) << pointerLeft;
        EXPECT_THAT(report, HasSubstr("unhandled type for F_JS_ToPrimitive")) << pointerLeft;
    }
}

// Every operator that asks for a primitive asks the runtime, which reports
// a runner pointer as the kind it cannot convert.
TEST_F(CoreRules, OperatorsReportAKindWithoutAPrimitive) {
    SetGlobal(7, Pointer());
    // The right side of "in" is a real object, so the pointer on the left is the only operand that
    // can cause the report.
    SetGlobal(8, ObjectValue(NewObject()));
    // The operator is the set form's number times 256: 1792 is 7 for <, 2304 is 9 for <= and 2816
    // is 11 for in.
    const char* const codes[] = {
        "push.v global.#100007\npush.i 1\nconv.i.v\nadd.v.v 256\nret.v",       // +
        "push.i 1\nconv.i.v\npush.v global.#100007\nadd.v.v 256\nret.v",       // + on the right
        "push.v global.#100007\npush.i 1\nconv.i.v\nset.v.v 1792\nret.b",      // <
        "push.i 1\nconv.i.v\npush.v global.#100007\nset.v.v 2304\nret.b",      // <=
        "push.v global.#100007\npush.v global.#100008\nset.v.v 2816\nret.b",   // in
    };
    for (const char* code : codes) {
        // Cleared before each run, or the report of the operator before would satisfy the check
        // for one that reported nothing.
        ForgetReport();
        RValue r = RunText(code);
        EXPECT_THAT(LastError(), HasSubstr("unhandled type for F_JS_ToPrimitive")) << code;
        RValue_Free(&r);
    }
    ForgetReport();
}

TEST_F(CoreRules, ErrorClassesAndTheirPrototypes) {
    static const char* const kNames[] = {"Error",     "EvalError", "RangeError", "ReferenceError",
                                         "SyntaxError", "TypeError", "URIError"};
    // The order must match kNames and the runtime's errorPrototypes and errorConstructors, since
    // one index c is used for all four.
    static const BuiltinFunction kRoutines[] = {JS_Error_Construct,       JS_EvalError_Construct, JS_RangeError_Construct,
                                                JS_ReferenceError_Construct, JS_SyntaxError_Construct,
                                                JS_TypeError_Construct,   JS_URIError_Construct};
    const JS_Runtime& r = JS_Holders();
    std::vector<ZZObjectBase*> toStrings;
    for (int c = 0; c < 7; ++c) {
        ZZObjectBase* proto = r.errorPrototypes[c];
        ZZObjectBase* constructor = r.errorConstructors[c];
        ASSERT_TRUE(proto && constructor) << kNames[c];
        // Error's prototype inherits from Object.prototype, and the six others inherit directly
        // from Error's.
        EXPECT_EQ(JS_Prototype(proto), c == 0 ? r.objectPrototype : r.errorPrototypes[0]) << kNames[c];
        EXPECT_TRUE(JS_HasClass(proto, "Error")) << kNames[c];
        for (const char* name : {"[[Class]]", "name", "message", "toString", "constructor"}) {
            ASSERT_NE(Own(proto, name), nullptr) << kNames[c] << " " << name;
            EXPECT_EQ(Own(proto, name)->flags, 0u) << kNames[c] << " " << name;
        }
        EXPECT_STREQ(RValue_GetStringText(Own(proto, "name")), kNames[c]);
        EXPECT_STREQ(RValue_GetStringText(Own(proto, "message")), "");
        EXPECT_EQ(Own(proto, "constructor")->pObj, constructor);
        toStrings.push_back(Own(proto, "toString")->pObj);
        // The constructor: its routine called and constructed, its prototype in slot 0.
        EXPECT_EQ(Own(constructor, "[[Call_Cpp]]")->ptr, reinterpret_cast<void*>(kRoutines[c]));
        // Calling and constructing share one routine, so Error("m") and new Error("m") run the
        // same code.
        EXPECT_EQ(Own(constructor, "[[Construct]]")->ptr, reinterpret_cast<void*>(kRoutines[c]));
        EXPECT_EQ(JS_Prototype(constructor), r.functionPrototype);
        const RValue& slot0 = constructor->GetSlotRef(0);
        EXPECT_EQ(slot0.pObj, proto);
        EXPECT_EQ(slot0.flags, 6u);
        ASSERT_NE(JS_FindOwnNode(g_pGlobal, kNames[c]), nullptr);
        EXPECT_EQ(JS_FindOwnNode(g_pGlobal, kNames[c])->pObj, constructor);
        EXPECT_EQ(JS_FindOwnNode(g_pGlobal, kNames[c])->flags, 0u);

        // An error object of the class.
        RValue message = Text("m"), e = JS_Unset();
        kRoutines[c](&e, nullptr, nullptr, 1, &message);
        ASSERT_TRUE(JS_IsObject(&e));
        EXPECT_EQ(JS_Prototype(e.pObj), proto);
        EXPECT_TRUE(JS_HasClass(e.pObj, "Error"));
        EXPECT_STREQ(RValue_GetStringText(Own(e.pObj, "message")), "m");
        EXPECT_STREQ(RValue_GetStringText(Own(e.pObj, "name")), kNames[c]);
        EXPECT_EQ(Own(e.pObj, "message")->flags, 0u);
        EXPECT_EQ(Own(e.pObj, "name")->flags, 0u);
        // Slot 0 of an error object holds a further object, whose "constructor" points back to the
        // error. It is not the error's prototype: that is the class's shared one, checked above,
        // while this object inherits from Object.prototype.
        const RValue& own0 = e.pObj->GetSlotRef(0);
        ASSERT_EQ(JS_Kind(&own0), VALUE_OBJECT);
        EXPECT_EQ(own0.flags, 6u);
        EXPECT_EQ(Own(own0.pObj, "constructor")->pObj, e.pObj);
        EXPECT_EQ(Own(own0.pObj, "constructor")->flags, 6u);
        EXPECT_EQ(JS_Prototype(own0.pObj), r.objectPrototype);
        EXPECT_EQ(S(Invoke(proto, "toString", e.pObj, {})), std::string(kNames[c]) + ": m");
        RValue_Free(&message);
        RValue_Free(&e);
    }
    // Each prototype has a toString of its own.
    for (size_t i = 0; i < toStrings.size(); ++i) {
        for (size_t j = i + 1; j < toStrings.size(); ++j) EXPECT_NE(toStrings[i], toStrings[j]);
    }
}

TEST_F(CoreRules, ErrorMessagesAndTheirTexts) {
    ZZObjectBase* proto = JS_Holders().errorPrototypes[0];
    // An object as the message: a string without text, read as empty.
    RValue o = ObjectValue(NewObject()), e = JS_Unset();
    JS_Error_Construct(&e, nullptr, nullptr, 1, &o);
    const RValue* message = JS_FindOwnNode(e.pObj, "message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(JS_Kind(message), VALUE_STRING);
    // With an empty message the text is the name alone, without the colon and blank that "Error:
    // m" would have.
    EXPECT_EQ(S(Invoke(proto, "toString", e.pObj, {})), "Error");
    RValue_Free(&e);
    // Without an argument the message is the empty text.
    JS_TypeError_Construct(&e, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(RValue_GetStringText(JS_FindOwnNode(e.pObj, "message")), "");
    // Error's own toString is run on a TypeError, so the name has to come from the object and not
    // from the prototype the method was taken from.
    EXPECT_EQ(S(Invoke(proto, "toString", e.pObj, {})), "TypeError");
    RValue_Free(&e);
    // A message of any other kind is the string getter's argument error.
    ForgetReport();
    RValue five = Number(5);
    JS_RangeError_Construct(&e, nullptr, nullptr, 1, &five);
    EXPECT_THAT(LastError(), HasSubstr("argument 1 incorrect type (0) expecting a String (ZZGS)"));
    ForgetReport();
    RValue_Free(&e);
    // A name that is missing along the whole chain reads as undefined.
    ZZObjectBase* bare = NewObject();
    // The class must be the object's own to get past the check in toString. The prototype is then
    // cut off, so no inherited name can be found.
    bare->AddString("[[Class]]", "Error", 0);
    bare->AddString("message", "m", 0);
    JS_SetPrototype(bare, nullptr);
    EXPECT_EQ(S(Invoke(proto, "toString", bare, {})), "undefined: m");
    // Not an error, by its own class only: "NoMessage", the result left alone.
    ZZObjectBase* derived = NewObject();
    // Error's prototype has the class "Error", but inheriting it is not enough: the object has no
    // class entry of its own and is refused just like the plain object below.
    JS_SetPrototype(derived, proto);
    EXPECT_THAT(Report(Member(proto, "toString"), derived, {}), HasSubstr("TypeError: NoMessage"));
    EXPECT_THAT(Report(Member(proto, "toString"), NewObject(), {}), HasSubstr("TypeError: NoMessage"));
}

}  // namespace
}  // namespace sotest
