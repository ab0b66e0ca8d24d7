// push and pop on every target form, dup, the pop shuffle and with blocks.
#include "runner/core/array.h"
#include "runner/core/memory_manager.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/room/builtin_variables.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// Gives -999 for any value that is not a real, so a store that left another kind, even an int32 of
// the right number, fails the comparison instead of passing by chance.
double Real(const RValue& v) { return RValue_Kind(&v) == VALUE_REAL ? v.val : -999; }

// Slot n of an instance is variable 100000 + n, so slot 3 is the #100003 of the assembly text. The
// value read into v is released here once its number is taken. A slot that holds no real gives
// -999 through Real.
double InstanceReal(CInstance* i, int slot) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    Variable_GetValue(i, 100000 + slot, ARRAY_INDEX_NONE, &v);
    const double d = Real(v);
    RValue_Free(&v);
    return d;
}

using VariableAccess = VMTest;

// The program does all its stores first and its loads afterwards, copying each loaded value into a
// global of its own. A load that reached the wrong target would therefore bring back another
// store's number, as the values 1 to 6 are all different.
TEST_F(VariableAccess, PopAndPushReachEveryTargetForm) {
    world.AddObject(0);
    world.AddObject(1);
    // self has to be the first instance created, because the assembly text addresses it by the
    // literal id 100001.
    CInstance* self = world.Create(0);
    CInstance* other = world.Create(1);
    // The load through all walks this list, so it must be set before the run. self was created
    // first, which is why global 6 is expected to be 1, the value in self's slot 0, and not
    // other's 2.
    g_RoomActiveList = &world.active;
    // Each store lands where its target says; each load reads it back into a global.
    CCode* code = Code(R"(
        push.d 1
        pop.v.d self.#100000
        push.d 2
        pop.v.d other.#100000
        push.d 3
        pop.v.d global.#100001
        push.d 4
        pop.v.d 1.#100001            ; object index: its instances
        push.d 5
        pop.v.d local.#100002
        push.i 100001                ; instance id of `self` from the stack
        push.d 6
        pop.i.d stack.#100003        ; the value on top, the target below it
        push.v local.#100002
        pop.v.v global.#100002
        push.v other.#100000
        pop.v.v global.#100003
        push.v 1.#100001
        pop.v.v global.#100004
        push.i 100001
        push.v stack.#100003
        pop.v.v global.#100005
        push.v all.#100000
        pop.v.v global.#100006
    )");
    Run(code, self, other);
    // An assert, because after a report the run has stopped and every later comparison would only
    // repeat that failure.
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(InstanceReal(self, 0), 1);
    EXPECT_EQ(InstanceReal(other, 0), 2);
    EXPECT_EQ(Real(Global(1)), 3);
    EXPECT_EQ(InstanceReal(other, 1), 4);
    EXPECT_EQ(InstanceReal(self, 3), 6);
    EXPECT_EQ(Real(Global(2)), 5) << "the local survives within the run";
    EXPECT_EQ(Real(Global(3)), 2);
    EXPECT_EQ(Real(Global(4)), 4);
    EXPECT_EQ(Real(Global(5)), 6);
    EXPECT_EQ(Real(Global(6)), 1) << "all reads the first active instance";
}

// An array access with a stack target takes two entries, the target and then the index above it; a
// store has its value below both. Here the target is -1, which is self, and the index is 64002 = 2
// * 32000 + 2, so row and column travel in one number. The load repeats the same pair and must
// find the 7 again.
TEST_F(VariableAccess, ArrayIndexFromTheStack) {
    world.AddObject(0);
    CInstance* self = world.Create(0);
    CCode* code = Code(R"(
        push.d 7
        push.i -1
        push.i 64002                 ; row 2, column 2
        pop.v.d stack.#100000[]
        push.i -1
        push.i 64002
        push.v stack.#100000[]
        pop.v.v global.#100000
    )");
    Run(code, self, self);
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(Real(Global(0)), 7);
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    // ARRAY_INDEX_NONE asks for the variable as a whole and not for one element. Nothing but the
    // indexed store wrote to this variable, so finding an array here shows that the store created
    // it.
    Variable_GetValue(self, 100000, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(RValue_Kind(&v), VALUE_ARRAY);
    RValue_Free(&v);
}

// Each program must end in a report that contains the given piece of text and must also raise the
// room request that Reported looks for. Only a piece is compared, so the rest of a message may
// change without breaking the test.
TEST_F(VariableAccess, ReportsOfPushAndPop) {
    world.AddObject(0);
    // Object 3 exists but gets no instance, which is what its case needs: the index names an
    // object, yet there is nobody to read from.
    world.AddObject(3);
    CInstance* self = world.Create(0);
    struct Case {
        const char* code;
        const char* text;
    };
    // Some programs depend on stack order. In the callv case the value pushed last is the target,
    // so the report names #2 and not the 1 below it; in the division case the 0 on top is the
    // divisor. The two break cases stand on either side of the valid index range: -1 is too low
    // and 32000 is the first index too high.
    const Case cases[] = {
        {"push.v self.#100005\npopz.v", "not set before reading it."},
        {"push.v 3.#100000\npopz.v", "Unable to find any instance for object index '3' name '"},
        {"push.v noone.#100000\npopz.v", "not set before reading it."},
        {"push.d 1\npop.v.d all.#100000", "Pop :: Execution Error - Variable references invalid object (-3)."},
        {"push.v local.#100003\npopz.v", "not set before reading it."},
        {"push.g.v #100009\npopz.v", "global variable "},
        {"push.l.v #100003\npopz.v", "local variable "},
        {"push.b.v #9999\npopz.v", "DoPushBuiltin :: variable index is out of range 9999 max is "},
        {"push.i -7\npushenv e\nb:\ne:\npopenv b", "Cannot use local in with statement"},
        {"push.i -1\nbreak 65535\npopz.i", "Array index must be +'ve"},
        {"push.i 32000\nbreak 65535\npopz.i", "Array index must be < 32000"},
        {"call.i #100004 0\npopz.v", "call to non-existent script"},
        {"push.i 1\nconv.i.v\npush.i 2\nconv.i.v\ncallv 0\npopz.v", "TypeError: Invalid callv target #2"},
        {"push.i 1\npush.i 0\ndiv.i.i\npopz.i", "DoDiv :: Divide by zero"},
        {"pushv.v\npopz.v", "Push :: Execution Error - Variable Get 0.<unknown>(-1, "},
        {"push.i 1\nconv.i.v\npopv.v.v", "Variable set failed <unknown>"},
    };
    for (const Case& c : cases) {
        // The request, the abort mark and the last error all outlive a run. Without clearing them,
        // a program that reports nothing would pass on the report of the case before it.
        g_RoomRequest = -1;
        ErrorReport_SetLastError("");
        ErrorReport_ClearAbortReported();
        Run(Code(c.code), self, self);
        EXPECT_NE(LastError().find(c.text), std::string::npos) << c.code << "\n" << LastError();
        EXPECT_TRUE(Reported()) << c.code;
    }
}

// dup has to take a reference for every copy it makes, since each copy is later popped and
// released by itself. One reference too few would free the text while a variable still holds it,
// and one too many would keep it alive for good. The test covers both value entries and string
// entries.
TEST_F(VariableAccess, DupCopiesTakeTheirOwnReferences) {
    RValue text{};
    // The count already includes text and global 0. Comparing with it later, and not with a fixed
    // number, leaves only what the program added.
    const int before = HoldInGlobal0(&text, "shared");
    RefCountedString* record = text.pRefString;
    // Taken before the run, so that the comparison at the end shows whether the string entries
    // pushed, copied, popped and discarded by the program balance out.
    const int handles = VM_StringHandlesLive();
    CCode* code = Code(R"(
        push.v global.#100000
        dup.v 0
        pop.v.v global.#100001
        pop.v.v global.#100002
        push.s "abc"
        dup.s 0
        pop.i.s global.#100003
        pop.i.s global.#100004
        push.s "abc"
        dup.s 0
        popz.s
        popz.s
    )");
    Run(code);
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(record->m_refCount, before + 2) << "two more variables hold the text";
    ASSERT_EQ(RValue_Kind(&Global(3)), VALUE_STRING);
    ASSERT_EQ(RValue_Kind(&Global(4)), VALUE_STRING);
    EXPECT_STREQ(Global(4).pRefString->m_thing, "abc");
    EXPECT_EQ(Global(3).pRefString, Global(4).pRefString) << "the copy shares the text";
    // The two variables, and the code's one shared record of the constant.
    EXPECT_EQ(Global(3).pRefString->m_refCount, 3);
    EXPECT_EQ(VM_StringHandlesLive(), handles) << "every string entry was released once";
    // Releases only the test's own reference. The globals keep theirs until the global object is
    // freed in TearDown.
    RValue_Free(&text);
}

// After the exchange the string is on top, so the first pop takes it into global 0 and the second
// takes 7 into global 1. If the shuffle miscounted the size of the string entry, the pops would
// meet the wrong entries or halves of them.
TEST_F(VariableAccess, PopShuffleCountsFourByteStringEntries) {
    // A string under an Int: the shuffle exchanges them, counting 4-byte words.
    CCode* code = Code(R"(
        push.s "under"
        push.i 7
        pop.e.i 1
        pop.i.s global.#100000
        pop.i.i global.#100001
    )");
    Run(code);
    ASSERT_EQ(LastError(), "");
    ASSERT_EQ(RValue_Kind(&Global(0)), VALUE_STRING);
    EXPECT_STREQ(Global(0).pRefString->m_thing, "under");
    // Real accepts no int32, so this also requires that popping an int into a variable stores a
    // real.
    EXPECT_EQ(Real(Global(1)), 7);
}

// The order of the visits depends on how many instances take part: three are visited last to
// first, but two first to last. Both orders are pinned here, because a body with side effects
// would behave differently if they changed.
TEST_F(VariableAccess, WithVisitsInstancesInTheirOrder) {
    world.AddObject(0);
    world.AddObject(1);
    CInstance* outsider = world.Create(1);
    const std::string body = Op(R"(
        pushenv end
    body:
        call.i #%d 0
        popz.v
    end:
        popenv body
    )", Builtins().visit);
    // Object 0 with three instances: the third, second and first.
    CInstance* a = world.Create(0);
    CInstance* b = world.Create(0);
    CInstance* c = world.Create(0);
    // The run starts without an other, yet each pass must see outsider as other: inside the block,
    // other is the self from before it.
    Run(Code("push.i 0\n" + body), outsider, nullptr);
    EXPECT_EQ(g_visitedSelves, (std::vector<CInstance*>{c, b, a}));
    EXPECT_EQ(g_visitedOthers, (std::vector<CInstance*>(3, outsider)));
    // Two: the first, then the second.
    g_visitedSelves.clear();
    // Marking c takes it out of the block without removing it from the world, which brings the
    // count down to two and so switches the order to a, b.
    c->marked = 1;
    Run(Code("push.i 0\n" + body), outsider, nullptr);
    EXPECT_EQ(g_visitedSelves, (std::vector<CInstance*>{a, b}));
    // An instance id, self, other, noone.
    g_visitedSelves.clear();
    g_visitedOthers.clear();
    // These three runs add to the same vectors. The id gives b, -2 gives the run's other, which is
    // a, and -4 visits nobody, so two entries are expected in all.
    Run(Code(Op("push.i %d\n", int(b->id)) + body), outsider, nullptr);
    Run(Code("push.i -2\n" + body), outsider, a);
    Run(Code("push.i -4\n" + body), outsider, a);
    EXPECT_EQ(g_visitedSelves, (std::vector<CInstance*>{b, a}));
    EXPECT_EQ(g_visitedOthers, (std::vector<CInstance*>{outsider, outsider}));
    EXPECT_EQ(LastError(), "");
}

// Every form of pushenv with its popenv, in the plain loop and in the
// debugging loop (every instruction through its handler): whom the body
// runs as (self and other, in order), whom the code after the block runs
// as, whose slot 1 the body wrote, and the report.
TEST_F(VariableAccess, EveryFormOfPushEnvAndPopEnv) {
    world.AddObject(0);
    world.AddObject(1);
    world.AddObject(2);
    // The creation order sets the order of the active list, s, a, b, o, and the case for all
    // relies on it.
    CInstance* self = world.Create(2);
    CInstance* first = world.Create(0);
    CInstance* second = world.Create(0);
    CInstance* other = world.Create(1);
    g_RoomActiveList = &world.active;
    ZZObjectBase* object = Object_NewWithSlots(4);
    // The order of this table matters too: the letters of `wrote` are gathered by walking it, so a
    // block over all gives sabo although the visits run o, b, a, s. The script object stands here
    // as an instance pointer because that is how the builtins receive it as self.
    const std::vector<std::pair<char, CInstance*>> named = {
        {'s', self}, {'a', first}, {'b', second}, {'o', other}, {'S', reinterpret_cast<CInstance*>(object)}};
    // A pointer outside the table, null included, turns into a question mark, so an unexpected
    // self or other shows up in the compared text.
    const auto name = [&](CInstance* i) {
        for (const auto& n : named) {
            if (n.second == i) return n.first;
        }
        return '?';
    };
    // The body notes whom it runs as and writes 5 into self's slot 1; after
    // the block the code notes again. Leaving early: one pass, no write.
    const std::string visit = Op("call.i #%d 0\npopz.v\n", Builtins().visit);
    const auto with = [&](const std::string& target, const char* form) {
        return target + "\npushenv end" + form + "\nbody:\n" + visit +
               "push.d 5\npop.v.d self.#100001\nend:\npopenv body\n" + visit;
    };
    // popenv exit drops the record of the block, and the branch then jumps over the closing
    // popenv, which would otherwise look for a record that is gone.
    const auto leave = [&](const std::string& target, const char* form) {
        return target + "\npushenv end" + form + "\nbody:\n" + visit +
               "popenv exit\nb out\nend:\npopenv body\nout:\n" + visit;
    };
    const std::string objectValue = "push.v global.#100000";
    // Visits are pairs of self and other. For example, "as bs so" means a pass as a and one as b,
    // both with s as other, then the code after the block as s with other o. Where a report is
    // expected, visits is empty, because the run stops before any note is made, even the one after
    // the block.
    const struct {
        std::string code;
        const char* visits;  // self and other of each note, the last one after the block
        const char* wrote;   // whose slot 1 holds the body's 5
        const char* error;
    } cases[] = {
        // A script object value is self for one pass; other is the self before.
        {with(objectValue, " value"), "Ss so", "S", ""},
        {with("push.d 3\nconv.d.v", " value"), "", "", "FOo"},
        {with("push.s \"text\"\nconv.s.v", " value"), "", "", "FOo"},
        // A script object as self has no object to name.
        {objectValue + "\npushenv end value\nbody:\npush.v self.#100003\npopz.v\nend:\npopenv body\n", "", "",
         "Variable <undefined>.<unknown variable>(100003, -2147483648) not set before reading it."},
        {with("push.i -1", ""), "ss so", "s", ""},
        {with("push.i -6", ""), "ss so", "s", ""},
        {with("push.i -2", ""), "os so", "o", ""},
        {with("push.i -4", ""), "so", "", ""},
        {with("push.i -20", ""), "so", "", ""},
        // All: the active list is s, a, b, o; the last is visited first.
        {with("push.i -3", ""), "os bs as ss so", "sabo", ""},
        // An object's two instances: the first, then the second; one; none.
        {with("push.i 0", ""), "as bs so", "ab", ""},
        {with("push.i 1", ""), "os so", "o", ""},
        {with("push.i 7", ""), "so", "", ""},
        {with(Op("push.i %d", int(second->id)), ""), "bs so", "b", ""},
        {with("push.i 199999", ""), "so", "", ""},
        {with("push.i -7", ""), "", "", "Cannot use local in with statement"},
        {with("push.i -5", ""), "", "", "Cannot use global in with statement"},
        // Leaving early (popenv 0xF0) from each record form restores self and other.
        {leave(objectValue, " value"), "Ss so", "", ""},
        {leave("push.i -1", ""), "ss so", "", ""},
        {leave("push.i 0", ""), "as so", "", ""},
        {leave("push.i -3", ""), "os so", "", ""},
    };
    // Every case runs through both loops, which must agree. A debugger that claims to be connected
    // selects the loop that goes through the handlers.
    for (bool handlers : {false, true}) {
        VM_Hooks().debuggerConnected = handlers ? +[] { return true; } : nullptr;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(handlers ? "handlers:\n" : "plain loop:\n") + c.code);
            // Done anew for every case, since a run may have changed the global. The object is
            // stored by its bare pointer, and the test itself frees it at the end.
            RValue_Free(&Global(0));
            Global(0).pObj = object, Global(0).flags = 0, Global(0).kind = VALUE_OBJECT;
            RValue nine{};
            RValue_SetReal(&nine, 9);
            // Slot 1 of everyone is set back to 9, so a 5 found afterwards can only come from the
            // body of this very case.
            for (const auto& n : named) Variable_SetValue(n.second, 100001, ARRAY_INDEX_NONE, &nine);
            g_visitedSelves.clear();
            g_visitedOthers.clear();
            ForgetReport();
            RValue r = Run(Code(c.code), self, other);
            RValue_Free(&r);
            std::string visits;
            for (size_t k = 0; k < g_visitedSelves.size(); ++k) {
                if (k) visits += ' ';
                visits += name(g_visitedSelves[k]);
                visits += name(g_visitedOthers[k]);
            }
            EXPECT_EQ(visits, c.visits);
            if (*c.error) {
                EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
            } else {
                EXPECT_EQ(LastError(), "");
            }
            std::string wrote;
            for (const auto& n : named) {
                if (InstanceReal(n.second, 1) == 5) wrote += n.first;
            }
            EXPECT_EQ(wrote, c.wrote);
        }
    }
    VM_Hooks().debuggerConnected = nullptr;
    // The global has to let go of the object before it is freed below; otherwise TearDown would
    // free a global object that still points to it.
    RValue_Free(&Global(0));
    Global(0).kind = VALUE_UNDEFINED;
    ZZObjectBase::Free(object);
}

TEST_F(VariableAccess, PushBuiltinReadsWithNoInstance) {
    Variable_BuiltIn_Init();
    world.AddObject(0);
    CInstance* self = world.Create(0, 3, 4);
    // push.b belongs to no instance: self's x is 3 through self, 0 through
    // push.b; a variable of no instance reads as ever.
    const int x = Variable_BuiltIn_Find("x"), count = Variable_BuiltIn_Find("argument_count");
    const struct {
        std::string code;
        double expected;
    } cases[] = {
        {Op("push.v self.#%d\nret.v", x), 3},
        {Op("push.b.v #%d\nret.v", x), 0},
        {Op("push.b.v #%d\nret.v", count), 2},
    };
    RValue args[2] = {};
    for (bool handlers : {false, true}) {
        VM_Hooks().debuggerConnected = handlers ? +[] { return true; } : nullptr;
        for (const auto& c : cases) {
            ForgetReport();
            // Two arguments are passed only so that argument_count has something to show; their
            // contents play no part.
            RValue r = Run(Code(c.code), self, self, 2, args);
            EXPECT_EQ(LastError(), "") << c.code;
            EXPECT_EQ(Real(r), c.expected) << (handlers ? "handlers: " : "plain loop: ") << c.code;
            RValue_Free(&r);
        }
    }
    VM_Hooks().debuggerConnected = nullptr;
    // Every registered getter answers without an instance.
    for (int id = 0; id < Variable_BuiltIn_Count(); ++id) {
        ForgetReport();
        RValue r = Run(Code(Op("push.b.v #%d\npopz.v", id)), self, self);
        RValue_Free(&r);
    }
}

// A block over many instances keeps them in an allocated list, which the closing popenv is not
// there to release when the body leaves early. The test notes that list from inside the body and
// checks after the run that it is gone.
TEST_F(VariableAccess, LeavingWithEarlyRestoresSelfAndFreesTheList) {
    world.AddObject(0);
    CInstance* outsider = world.Create(0);
    // Enough instances that the list array is a large block, which the manager tracks.
    for (int i = 0; i < 20; ++i) world.Create(0);
    g_RoomActiveList = &world.active;
    // The body runs once for the last instance, then leaves; after the block self is back.
    CCode* leave = Code(Op("push.i -3\npushenv end\nbody:\ncall.i #%d 0\npopz.v\n", Builtins().withArray) +
                        Op("call.i #%d 0\npopz.v\npopenv exit\nb out\nend:\npopenv body\nout:\n", Builtins().visit) +
                        Op("call.i #%d 0\npopz.v", Builtins().visit));
    g_withArray = nullptr;
    Run(leave, outsider, nullptr);
    ASSERT_EQ(LastError(), "");
    // Recorded during the block. Without this check the next one would prove nothing, as a pointer
    // that never was a tracked block also counts as not allocated.
    ASSERT_TRUE(g_withArrayLive);
    EXPECT_FALSE(MemoryManager::IsAllocated(g_withArray)) << "the list array is freed on the early exit";
    // Entry 0 comes from the single pass of the body and entry 1 from the code after the block.
    // The assert guards the indexing below.
    ASSERT_EQ(g_visitedSelves.size(), 2u);
    EXPECT_EQ(g_visitedSelves[1], outsider) << "self is restored after leaving";
    EXPECT_EQ(g_visitedOthers[1], nullptr);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// While a VMLocalsReuse lives, the locals object is kept between runs and not returned to the
// pool. Each run must still start with unset locals, and the kept object must not go on holding
// the values of the last run.
TEST_F(VariableAccess, RunsUnderALocalsReuseStartUnsetAndLetGoOfWhatTheyHeld) {
    // Reads local 1 when global 9 is true, then puts global 0's text in
    // local 0 and 7 in local 1.
    CCode* code = Code("push.v global.#100009\nconv.v.b\nbf write\npush.l.v #100001\npopz.v\nwrite:\n"
                       "push.v global.#100000\npop.v.v local.#100000\npush.d 7\npop.v.d local.#100001\n");
    RValue text{};
    const int refs = HoldInGlobal0(&text, "held");
    // Empties the pool, so that the counts below start at 0 and the final 1 can only be the locals
    // object handed back.
    ZZObjectBase::FreePool();
    // With readFirst the program reads local 1 before it writes it, so the run ends in a report
    // and never reaches the stores.
    const auto run = [&](bool readFirst) {
        RValue_SetReal(&Global(9), readFirst ? 1 : 0);
        ForgetReport();
        RValue r = Run(code);
        RValue_Free(&r);
        return LastError();
    };
    {
        const VMLocalsReuse reuse;
        EXPECT_EQ(run(false), "");
        EXPECT_EQ(text.pRefString->m_refCount, refs) << "the local's text let go at the run's end";
        EXPECT_EQ(ObjectPool_Count(), 0) << "the locals kept for the next run";
        // The last run's 7 is gone: the read reports.
        EXPECT_NE(run(true).find("not set before reading it."), std::string::npos);
        EXPECT_EQ(text.pRefString->m_refCount, refs);
        // A normal run after the failed one shows that a report in between does not spoil the
        // locals kept for reuse.
        EXPECT_EQ(run(false), "");
        EXPECT_EQ(ObjectPool_Count(), 0);
    }
    EXPECT_EQ(ObjectPool_Count(), 1) << "given back at the reuse's end";
    EXPECT_EQ(text.pRefString->m_refCount, refs);
    ForgetReport();
    RValue_Free(&text);
}

// Stores to a named local take only the index from the stack, here 3, while the load through the
// stack form needs the target as well, which is the -7 pushed before the index.
TEST_F(VariableAccess, ValueStoresIntoLocalsTakeTheShortPath) {
    CCode* code = Code(R"(
        push.i 4
        conv.i.v
        pop.v.v local.#100001
        push.i 9
        conv.i.v
        push.i 3
        pop.v.v local.#100002[]
        push.l.v #100001
        pop.v.v global.#100000
        push.i -7
        push.i 3
        push.v stack.#100002[]
        pop.v.v global.#100001
    )");
    Run(code);
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(Real(Global(0)), 4);
    EXPECT_EQ(Real(Global(1)), 9);
    // Handler 2 belongs to the third instruction, the first pop into a local, after a push and a
    // conversion at 0 and 1. The values alone would be right through a general handler too, so
    // this is what pins the short path.
    EXPECT_EQ(reinterpret_cast<void*>(code->m_code->m_handlers[2]), reinterpret_cast<void*>(&DoPopLocal));
}

}  // namespace
}  // namespace vmtest
