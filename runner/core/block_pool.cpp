/*
 * Hands out fixed-size cells from blocks kept sorted by address, with one free bit per cell. Take
 * looks for the first block with a free cell and adds a block when there is none; Give finds the
 * block again by binary search and sets the bit. Both maintain the first-free hint, which spares
 * Take the full blocks at the front.
 */
#include "runner/core/block_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runner/core/asan_poison.h"
#include "runner/core/memory_manager.h"

namespace {

constexpr size_t kAlign = 16;
BlockMemorySource g_source;

}  // namespace

void BlockPool_SetMemorySource(const BlockMemorySource& source) { g_source = source; }

// With align 64, cellBytes 100 becomes 128, and 100 cells per block become 128, two mask words.
// Whole words mean that no mask bit stands for a missing cell. The skew is cut to a multiple of 16
// below the alignment, so cells stay 16-aligned.
BlockPool::BlockPool(size_t cellBytes, int cellsPerBlock, size_t align, size_t skew, int rows, size_t rowGap)
    : m_align(std::max(kAlign, align)),
      m_skew(skew & (m_align - 1) & ~(kAlign - 1)),
      m_cellBytes(std::max(m_align, (cellBytes + m_align - 1) & ~(m_align - 1))),
      m_cellsPerBlock((std::max(cellsPerBlock, 1) + 63) & ~63),
      m_maskWords(m_cellsPerBlock / 64),
      m_rows(std::max(rows, 1)),
      m_rowGap(m_rows > 1 ? (rowGap + m_align - 1) & ~(m_align - 1) : 0) {}

BlockPool::~BlockPool() {
    // Live cells at exit belong to records the process never freed: keep their blocks.
    if (m_live > 0) return;
    for (Block& b : m_blocks) {
        // The poison must go before the memory does, or its next owner would be reported for using
        // it.
        Asan::Unpoison(b.cells, RowBytes() * size_t(m_rows));
        if (b.give) b.give(b.memory, b.bytes);
        else MemoryManager::Free(b.memory);
        MemoryManager::Free(b.freeMask);
    }
}

size_t BlockPool::AddBlock() {
    Block b;
    // Room to move the cells up to the alignment, then on by the skew.
    b.bytes = RowBytes() * size_t(m_rows) + 2 * m_align;
    b.memory = g_source.take && g_source.give ? static_cast<char*>(g_source.take(b.bytes)) : nullptr;
    // Kept per block, so a source set later does not change where this one returns.
    b.give = b.memory ? g_source.give : nullptr;
    if (!b.memory) b.memory = static_cast<char*>(QB_ALLOC(b.bytes, false));
    const uintptr_t raw = reinterpret_cast<uintptr_t>(b.memory);
    // With align 64 and an address ending in 0x10, the cells move up 48 bytes, then on by the
    // skew.
    b.cells = b.memory + (((raw + m_align - 1) & ~uintptr_t(m_align - 1)) - raw) + m_skew;
    b.freeMask = static_cast<uint64_t*>(QB_ALLOC(sizeof(uint64_t) * size_t(2 * m_maskWords), false));
    for (int w = 0; w < m_maskWords; ++w) b.freeMask[w] = ~uint64_t{0};
    for (int w = 0; w < m_maskWords; ++w) b.freeMask[m_maskWords + w] = 0;
    b.freeCount = m_cellsPerBlock;
    Asan::Poison(b.cells, RowBytes() * size_t(m_rows));
    auto at = std::lower_bound(m_blocks.begin(), m_blocks.end(), b.cells, [](const Block& x, const char* p) { return x.cells < p; });
    const auto placed = m_blocks.insert(at, b);
    return size_t(placed - m_blocks.begin());
}

void* BlockPool::Take() {
    bool fresh = false;
    return Take(&fresh);
}

void* BlockPool::Take(bool* fresh) {
    size_t k = m_firstFree;
    while (k < m_blocks.size() && m_blocks[k].freeCount == 0) ++k;
    if (k == m_blocks.size()) k = AddBlock();
    // A block just added is the only one with free cells, so its place is the right hint even when
    // its address sorts it before the others.
    m_firstFree = k;
    Block& b = m_blocks[k];
    int w = 0;
    while (b.freeMask[w] == 0) ++w;
    const int bit = __builtin_ctzll(b.freeMask[w]);
    // Clears the lowest set bit, the one just found: 1100 in binary gives bit 2 and leaves 1000.
    b.freeMask[w] &= b.freeMask[w] - 1;
    uint64_t& ever = b.freeMask[m_maskWords + w];
    *fresh = !(ever >> bit & 1);
    // Give leaves this bit set, so a cell is fresh only once.
    ever |= uint64_t{1} << bit;
    --b.freeCount;
    ++m_live;
    char* cell = b.cells + m_cellBytes * size_t(w * 64 + bit);
    for (int r = 0; r < m_rows; ++r) Asan::Unpoison(cell + RowBytes() * size_t(r), m_cellBytes);
    return cell;
}

void BlockPool::Give(void* cell) {
    if (!cell) return;
    const char* p = static_cast<const char*>(cell);
    // The only block that can hold p is the last one starting at or below it, just before the
    // upper bound.
    auto at = std::upper_bound(m_blocks.begin(), m_blocks.end(), p, [](const char* q, const Block& x) { return q < x.cells; });
    const size_t span = m_cellBytes * size_t(m_cellsPerBlock);
    if (at == m_blocks.begin() || p >= (at - 1)->cells + span || size_t(p - (at - 1)->cells) % m_cellBytes != 0) {
        std::fprintf(stderr, "ERROR: %p is not a cell of this pool\n", cell);
        std::abort();
    }
    Block& b = *(at - 1);
    const size_t n = size_t(p - b.cells) / m_cellBytes;
    uint64_t& word = b.freeMask[n / 64];
    const uint64_t bit = uint64_t{1} << (n % 64);
    if (word & bit) Asan::ReportDoubleFree(cell);
    word |= bit;
    ++b.freeCount;
    --m_live;
    for (int r = 0; r < m_rows; ++r) Asan::Poison(static_cast<char*>(cell) + RowBytes() * size_t(r), m_cellBytes);
    // A cell freed in an earlier block pulls the hint back, which keeps Take at the lowest
    // address.
    m_firstFree = std::min(m_firstFree, size_t(at - 1 - m_blocks.begin()));
}
