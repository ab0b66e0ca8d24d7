// Property definition and deletion, and [[Get]] and [[Put]] through
// inherited getters and setters, as the interpreter reaches them.
#include <gmock/gmock.h>

#include <cmath>

#include "runner/core/error_report.h"
#include "runner/core/variable_list.h"
#include "runner/object/object_base.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

class Properties : public ScriptObjectTest {
protected:
    static RValue Described(double value, uint32_t attributes) {
        RValue d = Number(value);
        d.flags = attributes;
        return d;
    }
    static RValue Stored(ZZObjectBase* o, const char* name) {
        RValue* v = JS_FindOwnNode(o, name);
        if (!v) v = JS_FindSlot(o, name);
        return v ? *v : JS_Unset();
    }
};

struct DefineCase {
    const char* what;
    double before;            // the existing value (NaN: none)
    uint32_t beforeAttributes;
    RValue descriptor;
    bool throwFlag;
    int answer;
    double after;             // the stored value afterwards (NaN: none)
    uint32_t afterAttributes;
};

TEST_F(Properties, DefineOwnPropertyTable) {
    const double none = NAN;
    const RValue generic = JS_Unset();
    RValue noValue = JS_Undefined();
    noValue.flags = 3;
    const DefineCase cases[] = {
        {"new property", none, 0, Described(1, 5), false, 1, 1, 5},
        {"generic descriptor keeps everything", 4, 7, generic, false, 1, 4, 7},
        {"equal value and attributes on a frozen property", 4, 0, Described(4, 0), false, 1, 4, 0},
        {"other value on a frozen property", 4, 0, Described(5, 0), false, 0, 4, 0},
        {"other value on a frozen property, throw flag", 4, 0, Described(5, 0), true, 2, 4, 0},
        {"making a non-configurable property configurable", 4, 4, Described(4, 6), false, 0, 4, 4},
        {"making a non-configurable property enumerable", 4, 4, Described(4, 5), false, 0, 4, 4},
        {"making a non-configurable property not enumerable", 4, 5, Described(4, 4), false, 1, 4, 4},
        {"making a non-writable one writable", 4, 1, Described(4, 5), false, 0, 4, 1},
        {"non-configurable but writable takes a value", 4, 4, Described(9, 4), false, 1, 9, 4},
        {"configurable takes value and attributes", 4, 7, Described(9, 2), false, 1, 9, 2},
        // Of the other sort: the value stays, the attribute word is taken.
        {"a definition without a value", 4, 7, noValue, false, 1, 4, 3},
    };
    for (const DefineCase& c : cases) {
        ZZObjectBase* o = NewObject();
        if (!std::isnan(c.before)) {
            RValue v = Described(c.before, c.beforeAttributes);
            o->AddRValue("p", &v, c.beforeAttributes);
        }
        RValue d = c.descriptor;
        EXPECT_EQ(JS_DefineOwnProperty(o, "p", &d, c.throwFlag), c.answer) << c.what;
        const RValue after = Stored(o, "p");
        if (std::isnan(c.after)) {
            EXPECT_EQ(JS_Kind(&after), VALUE_UNSET) << c.what;
        } else {
            EXPECT_EQ(after.val, c.after) << c.what;
            EXPECT_EQ(after.flags & 7, c.afterAttributes) << c.what;
        }
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(Properties, AccessorDefinitionsConvertOnlyConfigurableDataProperties) {
    // No end of the run: a configurable data property given an accessor
    // becomes that accessor with the descriptor's attribute word; one that
    // is not configurable rejects it and keeps its value.
    for (const uint32_t before : {7u, 5u}) {
        ZZObjectBase* o = NewObject();
        RValue v = Described(4, before);
        o->AddRValue("p", &v, before);
        RValue d = JS_Unset();
        ZZObjectBase* record = JS_NewAccessorRecord();
        JS_SetObject(&d, record, 1);
        const bool configurable = before & JS_CONFIGURABLE;
        EXPECT_EQ(JS_DefineOwnProperty(o, "p", &d, true), configurable ? 1 : 2) << before;
        const RValue after = Stored(o, "p");
        if (configurable) {
            EXPECT_TRUE(JS_IsAccessorRecord(&after));
            EXPECT_EQ(after.flags & 7, 1u);
        } else {
            EXPECT_EQ(after.val, 4);
            EXPECT_EQ(after.flags & 7, before);
        }
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(Properties, ObjectsWithoutExtensibleRejectNewProperties) {
    RValue raw = JS_Unset();
    ZZObjectBase* o = RValue_NewObject(&raw);
    o->AddPtr("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_DefaultDefineOwnProperty), 0);
    RValue d = Described(1, 7);
    EXPECT_EQ(JS_DefineOwnProperty(o, "p", &d, true), 2);
    // The property writers still add them.
    o->AddRValue("q", &d, 7);
    EXPECT_NE(JS_FindOwnNode(o, "q"), nullptr);
}

TEST_F(Properties, DescriptorObjects) {
    // {value, get} and a get that cannot be called are no descriptors.
    RValue o = JS_Unset();
    JS_NewPlainObject(&o);
    RValue one = Number(1);
    o.pObj->AddRValue("value", &one, 7);
    RValue d = JS_Unset();
    EXPECT_EQ(JS_ToPropertyDescriptor(&d, &o), 0);
    EXPECT_EQ(d.val, 1);
    o.pObj->AddRValue("get", &one, 7);
    EXPECT_EQ(JS_ToPropertyDescriptor(&d, &o), 1);
    RValue five = Number(5);
    EXPECT_EQ(JS_ToPropertyDescriptor(&d, &five), 1);
    RValue_Free(&d);
}

TEST_F(Properties, DeleteThroughTheInterpreter) {
    // Global 1: {a: 1} with p non-configurable (attributes 5) and x (an
    // instance variable's slot) non-configurable too; global 2 an Array of
    // three elements; global 3 an arguments object of two.
    ZZObjectBase* o = NewObject();
    RValue v = Described(1, 7);
    o->AddRValue("a", &v, 7);
    o->AddRValue("p", &v, 5);
    RValue& x = o->GetSlotRef(2);
    x = Described(3, 5);
    SetGlobal(1, ObjectValue(o));
    ZZObjectBase* a = NewArray({10, 20, 30});
    SetGlobal(2, ObjectValue(a));
    RValue args[2] = {Number(7), Number(8)};
    RValue arguments = JS_Unset();
    JS_CreateArgumentsObject(&arguments, nullptr, 2, args, true);
    SetGlobal(3, arguments);
    struct Case {
        const char* code;
        bool answer;
    } const cases[] = {
        {"push.s \"a\"\nconv.s.v\npush.v global.#100001\npop.v.del -10.#0", true},
        {"push.s \"a\"\nconv.s.v\npush.v global.#100001\npop.v.del -10.#0", true},  // absent now
        {"push.s \"p\"\nconv.s.v\npush.v global.#100001\npop.v.del -10.#0", false},
        {"push.v global.#100001\npop.v.del -9.#100002", false},
        {"push.s \"1\"\nconv.s.v\npush.v global.#100002\npop.v.del -10.#0", true},
        {"push.s \"7\"\nconv.s.v\npush.v global.#100002\npop.v.del -10.#0", true},
        {"push.s \"0\"\nconv.s.v\npush.v global.#100003\npop.v.del -10.#0", true},
    };
    for (const Case& c : cases) {
        RValue r = RunText(std::string(c.code) + "\nret.v");
        EXPECT_EQ(LastError(), "") << c.code;
        EXPECT_EQ(JS_Kind(&r), VALUE_BOOL) << c.code;
        EXPECT_EQ(r.val != 0, c.answer) << c.code;
    }
    EXPECT_EQ(JS_FindOwnNode(o, "a"), nullptr);
    EXPECT_NE(JS_FindOwnNode(o, "p"), nullptr);
    EXPECT_EQ(o->GetSlotRef(2).val, 3);
    // An index inside the array makes the element undefined and keeps the
    // length; one beyond changes nothing.
    ZZObjectBase* store = JS_ElementStore(a);
    ASSERT_EQ(JS_ElementCount(store), 3);
    EXPECT_EQ(JS_Kind(&JS_Element(store, 1)), VALUE_UNDEFINED);
    EXPECT_EQ(JS_Element(store, 2).val, 30);
    EXPECT_EQ(JS_Kind(&JS_Element(JS_ElementStore(Global(3).pObj), 0)), VALUE_UNDEFINED);
    // A missing object to delete from.
    RValue r = RunText("push.v global.#100009\npop.v.del -9.#100002\nret.v");
    EXPECT_THAT(LastError(), HasSubstr("ReferenceError: Cannot find variable to delete"));
    RValue_Free(&r);
}

TEST_F(Properties, StrictDeleteOfANonConfigurablePropertyThrows) {
    ZZObjectBase* o = NewObject();
    RValue v = Described(1, 5);
    o->AddRValue("p", &v, 5);
    SetGlobal(1, ObjectValue(o));
    const std::string code =
        "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
        "push.s \"p\"\nconv.s.v\npush.v global.#100001\ncall.i sotest_delete_strict 2\nret.v\n"
        "catch:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
        "pop.v.v global.#100002\npush.s \"message\"\nconv.s.v\npush.v global.#100002\ncall.i sotest_get 2\nret.v";
    EXPECT_EQ(TextOf(code), "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_NE(JS_FindOwnNode(o, "p"), nullptr);
}

// Script 0 a getter that answers this.y, script 1 a setter that stores its
// argument into this.y; global 1 the prototype holding x as that accessor,
// global 2 an object inheriting from it with y = 5.
class Inherited : public Properties {
protected:
    void SetUp() override {
        Properties::SetUp();
        Script(Ids("call.i sotest_this 0\npush.v -9.#100003\nret.v"), "qbl_Script_getter");
        Script(Ids(WithArgument0("push.v builtin.argument0\ncall.i sotest_this 0\npop.v.v -9.#100003\npush.d 0\nret.d")),
               "qbl_Script_setter");
        RValue r = RunText("push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npush.i 100000\nconv.i.v\n"
                           "call.i @@script_ref@@ 1\ncall.i sotest_accessor 2\npush.s \"x\"\nconv.s.v\n"
                           "call.i sotest_object 2\npop.v.v global.#100001\n"
                           "push.i 5\nconv.i.v\npush.s \"y\"\nconv.s.v\ncall.i sotest_object 2\n"
                           "pop.v.v global.#100002\npush.v global.#100001\npush.v global.#100002\n"
                           "call.i sotest_set_prototype 2\npopz.v\npush.d 0\nret.d");
        EXPECT_EQ(LastError(), "");
        RValue_Free(&r);
    }
};

TEST_F(Inherited, GetAndPutGoThroughTheInheritedAccessor) {
    // Reads by the interpreter (-9 and -10) and by native [[Get]] see the
    // receiver's y through the prototype's getter.
    EXPECT_EQ(TextOf("push.v global.#100002\npush.v -9.#100002\nret.v"), "5");
    EXPECT_EQ(TextOf("push.s \"x\"\nconv.s.v\npush.v global.#100002\npush.v -10.#0\nret.v"), "5");
    EXPECT_EQ(TextOf("push.s \"x\"\nconv.s.v\npush.v global.#100002\ncall.i sotest_get 2\nret.v"), "5");
    // Assignments call the inherited setter with the receiver as this and
    // make no own property.
    EXPECT_EQ(TextOf("push.i 7\nconv.i.v\npush.s \"x\"\nconv.s.v\npush.v global.#100002\npop.v.v -10.#0\n"
                     "push.v global.#100002\npush.v -9.#100003\nret.v"),
              "7");
    EXPECT_EQ(TextOf("push.i 8\nconv.i.v\npush.v global.#100002\npop.v.v -9.#100002\n"
                     "push.v global.#100002\npush.v -9.#100003\nret.v"),
              "8");
    ZZObjectBase* child = Global(2).pObj;
    EXPECT_EQ(JS_FindOwnNode(child, "x"), nullptr);
    EXPECT_EQ(JS_FindSlot(child, "x"), nullptr);
    // The prototype's own y was never written.
    EXPECT_EQ(JS_FindSlot(Global(1).pObj, "y"), nullptr);
}

TEST_F(Inherited, ReadsAndWritesThroughALocalGoThroughTheInheritedAccessor) {
    // The object in a local, read and written by name in one step each.
    const std::string local = "push.v global.#100002\npop.v.v local.#100000\n";
    EXPECT_EQ(TextOf(local + "push.l.v #100000\npush.v -9.#100002\nret.v"), "5");
    EXPECT_EQ(TextOf(local + "push.i 9\nconv.i.v\npush.l.v #100000\npop.v.v -9.#100002\n"
                             "push.l.v #100000\npush.v -9.#100003\nret.v"),
              "9");
    EXPECT_EQ(JS_FindSlot(Global(2).pObj, "x"), nullptr);
}

TEST_F(Properties, ReadsAndWritesThroughALocalKeepTheRulesOfTheirSlots) {
    ZZObjectBase* o = NewObject();
    RValue fixed = Described(1, JS_ENUMERABLE);
    o->AddRValue("y", &fixed, JS_ENUMERABLE);
    SetGlobal(1, ObjectValue(o));
    const std::string local = "push.v global.#100001\npop.v.v local.#100000\n";
    const auto write = [](const char* value, int slot) {
        return std::string(value) + "\npush.l.v #100000\npop.v.v -9.#" + std::to_string(slot) + "\n";
    };
    const auto read = [](int slot) { return "push.l.v #100000\npush.v -9.#" + std::to_string(slot) + "\nret.v"; };
    struct Case {
        std::string code;
        const char* answer;
    } const cases[] = {
        // Not there: undefined.
        {local + read(kSlotX), "undefined"},
        // Made by the first write, written in place by the next ones (a
        // text shared with the stack, then a number over it).
        {local + write("push.i 4\nconv.i.v", kSlotX) + write("push.s \"t\"\nconv.s.v", kSlotX) + read(kSlotX), "t"},
        {local + write("push.s \"t\"\nconv.s.v", kSlotX) + write("push.d 2.5\nconv.d.v", kSlotX) + read(kSlotX), "2.5"},
        // Not writable: the write is dropped.
        {local + write("push.i 9\nconv.i.v", kSlotY) + read(kSlotY), "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(c.code), c.answer) << c.code;
    EXPECT_EQ(Stored(o, "x").val, 2.5);
    EXPECT_EQ(Stored(o, "y").flags, JS_ENUMERABLE);
}

TEST_F(Properties, PutOnANonWritablePropertyThrowsOnlyWithTheFlag) {
    ZZObjectBase* o = NewObject();
    RValue v = Described(1, 1);
    o->AddRValue("k", &v, 1);
    SetGlobal(1, ObjectValue(o));
    // Without the flag the assignment is dropped.
    RValue r = RunText("push.i 0\nconv.i.v\npush.i 9\nconv.i.v\npush.s \"k\"\nconv.s.v\npush.v global.#100001\n"
                       "call.i sotest_put 4\npopz.v\npush.d 0\nret.d");
    RValue_Free(&r);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(JS_FindOwnNode(o, "k")->val, 1);
    const std::string message =
        "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
        "push.i 1\nconv.i.v\npush.i 9\nconv.i.v\npush.s \"k\"\nconv.s.v\npush.v global.#100001\n"
        "call.i sotest_put 4\nret.v\n"
        "catch:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
        "pop.v.v global.#100002\npush.s \"message\"\nconv.s.v\npush.v global.#100002\ncall.i sotest_get 2\nret.v";
    EXPECT_EQ(TextOf(message), "NoMessage");
    EXPECT_EQ(JS_FindOwnNode(o, "k")->val, 1);
}

TEST_F(Properties, APrototypeLoopEndsTheWalk) {
    // An object made its own prototype (through a property write) reads as
    // absent instead of walking for ever.
    ZZObjectBase* o = NewObject();
    RValue self = ObjectValue(o);
    o->AddRValue("[[Prototype]]", &self, 0);
    RValue out = JS_Unset();
    JS_Get(o, &out, "missing");
    EXPECT_EQ(JS_Kind(&out), VALUE_UNSET);
    EXPECT_TRUE(JS_CanPut(o, "missing"));
}

}  // namespace
}  // namespace sotest
