// Try hooks and the travel of a thrown value to its handler.
//
// Invariant: hooks form one stack, innermost first, and every hook on it
// belongs to a call level that is still running (a level that ends drops its
// hooks, a run that ends drops its frame's), so the innermost live handler
// is always the head. While `unwinding` is set no code runs: each handler
// that sees it lets go of its operands and calls VM_Unwind, which ends every
// run but the handler's and, in the handler's, cuts the level back to where
// the hook was made and pushes the thrown value.
//
// A throw that lands at a finally block is kept for that block, with its
// level, until the block's "@@finish_finally@@" throws it again: kept throws
// form a second stack, newest first, each belonging to a running level and
// made while no hook younger than it has taken a throw (a level that ends
// drops its kept throws, a hook that takes a throw drops those younger than
// itself, a try statement that starts again drops its block's), so a block
// left by a return, break or continue throws nothing later.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

struct VMFrame;

struct VMTryHook {
    VMTryHook* below;
    int32_t catchPos;    // -1: no catch
    int32_t finallyPos;  // -1: no finally
    VMFrame* frame;
    int32_t depth;       // the call level that made it
    int32_t stack;       // the level's stack (plan number) where it was made
    uint64_t made;       // when it was made, against the kept throws
};

struct VMKeptThrow {
    VMKeptThrow* below;
    RValue value;        // a copy of the value thrown
    VMFrame* frame;
    int32_t depth;       // the call level of the finally block
    int32_t finallyPos;  // the block's position
    uint64_t made;
};

struct VMTryState {
    RValue exception{};          // the value last thrown, kept until the next throw
    bool pending = false;        // a throw no catch has finished yet
    bool unwinding = false;      // a thrown value is travelling to its handler
    VMFrame* handlerFrame = nullptr;
    VMTryHook* handler = nullptr;  // the hook it travels to; null: none (every run ends)
    VMTryHook* hooks = nullptr;    // innermost first
    VMKeptThrow* kept = nullptr;   // newest first
    uint64_t made = 0;             // hooks and kept throws made so far
};
extern VMTryState g_VMTry;

// The hook of "@@try_hook@@" for the running level; nothing unless the
// running instruction is a checked call of that builtin (whose positions the
// check has followed).
void VM_TryHook(int32_t catchPos, int32_t finallyPos);
// Removes the running level's innermost hook (nothing when it has none).
void VM_TryUnhook();
// Keeps a copy of the value as the exception, sets the pending flag.
void VM_TrySetException(const RValue* value);
// Whether a hook would catch a throw now.
bool VM_TryHasHandler();
// Chooses the innermost handler and starts the travel; false (and every run
// left to end) when there is none: the caller has reported that.
bool VM_TryDispatch();
// Ends the travel without a handler once no run is left to end.
void VM_TryEndWithoutHandler();
// Drops the hooks and kept throws of levels of the frame deeper than
// `depth` (all of the frame's with -1).
void VM_TryDropHooks(VMFrame* f, int32_t depth);
inline bool VM_TryLevelsHold() { return g_VMTry.hooks != nullptr || g_VMTry.kept != nullptr; }
// The throw kept for the finally block that the running "@@finish_finally@@"
// call ends (taken off the stack with those younger of its level, left by
// a break or continue), or null when the block was entered without one.
// The caller owns it (VM_TryFreeKept).
VMKeptThrow* VM_TryTakeKept();
void VM_TryFreeKept(VMKeptThrow* kept);
// What a handler calls when it sees the travel, with its own operands gone
// (sp: the level's stack below them): the stack to go on with.
uint8_t* VM_Unwind(VMFrame* f, uint8_t* sp);
// Frees the hooks and the kept value (tests, a new game).
void VM_TryReset();

inline bool VM_Unwinding() { return g_VMTry.unwinding; }
