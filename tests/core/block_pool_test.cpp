#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "platform/os/large_pages.h"
#include "runner/core/block_pool.h"
#include "runner/core/memory_manager.h"
#include "runner/run/entry.h"

namespace {

// After frees in any order, cells come back lowest address first, so records
// made one after another lie one after another again; blocks added later may
// lie anywhere, and the order still holds across them.
TEST(BlockPool, CellsAreHandedOutLowestAddressFirst) {
    BlockPool pool(40, 64);
    EXPECT_EQ(pool.CellBytes(), 48u);
    std::vector<char*> cells;
    for (int k = 0; k < 200; ++k) cells.push_back(static_cast<char*>(pool.Take()));
    for (char* c : cells) EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    std::vector<char*> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no cell twice";
    // Free every third cell, newest first, then take as many again.
    std::vector<char*> freed;
    for (size_t k = cells.size(); k-- > 0;) {
        if (k % 3 == 0) {
            pool.Give(cells[k]);
            freed.push_back(cells[k]);
        }
    }
    EXPECT_EQ(pool.LiveCount(), 200 - int(freed.size()));
    std::sort(freed.begin(), freed.end());
    std::vector<char*> again;
    for (size_t k = 0; k < freed.size(); ++k) again.push_back(static_cast<char*>(pool.Take()));
    EXPECT_EQ(again, freed);
    for (char* c : cells) pool.Give(c);
    EXPECT_EQ(pool.LiveCount(), 0);
    EXPECT_EQ(pool.Take(), sorted.front());
    pool.Give(sorted.front());
}

// A cell is fresh only the first time it is handed out, across blocks.
TEST(BlockPool, TakeSaysWhetherACellWasHandedOutBefore) {
    BlockPool pool(16, 64, 16, 0, 3, 16);
    std::vector<void*> cells;
    for (int k = 0; k < 130; ++k) {
        bool fresh = false;
        cells.push_back(pool.Take(&fresh));
        EXPECT_TRUE(fresh) << k;
    }
    for (int k : {129, 64, 3}) pool.Give(cells[size_t(k)]);
    for (int k : {3, 64, 129}) {
        bool fresh = true;
        EXPECT_EQ(pool.Take(&fresh), cells[size_t(k)]);
        EXPECT_FALSE(fresh) << k;
    }
    bool fresh = false;
    pool.Take(&fresh);
    EXPECT_TRUE(fresh) << "the next cell never handed out";
}

TEST(BlockPool, CellsStartAtTheSkewPastTheirAlignment) {
    BlockPool pool(200, 3, 128, 64);
    EXPECT_EQ(pool.CellBytes(), 256u);
    std::vector<void*> cells;
    for (int k = 0; k < 70; ++k) {  // past one block
        cells.push_back(pool.Take());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cells.back()) % 128, 64u) << k;
        std::memset(cells.back(), 0xAB, pool.CellBytes());  // the whole cell is the pool's to give
    }
    for (void* c : cells) pool.Give(c);
}

// A cell of a pool with rows owns its column: its bytes in every row, one row
// (and the gap after it) apart, and no other cell's; cells taken one after
// another sit side by side.
TEST(BlockPool, ACellOwnsItsColumnInEveryRow) {
    constexpr int kRows = 5;
    BlockPool pool(16, 64, 16, 0, kRows, 64);
    EXPECT_EQ(pool.RowBytes(), 16u * 64u + 64u);
    std::vector<char*> cells;
    for (int k = 0; k < 192; ++k) {  // three whole blocks
        cells.push_back(static_cast<char*>(pool.Take()));
        for (int r = 0; r < kRows; ++r) std::memset(cells.back() + pool.RowBytes() * r, k, 16);
    }
    EXPECT_EQ(cells[1] - cells[0], 16) << "one row holds neighbouring cells side by side";
    for (int k = 0; k < 192; ++k) {
        for (int r = 0; r < kRows; ++r) {
            const char* at = cells[size_t(k)] + pool.RowBytes() * r;
            EXPECT_TRUE(std::all_of(at, at + 16, [k](char c) { return c == char(k); })) << k << " row " << r;
        }
    }
    pool.Give(cells[70]);
    EXPECT_EQ(pool.Take(), cells[70]);
    for (char* c : cells) pool.Give(c);
    EXPECT_EQ(pool.LiveCount(), 0);
}

// Blocks come from the memory source set when they are made and go back to
// that source, even after another is set; a source that gives nothing leaves
// the pool on the heap.
namespace counted {
int taken = 0, given = 0;
size_t takenBytes = 0, givenBytes = 0;
void* Take(size_t bytes) {
    ++taken;
    takenBytes += bytes;
    return LargePages_Take(bytes);
}
void Give(void* memory, size_t bytes) {
    ++given;
    givenBytes += bytes;
    LargePages_Give(memory, bytes);
}
void* Refuse(size_t) { return nullptr; }
void Unused(void*, size_t) { ADD_FAILURE() << "a refusing source got a block back"; }
}  // namespace counted

TEST(BlockPool, BlocksGoBackToTheSourceTheyCameFrom) {
    counted::taken = counted::given = 0;
    counted::takenBytes = counted::givenBytes = 0;
    {
        BlockPool pool(16, 64, 16, 0, 3);
        BlockPool_SetMemorySource({counted::Take, counted::Give});
        std::vector<void*> cells;
        for (int k = 0; k < 64; ++k) cells.push_back(pool.Take());
        EXPECT_EQ(counted::taken, 1);
        EXPECT_GE(counted::takenBytes, pool.RowBytes() * 3);
        BlockPool_SetMemorySource({counted::Refuse, counted::Unused});
        for (int k = 0; k < 64; ++k) cells.push_back(pool.Take());  // a heap block
        BlockPool_SetMemorySource({});
        for (int k = 0; k < 64; ++k) cells.push_back(pool.Take());  // another
        for (void* c : cells) std::memset(c, 1, 16);
        for (void* c : cells) pool.Give(c);
    }
    EXPECT_EQ(counted::given, 1) << "the destructor gives the source's block back to it, the heap's to the heap";
    EXPECT_EQ(counted::givenBytes, counted::takenBytes);
}

// Whether the page at p is mapped: mincore answers ENOMEM for one that is not.
bool Mapped(void* p) {
    const uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(sysconf(_SC_PAGESIZE) - 1);
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(page), 1, &resident) == 0;
}

// The kernel's flags of the mapping that holds p ("" when none holds it).
std::string VmFlagsAt(const void* p) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = a >= start && a < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line + " ";
        }
    }
    return "";
}

// Pool spans ask for large pages; the C heap, as the runner sets it up, is
// left to the kernel's default (advised faults can stall in compaction).
TEST(LargePages, SpansAreAdvisedAndTheHeapIsNot) {
    Runner_InstallHooks();
    void* piece = LargePages_Take(4096);
    ASSERT_NE(piece, nullptr);
    EXPECT_NE(VmFlagsAt(piece).find(" hg "), std::string::npos);
    constexpr size_t kBlock = size_t{8} << 20;
    void* block = MemoryManager::CRuntimeAlloc(kBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(VmFlagsAt(static_cast<char*>(block) + kBlock / 2).find(" hg "), std::string::npos);
    std::free(block);
    LargePages_Give(piece, 4096);
}

TEST(LargePages, PiecesAreAlignedAndSpansComeBackWhenEmpty) {
    void* small = LargePages_Take(100);
    void* next = LargePages_Take(64);
    ASSERT_TRUE(small && next);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 64, 0u);
    EXPECT_NE(next, small);
    // Pieces follow each other in a span, unless the span was full.
    EXPECT_TRUE(static_cast<char*>(next) - static_cast<char*>(small) == 128 || reinterpret_cast<uintptr_t>(next) % (size_t{2} << 20) == 0);
    void* big = LargePages_Take(size_t{3} << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % (size_t{2} << 20), 0u) << "a large request has its own span";
    std::memset(big, 7, size_t{3} << 20);
    LargePages_Give(big, size_t{3} << 20);
    EXPECT_FALSE(Mapped(big)) << "a span of its own goes back once given back";
    LargePages_Give(small, 100);
    LargePages_Give(next, 64);
    EXPECT_TRUE(Mapped(next)) << "the span being filled stays";
    LargePages_Give(nullptr, 0);
}

// A size too large to round up to whole spans gives nothing, rather than a
// piece or a span far smaller than asked for.
TEST(LargePages, ASizeTooLargeToRoundUpGivesNothing) {
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    for (size_t bytes : {kMax, kMax - 63, kMax - (size_t{2} << 20) + 1, kMax - (size_t{4} << 20) + 1}) {
        void* got = LargePages_Take(bytes);
        EXPECT_EQ(got, nullptr) << bytes;
        LargePages_Give(got, bytes);
    }
}

TEST(BlockPoolDeathTest, GivingBackWhatItDidNotHandOutOrTwiceIsFatal) {
    EXPECT_DEATH(
        {
            BlockPool pool(32, 8);
            char outside[64];
            pool.Give(pool.Take());
            pool.Give(outside);
        },
        "is not a cell of this pool");
    EXPECT_DEATH(
        {
            BlockPool pool(32, 8);
            char* c = static_cast<char*>(pool.Take());
            pool.Give(c + 16);
        },
        "is not a cell of this pool");
    EXPECT_DEATH(
        {
            BlockPool pool(32, 8);
            void* c = pool.Take();
            pool.Give(c);
            pool.Give(c);
        },
        "double-free of the pool cell");
}

}  // namespace
