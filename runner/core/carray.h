// The runner's owning pointer and structure arrays.
//
// Invariant: `items` holds `length` places (null when length is 0 and nothing
// was ever allocated); every place is either null or an item the array owns.
// New places are cleared, so emptying the array never disposes of garbage.
// Shrinking to a length above 0 keeps the dropped items with the caller;
// emptying (length 0) disposes of every item.
#pragma once

#include <cstdint>
#include <cstring>

#include "runner/core/memory_manager.h"

namespace carray_detail {
template <typename P>
P* Resize(P* items, int32_t oldLength, int32_t newLength, const char* file, int line) {
    P* grown = static_cast<P*>(MemoryManager::Realloc(items, sizeof(P) * static_cast<size_t>(newLength), file, line));
    if (newLength > oldLength) std::memset(static_cast<void*>(grown + oldLength), 0, sizeof(P) * static_cast<size_t>(newLength - oldLength));
    return grown;
}
}  // namespace carray_detail

// Pointer arrays that own their items; Dispose(item) releases one item.
template <typename T, void (*Dispose)(T*)>
class cARRAY_OWNING {
public:
    ~cARRAY_OWNING() { Clear(); }
    T* Get(int32_t i) const { return m_items[i]; }
    void Set(int32_t i, T* item) { m_items[i] = item; }
    int32_t Length() const { return m_length; }
    void Clear() { SetLength(0, nullptr, 0); }

    void SetLength(int32_t n, const char* file, int line) {
        if (n == m_length) return;
        if (n == 0 && m_items) {
            for (int32_t i = 0; i < m_length; ++i) Dispose(m_items[i]);
            MemoryManager::Free(m_items);
            m_items = nullptr;
            m_length = 0;
            return;
        }
        if (n > 0) m_items = carray_detail::Resize(m_items, m_length, n, file, line);
        m_length = n;
    }

private:
    int32_t m_length = 0;
    T** m_items = nullptr;
};

namespace carray_detail {
// Small cells and large blocks alike belong to the manager.
template <typename T>
void FreeBlock(T* item) {
    if (MemoryManager::BlockSize(item) != 0) MemoryManager::Free(item);
}
template <typename T>
void DeleteObject(T* item) {
    delete item;
}
}  // namespace carray_detail

// Owns memory-manager blocks.
template <typename T>
class cARRAY_MEMORY : public cARRAY_OWNING<T, carray_detail::FreeBlock<T>> {
public:
    void SetLength(int32_t n) { cARRAY_OWNING<T, carray_detail::FreeBlock<T>>::SetLength(n, "Files/Platform/cARRAY_MEMORY", 92); }
};

// Items by value (plain structures); new items are cleared.
template <typename T>
class cARRAY_STRUCTURE {
public:
    ~cARRAY_STRUCTURE() { Clear(); }
    T& Get(int32_t i) { return m_items[i]; }
    int32_t Length() const { return m_length; }

    void SetLength(int32_t n) {
        if (n == m_length) return;
        if (n == 0) {
            MemoryManager::Free(m_items);
            m_items = nullptr;
            m_length = 0;
            return;
        }
        m_items = carray_detail::Resize(m_items, m_length, n, "Files/Platform/cARRAY_STRUCTURE", 60);
        m_length = n;
    }
    void Clear() { SetLength(0); }

private:
    int32_t m_length = 0;
    T* m_items = nullptr;
};

// Owns objects with a (virtual) destructor. A caller that deletes an item
// itself clears its place first: the array never reads an item's memory to
// guess whether it was already released.
template <typename T>
class cARRAY_CLASS : public cARRAY_OWNING<T, carray_detail::DeleteObject<T>> {
public:
    void SetLength(int32_t n) { cARRAY_OWNING<T, carray_detail::DeleteObject<T>>::SetLength(n, "Files/Platform/cARRAY_CLASS", 135); }
};
