// What the interpreter's plain loop does itself for script objects: reads
// along the scope chain from the global object, dup of a value, calls of
// function values, and method levels that need no call objects. Each runs in
// a loop, so that the loop's own ops (not the handlers) take it, and must
// answer as the handlers do whatever changes between rounds.
#include "runner/core/variable_list.h"
#include "runner/object/object_base.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

class PlainLoop : public ScriptObjectTest {};

// Counts local 0 from 0 while below `limit`, running `body` each round.
std::string Loop(const std::string& tag, int limit, const std::string& body) {
    return "push.d 0\npop.v.d local.#100000\n" + tag + ":\n" + body +
           "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\npush.l.v #100000\npush.i " +
           std::to_string(limit) + "\nset.i.v 256\nbt " + tag + "\n";
}

int g_getterCalls = 0;
void CountingGetter(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, ++g_getterCalls); }

// Each round reads the global the round before wrote, and a getter on the
// global object runs at every read: the sums are those of the changing
// values. A read that finds nothing reports as the handler does.
TEST_F(PlainLoop, ScopeReadsSeeEveryWriteAndRunEveryGetter) {
    SetGlobal(3, Number(0));
    RValue record = JS_Unset();
    JS_SetObject(&record, JS_NewNativeAccessor(CountingGetter, nullptr));
    g_pGlobal->AddRValue("valueOf", &record, 0);
    g_getterCalls = 0;
    const std::string code = "push.d 0\npop.v.d local.#100001\n" + Loop("rounds", 10, R"(
        push.v -11.#100003
        push.v -11.#100005
        add.v.v
        push.l.v #100001
        add.v.v
        pop.v.v local.#100001
        push.l.v #100000
        push.d 1
        add.d.v
        pop.v.v -11.#100003
    )") + "push.l.v #100001\nret.v";
    RValue r = RunText(code);
    EXPECT_EQ(LastError(), "");
    // Reads 0..9 of the global, getter answers 1..10.
    EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, 45 + 55);
    EXPECT_EQ(g_getterCalls, 10);
    RValue_Free(&r);
    RValue missing = RunText("push.v -11.#100002\nret.v");
    EXPECT_NE(LastError(), "") << "x is nowhere along the chain";
    RValue_Free(&missing);
    g_pGlobal->m_vars->RemoveNode(g_pGlobal->m_vars->FindByName("valueOf"));
}

// dup.v of an object copies it; of a string it takes a reference (the
// handler's way): the text's count is back where it was after the rounds.
TEST_F(PlainLoop, DupOfObjectsAndStringsKeepsTheCounts) {
    RValue text = JS_Unset();
    const int held = HoldInGlobal0(&text, "ab");
    SetGlobal(1, ObjectValue(NewObject()));
    const std::string code = Loop("rounds", 20, R"(
        push.v global.#100001
        dup.v 0
        popz.v
        popz.v
        push.v global.#100000
        dup.v 0
        add.v.v
        pop.v.v global.#100002
    )") + "push.v global.#100002\nret.v";
    EXPECT_EQ(TextOf(code), "abab");
    EXPECT_EQ(text.pRefString->m_refCount, held);
    RValue_Free(&text);
}

// A function value that throws inside a try, round after round: each throw
// reaches the handler and the loop goes on.
TEST_F(PlainLoop, CallsOfFunctionValuesThatThrowGoOnInTheLoop) {
    SetGlobal(1, ObjectValue(NewObject()));  // not callable: TypeError "Invalid callv target #1"
    const std::string code = "push.d 0\npop.v.d local.#100001\n" + Loop("rounds", 7, R"(
        push.i -1
        conv.i.v
        push.i @caught
        conv.i.v
        call.i @@try_hook@@ 2
        popz.v
        push.v global.#100001
        push.v global.#100001
        callv 0
        popz.v
        call.i @@try_unhook@@ 0
        popz.v
        b next
    caught:
        call.i @@try_unhook@@ 0
        popz.v
        call.i @@finish_catch@@ 0
        popz.v
        popz.v
        push.l.v #100001
        push.d 1
        add.d.v
        pop.v.v local.#100001
    next:
    )") + "push.l.v #100001\nret.v";
    RValue r = RunText(Ids(code));
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, 7);
    RValue_Free(&r);
}

// A method whose code needs no call objects runs in a level of its own
// locals, given back at its end: a hundred calls leave no object behind. One that reads its arguments object (-13 at
// depth 0) still gets one.
TEST_F(PlainLoop, MethodsThatNeedNoCallObjectsStartFromUnsetLocals) {
    // Script 0: local 1 = argument 0 * 2, answered.
    Script(WithArgument0("push.v builtin.argument0\npush.d 2\nmul.d.v\npop.v.v local.#100001\npush.v local.#100001\nret.v"),
           "qbl_Script_twice");
    // Script 1: argument 0 through the arguments object.
    Script("push.v -13.#0\nret.v", "qbl_Script_first");
    SetGlobal(1, ObjectValue(NewObject()));
    RunText(Ids("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100002\n"
                "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100003\npush.d 0\nconv.d.v\nret.v"));
    ASSERT_EQ(LastError(), "");
    const int live = ScriptObjectTable().count;
    const std::string code = "push.d 0\npop.v.d local.#100001\n" + Loop("rounds", 100, R"(
        push.l.v #100000
        push.v global.#100001
        push.v global.#100002
        callv 1
        push.l.v #100000
        push.v global.#100001
        push.v global.#100003
        callv 1
        add.v.v
        push.l.v #100001
        add.v.v
        pop.v.v local.#100001
    )") + "push.l.v #100001\nret.v";
    RValue r = RunText(Ids(code));
    EXPECT_EQ(LastError(), "");
    // Each round i adds 2i + i.
    EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, 3 * 4950);
    RValue_Free(&r);
    EXPECT_EQ(ScriptObjectTable().count, live + 0) << "no locals or arguments objects left behind";
}

}  // namespace
}  // namespace sotest
