// Work of a structure operation that may stop part way at a debugger
// watch's deadline, done so that a stop leaves the structure as it was: a
// copy made aside and put in place whole, a shuffle of a copy of the slots.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runner/core/memory_budget.h"
#include "runner/core/random.h"
#include "runner/core/value.h"
#include "runner/library/ds_value.h"
#include "runner/vm/work_poll.h"

// Puts a copy of source's `sourceCapacity` slots, made aside, in place of a
// structure's block (values, capacity). The old block is let go when this
// goes, after the caller has made the rest of the structure whole. Made()
// is false when no copy was made: the structure is as it was.
class DS_CopiedBlock {
public:
    DS_CopiedBlock(RValue*& values, int32_t& capacity, const RValue* source, int32_t sourceCapacity) {
        VM_WorkPoll poll;
        RValue* copied = nullptr;
        m_made = DS_CopyBlock(source, sourceCapacity, poll, &copied);
        if (!m_made) return;
        m_old = values;
        m_oldCapacity = capacity;
        values = copied;
        capacity = sourceCapacity;
    }
    ~DS_CopiedBlock() {
        if (m_made) DS_ReleaseBlock(m_old, m_oldCapacity);
    }
    DS_CopiedBlock(const DS_CopiedBlock&) = delete;
    DS_CopiedBlock& operator=(const DS_CopiedBlock&) = delete;
    bool Made() const { return m_made; }

private:
    bool m_made = false;
    RValue* m_old = nullptr;
    int32_t m_oldCapacity = 0;
};

// Runs `rounds` rounds of round(values) over a structure's n slots. Where
// the work may stop part way (a watch) it shuffles a copy of the slots and
// puts the random stream back when it stops: stopped, the structure and
// the stream are as they were.
template <typename Round>
void DS_ShuffleSlots(RValue* slots, int64_t n, int64_t rounds, Round round) {
    const bool stoppable = VM_RunDeadline != 0;
    if (stoppable && !MemoryBudget::AllowItems(static_cast<uint64_t>(n), sizeof(RValue))) return;
    std::vector<RValue> aside;
    if (stoppable) aside.assign(slots, slots + n);
    RValue* const values = stoppable ? aside.data() : slots;
    const RandomPlace place = Random_Place();
    VM_WorkPoll poll;
    for (int64_t i = 0; i < rounds; ++i) {
        if (poll.Stop()) {
            Random_Return(place);
            return;
        }
        round(values);
    }
    if (stoppable) std::copy(aside.begin(), aside.end(), slots);
}
