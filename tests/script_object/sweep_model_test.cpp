// The object model's predicates and conversions one call at a time:
// callability, extensibility along the chain, [[CanPut]], the two value
// equalities, descriptor objects, element reads, ToBoolean, ToObject,
// [[DefaultValue]] and the shortest number text.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runner/core/console.h"
#include "runner/core/js_number.h"
#include "runner/core/variable_list.h"
#include "runner/object/object_base.h"
#include "runner/script_object/text.h"
#include "script_object/runtime_fixture.h"

namespace sotest {
namespace {

// A value of the given kind with its payload written as 64 raw bits and no attributes. It takes no
// reference, so it suits numbers, null and deliberately odd kinds, not strings or objects.
RValue Kind(uint32_t kind, int64_t payload = 0) {
    RValue v = JS_Unset();
    v.kind = kind;
    v.flags = 0;
    v.v64 = payload;
    return v;
}

// A real with attribute word 0. The double is written over the zero payload Kind left.
RValue Num(double d) {
    RValue v = Kind(VALUE_REAL);
    v.val = d;
    return v;
}

RValue Bool(bool b) {
    RValue v = JS_Unset();
    JS_SetBool(&v, b);
    return v;
}

using Model = Runtime;

// An object is callable by what it holds itself: the child has a function as its prototype and
// still answers false. Primitive values answer false as well, without leaving a report.
TEST_F(Model, CallableOnlyForObjectsWithTheirOwnCall) {
    RValue function = JS_Unset(), plain = JS_Unset(), child = JS_Unset();
    JS_SetObject(&function, JS_NewNativeFunctionObject(JS_EmptyNative, 0, false));
    JS_SetObject(&plain, NewObject());
    JS_SetObject(&child, NewObject());
    JS_SetPrototype(child.pObj, function.pObj);
    const struct {
        const char* what;
        RValue v;
        bool callable;
    } cases[] = {
        {"undefined", JS_Undefined(), false}, {"unset", JS_Unset(), false},   {"real", Num(1), false},
        {"string", Text("f"), false},         {"int32", Kind(VALUE_INT32, 5), false},
        {"int64", Kind(VALUE_INT64, 5), false}, {"null", Kind(VALUE_NULL), false}, {"bool", Bool(true), false},
        {"function", function, true},         {"plain object", plain, false},
        {"inherited call", child, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JS_IsCallable(&c.v), c.callable) << c.what;
        EXPECT_EQ(LastError(), "") << c.what;
    }
    // A raw pointer is a kind the predicate does not handle. It answers false like the others, but
    // this time with a report, which is why the case stands outside the loop that expects none.
    RValue pointer = Kind(VALUE_PTR);
    pointer.ptr = &pointer;
    EXPECT_FALSE(JS_IsCallable(&pointer));
    EXPECT_THAT(LastError(), ::testing::HasSubstr("unhandled type for JS_IsCallable"));
    // The table holds struct copies, so its values are released through a local copy. For rows
    // that hold no reference there is nothing to give back.
    for (const auto& c : cases) {
        RValue v = c.v;
        RValue_Free(&v);
    }
}

// Extensibility is read from the object's own "[[Extensible]]" and is not inherited. The writers
// such as AddReal ask the same question, so the test checks the predicate and its effect on a new
// property together.
TEST_F(Model, ExtensibilityIsTheObjectsOwn) {
    // A number answers true unless 0 (NaN counts as not 0); no "[[Extensible]]" is true.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        bool own;
        RValue ownValue;
        bool extensible;
    } cases[] = {
        {"none", false, JS_Unset(), true},
        {"true", true, Num(1), true},
        {"false", true, Num(0), false},
        {"-0", true, Num(-0.0), false},
        {"NaN", true, Num(nan), true},
        {"int32 0", true, Kind(VALUE_INT32, 0), false},
        {"int32 3", true, Kind(VALUE_INT32, 3), true},
        {"int64 0", true, Kind(VALUE_INT64, 0), false},
        {"bool false", true, Bool(false), false},
        {"bool true", true, Bool(true), true},
    };
    for (const auto& c : cases) {
        RValue raw = JS_Unset();
        // Made raw and not by JS_NewPlainObject, so that the "none" row really has no
        // "[[Extensible]]" of its own. The variable list is created by hand when the raw object
        // lacks one, since the property goes there.
        ZZObjectBase* o = RValue_NewObject(&raw);
        if (!o->m_vars) o->m_vars = new CVariableList();
        if (c.own) o->AddRValue("[[Extensible]]", &c.ownValue, 0);
        EXPECT_EQ(o->IsExtensible(), c.extensible) << c.what;
        // The property writers follow the same answer and report nothing.
        o->AddReal("p", 4, 7);
        // The write and the predicate must agree: "p" exists afterwards exactly when the object is
        // extensible. With -0 the number equals 0, so no property appears; with NaN it does.
        EXPECT_EQ(JS_FindOwnNode(o, "p") != nullptr, c.extensible) << c.what;
        EXPECT_EQ(LastError(), "") << c.what;
    }
    // After preventExtensions every writer leaves the object as it was.
    ZZObjectBase* o = NewObject();
    o->AddReal("kept", 1, 7);
    JS_SetExtensible(o, false);
    // Writing to an existing name is refused too, not only adding one: "kept" is still 1 at the
    // end, not 2.
    o->AddReal("kept", 2, 7);
    o->AddString("s", "x", 7);
    o->AddBool("b", true, 7);
    o->AddInt("i", 3, 7);
    o->AddNull("n", 7);
    o->AddObject("o", o, 7);
    // One name for each typed writer above, so a writer that skipped the check would show here by
    // its letter.
    for (const char* name : {"s", "b", "i", "n", "o"}) {
        EXPECT_EQ(JS_FindOwnNode(o, name), nullptr) << name;
    }
    EXPECT_EQ(JS_FindOwnNode(o, "kept")->val, 1);
    // A prototype closed to new properties leaves the objects made from it
    // whole: their builders link the prototype before their other internals.
    JS_SetExtensible(JS_Holders().arrayPrototype, false);
    RValue array = JS_Unset();
    JS_Array_New(&array, 2);
    ASSERT_TRUE(JS_IsObject(&array));
    EXPECT_TRUE(JS_HasClass(array.pObj, "Array"));
    EXPECT_TRUE(array.pObj->IsExtensible());
    EXPECT_NE(JS_ElementStore(array.pObj), nullptr);
    // Opened again, so that the closed state does not leak into what follows.
    JS_SetExtensible(JS_Holders().arrayPrototype, true);
}

// The attribute bits in the table are 1 enumerable, 2 configurable and 4 writable, so 4 is
// writable alone and 3 is everything except writable.
TEST_F(Model, CanPutTable) {
    // Own data by its writable bit, own accessors by their setter, then an
    // inherited data property's writable bit, then extensibility; an
    // undefined value counts as absent.
    ZZObjectBase* setter = JS_NewNativeFunctionObject(JS_EmptyNative, 1, false);
    // Slot 1 of the record is the setter. Without it the record is still an accessor, but one that
    // cannot be written, whatever attributes the property has: the row with attributes 7 answers
    // false.
    const auto accessor = [&](bool withSetter) {
        RValue v = JS_Unset();
        ZZObjectBase* record = JS_NewAccessorRecord();
        if (withSetter) {
            record->FlatSlot(1).kind = VALUE_ACCESSOR;
            record->FlatSlot(1).flags = 0;
            record->FlatSlot(1).pObj = setter;
        }
        JS_SetObject(&v, record);
        return v;
    };
    // A property to be placed on the object or its prototype. The attributes are passed on their
    // own, not taken from the value's flags.
    struct Property {
        bool present;
        RValue value;
        uint32_t attributes;
    };
    // Marks a place where no property is added at all, as opposed to a property that holds
    // undefined.
    const Property none{false, JS_Unset(), 0};
    // Two rows show that undefined counts as absent: a writable one on a closed object answers
    // false, and a read-only one on an open object answers true, both decided by extensibility.
    // Inherited accessors are passed over in the same way, with or without a setter.
    const struct {
        const char* what;
        Property own, inherited;
        bool extensible;
        bool canPut;
    } cases[] = {
        {"absent, extensible", none, none, true, true},
        {"absent, not extensible", none, none, false, false},
        {"own writable", {true, Num(1), 4}, none, false, true},
        {"own read-only", {true, Num(1), 3}, none, true, false},
        {"own undefined writable, not extensible", {true, JS_Undefined(), 7}, none, false, false},
        {"own undefined read-only, extensible", {true, JS_Undefined(), 0}, none, true, true},
        {"own accessor with setter", {true, accessor(true), 0}, none, false, true},
        {"own accessor without setter", {true, accessor(false), 7}, none, true, false},
        {"inherited read-only", none, {true, Num(1), 3}, true, false},
        {"inherited writable, not extensible", none, {true, Num(1), 4}, false, true},
        {"inherited accessor falls to extensibility", none, {true, accessor(false), 0}, true, true},
        {"inherited accessor, not extensible", none, {true, accessor(true), 0}, false, false},
        {"inherited undefined falls to extensibility", none, {true, JS_Undefined(), 0}, false, false},
    };
    for (const auto& c : cases) {
        ZZObjectBase* proto = NewObject();
        ZZObjectBase* o = NewObject();
        // The prototype is linked and the properties are added before the object is closed,
        // because a closed object takes no further properties.
        JS_SetPrototype(o, proto);
        if (c.inherited.present) proto->AddRValue("p", &c.inherited.value, c.inherited.attributes);
        if (c.own.present) o->AddRValue("p", &c.own.value, c.own.attributes);
        JS_SetExtensible(o, c.extensible);
        EXPECT_EQ(JS_CanPut(o, "p"), c.canPut) << c.what;
    }
}

// Two comparisons with the same answer in most rows. They part on booleans: true and true are
// equal under the first and not under the second. Neither regards NaN as equal to itself, and both
// take +0 and -0 as equal.
TEST_F(Model, SameValueAndSameKindEqual) {
    RValue a = JS_Unset(), b = JS_Unset();
    // Two separate plain objects. Objects compare by identity, so a equals a, but not b, although
    // both are empty.
    JS_SetObject(&a, NewObject());
    JS_SetObject(&b, NewObject());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        RValue x, y;
        bool same, sameKind;
    } cases[] = {
        {"NaN and NaN", Num(nan), Num(nan), false, false},
        {"+0 and -0", Num(0.0), Num(-0.0), true, true},
        {"two int32 5", Kind(VALUE_INT32, 5), Kind(VALUE_INT32, 5), true, true},
        {"int32 5 and 6", Kind(VALUE_INT32, 5), Kind(VALUE_INT32, 6), false, false},
        {"int64", Kind(VALUE_INT64, 1LL << 40), Kind(VALUE_INT64, 1LL << 40), true, true},
        {"real 5 and int32 5: kinds differ", Num(5), Kind(VALUE_INT32, 5), false, false},
        {"equal texts", Text("ab"), Text("ab"), true, true},
        {"other texts", Text("ab"), Text("abc"), false, false},
        {"undefined", JS_Undefined(), JS_Undefined(), true, true},
        {"null", Kind(VALUE_NULL), Kind(VALUE_NULL), true, true},
        {"undefined and null", JS_Undefined(), Kind(VALUE_NULL), false, false},
        {"one object", a, a, true, true},
        {"two objects", a, b, false, false},
        // Booleans: equal under SameValue, a kind above 12 under the other.
        {"true and true", Bool(true), Bool(true), true, false},
        {"true and false", Bool(true), Bool(false), false, false},
        {"unset", JS_Unset(), JS_Unset(), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JS_SameValue(&c.x, &c.y), c.same) << c.what;
        EXPECT_EQ(JS_SameKindEqual(&c.x, &c.y), c.sameKind) << c.what;
    }
    for (const auto& c : cases) {
        RValue x = c.x, y = c.y;
        // The rows with texts have one on both sides, so the kind of x decides for both. The comma
        // puts the two releases under the one condition.
        if (JS_Kind(&x) == VALUE_STRING) RValue_Free(&x), RValue_Free(&y);
    }
}

// Turns an object with fields such as "value" or "get" into a descriptor value. Answer 0 means it
// was made and 1 that it was refused; the attributes end up in the low three flag bits, and an
// accessor ends up as a record with its functions in two slots.
TEST_F(Model, DescriptorObjectsTable) {
    ZZObjectBase* getter = JS_NewNativeFunctionObject(JS_EmptyNative, 0, false);
    RValue callable = JS_Unset();
    // The same function serves as getter and setter, so a filled half can be checked against one
    // pointer.
    JS_SetObject(&callable, getter);
    struct Field {
        const char* name;
        RValue value;
    };
    // A data field and an accessor field may not be mixed, and it is presence that counts:
    // "writable" set to false beside a getter is refused as well. An undefined getter is allowed
    // and leaves its half empty, while a getter that is a number is refused.
    const struct {
        const char* what;
        std::vector<Field> fields;
        int answer;
        uint32_t attributes;
        int accessorHalves;  // -1: a data descriptor; else bit 0 getter, bit 1 setter
    } cases[] = {
        {"value alone", {{"value", Num(3)}}, 0, 0, -1},
        {"every attribute true", {{"value", Num(3)}, {"enumerable", Num(1)}, {"configurable", Text("y")},
                                  {"writable", Bool(true)}}, 0, 7, -1},
        {"attributes false by ToBoolean", {{"enumerable", Text("")}, {"configurable", Num(0)}}, 0, 0, -1},
        {"getter only", {{"get", callable}, {"enumerable", Bool(true)}}, 0, 1, 1},
        {"setter only", {{"set", callable}}, 0, 0, 2},
        {"undefined getter", {{"get", JS_Undefined()}, {"set", callable}}, 0, 0, 2},
        {"getter not callable", {{"get", Num(1)}}, 1, 0, -1},
        {"setter not callable", {{"set", Text("f")}}, 1, 0, -1},
        {"writable with a getter", {{"writable", Bool(false)}, {"get", callable}}, 1, 0, -1},
        {"value with a setter", {{"value", Num(1)}, {"set", callable}}, 1, 0, -1},
    };
    for (const auto& c : cases) {
        RValue object = JS_Unset();
        JS_NewPlainObject(&object);
        // Attributes 7 make the fields ordinary visible properties of the object the conversion
        // reads.
        for (const Field& f : c.fields) object.pObj->AddRValue(f.name, &f.value, 7);
        RValue d = JS_Unset();
        ASSERT_EQ(JS_ToPropertyDescriptor(&d, &object), c.answer) << c.what;
        // A refused row has no descriptor to look at, so the checks below are skipped.
        if (c.answer != 0) continue;
        EXPECT_EQ(d.flags & 7, c.attributes) << c.what;
        if (c.accessorHalves < 0) {
            EXPECT_FALSE(JS_IsAccessorRecord(&d)) << c.what;
        } else {
            ASSERT_TRUE(JS_IsAccessorRecord(&d)) << c.what;
            for (int half = 0; half < 2; ++half) {
                const RValue& slot = d.pObj->FlatSlot(half);
                // Bit 0 stands for slot 0 and bit 1 for slot 1. With 2, the "setter only" row,
                // slot 0 must be unset and slot 1 must hold the function.
                if (c.accessorHalves & (1 << half)) {
                    EXPECT_EQ(JS_Kind(&slot), uint32_t(VALUE_ACCESSOR)) << c.what;
                    EXPECT_EQ(slot.pObj, getter) << c.what;
                } else {
                    EXPECT_EQ(JS_Kind(&slot), uint32_t(VALUE_UNSET)) << c.what;
                }
            }
        }
        RValue_Free(&d);
    }
    // The texts are released after the whole table has run, because the rows share no copies with
    // the locals of the loop above.
    for (const auto& c : cases) {
        for (const Field& f : c.fields) {
            RValue v = f.value;
            if (JS_Kind(&v) == VALUE_STRING) RValue_Free(&v);
        }
    }
}

// The answer tells whether the read was settled, the value what it gave. Past the end of an array
// the read is settled with undefined, while -1 and 1.5 are looked up as names, find nothing and
// answer false.
TEST_F(Model, ElementReadsOfArraysAndOtherObjects) {
    ZZObjectBase* array = NewArray({10, 20});
    RValue arrayValue = ObjectValue(array);
    ZZObjectBase* plain = NewObject();
    plain->AddReal("k", 7, 7);
    RValue plainValue = ObjectValue(plain);
    RValue notObject = Num(1);
    const struct {
        const char* what;
        RValue* subject;
        RValue index;
        bool answer;
        // A NaN cannot be an expected element here, so it is free to mark the rows without a
        // number to compare.
        double value;  // NaN: undefined
    } cases[] = {
        {"first element", &arrayValue, Num(0), true, 10},
        {"int32 index", &arrayValue, Kind(VALUE_INT32, 1), true, 20},
        {"past the end", &arrayValue, Num(2), true, NAN},
        // Keys that name no element go to the named properties instead.
        {"negative", &arrayValue, Num(-1), false, NAN},
        {"a fraction", &arrayValue, Num(1.5), false, NAN},
        {"a named property by its key", &plainValue, Text("k"), true, 7},
        {"no such key", &plainValue, Text("q"), false, NAN},
        {"not an object", &notObject, Num(0), false, NAN},
    };
    for (const auto& c : cases) {
        RValue index = c.index, out = JS_Unset();
        EXPECT_EQ(JS_ArrayGetElement(c.subject, &index, &out), c.answer) << c.what;
        // Undefined is demanded only where the answer is true; for a false answer nothing is
        // claimed about the output value.
        if (c.answer && std::isnan(c.value)) {
            EXPECT_EQ(JS_Kind(&out), uint32_t(VALUE_UNDEFINED)) << c.what;
        }
        if (!std::isnan(c.value)) {
            EXPECT_EQ(out.val, c.value) << c.what;
        }
        RValue_Free(&out);
        RValue_Free(&index);
    }
}

// Writes through a text key to an object with an element store. A key naming an existing element
// replaces it, and another key becomes a named property, leaving the store's length alone.
TEST_F(Model, ElementPutReplacesAnElementOrDefinesAProperty) {
    RValue args[2] = {Num(1), Num(2)};
    RValue arguments = JS_Unset();
    // An arguments object of two values serves as the subject, because it comes with an element
    // store that already holds elements 0 and 1.
    JS_CreateArgumentsObject(&arguments, nullptr, 2, args, true);
    ZZObjectBase* o = arguments.pObj;
    RValue v = Num(9);
    // Attributes 5 differ from the usual 7, so the check below shows that the element took the
    // flags of the new value as well as its number.
    v.flags = 5;
    JS_ElementPut(o, &v, "1");
    const RValue& element = JS_Element(JS_ElementStore(o), 1);
    EXPECT_EQ(element.val, 9);
    EXPECT_EQ(element.flags & 7, 5u);
    JS_ElementPut(o, &v, "name");
    ASSERT_NE(JS_FindOwnNode(o, "name"), nullptr);
    EXPECT_EQ(JS_FindOwnNode(o, "name")->val, 9);
    // Still 2: neither write lengthened the store.
    EXPECT_EQ(JS_ElementCount(JS_ElementStore(o)), 2);
}

// Zero of either sign, NaN, the empty text, undefined and null are false. A text is judged by
// being empty or not, so "0" is true, and an object is true without a look inside.
TEST_F(Model, ToBooleanTable) {
    const struct {
        const char* what;
        RValue v;
        bool answer;
    } cases[] = {
        {"+0", Num(0.0), false},       {"-0", Num(-0.0), false},
        {"NaN", Num(NAN), false},      {"0.5", Num(0.5), true},
        {"int32 0", Kind(VALUE_INT32, 0), false}, {"int32 2", Kind(VALUE_INT32, 2), true},
        {"int64 -1", Kind(VALUE_INT64, -1), true}, {"int64 0", Kind(VALUE_INT64, 0), false},
        {"bool false", Bool(false), false}, {"bool true", Bool(true), true},
        {"empty text", Text(""), false}, {"the text 0", Text("0"), true},
        {"undefined", JS_Undefined(), false}, {"null", Kind(VALUE_NULL), false},
        {"object", ObjectValue(NewObject()), true},
    };
    for (const auto& c : cases) EXPECT_EQ(JS_ToBoolean(&c.v), c.answer) << c.what;
    EXPECT_EQ(LastError(), "");
    // A pointer kind is reported by its number. The answer is not checked, only the report.
    RValue pointer = Kind(VALUE_PTR);
    JS_ToBoolean(&pointer);
    EXPECT_THAT(LastError(), ::testing::HasSubstr("unhandled type (3) for JS_ToBoolean"));
    for (const auto& c : cases) {
        RValue v = c.v;
        if (JS_Kind(&v) == VALUE_STRING) RValue_Free(&v);
    }
}

// Collects what the console prints while the capture hook is set; cleared before each row, so a
// row sees its own output only.
std::string g_consoleText;
void CaptureConsole(const char* text) { g_consoleText += text ? text : ""; }

// Covers three conversions to an object that refuse different inputs: F_JS_ToObject takes int64,
// the builtin form does not, and the strict form accepts only what is an object already. In all
// three, 0 means success and 1 a refusal.
TEST_F(Model, ToObjectForms) {
    // ToObject: numbers of every kind make Number objects, a bool a Boolean.
    const struct {
        const char* what;
        RValue v;
        const char* className;
    } made[] = {
        {"real", Num(2), "Number"},    {"int32", Kind(VALUE_INT32, 2), "Number"},
        {"int64", Kind(VALUE_INT64, 2), "Number"}, {"bool", Bool(true), "Boolean"},
        {"string", Text("s"), "String"},
    };
    for (const auto& c : made) {
        RValue in = c.v, out = JS_Unset();
        ASSERT_EQ(F_JS_ToObject(&out, &in), 0) << c.what;
        EXPECT_TRUE(JS_HasClass(out.pObj, c.className)) << c.what;
        RValue_Free(&in);
    }
    // Undefined and null are refused, and the output keeps the unset kind it came with.
    RValue out = JS_Unset(), undefined = JS_Undefined(), null = Kind(VALUE_NULL);
    EXPECT_EQ(F_JS_ToObject(&out, &undefined), 1);
    EXPECT_EQ(F_JS_ToObject(&out, &null), 1);
    EXPECT_EQ(JS_Kind(&out), uint32_t(VALUE_UNSET));
    RValue pointer = Kind(VALUE_PTR);
    EXPECT_EQ(F_JS_ToObject(&out, &pointer), 1);
    EXPECT_THAT(LastError(), ::testing::HasSubstr("unhandled type (3) for F_JS_ToObject"));
    // The report is dropped here, so the next check cannot pass on the text of this one.
    ForgetReport();

    // As Object called as a function: the whole kind word selects, int64 is refused.
    RValue int64 = Kind(VALUE_INT64, 2);
    // The same value that became a Number object above is refused by this form, while the int32
    // further down is accepted.
    EXPECT_EQ(JS_ToObjectBuiltin(&out, nullptr, nullptr, 1, &int64), 1);
    EXPECT_THAT(LastError(), ::testing::HasSubstr("Calling ToObject on an unhandled type 10"));
    ForgetReport();
    RValue int32 = Kind(VALUE_INT32, 2);
    EXPECT_EQ(JS_ToObjectBuiltin(&out, nullptr, nullptr, 1, &int32), 0);
    EXPECT_TRUE(JS_HasClass(out.pObj, "Number"));
    EXPECT_EQ(JS_ToObjectBuiltin(&out, nullptr, nullptr, 1, &null), 1);

    // The strict form converts nothing: primitives are reported and refused.
    g_consoleText.clear();
    // The previous hook is kept and put back after the table, so later output goes where it went
    // before.
    void (*was)(const char*) = g_ConsoleCaptureHook;
    g_ConsoleCaptureHook = CaptureConsole;
    const struct {
        RValue v;
        int answer;
        const char* said;
    } strict[] = {
        {ObjectValue(NewObject()), 0, ""},
        {JS_Undefined(), 1, ""},
        {Kind(VALUE_NULL), 1, ""},
        {Num(1), 1, "should be converting this to a Boolean or Number but they don't exist yet"},
        {Kind(VALUE_INT64, 1), 1, "should be converting this to a Boolean or Number but they don't exist yet"},
        {Text("s"), 1, "should be converting this to a String but they don't exist yet"},
    };
    for (const auto& c : strict) {
        g_consoleText.clear();
        RValue in = c.v, o = JS_Unset();
        EXPECT_EQ(JS_ToObjectStrict(&o, &in), c.answer) << c.said;
        EXPECT_THAT(g_consoleText, ::testing::HasSubstr(c.said));
        // HasSubstr with an empty text matches anything, so a row that should print nothing needs
        // this exact comparison.
        if (!*c.said) {
            EXPECT_EQ(g_consoleText, "");
        }
        RValue_Free(&in);
    }
    g_ConsoleCaptureHook = was;
    // The strict refusals print to the console and leave no error report, unlike the boolean that
    // follows, which is an unhandled kind and does report.
    EXPECT_EQ(LastError(), "");
    RValue boolean = Bool(true);
    EXPECT_EQ(JS_ToObjectStrict(&out, &boolean), 1);
    EXPECT_THAT(LastError(), ::testing::HasSubstr("unhandled type for F_JS_ToObject"));
}

// Native methods for [[DefaultValue]]: each notes its call. (A throwing
// valueOf is held by the conversions' own tests, inside a script's try.)
std::string g_calls;
// Notes its call and answers a primitive text, so the search for a default value ends with it.
void AnswerText(RValue* result, CInstance*, CInstance*, int, RValue*) {
    g_calls += "toString ";
    RValue_SetString(result, "text");
}
void AnswerNumber(RValue* result, CInstance*, CInstance*, int, RValue*) {
    g_calls += "valueOf ";
    // The result may hold a text already, and the struct assignment below would overwrite it
    // without releasing it.
    RValue_Free(result);
    *result = Num(5);
}
// Answers an object, which is no primitive: the caller must go on to the other method, and the
// note shows that this one ran first.
void AnswerObject(RValue* result, CInstance*, CInstance*, int, RValue*) {
    g_calls += "object ";
    JS_NewPlainObject(result);
}

// The hint picks which method is asked first: toString for a string hint, valueOf for the number
// hints. Without a hint valueOf comes first, except on a Date. If the first answers an object the
// second is tried, and if that fails too the answer is 1.
TEST_F(Model, DefaultValueOrders) {
    struct Case {
        const char* what;
        const char* className;
        int hint;
        BuiltinFunction toString, valueOf;
        int answer;
        const char* calls;
    } const cases[] = {
        {"string hint", "Object", VALUE_STRING, AnswerText, AnswerNumber, 0, "toString "},
        {"number hint", "Object", VALUE_REAL, AnswerText, AnswerNumber, 0, "valueOf "},
        {"int32 hint", "Object", VALUE_INT32, AnswerText, AnswerNumber, 0, "valueOf "},
        {"int64 hint", "Object", VALUE_INT64, AnswerText, AnswerNumber, 0, "valueOf "},
        {"no hint", "Object", VALUE_UNDEFINED, AnswerText, AnswerNumber, 0, "valueOf "},
        {"no hint on a Date", "Date", VALUE_UNDEFINED, AnswerText, AnswerNumber, 0, "toString "},
        {"a Date with the number hint", "Date", VALUE_REAL, AnswerText, AnswerNumber, 0, "valueOf "},
        {"an object from the first", "Object", VALUE_REAL, AnswerText, AnswerObject, 0, "object toString "},
        {"objects from both", "Object", VALUE_REAL, AnswerObject, AnswerObject, 1, "object object "},
        {"nothing callable", "Object", VALUE_REAL, nullptr, nullptr, 1, ""},
    };
    for (const Case& c : cases) {
        // No prototype: only the methods of the row are found.
        ZZObjectBase* o = NewObject();
        JS_SetPrototype(o, nullptr);
        // Set before the call, since the order without a hint depends on this class name.
        o->AddString("[[Class]]", c.className, 0);
        // A null routine in the table leaves the method out altogether, which makes the "nothing
        // callable" row.
        if (c.toString) o->AddObject("toString", JS_NewNativeFunctionObject(c.toString, 0, false), 6);
        if (c.valueOf) o->AddObject("valueOf", JS_NewNativeFunctionObject(c.valueOf, 0, false), 6);
        g_calls.clear();
        // The result starts with a known text, so that a failed conversion can be shown to have
        // left it alone.
        RValue result = Text("before");
        EXPECT_EQ(JS_Object_DefaultValue(&result, o, c.hint), c.answer) << c.what;
        EXPECT_EQ(g_calls, c.calls) << c.what;
        if (c.answer == 1) {
            EXPECT_STREQ(RValue_GetStringText(&result), "before") << c.what;
        }
        RValue_Free(&result);
    }
}

// With a digit count of 0 the text has the fewest digits that still identify the number. The
// layout depends on size: 1e20 is written out and 1e21 gets an exponent; 0.000001 is written out
// and 0.0000001 becomes "1e-7". A count above 0 limits the significant digits, so 123.456 with 2
// gives "120", the last place filled with a zero.
TEST(NumberText, ShortestDigitsLaidOutByTheirExponent) {
    const double denormal = std::numeric_limits<double>::denorm_min();
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {1e21, 0, "1e+21"},
        {1e20, 0, "100000000000000000000"},
        {1.5e21, 0, "1.5e+21"},
        {0.000001, 0, "0.000001"},
        {0.0000001, 0, "1e-7"},
        {0.0000012, 0, "0.0000012"},
        {123.456, 0, "123.456"},
        {0.1 + 0.2, 0, "0.30000000000000004"},
        {denormal, 0, "5e-324"},
        {-2.5, 0, "-2.5"},
        {-1e-7, 0, "-1e-7"},
        {1.7976931348623157e308, 0, "1.7976931348623157e+308"},
        {12345678, 0, "12345678"},
        // A digit count: that many significant digits, rounded to nearest.
        {123.456, 2, "120"},
        {2.0 / 3.0, 3, "0.667"},
        {1234567.0, 3, "1230000"},
        {1.51e-9, 1, "2e-9"},
        {1.49e-9, 1, "1e-9"},
        // What the conversion itself passes on: it writes these before.
        {NAN, 0, "NaN"},
        {INFINITY, 0, "Infinity"},
        {-INFINITY, 0, "-Infinity"},
        {0.0, 0, "0"},
        {-0.0, 0, "-0"},
    };
    for (const auto& c : cases) {
        char buffer[256];
        const char* end = JS_NumberToText(buffer, &c.value, c.digits, int(sizeof buffer));
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_STREQ(buffer, c.text);
        // On success the returned pointer is at the terminator, so the length follows from it
        // without another scan.
        EXPECT_EQ(end, buffer + std::strlen(c.text)) << c.text;
    }
    // Too small a buffer: nothing, for a digit count plus 10 bytes or a
    // text that does not fit.
    char small[32] = "untouched";
    const double third = 1.0 / 3.0, big = 1.5e300, infinity = INFINITY;
    EXPECT_EQ(JS_NumberToText(small, &third, 0, 9), nullptr);
    EXPECT_EQ(JS_NumberToText(small, &third, 25, 32), nullptr);
    EXPECT_EQ(JS_NumberToText(small, &infinity, 0, 9), nullptr);
    EXPECT_STREQ(small, "untouched");
    EXPECT_EQ(JS_NumberToText(small, &third, 0, 12), nullptr);  // 0.3333333333333333 needs 19
    // 12 bytes pass the first check, and "1.5e+300" needs 8 characters and a terminator, so this
    // one fits where a third did not.
    EXPECT_NE(JS_NumberToText(small, &big, 0, 12), nullptr);
    EXPECT_STREQ(small, "1.5e+300");
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

using Calls = Runtime;

// Turns a script's number into a function object and checks its internals, its length and its
// prototype object. The reference is made by bytecode first, because the function then keeps the
// scope of the running frame; later the routine is called natively to show that the scope is
// missing there.
TEST_F(Calls, AScriptReferenceMakesAFunctionObject) {
    Script("push.d 1\nret.d", "qbl_Script_two");
    // This field of the script gives the function its "length", which is read back as 2 below.
    scripts.back()->m_second = 2;
    // 100000 is the first script reference, and the script registered above is the one it finds.
    RValue f = RunText("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v");
    ASSERT_TRUE(JS_IsObject(&f));
    ZZObjectBase* o = f.pObj;
    EXPECT_EQ(JS_Prototype(o), JS_Holders().functionPrototype);
    EXPECT_TRUE(JS_HasClass(o, "Function"));
    const struct {
        const char* name;
        uint32_t kind;
    } internals[] = {
        {"[[Extensible]]", VALUE_REAL}, {"[[Call_Cpp]]", VALUE_PTR},         {"[[HasInstance]]", VALUE_PTR},
        {"[[Scope]]", VALUE_OBJECT},    {"[[FormalParameters]]", VALUE_PTR}, {"[[Code]]", VALUE_PTR},
        {"[[Call_Script]]", VALUE_PTR}, {"[[Construct]]", VALUE_PTR},
    };
    for (const auto& i : internals) {
        const RValue* v = JS_FindOwnNode(o, i.name);
        ASSERT_NE(v, nullptr) << i.name;
        EXPECT_EQ(JS_Kind(v), i.kind) << i.name;
        // Attribute word 0: the internals are neither enumerable, configurable nor writable.
        EXPECT_EQ(v->flags & 7, 0u) << i.name;
    }
    // A script function has no native routine. Its code is held under two names that must carry
    // the same pointer.
    EXPECT_EQ(JS_FindOwnNode(o, "[[Call_Cpp]]")->ptr, nullptr);
    EXPECT_EQ(JS_FindOwnNode(o, "[[FormalParameters]]")->ptr, nullptr);
    EXPECT_EQ(JS_FindOwnNode(o, "[[Code]]")->ptr, JS_FindOwnNode(o, "[[Call_Script]]")->ptr);
    EXPECT_EQ(JS_FindOwnNode(o, "[[HasInstance]]")->ptr, reinterpret_cast<void*>(JS_Function_HasInstance));
    EXPECT_EQ(JS_FindOwnNode(o, "[[Construct]]")->ptr, reinterpret_cast<void*>(JS_ScriptFunction_Construct));
    const RValue* length = JS_FindOwnNode(o, "length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->flags & 7, 0u);
    RValue n = JS_Unset();
    JS_Get(o, &n, "length");
    EXPECT_EQ(JS_ToBoolean(&n), true);
    // The length is converted in place before the comparison, so the test does not depend on the
    // kind in which it is stored.
    EXPECT_EQ(F_JS_ToNumber(&n, &n), 0);
    EXPECT_EQ(n.val, 2);
    // Slot 0: a new prototype object whose "constructor" is the function.
    const RValue& slot = o->GetSlotRef(0);
    ASSERT_TRUE(JS_IsObject(&slot));
    // 6 is writable and configurable without enumerable, so the link does not appear in an
    // enumeration. The "constructor" that points back has the same attributes.
    EXPECT_EQ(slot.flags & 7, 6u);
    EXPECT_EQ(JS_Prototype(slot.pObj), JS_Holders().objectPrototype);
    const RValue* constructor = JS_FindOwnNode(slot.pObj, "constructor");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->pObj, o);
    EXPECT_EQ(constructor->flags & 7, 6u);
    // Outside the interpreter there is no frame whose locals it could keep.
    RValue made = JS_Unset(), reference = Number(100000);
    F_JS_ScriptRef(&made, nullptr, nullptr, 1, &reference);
    ASSERT_TRUE(JS_IsObject(&made));
    EXPECT_EQ(JS_FindOwnNode(made.pObj, "[[Scope]]"), nullptr);
    // A reference to a missing script leaves the result as it was.
    const struct {
        double reference;
    } missing[] = {{100001}, {99999}, {100000 + 1e6}};
    for (const auto& m : missing) {
        RValue r = Text("kept"), arg = Number(m.reference);
        F_JS_ScriptRef(&r, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(Str(r), "kept") << m.reference;
        RValue_Free(&r);
    }
    EXPECT_EQ(LastError(), "");
}

// The search starts at the value's prototype and not at the value itself, so the function's own
// prototype object answers 0, while a child and a grandchild answer 1.
TEST_F(Calls, HasInstanceWalksTheValuesChain) {
    ZZObjectBase* f = JS_NewNativeFunctionObject(JS_EmptyNative, 0, true);
    ZZObjectBase* prototype = NewObject();
    // Slot 0 is where a function keeps the object its instances inherit from; putting it there
    // directly avoids a run of the constructor.
    JS_SetObject(&f->GetSlotRef(0), prototype, 6);
    ZZObjectBase* child = NewObject();
    JS_SetPrototype(child, prototype);
    ZZObjectBase* grandchild = NewObject();
    JS_SetPrototype(grandchild, child);
    ZZObjectBase* stranger = NewObject();
    const struct {
        const char* what;
        RValue v;
        int answer;
    } cases[] = {
        {"a number", Number(1), 0},
        {"the prototype itself", ObjectValue(prototype), 0},
        {"a child", ObjectValue(child), 1},
        {"a grandchild", ObjectValue(grandchild), 1},
        {"another object", ObjectValue(stranger), 0},
    };
    for (const auto& c : cases) {
        RValue v = c.v;
        EXPECT_EQ(JS_Function_HasInstance(f, &v), c.answer) << c.what;
    }
    // No prototype object in slot 0: 2 for an object, 0 still for a primitive.
    ZZObjectBase* bare = JS_NewNativeFunctionObject(JS_EmptyNative, 0, true);
    RValue childValue = ObjectValue(child), one = Number(1);
    // The kind of the value is judged before the missing prototype object is noticed, which is why
    // the primitive gets 0 and the object 2.
    EXPECT_EQ(JS_Function_HasInstance(bare, &childValue), 2);
    EXPECT_EQ(JS_Function_HasInstance(bare, &one), 0);
}

TEST_F(Calls, InstanceofChecksItsSidesInOrder) {
    // Global 1 an object; global 9 unset; global 4 a function whose
    // "[[HasInstance]]" is a null pointer; global 5 one whose is a number.
    SetGlobal(1, ObjectValue(NewObject()));
    ZZObjectBase* nullMethod = NewObject();
    nullMethod->AddPtr("[[HasInstance]]", nullptr, 0);
    SetGlobal(4, ObjectValue(nullMethod));
    ZZObjectBase* numberMethod = NewObject();
    numberMethod->AddReal("[[HasInstance]]", 1, 0);
    SetGlobal(5, ObjectValue(numberMethod));
    // Arguments: the right-hand side first.
    const auto instanceOf = [](int left, int right) {
        // The left side is pushed first and the right side last, which makes the right side
        // argument 0. Global 4 is written as "global.#100004".
        return "push.v global.#" + std::to_string(100000 + left) + "\npush.v global.#" +
               std::to_string(100000 + right) + "\ncall.i @@instanceof@@ 2\nret.v";
    };
    // The left side is checked before the right: with both unset the report is about the left. The
    // two "isn't a function" reports tell a null method pointer, (1), from a method that is not a
    // pointer, (2).
    const struct {
        int left, right;
        const char* text;
    } cases[] = {
        {9, 9, "ReferenceError: lhs of instanceof does not exist"},
        {1, 9, "ReferenceError: rhs of instanceof does not exist"},
        {1, 4, "TypeError: Trying to find instances of something which isn't a function (1)"},
        {1, 5, "TypeError: Trying to find instances of something which isn't a function (2)"},
    };
    for (const auto& c : cases) {
        // A row must raise its own report, so the one from the row before is forgotten first.
        ForgetReport();
        RValue r = RunText(instanceOf(c.left, c.right));
        EXPECT_THAT(LastError(), ::testing::HasSubstr(c.text)) << c.left << " instanceof " << c.right;
        RValue_Free(&r);
    }
}

// Set to 0 before each setter call in the table, so the expected count is 1 or 0 and does not add
// up.
int g_setterCalls = 0;
void CountingSetter(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    ++g_setterCalls;
    EXPECT_EQ(argc, 1);
}
void GetterOfSeven(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // The result comes in holding "before", which is released here. Starting again from undefined
    // gives the value a defined state before its kind and number are set.
    RValue_Free(result);
    *result = JS_Undefined();
    result->kind = VALUE_REAL;
    result->val = 7;
}

// Calls the two halves directly, without a property around them. A record without a getter reads
// as undefined, while a value that is no record leaves the result as it was; a missing setter
// makes the write do nothing.
TEST_F(Calls, GettersAndSettersOfAccessorRecords) {
    ZZObjectBase* self = NewObject();
    ZZObjectBase* getter = JS_NewNativeFunctionObject(GetterOfSeven, 0, false);
    ZZObjectBase* setter = JS_NewNativeFunctionObject(CountingSetter, 1, false);
    const auto record = [&](ZZObjectBase* get, ZZObjectBase* set) {
        ZZObjectBase* r = JS_NewAccessorRecord();
        // Each half is filled by one guarded statement; the commas keep the three writes together.
        // A null function leaves the half unset.
        if (get) r->FlatSlot(0).kind = VALUE_ACCESSOR, r->FlatSlot(0).flags = 0, r->FlatSlot(0).pObj = get;
        if (set) r->FlatSlot(1).kind = VALUE_ACCESSOR, r->FlatSlot(1).flags = 0, r->FlatSlot(1).pObj = set;
        RValue v = JS_Unset();
        JS_SetObject(&v, r);
        return v;
    };
    const struct {
        const char* what;
        RValue accessor;
        const char* read;     // what the getter call leaves in a result holding "before"
        int setterCalls;
    } cases[] = {
        {"both halves", record(getter, setter), "7", 1},
        {"getter alone", record(getter, nullptr), "7", 0},
        {"setter alone", record(nullptr, setter), "undefined", 1},
        {"no record: an ordinary object", ObjectValue(NewObject()), "before", 0},
        {"no record: a number", Number(3), "before", 0},
    };
    for (const auto& c : cases) {
        RValue accessor = c.accessor, result = Text("before"), text = JS_Unset();
        JS_CallGetter(self, &result, &accessor);
        // The result is compared as text, so the number 7, undefined and the untouched "before"
        // can stand in one column.
        EXPECT_EQ(F_JS_ToString(&text, &result), 0);
        EXPECT_EQ(Str(text), c.read) << c.what;
        g_setterCalls = 0;
        RValue value = Number(1);
        JS_CallSetter(self, &value, &accessor);
        EXPECT_EQ(g_setterCalls, c.setterCalls) << c.what;
        RValue_Free(&result);
        RValue_Free(&text);
    }
    // The Function prototype's call answers undefined.
    RValue result = Number(4);
    JS_FunctionPrototype_Call(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(JS_Kind(&result), uint32_t(VALUE_UNDEFINED));
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

using Iteration = Runtime;

// Collects the property names the iterator gives for an attribute mask. They are sorted because
// the order of the iteration is not under test, and the limit of 100 names ends the loop if the
// iterator should fail to finish.
std::vector<std::string> Walk(ZZObjectBase* o, int32_t mask) {
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, o, mask);
    std::vector<std::string> names;
    RValue name = JS_Unset();
    while (JS_PropertyIteratorNext(&it, &name) && names.size() < 100) names.push_back(RValue_GetStringText(&name) ? RValue_GetStringText(&name) : "");
    RValue_Free(&name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Iteration, TheMaskAndTheInternalNamesFilterAndNoPrototypeIsFollowed) {
    ZZObjectBase* prototype = NewObject();
    // Visible by its bits, so it would appear in the lists below if the iterator followed the
    // prototype.
    prototype->AddReal("inherited", 1, 7);
    ZZObjectBase* o = NewObject();
    JS_SetPrototype(o, prototype);
    o->AddReal("hidden", 1, 0);
    o->AddReal("method", 1, 6);
    o->AddReal("shown", 1, 7);
    o->AddReal("readOnly", 1, 1);
    o->AddReal("[[", 1, 7);        // two characters: not an internal name
    o->AddReal("[[x]]", 1, 7);     // an internal name, whatever its bits
    // A mask of 0 filters nothing out by attributes. Otherwise one shared bit is enough: mask 5
    // admits "method" with 6, through bit 4, and "readOnly" with 1, but not "hidden" with 0. The
    // expected names are in byte order, so "[[" comes before the lower-case letters.
    const struct {
        int32_t mask;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"[[", "hidden", "method", "readOnly", "shown"}},
        {1, {"[[", "readOnly", "shown"}},
        {2, {"[[", "method", "shown"}},
        {4 | 1, {"[[", "method", "readOnly", "shown"}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(Walk(o, c.mask), ::testing::ElementsAreArray(c.names)) << "mask " << c.mask;
    }
}

TEST_F(Iteration, TheLoopBuiltinsRefuseWhatIsNoLiveIterator) {
    ZZObjectBase* o = NewObject();
    o->AddReal("a", 1, 7);
    RValue subject = ObjectValue(o), it = JS_Unset(), out = JS_Unset();
    F_JS_ForInIterator(&it, nullptr, nullptr, 1, &subject);
    ASSERT_EQ(JS_Kind(&it), uint32_t(VALUE_ITERATOR));
    // A plain struct copy taken while the iterator is alive; after the deletion it still carries
    // the iterator kind and stands for a stale handle.
    RValue copy = it;
    F_JS_ForInIteratorDelete(&out, nullptr, nullptr, 1, &it);
    EXPECT_EQ(LastError(), "");
    // A deleted iterator, a number and null are no iterators, for both.
    RValue number = Number(1), null = JS_Unset();
    null.kind = VALUE_NULL;
    // Both builtins are tried on each value with the report forgotten in between, so the second
    // has to raise its own.
    for (RValue* v : {&copy, &number, &null}) {
        ForgetReport();
        F_JS_ForInIteratorGetNext(&out, nullptr, nullptr, 1, v);
        EXPECT_THAT(LastError(), ::testing::HasSubstr(
                                     "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point"));
        ForgetReport();
        F_JS_ForInIteratorDelete(&out, nullptr, nullptr, 1, v);
        EXPECT_THAT(LastError(), ::testing::HasSubstr("For-in loop stack inbalance"));
    }
    // The refused calls neither made an iterator nor lost count of the one deleted.
    EXPECT_EQ(JS_ForInIteratorsLive(), 0);
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

TEST(TextBufferGrowth, CapacitiesGrowByHalfOnlyWhenTheTextWouldNotFit) {
    // Each append reserves its text and terminator; the buffer keeps room
    // for one more terminator.
    JS_TextBuffer b;
    // The steps build on each other in one buffer, so their order and texts belong to the expected
    // capacities. Halves are cut off: 3/2 of 9 is 13, and 3/2 of 29 is 43.
    const struct {
        const char* text;
        size_t length, capacity;
    } steps[] = {
        {"abc", 3, 6},    // from nothing: 3/2 of the 4 bytes asked
        {"de", 5, 9},     // 3 bytes do not fit in 6 - 3 - 1: 3/2 of 6
        {"f", 6, 9},      // 2 bytes fit in 9 - 5 - 1
        {"g", 7, 9},      // 2 bytes fit in 9 - 6 - 1 exactly
        {"h", 8, 13},     // 2 bytes do not fit in 9 - 7 - 1: 3/2 of 9
        {"0123456789abcdefghij", 28, 43},  // 3/2 of length + n (8 + 21) beats 3/2 of 13
    };
    for (const auto& s : steps) {
        JS_TextBuffer_Append(&b, s.text);
        EXPECT_EQ(b.length, s.length) << s.text;
        EXPECT_EQ(b.capacity, s.capacity) << s.text;
        // The text is terminated after each append, not just at the end, and strlen agrees with
        // the stored length.
        EXPECT_EQ(std::strlen(b.data), s.length) << s.text;
    }
    EXPECT_STREQ(b.data, "abcdefgh0123456789abcdefghij");
    // Freeing leaves the buffer in its empty state, with a null pointer and both sizes 0.
    JS_TextBuffer_Free(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.length, 0u);
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

using Redefinition = Runtime;

// What a property holds after a redefinition: "value N", "get A set B" (a
// function's letter or -), with its attribute word.
std::string Held(ZZObjectBase* o, const char* name, ZZObjectBase* f, ZZObjectBase* g) {
    // The own property is read as a node and not through JS_Get, which would run a getter instead
    // of showing the record.
    RValue* v = JS_FindOwnNode(o, name);
    if (!v) return "none";
    std::string out;
    if (JS_IsAccessorRecord(v)) {
        const auto letter = [&](int h) {
            const RValue& slot = v->pObj->FlatSlot(h);
            if (JS_Kind(&slot) == VALUE_UNSET) return std::string("-");
            // "?" stands for a function that is neither f nor g, so an unexpected one shows in the
            // comparison instead of passing for an empty half.
            return std::string(slot.pObj == f ? "f" : slot.pObj == g ? "g" : "?");
        };
        out = "get " + letter(0) + " set " + letter(1);
    } else if (JS_Kind(v) == VALUE_REAL) {
        out = "value " + std::to_string(int(v->val));
    } else {
        out = "kind " + std::to_string(JS_Kind(v));
    }
    return out + " /" + std::to_string(v->flags & 7);
}

// Defines a property over an existing one and compares what is held afterwards. Bit 2,
// configurable, decides whether a value may turn into an accessor or back: attributes 7 allow it
// and 5 do not. A refused definition answers 0 and leaves value and attributes as they were.
TEST_F(Redefinition, DataAccessorAndAttributeOnlyDefinitions) {
    ZZObjectBase* f = JS_NewNativeFunctionObject(JS_EmptyNative, 0, false);
    ZZObjectBase* g = JS_NewNativeFunctionObject(JS_EmptyNative, 0, false);
    const auto accessor = [](ZZObjectBase* get, ZZObjectBase* set, uint32_t attributes) {
        ZZObjectBase* r = JS_NewAccessorRecord();
        for (int h = 0; h < 2; ++h) {
            ZZObjectBase* fn = h == 0 ? get : set;
            if (!fn) continue;
            r->FlatSlot(h).kind = VALUE_ACCESSOR;
            r->FlatSlot(h).flags = 0;
            r->FlatSlot(h).pObj = fn;
        }
        RValue v = JS_Unset();
        JS_SetObject(&v, r, attributes);
        return v;
    };
    const auto data = [](double d, uint32_t attributes) {
        RValue v = Number(d);
        v.flags = attributes;
        return v;
    };
    // Undefined with an attribute word stands for a descriptor that names no value, so the value
    // or the functions already held stay.
    const auto attributesOnly = [](uint32_t attributes) {
        RValue v = JS_Undefined();
        v.flags = attributes;
        return v;
    };
    // Accessor halves merge: a descriptor with just a setter keeps the getter that is there. On a
    // property that is not configurable, naming the function already held is accepted and naming
    // another is refused.
    const struct {
        const char* what;
        RValue before, descriptor;
        int answer;  // with the throw flag clear
        const char* after;
    } cases[] = {
        {"attributes alone keep a value", data(4, 7), attributesOnly(1), 1, "value 4 /1"},
        {"attributes alone keep an accessor", accessor(f, g, 3), attributesOnly(2), 1, "get f set g /2"},
        {"attributes alone cannot make a frozen value writable", data(4, 0), attributesOnly(4), 0, "value 4 /0"},
        {"a configurable value becomes an accessor", data(4, 7), accessor(f, nullptr, 3), 1, "get f set - /3"},
        {"a fixed value stays", data(4, 5), accessor(f, nullptr, 1), 0, "value 4 /5"},
        {"a configurable accessor becomes a value", accessor(f, g, 2), data(9, 7), 1, "value 9 /7"},
        {"a fixed accessor stays", accessor(f, g, 1), data(9, 1), 0, "get f set g /1"},
        {"a new setter keeps the getter", accessor(f, nullptr, 3), accessor(nullptr, g, 3), 1, "get f set g /3"},
        {"a new getter replaces the old", accessor(f, g, 2), accessor(g, nullptr, 2), 1, "get g set g /2"},
        {"a fixed accessor takes its own functions again", accessor(f, g, 1), accessor(f, nullptr, 1), 1,
         "get f set g /1"},
        {"a fixed accessor takes no other getter", accessor(f, g, 1), accessor(g, nullptr, 1), 0, "get f set g /1"},
        {"a fixed accessor takes no other setter", accessor(f, nullptr, 0), accessor(nullptr, g, 0), 0,
         "get f set - /0"},
    };
    for (const auto& c : cases) {
        ZZObjectBase* o = NewObject();
        // The first state is put in with AddRValue and the attributes of its own value, so it does
        // not depend on the definition being tested.
        o->AddRValue("p", &c.before, c.before.flags);
        RValue d = c.descriptor;
        EXPECT_EQ(JS_DefineOwnProperty(o, "p", &d, false), c.answer) << c.what;
        EXPECT_EQ(Held(o, "p", f, g), c.after) << c.what;
    }
    EXPECT_EQ(LastError(), "");
    // The record a property held is left as it was: others may share it.
    ZZObjectBase* o = NewObject();
    // Kept in a local as well as in the property, so the old record can be examined after the
    // redefinition.
    RValue shared = accessor(f, nullptr, 3);
    o->AddRValue("p", &shared, 3);
    RValue setterOnly = accessor(nullptr, g, 3);
    EXPECT_EQ(JS_DefineOwnProperty(o, "p", &setterOnly, false), 1);
    // The setter went into a new record: the old one still has an empty slot 1, and the property
    // now points elsewhere.
    EXPECT_EQ(JS_Kind(&shared.pObj->FlatSlot(1)), uint32_t(VALUE_UNSET));
    EXPECT_NE(JS_FindOwnNode(o, "p")->pObj, shared.pObj);
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

// A list with mode 1 or 3 takes a reference of its own to the texts added, and modes 2 and 0 only
// point at the caller's. In those two modes the caller has to keep the value alive for as long as
// the list uses it.
TEST(ValueLists, OwningModesHoldAReferenceAndBorrowingModesDoNot) {
    for (const int32_t mode : {1, 3, 2, 0}) {
        const bool owns = mode == 1 || mode == 3;
        RValue text = JS_Unset();
        RValue_SetString(&text, "held");
        JS_ValueList list;
        list.mode = mode;
        JS_ValueList_Add(&list, &text);
        RValue number = JS_Unset();
        RValue_SetReal(&number, 2);
        JS_ValueList_Add(&list, &number);
        EXPECT_EQ(list.count, 2) << mode;
        // One reference belongs to the local text; an owning list makes it 2.
        EXPECT_EQ(text.pRefString->m_refCount, owns ? 2 : 1) << mode;
        ASSERT_NE(list.head, nullptr);
        EXPECT_STREQ(RValue_GetStringText(&list.head->value), "held");
        EXPECT_EQ(list.head->next->value.val, 2);
        EXPECT_EQ(list.tail, list.head->next);
        JS_ValueList_Clear(&list);
        // Back to 1 in both cases: an owning list gives up the reference it took, and a borrowing
        // one must not release what it never held.
        EXPECT_EQ(text.pRefString->m_refCount, 1) << mode;
        EXPECT_EQ(list.head, nullptr);
        EXPECT_EQ(list.tail, nullptr);
        EXPECT_EQ(list.count, 0);
        // Clearing removes the entries but keeps the mode, so the list can be filled again under
        // the same rule.
        EXPECT_EQ(list.mode, mode);
        RValue_Free(&text);
    }
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

// Being an accessor depends on how the record was made, not on what its slots look like. The
// look-alike has the same two slots of accessor kind and must still be read as data.
TEST_F(Model, OnlyAnAccessorRecordIsAnAccessor) {
    // An ordinary object of two numbered slots, a function in each, held
    // as a property: a data property whose value is that object.
    ZZObjectBase* getter = JS_NewNativeFunctionObject(GetterOfSeven, 0, false);
    RValue raw = JS_Unset();
    ZZObjectBase* pair = ZZObjectBase::Alloc(2, VALUE_UNDEFINED, true);
    pair->m_pOuter = nullptr;
    for (int h = 0; h < 2; ++h) {
        pair->FlatSlot(h).kind = VALUE_ACCESSOR;
        pair->FlatSlot(h).flags = 0;
        pair->FlatSlot(h).pObj = getter;
    }
    JS_SetObject(&raw, pair, 7);
    RValue record = JS_Unset();
    ZZObjectBase* accessor = JS_NewAccessorRecord();
    // The first slot is copied whole from the look-alike, so the two objects agree there in kind,
    // flags and function. What is left to tell them apart is their making.
    accessor->FlatSlot(0) = pair->FlatSlot(0);
    JS_SetObject(&record, accessor, 7);
    EXPECT_FALSE(JS_IsAccessorRecord(&raw));
    EXPECT_TRUE(JS_IsAccessorRecord(&record));
    ZZObjectBase* o = NewObject();
    o->AddRValue("data", &raw, 7);
    o->AddRValue("accessor", &record, 7);
    RValue out = JS_Unset();
    // Reading the look-alike gives back the object itself and does not call the function in its
    // slots. The same reads of the real accessor below run the getter and give 7.
    JS_Get(o, &out, "data");
    ASSERT_TRUE(JS_IsObject(&out));
    EXPECT_EQ(out.pObj, pair);
    JS_GetOwnProperty(o, &out, "data");
    EXPECT_EQ(out.pObj, pair);
    JS_Get(o, &out, "accessor");
    EXPECT_EQ(out.val, 7);
    JS_GetOwnProperty(o, &out, "accessor");
    EXPECT_EQ(out.val, 7);
    RValue_Free(&out);
}

}  // namespace
}  // namespace sotest
