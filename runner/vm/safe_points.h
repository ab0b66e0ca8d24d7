// Safe points: where script code may stop for a collection of script objects
// (a branch, or a ret before it leaves its level), and the values the running
// code holds there that a collection must keep.
//
// Invariant: a collection runs only at a safe point of the innermost frame,
// whose handler holds nothing outside the stack. Every other level waits in
// an instruction: a caller at its call, its operands still on the stack; a
// frame's innermost level in the handler of the instruction at its current
// offset, which has taken its operands off the stack and holds those it
// still needs in a VMHeldValues; or, paused by the debugger, before that
// instruction with its operands on the stack. The check's plans give what
// each level holds in each of these states exactly, so every value visited
// is one the level will read again.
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

// Values a handler has taken off the stack and holds while script code runs
// (a getter, a setter, a conversion it asks for): roots while it lives.
// Guards end in the reverse order of their start (they live in nested
// routines); each value is valid (unset at least) for the guard's life.
class VMHeldValues {
public:
    VMHeldValues(const RValue* a, const RValue* b = nullptr, const RValue* c = nullptr);
    ~VMHeldValues();
    VMHeldValues(const VMHeldValues&) = delete;
    VMHeldValues& operator=(const VMHeldValues&) = delete;

    // Each value every live guard holds.
    static void VisitAll(void (*visit)(const RValue* value, void* context), void* context);

private:
    const RValue* m_values[3];
    VMHeldValues* m_below;
};

struct VMRootVisitor {
    void (*value)(const RValue* value, void* context);
    // A level's self, other or a with block's saved ones (an instance or a script object).
    void (*instance)(CInstance* instance, void* context);
    void (*object)(ZZObjectBase* object, void* context);
    void* context;
};
// The locals object a VMLocalsReuse keeps between runs (registered, held by no level).
ZZObjectBase* VM_KeptLocals();
// Every value, self and locals object of every running frame, the values
// handlers hold, the thrown value, the throws finally blocks keep and the
// locals an event walk keeps.
void VM_VisitRoots(const VMRootVisitor& visitor);
