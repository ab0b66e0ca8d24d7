// A table of records owned by index with a parallel array of owned names:
// the common shape of the sprite and background tables.
//
// Invariant: records and names have the same length, the count; an index
// whose record is null holds no asset and no name. Indices are never reused:
// deleting leaves the slot empty, and only taking back the entry just
// appended shrinks the count. The name index knows every present, named entry.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/name_index.h"
#include "runner/core/value.h"

template <typename T>
class RecordTable {
public:
    ~RecordTable() { FreeAll(); }

    int Count() const { return static_cast<int>(m_records.size()); }
    bool InRange(int i) const { return i >= 0 && i < Count(); }
    bool Exists(int i) const { return InRange(i) && m_records[size_t(i)]; }
    T* Data(int i) const { return InRange(i) ? m_records[size_t(i)] : nullptr; }
    // The name, "<undefined>" when no asset is there.
    const char* Name(int i) const { return Exists(i) && m_names[size_t(i)] ? m_names[size_t(i)] : "<undefined>"; }
    // The stored name, null when none.
    const char* RawName(int i) const { return InRange(i) ? m_names[size_t(i)] : nullptr; }
    // From index 0 up over present assets, byte for byte; -1 when none.
    int Find(const char* name) const { return name ? m_index.Find(name) : -1; }
    // Empties the table and makes count empty slots.
    void Resize(int count) {
        FreeAll();
        m_records.assign(size_t(count > 0 ? count : 0), nullptr);
        m_names.assign(size_t(count > 0 ? count : 0), nullptr);
    }
    // Puts record and a copy of name at i (disposing of what was there).
    void Store(int i, T* record, const char* name) {
        Dispose(i);
        m_records[size_t(i)] = record;
        m_names[size_t(i)] = name ? String_Duplicate(name) : nullptr;
        if (record && name) m_index.Add(name, i);
    }
    // A new slot at index count holding record, named prefix + index.
    int Append(T* record, const char* prefix) {
        const int i = Count();
        char name[256];
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        m_records.push_back(nullptr);
        m_names.push_back(nullptr);
        Store(i, record, name);
        return i;
    }
    // Takes back the last slot (a failed add).
    void TakeBack() {
        if (Count() == 0) return;
        Dispose(Count() - 1);
        m_records.pop_back();
        m_names.pop_back();
    }
    // Deletes record and name; the slot stays.
    void Dispose(int i) {
        if (m_records[size_t(i)] && m_names[size_t(i)]) {
            const std::string name = m_names[size_t(i)];
            m_index.Remove(name, i, Count(), [&](int j) {
                return m_records[size_t(j)] && m_names[size_t(j)] && name == m_names[size_t(j)];
            });
        }
        delete m_records[size_t(i)];
        m_records[size_t(i)] = nullptr;
        QB_FREE(m_names[size_t(i)]);
        m_names[size_t(i)] = nullptr;
    }
    void FreeAll() {
        for (int i = 0; i < Count(); ++i) Dispose(i);
        m_records.clear();
        m_names.clear();
        m_index.Clear();
    }

private:
    std::vector<T*> m_records;
    std::vector<char*> m_names;
    NameIndex m_index;
};
