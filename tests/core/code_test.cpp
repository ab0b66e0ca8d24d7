/*
 * Tests code objects: how they bind to a table of compiled entries by index, how running one
 * reaches its function, and how the object table and the linked list of objects grow and shrink.
 * The fixture installs a fake entry table whose functions append to g_calls, so a test can see who
 * was called and with which instances. Objects point into that table, so it must outlive them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"

namespace {

struct Call {
    CInstance* self;
    CInstance* other;
    int entry;
};
std::vector<Call> g_calls;

// The number is a template argument because an entry is a bare function pointer and has no other
// way to say which one ran.
template <int N>
void Entry(CInstance* self, CInstance* other) {
    g_calls.push_back({self, other, N});
}

class CodeObjects : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        entries_.assign(1289, CompiledEntry{"qbl_Object_o_Step_0", Entry<0>, nullptr});
        entries_[7] = {"qbl_RoomCC_r_0_Create", Entry<7>, nullptr};
        Code_SetCompiledEntries(entries_.data(), static_cast<int>(entries_.size()));
    }
    void TearDown() override {
        // Objects go first, since their m_entry points into entries_. The table is then withdrawn
        // before the vector is destroyed.
        Code_FreeCodeObjects();
        Code_SetCompiledEntries(nullptr, -1);
        // One test turns this global switch off, so it is restored for the tests that follow.
        g_Launch.newCodeExecutor = true;
    }
    std::vector<CompiledEntry> entries_;
};

TEST_F(CodeObjects, ExecuteCallsTheCompiledEntryWithSelfAndOtherAndLeavesTheResult) {
    CCode* code = Code_GetCodeObject(Code_AddCodeObject(7, 0));
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code->m_name, "qbl_RoomCC_r_0_Create");
    EXPECT_EQ(code->m_entry, &entries_[7]);
    EXPECT_EQ(code->m_code, nullptr);
    EXPECT_STREQ(code->m_source, "");
    EXPECT_EQ(code->m_kind, 1);

    // Made-up addresses: they are only passed along and compared, never dereferenced.
    CInstance* self = reinterpret_cast<CInstance*>(0x1000);
    CInstance* other = reinterpret_cast<CInstance*>(0x2000);
    RValue result{};
    result.kind = VALUE_REAL;
    result.val = 42;
    EXPECT_TRUE(Code_Execute(self, other, code, &result, 1));
    // Self and other are swapped here so that a call passing them in a fixed order would be
    // noticed.
    EXPECT_TRUE(Code_ExecuteOrReport(other, self, code, &result, 1));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].self, self);
    EXPECT_EQ(g_calls[0].other, other);
    EXPECT_EQ(g_calls[0].entry, 7);
    EXPECT_EQ(g_calls[1].self, other);
    EXPECT_EQ(result.val, 42) << "compiled code produces no value";

    // A kind of 0 or below runs nothing; so does "-oldexec", answering true.
    code->m_kind = 0;
    EXPECT_TRUE(Code_Execute(self, other, code, &result, 1));
    code->m_kind = 1;
    g_Launch.newCodeExecutor = false;
    EXPECT_TRUE(Code_Execute(self, other, code, &result, 1));
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(CodeObjects, TableStartsAtTheEntryCountAndGrowsByHalf) {
    EXPECT_EQ(Code_GetCodeObject(-1), nullptr);
    EXPECT_EQ(Code_GetCodeObject(0), nullptr);
    EXPECT_EQ(Code_AddCodeObject(0, 0), 0);
    EXPECT_EQ(Code_CodeObjectCapacity(), 1289);
    const int listed = CodeObjectList_Count();
    // -1 makes an empty entry.
    EXPECT_EQ(Code_AddCodeObject(-1, 0), 1);
    EXPECT_EQ(Code_GetCodeObject(1), nullptr);
    // Each step is one and a half times the last, rounded up: 1289 gives 1933.5, so 1934, and 1934
    // gives 2901.
    const std::vector<int> capacities = {1289, 1934, 2901};
    for (size_t step = 1; step < capacities.size(); ++step) {
        while (Code_CodeObjectCount() < capacities[step - 1]) Code_AddCodeObject(3, 0);
        // A table filled exactly to capacity has not grown yet; only the next add makes it grow.
        EXPECT_EQ(Code_CodeObjectCapacity(), capacities[step - 1]);
        Code_AddCodeObject(3, 0);
        EXPECT_EQ(Code_CodeObjectCapacity(), capacities[step]);
    }
    EXPECT_EQ(Code_GetCodeObject(Code_CodeObjectCount()), nullptr);
    EXPECT_NE(Code_GetCodeObject(Code_CodeObjectCount() - 1), nullptr);
    // Two are taken off: object 0 was already in the earlier count, and the empty entry at 1 is
    // not listed.
    EXPECT_EQ(CodeObjectList_Count(), listed + Code_CodeObjectCount() - 2);
}

TEST_F(CodeObjects, OnlyObjectsOfAnIndexAreListedNewestFirst) {
    const int before = CodeObjectList_Count();
    CCode* a = new CCode(1, 0);
    CCode* b = new CCode(2, 0);
    CCode* unlisted = new CCode(-1, 0);
    EXPECT_EQ(CodeObjectList_Count(), before + 2);
    EXPECT_EQ(CodeObjectList_Head(), b);
    EXPECT_EQ(b->m_next, a);
    EXPECT_EQ(unlisted->m_name, nullptr);
    // Deleting an object that was never linked must leave the list as it is.
    delete unlisted;
    EXPECT_EQ(CodeObjectList_Count(), before + 2);
    delete b;
    EXPECT_EQ(CodeObjectList_Head(), a);
    delete a;
    EXPECT_EQ(CodeObjectList_Count(), before);
    // Taken out from the middle, the oldest end and the head, in that order.
    CCode* made[5];
    for (int k = 0; k < 5; ++k) made[k] = new CCode(10 + k, 0);
    auto listed = [&] {
        std::vector<int> indices;
        // Stops at the first index outside 10 to 14, so objects linked earlier by other code do
        // not disturb the comparison.
        for (CCode* c = CodeObjectList_Head(); c && c->m_index >= 10 && c->m_index < 15; c = c->m_next) {
            indices.push_back(c->m_index);
        }
        return indices;
    };
    EXPECT_EQ(listed(), (std::vector<int>{14, 13, 12, 11, 10}));
    for (const auto& [gone, left] : std::vector<std::pair<int, std::vector<int>>>{
             {2, {14, 13, 11, 10}}, {0, {14, 13, 11}}, {4, {13, 11}}, {3, {11}}, {1, {}}}) {
        // Object k has index 10 + k, so deleting made[2] takes 12 out and leaves 14, 13, 11, 10.
        delete made[gone];
        EXPECT_EQ(listed(), left) << "after " << gone;
        EXPECT_EQ(CodeObjectList_Count(), before + int(left.size()));
    }
    // An index past the entry table has no entry and runs nothing.
    CCode past(5000, 0);
    // The table has 1289 entries, so index 5000 finds none, and running the object still answers
    // true.
    EXPECT_EQ(past.m_entry, nullptr);
    RValue result{};
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &past, &result, 0));
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
