// Builtin calls from interpreted code, in the plain loop's call op and
// through the handlers alike: the trace entry and the running builtin name
// the builtin while it runs, its result takes its arguments' place whole,
// texts pushed from locals and arrays hold their own references, and the
// texts a script builds hash as they stand.
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/crc32.h"
#include "runner/core/function_registry.h"
#include "runner/core/profile_markers.h"
#include "runner/core/stack_trace.h"
#include "runner/library/ds_value.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// What the probe saw while it ran.
struct Seen {
    std::string trace, previous, running;
    int line = 0;
    std::vector<std::string> texts;
    std::vector<int> counts;  // reference counts of the text arguments
};
Seen g_seen;
RValue g_result{{0.0}, 0, VALUE_UNDEFINED};  // what the probe answers (copied) when g_answer is set
bool g_answer = false;
RValue g_noted{{0.0}, 0, VALUE_UNDEFINED};  // the bits of the argument `note` was given
RefCountedString* g_watched = nullptr;       // its count is noted by the probe
int g_watchedCount = 0;

// Called with no arguments, it only notes the watched record's count.
void Probe(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc == 0) {
        if (g_watched) g_watchedCount = g_watched->m_refCount;
        return;
    }
    g_seen.trace = g_StackTraceHead ? g_StackTraceHead->name : "";
    g_seen.line = g_StackTraceHead ? g_StackTraceHead->line : 0;
    g_seen.previous = g_StackTraceHead && g_StackTraceHead->previous ? g_StackTraceHead->previous->name : "";
    g_seen.running = g_RunningBuiltin ? g_RunningBuiltin->name : "";
    g_seen.texts.clear();
    g_seen.counts.clear();
    for (int i = 0; i < argc; ++i) {
        if (RValue_Kind(&args[i]) != VALUE_STRING) continue;
        g_seen.texts.push_back(args[i].pRefString->m_thing);
        g_seen.counts.push_back(args[i].pRefString->m_refCount);
    }
    if (g_answer) RValue_Assign(result, &g_result);
}

void Note(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) std::memcpy(static_cast<void*>(&g_noted), &args[0], sizeof g_noted);
}

// The hash of argument 0 and its record, noted; the result is argument 0.
struct Hashed {
    const RefCountedString* record;
    uint32_t hash;
};
std::vector<Hashed> g_hashes;
void HashKeep(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_STRING) return;
    g_hashes.push_back({args[0].pRefString, Value_Hash(&args[0])});
    RValue_Assign(result, &args[0]);
}

// Makes the running level's locals, as a function value made inside it does.
void MakeLocals(RValue*, CInstance*, CInstance*, int, RValue*) { VM_Locals(VM_CurrentFrame); }

struct Ids {
    int probe, note, hashKeep, makeLocals;
};
const Ids& Registered() {
    static const Ids ids = [] {
        Ids i;
        Function_Add("vmtest_probe", Probe, -1, false);
        i.probe = Function_Count() - 1;
        Function_Add("vmtest_note", Note, -1, false);
        i.note = Function_Count() - 1;
        Function_Add("vmtest_hash_keep", HashKeep, -1, false);
        i.hashKeep = Function_Count() - 1;
        Function_Add("vmtest_make_locals", MakeLocals, -1, false);
        i.makeLocals = Function_Count() - 1;
        return i;
    }();
    return ids;
}

class BuiltinCalls : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        Registered();
        g_seen = Seen();
        g_hashes.clear();
        g_watched = nullptr;
        g_answer = false;
    }
    void TearDown() override {
        RValue_Free(&g_result);
        g_result = RValue{{0.0}, 0, VALUE_UNDEFINED};
        VM_Hooks().debuggerConnected = nullptr;
        VMTest::TearDown();
    }
    // The plain loop (its call op), or the debugging loop, which calls through the handlers.
    static void Through(bool handlers) { VM_Hooks().debuggerConnected = handlers ? +[] { return true; } : nullptr; }
    static const char* Loop(bool handlers) { return handlers ? "handlers" : "plain loop"; }
};

TEST_F(BuiltinCalls, TheTraceAndTheRunningBuiltinNameTheCallWhileItRuns) {
    // A call at the run's own level, and one from a run nested in another builtin.
    g_nestedCode = Code(Op("push.i 1\nconv.i.v\ncall.i #%d 1\nret.v\n", Registered().probe));
    CCode* direct = Code(Op("push.i 1\nconv.i.v\ncall.i #%d 1\npopz.v\npush.d 2\nret.d\n", Registered().probe));
    CCode* nested = Code(Op("call.i #%d 0\nret.v\n", Builtins().runNested));
    for (bool handlers : {false, true}) {
        SCOPED_TRACE(Loop(handlers));
        Through(handlers);
        StackTraceRecord* const head = g_StackTraceHead;
        const BuiltinFunctionRecord* const running = g_RunningBuiltin;
        RValue r = Run(direct);
        ASSERT_EQ(LastError(), "");
        EXPECT_EQ(g_seen.trace, "vmtest_probe");
        EXPECT_EQ(g_seen.line, -1);
        EXPECT_EQ(g_seen.running, "vmtest_probe");
        EXPECT_EQ(g_StackTraceHead, head) << "the entry is gone after the call";
        EXPECT_EQ(g_RunningBuiltin, running) << "the running builtin is the one before";
        RValue_Free(&r);

        g_seen = Seen();
        r = Run(nested);
        ASSERT_EQ(LastError(), "");
        EXPECT_EQ(g_seen.trace, "vmtest_probe");
        EXPECT_EQ(g_seen.previous, "vmtest_run_nested") << "the outer call's entry lies below";
        EXPECT_EQ(g_seen.running, "vmtest_probe");
        EXPECT_EQ(g_StackTraceHead, head);
        EXPECT_EQ(g_RunningBuiltin, running);
        RValue_Free(&r);
    }
}

// The keys of a profiler node's children, in order.
std::vector<uint32_t> Children(int32_t node) {
    std::vector<uint32_t> keys;
    for (int32_t c = g_Profiler.Node(node).firstChild; c >= 0; c = g_Profiler.Node(c).nextSibling) {
        keys.push_back(g_Profiler.Node(c).key);
    }
    return keys;
}
// The child of a node with that key, -1 when none.
int32_t Child(int32_t node, uint32_t key) {
    for (int32_t c = g_Profiler.Node(node).firstChild; c >= 0; c = g_Profiler.Node(c).nextSibling) {
        if (g_Profiler.Node(c).key == key) return c;
    }
    return -1;
}

TEST_F(BuiltinCalls, UnderTheProfilerARunItsScriptCallsAndItsBuiltinsAreNodesUnderTheirCallers) {
    const std::string probe = std::to_string(Registered().probe);
    const int script = Script("push.i 1\nconv.i.v\ncall.i #" + probe + " 1\nret.v\n", "qbl_Script_profiled");
    // A call with aligned arguments, a script call, then one whose argument lies behind a 4-byte entry.
    CCode* caller = Code("push.i 1\nconv.i.v\ncall.i #" + probe + " 1\npopz.v\ncall.i #100000 0\npopz.v\n"
                         "push.i 7\npush.d 2\nconv.d.v\ncall.i #" + probe + " 1\npopz.v\npopz.i\npush.d 2\nret.d\n",
                         "qbl_Profiled");
    // Code indices of their own, as the data file's code objects have.
    caller->m_index = 901;
    scripts[size_t(script)]->m_index = 902;
    const uint32_t runKey = kProfilerGroupCode << 28 | uint32_t(caller->m_index);
    const uint32_t scriptKey = kProfilerGroupCode << 28 | uint32_t(scripts[size_t(script)]->m_index);
    const uint32_t probeKey = kProfilerGroupBuiltin << 28 | uint32_t(Registered().probe);
    for (bool handlers : {false, true}) {
        SCOPED_TRACE(Loop(handlers));
        Through(handlers);
        g_Profiler.Start(nullptr, 0);
        g_Profiler.SetEnabled(true);
        g_Profiler.BeginFrame();
        RValue r = Run(caller);
        ASSERT_EQ(LastError(), "");
        EXPECT_TRUE(g_Profiler.OpenMarkers().empty()) << "every marker closed";
        g_Profiler.EndFrame();
        EXPECT_EQ(Children(0), std::vector<uint32_t>{runKey});
        const int32_t run = Child(0, runKey);
        ASSERT_GE(run, 0);
        EXPECT_EQ(g_Profiler.Node(run).calls, 1u);
        EXPECT_EQ(Children(run), (std::vector<uint32_t>{probeKey, scriptKey}));
        EXPECT_EQ(g_Profiler.Node(Child(run, probeKey)).calls, 2u) << "aligned and not alike";
        const int32_t called = Child(run, scriptKey);
        ASSERT_GE(called, 0);
        EXPECT_EQ(Children(called), std::vector<uint32_t>{probeKey});
        EXPECT_EQ(g_Profiler.CallCount(kProfilerGroupBuiltin, uint32_t(Registered().probe)), 3u);
        g_Profiler.Free();
        RValue_Free(&r);
    }
}

TEST_F(BuiltinCalls, AResultOfEveryKindTakesItsArgumentsPlaceWhole) {
    RValue array{{0.0}, 0, VALUE_UNDEFINED};
    const RValue one{{1.0}, 0, VALUE_REAL};
    RValue_SetIndexed(&array, &one, 0);
    RValue text{{0.0}, 0, VALUE_UNDEFINED};
    RValue_SetString(&text, "made");
    RValue cases[] = {
        {{2.5}, 0, VALUE_REAL},
        {{2.5}, 5, VALUE_REAL},  // flags travel with the value
        text,
        {{0.0}, 0, VALUE_INT32},
        {{0.0}, 0, VALUE_INT64},
        {{1.0}, 0, VALUE_BOOL},
        {{0.0}, 0, VALUE_UNDEFINED},
        {{0.0}, 0, VALUE_PTR},
        array,
    };
    cases[3].v32 = -7;
    cases[4].v64 = -9;
    cases[7].ptr = &g_seen;
    // Three arguments below the call, an entry below them that stays; the
    // result, as it lies on the stack, is noted by the next call.
    CCode* code = Code(Op("push.d 9\npush.i 1\nconv.i.v\npush.i 2\nconv.i.v\npush.i 3\nconv.i.v\ncall.i #%d 3\n",
                          Registered().probe) +
                       Op("call.i #%d 1\npopz.v\npop.v.d global.#100006\n", Registered().note));
    g_answer = true;
    for (bool handlers : {false, true}) {
        SCOPED_TRACE(Loop(handlers));
        Through(handlers);
        for (const RValue& c : cases) {
            SCOPED_TRACE(c.kind);
            RValue_Assign(&g_result, &c);
            g_noted = RValue{{0.0}, 0, VALUE_UNSET};
            RValue r = Run(code);
            RValue_Free(&r);
            ASSERT_EQ(LastError(), "");
            EXPECT_EQ(g_noted.kind, c.kind);
            EXPECT_EQ(g_noted.flags, c.flags);
            EXPECT_EQ(g_noted.v64, c.v64);
            EXPECT_EQ(Global(6).val, 9) << "the entry below the arguments stays";
        }
    }
    EXPECT_EQ(text.pRefString->m_refCount, 1) << "the calls' copies are let go";
    RValue_Free(&array);
    RValue_Free(&text);
}

TEST_F(BuiltinCalls, TextsPushedFromLocalsAndArraysHoldTheirOwnReferences) {
    RValue text{};
    const int held = HoldInGlobal0(&text, "key");
    g_watched = text.pRefString;
    // Local 0 and element 3 of local 1 hold the text; local 2 is 3.
    const std::string fill =
        "push.v global.#100000\npop.v.v local.#100000\n"
        "push.v global.#100000\npush.i 3\npop.v.v local.#100001[]\n"
        "push.d 3\npop.v.d local.#100002\n";
    struct Case {
        const char* what;
        std::string call;
        int pushed;  // copies of the text on the stack during the call
    };
    const Case cases[] = {
        {"a local", Op("push.i 1\nconv.i.v\npush.l.v #100000\ncall.i #%d 2\npopz.v\n", Registered().probe), 1},
        {"an element at a local index",
         Op("push.l.v #100002\nconv.v.i\npush.v local.#100001[]\ncall.i #%d 1\npopz.v\n", Registered().probe), 1},
        {"an element at an index on the stack", Op("push.i 3\npush.v local.#100001[]\ncall.i #%d 1\npopz.v\n",
                                                  Registered().probe), 1},
        {"both, and a number",
         Op("push.l.v #100000\npush.i 5\nconv.i.v\npush.l.v #100002\nconv.v.i\npush.v local.#100001[]\ncall.i #%d 3\n"
            "popz.v\n",
            Registered().probe), 2},
    };
    for (bool handlers : {false, true}) {
        SCOPED_TRACE(Loop(handlers));
        Through(handlers);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            g_seen = Seen();
            // The call, then a look at the count with nothing on the stack.
            RValue r = Run(Code(fill + c.call + Op("call.i #%d 0\npopz.v\npush.d 0\nret.d\n", Registered().probe)));
            RValue_Free(&r);
            ASSERT_EQ(LastError(), "");
            EXPECT_EQ(g_seen.texts, std::vector<std::string>(size_t(c.pushed), "key"));
            // Held by the test, global 0, local 0 and the element, and each pushed copy.
            EXPECT_EQ(g_seen.counts, std::vector<int>(size_t(c.pushed), held + 2 + c.pushed));
            EXPECT_EQ(g_watchedCount, held + 2) << "the copies are let go after the call";
            EXPECT_EQ(text.pRefString->m_refCount, held) << "and the locals at the run's end";
        }
    }
    RValue_Free(&text);
}

TEST_F(BuiltinCalls, LocalsThatABuiltinMakesAreTheOnesLaterOpsUse) {
    // No local is written before the call: the builtin makes the level's
    // locals, and the ops after it write and read them.
    CCode* code = Code(Op("call.i #%d 0\npopz.v\n", Registered().makeLocals) +
                       "push.d 4\npop.v.d local.#100001\npush.l.v #100001\npush.d 0.5\nadd.d.v\n"
                       "pop.v.v local.#100002\npush.l.v #100002\npush.l.v #100001\nadd.v.v\nret.v\n");
    for (bool handlers : {false, true}) {
        SCOPED_TRACE(Loop(handlers));
        Through(handlers);
        RValue r = Run(code);
        ASSERT_EQ(LastError(), "");
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
        EXPECT_EQ(r.val, 8.5);
        RValue_Free(&r);
    }
}

TEST_F(BuiltinCalls, TextsAScriptBuildsHashAsTheyStand) {
    // Each code hashes a text it made (hash_keep answers its argument), then
    // changes or rebuilds it and hashes again.
    struct Case {
        const char* what;
        std::string code;
        std::vector<std::string> texts;  // as each hash saw them
        int sameRecord;  // the second hash saw the first one's record, grown: 2 always, 1 in the plain loop
    };
    const int h = Registered().hashKeep;
    const Case cases[] = {
        {"a sum grown in place on the stack",
         Op("push.s \"a\"\npush.s \"b\"\nadd.s.s\nconv.s.v\ncall.i #%d 1\n", h) +
             Op("push.s \"cd\"\nadd.s.v\ncall.i #%d 1\nret.v\n", h),
         {"ab", "abcd"}, 2},
        {"a local grown in place",
         Op("push.s \"a\"\npush.s \"b\"\nadd.s.s\nconv.s.v\npop.v.v local.#100000\npush.l.v #100000\ncall.i #%d 1\n"
            "popz.v\n", h) +
             Op("push.l.v #100000\npush.s \"cd\"\nadd.s.v\npop.v.v local.#100000\npush.l.v #100000\ncall.i #%d 1\nret.v\n",
                h),
         {"ab", "abcd"}, 1},
        {"a new sum and a repeat",
         Op("push.s \"x\"\npush.s \"yz\"\nadd.s.s\nconv.s.v\ncall.i #%d 1\npopz.v\n", h) +
             Op("push.i 3\npush.s \"ab\"\nmul.s.i\nconv.s.v\ncall.i #%d 1\nret.v\n", h),
         {"xyz", "ababab"}, 0},
    };
    for (bool handlers : {false, true}) {
        SCOPED_TRACE(Loop(handlers));
        Through(handlers);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            g_hashes.clear();
            RValue r = Run(Code(c.code));
            ASSERT_EQ(LastError(), "");
            ASSERT_EQ(g_hashes.size(), c.texts.size());
            for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(g_hashes[i].hash, CRC32_String(c.texts[i].c_str())) << i;
            if (c.sameRecord == 2 || (c.sameRecord == 1 && !handlers)) {
                EXPECT_EQ(g_hashes[0].record, g_hashes[1].record) << "grown in place";
            }
            RValue_Free(&r);
        }
    }
}

}  // namespace
}  // namespace vmtest
