/*
 * Runs scripts by index and drives `with` blocks for compiled game code. With_Begin saves the
 * caller's self and other, gathers the targets into an array and makes the first one self;
 * With_Next steps the cursor back through the rest, and With_End frees the array and restores the
 * pair. The targets are fixed before the body runs, so instances created in the body are not
 * visited. Objects are gathered on one shared list, which is drained into the record's own array
 * first, leaving it free for a nested `with`.
 */
#include "runner/object/compiled_calls.h"

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/profile_markers.h"
#include "runner/core/threads.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/script_table.h"
#include "runner/vm/interpreter.h"

namespace {

// In use only while a collection is being gathered and drained.
InstanceLinkList g_withList;

int g_scriptDepth = 0;            // compiled script calls under way
bool g_overflowReported = false;  // since the outermost began

// A with block over one instance needs only the terminating null entry; it
// is shared instead of allocated.
CInstance* g_singleEntry[1] = {nullptr};

// The cursor starts one past the null entry, so the first With_Next reads null and ends the loop
// after one pass of the body.
void BeginSingle(WithRecord* r) {
    r->array = g_singleEntry;
    r->cursor = g_singleEntry + 1;
}

// The array belongs to the WithRecord it is stored in, and With_End frees it.
CInstance** NewArray(int n) { return static_cast<CInstance**>(QB_ALLOC(sizeof(CInstance*) * n, false)); }

// Matches on the instance's own object index and skips null slots.
void AddPending(const PendingInstances& pending, const CObject* object) {
    for (int i = 0; i < pending.count; ++i) {
        CInstance* inst = pending.items[i];
        if (inst && inst->object_index == object->m_index && inst->Usable()) WithList_Add(inst);
    }
}

}  // namespace

// The result is set to real 0 before anything can fail, so a missing script or a refused call
// gives 0.
RValue* Script_Call(CInstance* self, CInstance* other, RValue* result, int argc, int scriptIndex, RValue** args) {
    result->kind = VALUE_REAL;
    result->flags = 0;
    result->v64 = 0;
    const CompiledEntry* e = Script_CompiledEntry(scriptIndex);
    if (!e || !e->script) {
        Error_Runtime("Unable to find script with index %d", scriptIndex);
        return result;
    }
    // Compiled scripts call each other natively: recursion without end is
    // refused near the end of the stack (reported once until the outermost
    // call returns), where it would overflow it.
    if (Thread_StackRemaining() < kNativeStackReserve) {
        if (!g_overflowReported) VM_ReportStackOverflow(e->name);
        g_overflowReported = true;
        return result;
    }
    // Counted only after the refusal above, so a refused call leaves the depth balanced.
    ++g_scriptDepth;
    // The script's data is needed only to name the profiler marker, so the lookup is skipped while
    // no profiler is active.
    const CScript* script = g_ProfilerActive ? Script_Data(scriptIndex) : nullptr;
    const CCode* code = script ? script->GetCode() : nullptr;
    // A script without a code object has nothing to name it by.
    const ProfilerMarkerScope marker(code != nullptr, kProfilerGroupCode, code ? uint32_t(code->m_index) : 0);
    RValue* r = e->script(self, other, result, argc, args);
    // Back at depth 0 the report is armed again, so a later runaway recursion gets its own
    // message.
    if (--g_scriptDepth == 0) g_overflowReported = false;
    return r;
}

// Self and other are saved before the target is examined, because With_End restores them even when
// the result is 0 or -1. A null array tells With_Next and With_End that there is nothing to step
// through or free.
int With_Begin(WithRecord* r, CInstance** self, CInstance** other, int32_t target) {
    r->savedSelf = *self;
    r->savedOther = *other;
    r->array = nullptr;
    r->cursor = nullptr;
    switch (target) {
        case WITH_NOONE:
        case WITH_GLOBAL:
        case WITH_LOCAL:
            return -1;
        case WITH_SELF:
        case WITH_SELF_ALT:
            BeginSingle(r);
            *other = r->savedSelf;
            return 1;
        // Swaps the two through the saved copies, so neither assignment can read an already
        // changed value.
        case WITH_OTHER:
            BeginSingle(r);
            *self = r->savedOther;
            *other = r->savedSelf;
            return 1;
        case WITH_ALL: {
            int n = 0;
            if (g_RoomActiveList) {
                for (CInstance* i = g_RoomActiveList->first; i; i = i->next) n += i->Usable() ? 1 : 0;
            }
            // Also covers a missing room list, which the second loop would dereference.
            if (n == 0) return 0;
            CInstance** array = NewArray(n);
            CInstance** at = array;
            CInstance* previous = nullptr;
            // Uses the same Usable test as the count, so the entries fit exactly. Each slot
            // receives the instance before: for A, B, C the array is null, A, B and self becomes
            // C. With_Next then gives B, A and stops at null, so the last in the list is visited
            // first.
            for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
                if (!i->Usable()) continue;
                *at++ = previous;
                previous = i;
            }
            r->array = array;
            r->cursor = at;
            *self = previous;
            *other = r->savedSelf;
            return n;
        }
        default:
            break;
    }
    if (target < 0) return 0;
    // Below 100000 the target is an object index, from there on an instance id.
    if (target < kFirstInstanceId) return With_CollectObject(r, self, other, target);
    CInstance* inst = Instance_Lookup(target);
    if (!inst || !inst->Usable()) return 0;
    BeginSingle(r);
    *other = r->savedSelf;
    *self = inst;
    return 1;
}

// Expects r->savedSelf to be set and r->array to be null, as With_Begin leaves them; finding
// nothing changes neither self nor other.
int With_CollectObject(WithRecord* r, CInstance** self, CInstance** other, int objectIndex) {
    CObject* object = Object_Data(objectIndex);
    if (!object) return 0;
    WithList_Clear();
    WithList_AddObjectList(object);
    WithList_AddPendingChanged(object);
    WithList_AddPendingReactivated(object);
    // Must be read before the drain, which empties the list.
    const int n = g_withList.count;
    if (n == 0) return 0;
    CInstance** array = NewArray(n);
    *other = r->savedSelf;
    r->array = array;
    r->cursor = WithList_Drain(array, self);
    return n;
}

// After it has returned false the cursor stands on the null entry, so another call on the same
// record would read in front of the array.
bool With_Next(WithRecord* r, CInstance** self) {
    if (!r->array) return false;
    CInstance* inst = *--r->cursor;
    if (!inst) return false;
    *self = inst;
    return true;
}

void With_End(WithRecord* r, CInstance** self, CInstance** other) {
    // The shared single entry was never allocated and must not be freed.
    if (r->array && r->array != g_singleEntry) QB_FREE(r->array);
    r->array = nullptr;
    *self = r->savedSelf;
    *other = r->savedOther;
}

void WithList_Clear() {
    while (g_withList.first) g_withList.Unlink(g_withList.first);
}

void WithList_Add(CInstance* instance) { g_withList.Append(&instance->withLink); }

// Membership is read before the add, which would make it true for every instance.
bool WithList_AddCheck(CInstance* instance) {
    const bool was = instance->withLink.list == &g_withList;
    WithList_Add(instance);
    return was;
}

int WithList_Count() { return g_withList.count; }

// The array needs room for WithList_Count() entries. The last instance ends up only in *self, not
// in the array; with an empty list, *self and the position stay as they were.
CInstance** WithList_Drain(CInstance** at, CInstance** self) {
    CInstance* previous = nullptr;
    while (InstanceLink* link = g_withList.first) {
        *at++ = previous;
        previous = link->instance;
        *self = previous;
        g_withList.Unlink(link);
    }
    return at;
}

// Filtering here keeps unusable instances out of the count that sizes the array.
void WithList_AddObjectList(CObject* object) {
    for (auto* n = object->m_familyInstances.First(); n; n = n->next) {
        if (n->item->Usable()) WithList_Add(n->item);
    }
}

void WithList_AddPendingChanged(CObject* object) { AddPending(Instance_PendingChanged(), object); }
void WithList_AddPendingReactivated(CObject* object) { AddPending(Instance_PendingReactivated(), object); }
