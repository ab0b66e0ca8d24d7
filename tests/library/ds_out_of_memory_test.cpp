// The data structures when the memory manager's n-th raw allocation fails:
// the run ends through the out-of-memory path, never by a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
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

}  // namespace
