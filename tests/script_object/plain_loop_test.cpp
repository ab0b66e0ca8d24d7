// What the interpreter's plain loop does itself for script objects: reads
// along the scope chain from the global object, dup of a value, calls of
// function values, and method levels that need no call objects. Each runs in
// a loop, so that the loop's own ops (not the handlers) take it, and must
// answer as the handlers do whatever changes between rounds.
#include <cstring>
#include <functional>

#include <gmock/gmock.h>

#include "runner/core/game_options.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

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

RValue g_method = JS_Unset();
void MethodGetter(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_getterCalls;
    *result = g_method;
}

void SumArguments(RValue* result, CInstance* self, CInstance*, int argc, RValue* args);

// s = s + o.m(a), o in a local: o and o.m are pushed by one op, and a method
// answering its argument op a constant returns by one op. Each row changes
// what those ops read; all must answer as the handlers do.
TEST_F(PlainLoop, MethodsOfALocalObjectAnswerAsTheHandlers) {
    Script(WithArgument0("push.b.v builtin.argument0\npush.i 1\nadd.i.v\nret.v"), "qbl_Script_next");
    Script(WithArgument0("push.b.v builtin.argument0\npush.d 3\nsub.d.v\nret.v"), "qbl_Script_less");
    RunText(Ids("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100002\n"
                "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100003\npush.d 0\nconv.d.v\nret.v"));
    ASSERT_EQ(LastError(), "");
    ZZObjectBase* o = NewObject();
    SetGlobal(1, ObjectValue(o));
    const auto setM = [&](const RValue& v) {
        o->AddRValue("x", &v, 7);
        // "x" has a numbered slot: the value is held there, not in a node.
        RValue* held = JS_FindSlot(o, "x");
        ASSERT_NE(held, nullptr);
        *held = v;
        held->flags = 7;
    };
    struct Row {
        const char* name;
        std::function<void()> change;
        const char* argument;  // what round i passes
        std::string expected;  // the sum, or "error: " and what the report says
        int getterCalls;
    };
    const Row rows[] = {
        {"m answers a + 1", [&] { setM(Global(2)); }, "push.l.v #100000", "55", 0},
        {"m answers a - 3", [&] { setM(Global(3)); }, "push.l.v #100000", "15", 0},
        {"m a getter answering a + 1's function",
         [&] {
             g_method = Global(2);
             RValue record = JS_Unset();
             JS_SetObject(&record, JS_NewNativeAccessor(MethodGetter, nullptr));
             setM(record);
         },
         "push.l.v #100000", "55", 10},
        {"a bool argument", [&] { setM(Global(2)); }, "push.l.v #100000\npush.d 4\nset.d.v 256\nconv.b.v",
         "14", 0},
        {"a text argument", [&] { setM(Global(2)); }, "push.s \"a\"\nconv.s.v",
         "error: DoAdd :: Execution Error\nat qbl_Script_next", 0},
        {"m a native routine (100 + a)",
         [&] { setM(ObjectValue(JS_NewNativeFunctionObject(SumArguments, 0, false))); }, "push.l.v #100000",
         "1045", 0},
        {"m not a function (the throw ends the run)", [&] { setM(ObjectValue(NewObject())); }, "push.l.v #100000",
         "undefined", 0},
        {"a node of the name over the slot",
         [&] {
             setM(Global(3));
             CVariableListNode* node = CVariableList::NewNamedNode("x");
             node->value = Global(2);
             node->value.flags = 7;
             o->m_vars->Link(node);
         },
         "push.l.v #100000", "55", 0},
        {"o a number", [&] { SetGlobal(1, Number(5)); }, "push.l.v #100000", "undefined", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetGlobal(1, ObjectValue(o));
        row.change();
        ErrorReport_SetLastError("");
        g_getterCalls = 0;
        const std::string code = "push.v global.#100001\npop.v.v local.#100001\npush.d 0\npop.v.d local.#100002\n" +
                                 Loop("rounds", 10, std::string(row.argument) + R"(
            push.l.v #100001
            dup.v 0
            push.v -9.#100002
            callv 1
            push.l.v #100002
            add.v.v
            pop.v.v local.#100002
        )") + "push.l.v #100002\nret.v";
        if (row.expected.rfind("error: ", 0) == 0) {
            RValue r = RunText(code);
            RValue_Free(&r);
            EXPECT_THAT(LastError(), HasSubstr(row.expected.substr(7)));
        } else {
            EXPECT_EQ(TextOf(code), row.expected);
        }
        EXPECT_EQ(g_getterCalls, row.getterCalls);
    }
    if (CVariableListNode* node = o->m_vars->FindByName("x")) o->m_vars->RemoveNode(node);
}

// A read of a global object's property remembers where it found it; each
// change of the global object, its list or the names between runs is seen
// by the next read. Each run reads twice (the second read is a remembered
// one) and answers the last.
TEST_F(PlainLoop, GlobalObjectReadsFollowEveryChangeOfWhatTheyFound) {
    const std::string read =
        Loop("rounds", 2, "push.v -11.#100005\npop.v.v local.#100001\n") + "push.l.v #100001\nret.v";
    const auto set = [](ZZObjectBase* o, const char* name, double d) {
        const RValue v = Number(d);
        o->AddRValue(name, &v, 7);
        if (CVariableListNode* n = o->m_vars->FindByName(name)) n->value = v, n->value.flags = 7;
    };
    const auto remove = [](ZZObjectBase* o, const char* name) {
        if (CVariableListNode* n = o->m_vars->FindByName(name)) o->m_vars->RemoveNode(n);
    };
    // The global object put aside while another stands in: no root holds it then.
    ZZObjectBase* saved = nullptr;
    const GCHeldObject heldSaved(&saved);
    struct Row {
        const char* name;
        std::function<void()> change;
        std::string expected;  // the value read after the change, or "error: " and what the report says
        std::function<void()> undo;
    };
    const Row rows[] = {
        {"the node deleted and made again (another node takes the old one's place)",
         [&] {
             RValue out = JS_Unset();
             JS_Delete(g_pGlobal, &out, "valueOf", false);
             set(g_pGlobal, "other", 8);
             set(g_pGlobal, "valueOf", 2);
         },
         "2", [&] { remove(g_pGlobal, "other"); }},
        {"the list copied over (as an instance copy does)",
         [&] {
             CVariableList source;
             for (const auto& [name, d] : {std::pair{"other", 8.0}, {"valueOf", 3.0}, {"x", 9.0}}) {
                 CVariableListNode* n = CVariableList::NewNamedNode(name);
                 n->value = Number(d);
                 n->value.flags = 7;
                 source.Link(n);
             }
             g_pGlobal->m_vars->CopyFrom(source);
         },
         "3", [] {}},
        {"the names change: the id now names toString", [&] { Variable_RegisterName("toString", -1, 5); }, "4",
         [] { Variable_RegisterName("valueOf", -1, 5); }},
        {"the old layout's names (none here)", [] { g_Header.newLayout = false; }, "error: Variable Get -11.<unknown",
         [] { g_Header.newLayout = true; }},
        {"a slot of the name set", [] { SetGlobal(5, Number(5)); }, "5", [] { Global(5) = JS_Unset(); }},
        {"a getter in its place",
         [] {
             RValue record = JS_Unset();
             JS_SetObject(&record, JS_NewNativeAccessor(CountingGetter, nullptr));
             g_pGlobal->m_vars->FindByName("valueOf")->value = record;
         },
         "2", [] {}},
        {"deleted by the scope's delete", [] { g_pGlobal->m_vars->FindByName("valueOf")->value = JS_Unset(); },
         "error: not set before reading", [] {}},
        {"another global object",
         [&] {
             saved = g_pGlobal;
             g_pGlobal = Object_NewWithSlots(16);
             set(g_pGlobal, "valueOf", 6);
         },
         "6",
         [&] {
             ZZObjectBase::Free(g_pGlobal);
             g_pGlobal = saved;
         }},
    };
    for (const Row& row : rows) {
        ForgetReport();
        set(g_pGlobal, "valueOf", 1);
        set(g_pGlobal, "toString", 4);
        EXPECT_EQ(TextOf(read), "1") << row.name;
        EXPECT_EQ(TextOf(read), "1") << row.name;
        g_getterCalls = 0;
        row.change();
        ForgetReport();
        RValue r = RunText(read);
        if (row.expected.rfind("error: ", 0) == 0) {
            EXPECT_THAT(LastError(), HasSubstr(row.expected.substr(7))) << row.name;
        } else {
            EXPECT_EQ(LastError(), "") << row.name;
            EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, std::stod(row.expected)) << row.name;
        }
        RValue_Free(&r);
        row.undo();
        remove(g_pGlobal, "valueOf");
        remove(g_pGlobal, "toString");
    }
}

int g_alignedCalls = 0;
// Sums its number arguments (a text counts its length), plus 100 when it
// has a this; counts the calls whose values came 8-byte aligned (or none).
void SumArguments(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc == 0 || (reinterpret_cast<uintptr_t>(args) & 7) == 0) ++g_alignedCalls;
    double sum = self ? 100 : 0;
    for (int i = 0; i < argc; ++i) {
        const char* t = RValue_GetStringText(&args[i]);
        sum += JS_Kind(&args[i]) == VALUE_STRING ? double(t ? std::strlen(t) : 0) : args[i].val;
    }
    RValue_SetReal(result, sum);
}

// A native function value called with its arguments where the stack keeps
// them 8-byte aligned and where a 4-byte entry below leaves them 4-byte
// aligned, with an object or a number (through its wrapper) as this: the
// routine gets aligned values, the sums come back and each argument's text
// is released once.
TEST_F(PlainLoop, NativeFunctionValuesTakeTheirArgumentsWhereverTheStackLeavesThem) {
    SetGlobal(1, ObjectValue(NewObject()));
    SetGlobal(7, ObjectValue(JS_NewNativeFunctionObject(SumArguments, 0, false)));
    RValue text = JS_Unset();
    const int held = HoldInGlobal0(&text, "abcd");
    const std::string args[] = {"", "push.v global.#100000\n",
                                "push.d 2\nconv.d.v\npush.v global.#100000\npush.d 1\nconv.d.v\n"};
    const int counts[] = {0, 1, 3};
    const double sums[] = {0, 4, 7};
    int calls = 0;
    g_alignedCalls = 0;
    for (const char* below : {"", "push.i 9\n"}) {
        for (const char* self : {"push.v global.#100001\n", "push.d 5\nconv.d.v\n"}) {
            for (int argc = 0; argc < 3; ++argc) {
                const std::string code = std::string(below) + args[argc] + self + "push.v global.#100007\ncallv " +
                                         std::to_string(counts[argc]) + "\npop.v.v global.#100002\n" +
                                         (*below ? "popz.i\n" : "") + "push.v global.#100002\nret.v";
                ForgetReport();
                RValue r = RunText(code);
                ++calls;
                EXPECT_EQ(LastError(), "") << code;
                EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, 100 + sums[argc]) << code;
                EXPECT_EQ(text.pRefString->m_refCount, held) << code;
                RValue_Free(&r);
            }
        }
    }
    EXPECT_EQ(g_alignedCalls, calls);
    RValue_Free(&text);
}

// A function value holding both a script and a native routine runs the
// script, as the handler's call does, whether the script's node is keyed by
// the shared name or by a text of its own (an adder given the text).
TEST_F(PlainLoop, AFunctionValueWithAScriptAndARoutineRunsTheScript) {
    Script(WithArgument0("push.b.v builtin.argument0\npush.i 1\nadd.i.v\nret.v"), "qbl_Script_next");
    RunText(Ids("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100002\npush.d 0\nconv.d.v\nret.v"));
    ASSERT_EQ(LastError(), "");
    const RValue made = Global(2);
    const RValue* script = JS_FindOwnNode(made.pObj, kJS_CallScript);
    ASSERT_NE(script, nullptr);
    ZZObjectBase* both = JS_NewNativeFunctionObject(SumArguments, 0, false);
    both->AddPtr("[[Call_Script]]", script->ptr, 0);
    SetGlobal(1, ObjectValue(NewObject()));
    SetGlobal(7, ObjectValue(both));
    const std::string code = "push.d 0\npop.v.d local.#100002\n" + Loop("rounds", 10, R"(
        push.l.v #100000
        push.v global.#100001
        push.v global.#100007
        callv 1
        push.l.v #100002
        add.v.v
        pop.v.v local.#100002
    )") + "push.l.v #100002\nret.v";
    // The script answers i + 1 (55 in all); the routine would answer 100 + i.
    EXPECT_EQ(TextOf(code), "55");
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace sotest
