// CHash: the runner's chained hash map with integer keys (instance ids,
// objects and other tables).
//
// Invariant: every node is in the bucket (key & mask), linked both ways
// between that bucket's first and last node in insertion order; `count` is
// the number of nodes. The buckets fix the walk order and never change. A
// second, growing index finds nodes: every node is on the chain of its
// key's index slot, and nodes of one key lie on it in insertion order. The
// index has at least as many slots as nodes, so a lookup stays a short walk
// however many nodes the map holds. Keys are not unique: Insert appends
// without looking, and lookups and deletes take the first node of a key in
// bucket order.
#pragma once

#include <cstdint>
#include <type_traits>

#include "runner/core/memory_manager.h"

// How Delete and Clear dispose of a pointer value.
enum : int {
    HASH_KEEP_VALUE = 0,
    HASH_DELETE_VALUE = 1,    // virtual delete (a null value is skipped)
    HASH_FREE_VALUE = 2,      // memory-manager free
    HASH_DESTROY_VALUE = 3,   // virtual destructor without freeing, then memory-manager free
};

template <typename V>
void Hash_DisposeValue(V value, int mode) {
    if constexpr (std::is_pointer_v<V>) {
        using T = std::remove_cv_t<std::remove_pointer_t<V>>;
        if (!value) return;
        if (mode == HASH_FREE_VALUE) {
            MemoryManager::Free(const_cast<T*>(value));
        } else if constexpr (std::is_class_v<T>) {
            if (mode == HASH_DELETE_VALUE) {
                delete value;
            } else if (mode == HASH_DESTROY_VALUE) {
                value->~T();
                MemoryManager::Free(const_cast<T*>(value));
            }
        }
    }
}

template <typename V>
class CHash {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        V value;
        Node* chain;  // the next node on the same index slot
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // bucketCount must be a power of two.
    explicit CHash(int bucketCount)
        : m_buckets(static_cast<Bucket*>(MemoryManager::Alloc(sizeof(Bucket) * bucketCount, "Platform/Hash", 44, true))),
          m_mask(static_cast<uint32_t>(bucketCount - 1)) {
        AllocIndex(IndexBitsFor(bucketCount));
    }
    ~CHash() {
        Clear(HASH_KEEP_VALUE);
        MemoryManager::Free(m_buckets);
        MemoryManager::Free(m_index);
    }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    Node* Insert(int32_t key, V value) {
        Node* n = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), "Platform/Hash", 306, true));
        n->key = key;
        n->value = value;
        Bucket& b = m_buckets[static_cast<uint32_t>(key) & m_mask];
        n->prev = b.last;
        if (b.last) b.last->next = n;
        else b.first = n;
        b.last = n;
        ++m_count;
        AppendToIndex(n);
        if (static_cast<uint32_t>(m_count) > IndexSize()) Regrow();
        return n;
    }

    // The value of the first node with the key; a value-initialised V when absent.
    V Find(int32_t key) const {
        const Node* n = FindNode(key);
        return n ? n->value : V{};
    }

    Node* FindNode(int32_t key) const {
        for (Node* n = m_index[Slot(key)]; n; n = n->chain) {
            if (n->key == key) return n;
        }
        return nullptr;
    }

    bool Delete(int32_t key) { return DeleteWithValue(key, HASH_KEEP_VALUE); }

    bool DeleteWithValue(int32_t key, int mode) {
        Node** link = &m_index[Slot(key)];
        while (*link && (*link)->key != key) link = &(*link)->chain;
        Node* n = *link;
        if (!n) return false;
        *link = n->chain;
        Bucket& b = m_buckets[static_cast<uint32_t>(key) & m_mask];
        if (n->prev) n->prev->next = n->next;
        else b.first = n->next;
        if (n->next) n->next->prev = n->prev;
        else b.last = n->prev;
        Hash_DisposeValue(n->value, mode);
        MemoryManager::Free(n);
        --m_count;
        return true;
    }

    void Clear(int mode) {
        for (int64_t i = static_cast<int64_t>(m_mask); i >= 0; --i) {
            Node* n = m_buckets[i].first;
            m_buckets[i] = {nullptr, nullptr};
            while (n) {
                Node* next = n->next;
                Hash_DisposeValue(n->value, mode);
                MemoryManager::Free(n);
                --m_count;
                n = next;
            }
        }
        for (uint32_t i = 0; i < IndexSize(); ++i) m_index[i] = nullptr;
    }

    int Count() const { return m_count; }
    int BucketCount() const { return static_cast<int>(m_mask) + 1; }
    const Bucket& BucketAt(int i) const { return m_buckets[i]; }

private:
    static int IndexBitsFor(int size) {
        int bits = 4;
        while (bits < 31 && (uint32_t{1} << bits) < static_cast<uint32_t>(size)) ++bits;
        return bits;
    }
    uint32_t IndexSize() const { return uint32_t{1} << m_indexBits; }
    // Ids and indices run in sequence, so their low bits spread them best
    // and neighbouring keys share cache lines of the index.
    uint32_t Slot(int32_t key) const { return static_cast<uint32_t>(key) & (IndexSize() - 1); }

    void AllocIndex(int bits) {
        m_indexBits = bits;
        m_index = static_cast<Node**>(MemoryManager::Alloc(sizeof(Node*) * IndexSize(), "Platform/Hash", 44, true));
    }

    // At the tail, so a key's nodes stay in insertion order.
    void AppendToIndex(Node* n) {
        Node** link = &m_index[Slot(n->key)];
        while (*link) link = &(*link)->chain;
        n->chain = nullptr;
        *link = n;
    }

    // Doubles the index: each chain splits into the slot it had and the one
    // half the new size above it, keeping its order, so a key's nodes stay
    // in insertion order.
    void Regrow() {
        Node** old = m_index;
        const uint32_t oldSize = IndexSize();
        AllocIndex(m_indexBits + 1);
        for (uint32_t i = 0; i < oldSize; ++i) {
            Node** low = &m_index[i];
            Node** high = &m_index[i + oldSize];
            for (Node* n = old[i]; n;) {
                Node* next = n->chain;
                n->chain = nullptr;
                Node**& tail = (static_cast<uint32_t>(n->key) & oldSize) ? high : low;
                *tail = n;
                tail = &n->chain;
                n = next;
            }
        }
        MemoryManager::Free(old);
    }

    Bucket* m_buckets;
    uint32_t m_mask;
    int32_t m_count = 0;
    Node** m_index = nullptr;
    int m_indexBits = 0;
};

// Walks every node in bucket order, each bucket first to last.
template <typename V>
struct CHashIterator {
    int32_t bucket = 0;
    typename CHash<V>::Node* node = nullptr;
    const CHash<V>* map = nullptr;

    explicit CHashIterator(const CHash<V>* m) : map(m) {}
};

// The next value, or a value-initialised V at the end, where the iterator
// becomes {-1, null}.
template <typename V>
V Hash_IteratorNext(CHashIterator<V>* it) {
    if (it->bucket < 0) return V{};
    if (it->node) {
        it->node = it->node->next;
        if (it->node) return it->node->value;
        ++it->bucket;
    }
    while (it->bucket < it->map->BucketCount() && !it->map->BucketAt(it->bucket).first) ++it->bucket;
    if (it->bucket >= it->map->BucketCount()) {
        it->bucket = -1;
        it->node = nullptr;
        return V{};
    }
    it->node = it->map->BucketAt(it->bucket).first;
    return it->node->value;
}
