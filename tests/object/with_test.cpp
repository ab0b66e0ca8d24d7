#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "object/instance_fixture.h"
#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/object/compiled_calls.h"
#include "runner/object/script_table.h"
#include "runner/vm/vm_hooks.h"
#include "support/test_support.h"

namespace {

using insttest::World;

// Runs a with block the way compiled code does and records each visit.
struct Visits {
    std::vector<CInstance*> selves;
    std::vector<CInstance*> others;
    int count = 0;
};

Visits RunWith(int32_t target, CInstance*& self, CInstance*& other) {
    Visits v;
    WithRecord record;
    v.count = With_Begin(&record, &self, &other, target);
    if (v.count > 0) {
        do {
            v.selves.push_back(self);
            v.others.push_back(other);
        } while (With_Next(&record, &self));
    }
    With_End(&record, &self, &other);
    return v;
}

TEST(With, ObjectInstancesAreVisitedLastCollectedFirstAndSelfOtherRestored) {
    World w;
    w.AddObject(0);
    w.AddObject(1, 0, 0x12, 0);  // child of 0
    w.AddObject(2);
    CInstance* a = w.Create(0);
    CInstance* b = w.Create(1);
    CInstance* c = w.Create(0);
    CInstance* outsider = w.Create(2);
    CInstance* self = outsider;
    CInstance* other = nullptr;
    Visits v = RunWith(0, self, other);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.selves, (std::vector<CInstance*>{c, b, a}));
    EXPECT_EQ(v.others, (std::vector<CInstance*>(3, outsider))) << "other is the former self throughout";
    EXPECT_EQ(self, outsider);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(WithList_Count(), 0) << "the collection list is empty afterwards";

    // Marked and deactivated instances are passed over.
    b->marked = 1;
    c->deactivated = 1;
    v = RunWith(0, self, other);
    EXPECT_EQ(v.selves, (std::vector<CInstance*>{a}));
}

TEST(With, AnInstanceBothListedAndPendingIsVisitedOnce) {
    World w;
    w.AddObject(0);
    CInstance* a = w.Create(0);
    CInstance* b = w.Create(0);
    // A pending instance not yet in the object's lists, and one in both.
    CInstance* changed = new CInstance(0, 0, Instance_TakeNextId(), 0, false);
    Instance_Register(changed);
    Instance_PendingChanged().Add(changed);
    Instance_PendingReactivated().Add(a);
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    Visits v = RunWith(0, self, other);
    EXPECT_EQ(v.count, 3);
    // Collection order b, changed, a (a moved to the end): visited a, changed, b.
    EXPECT_EQ(v.selves, (std::vector<CInstance*>{a, changed, b}));
}

TEST(With, TargetsThatNameNothingRunNothingAndStillRestore) {
    World w;
    w.AddObject(0);
    w.AddObject(1);
    CInstance* a = w.Create(0);
    CInstance* deactivated = w.Create(0);
    deactivated->deactivated = 1;
    CInstance* marker = reinterpret_cast<CInstance*>(&w);  // any distinct pointer
    struct Case {
        int32_t target;
        int expected;
    };
    const Case cases[] = {
        {WITH_NOONE, -1}, {WITH_GLOBAL, -1}, {WITH_LOCAL, -1}, {-8, 0}, {-100, 0},
        {1, 0},            // object without instances
        {77, 0},           // no such object
        {deactivated->id, 0}, {123456, 0},
    };
    for (const Case& c : cases) {
        CInstance* self = a;
        CInstance* other = marker;
        Visits v = RunWith(c.target, self, other);
        EXPECT_EQ(v.count, c.expected) << c.target;
        EXPECT_TRUE(v.selves.empty()) << c.target;
        EXPECT_EQ(self, a) << c.target;
        EXPECT_EQ(other, marker) << c.target;
    }
    // All in an empty room.
    CInstanceList empty;
    g_RoomActiveList = &empty;
    CInstance* self = a;
    CInstance* other = marker;
    EXPECT_EQ(RunWith(WITH_ALL, self, other).count, 0);
    g_RoomActiveList = nullptr;
    EXPECT_EQ(RunWith(WITH_ALL, self, other).count, 0);
}

TEST(With, SelfOtherAllAndInstanceIds) {
    World w;
    w.AddObject(0, 5);
    w.AddObject(1, 1);
    CInstance* a = w.Create(0);
    CInstance* b = w.Create(1);
    CInstance* c = w.Create(0);
    c->marked = 1;
    g_RoomActiveList = &w.active;  // b (depth 1), a, c (depth 5)

    CInstance* self = a;
    CInstance* other = b;
    Visits v = RunWith(WITH_SELF, self, other);
    EXPECT_EQ(v.selves, (std::vector<CInstance*>{a}));
    EXPECT_EQ(v.others, (std::vector<CInstance*>{a}));
    v = RunWith(WITH_SELF_ALT, self, other);
    EXPECT_EQ(v.count, 1);
    v = RunWith(WITH_OTHER, self, other);
    EXPECT_EQ(v.selves, (std::vector<CInstance*>{b}));
    EXPECT_EQ(v.others, (std::vector<CInstance*>{a}));
    v = RunWith(WITH_ALL, self, other);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.selves, (std::vector<CInstance*>{a, b})) << "usable instances, last in list order first";
    v = RunWith(b->id, self, other);
    EXPECT_EQ(v.selves, (std::vector<CInstance*>{b}));
    EXPECT_EQ(v.others, (std::vector<CInstance*>{a}));
    EXPECT_EQ(RunWith(c->id, self, other).count, 0) << "a marked instance";
    EXPECT_EQ(self, a);
    EXPECT_EQ(other, b);
}

TEST(With, NestedBlocksRestoreTheirOwnSelfAndOther) {
    World w;
    w.AddObject(0);
    w.AddObject(1);
    CInstance* a = w.Create(0);
    CInstance* b1 = w.Create(1);
    CInstance* b2 = w.Create(1);
    CInstance* self = a;
    CInstance* other = nullptr;
    std::vector<std::pair<CInstance*, CInstance*>> inner;
    WithRecord outer;
    ASSERT_EQ(With_Begin(&outer, &self, &other, 0), 1);
    do {
        WithRecord r;
        if (With_Begin(&r, &self, &other, 1) > 0) {
            do inner.emplace_back(self, other);
            while (With_Next(&r, &self));
        }
        With_End(&r, &self, &other);
        EXPECT_EQ(self, a);
        EXPECT_EQ(other, a);
    } while (With_Next(&outer, &self));
    With_End(&outer, &self, &other);
    EXPECT_EQ(inner, (std::vector<std::pair<CInstance*, CInstance*>>{{b2, a}, {b1, a}}));
    EXPECT_EQ(self, a);
    EXPECT_EQ(other, nullptr);
}

// Scripts run through their compiled entry with the caller's self and other.
CInstance* g_seenSelf;
CInstance* g_seenOther;
RValue* SumScript(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    g_seenSelf = self;
    g_seenOther = other;
    double sum = result->val;  // starts as the real 0
    for (int i = 0; i < argc; ++i) sum += args[i]->val;
    result->val = sum;
    return result;
}

TEST(ScriptCall, RunsTheCompiledEntryWithSelfOtherAndArguments) {
    World w;
    w.AddObject(0);
    CInstance* a = w.Create(0);
    CInstance* b = w.Create(0);
    const CompiledEntry entries[] = {{"qbl_Object_x_Create_0", nullptr, nullptr}, {"qbl_Script_sum", nullptr, SumScript}};
    Code_SetCompiledEntries(entries, 2);
    RValue result;
    result.kind = VALUE_UNDEFINED;
    // No script table yet: the call reports the missing script and answers 0.
    std::string message = valuetest::RuntimeErrorOf([&] { Script_Call(a, b, &result, 0, 0, nullptr); });
    EXPECT_NE(message.find("Unable to find script with index 0"), std::string::npos) << message;
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, 0);

    // A script table with script 0 on code index 1.
    uint8_t file[64] = {};
    auto put = [&](int at, uint32_t word) { std::memcpy(file + at, &word, 4); };
    put(16, 1);
    put(20, 32);
    put(32, 48);
    put(36, 1);
    std::memcpy(file + 48, "sum", 4);
    Script_Load(file + 16, 8, file);
    RValue two{}, three{};
    two.val = 2;
    three.val = 3;
    RValue* args[] = {&two, &three};
    // What the result held is not released: callers pass a fresh value, so
    // whatever is there is not theirs to drop. A live record shows a release.
    RValue held{};
    RValue_SetString(&held, "not the call's to release");
    RValue_Assign(&result, &held);
    ASSERT_EQ(held.pRefString->m_refCount, 2);
    EXPECT_EQ(Script_Call(a, b, &result, 2, 0, args), &result);
    EXPECT_EQ(held.pRefString->m_refCount, 2);
    --held.pRefString->m_refCount;  // the reference the result gave up without a release
    RValue_Free(&held);
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, 5);
    EXPECT_EQ(g_seenSelf, a);
    EXPECT_EQ(g_seenOther, b);
    Script_FreeAll();
    Code_SetCompiledEntries(nullptr, -1);
}

// A compiled script calling itself without end: the outermost level starts
// the chain a number of times, every other level once.
int g_levels;
int g_deepest;
int g_chains;
RValue* Recurse(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    const int level = ++g_levels;
    if (level > g_deepest) g_deepest = level;
    for (int i = 0; i < (level == 1 ? g_chains : 1); ++i) {
        RValue r{};
        Script_Call(self, other, &r, 0, 0, nullptr);
    }
    --g_levels;
    result->val = level;
    return result;
}

std::vector<std::string> g_overflows;

// Recursion without end in compiled code is refused once the native stack
// runs short, where it would have overflowed it: the refused call answers 0
// and the callers return; the overflow is reported with the script's name,
// once until the outermost call returns. The thread's stack is small so the
// test stays quick.
TEST(ScriptCall, RecursionWithoutEndIsStoppedBeforeTheNativeStackOverflows) {
    uint8_t file[64] = {};
    auto put = [&](int at, uint32_t word) { std::memcpy(file + at, &word, 4); };
    put(16, 1);
    put(20, 32);
    put(32, 48);
    put(36, 0);
    std::memcpy(file + 48, "deep", 5);
    Script_Load(file + 16, 8, file);
    const CompiledEntry entries[] = {{"qbl_Script_deep", nullptr, Recurse}};
    Code_SetCompiledEntries(entries, 1);
    const VMHooks saved = VM_Hooks();
    VM_Hooks().stackOverflow = [](const char* name) { g_overflows.push_back(name); };
    for (const int chains : {1, 3}) {
        SCOPED_TRACE(chains);
        g_chains = chains;
        g_levels = 0;
        g_deepest = 0;
        g_overflows.clear();
        RValue result{};
        qbtest::RunOnStack(2 * 1024 * 1024, [&] { Script_Call(nullptr, nullptr, &result, 0, 0, nullptr); });
        EXPECT_EQ(result.val, 1);
        EXPECT_EQ(g_levels, 0);
        EXPECT_GT(g_deepest, 100) << "calls stop only near the end of the stack";
        EXPECT_EQ(g_overflows, std::vector<std::string>{"qbl_Script_deep"});
    }
    VM_Hooks() = saved;
    Script_FreeAll();
    Code_SetCompiledEntries(nullptr, -1);
}

}  // namespace
