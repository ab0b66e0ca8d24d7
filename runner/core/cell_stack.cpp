/*
 * Refills the stack's current block, 256 cells at a time, and takes cells back, poisoning both
 * until they are handed out.
 */
#include "runner/core/cell_stack.h"

#include "runner/core/asan_poison.h"
#include "runner/core/memory_manager.h"

void CellStack::NewBlock() {
    m_next = static_cast<char*>(QB_ALLOC(m_cellBytes * kCellsPerBlock, false));
    m_left = kCellsPerBlock;
    Asan::Poison(m_next, m_cellBytes * kCellsPerBlock);
}

void CellStack::Give(void* cell) {
    Asan::Poison(cell, m_cellBytes);
    m_free.push_back(cell);
}
