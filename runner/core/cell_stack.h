// CellStack: cells of one size cut from blocks of the memory manager's, and
// the freed ones kept on a stack for the next take. For records a script
// makes by the hundred thousand in a frame (list nodes, lists, objects),
// which a heap block each would cost an allocation apiece.
//
// Invariant: a cell is either handed out or on the stack, never both; cells
// on the stack and the uncut rest of the current block are poisoned under
// AddressSanitizer. Blocks are never given back while the process runs.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "runner/core/asan_poison.h"

class CellStack {
public:
    explicit CellStack(size_t cellBytes) : m_cellBytes(cellBytes) {}
    CellStack(const CellStack&) = delete;
    CellStack& operator=(const CellStack&) = delete;

    // A freed cell when one waits, else a new one; contents unspecified.
    void* Take() {
        if (!m_free.empty()) {
            void* cell = m_free.back();
            m_free.pop_back();
            Unpoison(cell);
            return cell;
        }
        return Carve();
    }
    // A new cell cut from the current block (a new block when it is used up).
    void* Carve() {
        if (m_left == 0) NewBlock();
        void* cell = m_next;
        m_next += m_cellBytes;
        --m_left;
        ++m_carved;
        Unpoison(cell);
        return cell;
    }
    void Give(void* cell);
    // The stack of freed cells, for callers that walk it ahead of taking.
    std::vector<void*>& Free() { return m_free; }
    int CarvedCount() const { return m_carved; }
    void Unpoison(void* cell) const { Asan::Unpoison(cell, m_cellBytes); }

private:
    void NewBlock();
    static constexpr int kCellsPerBlock = 256;
    size_t m_cellBytes;
    char* m_next = nullptr;
    int m_left = 0;
    int m_carved = 0;
    std::vector<void*> m_free;
};

// The cells of T's size, made once and never destroyed: records held by
// static objects are freed at exit, after a stack's destructor would have run.
template <class T>
CellStack& CellsOf() {
    static auto* cells = new CellStack(sizeof(T));
    return *cells;
}

// Bodies of T's own operator new and delete: T itself takes cells, a class
// made from it (of another size) the heap.
template <class T>
void* CellNew(size_t bytes) {
    return bytes == sizeof(T) ? CellsOf<T>().Take() : ::operator new(bytes);
}
template <class T>
void CellDelete(void* cell, size_t bytes) {
    if (!cell) return;
    if (bytes != sizeof(T)) return ::operator delete(cell);
    CellsOf<T>().Give(cell);
}
