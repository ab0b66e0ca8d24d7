// SLinkedList: a doubly linked list of items (an object's instance lists).
//
// Invariant: the nodes from `first` along `next` are exactly the nodes from
// `last` along `prev`, in reverse, and there are `count` of them. The list
// owns its nodes, not its items.
#pragma once

#include <cstdint>

#include "runner/core/memory_manager.h"

template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* prev;
        T item;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    void Append(T item) {
        Node* n = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), "Platform/SLinkedList", 143, true));
        n->item = item;
        n->prev = m_last;
        if (m_last) m_last->next = n;
        else m_first = n;
        m_last = n;
        ++m_count;
    }

    // Unlinks the first node holding the item; false when absent.
    bool Remove(T item) {
        for (Node* n = m_first; n; n = n->next) {
            if (n->item != item) continue;
            if (n->prev) n->prev->next = n->next;
            else m_first = n->next;
            if (n->next) n->next->prev = n->prev;
            else m_last = n->prev;
            MemoryManager::Free(n);
            --m_count;
            return true;
        }
        return false;
    }

    void Clear() {
        for (Node* n = m_first; n;) {
            Node* next = n->next;
            MemoryManager::Free(n);
            n = next;
        }
        m_first = m_last = nullptr;
        m_count = 0;
    }

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    int Count() const { return m_count; }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
};
