// CHashMap: open-addressing map with Robin Hood probing (slot maps of the
// object base, named tables).
//
// Invariant: every live entry lies at or after its home index (hash & mask),
// no further from it than any entry it passed on the way (Robin Hood order),
// so a lookup may stop at the first entry closer to its home than the probe
// distance. Stored hashes have the top bit clear; 0 marks an empty entry and
// a set top bit a deleted one. `count` is the number of live entries.
// Different keys may share a hash, so a lookup compares keys as well; a key
// whose hash is the empty mark is stored under hash 1.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runner/core/memory_manager.h"

template <typename K, typename V, uint32_t (*HashFn)(K)>
class CHashMap {
public:
    struct Entry {
        K key;
        V value;
        uint32_t hash;
    };
    static constexpr uint32_t kDeleted = 0x80000000u;

    explicit CHashMap(int capacity = 8) : m_capacity(capacity) { Init(); }
    ~CHashMap() { std::free(m_entries); }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // Makes an empty entry array of the capacity set.
    void Init() {
        m_mask = static_cast<uint32_t>(m_capacity - 1);
        m_entries = static_cast<Entry*>(std::calloc(static_cast<size_t>(m_capacity), sizeof(Entry)));
        if (!m_entries) MemoryManager::OutOfMemory(sizeof(Entry) * static_cast<uint64_t>(m_capacity));
        m_threshold = static_cast<int32_t>(static_cast<float>(m_capacity) * 0.8f);
        m_count = 0;
        m_deleted = 0;
    }

    // Empty again, keeping the capacity.
    void Clear() {
        std::memset(static_cast<void*>(m_entries), 0, sizeof(Entry) * static_cast<size_t>(m_capacity));
        m_count = 0;
        m_deleted = 0;
    }

    // Gives each live entry's value to `take`, in entry order, and leaves
    // the map empty at its capacity: GetNext over the map, then Clear, in
    // one pass with no call to a variable-length fill. An empty entry is
    // all zero already (only Place fills one, whole), so the pass ends at
    // the last entry in use: a map of one entry, cold, costs the lines up
    // to it rather than the whole array.
    template <typename Take>
    void TakeAll(Take take) {
        int32_t inUse = m_count + m_deleted;
        for (int32_t i = 0; i < m_capacity && inUse > 0; ++i) {
            if (m_entries[i].hash == 0) continue;
            --inUse;
            if (Live(i)) take(m_entries[i].value);
            m_entries[i] = Entry{};
        }
        m_count = 0;
        m_deleted = 0;
    }

    static uint32_t HashOf(K key) {
        const uint32_t h = HashFn(key) & 0x7FFFFFFFu;
        return h != 0 ? h : 1u;
    }

    int32_t Find(K key) const {
        const uint32_t h = HashOf(key);
        uint32_t i = h & m_mask;
        uint32_t d = 0;
        while (m_entries[i].hash != 0) {
            if (d > Displacement(i)) return -1;
            if (m_entries[i].hash == h && m_entries[i].key == key) return static_cast<int32_t>(i);
            i = (i + 1) & m_mask;
            ++d;
        }
        return -1;
    }

    // Find for a key that sits at its home entry, the common case; -1 for
    // any other (which Find may still find further on).
    int32_t FindAtHome(K key) const {
        const uint32_t h = HashOf(key);
        const uint32_t i = h & m_mask;
        return m_entries[i].hash == h && m_entries[i].key == key ? static_cast<int32_t>(i) : -1;
    }

    // Callers insert keys they did not find.
    // Deleted entries take room too, so they count toward growth.
    void Insert(K key, V value) {
        if (m_count + m_deleted > m_threshold) Grow();
        ++m_count;
        Place(key, value, HashOf(key));
    }

    // Marks the key's entry deleted; false when absent.
    bool Delete(K key) {
        const int32_t i = Find(key);
        if (i < 0) return false;
        m_entries[i].hash |= kDeleted;
        --m_count;
        ++m_deleted;
        return true;
    }

    // Doubles the entry array; when deleted entries rather than live ones
    // filled it, rehashes at the same size so churn does not grow the map.
    void Grow() {
        Entry* old = m_entries;
        const int32_t oldCapacity = m_capacity;
        const int32_t live = m_count;
        if ((live + 1) * 2 > m_threshold) m_capacity *= 2;
        Init();
        for (int32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].hash != 0 && !(old[i].hash & kDeleted)) Place(old[i].key, old[i].value, old[i].hash);
        }
        m_count = live;
        std::free(old);
    }

    // The first live entry at or after *position (which moves past it), or null.
    V* GetNext(int32_t* position, K* key) {
        for (int32_t i = *position; i < m_capacity; ++i) {
            if (Live(i)) {
                *position = i + 1;
                if (key) *key = m_entries[i].key;
                return &m_entries[i].value;
            }
        }
        *position = m_capacity;
        return nullptr;
    }

    // The n-th live entry in entry order (0-based); null when there are fewer.
    V* GetNth(int32_t n, K* key) {
        for (int32_t i = 0; i < m_capacity; ++i) {
            if (Live(i) && n-- == 0) {
                if (key) *key = m_entries[i].key;
                return &m_entries[i].value;
            }
        }
        return nullptr;
    }

    V* ValueAt(int32_t index) { return &m_entries[index].value; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    int32_t Threshold() const { return m_threshold; }
    const Entry& EntryAt(int32_t index) const { return m_entries[index]; }
    uint32_t Displacement(uint32_t i) const { return (static_cast<uint32_t>(m_capacity) - (m_entries[i].hash & m_mask) + i) & m_mask; }

private:
    bool Live(int32_t i) const { return m_entries[i].hash != 0 && !(m_entries[i].hash & kDeleted); }

    void Place(K key, V value, uint32_t h) {
        uint32_t i = h & m_mask;
        uint32_t d = 0;
        while (m_entries[i].hash != 0) {
            Entry& e = m_entries[i];
            const uint32_t ed = Displacement(i);
            if (ed < d) {
                std::swap(key, e.key);
                std::swap(value, e.value);
                std::swap(h, e.hash);
                d = ed;
            } else if (ed == d && e.hash == h && e.key == key) {
                e.value = value;
                return;
            }
            i = (i + 1) & m_mask;
            ++d;
        }
        m_entries[i] = {key, value, h};
    }

    int32_t m_capacity;
    int32_t m_count = 0;
    uint32_t m_mask = 0;
    int32_t m_threshold = 0;
    int32_t m_deleted = 0;
    Entry* m_entries = nullptr;
};

struct RValue;

// Slot number plus one, so slot 0 never hashes to the empty mark.
inline uint32_t SlotHashMap_Hash(int32_t slot) { return static_cast<uint32_t>(slot) + 1u; }
using SlotHashMap = CHashMap<int32_t, RValue*, SlotHashMap_Hash>;
