#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/core/block_pool.h"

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
// apart, and no other cell's; cells taken one after another sit side by side.
TEST(BlockPool, ACellOwnsItsColumnInEveryRow) {
    constexpr int kRows = 5;
    BlockPool pool(16, 64, 16, 0, kRows);
    EXPECT_EQ(pool.RowBytes(), 16u * 64u);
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
