// SLinkedList: a doubly linked list of items (an object's instance lists).
//
// Invariant: the nodes from `first` along `next` are exactly the nodes from
// `last` along `prev`, in reverse, and there are `count` of them. The list
// owns its nodes, not its items. Every item in the list has one entry in the
// index: its nodes chained along `nextSame` in list order, so Remove finds the
// first node holding an item without walking the list (an instance leaves
// its lists one at a time when a room with many of them ends). Nodes carry
// increasing sequence numbers in list order (items are only ever appended),
// so the place of an item is found without a walk too.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "runner/core/memory_manager.h"

template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* prev;
        T item;
        Node* nextSame;  // the next node of the list holding the same item
        uint64_t seq;    // grows along the list
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    void Append(T item) { Append(item, m_nextSeq); }
    // Appends with a sequence number of the caller's (lists that share one
    // count); numbers below the list's next are raised to it.
    void Append(T item, uint64_t seq) {
        Node* n = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), "Platform/SLinkedList", 143, true));
        n->item = item;
        n->nextSame = nullptr;
        n->seq = seq < m_nextSeq ? m_nextSeq : seq;
        m_nextSeq = n->seq + 1;
        n->prev = m_last;
        if (m_last) m_last->next = n;
        else m_first = n;
        m_last = n;
        ++m_count;
        // Appended last, so it is the last of its item's nodes too.
        Same& same = m_index[item];
        if (same.last) same.last->nextSame = n;
        else same.first = n;
        same.last = n;
    }

    // Unlinks the first node holding the item; false when absent.
    bool Remove(T item) {
        auto it = m_index.find(item);
        if (it == m_index.end()) return false;
        Node* n = it->second.first;
        if (n->nextSame) it->second.first = n->nextSame;
        else m_index.erase(it);
        if (n->prev) n->prev->next = n->next;
        else m_first = n->next;
        if (n->next) n->next->prev = n->prev;
        else m_last = n->prev;
        MemoryManager::Free(n);
        --m_count;
        return true;
    }

    void Clear() {
        for (Node* n = m_first; n;) {
            Node* next = n->next;
            MemoryManager::Free(n);
            n = next;
        }
        m_first = m_last = nullptr;
        m_count = 0;
        m_index.clear();
    }

    // The first node holding the item; null when absent.
    const Node* FirstOf(const T& item) const {
        auto it = m_index.find(item);
        return it == m_index.end() ? nullptr : it->second.first;
    }

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    int Count() const { return m_count; }
    // No item is held by more than one node.
    bool Unique() const { return m_index.size() == static_cast<size_t>(m_count); }

private:
    struct Same {
        Node* first = nullptr;
        Node* last = nullptr;
    };

    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
    uint64_t m_nextSeq = 0;
    std::unordered_map<T, Same> m_index;
};
