// Safe points: where script code may stop for a collection of script objects
// (a branch, or a ret before it leaves its level), and the values the running
// code holds there that a collection must keep.
//
// Invariant: a collection runs only at a safe point of the innermost frame,
// whose handler holds nothing outside the stack; frames further out wait in
// a call (their operands in the stack) or in a handler that calls into
// script code, whose operands may already be changed (their values are
// reported as `unsure`, to be believed only where they name a live object).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class ZZObjectBase;

// Asks for the collection at the next safe point (VMHooks::safePoint runs it).
void VM_RequestSafePoint();
// Forgets the request (a collection ran elsewhere).
void VM_CancelSafePoint();
// Whether one is asked for.
extern bool VM_SafePointWanted;
// Runs the asked collection with the stack of the innermost level as the
// instruction at its current offset leaves it, and `held` (a value the
// handler has taken off the stack, or null) beside it. `counted`: a branch,
// counted here; answers whether the count then reaches a 4,096th branch.
bool VM_AtSafePoint(const RValue* held, bool counted);

struct VMRootVisitor {
    void (*value)(const RValue* value, bool unsure, void* context);
    // A level's self, other or a with block's saved ones (an instance or a script object).
    void (*instance)(CInstance* instance, void* context);
    void (*object)(ZZObjectBase* object, void* context);
    void* context;
};
// The locals object a VMLocalsReuse keeps between runs (registered, held by no level).
ZZObjectBase* VM_KeptLocals();
// Every value, self and locals object of every running frame, the thrown value
// and the locals an event walk keeps.
void VM_VisitRoots(const VMRootVisitor& visitor);
