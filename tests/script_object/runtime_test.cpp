// The started runtime: the operator builtins, for-in, Object and Function
// with their members, descriptors and [[Put]], the global object, "qb" and
// the global functions.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/constants.h"
#include "runner/core/variable_list.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "script_object/runtime_fixture.h"

namespace sotest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The names for-in yields, through the three builtins.
std::vector<std::string> ForIn(RValue subject) {
    RValue it = JS_Unset();
    F_JS_ForInIterator(&it, nullptr, nullptr, 1, &subject);
    std::vector<std::string> names;
    // The bound turns an iterator that never ends into a failing test instead of a hang. It also
    // caps the result: names past the thousandth are not returned.
    for (int guard = 0; guard < 1000; ++guard) {
        RValue name = JS_Unset();
        F_JS_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &it);
        // The end of the walk is any result that is not a string. The names themselves come as
        // strings even for array elements, such as "0".
        if (JS_Kind(&name) != VALUE_STRING) break;
        names.push_back(RValue_GetStringText(&name));
        RValue_Free(&name);
    }
    RValue none = JS_Unset();
    // Each iterator made has to be deleted again, even after the walk has run to its end, or
    // JS_ForInIteratorsLive stays above zero and the tests that check it fail.
    F_JS_ForInIteratorDelete(&none, nullptr, nullptr, 1, &it);
    return names;
}

TEST_F(Runtime, OperatorBuiltinsAreRegisteredInOrderWithTheirCounts) {
    // The fixture's start has already filled the table, so the test registers the operators once
    // more and looks at the records appended from here on. Entry i of both lists belongs to record
    // first + i; "@@typeof@@", entry 3, is record first + 3.
    const int first = Function_Count();
    JS_RegisterOperatorFunctions();
    const char* const names[] = {"$ERROR", "ERROR", "testFailed", "@@typeof@@", "@@new@@", "@@delete@@",
                                 "@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@",
                                 "@@finish_finally@@", "@@script_ref@@", "@@instanceof@@", "@@This@@", "@@Other@@",
                                 "@@GlobalScope@@", "@@NewQBLArray@@", "@@NewArray@@", "@@NewObject@@",
                                 "@@NewProperty@@", "@@ForInIterator@@", "@@ForInIteratorGetNext@@",
                                 "@@ForInIteratorDelete@@"};
    // A zero is only the registered count and does not mean the builtin is called without
    // arguments: the literal test below passes four to "@@NewObject@@" and one to "@@NewArray@@",
    // both listed with 0.
    const int counts[] = {1, 1, 1, 1, 1, 1, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // An assertion rather than an expectation, because the loop below reads 23 records and must
    // not run past the end of the table when fewer were added.
    ASSERT_EQ(Function_Count() - first, 23);
    for (int i = 0; i < 23; ++i) {
        const BuiltinFunctionRecord* r = Function_Record(first + i);
        EXPECT_STREQ(r->name, names[i]);
        EXPECT_EQ(r->argumentCount, counts[i]) << names[i];
        EXPECT_EQ(r->flag, 1) << names[i];
    }
}

TEST_F(Runtime, TypeofTable) {
    // The word depends on the value's kind, and for objects also on whether they can be called.
    // The three number kinds share "number", null counts as an object, undefined and unset share
    // one word, and arrays, pointers and iterators of the runner give "[[unknown]]".
    RValue callable = JS_Unset(), plain = JS_Unset();
    JS_SetObject(&callable, JS_NewNativeFunctionObject(JS_EmptyNative, 0, false));
    JS_SetObject(&plain, NewObject());
    RValue array = JS_Unset();
    array.kind = VALUE_ARRAY;
    array.pRefArray = Code_AllocArray(&array);
    RValue pointer = JS_Unset(), iterator = JS_Unset(), int32 = JS_Unset(), int64 = JS_Unset(), boolean = JS_Unset();
    // These kinds are filled in by hand, with kind, flags and payload each set, so that nothing of
    // the unset value they start from is left in them.
    pointer.kind = VALUE_PTR, pointer.flags = 0, pointer.ptr = &pointer;
    iterator.kind = VALUE_ITERATOR, iterator.flags = 0, iterator.ptr = nullptr;
    int32.kind = VALUE_INT32, int32.flags = 0, int32.v64 = 3;
    int64.kind = VALUE_INT64, int64.flags = 0, int64.v64 = 3;
    JS_SetBool(&boolean, true);
    RValue null = JS_Unset();
    null.kind = VALUE_NULL, null.flags = 0, null.v64 = 0;
    const struct {
        RValue v;
        const char* type;
    } cases[] = {
        {Number(1), "number"},   {int32, "number"},         {int64, "number"},     {Text("s"), "string"},
        {JS_Undefined(), "undefined"}, {JS_Unset(), "undefined"}, {callable, "function"}, {plain, "object"},
        {null, "object"},        {boolean, "boolean"},      {array, "[[unknown]]"}, {pointer, "[[unknown]]"},
        {iterator, "[[unknown]]"},
    };
    for (const auto& c : cases) {
        RValue arg = c.v, result = JS_Unset();
        F_JS_Typeof(&result, nullptr, nullptr, 1, &arg);
        EXPECT_EQ(Str(result), c.type) << c.type;
        RValue_Free(&result);
        RValue_Free(&arg);
    }
    // An own "[[Call_Cpp]]" counts, an inherited one does not.
    RValue child = JS_Unset(), result = JS_Unset();
    JS_SetObject(&child, NewObject());
    // The child reaches the native routine through its prototype alone, which is the case where a
    // lookup along the chain would wrongly answer "function".
    JS_SetPrototype(child.pObj, callable.pObj);
    F_JS_Typeof(&result, nullptr, nullptr, 1, &child);
    EXPECT_EQ(Str(result), "object");
    RValue_Free(&result);
}

TEST_F(Runtime, NewAndInstanceofRefuseWhatTheyCannotUse) {
    SetGlobal(1, ObjectValue(NewObject()));
    // The refusals are provoked through the interpreter and not by a direct call, because the
    // error ends the run and its text is then read from the report.
    RunText(Ids("push.v global.#100001\ncall.i @@new@@ 1\nret.v"));
    EXPECT_THAT(LastError(), HasSubstr("TypeError: Trying to construct something that isn't a function"));
    // The old report has to go first; otherwise the next check could look at the text of the run
    // before it.
    ForgetReport();
    // A function without a prototype object in its slot 0.
    SetGlobal(2, ObjectValue(JS_NewNativeFunctionObject(JS_EmptyNative, 0, false)));
    // The value to test is pushed first and the function second. The last value pushed is the
    // builtin's first argument, so the function is what it receives first.
    RunText(Ids("push.v global.#100001\npush.v global.#100002\ncall.i @@instanceof@@ 2\nret.v"));
    EXPECT_THAT(LastError(), HasSubstr("TypeError: Left-hand side of instanceof is not an object"));
    ForgetReport();
    SetGlobal(2, ObjectValue(GlobalObject("Object")));
    // A plain number is not turned into a Number object for the test, so 5 gives false. The object
    // in global 1 gives true because its prototype is the one that belongs to "Object".
    EXPECT_EQ(TextOf(Ids("push.d 5\nconv.d.v\npush.v global.#100002\ncall.i @@instanceof@@ 2\nret.v")), "false");
    EXPECT_EQ(TextOf(Ids("push.v global.#100001\npush.v global.#100002\ncall.i @@instanceof@@ 2\nret.v")), "true");
}

TEST_F(Runtime, LiteralsDeleteAndTheSelfBuiltins) {
    int index = -1;
    // Looks the builtin up by its registered name and calls its routine directly, so the name
    // table is tested along with the routine. The arguments are released here after the call; the
    // result is the caller's to release.
    auto call = [&](const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFunction f = Function_Record(index)->function;
        RValue result = JS_Unset();
        f(&result, self, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
        return result;
    };
    // An object literal: a slot name goes to its slot, other names to the list.
    RValue o = call("@@NewObject@@", {Text("x"), Number(1), Text("other"), Number(2)});
    ASSERT_TRUE(JS_IsObject(&o));
    // JS_FindOwnNode searches the named list alone, so a null here does not mean that the property
    // is missing. A name with an instance slot, such as "x", has to be read through JS_FindSlot.
    EXPECT_EQ(JS_FindOwnNode(o.pObj, "x"), nullptr);
    ASSERT_NE(JS_FindSlot(o.pObj, "x"), nullptr);
    EXPECT_EQ(JS_FindSlot(o.pObj, "x")->val, 1);
    EXPECT_EQ(JS_FindSlot(o.pObj, "x")->flags, 7u);
    EXPECT_EQ(JS_FindOwnNode(o.pObj, "other")->flags, 7u);
    EXPECT_EQ(JS_Prototype(o.pObj), JS_Holders().objectPrototype);
    // An array literal of one number has length 1.
    RValue a = call("@@NewArray@@", {Number(3)});
    EXPECT_THAT(Elements(a), ElementsAre("<none>"));
    EXPECT_EQ(JS_Element(JS_ElementStore(a.pObj), 0).val, 3);
    EXPECT_EQ(JS_Element(JS_ElementStore(a.pObj), 0).flags, 7u);
    EXPECT_EQ(Real(a.pObj, "length"), 1);
    // A runner array, no script object.
    RValue q = call("@@NewQBLArray@@", {Number(4), Text("t")});
    ASSERT_EQ(JS_Kind(&q), VALUE_ARRAY);
    RValue e = JS_Unset();
    // Index 1 is the second argument, so the array keeps the order in which the arguments were
    // given.
    RValue_GetIndexed(&e, &q, 1);
    EXPECT_EQ(Str(e), "t");
    RValue_Free(&e);
    RValue_Free(&q);
    // An accessor literal with only a getter (arguments: setter, getter).
    ZZObjectBase* getter = JS_NewNativeFunctionObject(JS_EmptyNative, 0, false);
    // The argument order is the reverse of the record's: the setter comes first in the call, but
    // the getter lies in slot 0 and the setter in slot 1. The number 0 stands for no setter and
    // leaves slot 1 unset, where a function would have been stored as an accessor.
    RValue p = call("@@NewProperty@@", {Number(0), ObjectValue(getter)});
    ASSERT_TRUE(JS_IsAccessorRecord(&p));
    EXPECT_EQ(p.pObj->FlatSlot(0).pObj, getter);
    EXPECT_EQ(JS_Kind(&p.pObj->FlatSlot(0)), VALUE_ACCESSOR);
    EXPECT_EQ(JS_Kind(&p.pObj->FlatSlot(1)), VALUE_UNSET);
    // @@delete@@ releases its argument and removes nothing.
    RValue d = call("@@delete@@", {Number(1)});
    EXPECT_EQ(JS_Kind(&d), VALUE_UNDEFINED);
    // This, Other and the global scope as objects.
    ZZObjectBase* self = NewObject();
    // The instance passed as self comes back as the same object, not as a copy, so the pointers
    // can be compared.
    RValue t = call("@@This@@", {}, JS_AsInstance(self));
    EXPECT_EQ(t.pObj, self);
    RValue g = call("@@GlobalScope@@", {});
    EXPECT_EQ(g.pObj, g_pGlobal);
    for (RValue* v : {&o, &a, &p, &t, &g}) RValue_Free(v);
}

// A new object's internals, linked in one go from the kept set, are what
// adding them one by one gives: the same names, values and attributes in
// the same walk order, and names added after them walk as they would. A
// second runtime's objects point at its own Object prototype.
TEST_F(Runtime, ANewObjectsInternalsInOneGoAreThoseAddedOneByOne) {
    const auto walk = [](ZZObjectBase* o) {
        std::vector<std::string> seen;
        o->m_vars->ForEachMadeNode([&seen](const CVariableListNode* n) {
            // A text by its characters: each object may hold its own record.
            const std::string value = RValue_Kind(&n->value) == VALUE_STRING ? RValue_GetStringText(&n->value)
                                                                             : std::to_string(n->value.v64);
            seen.push_back(std::string(RValue_GetStringText(&n->key)) + "=" + std::to_string(n->value.kind) + "/" +
                           value + "/" + std::to_string(n->value.flags));
        });
        return seen;
    };
    // The second round runs in a second runtime. A set of internals kept from the first would
    // still point at the old Object prototype, and the prototype check in round 1 would show it.
    for (int round = 0; round < 2; ++round) {
        RValue made = JS_Unset(), added = JS_Unset();
        JS_NewPlainObject(&made);
        ZZObjectBase* one = RValue_NewObject(&added);
        ASSERT_TRUE(JS_IsObject(&made));
        EXPECT_EQ(JS_Prototype(made.pObj), JS_Holders().objectPrototype);
        // These six additions spell out what JS_NewPlainObject gives, with names, values,
        // attributes and order. If a plain object gains or loses an internal, this list has to
        // change with it, since the two walks are compared entry by entry.
        one->AddObject("[[Prototype]]", JS_Holders().objectPrototype, 0);
        one->AddString("[[Class]]", "Object", 0);
        one->AddReal("[[Extensible]]", 1.0, 0);
        one->AddPtr("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_DefaultGetOwnProperty), 0);
        one->AddPtr("[[Delete]]", reinterpret_cast<void*>(JS_DefaultDelete), 0);
        one->AddPtr("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_DefaultDefineOwnProperty), 0);
        EXPECT_EQ(walk(made.pObj), walk(one)) << "round " << round;
        for (ZZObjectBase* o : {made.pObj, one}) {
            // Ten more names go to both objects in the same order. This shows that the nodes
            // linked in one go leave the list in a state that later additions can build on; a
            // wrong link would change the second walk although the first one matched.
            for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) o->AddReal(name, 1.0, 7);
        }
        EXPECT_EQ(walk(made.pObj), walk(one)) << "round " << round;
        // A new runtime: its own Object prototype.
        if (round == 0) {
            // Called by hand between the rounds; the framework's own TearDown at the end then
            // pairs with this second SetUp. The objects of round 0 belong to the runtime that ends
            // here, so both are declared inside the loop and are not used again.
            TearDown();
            SetUp();
        }
    }
}

// A new object's internals not made as nodes yet still hold its prototype
// for the collector: an Object prototype nothing else holds stays while
// an object made with it lives.
TEST_F(Runtime, AnObjectsUnreadInternalsKeepItsPrototypeAlive) {
    ZZObjectBase* prototype = NewObject();
    // The index is remembered because the prototype may be gone after the last collection. The
    // checks then compare the table entry with the pointer and do not look into the object.
    const int32_t at = prototype->m_tableIndex;
    ZZObjectBase* const standard = JS_Holders().objectPrototype;
    // The holder is swapped just for the creation of one object and put back at once. Left in
    // place it would itself keep the prototype alive, and later objects would be made with the
    // wrong one.
    JS_Holders().objectPrototype = prototype;
    RValue made = JS_Unset();
    JS_NewPlainObject(&made);
    JS_Holders().objectPrototype = standard;
    ASSERT_TRUE(JS_IsObject(&made));
    {
        // Holds the new object as a root for this block alone. At the closing brace the hold ends,
        // so the collection after it may take both the object and its prototype.
        const GCHeldValues held(&made);
        ObjectGC_Collect(nullptr);
        // The collection and this check come before the prototype is read. Reading it earlier
        // could turn the internals into nodes, and the test would then no longer cover the state
        // it is about.
        EXPECT_EQ(ScriptObjectTable().items[at], prototype);
        EXPECT_EQ(JS_Prototype(made.pObj), prototype);
    }
    // Once the object goes, the prototype goes too (nothing else held it).
    ObjectGC_Collect(nullptr);
    // Says just that this object no longer has its entry; the entry may be empty or hold something
    // else.
    EXPECT_NE(ScriptObjectTable().items[at], prototype);
}

TEST_F(Runtime, TheTestHookEndsTheRunWithItsText) {
    RunText(Ids("push.s \"assertion 1 failed\"\nconv.s.v\ncall.i testFailed 1\nret.v"));
    EXPECT_THAT(LastError(), HasSubstr("assertion 1 failed"));
}

TEST_F(Runtime, ForInOrderSlotsElementsBucketsThenThePrototype) {
    RValue array = JS_Unset();
    JS_Array_New(&array, 0);
    ZZObjectBase* a = array.pObj;
    Put(a, "x", 1, 7);           // instance slot 2
    Put(a, "0", 10, 7);          // elements
    Put(a, "1", 11, 7);
    Put(a, "b", 1, 7);           // named
    Put(a, "d", 1, 7);
    Put(a, "hidden", 1, 6);      // not enumerable
    ZZObjectBase* prototype = NewObject();
    Put(prototype, "b", 1, 7);   // equal to the own value: yielded again
    Put(prototype, "d", 2, 7);   // shadowed by a different own value
    Put(prototype, "p", 3, 7);
    Put(prototype, "q", 3, 6);
    JS_SetPrototype(a, prototype);
    // The named properties come in the list's bucket order.
    std::vector<std::string> named;
    // The order of "b" and "d" depends on the bucket each name falls into, so it is read from the
    // list and not written down. The filter is needed because the same list also holds the
    // internals and "hidden".
    for (int b = 0; b < CVariableList::kBuckets; ++b) {
        for (CVariableListNode* n = a->m_vars->Bucket(b); n; n = n->next) {
            const char* t = RValue_GetStringText(&n->key);
            if (t && (!std::strcmp(t, "b") || !std::strcmp(t, "d"))) named.push_back(t);
        }
    }
    std::vector<std::string> expected = {"x", "0", "1"};
    expected.insert(expected.end(), named.begin(), named.end());
    // From the prototype "b" comes a second time, as its value 1 equals the own one. "d" is left
    // out because 2 differs from the own 1, and "q" because it is not enumerable. That makes seven
    // names: "x", "0", "1", the own "b" and "d" in bucket order, then "b" and "p".
    expected.push_back("b");
    expected.push_back("p");
    EXPECT_THAT(ForIn(array), ElementsAreArray(expected));
    EXPECT_EQ(JS_ForInIteratorsLive(), 0);
}

TEST_F(Runtime, ForInSkipsHolesAndYieldsUndefinedElements) {
    RValue array = JS_Unset();
    JS_Array_New(&array, 3);  // three holes
    RValue u = JS_Undefined();
    // Elements filled in when an array grows also have the kind undefined, so the kind does not
    // tell a hole from a stored undefined. The attributes given here are what make element 1 count
    // as a property that for-in yields.
    u.flags = 7;
    JS_ArrayStore_Set(JS_ElementStore(array.pObj), 1, &u);
    EXPECT_THAT(ForIn(array), ElementsAre("1"));
    // Undefined and null give no iterator and no error; delete takes that undefined.
    RValue it = JS_Unset(), undefined = JS_Undefined();
    F_JS_ForInIterator(&it, nullptr, nullptr, 1, &undefined);
    EXPECT_EQ(JS_Kind(&it), VALUE_UNDEFINED);
    F_JS_ForInIteratorDelete(&u, nullptr, nullptr, 1, &it);
    EXPECT_EQ(LastError(), "");
    // Anything but a live iterator ends the run.
    RunText(Ids("push.d 1\nconv.d.v\ncall.i @@ForInIteratorGetNext@@ 1\nret.v"));
    EXPECT_THAT(LastError(), HasSubstr("For-in loop stack inbalance"));
    ForgetReport();
    // A property deleted before its turn is passed over.
    ZZObjectBase* o = NewObject();
    for (const char* n : {"a", "b", "c", "e", "f"}) Put(o, n, 1, 7);
    RValue subject = ObjectValue(o);
    F_JS_ForInIterator(&it, nullptr, nullptr, 1, &subject);
    RValue first = JS_Unset(), out = JS_Unset();
    F_JS_ForInIteratorGetNext(&first, nullptr, nullptr, 1, &it);
    // Which name comes first depends on the buckets, so the test takes one and then deletes the
    // other four. If "c" came first, "a", "b", "e" and "f" go, and the next step has to report the
    // end instead of a name that no longer exists.
    for (const char* n : {"a", "b", "c", "e", "f"}) {
        if (Str(first) != n) JS_Delete(o, &out, n, false);
    }
    F_JS_ForInIteratorGetNext(&out, nullptr, nullptr, 1, &it);
    EXPECT_EQ(JS_Kind(&out), VALUE_UNDEFINED);
    F_JS_ForInIteratorDelete(&out, nullptr, nullptr, 1, &it);
    RValue_Free(&first);
    EXPECT_EQ(JS_ForInIteratorsLive(), 0);
}

TEST_F(Runtime, ObjectConstructorCalledAndConstructed) {
    ZZObjectBase* object = GlobalObject("Object");
    ASSERT_NE(object, nullptr);
    RValue five = Number(5), r = JS_Unset();
    // Constructing with a number wraps it in a Number object. An object is handed back itself, as
    // the comparison with o below shows, so changes through the result reach the original.
    JS_Object_Construct(&r, JS_AsInstance(object), nullptr, 1, &five);
    ASSERT_TRUE(JS_IsObject(&r));
    EXPECT_TRUE(JS_HasClass(r.pObj, "Number"));
    ZZObjectBase* o = NewObject();
    RValue ov = ObjectValue(o);
    JS_Object_Construct(&r, JS_AsInstance(object), nullptr, 1, &ov);
    EXPECT_EQ(r.pObj, o);
    RValue null = JS_Unset();
    null.kind = VALUE_NULL, null.flags = 0, null.v64 = 0;
    // Null cannot be wrapped, so the call makes a new empty object with the standard Object
    // prototype instead of throwing.
    JS_Object_Call(&r, nullptr, nullptr, 1, &null);
    ASSERT_TRUE(JS_IsObject(&r));
    EXPECT_TRUE(JS_HasClass(r.pObj, "Object"));
    EXPECT_EQ(JS_Prototype(r.pObj), JS_Holders().objectPrototype);
    RValue_Free(&r);
}

TEST_F(Runtime, HasOwnPropertyAndPropertyIsEnumerable) {
    ZZObjectBase* prototype = JS_Holders().objectPrototype;
    ZZObjectBase* o = NewObject();
    Put(o, "a", 1, 7);
    RValue u = JS_Undefined();
    u.flags = 7;
    // "u" has the full attributes but the value undefined, and the two members judge it
    // differently: hasOwnProperty gives true, propertyIsEnumerable gives 0. "toString" exists on
    // the prototype, so both have to answer no for it.
    JS_DefineOwnProperty(o, "u", &u, false);
    const struct {
        const char* name;
        bool own;
        double enumerable;
    } cases[] = {{"a", true, 1}, {"u", true, 0}, {"missing", false, 0}, {"toString", false, 0}};
    for (const auto& c : cases) {
        RValue has = Call(Member(prototype, "hasOwnProperty"), o, {Text(c.name)});
        EXPECT_EQ(JS_Kind(&has), VALUE_BOOL) << c.name;
        EXPECT_EQ(JS_ToBoolean(&has), c.own) << c.name;
        RValue e = Call(Member(prototype, "propertyIsEnumerable"), o, {Text(c.name)});
        // This member answers with a real 1 or 0 and not with a boolean, unlike hasOwnProperty, so
        // the kind is checked before the number.
        EXPECT_EQ(JS_Kind(&e), VALUE_REAL) << c.name;
        EXPECT_EQ(e.val, c.enumerable) << c.name;
    }
}

TEST_F(Runtime, CreateGivesTheNewObjectItsPrototypeAndProperties) {
    ZZObjectBase* object = GlobalObject("Object");
    ZZObjectBase* p = NewObject();
    ZZObjectBase* descriptor = NewObject();
    Put(descriptor, "value", 1, 7);
    ZZObjectBase* properties = NewObject();
    // The properties object maps names to descriptors: "a" leads to an object whose "value" is 1,
    // and that 1 is what the new object's "a" has to read as.
    properties->AddObject("a", descriptor, 7);
    RValue made = Call(Member(object, "create"), nullptr, {ObjectValue(p), ObjectValue(properties)});
    ASSERT_TRUE(JS_IsObject(&made));
    EXPECT_EQ(JS_Prototype(made.pObj), p);
    EXPECT_EQ(Real(made.pObj, "a"), 1);
    // The definitions belong on the new object. Reading "a" through it would also find a property
    // put on the prototype by mistake, so the prototype is checked as well.
    EXPECT_EQ(JS_FindOwnNode(p, "a"), nullptr);
    RValue null = JS_Unset();
    null.kind = VALUE_NULL, null.flags = 0, null.v64 = 0;
    RValue bare = Call(Member(object, "create"), nullptr, {null});
    ASSERT_TRUE(JS_IsObject(&bare));
    // Null is accepted as a prototype and gives an object with none at all, not one with the
    // standard Object prototype. Other values that are not objects, such as the 5 below, are
    // refused.
    EXPECT_EQ(JS_Prototype(bare.pObj), nullptr);
    EXPECT_THAT(Report(Member(object, "create"), nullptr, {Number(5)}), HasSubstr("TypeError: NoMessage"));
}

TEST_F(Runtime, DefinePropertiesDefinesNothingWhenADescriptorIsInvalid) {
    ZZObjectBase* define = Member(GlobalObject("Object"), "defineProperties");
    // The second descriptor is no object: nothing is defined.
    ZZObjectBase* o = NewObject();
    ZZObjectBase* good = NewObject();
    Put(good, "value", 1, 7);
    ZZObjectBase* properties = NewObject();
    properties->AddObject("first", good, 7);
    properties->AddReal("second", 5, 7);
    EXPECT_THAT(Report(define, nullptr, {ObjectValue(o), ObjectValue(properties)}), HasSubstr("TypeError"));
    // Neither name may exist, although "first" has a valid descriptor: the descriptors are checked
    // before the first definition is made.
    EXPECT_EQ(JS_FindOwnNode(o, "first"), nullptr);
    EXPECT_EQ(JS_FindOwnNode(o, "second"), nullptr);
    // A rejection part-way keeps the definitions made before it: "locked"
    // exists non-configurable, so redefining it fails after the others.
    ZZObjectBase* target = NewObject();
    // Attributes of 0 make the property neither writable nor configurable. A descriptor that asks
    // for the value 2 and for configurable must therefore be rejected.
    Put(target, "locked", 1, 0);
    ZZObjectBase* other = NewObject();
    Put(other, "value", 2, 7);
    Put(other, "configurable", 1, 7);
    ZZObjectBase* props = NewObject();
    for (const char* n : {"a", "b", "c", "locked", "e", "f", "g"}) props->AddObject(n, other, 7);
    std::vector<std::string> order;
    JS_PropertyIterator it;
    // The definitions are made in the order in which the enumerable names are walked, not the
    // order they were added in. The same walk is repeated here to learn which names come before
    // "locked".
    JS_PropertyIteratorInit(&it, props, JS_ENUMERABLE);
    RValue name = JS_Unset();
    while (JS_PropertyIteratorNext(&it, &name)) order.push_back(Str(name));
    RValue_Free(&name);
    EXPECT_THAT(Report(define, nullptr, {ObjectValue(target), ObjectValue(props)}), HasSubstr("TypeError: NoMessage"));
    // Holds until "locked" is met. If the walk gave "a", "locked", "b" and so on, "a" would have
    // to exist on the target and "b" would not, while "locked" keeps its old value 1.
    bool before = true;
    for (const std::string& n : order) {
        if (n == "locked") {
            before = false;
            EXPECT_EQ(Real(target, "locked"), 1);
            continue;
        }
        EXPECT_EQ(JS_FindOwnNode(target, n.c_str()) != nullptr, before) << n;
    }
}

TEST_F(Runtime, FreezeSealAndTheirTests) {
    ZZObjectBase* object = GlobalObject("Object");
    ZZObjectBase* o = NewObject();
    Put(o, "a", 1, 7);
    // An accessor keeps its record through freeze: the getter does not run.
    static int getterRuns = 0;
    // The getter is a lambda without captures, as a plain function pointer is needed, so it counts
    // in a static. The reset keeps a repeated run of the test in the same process from starting
    // with an old count.
    getterRuns = 0;
    ZZObjectBase* getter = JS_NewNativeFunctionObject(
        [](RValue* r, CInstance*, CInstance*, int, RValue*) { ++getterRuns, RValue_SetReal(r, 9); }, 0, false);
    ZZObjectBase* record = JS_NewAccessorRecord();
    record->FlatSlot(0).kind = VALUE_ACCESSOR, record->FlatSlot(0).flags = 0, record->FlatSlot(0).pObj = getter;
    o->AddObject("g", record, 7);
    RValue isFrozen = Call(Member(object, "isFrozen"), nullptr, {ObjectValue(o)});
    EXPECT_FALSE(JS_ToBoolean(&isFrozen));
    RValue frozen = Call(Member(object, "freeze"), nullptr, {ObjectValue(o)});
    EXPECT_EQ(frozen.pObj, o);
    EXPECT_EQ(getterRuns, 0);
    ASSERT_TRUE(JS_IsAccessorRecord(JS_FindOwnNode(o, "g")));
    // Freeze takes writable (4) and configurable (2) away from the 7 and leaves enumerable (1).
    // The accessor ends with the same attributes as the plain value.
    EXPECT_EQ(JS_FindOwnNode(o, "g")->flags, 1u);
    EXPECT_EQ(JS_FindOwnNode(o, "a")->flags, 1u);
    isFrozen = Call(Member(object, "isFrozen"), nullptr, {ObjectValue(o)});
    EXPECT_TRUE(JS_ToBoolean(&isFrozen));
    RValue sealed = Call(Member(object, "isSealed"), nullptr, {ObjectValue(o)});
    EXPECT_TRUE(JS_ToBoolean(&sealed));
    RValue extensible = Call(Member(object, "isExtensible"), nullptr, {ObjectValue(o)});
    EXPECT_FALSE(JS_ToBoolean(&extensible));
    // Assigning with the throw flag throws now.
    SetGlobal(1, ObjectValue(o));
    // The last value pushed is the first argument, so this reads backwards: the throw flag 1, the
    // value 2, the name "a" and then the object. Without the flag a refused assignment would raise
    // no error to look for.
    RunText(Ids("push.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.s \"a\"\nconv.s.v\npush.v global.#100001\n"
                "call.i sotest_put 4\nret.v"));
    EXPECT_THAT(LastError(), HasSubstr("TypeError: NoMessage"));
    // isSealed looks only at enumerable properties.
    ZZObjectBase* s = NewObject();
    Put(s, "hidden", 1, JS_CONFIGURABLE);
    Call(Member(object, "preventExtensions"), nullptr, {ObjectValue(s)});
    sealed = Call(Member(object, "isSealed"), nullptr, {ObjectValue(s)});
    EXPECT_TRUE(JS_ToBoolean(&sealed));
    // Seal leaves values writable.
    ZZObjectBase* t = NewObject();
    Put(t, "w", 1, 7);
    Call(Member(object, "seal"), nullptr, {ObjectValue(t)});
    // Seal takes away just configurable: 7 less 2 leaves 5, which is enumerable and writable. As
    // "w" can still be written, the object does not count as frozen.
    EXPECT_EQ(JS_FindOwnNode(t, "w")->flags, 5u);
    isFrozen = Call(Member(object, "isFrozen"), nullptr, {ObjectValue(t)});
    EXPECT_FALSE(JS_ToBoolean(&isFrozen));
}

TEST_F(Runtime, KeysAndOwnPropertyNames) {
    ZZObjectBase* object = GlobalObject("Object");
    ZZObjectBase* o = NewObject();
    Put(o, "shown", 1, 7);
    Put(o, "hidden", 1, 6);
    ZZObjectBase* p = NewObject();
    Put(p, "inherited", 1, 7);
    JS_SetPrototype(o, p);
    RValue keys = Call(Member(object, "keys"), nullptr, {ObjectValue(o)});
    // "hidden" is left out for want of the enumerable attribute and "inherited" because it belongs
    // to the prototype.
    EXPECT_THAT(Elements(keys), ElementsAre("shown"));
    EXPECT_EQ(JS_Element(JS_ElementStore(keys.pObj), 0).flags, 7u);
    RValue names = Call(Member(object, "getOwnPropertyNames"), nullptr, {ObjectValue(o)});
    // The names come in no order the test relies on, so they are compared as a set. The inherited
    // name must not appear here either.
    EXPECT_THAT(Elements(names), ::testing::UnorderedElementsAre("shown", "hidden"));
    EXPECT_THAT(Report(Member(object, "keys"), nullptr, {Number(1)}), HasSubstr("TypeError: NoMessage"));
}

TEST_F(Runtime, DescriptorsOfStoredProperties) {
    ZZObjectBase* getOwn = Member(GlobalObject("Object"), "getOwnPropertyDescriptor");
    ZZObjectBase* o = NewObject();
    // Configurable is left out on purpose, so that the three flags of the descriptor do not all
    // read the same and a mix-up between them would show.
    Put(o, "a", 4, JS_WRITABLE | JS_ENUMERABLE);
    RValue u = JS_Undefined();
    u.flags = 7;
    JS_DefineOwnProperty(o, "u", &u, false);
    RValue d = Call(getOwn, nullptr, {ObjectValue(o), Text("a")});
    ASSERT_TRUE(JS_IsObject(&d));
    EXPECT_EQ(Real(d.pObj, "value"), 4);
    const struct {
        const char* name;
        bool value;
    } flags[] = {{"writable", true}, {"enumerable", true}, {"configurable", false}};
    for (const auto& f : flags) {
        RValue b = JS_Unset();
        JS_Get(d.pObj, &b, f.name);
        EXPECT_EQ(JS_ToBoolean(&b), f.value) << f.name;
        RValue_Free(&b);
    }
    // An own property whose value is undefined is treated like one that does not exist: there is
    // no descriptor for "u", although hasOwnProperty finds such a property.
    for (const char* absent : {"u", "missing"}) {
        RValue none = Call(getOwn, nullptr, {ObjectValue(o), Text(absent)});
        EXPECT_EQ(JS_Kind(&none), VALUE_UNDEFINED) << absent;
    }
    // An accessor: get and set, set undefined when absent.
    ZZObjectBase* getter = JS_NewNativeFunctionObject(JS_EmptyNative, 0, false);
    ZZObjectBase* record = JS_NewAccessorRecord();
    record->FlatSlot(0).kind = VALUE_ACCESSOR, record->FlatSlot(0).flags = 0, record->FlatSlot(0).pObj = getter;
    o->AddObject("g", record, JS_CONFIGURABLE);
    RValue gd = Call(getOwn, nullptr, {ObjectValue(o), Text("g")});
    ASSERT_TRUE(JS_IsObject(&gd));
    EXPECT_EQ(Member(gd.pObj, "get"), getter);
    RValue set = JS_Unset();
    JS_GetOwnProperty(gd.pObj, &set, "set");
    EXPECT_EQ(JS_Kind(&set), VALUE_UNDEFINED);
    // A descriptor has either "value" or the pair "get" and "set". One for an accessor must not
    // carry "value", and the getter is reported as a function, not run.
    EXPECT_EQ(JS_FindOwnNode(gd.pObj, "value"), nullptr);
}

TEST_F(Runtime, PutTable) {
    // Static because the setter below is a lambda without captures. It stores -1 when it is called
    // without an argument, which tells that apart from a setter that did not run and left the 0.
    static double stored = 0;
    stored = 0;
    ZZObjectBase* setter = JS_NewNativeFunctionObject(
        [](RValue*, CInstance*, CInstance*, int argc, RValue* args) { stored = argc > 0 ? args[0].val : -1; }, 1, false);
    ZZObjectBase* record = JS_NewAccessorRecord();
    record->FlatSlot(1).kind = VALUE_ACCESSOR, record->FlatSlot(1).flags = 0, record->FlatSlot(1).pObj = setter;
    ZZObjectBase* p = NewObject();
    p->AddObject("viaSetter", record, 7);
    ZZObjectBase* o = NewObject();
    JS_SetPrototype(o, p);
    RValue u = JS_Undefined();
    u.flags = 1;
    JS_DefineOwnProperty(o, "wasUndefined", &u, false);
    RValue v = Number(5);
    // The setter sits on the prototype, yet assigning through o has to run it with the 5 and must
    // not create an own property that would hide it.
    JS_Put(o, &v, "viaSetter", false);
    EXPECT_EQ(stored, 5);
    EXPECT_EQ(JS_FindOwnNode(o, "viaSetter"), nullptr);
    JS_Put(o, &v, "fresh", false);
    EXPECT_EQ(JS_FindOwnNode(o, "fresh")->flags, 7u);
    JS_Put(o, &v, "wasUndefined", false);
    // The property was defined with attributes 1, so it is not writable. Since its value is
    // undefined, the assignment treats it as absent and creates it anew with the 7 that "fresh"
    // also gets.
    EXPECT_EQ(JS_FindOwnNode(o, "wasUndefined")->flags, 7u);
    EXPECT_EQ(JS_FindOwnNode(o, "wasUndefined")->val, 5);
    // On an Array an element name writes the element store.
    RValue array = JS_Unset();
    JS_Array_New(&array, 0);
    JS_Put(array.pObj, &v, "5", false);
    // Writing element 5 of an empty array makes the length 6, and elements 0 to 4 are filled with
    // undefined.
    EXPECT_EQ(Real(array.pObj, "length"), 6);
    EXPECT_EQ(JS_Kind(&JS_Element(JS_ElementStore(array.pObj), 4)), VALUE_UNDEFINED);
    EXPECT_EQ(JS_Element(JS_ElementStore(array.pObj), 5).val, 5);
    // A name has to be a number as a whole to count as an element. "2a" merely starts with a
    // digit, so it goes to the named list.
    JS_Put(array.pObj, &v, "2a", false);
    EXPECT_NE(JS_FindOwnNode(array.pObj, "2a"), nullptr);
    RValue_Free(&array);
}

TEST_F(Runtime, TheArrayStoreAndItsLength) {
    RValue array = JS_Unset();
    JS_Array_New(&array, 5);
    ZZObjectBase* a = array.pObj;
    EXPECT_TRUE(JS_HasClass(a, "Array"));
    EXPECT_EQ(Real(a, "length"), 5);
    RValue length = JS_Unset();
    // Reads the property as it is stored, without running the getter, so the accessor record
    // itself comes back. Its attributes of 6 are writable and configurable without enumerable,
    // which keeps "length" out of for-in.
    JS_GetOwnPropertyStored(a, &length, "length");
    EXPECT_TRUE(JS_IsAccessorRecord(&length));
    EXPECT_EQ(length.flags, 6u);
    RValue_Free(&length);
    for (int i = 0; i < 5; ++i) {
        RValue e = Number(i);
        e.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
        JS_ArrayStore_Set(JS_ElementStore(a), uint64_t(i), &e);
    }
    RValue two = Number(2);
    JS_Put(a, &two, "length", false);
    EXPECT_EQ(Real(a, "length"), 2);
    RValue four = Number(4);
    // Growing again does not bring back what shrinking dropped. Element 2 held the number 2 before
    // the length was set to 2; after the growth to 4 it is undefined, while element 1 still holds
    // its 1.
    JS_Put(a, &four, "length", false);
    ZZObjectBase* store = JS_ElementStore(a);
    ASSERT_EQ(JS_ElementCount(store), 4);
    EXPECT_EQ(JS_Element(store, 1).val, 1);
    EXPECT_EQ(JS_Kind(&JS_Element(store, 2)), VALUE_UNDEFINED);
    // Slot 0 holds an object whose "constructor" is the array.
    ASSERT_TRUE(JS_IsObject(&a->GetSlotRef(0)));
    EXPECT_EQ(Member(a->GetSlotRef(0).pObj, "constructor"), a);
    // A store that would pass 32 bits of bytes refuses with a RangeError.
    RValue v = Number(1);
    SetGlobal(1, array);
    static RValue* held = nullptr;
    held = &Global(1);
    // Registered once per process, as the static is initialised a single time. The index of the
    // record is the function count less one directly after the addition, and the code below calls
    // the function by that index.
    static const int grow = [] {
        Function_Add("sotest_grow", [](RValue*, CInstance*, CInstance*, int, RValue*) {
            RValue one = JS_Unset();
            RValue_SetReal(&one, 1);
            // Element 300000000 needs 300000001 elements. At 16 bytes each that is 4800000016
            // bytes, more than the 4294967295 that fit in 32 bits, so the store must refuse before
            // it allocates.
            JS_ArrayStore_Set(JS_ElementStore(held->pObj), 300000000, &one);
        }, 0, false);
        return Function_Count() - 1;
    }();
    RunText("call.i #" + std::to_string(grow) + " 0\nret.v");
    EXPECT_THAT(LastError(), HasSubstr("RangeError: Unable to resize array"));
    // A refused growth must leave the array as it was, so the count is still 4.
    EXPECT_EQ(JS_ElementCount(JS_ElementStore(a)), 4);
    // The length setter keeps to the same limit.
    ZZObjectBase* setter = JS_Holders().arrayLength->FlatSlot(1).pObj;
    // 4294967295 is the greatest length the language allows an array, so the number itself is
    // valid. It is the size in bytes that goes past the limit.
    EXPECT_THAT(Report(setter, a, {Number(4294967295.0)}), HasSubstr("RangeError: Unable to resize array"));
    EXPECT_EQ(JS_ElementCount(JS_ElementStore(a)), 4);
    RValue_Free(&v);
    RValue_Free(&array);
}

TEST_F(Runtime, FunctionCallApplyToStringAndBind) {
    ZZObjectBase* fp = JS_Holders().functionPrototype;
    // The routine has no captures, so it leaves its this and its arguments in statics. The
    // arguments are cleared on each call; one that is not a real is recorded as -1.
    static ZZObjectBase* seenThis = nullptr;
    static std::vector<double> seenArgs;
    ZZObjectBase* f = JS_NewNativeFunctionObject(
        [](RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
            seenThis = JS_AsObject(self);
            seenArgs.clear();
            for (int i = 0; i < argc; ++i) seenArgs.push_back(JS_Kind(&args[i]) == VALUE_REAL ? args[i].val : -1);
        }, 0, false);
    // Without a first argument the function gets the global object as its this.
    Call(Member(fp, "call"), f, {});
    EXPECT_EQ(seenThis, g_pGlobal);
    EXPECT_TRUE(seenArgs.empty());
    // The first argument becomes this and the rest move up: from 5 and 6 the function sees a
    // Number object as this and the single argument 6.
    Call(Member(fp, "call"), f, {Number(5), Number(6)});
    ASSERT_NE(seenThis, nullptr);
    EXPECT_TRUE(JS_HasClass(seenThis, "Number"));
    EXPECT_THAT(seenArgs, ElementsAre(6));
    ZZObjectBase* o = NewObject();
    RValue null = JS_Unset();
    null.kind = VALUE_NULL, null.flags = 0, null.v64 = 0;
    Call(Member(fp, "apply"), f, {ObjectValue(o), null});
    EXPECT_EQ(seenThis, o);
    EXPECT_TRUE(seenArgs.empty());
    // Apply does not need a real array: an object with a "length" and numbered properties will do.
    // Length 2 with "0" and "1" gives the arguments 7 and 8.
    ZZObjectBase* q = NewObject();
    Put(q, "length", 2, 7);
    Put(q, "0", 7, 7);
    Put(q, "1", 8, 7);
    Call(Member(fp, "apply"), f, {ObjectValue(o), ObjectValue(q)});
    EXPECT_THAT(seenArgs, ElementsAre(7, 8));
    // A "length" whose argument block would pass 32 bits of bytes is refused before any allocation.
    ZZObjectBase* huge = NewObject();
    Put(huge, "length", 4294967295.0, 7);
    EXPECT_THAT(Report(Member(fp, "apply"), f, {ObjectValue(o), ObjectValue(huge)}), HasSubstr("RangeError"));
    EXPECT_THAT(Report(Member(fp, "apply"), f, {ObjectValue(o), Number(5)}),
                HasSubstr("TypeError: Second argument to Function.prototype.apply is not an object"));
    // The function to call is taken from this, so an object without a native routine is what makes
    // the call fail here, not its arguments.
    EXPECT_THAT(Report(Member(fp, "call"), NewObject(), {}),
                HasSubstr("TypeError: Using Function.prototype.call on a non-callable object"));
    RValue text = Call(Member(fp, "toString"), f, {});
    EXPECT_EQ(Str(text), "function () {}");
    RValue_Free(&text);
    EXPECT_THAT(Report(Member(fp, "toString"), NewObject(), {}), HasSubstr("TypeError: NoMessage"));
    EXPECT_THAT(Report(Member(fp, "bind"), f, {}), HasSubstr("ReferenceError: unimplemented function"));
    // Function called or constructed gives nothing.
    RValue r = Call(GlobalObject("Function"), nullptr, {Text("x")});
    EXPECT_EQ(JS_Kind(&r), VALUE_UNDEFINED);
}

TEST_F(Runtime, TheGlobalObjectAndTheEngineGlobals) {
    ZZObjectBase* qb = JS_Holders().engineGlobals;
    ASSERT_NE(qb, nullptr);
    EXPECT_EQ(JS_FindOwnNode(g_pGlobal, "qb")->pObj, qb);
    EXPECT_EQ(JS_FindOwnNode(g_pGlobal, "qb")->flags, 1u);
    EXPECT_EQ(JS_FindOwnNode(g_pGlobal, "global")->pObj, g_pGlobal);
    // A name that the global object lacks is looked for on the object linked here. The chain ends
    // at "qb", which has no outer object of its own.
    EXPECT_EQ(g_pGlobal->m_pOuter, qb);
    EXPECT_EQ(qb->m_pOuter, nullptr);
    EXPECT_EQ(JS_Prototype(g_pGlobal), JS_Holders().objectPrototype);
    EXPECT_EQ(JS_Prototype(qb), JS_Holders().objectPrototype);
    EXPECT_EQ(JS_Prototype(JS_Holders().functionPrototype), JS_Holders().objectPrototype);
    EXPECT_TRUE(std::isnan(Real(g_pGlobal, "NaN")));
    EXPECT_EQ(Real(g_pGlobal, "Infinity"), INFINITY);
    EXPECT_EQ(JS_Kind(JS_FindOwnNode(g_pGlobal, "undefined")), VALUE_UNDEFINED);
    for (const char* name : {"isNaN", "isFinite", "parseInt", "parseFloat", "encodeURI"}) {
        ASSERT_NE(JS_FindOwnNode(g_pGlobal, name), nullptr) << name;
        // Attributes of 6 keep the global functions writable and configurable but out of for-in.
        // The constructors below have 0, so scripts can neither replace nor delete them.
        EXPECT_EQ(JS_FindOwnNode(g_pGlobal, name)->flags, 6u) << name;
    }
    for (const char* name : {"Object", "Function", "Error", "TypeError", "RegExp"}) {
        ASSERT_NE(JS_FindOwnNode(g_pGlobal, name), nullptr) << name;
        EXPECT_EQ(JS_FindOwnNode(g_pGlobal, name)->flags, 0u) << name;
    }
    // "qb" lists every builtin, every constant but "global", each once.
    std::vector<std::string> listed = ForIn(ObjectValue(qb));
    std::set<std::string> unique(listed.begin(), listed.end());
    EXPECT_EQ(unique.size(), listed.size());
    for (int i = 0; i < registeredAtStart; ++i) {
        // (A record without a routine has nothing to call.)
        const BuiltinFunctionRecord* f = Function_Record(i);
        if (f->function) {
            EXPECT_EQ(unique.count(f->name), 1u) << f->name;
        }
    }
    for (int i = 0; i < Code_Constant_Count(); ++i) {
        const char* c = Code_Constant_Name(i);
        // A set counts a name as 0 or 1, so doubles would not show here; the size comparison above
        // is what finds them.
        EXPECT_EQ(unique.count(c), std::strcmp(c, "global") == 0 ? 0u : 1u) << c;
    }
    ZZObjectBase* typeofFunction = Member(qb, "@@typeof@@");
    ASSERT_NE(typeofFunction, nullptr);
    // The builtins on "qb" can be called but have no constructor routine. Their "length" is the
    // registered argument count, which is 1 for "@@typeof@@".
    EXPECT_EQ(JS_FindOwnNode(typeofFunction, "[[Construct]]"), nullptr);
    EXPECT_EQ(Real(typeofFunction, "length"), 1);
}

TEST_F(Runtime, AGlobalLookupFallsThroughToTheEngineGlobals) {
    // A name the global object lacks is found on "qb".
    Variable_RegisterName("only_in_qb", VARIABLE_SCOPE_INSTANCE, 9);
    RValue v = Number(42);
    JS_Holders().engineGlobals->AddRValue("only_in_qb", &v, 1);
    EXPECT_EQ(TextOf("push.v -11.#100009\nret.v"), "42");
    // Without the link the name is not found.
    g_pGlobal->m_pOuter = nullptr;
    RunText("push.v -11.#100009\nret.v");
    EXPECT_NE(LastError(), "");
}

TEST_F(Runtime, GlobalFunctions) {
    auto parseInt = [&](std::vector<RValue> args) {
        RValue r = Call(JS_FindOwnNode(g_pGlobal, "parseInt")->pObj, nullptr, std::move(args));
        return r.val;
    };
    // Results wrap to signed 32 bits: 4294967296 gives 0, and 3000000000 less 4294967296 gives
    // -1294967296. Given radix 10, "0x1A" stops at the x and yields 0, while radix 16 still
    // accepts the prefix. Radixes 1 and 37 lie outside 2 to 36 and give NaN. A vertical tab is not
    // skipped as white space, but tab, line feed, form feed, carriage return and space are.
    const struct {
        const char* text;
        double radix;  // NaN: none
        double expected;
    } cases[] = {
        {"  -0x1A", NAN, -26}, {"0x1A", 10, 0},      {"z", 36, 35},         {"12", 1, NAN},
        {"12", 37, NAN},       {"", NAN, NAN},       {"-", NAN, NAN},       {"\v5", NAN, NAN},
        {"4294967296", NAN, 0}, {"2147483648", NAN, -2147483648.0}, {"3000000000", NAN, -1294967296},
        {"\t\n\f\r 7", NAN, 7}, {"ff", 16, 255},     {"0xff", 16, 255},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args = {Text(c.text)};
        // A NaN in the table means that the second argument is left off altogether, which tests
        // the default radix and not a radix of NaN.
        if (!std::isnan(c.radix)) args.push_back(Number(c.radix));
        const double got = parseInt(args);
        // NaN does not equal itself, so an expected NaN cannot go through EXPECT_EQ and needs a
        // branch of its own.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.text;
        } else {
            EXPECT_EQ(got, c.expected) << c.text;
        }
    }
    EXPECT_TRUE(std::isnan(parseInt({})));
    ZZObjectBase* parseFloat = JS_FindOwnNode(g_pGlobal, "parseFloat")->pObj;
    // The longest valid number at the start counts and the rest is ignored: "1.5e3xyz" gives 1500,
    // and "1e" falls back to 1 because its exponent has no digits. A number too large for a
    // double, such as "1e999", gives NaN and not infinity.
    const struct {
        const char* text;
        double expected;
    } floats[] = {{"  1.5e3xyz", 1500}, {"e5", NAN}, {"1e999", NAN}, {".5", 0.5}, {"-2.", -2}, {"1e", 1}, {".", NAN}};
    for (const auto& f : floats) {
        RValue r = Call(parseFloat, nullptr, {Text(f.text)});
        if (std::isnan(f.expected)) {
            EXPECT_TRUE(std::isnan(r.val)) << f.text;
        } else {
            EXPECT_EQ(r.val, f.expected) << f.text;
        }
    }
    ZZObjectBase* isNaN = JS_FindOwnNode(g_pGlobal, "isNaN")->pObj;
    ZZObjectBase* isFinite = JS_FindOwnNode(g_pGlobal, "isFinite")->pObj;
    // A missing argument counts as undefined, which converts to NaN, so the answer is true and not
    // an error.
    RValue r = Call(isNaN, nullptr, {});
    EXPECT_EQ(JS_Kind(&r), VALUE_BOOL);
    EXPECT_TRUE(JS_ToBoolean(&r));
    // The argument is converted to a number first: "12" becomes 12 and is finite, while "abc"
    // becomes NaN and is not.
    r = Call(isFinite, nullptr, {Text("12")});
    EXPECT_TRUE(JS_ToBoolean(&r));
    r = Call(isFinite, nullptr, {Text("abc")});
    EXPECT_FALSE(JS_ToBoolean(&r));
    // The unimplemented members throw a ReferenceError.
    ZZObjectBase* regExp = GlobalObject("RegExp");
    EXPECT_THAT(Report(regExp, nullptr, {Text("a")}), HasSubstr("ReferenceError: unimplemented function"));
    // The same constructor is now used with new, which takes another way in than the plain call
    // above; both have to end in the ReferenceError.
    SetGlobal(1, ObjectValue(regExp));
    RunText(Ids("push.v global.#100001\ncall.i @@new@@ 1\nret.v"));
    EXPECT_THAT(LastError(), HasSubstr("ReferenceError: unimplemented function"));
    EXPECT_THAT(Report(GlobalObject("encodeURI"), nullptr, {Text("a b")}), HasSubstr("ReferenceError: unimplemented function"));
}

// The names of the game's builtin variables, the whole list: each of them
// is one, and so is no name beside them (a case or a letter apart, an
// instance's variable, a prefix, the empty name).
TEST_F(Runtime, TheGameBuiltinVariableNamesAreTheWholeList) {
    static const char* const kNames[] = {
        "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
        "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
        "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load",
        "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
        "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
        "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
        "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
        "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
        "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
        "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
        "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
        "game_save_id", "quorrabel_version", "health", "instance_count", "instance_id", "keyboard_key",
        "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
        "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
        "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
        "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score",
        "temp_directory", "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle",
        "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
        "view_surface_id", "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview",
        "view_xport", "view_xview", "view_yport", "view_yview",
    };
    // Guards the table above against an entry lost or added by accident. When the set of builtin
    // names changes, this number and the table have to change together.
    EXPECT_EQ(std::size(kNames), 126u);
    for (const char* name : kNames) EXPECT_TRUE(Variable_IsBuiltinName(name)) << name;
    // Near misses that a loose comparison would accept: "Score" differs in case and "room " by a
    // space, "view_" and "game_project" are mere beginnings, "fps_" and "view_yview0" run on too
    // long, and "argument16" is one past the last numbered argument.
    for (const char* name : {"", "x", "sprite_index", "Score", "room ", "view_yview0", "view_", "argument16", "fps_",
                             "game_project"}) {
        EXPECT_FALSE(Variable_IsBuiltinName(name)) << name;
    }
    // A null name is allowed and is simply not a builtin.
    EXPECT_FALSE(Variable_IsBuiltinName(nullptr));
}

TEST_F(Runtime, BuiltinVariablesOfTheGameGoToQbAndTheRestToEachInstance) {
    // The additions stay for the whole process, so the static makes them once even if the test is
    // repeated. Neither variable is given a setter.
    static const bool added = [] {
        Variable_BuiltIn_Add("score", [](CInstance*, int32_t, RValue* r) { return RValue_SetReal(r, 10), true; }, nullptr);
        Variable_BuiltIn_Add("sotest_speed", [](CInstance*, int32_t, RValue* r) { return RValue_SetReal(r, 3), true; },
                             nullptr);
        return true;
    }();
    (void)added;
    for (const char* name : {"room", "score", "undefined"}) EXPECT_TRUE(Variable_IsBuiltinName(name)) << name;
    for (const char* name : {"x", "sprite_index", "Score", "sotest_speed"}) EXPECT_FALSE(Variable_IsBuiltinName(name)) << name;
    // The fixture's start ran before the two variables were added, so the runtime is started again
    // to place them. The name list decides where: "score" is on it and goes to "qb",
    // "sotest_speed" is not and is left for the instances.
    JS_Init();
    ZZObjectBase* qb = JS_Holders().engineGlobals;
    ASSERT_TRUE(JS_IsAccessorRecord(JS_FindOwnNode(qb, "score")));
    EXPECT_EQ(JS_FindOwnNode(qb, "score")->flags, 1u);
    EXPECT_EQ(JS_FindOwnNode(qb, "sotest_speed"), nullptr);
    EXPECT_EQ(Real(qb, "score"), 10);
    // The hooks have to be in place before the instance is made, because its accessors are
    // expected as soon as the constructor returns.
    JS_InstallHooks();
    CInstance* instance = new CInstance(0, 0, 100001, -1, false);
    ZZObjectBase* o = instance;
    ASSERT_TRUE(JS_IsAccessorRecord(JS_FindOwnNode(o, "sotest_speed")));
    EXPECT_EQ(JS_FindOwnNode(o, "sotest_speed")->flags, 1u);
    // The split has to hold in both directions: the instance must not get an own "score" beside
    // the one on "qb".
    EXPECT_EQ(JS_FindOwnNode(o, "score"), nullptr);
    // Read as compiled code reads a member: through the getter, with the instance as this.
    RValue speed = JS_Unset();
    JS_CallGetter(o, &speed, JS_FindOwnNode(o, "sotest_speed"));
    EXPECT_EQ(speed.val, 3);
    // The instance was made by hand, so the test frees it itself; o is the same object seen
    // through its base and must not be freed again.
    ZZObjectBase::Free(instance);
}

}  // namespace
}  // namespace sotest
