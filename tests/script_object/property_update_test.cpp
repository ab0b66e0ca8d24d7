// o.x = o.x op constant with the object in a local: the plain loop does
// the read and the write in place when both reach one own number slot.
// Whatever changes the object between rounds (from a native call inside the
// loop) must give the handlers' answer from that round on.
#include <functional>
#include <string>

#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/object/slot_watch.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/vm_hooks.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

// What the loop's native call does at its round (the loop counter).
std::function<void(int)> g_atRound;
void AtRound(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (g_atRound) g_atRound(int(args[0].val));
    RValue_SetReal(result, 0);
}

int g_getterCalls = 0, g_setterCalls = 0;
double g_setterValue = 0;
void Getter(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_getterCalls;
    RValue_SetReal(result, 100);
}
void Setter(RValue*, CInstance*, CInstance*, int, RValue* args) {
    ++g_setterCalls;
    g_setterValue = args[0].val;
}

void AnswerSeven(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 7); }

// Slots 6 and 7 of the instance names: an internal name, and one the
// tests watch.
constexpr int kSlotCount = 100006, kSlotWatched = 100007;

class PropertyUpdate : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        int index = -1;
        if (!Function_Find("spg_at_round", &index)) Function_Add("spg_at_round", AtRound, 1, true);
        Variable_RegisterName("[[Count]]", -1, 6);
        Variable_RegisterName("w", -1, 7);
        g_atRound = nullptr;
        g_getterCalls = g_setterCalls = 0;
        g_setterValue = 0;
    }
    void TearDown() override {
        g_atRound = nullptr;
        ScriptObjectTest::TearDown();
    }

    // Six rounds of o.v = o.v + 1 (o global 1, v the variable id), the
    // native call first in each round, through the plain loop or (with a
    // debugger connected) the handlers alone; the ops o.v = o.v + 1 became
    // one of are counted in *joined.
    RValue Rounds(int id, bool handlersOnly = false, int* joined = nullptr) {
        const std::string v = "-9.#" + std::to_string(id);
        CCode* code = Code(Ids("push.v global.#100001\npop.v.v local.#100001\npush.d 0\npop.v.d local.#100000\n"
                               "rounds:\npush.l.v #100000\ncall.i spg_at_round 1\npopz.v\n"
                               "push.l.v #100001\npush.v " + v + "\npush.d 1\nadd.d.v\npush.l.v #100001\npop.v.v " +
                               v + "\npush.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
                               "push.l.v #100000\npush.i 6\nset.i.v 256\nbt rounds\npush.d 0\nconv.d.v\nret.v"));
        VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
        RValue r = Run(code);
        VM_Hooks().debuggerConnected = nullptr;
        const auto* fast = static_cast<const VMFastCode*>(code->m_code ? code->m_code->m_fast : nullptr);
        if (joined) *joined = 0;
        for (int n = 0; joined && fast && n < fast->opCount; ++n) *joined += fast->ops[n].kind == FK_LOCAL_PROP_ARITH_K;
        return r;
    }
    static double Own(ZZObjectBase* o, int id) {
        const RValue* v = JS_PeekSlot(o, id - kVariableSlotBase);
        return v && JS_Kind(v) == VALUE_REAL ? v->val : -1;
    }
};

// What a row leaves: o's own slot x as a text, the accessor's calls and
// the report.
std::string Outcome(ZZObjectBase* o) {
    const RefCountedString* report = ErrorReport_LastError();
    const RValue* v = JS_PeekSlot(o, kSlotX - kVariableSlotBase);
    std::string slot = "none";
    if (v && JS_Kind(v) == VALUE_REAL) slot = "real " + std::to_string(int(v->val));
    else if (v && JS_Kind(v) == VALUE_STRING) slot = std::string("text ") + RValue_GetStringText(v);
    else if (v && JS_Kind(v) == VALUE_UNSET) slot = "unset";
    else if (v) slot = "kind " + std::to_string(JS_Kind(v));
    return slot + ", get " + std::to_string(g_getterCalls) + ", set " + std::to_string(g_setterCalls) + " (" +
           std::to_string(int(g_setterValue)) + "), report: " + (report && report->m_thing ? report->m_thing : "");
}

// Each row changes o at round 3 (of 0 to 5) in one of the ways that make
// the in-place update wrong from then on: the plain loop leaves what the
// handlers alone leave. (A text takes no number: its add leaves the text.)
TEST_F(PropertyUpdate, ChangesBetweenRoundsAreSeenFromTheirRound) {
    struct Case {
        const char* name;
        std::function<void(ZZObjectBase*)> change;
        std::string outcome;  // without the report
        bool reported;        // undefined + 1 stopped the run
    } const cases[] = {
        {"nothing changes", [](ZZObjectBase*) {}, "real 6, get 0, set 0 (0), report: ", false},
        // The node shadows the slot for reads; writes still go to the slot.
        {"a node of the name linked",
         [](ZZObjectBase* o) {
             CVariableListNode* n = CVariableList::NewNamedNode("x");
             RValue_SetReal(&n->value, 100);
             n->value.flags = 7;
             o->m_vars->Link(n);
         },
         "real 101, get 0, set 0 (0), report: ", false},
        {"made read-only",
         [](ZZObjectBase* o) {
             RValue d = Number(3);
             d.flags = JS_ENUMERABLE | JS_CONFIGURABLE;
             JS_DefineOwnProperty(o, "x", &d, false);
         },
         "real 3, get 0, set 0 (0), report: ", false},
        {"made an accessor",
         [](ZZObjectBase* o) {
             RValue record = ObjectValue(JS_NewNativeAccessor(Getter, Setter));
             record.flags = JS_ENUMERABLE | JS_CONFIGURABLE;
             o->AddRValue("x", &record, record.flags);
         },
         "kind 6, get 3, set 3 (101), report: ", false},
        // undefined + 1 stops the run.
        {"deleted",
         [](ZZObjectBase* o) {
             RValue out = JS_Unset();
             JS_Delete(o, &out, "x", false);
         },
         "unset, get 0, set 0 (0), report: ", true},
        {"made a text",
         [](ZZObjectBase* o) {
             RValue t = Text("a");
             t.flags = 7;
             o->AddRValue("x", &t, 7);
             RValue_Free(&t);
         },
         "text a, get 0, set 0 (0), report: ", false},
    };
    for (const Case& c : cases) {
        std::string seen[2];
        for (bool handlersOnly : {false, true}) {
            ZZObjectBase* o = NewObject();
            RValue zero = Number(0);
            o->AddRValue("x", &zero, 7);
            SetGlobal(1, ObjectValue(o));
            g_getterCalls = g_setterCalls = 0;
            g_setterValue = 0;
            ErrorReport_SetLastError("");
            g_atRound = [&](int round) {
                if (round == 3) c.change(o);
            };
            int joined = 0;
            RValue r = Rounds(kSlotX, handlersOnly, &joined);
            RValue_Free(&r);
            seen[handlersOnly] = Outcome(o);
            EXPECT_EQ(joined, 1) << c.name;
        }
        // (With a debugger connected the report goes to the debugger.)
        EXPECT_EQ(seen[0].substr(0, c.outcome.size()), seen[1].substr(0, c.outcome.size())) << c.name;
        EXPECT_EQ(seen[0].substr(0, c.outcome.size()), c.outcome) << c.name;
        EXPECT_EQ(seen[0].find("DoAdd :2: undefined value") != std::string::npos, c.reported) << c.name;
        EXPECT_EQ(seen[0].size() == c.outcome.size(), !c.reported) << c.name;
    }
}

// A number held by the prototype or in a bool: the read finds it there, the
// write makes or fills the own slot as the handlers do.
TEST_F(PropertyUpdate, InheritedAndBoolNumbersAreReadWhereTheyAre) {
    ZZObjectBase* prototype = NewObject();
    RValue ten = Number(10);
    prototype->AddRValue("x", &ten, 7);
    ZZObjectBase* o = NewObject();
    JS_SetPrototype(o, prototype);
    SetGlobal(1, ObjectValue(o));
    RValue r = Rounds(kSlotX);
    RValue_Free(&r);
    EXPECT_EQ(Own(o, kSlotX), 16);
    EXPECT_EQ(Own(prototype, kSlotX), 10);

    RValue truth = JS_Unset();
    truth.kind = VALUE_BOOL;
    truth.val = 1;
    o->AddRValue("y", &truth, 7);
    r = Rounds(kSlotY);
    RValue_Free(&r);
    EXPECT_EQ(Own(o, kSlotY), 7);
    EXPECT_EQ(JS_PeekSlot(o, kSlotY - kVariableSlotBase)->flags, 7u);
    EXPECT_EQ(LastError(), "");
}

// An internal name that has a slot: script code neither reads it (undefined,
// to which nothing adds) nor writes it (a TypeError).
TEST_F(PropertyUpdate, InternalNamesWithASlotStayClosed) {
    ZZObjectBase* o = NewObject();
    RValue& count = o->GetSlotRef(kSlotCount - kVariableSlotBase);
    RValue_SetReal(&count, 5);
    count.flags = 7;
    SetGlobal(1, ObjectValue(o));
    RValue r = Rounds(kSlotCount);
    RValue_Free(&r);
    EXPECT_NE(LastError().find("DoAdd :2: undefined value"), std::string::npos) << LastError();
    EXPECT_EQ(Own(o, kSlotCount), 5);
    ErrorReport_SetLastError("");
    // Writes in a loop, the throw caught: its message.
    const std::string write =
        "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
        "push.v global.#100001\npop.v.v local.#100001\npush.d 0\npop.v.d local.#100000\nrounds:\n"
        "push.d 9\nconv.d.v\npush.l.v #100001\npop.v.v -9.#100006\n"
        "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
        "push.l.v #100000\npush.i 3\nset.i.v 256\nbt rounds\npush.s \"none\"\nconv.s.v\nret.v\n"
        "catch:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
        "pop.v.v global.#100002\npush.s \"message\"\nconv.s.v\npush.v global.#100002\ncall.i sotest_get 2\nret.v";
    EXPECT_EQ(TextOf(write), "Cannot write the internal property [[Count]]");
    EXPECT_EQ(Own(o, kSlotCount), 5);
    EXPECT_EQ(TextOf("push.v global.#100001\npop.v.v local.#100001\npush.l.v #100001\npush.v -9.#100006\nret.v"),
              "undefined");
}

// A slot's name changed between runs: the next run goes by the new name.
TEST_F(PropertyUpdate, ARenamedSlotIsReadByItsNewName) {
    Variable_RegisterName("count", -1, 6);
    ZZObjectBase* o = NewObject();
    RValue zero = Number(0);
    o->AddRValue("count", &zero, 7);
    SetGlobal(1, ObjectValue(o));
    RValue r = Rounds(kSlotCount);
    RValue_Free(&r);
    EXPECT_EQ(Own(o, kSlotCount), 6);
    EXPECT_EQ(LastError(), "");
    Variable_RegisterName("[[Count]]", -1, 6);
    r = Rounds(kSlotCount);
    RValue_Free(&r);
    EXPECT_NE(LastError(), "") << "the slot's name is internal now";
    EXPECT_EQ(Own(o, kSlotCount), 6);
}

// Both accesses of each round are noted for the watches of the slot, as
// the handlers' read and write note them.
TEST_F(PropertyUpdate, WatchedSlotsNoteTheReadAndTheWrite) {
    SlotWatch_Add(kSlotWatched - kVariableSlotBase);
    ZZObjectBase* o = NewObject();
    RValue zero = Number(0);
    o->AddRValue("w", &zero, 7);
    SetGlobal(1, ObjectValue(o));
    const uint64_t epoch = SlotWatch_Epoch();
    const size_t before = SlotWatch_LogSize();
    RValue r = Rounds(kSlotWatched);
    RValue_Free(&r);
    ASSERT_EQ(SlotWatch_Epoch(), epoch);
    EXPECT_EQ(SlotWatch_LogSize() - before, 12u);
    for (size_t i = before; i < SlotWatch_LogSize(); ++i) EXPECT_EQ(SlotWatch_Log()[i], o);
    EXPECT_EQ(Own(o, kSlotWatched), 6);
}

// A plain read of a watched slot is noted as the handlers' read notes it,
// whichever op reads it: the object on the stack, in a local, or as a
// method's holder (read, then called).
TEST_F(PropertyUpdate, WatchedSlotsNoteEachPlainRead) {
    SlotWatch_Add(kSlotWatched - kVariableSlotBase);
    ZZObjectBase* o = NewObject();
    RValue two = Number(2);
    o->AddRValue("w", &two, 7);
    SetGlobal(1, ObjectValue(o));
    const std::string w = "-9.#" + std::to_string(kSlotWatched);
    const struct {
        const char* name;
        std::string read;  // leaves o.w (or what a call of it answers) on the stack
        bool method;       // o.w a function answering 7, else 2
        double sum;
    } rows[] = {
        {"object on the stack", "push.v global.#100001\npush.v " + w + "\n", false, 12},
        {"object in a local", "push.l.v #100001\npush.v " + w + "\n", false, 12},
        {"method holder", "push.l.v #100001\ndup.v 0\npush.v " + w + "\ncallv 0\n", true, 42},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Made here, so that o holds it from the start (o is a global's).
        RValue* slot = JS_FindSlot(o, "w");
        *slot = row.method ? ObjectValue(JS_NewNativeFunctionObject(AnswerSeven, 0, false)) : two;
        slot->flags = 7;
        ErrorReport_SetLastError("");
        const uint64_t epoch = SlotWatch_Epoch();
        const size_t before = SlotWatch_LogSize();
        RValue r = Run(Code(Ids("push.v global.#100001\npop.v.v local.#100001\npush.d 0\npop.v.d local.#100002\n"
                                "push.d 0\npop.v.d local.#100000\nrounds:\n" +
                                row.read + "push.l.v #100002\nadd.v.v\npop.v.v local.#100002\n"
                                "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
                                "push.l.v #100000\npush.i 6\nset.i.v 256\nbt rounds\npush.l.v #100002\nret.v")));
        ASSERT_EQ(SlotWatch_Epoch(), epoch);
        EXPECT_EQ(SlotWatch_LogSize() - before, 6u);
        for (size_t i = before; i < SlotWatch_LogSize(); ++i) EXPECT_EQ(SlotWatch_Log()[i], o);
        EXPECT_EQ(LastError(), "");
        EXPECT_EQ(RValue_Kind(&r) == VALUE_REAL ? r.val : -1, row.sum);
        RValue_Free(&r);
    }
}

// Only a read and a write of one variable of the object in one local join:
// o.y = o.x + 1 and p.x = o.x + 1 stay three ops.
TEST_F(PropertyUpdate, OnlyTheSameLocalAndVariableJoin) {
    ZZObjectBase* o = NewObject();
    ZZObjectBase* p = NewObject();
    RValue one = Number(1);
    o->AddRValue("x", &one, 7);
    p->AddRValue("x", &one, 7);
    SetGlobal(1, ObjectValue(o));
    SetGlobal(2, ObjectValue(p));
    const auto update = [](int to, int written) {
        return "push.l.v #100001\npush.v -9.#100002\npush.d 1\nadd.d.v\npush.l.v #" + std::to_string(to) +
               "\npop.v.v -9.#" + std::to_string(written) + "\n";
    };
    const struct {
        std::string body;
        int joined;
    } cases[] = {
        {update(100001, kSlotX), 1},
        {update(100001, kSlotY), 0},
        {update(100002, kSlotX), 0},
    };
    for (const auto& c : cases) {
        CCode* code = Code("push.v global.#100001\npop.v.v local.#100001\npush.v global.#100002\npop.v.v local.#100002\n" +
                           c.body + "push.d 0\nconv.d.v\nret.v");
        RValue r = Run(code);
        RValue_Free(&r);
        EXPECT_EQ(LastError(), "") << c.body;
        const auto* fast = static_cast<const VMFastCode*>(code->m_code->m_fast);
        ASSERT_NE(fast, nullptr);
        int joined = 0;
        for (int n = 0; n < fast->opCount; ++n) joined += fast->ops[n].kind == FK_LOCAL_PROP_ARITH_K;
        EXPECT_EQ(joined, c.joined) << c.body;
    }
    // o.x: 1 + 1; o.y = o.x + 1; p.x = o.x + 1.
    EXPECT_EQ(Own(o, kSlotX), 2);
    EXPECT_EQ(Own(o, kSlotY), 3);
    EXPECT_EQ(Own(p, kSlotX), 3);
}

// A read answers the value without the property's attributes, whatever
// its kind, in the plain loop as in the handlers.
TEST_F(PropertyUpdate, ReadsAnswerValuesWithoutTheirAttributes) {
    ZZObjectBase* o = NewObject();
    SetGlobal(1, ObjectValue(o));
    RValue truth = JS_Unset();
    truth.kind = VALUE_BOOL;
    truth.val = 1;
    // The object value is held by global 2 while o does not hold it.
    SetGlobal(2, ObjectValue(NewObject()));
    const RValue values[] = {Number(2.5), truth, Global(2), Text("t")};
    for (const RValue& value : values) {
        o->AddRValue("x", &value, JS_ENUMERABLE | JS_WRITABLE);
        for (bool handlersOnly : {false, true}) {
            VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
            RValue r = RunText("push.v global.#100001\npop.v.v local.#100001\npush.l.v #100001\npush.v -9.#100002\nret.v");
            VM_Hooks().debuggerConnected = nullptr;
            EXPECT_EQ(JS_Kind(&r), JS_Kind(&value));
            EXPECT_EQ(r.flags, 0u) << JS_Kind(&value) << (handlersOnly ? " handlers" : " plain loop");
            RValue_Free(&r);
        }
    }
    EXPECT_EQ(LastError(), "");
    RValue text = values[3];
    RValue_Free(&text);
}

}  // namespace
}  // namespace sotest
