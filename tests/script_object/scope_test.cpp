// The scope targets of push and pop: the chain from the global object (-11),
// the locals' chain (-12) and an argument of an enclosing call (-13).
#include "runner/object/object_base.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

class Scopes : public ScriptObjectTest {};

TEST_F(Scopes, TheGlobalChainReadsAndWritesTheGlobalObject) {
    SetGlobal(3, Number(4));
    EXPECT_EQ(TextOf("push.v -11.#100003\nret.v"), "4");
    EXPECT_EQ(TextOf("push.d 9\npop.v.d -11.#100003\npush.v global.#100003\nret.v"), "9");
}

TEST_F(Scopes, AClosureReadsAnArgumentOfTheCallThatMadeIt) {
    // Script 1, called as a function with (7, 8), answers a function of
    // script 0 made in its locals; called later, script 0 reads argument 1
    // of that enclosing call (one scope out) and a local of it (-12).
    Script("push.v -13.#257\npush.v -12.#100002\nadd.v.v\nret.v", "qbl_Script_inner");
    Script(Ids("push.d 100\npop.v.d local.#100002\npush.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v"),
           "qbl_Script_outer");
    const std::string code =
        "push.i 8\nconv.i.v\npush.i 7\nconv.i.v\npush.v global.#100001\npush.i 100001\nconv.i.v\n"
        "call.i @@script_ref@@ 1\ncallv 2\npop.v.v global.#100002\n"
        "push.v global.#100001\npush.v global.#100002\ncallv 0\nret.v";
    SetGlobal(1, ObjectValue(NewObject()));
    EXPECT_EQ(TextOf(code), "108");
    // Writing through -13 changes the enclosing call's argument.
    Script("push.d 3\npop.v.d -13.#257\npush.v -13.#257\nret.v", "qbl_Script_writer");
    RValue* slot = JS_FindOwnNode(Global(2).pObj, "[[Call_Script]]");
    slot->ptr = scripts[2];
    EXPECT_EQ(TextOf("push.v global.#100001\npush.v global.#100002\ncallv 0\nret.v"), "3");
}

// A call whose code cannot reach its locals or arguments objects gives them
// back as it ends; one that names its arguments object or makes a function
// leaves them to the collector, and what it let out stays whole.
TEST_F(Scopes, ACallGivesBackOnlyTheObjectsItsCodeCannotReach) {
    Script("push.v -13.#0\npush.v -13.#1\nsub.v.v\nret.v", "qbl_Script_difference");
    Script("push.v local.#100000\nret.v", "qbl_Script_arguments");
    SetGlobal(1, ObjectValue(NewObject()));
    TextOf(Ids("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100001\n"
               "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100002\npush.v global.#100001\nret.v"));
    RValue args[2] = {Number(7), Number(3)};
    const auto real = [](const RValue& v) { return JS_Kind(&v) == VALUE_REAL ? v.val : -1.0; };
    const auto call = [&](int g) {
        RValue r = JS_Unset();
        EXPECT_EQ(JS_CallFunctionObject(nullptr, &r, Global(g).pObj, 2, args), 0);
        return r;
    };
    RValue first = call(1);
    const int live = ScriptObjectTable().count;
    for (int i = 0; i < 50; ++i) {
        RValue r = call(1);
        EXPECT_EQ(real(r), 4);
    }
    EXPECT_EQ(ScriptObjectTable().count, live) << "fifty calls leave nothing behind";
    RValue_Free(&first);

    RValue kept = call(2);
    ASSERT_TRUE(JS_IsObject(&kept));
    const GCHeldValues held(&kept);  // the test's own hold, across the calls' collections
    args[0] = Number(1);
    for (int i = 0; i < 5; ++i) call(1);
    EXPECT_EQ(real(JS_Element(JS_ElementStore(kept.pObj), 0)), 7) << "the arguments object let out stays";
    EXPECT_GT(ScriptObjectTable().count, live);
}

}  // namespace
}  // namespace sotest
