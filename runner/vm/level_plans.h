// What the interpreter keeps of a checked buffer's stacks (VMBuffer's
// m_leftovers): the room a call level of the code needs below its start, and
// for each instruction (and the code's end) what the level holds below the
// instruction's operands, so that returns, exits, the end and every error
// path let go of exactly what is left.
//
// Invariant: the block is {header, count + 1 stack numbers below the
// operands, count stack numbers before the instructions, entries, the
// finally ends of VMCheckResult}; stack
// number 0 is the empty stack, -1 an instruction no path reaches; entry k > 0
// is (number of the entry below it) << 2 | its VMEntryKind, and every entry
// lies below those above it, so a walk from a number down to 0 visits the
// level's entries from the stack pointer towards the level's start.
#pragma once

#include <cstdint>

#include "runner/core/code.h"

struct VMCheckResult;

struct VMLevelPlans {
    int32_t stackNeed;  // bytes below a level's start: its deepest stack and what a handler writes past it
    int32_t count;      // instructions
    int32_t endsAt;     // where the finally ends lie, in words past the header
    int32_t endCount;   // pairs of (finish call offset, finally position), ascending
};

// Room past a level's deepest entry that a handler may write (ret.e writes
// its undefined value below the stack it leaves).
constexpr int32_t kLevelSlack = 64;

// The block for a passed check (QB_FREE frees it).
uint8_t* VM_MakeLevelPlans(const VMCheckResult& check);

inline const VMLevelPlans* VM_LevelPlans(const VMBuffer* code) {
    return code ? reinterpret_cast<const VMLevelPlans*>(code->m_leftovers) : nullptr;
}
// The stack below instruction n's operands (n = count: the end); -1 when none.
inline int32_t VM_LevelPlan(const VMLevelPlans* plans, int32_t n) {
    return reinterpret_cast<const int32_t*>(plans + 1)[n];
}
// The stack as instruction n starts, its operands on top; -1 when none.
inline int32_t VM_LevelPlanBefore(const VMLevelPlans* plans, int32_t n) {
    return reinterpret_cast<const int32_t*>(plans + 1)[plans->count + 1 + n];
}
inline const uint32_t* VM_LevelEntries(const VMLevelPlans* plans) {
    return reinterpret_cast<const uint32_t*>(plans + 1) + 2 * plans->count + 1;
}
// The position of the finally block that the "@@finish_finally@@" call at
// `offset` ends; -1 when none.
int32_t VM_LevelFinallyOf(const VMLevelPlans* plans, int32_t offset);
// Bytes of the stack that number `stack` names.
int32_t VM_LevelBytes(const VMLevelPlans* plans, int32_t stack);
// Releases one entry of a kind at `at`.
void VM_ReleaseEntry(uint32_t kind, uint8_t* at);
// Releases the entries of that stack, the top one at sp.
void VM_ReleaseStack(const VMLevelPlans* plans, int32_t stack, uint8_t* sp);
