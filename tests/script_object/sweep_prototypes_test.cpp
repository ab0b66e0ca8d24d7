// The standard objects' members that the other tests leave: Object's
// prototype walk, toLocaleString and isExtensible, new of a script function,
// Math and Date with a throwing conversion, arrays frozen and resized, and
// the iteration members' early ends.
#include <gmock/gmock.h>

#include <cmath>

#include "script_object/standard_objects.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

double g_setTo = 0;

class Sweep : public StandardObjects {
protected:
    static ZZObjectBase* ArrayProto() { return JS_Holders().arrayPrototype; }
    // An object whose valueOf throws a TypeError "thrown".
    static ZZObjectBase* Throwing() {
        ZZObjectBase* o = NewObject();
        o->AddObject("valueOf",
                     JS_NewNativeFunctionObject([](RValue*, CInstance*, CInstance*, int, RValue*) {
                         JS_ThrowTypeError("thrown");
                     }, 0, false),
                     6);
        return o;
    }
    // An object with no primitive value: valueOf and toString both give objects.
    static ZZObjectBase* NoPrimitive() {
        ZZObjectBase* o = NewObject();
        const BuiltinFunction giveObject = [](RValue* r, CInstance*, CInstance*, int, RValue*) { JS_NewPlainObject(r); };
        for (const char* name : {"valueOf", "toString"}) {
            o->AddObject(name, JS_NewNativeFunctionObject(giveObject, 0, false), 6);
        }
        return o;
    }
};

// Freezing or sealing an Array or Arguments object restricts its elements
// in their slots; no named property appears beside them.
TEST_F(Sweep, FreezeAndSealReachTheElements) {
    ZZObjectBase* object = GlobalObject("Object");
    const auto test = [&](const char* member, ZZObjectBase* o) {
        RValue r = Call(Member(object, member), nullptr, {ObjectValue(o)});
        return JS_ToBoolean(&r);
    };
    ZZObjectBase* a = Numbers({1, 2});
    Call(Member(object, "freeze"), nullptr, {ObjectValue(a)});
    EXPECT_TRUE(test("isFrozen", a));
    EXPECT_TRUE(test("isSealed", a));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(JS_Element(JS_ElementStore(a), i).flags, 1u) << i;
    EXPECT_EQ(JS_FindOwnNode(a, "0"), nullptr);
    RValue nine = Number(9);
    EXPECT_THAT(Thrown([&] { JS_Put(a, &nine, "0", true); }), HasSubstr("TypeError: NoMessage"));
    JS_Put(a, &nine, "1", false);
    SetGlobal(1, ObjectValue(a));
    RValue written = RunText("push.d 9\nconv.d.v\npush.d 0\nconv.d.v\npush.v global.#100001\npop.v.v -10.#0\n"
                             "push.d 0\nret.d");
    RValue_Free(&written);
    EXPECT_EQ(Items(ObjectValue(a)), "1|2");
    // Nor do the length, delete, pop, push, sort or unshift change it.
    RValue zero = Number(0);
    JS_Put(a, &zero, "length", false);
    RValue out = JS_Unset();
    JS_Delete(a, &out, "1", false);
    EXPECT_FALSE(JS_ToBoolean(&out));
    EXPECT_THAT(Thrown([&] { JS_Delete(a, &out, "1", true); }),
                HasSubstr("TypeError: Trying to delete a non-configurable variable in a strict mode script."));
    EXPECT_EQ(RealOf(Invoke(ArrayProto(), "pop", a, {})), 2);
    Invoke(ArrayProto(), "push", a, {Number(3)});
    EXPECT_THAT(Report(Member(ArrayProto(), "sort"), a, {}), HasSubstr("TypeError: NoMessage"));
    EXPECT_THAT(Report(Member(ArrayProto(), "unshift"), a, {Number(0)}), HasSubstr("TypeError: NoMessage"));
    EXPECT_EQ(Items(ObjectValue(a)), "1|2");
    // What the members copy out of it is a new, writable array.
    for (const char* member : {"concat", "slice", "filter"}) {
        std::vector<RValue> args;
        if (std::string(member) == "filter") {
            args.push_back(ObjectValue(Function([](RValue* r, CInstance*, CInstance*, int, RValue*) { JS_SetBool(r, true); })));
        }
        RValue copy = Invoke(ArrayProto(), member, a, args);
        ASSERT_TRUE(JS_IsObject(&copy)) << member;
        EXPECT_EQ(JS_Element(JS_ElementStore(copy.pObj), 0).flags, 7u) << member;
        JS_Put(copy.pObj, &nine, "0", true);
        EXPECT_EQ(Items(copy), "9|2") << member;
        RValue_Free(&copy);
    }
    // Seal keeps them writable.
    ZZObjectBase* s = Numbers({1, 2});
    Call(Member(object, "seal"), nullptr, {ObjectValue(s)});
    EXPECT_EQ(JS_Element(JS_ElementStore(s), 0).flags, 5u);
    EXPECT_TRUE(test("isSealed", s));
    EXPECT_FALSE(test("isFrozen", s));
    JS_Put(s, &nine, "0", true);
    EXPECT_EQ(Items(ObjectValue(s)), "9|2");
    // A sealed array's length may grow, but no element is deleted by it.
    JS_Put(s, &zero, "length", false);
    EXPECT_EQ(Items(ObjectValue(s)), "9|2");
    Invoke(ArrayProto(), "sort", s, {});
    EXPECT_EQ(Items(ObjectValue(s)), "2|9");
    RValue three = Number(3);
    JS_Put(s, &three, "length", false);
    EXPECT_EQ(Items(ObjectValue(s)), "2|9|undefined");
    // Elements defined without "configurable" stop a shorter length above them.
    ZZObjectBase* d = Numbers({1, 2, 3, 4});
    RValue fixed = Number(2);
    fixed.flags = JS_WRITABLE | JS_ENUMERABLE;
    JS_DefineOwnProperty(d, "1", &fixed, false);
    JS_Put(d, &zero, "length", false);
    EXPECT_EQ(Items(ObjectValue(d)), "1|2");
    // An arguments object holds its elements in a store too.
    RValue arguments = JS_Unset();
    RValue values[] = {Number(7), Number(8)};
    JS_CreateArgumentsObject(&arguments, Function([](RValue*, CInstance*, CInstance*, int, RValue*) {}), 2, values,
                             true);
    Call(Member(object, "freeze"), nullptr, {arguments});
    EXPECT_TRUE(test("isFrozen", arguments.pObj));
    EXPECT_EQ(JS_Element(JS_ElementStore(arguments.pObj), 1).flags, 1u);
}

// Object.defineProperty of an element refuses what it refuses for a
// property of the same attribute word: a frozen element keeps its value
// and attributes (an equal value is taken), a sealed one may change its
// value but not become configurable, and an array no longer extensible
// gains no element; each refusal is a TypeError and leaves the array as it
// was. An element still configurable takes any definition.
TEST_F(Sweep, DefinitionsOfElementsKeepToTheirAttributes) {
    ZZObjectBase* object = GlobalObject("Object");
    const BuiltinFunction answers42 = [](RValue* r, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(r, 42); };
    // A descriptor object of the (name, value) pairs; "get" takes a getter answering 42.
    const auto descriptor = [&](std::vector<std::pair<const char*, double>> fields) {
        ZZObjectBase* d = NewObject();
        for (const auto& [name, value] : fields) {
            RValue v = std::string(name) == "get" ? ObjectValue(Function(answers42)) : Number(value);
            v.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
            JS_DefineOwnProperty(d, name, &v, false);
        }
        return d;
    };
    const struct {
        const char* restriction;  // "freeze", "seal", "preventExtensions" or none
        const char* name;
        std::vector<std::pair<const char*, double>> fields;
        bool refused;
        const char* items;  // the elements after, read through [[Get]]
    } rows[] = {
        {"freeze", "0", {{"value", 9}}, true, "1|2"},
        {"freeze", "0", {{"value", 1}}, false, "1|2"},
        {"freeze", "0", {{"value", 9}, {"writable", 1}}, true, "1|2"},
        {"freeze", "0", {{"value", 1}, {"configurable", 1}}, true, "1|2"},
        {"freeze", "0", {{"get", 0}}, true, "1|2"},
        {"freeze", "0", {{"enumerable", 1}}, false, "1|2"},
        {"freeze", "2", {{"value", 3}}, true, "1|2"},
        {"seal", "0", {{"value", 9}, {"writable", 1}, {"enumerable", 1}}, false, "9|2"},
        {"seal", "0", {{"value", 9}, {"configurable", 1}}, true, "1|2"},
        {"preventExtensions", "2", {{"value", 3}}, true, "1|2"},
        {"preventExtensions", "0", {{"value", 9}}, false, "9|2"},
        {"", "0", {{"value", 9}}, false, "9|2"},
        {"", "3", {{"value", 4}}, false, "1|2|undefined|4"},
        {"", "0", {{"get", 0}}, false, "42|2"},
    };
    for (const auto& row : rows) {
        const std::string what = std::string(row.restriction) + " then " + row.name;
        ZZObjectBase* a = Numbers({1, 2});
        if (*row.restriction) Call(Member(object, row.restriction), nullptr, {ObjectValue(a)});
        const std::string report =
            Report(Member(object, "defineProperty"), nullptr, {ObjectValue(a), Text(row.name), ObjectValue(descriptor(row.fields))});
        if (row.refused) {
            EXPECT_THAT(report, HasSubstr("TypeError: NoMessage")) << what;
        } else {
            EXPECT_EQ(report, "") << what;
        }
        std::string items;
        RValue length = JS_Unset();
        JS_Get(a, &length, "length");
        for (int i = 0; i < int(RealOf(length)); ++i) {
            RValue e = JS_Unset();
            JS_Get(a, &e, std::to_string(i).c_str());
            items += (i ? "|" : "") + TextOfValue(e);
            RValue_Free(&e);
        }
        EXPECT_EQ(items, row.items) << what;
        if (std::string(row.restriction) == "freeze") {
            RValue frozen = Call(Member(object, "isFrozen"), nullptr, {ObjectValue(a)});
            EXPECT_TRUE(JS_ToBoolean(&frozen)) << what;
        }
    }
    // An element holding an accessor given only a new getter keeps its setter.
    ZZObjectBase* a = Numbers({1, 2});
    const BuiltinFunction setter = [](RValue*, CInstance*, CInstance*, int, RValue* args) { g_setTo = args[0].val; };
    RValue both = JS_Unset();
    JS_SetObject(&both, JS_NewAccessorRecord());
    for (int half = 0; half < 2; ++half) {
        RValue& slot = both.pObj->FlatSlot(half);
        slot.kind = VALUE_ACCESSOR;
        slot.flags = 0;
        slot.pObj = Function(half == 0 ? answers42 : setter);
    }
    both.flags = JS_ENUMERABLE | JS_CONFIGURABLE;
    JS_DefineOwnProperty(a, "0", &both, false);
    EXPECT_EQ(Report(Member(object, "defineProperty"), nullptr,
                     {ObjectValue(a), Text("0"), ObjectValue(descriptor({{"get", 0}, {"configurable", 1}}))}),
              "");
    RValue five = Number(5);
    g_setTo = 0;
    JS_Put(a, &five, "0", false);
    EXPECT_EQ(g_setTo, 5);
    EXPECT_EQ(Real(a, "0"), 42);
}

TEST_F(Sweep, ObjectPrototypeWalkAndExtensibility) {
    ZZObjectBase* object = GlobalObject("Object");
    ZZObjectBase* p = NewObject();
    ZZObjectBase* o = NewObject();
    JS_SetPrototype(o, p);
    RValue got = Call(Member(object, "getPrototypeOf"), nullptr, {ObjectValue(o)});
    EXPECT_EQ(got.pObj, p);
    // Without its own "[[Prototype]]" an object answers null.
    ZZObjectBase* bare = NewObject();
    bare->m_vars->Reset();
    RValue none = Call(Member(object, "getPrototypeOf"), nullptr, {ObjectValue(bare)});
    EXPECT_EQ(JS_Kind(&none), VALUE_NULL);
    EXPECT_THAT(Report(Member(object, "getPrototypeOf"), nullptr, {Number(1)}), HasSubstr("TypeError: NoMessage"));
    // isExtensible reads the own flag; an object without one is a runtime error.
    RValue yes = Call(Member(object, "isExtensible"), nullptr, {ObjectValue(o)});
    EXPECT_EQ(JS_Kind(&yes), VALUE_BOOL);
    EXPECT_TRUE(JS_ToBoolean(&yes));
    ForgetReport();
    Call(Member(object, "isExtensible"), nullptr, {ObjectValue(bare)});
    EXPECT_THAT(LastError(), HasSubstr("Object is missing [[Extensible]] this should not happen"));
    ForgetReport();
    // The prototype chain of the start: Function's prototype and the
    // prototype's own link.
    EXPECT_EQ(JS_Kind(JS_FindOwnNode(JS_Holders().objectPrototype, "[[Prototype]]")), VALUE_NULL);
    EXPECT_EQ(JS_FindOwnNode(JS_Holders().objectPrototype, "[[Prototype]]")->flags, 6u);
    EXPECT_EQ(Member(JS_Holders().objectPrototype, "constructor"), object);
    // Object called with a primitive wraps it; with undefined makes a plain object.
    RValue wrapped = Call(object, nullptr, {Text("ab")});
    ASSERT_TRUE(JS_IsObject(&wrapped));
    EXPECT_TRUE(JS_HasClass(wrapped.pObj, "String"));
    RValue plain = Call(object, nullptr, {JS_Undefined()});
    ASSERT_TRUE(JS_IsObject(&plain));
    EXPECT_TRUE(JS_HasClass(plain.pObj, "Object"));
    RValue made = JS_Unset();
    JS_Object_Construct(&made, JS_AsInstance(object), nullptr, 0, nullptr);
    ASSERT_TRUE(JS_IsObject(&made));
    EXPECT_EQ(JS_Prototype(made.pObj), JS_Holders().objectPrototype);
}

TEST_F(Sweep, ToLocaleStringCallsToString) {
    ZZObjectBase* proto = JS_Holders().objectPrototype;
    ZZObjectBase* o = NewObject();
    EXPECT_EQ(S(Call(Member(proto, "toLocaleString"), o, {})), "[object Object]");
    o->AddObject("toString", Function([](RValue* r, CInstance*, CInstance*, int, RValue*) {
                     RValue_SetString(r, "mine");
                 }), 6);
    EXPECT_EQ(S(Call(Member(proto, "toLocaleString"), o, {})), "mine");
    RValue five = Number(5);
    o->AddRValue("toString", &five, 6);
    EXPECT_THAT(Report(Member(proto, "toLocaleString"), o, {}), HasSubstr("TypeError: NoMessage"));
}

// new of a script function: the new object, whatever the function returns;
// its prototype from the function's slot 0 when that is an object, else null.
TEST_F(Sweep, NewOfAScriptFunctionGivesTheNewObject) {
    Script(Ids("call.i sotest_object 0\npop.v.v global.#100003\npush.v global.#100003\nret.v"), "qbl_Script_returns");
    RValue f = RunText(Ids("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v"));
    ASSERT_TRUE(JS_IsObject(&f));
    SetGlobal(2, f);
    RValue made = RunText(Ids("push.v global.#100002\ncall.i @@new@@ 1\nret.v"));
    EXPECT_EQ(LastError(), "");
    ASSERT_TRUE(JS_IsObject(&made));
    ASSERT_TRUE(JS_IsObject(&Global(3)));
    EXPECT_NE(made.pObj, Global(3).pObj);
    EXPECT_EQ(JS_Prototype(made.pObj), f.pObj->GetSlotRef(0).pObj);
    // A number in the prototype slot gives a null prototype, not Object's.
    RValue_Free(&f.pObj->GetSlotRef(0));
    f.pObj->GetSlotRef(0) = Number(5);
    RValue second = RunText(Ids("push.v global.#100002\ncall.i @@new@@ 1\nret.v"));
    ASSERT_TRUE(JS_IsObject(&second));
    EXPECT_EQ(JS_Prototype(second.pObj), nullptr);
    RValue_Free(&made);
    RValue_Free(&second);
}

// Runs a routine from inside the interpreter (where a throw travels) and
// keeps what it left in its result and whether a throw was travelling.
BuiltinFunction g_inner = nullptr;
RValue g_left = JS_Unset();
bool g_leftUnwinding = false;
void Inside(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_inner(result, self, other, argc, args);
    g_leftUnwinding = JS_Unwinding();
    RValue_Free(&g_left);
    RValue_Assign(&g_left, result);
}

TEST_F(Sweep, MathWithAThrowingConversionAndItsHiddenMembers) {
    ZZObjectBase* math = GlobalObject("Math");
    for (const char* member : {"floor", "max", "pow", "atan2"}) {
        g_inner = reinterpret_cast<BuiltinFunction>(JS_FindOwnNode(Member(math, member), "[[Call_Cpp]]")->ptr);
        g_leftUnwinding = false;
        EXPECT_THAT(Report(Function(Inside), nullptr, {ObjectValue(Throwing()), Number(2)}), HasSubstr("TypeError: thrown"))
            << member;
        EXPECT_TRUE(g_leftUnwinding) << member;
        EXPECT_EQ(JS_Kind(&g_left), VALUE_REAL) << member;
    }
    RValue_Free(&g_left);
    // Nothing of Math is enumerable, writable or configurable.
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, math, JS_ENUMERABLE);
    RValue name = JS_Unset();
    EXPECT_FALSE(JS_PropertyIteratorNext(&it, &name));
    RValue_Free(&name);
    RValue four = Number(4);
    JS_Put(math, &four, "PI", false);
    RValue pi = JS_Unset();
    JS_Get(math, &pi, "PI");
    EXPECT_EQ(RealOf(pi), 3.141592653589793);
    EXPECT_EQ(JS_FindOwnNode(math, "abs")->flags, 0u);
    EXPECT_EQ(Real(Member(math, "max"), "length"), 0);
    EXPECT_TRUE(JS_HasClass(math, "Math"));
}

TEST_F(Sweep, DateComponentsWithAThrowingConversionHoldZero) {
    g_inner = JS_Date_Construct;
    g_leftUnwinding = false;
    EXPECT_THAT(Report(Function(Inside), nullptr, {ObjectValue(Throwing()), Number(0)}), HasSubstr("TypeError: thrown"));
    EXPECT_TRUE(g_leftUnwinding);
    ASSERT_TRUE(JS_IsObject(&g_left));
    EXPECT_EQ(JS_FindOwnNode(g_left.pObj, "[[PrimitiveValue]]")->val, 0);
    RValue_Free(&g_left);
    // A fractional year below 100 is taken as 19xx too.
    RValue fractional[] = {Number(99.5), Number(0)};
    RValue e = JS_Unset();
    JS_Date_Construct(&e, nullptr, nullptr, 2, fractional);
    EXPECT_EQ(JS_FindOwnNode(e.pObj, "[[PrimitiveValue]]")->val, 915148800000.0);
    // Adding a text to a Date runs its toString, which is not there.
    SetGlobal(1, ObjectValue(e.pObj));
    ForgetReport();
    RValue sum = RunText("push.s \"at \"\nconv.s.v\npush.v global.#100001\nadd.v.v 256\nret.v");
    RValue_Free(&sum);
    EXPECT_THAT(LastError(), HasSubstr("ReferenceError: unimplemented function"));
    // The constructor's functions are neither enumerable, writable nor configurable.
    for (const char* name : {"now", "UTC", "parse"}) {
        EXPECT_EQ(JS_FindOwnNode(GlobalObject("Date"), name)->flags, 0u) << name;
    }
    RValue_Free(&e);
}

TEST_F(Sweep, ArrayElementsAndLength) {
    ZZObjectBase* a = Numbers({});
    RValue five = Number(5);
    JS_Put(a, &five, "5", false);
    EXPECT_EQ(Items(ObjectValue(a)), "undefined|undefined|undefined|undefined|undefined|5");
    ZZObjectBase* b = Numbers({1, 2, 3, 4, 5});
    RValue two = Number(2), four = Number(4);
    JS_Put(b, &two, "length", false);
    EXPECT_EQ(Items(ObjectValue(b)), "1|2");
    JS_Put(b, &four, "length", false);
    EXPECT_EQ(Items(ObjectValue(b)), "1|2|undefined|undefined");
    // "2a" is an ordinary property.
    JS_Put(b, &five, "2a", false);
    EXPECT_EQ(ElementCount(b), 4);
    EXPECT_EQ(Real(b, "2a"), 5);
    // Array.prototype is no Array: its class is "[[Array]]".
    EXPECT_TRUE(JS_HasClass(ArrayProto(), "[[Array]]"));
    RValue isArray = Invoke(GlobalObject("Array"), "isArray", nullptr, {ObjectValue(ArrayProto())});
    EXPECT_FALSE(JS_ToBoolean(&isArray));
}

void Stringy(RValue* r, CInstance* self, CInstance*, int argc, RValue*) {
    RValue_SetString(r, argc == 0 && self ? "L" : "?");
}

TEST_F(Sweep, ArrayToLocaleStringCallsEachElementsMember) {
    ZZObjectBase* withMember = NewObject();
    withMember->AddObject("toLocaleString", Function(Stringy), 6);
    ZZObjectBase* without = NewObject();
    RValue five = Number(5);
    without->AddRValue("toLocaleString", &five, 6);
    ZZObjectBase* a = ArrayOf({ObjectValue(withMember), RValue{{0.0}, 0, VALUE_NULL}, ObjectValue(without),
                               JS_Undefined(), ObjectValue(withMember)});
    EXPECT_EQ(S(Invoke(ArrayProto(), "toLocaleString", a, {})), "L,,,,L");
    // A number element takes Number.prototype's member (its decimal text).
    EXPECT_EQ(S(Invoke(ArrayProto(), "toLocaleString", Numbers({1.5, 2}), {})), "1.5,2");
}

int g_visits = 0;
void CountAndAnswerOdd(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    ++g_visits;
    JS_SetBool(result, std::fmod(args[0].val, 2) != 0);
}

TEST_F(Sweep, EveryAndSomeEndAtTheirAnswer) {
    const struct {
        const char* member;
        std::vector<double> values;
        bool answer;
        int visits;
    } cases[] = {
        {"every", {1, 3, 4, 5}, false, 3}, {"every", {1, 3}, true, 2},
        {"some", {2, 3, 4}, true, 2},      {"some", {2, 4}, false, 2},
    };
    for (const auto& c : cases) {
        std::vector<RValue> values;
        for (double d : c.values) values.push_back(Number(d));
        g_visits = 0;
        RValue r = Invoke(ArrayProto(), c.member, ArrayOf(values), {ObjectValue(Function(CountAndAnswerOdd))});
        EXPECT_EQ(JS_Kind(&r), VALUE_BOOL) << c.member;
        EXPECT_EQ(JS_ToBoolean(&r), c.answer) << c.member;
        EXPECT_EQ(g_visits, c.visits) << c.member;
    }
    for (const char* member : {"every", "some", "map", "filter", "reduce", "reduceRight"}) {
        EXPECT_THAT(Report(Member(ArrayProto(), member), Numbers({1}), {}),
                    HasSubstr(std::string("TypeError: Could not call comparison function from Array.prototype.") + member));
    }
}

// The default order puts undefined last; a comparator's 0.5 is a tie.
TEST_F(Sweep, SortPutsUndefinedLast) {
    ZZObjectBase* a = ArrayOf({JS_Undefined(), Number(3), Number(1), JS_Undefined(), Number(2)});
    RValue r = Invoke(ArrayProto(), "sort", a, {});
    EXPECT_EQ(r.pObj, a);
    EXPECT_EQ(Items(ObjectValue(a)), "1|2|3|undefined|undefined");
    EXPECT_THAT(Report(Member(ArrayProto(), "sort"), a, {Number(1)}),
                HasSubstr("TypeError: Could not call comparison function from Array.prototype.sort"));
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

// A conversion that finds no primitive throws each member's own TypeError.
TEST_F(Sweep, ConversionsWithoutAPrimitiveThrowTheMembersTexts) {
    ZZObjectBase* array = JS_Holders().arrayPrototype;
    const struct {
        ZZObjectBase* function;
        ZZObjectBase* self;
        std::vector<RValue> args;
        const char* text;
    } cases[] = {
        {GlobalObject("Number"), nullptr, {ObjectValue(NoPrimitive())}, "Could not convert to a number"},
        {Member(GlobalObject("JSON"), "parse"), nullptr, {ObjectValue(NoPrimitive())},
         "Could not convert JSON.parse argument to string before parsing"},
        {GlobalObject("parseInt"), nullptr, {ObjectValue(NoPrimitive())}, "parseInt expects a string as the first argument"},
        {GlobalObject("parseFloat"), nullptr, {ObjectValue(NoPrimitive())},
         "parseFloat expects a string as the first argument"},
        {Member(GlobalObject("Object"), "getOwnPropertyDescriptor"), nullptr,
         {ObjectValue(NewObject()), ObjectValue(NoPrimitive())}, "Could not convert property name to a string"},
        {Member(array, "join"), Numbers({1, 2}), {ObjectValue(NoPrimitive())},
         "Array.join : toString on seperator caused exception"},
        {Member(array, "join"), ArrayOf({Number(1), ObjectValue(NoPrimitive())}), {},
         "Array.join : toString on element caused exception"},
        {Member(array, "concat"), Numbers({1}), {ObjectValue(NoPrimitive())},
         "Array.concat : toString on element caused exception"},
        {Member(array, "sort"), ArrayOf({ObjectValue(NoPrimitive()), Number(1)}), {},
         "Could not convert array entry to string in call to Array.prototype.sort."},
        {Member(JS_Holders().functionPrototype, "apply"), NewObject(), {},
         "Using Function.prototype.apply on a non-callable object"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.function, nullptr) << c.text;
        EXPECT_THAT(Report(c.function, c.self, c.args), HasSubstr(std::string("TypeError: ") + c.text)) << c.text;
    }
    // new String of such a value.
    g_inner = JS_String_Construct;
    EXPECT_THAT(Report(Function(Inside), nullptr, {ObjectValue(NoPrimitive())}),
                HasSubstr("TypeError: Could not convert argument to a string in new String"));
    RValue_Free(&g_left);
}

// toFixed, toExponential and toPrecision read any object's own primitive
// value; an object without one is refused.
TEST_F(Sweep, NumberFormatsReadAnyObjectsPrimitive) {
    ZZObjectBase* number = JS_Holders().numberPrototype;
    RValue yes = JS_Unset(), truth = JS_Unset();
    JS_SetBool(&truth, true);
    JS_Boolean_Construct(&yes, nullptr, nullptr, 1, &truth);
    EXPECT_EQ(S(Invoke(number, "toFixed", yes.pObj, {Number(2)})), "1.00");
    RValue date = JS_Unset(), ms = Number(1500);
    JS_Date_Construct(&date, nullptr, nullptr, 1, &ms);
    EXPECT_EQ(S(Invoke(number, "toExponential", date.pObj, {Number(1)})), "1.5e+003");
    EXPECT_EQ(S(Invoke(number, "toPrecision", date.pObj, {Number(2)})), "1.5e+003");
    for (const char* member : {"toFixed", "toExponential", "toPrecision"}) {
        EXPECT_THAT(Report(Member(number, member), NewObject(), {Number(2)}), HasSubstr("TypeError: NoMessage")) << member;
    }
    // The class-checked members refuse a Boolean object.
    EXPECT_THAT(Report(Member(number, "toLocaleString"), yes.pObj, {}), HasSubstr("TypeError: NoMessage"));
    EXPECT_THAT(Report(Member(JS_Holders().booleanPrototype, "valueOf"), NewObject(), {}),
                HasSubstr("TypeError: Boolean.valueOf : object is not a Boolean"));
    RValue_Free(&yes);
    RValue_Free(&date);
}

// The iteration members call back with the second argument as this.
TEST_F(Sweep, IterationCallsBackWithTheGivenThis) {
    static ZZObjectBase* seen = nullptr;
    const BuiltinFunction note = [](RValue* r, CInstance* self, CInstance*, int, RValue*) {
        seen = JS_AsObject(self);
        JS_SetBool(r, true);
    };
    ZZObjectBase* given = NewObject();
    for (const char* member : {"every", "some", "forEach", "map", "filter"}) {
        seen = nullptr;
        RValue r = Invoke(JS_Holders().arrayPrototype, member, Numbers({1}), {ObjectValue(Function(note)), ObjectValue(given)});
        RValue_Free(&r);
        EXPECT_EQ(seen, given) << member;
        seen = given;
        r = Invoke(JS_Holders().arrayPrototype, member, Numbers({1}), {ObjectValue(Function(note))});
        RValue_Free(&r);
        EXPECT_EQ(seen, nullptr) << member;
    }
    // toString without a callable join falls back to Object's text.
    ZZObjectBase* a = Numbers({1});
    RValue five = Number(5);
    a->AddRValue("join", &five, 6);
    EXPECT_EQ(S(Invoke(JS_Holders().arrayPrototype, "toString", a, {})), "[object Array]");
}

}  // namespace
}  // namespace sotest
