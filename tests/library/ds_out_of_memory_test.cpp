// The data structures when the memory manager's n-th raw allocation fails:
// the run ends through the out-of-memory path, never by a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_builtins.h"
#include "tests/library/ds_fixture.h"

using namespace dstest;

namespace {

int g_allocationsLeft = 0;

void* FailingAfter(size_t size) { return g_allocationsLeft-- > 0 ? std::malloc(size) : nullptr; }

// Fills one of each growing structure far enough to need several blocks.
void FillStructures() {
    CDS_Map map;
    for (int i = 0; i < 300; ++i) {
        const Val key(("key" + std::to_string(i)).c_str());
        map.Add(&key.v, &key.v);
    }
    CDS_List list;
    for (int i = 0; i < 300; ++i) {
        const RValue v = R(i);
        list.Add(&v);
    }
    CDS_Grid grid(30, 30);
    grid.Resize(40, 40);
}

TEST(DsOutOfMemoryDeathTest, TheNthAllocationFailingEndsTheRunCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int n : {0, 1, 2, 3, 5, 8, 13}) {
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                Console_SetHeadless(true);
                g_allocationsLeft = n;
                MemoryManager::SetRawAllocator(FailingAfter);
                FillStructures();
                MemoryManager::SetRawAllocator(nullptr);
                std::exit(3);
            },
            testing::ExitedWithCode(255), "Out of Memory allocating")
            << "failing allocation " << n;
    }
}

// Calls a ds_* builtin by name as the dispatcher does.
RValue CallDs(const char* name, std::initializer_list<RValue> arguments) {
    std::vector<RValue> args(arguments);
    int index = -1;
    if (!Function_Find(name, &index)) {
        DS_RegisterFunctions();
        Function_Find(name, &index);
    }
    RValue result = U();
    Function_Record(index)->function(&result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

// A list position whose slots cannot be had (positions are 32-bit, and the
// manager refuses blocks of 4 GB) ends through the out-of-memory exit too;
// the builtin reads its position as scripts give it.
TEST(DsOutOfMemoryDeathTest, ListPositionsNearTheTopEndTheRunCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (double pos : {2147483647.0, 2147483631.0, 2147483630.0, 268435456.0}) {
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                Console_SetHeadless(true);
                const RValue list = CallDs("ds_list_create", {});
                CallDs("ds_list_set", {list, R(pos), R(1)});
                std::exit(3);
            },
            testing::ExitedWithCode(255), "Out of Memory allocating")
            << "position " << pos;
    }
    // Below those, a far position is only a long list.
    CDS_List list;
    const RValue v = R(7);
    list.Set(100000, &v, nullptr);
    EXPECT_EQ(list.Size(), 100001);
    EXPECT_EQ(list.Capacity(), 100017);
    EXPECT_EQ(list.GetValue(99999)->val, 0);
    EXPECT_EQ(list.GetValue(100000)->val, 7);
}

}  // namespace
