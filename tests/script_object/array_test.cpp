// Array objects: the constructor, Array.prototype's members and their
// messages, the sort, and callbacks that change the array they walk.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "script_object/standard_objects.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

class ArrayObjects : public StandardObjects {
protected:
    static ZZObjectBase* Proto() { return JS_Holders().arrayPrototype; }
    static std::string Run(ZZObjectBase* self, const char* member, std::vector<RValue> args) {
        RValue r = Invoke(Proto(), member, self, std::move(args));
        std::string out = JS_IsObject(&r) && JS_HasClass(r.pObj, "Array") ? Items(r) : TextOfValue(r);
        RValue_Free(&r);
        return out;
    }
};

// Comparators and callbacks.
void Subtract(RValue* result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(result, args[0].val - args[1].val); }
void Quarter(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(result, (args[0].val - args[1].val) / 4);
}
void Sum(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // (accumulator, value, k, array): the array comes fourth.
    RValue_SetReal(result, argc == 4 && JS_IsObject(&args[3]) ? args[0].val + args[1].val : NAN);
}
void IsOdd(RValue* result, CInstance*, CInstance*, int, RValue* args) { JS_SetBool(result, std::fmod(args[0].val, 2) != 0); }
void Twice(RValue* result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(result, args[0].val * 2); }

TEST_F(ArrayObjects, ConstructorFormsAndItsRangeErrors) {
    ZZObjectBase* array = GlobalObject("Array");
    RValue three = Call(array, nullptr, {Number(3)});
    EXPECT_EQ(Items(three), "<hole>|<hole>|<hole>");
    RValue text = Call(array, nullptr, {Text("3")});
    EXPECT_EQ(Items(text), "3");
    EXPECT_EQ(JS_Kind(&JS_Element(JS_ElementStore(text.pObj), 0)), VALUE_STRING);
    RValue two = Call(array, nullptr, {Number(1), Text("b")});
    EXPECT_EQ(Items(two), "1|b");
    for (double bad : {3.5, -1.0, double(NAN), 4294967296.0}) {
        EXPECT_THAT(Report(array, nullptr, {Number(bad)}), HasSubstr("RangeError: NoMessage")) << bad;
    }
    RValue isArray = Invoke(array, "isArray", nullptr, {three});
    EXPECT_EQ(JS_Kind(&isArray), VALUE_BOOL);
    EXPECT_TRUE(JS_ToBoolean(&isArray));
    RValue no = Invoke(array, "isArray", nullptr, {});
    EXPECT_FALSE(JS_ToBoolean(&no));
}

// A length the store cannot hold is refused before anything is allocated.
TEST_F(ArrayObjects, HugeLengthsThrowTheStoresRangeErrorInsteadOfAllocating) {
    ZZObjectBase* array = GlobalObject("Array");
    EXPECT_THAT(Report(array, nullptr, {Number(4294967295.0)}), HasSubstr("RangeError: Unable to resize array"));
    EXPECT_THAT(Report(array, nullptr, {Number(300000000.0)}), HasSubstr("RangeError: Unable to resize array"));
    ZZObjectBase* a = Numbers({1, 2});
    RValue huge = Number(4294967295.0);
    EXPECT_THAT(Thrown([&] { JS_Put(a, &huge, "length", false); }), HasSubstr("RangeError: Unable to resize array"));
    EXPECT_EQ(ElementCount(a), 2);
}

TEST_F(ArrayObjects, SortOrdersTextsByDefaultAndOnlyTheComparatorsSignCounts) {
    EXPECT_EQ(Run(Numbers({10, 9, 1}), "sort", {}), "1|10|9");
    EXPECT_EQ(Run(Numbers({3, 1, 2}), "sort", {}), "1|2|3");
    EXPECT_EQ(Run(ArrayOf({JS_Undefined(), Text("b"), Text("a")}), "sort", {}), "a|b|undefined");
    EXPECT_EQ(Run(Numbers({3, 1, 2}), "sort", {ObjectValue(Function(Subtract))}), "1|2|3");
    // 0.25 and -0.25 truncate to zero: every pair counts as equal, and the
    // pivot swap is all that moves.
    EXPECT_EQ(Run(Numbers({3, 1, 2}), "sort", {ObjectValue(Function(Quarter))}), "1|3|2");
    EXPECT_THAT(Report(Member(Proto(), "sort"), Numbers({1}), {Number(1)}),
                HasSubstr("TypeError: Could not call comparison function from Array.prototype.sort"));
}

int g_compared = 0;
void CountedTie(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_compared;
    RValue_SetReal(result, 0);
}
void CountedSubtract(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    ++g_compared;
    RValue_SetReal(result, args[0].val - args[1].val);
}
int g_texts = 0;
void CountedText(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_texts;
    RValue_SetString(result, "same");
}

// Values that tie cost the sort linear work, whoever compares them; values
// with many ties and distinct values still come out in order.
TEST_F(ArrayObjects, TiesCostTheSortLinearWork) {
    constexpr int n = 2000;
    std::vector<RValue> values;
    for (int i = 0; i < n; ++i) values.push_back(Number(i % 7));
    const auto sorted = [&](std::vector<RValue> v, std::vector<RValue> args) {
        RValue r = Invoke(Proto(), "sort", ArrayOf(std::move(v)), std::move(args));
        std::string items = Items(r);
        RValue_Free(&r);
        return items;
    };
    g_compared = 0;
    sorted(std::vector<RValue>(n, Number(5)), {ObjectValue(Function(CountedTie))});
    EXPECT_LT(g_compared, 2 * n) << "a comparator that answers 0";
    // Equal objects: the default order asks each for its text at every comparison.
    ZZObjectBase* same = NewObject();
    RValue text = ObjectValue(Function(CountedText));
    JS_DefineOwnProperty(same, "toString", &text, false);
    g_texts = 0;
    EXPECT_EQ(sorted(std::vector<RValue>(n, ObjectValue(same)), {}).substr(0, 10), "same|same|");
    EXPECT_LT(g_texts, 4 * n) << "equal texts";
    g_compared = 0;
    std::vector<int> order;
    for (int i = 0; i < n; ++i) order.push_back(i % 7);
    std::sort(order.begin(), order.end());
    std::string expected;
    for (int i = 0; i < n; ++i) expected += (i ? "|" : "") + std::to_string(order[size_t(i)]);
    EXPECT_EQ(sorted(values, {ObjectValue(Function(CountedSubtract))}), expected);
    EXPECT_LT(g_compared, 8 * n) << "seven keys, many ties";
    EXPECT_EQ(sorted(values, {}), expected);
    EXPECT_EQ(Run(Numbers({5, 3, 9, 1, 7, 2, 8}), "sort", {ObjectValue(Function(Subtract))}), "1|2|3|5|7|8|9");
    EXPECT_EQ(Run(ArrayOf({Text("b"), JS_Undefined(), Text("a"), JS_Undefined(), Text("b")}), "sort", {}),
              "a|b|b|undefined|undefined");
}

// A comparator that counts its calls and throws once they pass a bound, so
// that a sort gone quadratic ends at the bound rather than after minutes.
int64_t g_comparisons = 0, g_comparisonBound = 0;
bool Counted() {
    if (++g_comparisons <= g_comparisonBound) return true;
    JS_ThrowTypeError("the comparator was called past its bound");
    return false;
}
void BoundedSubtract(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (Counted()) RValue_SetReal(result, args[0].val - args[1].val);
}
// Numbers in the order of their decimal texts, as the default order has them.
void BoundedTextOrder(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (!Counted()) return;
    const std::string a = std::to_string(int64_t(args[0].val)), b = std::to_string(int64_t(args[1].val));
    RValue_SetReal(result, a < b ? -1 : a > b ? 1 : 0);
}

// An adversary for any choice of pivots (values 0 .. n - 1 by index): every
// value starts as "gas", above all others; when two gas values meet, one
// is frozen below the rest, the one most likely the pivot. Its answers
// stay those of one total order, the frozen values' order (gas last).
std::vector<int64_t> g_adversary;
int64_t g_frozen = 0, g_candidate = 0;
void StartAdversary(int count) {
    g_adversary.assign(size_t(count), count);
    g_frozen = g_candidate = 0;
}
void BoundedAdversary(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (!Counted()) return;
    const int64_t gas = int64_t(g_adversary.size());
    int64_t& x = g_adversary[size_t(args[0].val)];
    int64_t& y = g_adversary[size_t(args[1].val)];
    if (x == gas && y == gas) (int64_t(args[0].val) == g_candidate ? x : y) = g_frozen++;
    if (x == gas) g_candidate = int64_t(args[0].val);
    else if (y == gas) g_candidate = int64_t(args[1].val);
    RValue_SetReal(result, double(x - y));
}

// Every order of values costs the sort O(n log n) comparisons: no input of
// distinct keys falls to the quadratic case of a single fixed pivot (the
// middle value of numbers rising then falling, or of ascending numbers
// compared as texts, where the middle one's text sorts near the start),
// nor does a comparator that answers to defeat whatever pivots it picks.
// The default order (no comparator) is counted by the sort itself.
TEST_F(ArrayObjects, EveryOrderOfValuesSortsInNLogNComparisons) {
    constexpr int n = 100000;
    const auto organPipe = [](int i, int count) { return double(std::min(i, count - i)); };
    uint32_t seed = 12345;
    const auto random = [&seed](int, int) {
        seed = seed * 1103515245u + 12345u;
        return double(seed >> 8);
    };
    const struct {
        const char* name;
        int count;
        std::function<double(int, int)> value;
        BuiltinFunction comparator;
    } cases[] = {
        {"ascending", n, [](int i, int) { return double(i); }, BoundedSubtract},
        {"descending", n, [](int i, int count) { return double(count - i); }, BoundedSubtract},
        {"organ pipe", n, organPipe, BoundedSubtract},
        {"all equal", n, [](int, int) { return 7.0; }, BoundedSubtract},
        {"random", n, random, BoundedSubtract},
        {"ascending as texts", 2 * n, [](int i, int) { return double(i); }, BoundedTextOrder},
        {"against an adversary", n, [](int i, int) { return double(i); }, BoundedAdversary},
        {"ascending in the default order", 2 * n, [](int i, int) { return double(i); }, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<RValue> values;
        std::vector<double> expected;
        for (int i = 0; i < c.count; ++i) {
            values.push_back(Number(c.value(i, c.count)));
            expected.push_back(values.back().val);
        }
        ZZObjectBase* array = ArrayOf(values);
        StartAdversary(c.count);
        g_comparisons = 0;
        g_comparisonBound = int64_t(4 * c.count * std::log2(double(c.count)));
        const uint64_t before = g_JS_SortComparisons;
        RValue r = c.comparator ? Invoke(Proto(), "sort", array, {ObjectValue(Function(c.comparator))})
                                : Invoke(Proto(), "sort", array, {});
        if (!c.comparator) g_comparisons = int64_t(g_JS_SortComparisons - before);
        EXPECT_FALSE(JS_Unwinding()) << c.name << ": " << g_comparisons << " calls, bound " << g_comparisonBound;
        VM_TryReset();
        ForgetReport();
        EXPECT_LE(g_comparisons, g_comparisonBound) << c.name;
        // No sort orders n values in fewer than n - 1 comparisons.
        EXPECT_GE(g_comparisons, c.count - 1) << c.name;
        if (c.comparator == BoundedAdversary) {
            // In the order the adversary's answers made.
            std::sort(expected.begin(), expected.end(),
                      [](double a, double b) { return g_adversary[size_t(a)] < g_adversary[size_t(b)]; });
            for (double& e : expected) e = double(g_adversary[size_t(e)]);
        } else if (c.comparator == BoundedTextOrder || !c.comparator) {
            std::sort(expected.begin(), expected.end(), [](double a, double b) {
                return std::to_string(int64_t(a)) < std::to_string(int64_t(b));
            });
        } else {
            std::sort(expected.begin(), expected.end());
        }
        ZZObjectBase* store = JS_ElementStore(array);
        ASSERT_EQ(JS_ElementCount(store), c.count) << c.name;
        int misplaced = 0;
        for (int i = 0; i < c.count; ++i) {
            const double got = JS_Element(store, i).val;
            misplaced += (c.comparator == BoundedAdversary ? double(g_adversary[size_t(got)]) : got) != expected[size_t(i)];
        }
        EXPECT_EQ(misplaced, 0) << c.name;
        RValue_Free(&r);
    }
}

// Keys through the interpreter: an index key (a whole number below 2^32 - 1,
// or its own decimal text) names an element; every other key names the
// property its text names, read, written and deleted alike.
TEST_F(ArrayObjects, OnlyIndexKeysNameElements) {
    ZZObjectBase* a = Numbers({10, 20, 30});
    SetGlobal(1, ObjectValue(a));
    const auto key = [](const std::string& k) {
        return k[0] == '"' ? "push.s " + k + "\nconv.s.v\n" : "push.d " + k + "\nconv.d.v\n";
    };
    const auto read = [&](const std::string& k) {
        RValue r = RunText(key(k) + "push.v global.#100001\npush.v -10.#0\nret.v");
        std::string text = TextOfValue(r);
        RValue_Free(&r);
        return text;
    };
    const auto write = [&](const std::string& k, int value) {
        RValue r = RunText("push.d " + std::to_string(value) + "\nconv.d.v\n" + key(k) +
                           "push.v global.#100001\npop.v.v -10.#0\npush.d 0\nret.d");
        RValue_Free(&r);
    };
    const auto erase = [&](const std::string& k) {
        RValue r = RunText(key(k) + "push.v global.#100001\npop.v.del -10.#0\nret.v");
        RValue_Free(&r);
    };
    EXPECT_EQ(read("\"length\""), "3");
    EXPECT_EQ(read("\"1\""), "20");
    EXPECT_EQ(read("1"), "20");
    EXPECT_EQ(read("-0"), "10");
    const std::vector<std::pair<std::string, int>> named = {
        {"\"\"", 1}, {"\"01\"", 2}, {"\"-1\"", 3}, {"\"1.5\"", 4}, {"\"NaN\"", 5}, {"\"foo\"", 6},
        {"\"4294967295\"", 7}, {"\"4294967296\"", 8}, {"\"+1\"", 9}};
    for (const auto& [k, value] : named) {
        EXPECT_EQ(read(k), "undefined") << k;
        write(k, value);
        EXPECT_EQ(read(k), std::to_string(value)) << k;
    }
    EXPECT_EQ(read("1.5"), "4") << "a number key names the property of its text";
    EXPECT_EQ(read("4294967295"), "7");
    write("1.5", 11);
    EXPECT_EQ(read("\"1.5\""), "11");
    EXPECT_EQ(read("2147483648"), "undefined") << "no index wraps to another element";
    EXPECT_EQ(Items(ObjectValue(a)), "10|20|30");
    erase("\"01\"");
    EXPECT_EQ(read("\"01\""), "undefined");
    EXPECT_EQ(read("1"), "20");
    erase("\"1\"");
    EXPECT_EQ(Items(ObjectValue(a)), "10|undefined|30");
    write("\"2\"", 33);
    EXPECT_EQ(Items(ObjectValue(a)), "10|undefined|33");
    // An arguments object names its elements the same way: script 0, called
    // with (7, 8), reads its arguments object (local 0) under "01" into
    // global 2 and answers what it holds under "1".
    Script("push.s \"01\"\nconv.s.v\npush.v local.#100000\npush.v -10.#0\npop.v.v global.#100002\n"
           "push.s \"1\"\nconv.s.v\npush.v local.#100000\npush.v -10.#0\nret.v",
           "qbl_Script_arguments");
    RValue r = RunText(Ids("push.i 8\nconv.i.v\npush.i 7\nconv.i.v\npush.v global.#100001\npush.i 100000\nconv.i.v\n"
                           "call.i @@script_ref@@ 1\ncallv 2\nret.v"));
    EXPECT_EQ(TextOfValue(r), "8");
    EXPECT_EQ(TextOfValue(Global(2)), "undefined");
    RValue_Free(&r);
}

ZZObjectBase* g_grown = nullptr;
int g_calls = 0;

// Grows the array being sorted at the first comparison, moving its slots.
void GrowingComparator(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (g_calls++ == 0) {
        for (int i = 0; i < 100; ++i) JS_ArrayStore_Set(JS_ElementStore(g_grown), uint64_t(JS_ElementCount(JS_ElementStore(g_grown))), &args[0]);
    }
    RValue_SetReal(result, args[0].val - args[1].val);
}

// Empties the array being sorted.
void EmptyingComparator(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    RValue zero = JS_Unset();
    RValue_SetReal(&zero, 0);
    JS_Put(g_grown, &zero, "length", false);
    RValue_SetReal(result, args[0].val - args[1].val);
}

TEST_F(ArrayObjects, AComparatorThatGrowsOrEmptiesTheArraySortsAHeldCopy) {
    g_grown = Numbers({3, 1, 2});
    g_calls = 0;
    RValue r = Invoke(Proto(), "sort", g_grown, {ObjectValue(Function(GrowingComparator))});
    ASSERT_EQ(ElementCount(g_grown), 103);
    EXPECT_EQ(Items(r).substr(0, 5), "1|2|3");
    g_grown = Numbers({3, 1, 2});
    r = Invoke(Proto(), "sort", g_grown, {ObjectValue(Function(EmptyingComparator))});
    EXPECT_EQ(Items(r), "1|2|3");
}

ZZObjectBase* g_walked = nullptr;

// Shortens the walked array to nothing at its first call and counts the calls.
void Shortening(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_calls;
    RValue zero = JS_Unset();
    RValue_SetReal(&zero, 0);
    JS_Put(g_walked, &zero, "length", false);
    RValue_SetReal(result, 1);
}

TEST_F(ArrayObjects, CallbacksThatShortenTheArrayEndTheWalk) {
    for (const char* member : {"forEach", "map", "filter", "every", "some", "reduce", "reduceRight"}) {
        g_walked = Numbers({1, 2, 3, 4, 5, 6, 7, 8});
        g_calls = 0;
        std::vector<RValue> args = {ObjectValue(Function(Shortening))};
        if (std::string(member).rfind("reduce", 0) == 0) args.push_back(Number(0));
        RValue r = Invoke(Proto(), member, g_walked, args);
        RValue_Free(&r);
        EXPECT_EQ(g_calls, 1) << member;
    }
}

TEST_F(ArrayObjects, JoinDropsTheSeparatorAfterAbsentElements) {
    RValue holes = Call(GlobalObject("Array"), nullptr, {Number(3)});
    EXPECT_EQ(Run(holes.pObj, "join", {}), "");
    EXPECT_EQ(Run(ArrayOf({Number(1), RValue{{0.0}, 0, VALUE_NULL}, Number(3)}), "join", {Text("-")}), "1--3");
    EXPECT_EQ(Run(Numbers({1, 2}), "join", {}), "1,2");
    EXPECT_EQ(Run(Numbers({1, 2}), "join", {JS_Undefined()}), "1undefined2");
    EXPECT_EQ(Run(Numbers({1, 2}), "toString", {}), "1,2");
}

TEST_F(ArrayObjects, ConcatSpreadsArraysAndTurnsOtherValuesIntoText) {
    RValue r = Invoke(Proto(), "concat", Numbers({1, 2}), {Number(3), ObjectValue(Numbers({4}))});
    ZZObjectBase* store = JS_ElementStore(r.pObj);
    ASSERT_EQ(JS_ElementCount(store), 4);
    const uint32_t kinds[] = {VALUE_REAL, VALUE_REAL, VALUE_STRING, VALUE_REAL};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(JS_Kind(&JS_Element(store, i)), kinds[i]) << i;
    EXPECT_EQ(Items(r), "1|2|3|4");
}

TEST_F(ArrayObjects, SearchesUseSameValueAndTheirStarts) {
    ZZObjectBase* a = Numbers({NAN, 1, 2, 1});
    const struct {
        const char* member;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"indexOf", {NAN}, -1}, {"indexOf", {1}, 1},         {"indexOf", {1, 2}, 3}, {"indexOf", {1, -1}, -1},
        {"lastIndexOf", {1}, 3}, {"lastIndexOf", {1, 99}, 3}, {"lastIndexOf", {1, 2}, 1}, {"lastIndexOf", {2, -1}, -1},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Number(d));
        EXPECT_EQ(RealOf(Invoke(Proto(), c.member, a, args)), c.expected) << c.member << " " << c.args[0];
    }
}

TEST_F(ArrayObjects, IterationAndReduction) {
    RValue r = Invoke(Proto(), "reduce", Numbers({}), {ObjectValue(Function(Sum))});
    EXPECT_EQ(JS_Kind(&r), VALUE_UNDEFINED);
    EXPECT_EQ(RealOf(Invoke(Proto(), "reduce", Numbers({1, 2, 3}), {ObjectValue(Function(Sum))})), 6);
    EXPECT_EQ(RealOf(Invoke(Proto(), "reduceRight", Numbers({1, 2, 3}), {ObjectValue(Function(Sum)), Number(10)})), 16);
    RValue every = Invoke(Proto(), "every", Numbers({}), {ObjectValue(Function(IsOdd))});
    RValue some = Invoke(Proto(), "some", Numbers({}), {ObjectValue(Function(IsOdd))});
    EXPECT_TRUE(JS_ToBoolean(&every));
    EXPECT_FALSE(JS_ToBoolean(&some));
    EXPECT_EQ(Run(Numbers({1, 2, 3}), "filter", {ObjectValue(Function(IsOdd))}), "1|3");
    ZZObjectBase* holey = ArrayOf({Number(1), JS_Unset(), Number(3)});
    EXPECT_EQ(Run(holey, "map", {ObjectValue(Function(Twice))}), "2|<hole>|6");
    EXPECT_THAT(Report(Member(Proto(), "forEach"), Numbers({1}), {Number(1)}),
                HasSubstr("TypeError: Could not call comparison function from Array.prototype.forEach"));
}

TEST_F(ArrayObjects, GenericMembersMoveElementsThroughTheirNames) {
    ZZObjectBase* a = Numbers({1, 2, 3});
    EXPECT_EQ(RealOf(Invoke(Proto(), "push", a, {Number(4), Number(5)})), 5);
    EXPECT_EQ(RealOf(Invoke(Proto(), "pop", a, {})), 5);
    EXPECT_EQ(RealOf(Invoke(Proto(), "shift", a, {})), 1);
    EXPECT_EQ(Items(ObjectValue(a)), "2|3|4");
    EXPECT_EQ(RealOf(Invoke(Proto(), "unshift", a, {Number(0), Number(1)})), 5);
    EXPECT_EQ(Items(ObjectValue(a)), "0|1|2|3|4");
    EXPECT_EQ(Run(a, "slice", {Number(1), Number(-1)}), "1|2|3");
    EXPECT_EQ(Run(a, "splice", {Number(1), Number(2), Text("x")}), "1|2");
    EXPECT_EQ(Items(ObjectValue(a)), "0|x|3|4");
    EXPECT_EQ(Run(a, "reverse", {}), "4|3|x|0");
    EXPECT_EQ(Run(a, "splice", {Number(1), Number(0), Text("y"), Text("z")}), "");
    EXPECT_EQ(Items(ObjectValue(a)), "4|y|z|3|x|0");
}

}  // namespace
}  // namespace sotest
