// Error objects: the seven classes, their constructors called and
// constructed, toString, and instanceof along the error prototypes.
#include <gmock/gmock.h>

#include "runner/object/object_base.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

// Tests error objects both through direct native calls and through short bytecode programs. The
// programs take their operands from numbered globals, where SetGlobal(1, ...) is read back as
// global.#100001, and a test then looks at the returned value or, for a throw nobody catches, at
// LastError. The constructor and prototype arrays share their indices; those used here are 0 for
// Error, 2 for RangeError and 5 for TypeError.
class Errors : public ScriptObjectTest {
protected:
    // A failed conversion or a result without text becomes "<failed>", so it shows up as a
    // mismatch. The text is copied out before the value that holds it is freed.
    static std::string ToText(RValue* v) {
        RValue s = JS_Unset();
        const int status = F_JS_ToString(&s, v);
        std::string out = status == 0 && RValue_GetStringText(&s) ? RValue_GetStringText(&s) : "<failed>";
        RValue_Free(&s);
        return out;
    }
};

TEST_F(Errors, CalledAndConstructedAlike) {
    // Error("x") called and new Error("x") through @@new@@: message, name, prototype.
    SetGlobal(1, ObjectValue(JS_Holders().errorConstructors[0]));
    // The script-visible global and the native holder must be the same object, or instanceof could
    // disagree with errors made by native code.
    EXPECT_EQ(JS_FindOwnNode(g_pGlobal, "Error")->pObj, JS_Holders().errorConstructors[0]);
    // callv takes the argument, then self, then the function on top, and its count covers the
    // argument alone. @@new@@ takes the constructor on top as an ordinary argument, so one message
    // makes a count of 2.
    for (const char* code : {"push.s \"x\"\nconv.s.v\npush.v global.#100001\npush.v global.#100001\ncallv 1\nret.v",
                             "push.s \"x\"\nconv.s.v\npush.v global.#100001\ncall.i @@new@@ 2\nret.v"}) {
        RValue e = RunText(code);
        EXPECT_EQ(LastError(), "") << code;
        ASSERT_TRUE(JS_IsObject(&e)) << code;
        RValue v = JS_Unset();
        JS_Get(e.pObj, &v, "message");
        EXPECT_STREQ(RValue_GetStringText(&v), "x");
        JS_Get(e.pObj, &v, "name");
        EXPECT_STREQ(RValue_GetStringText(&v), "Error");
        RValue_Free(&v);
        EXPECT_EQ(JS_Prototype(e.pObj), JS_Holders().errorPrototypes[0]);
        EXPECT_EQ(ToText(&e), "Error: x");
    }
}

TEST_F(Errors, ToStringOfNameAndMessage) {
    RValue e = JS_Unset();
    // No arguments means no message, and toString then gives the name alone, without a colon.
    JS_NewErrorObject("TypeError", JS_Holders().errorPrototypes[5], &e, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(ToText(&e), "TypeError");
    RValue text = Text("only the message");
    JS_NewErrorObject("Error", JS_Holders().errorPrototypes[0], &e, nullptr, nullptr, 1, &text);
    RValue empty = Text("");
    // Replaces the name on this one object, leaving the prototype's as it is for other errors.
    e.pObj->AddRValue("name", &empty, 0);
    EXPECT_EQ(ToText(&e), "only the message");
    RValue_Free(&text);
    RValue_Free(&empty);
    // On an object that is no error: TypeError "NoMessage".
    SetGlobal(1, ObjectValue(NewObject()));
    // (toString is an instance variable's name here: the prototype holds it in that slot.)
    SetGlobal(2, ObjectValue(JS_FindSlot(JS_Holders().errorPrototypes[0], "toString")->pObj));
    // Self is global 1, the plain object, and the function is global 2. Nothing hooks the throw,
    // so it ends the run and its text lands in the report.
    RValue r = RunText("push.v global.#100001\npush.v global.#100002\ncallv 0\nret.v");
    EXPECT_THAT(LastError(), ::testing::HasSubstr("Unable to find a handler for exception TypeError: NoMessage"));
    RValue_Free(&r);
}

TEST_F(Errors, ARangeErrorIsAnInstanceOfRangeErrorAndOfError) {
    // Thrown by native code, caught, then tested with instanceof against
    // both constructors and against TypeError.
    static const int thrower = [] {
        // Registered once through the static initialiser, however often the test is repeated in a
        // process. The new entry is the last in the registry, so its index is the count less one.
        Function_Add("sotest_range_error", [](RValue*, CInstance*, CInstance*, int, RValue*) {
            JS_ThrowRangeError("out of range");
        }, 1, false);
        return Function_Count() - 1;
    }();
    // The thrown RangeError must match its own constructor (2) and, one step up the prototype
    // chain, Error (0), but not its sibling TypeError (5).
    for (int c : {2, 0, 5}) {
        SetGlobal(2, ObjectValue(JS_Holders().errorConstructors[c]));
        // The hook takes the finally position first, -1 for none, then the catch position. The
        // string "-1" is only the argument the thrower is declared to take. At the catch label the
        // thrown value is already on the stack; the two bookkeeping calls have their results
        // popped, which leaves it as the left operand once the constructor is pushed above it.
        const std::string code =
            "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
            "push.s \"-1\"\nconv.s.v\ncall.i #" + std::to_string(thrower) + " 1\nret.v\n"
            "catch:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
            "push.v global.#100002\ncall.i @@instanceof@@ 2\nret.v";
        EXPECT_EQ(TextOf(code), c == 5 ? "false" : "true") << c;
    }
}

TEST_F(Errors, InstanceofAndNewRefuseWhatTheyCannotUse) {
    // For instanceof the left operand is pushed first and the right one last. Global 9 is never
    // set in this test, so reading it stands for a variable that does not exist.
    struct Case {
        const char* code;
        const char* text;
    } const cases[] = {
        {"push.v global.#100001\npush.i 1\nconv.i.v\ncall.i @@instanceof@@ 2\nret.v",
         "TypeError: Trying to look for instances of something which isn't an object"},
        {"push.v global.#100009\npush.v global.#100001\ncall.i @@instanceof@@ 2\nret.v",
         "ReferenceError: lhs of instanceof does not exist"},
        {"push.v global.#100001\npush.v global.#100001\ncall.i @@instanceof@@ 2\nret.v",
         "TypeError: Trying to find instances of something which isn't a function (2)"},
        {"push.i 1\nconv.i.v\ncall.i @@new@@ 1\nret.v", "TypeError: Trying to construct something which isn't an object"},
        {"push.v global.#100001\ncall.i @@new@@ 1\nret.v", "TypeError: Trying to construct something that isn't a function"},
        {"push.v global.#100009\ncall.i @@new@@ 1\nret.v", "ReferenceError: Trying to find a constructor which does not exist"},
    };
    // Global 1: an object with no [[HasInstance]] and no [[Construct]] of
    // its own (its prototype's [[Construct]] does not count).
    ZZObjectBase* withConstruct = NewObject();
    // The pointer only has to be there and is not meant to be called: if @@new@@ searched the
    // prototype chain it would find this entry, and the "isn't a function" case would fail.
    withConstruct->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_NewPlainObject), 0);
    ZZObjectBase* o = NewObject();
    o->AddObject("[[Prototype]]", withConstruct, 0);
    SetGlobal(1, ObjectValue(o));
    for (const Case& c : cases) {
        // Clears the last report, so a case that raises nothing can't pass on the text of the one
        // before.
        ForgetReport();
        RValue r = RunText(c.code);
        EXPECT_THAT(LastError(), ::testing::HasSubstr(c.text)) << c.code;
        RValue_Free(&r);
    }
    // A function whose prototype slot holds no object.
    ZZObjectBase* f = JS_NewNativeFunctionObject(JS_EmptyNative, 0, true);
    // Being a real function, this gets past the "isn't a function" refusal above, so the run
    // reaches the check on the prototype. Global 1 still holds the object from the table's cases.
    SetGlobal(3, ObjectValue(f));
    ForgetReport();
    RValue r = RunText("push.v global.#100001\npush.v global.#100003\ncall.i @@instanceof@@ 2\nret.v");
    EXPECT_THAT(LastError(), ::testing::HasSubstr("TypeError: Left-hand side of instanceof is not an object"));
    RValue_Free(&r);
}

}  // namespace
}  // namespace sotest
