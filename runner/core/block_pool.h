// BlockPool: cells of one size cut from large blocks, for records that are
// made and walked in bulk (instances, their variable slots). A cell is always
// the free one at the lowest address, so records made one after another lie
// one after another in memory, even after many were freed in another order,
// and a walk over them streams instead of chasing scattered heap blocks.
//
// Invariant: blocks are sorted by address; a cell's bit in its block's free
// mask is set exactly when the cell is not handed out; `firstFree` is at or
// below the first block with a free cell. Free cells are poisoned under
// AddressSanitizer. Blocks are never given back to the system while the pool
// has live cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where pools take their blocks: the heap, unless start-up sets a source
// (the platform's large pages, so that walks over many records need few
// address translations). A block goes back to the source it came from; a
// source that gives nothing leaves the pool on the heap.
struct BlockMemorySource {
    void* (*take)(size_t bytes) = nullptr;
    void (*give)(void* memory, size_t bytes) = nullptr;
};
void BlockPool_SetMemorySource(const BlockMemorySource& source);

class BlockPool {
public:
    // cellBytes is rounded up to a multiple of align (a power of two, 16 or
    // more); each block holds cellsPerBlock cells, rounded up to a multiple
    // of 64; every cell starts skew bytes past a multiple of align. With
    // rows above 1 a block is that many rows of its cells, each row followed
    // by rowGap unused bytes (a multiple of align), and a cell owns its
    // column: the cell's bytes in every row, one row (RowBytes()) apart.
    BlockPool(size_t cellBytes, int cellsPerBlock, size_t align = 16, size_t skew = 0, int rows = 1, size_t rowGap = 0);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A cell of CellBytes() bytes, 16-aligned, contents unspecified.
    void* Take();
    // The same; *fresh says whether the cell was never handed out before
    // (its bytes are then whatever the block's memory held).
    void* Take(bool* fresh);
    // Gives back a cell Take handed out; anything else is a fatal error.
    void Give(void* cell);
    size_t CellBytes() const { return m_cellBytes; }
    size_t RowBytes() const { return m_cellBytes * size_t(m_cellsPerBlock) + m_rowGap; }
    int Rows() const { return m_rows; }
    int LiveCount() const { return m_live; }

private:
    struct Block {
        char* memory;
        size_t bytes;
        void (*give)(void* memory, size_t bytes);  // null: the heap
        char* cells;
        uint64_t* freeMask;  // then as many words of cells ever taken
        int32_t freeCount;
    };
    size_t AddBlock();

    size_t m_align;
    size_t m_skew;
    size_t m_cellBytes;
    int m_cellsPerBlock;
    int m_maskWords;
    int m_rows;
    size_t m_rowGap;
    std::vector<Block> m_blocks;
    size_t m_firstFree = 0;
    int m_live = 0;
};
