// The collector and script objects: what a live value reaches survives,
// unreachable cycles go, accessors and closures keep what they refer to.
#include "runner/core/function_registry.h"
#include "runner/object/object_base.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

class Collector : public ScriptObjectTest {
protected:
    static bool Live(ZZObjectBase* o, int32_t index) { return ScriptObjectTable().items[index] == o; }
};

TEST_F(Collector, ReachableObjectsStayAndUnreachableCyclesGo) {
    // Global 1 -> A <-> B (a reachable cycle); C <-> D reachable from nothing;
    // E reached only through an accessor record's getter (kind 11) of A.
    ZZObjectBase* a = NewObject();
    ZZObjectBase* b = NewObject();
    ZZObjectBase* c = NewObject();
    ZZObjectBase* d = NewObject();
    ZZObjectBase* e = JS_NewNativeFunctionObject(JS_EmptyNative, 0, false);
    RValue v = ObjectValue(b);
    a->AddRValue("next", &v, 7);
    v = ObjectValue(a);
    b->AddRValue("next", &v, 7);
    v = ObjectValue(d);
    c->AddRValue("next", &v, 7);
    v = ObjectValue(c);
    d->AddRValue("next", &v, 7);
    ZZObjectBase* record = JS_NewAccessorRecord();
    record->FlatSlot(0).kind = VALUE_ACCESSOR;
    record->FlatSlot(0).pObj = e;
    v = ObjectValue(record);
    a->AddRValue("prop", &v, 7);
    SetGlobal(1, ObjectValue(a));
    const int32_t ia = a->m_tableIndex, ib = b->m_tableIndex, ic = c->m_tableIndex, id = d->m_tableIndex,
                  ie = e->m_tableIndex, ir = record->m_tableIndex;
    EXPECT_TRUE(ObjectGC_Collect(c));
    EXPECT_FALSE(ObjectGC_Collect(e));
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Live(a, ia));
    EXPECT_TRUE(Live(b, ib));
    EXPECT_TRUE(Live(record, ir));
    EXPECT_TRUE(Live(e, ie));
    EXPECT_FALSE(Live(c, ic));
    EXPECT_FALSE(Live(d, id));
    // Once the global lets go, the rest go too.
    SetGlobal(1, JS_Undefined());
    ObjectGC_Collect(nullptr);
    EXPECT_FALSE(Live(a, ia));
    EXPECT_FALSE(Live(e, ie));
}

TEST_F(Collector, AClosureKeepsTheLocalsItWasMadeIn) {
    // Script 0 stores 5 in its local 1 and answers a function made there;
    // after the call and a collection, the function's scope still holds 5.
    Script(Ids("push.d 5\npop.v.d local.#100001\npush.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v"),
           "qbl_Script_maker");
    Script("push.d 0\nret.d", "qbl_Script_inner");
    RValue f = RunText("call.i #100000 0\nret.v");
    ASSERT_TRUE(JS_IsObject(&f));
    SetGlobal(1, f);
    ObjectGC_Collect(nullptr);
    const RValue* scope = JS_FindOwnNode(f.pObj, "[[Scope]]");
    ASSERT_TRUE(scope && JS_IsObject(scope));
    EXPECT_TRUE(Live(scope->pObj, scope->pObj->m_tableIndex));
    EXPECT_EQ(scope->pObj->GetSlotRef(1).val, 5);
    // Reached through -12 from a call of the function: the enclosing scope.
    Script("push.v -12.#100001\nret.v", "qbl_Script_reads_scope");
    const RValue* code = JS_FindOwnNode(f.pObj, "[[Call_Script]]");
    RValue* slot = JS_FindOwnNode(f.pObj, "[[Call_Script]]");
    slot->ptr = scripts[2];
    (void)code;
    EXPECT_EQ(TextOf("push.v global.#100001\npush.v global.#100001\ncallv 0\nret.v"), "5");
}

// sotest_pause_next(value): asks the debugger to pause before the next
// instruction and answers the value.
void PauseNext(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    VM_BreakRequested = true;
    RValue_Assign(result, &args[0]);
}

TEST_F(Collector, ALevelPausedBeforeAnInstructionKeepsItsOperands) {
    // The debugger pauses the run before push.v -9.x, whose operand (a new
    // {x: 5}) the stack alone holds; a collection runs meanwhile (as a
    // watch's code may run one), then the objects made reuse what it freed.
    int index = -1;
    if (!Function_Find("sotest_pause_next", &index)) Function_Add("sotest_pause_next", PauseNext, 1, false);
    VM_Hooks().debuggerConnected = [] { return true; };
    VM_Hooks().debuggerWaitWhilePaused = [] {
        ObjectGC_Collect(nullptr);
        for (int i = 0; i < 100; ++i) {
            ZZObjectBase* o = NewObject();
            o->AddReal("x", 7, 7);
        }
    };
    const std::string code = "push.i 5\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i sotest_object 2\n"
                             "call.i sotest_pause_next 1\npush.v -9.#100002\nret.v";
    EXPECT_EQ(TextOf(code), "5");
    VM_Hooks().debuggerConnected = nullptr;
    VM_Hooks().debuggerWaitWhilePaused = nullptr;
    VM_BreakRequested = false;
}

}  // namespace
}  // namespace sotest
