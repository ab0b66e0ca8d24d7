// CDS_Stack and CDS_Queue: the last-in-first-out and first-in-first-out
// containers behind the ds_stack and ds_queue builtins.
//
// Invariant (stack): 0 <= count <= capacity; slot 0 is the bottom, slot
// count - 1 the top; every slot below the capacity owns what it holds, popped
// values included until a push overwrites them.
// Invariant (queue): 0 <= head <= end <= capacity; the values are the slots
// head .. end - 1, oldest first; every slot below the capacity owns what it
// holds, dequeued values and the sources left behind by compaction included.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

#include "runner/library/ds_value.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // The former top's slot (null when empty); valid until the stack changes.
    RValue* Pop();
    RValue* Top();
    // Element i counted from the bottom (0 <= i < size).
    RValue* Slot(int32_t i) { return &m_values[i]; }
    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    void Clear();
    void Copy(const CDS_Stack* source);
    void VisitValues(void (*visit)(const RValue*, void*), void* context) const;

    // The text form: a new memory-manager text of uppercase hex; and reading
    // one back, false (and the content unchanged) for a text that is not whole.
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // The oldest value's slot (null when empty); valid until the queue
    // changes. What the queue lets go of meanwhile goes with `released`,
    // which the caller keeps until it has read the slot: a release may
    // write to the queue.
    RValue* Dequeue(DS_Releases& released);
    RValue* Head() { return m_head == m_end ? nullptr : &m_values[m_head]; }
    RValue* Tail() { return m_head == m_end ? nullptr : &m_values[m_end - 1]; }
    int32_t Size() const { return m_end - m_head; }
    bool IsEmpty() const { return m_head == m_end; }
    int32_t HeadPosition() const { return m_head; }
    int32_t EndPosition() const { return m_end; }
    int32_t Capacity() const { return m_capacity; }
    const RValue* Slot(int32_t i) const { return &m_values[i]; }
    RValue* Slot(int32_t i) { return &m_values[i]; }
    void Clear();
    void Copy(const CDS_Queue* source);
    void VisitValues(void (*visit)(const RValue*, void*), void* context) const;

    // The text form: a new memory-manager text of uppercase hex; and reading
    // one back, false (and the content unchanged) for a text that is not whole.
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

private:
    int32_t m_end = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
};


