// with blocks: pushenv lays a with record over the target on the stack and
// makes the first instance self (or a script object value, for one pass);
// popenv moves to the next or ends the block. The other forms make self or
// other only what one of them was or an instance, so VMFrame::objectSelves
// stands through them.
//
// The record is always 40 bytes (five pointer-sized words from the top): the
// form (0 single, 1 single with one more instance, -1 list), the next
// instance or the list's cursor, the list array, the saved other, the saved
// self. A list array holds a null entry, then the instances still to visit in
// reverse visit order; the cursor starts one past the last.
#include <vector>

#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

struct WithRecordVM {
    int64_t form;
    void* next;  // the next instance (form 1) or the list's cursor (form -1)
    CInstance** array;
    CInstance* savedOther;
    CInstance* savedSelf;
};
static_assert(sizeof(WithRecordVM) == 40, "with records are five words");

constexpr int64_t kSingle = 0, kOneMore = 1, kList = -1;

void Jump(uint32_t word, VMFrame* f) { f->pc = f->currentOffset + 4 * VM_BranchWords(word); }

// Self and other for the instances, in collection order: one is self; two are
// visited first to second; more from the last back to the first.
void Begin(WithRecordVM* r, const std::vector<CInstance*>& list, VMFrame* f) {
    const size_t n = list.size();
    f->other = f->self;
    if (n == 1) {
        f->self = list[0];
    } else if (n == 2) {
        f->self = list[0];
        r->form = kOneMore;
        r->next = list[1];
    } else {
        auto** array = static_cast<CInstance**>(QB_ALLOC(sizeof(CInstance*) * n, false));
        array[0] = nullptr;
        for (size_t i = 0; i + 1 < n; ++i) array[i + 1] = list[i];
        r->form = kList;
        r->array = array;
        r->next = array + n;
        f->self = list[n - 1];
    }
}

}  // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    WithRecordVM r{kSingle, nullptr, nullptr, f->other, f->self};
    if (word & 0x00800000u) {
        // A script object value is self for one pass of the body; self holds
        // it (and the collector marks self) while the block runs.
        const RValue value = VM_Load<RValue>(sp);
        sp += 16;
        sp -= sizeof r;
        VM_Store(sp, r);
        if (RValue_Kind(&value) != VALUE_OBJECT || !value.pObj) {
            RValue held = value;
            RValue_Free(&held);
            VM_Error(f, "FOo");
            return sp;
        }
        f->other = f->self;
        f->self = reinterpret_cast<CInstance*>(value.pObj);
        f->objectSelves = true;
        return sp;
    }
    const int32_t target = VM_Load<int32_t>(sp);
    sp += 4;
    sp -= sizeof r;
    bool skip = false;
    VMHooks& hooks = VM_Hooks();
    if (target == -7 || target == -5) {
        VM_Store(sp, r);
        VM_Error(f, target == -7 ? "Cannot use local in with statement" : "Cannot use global in with statement");
        return sp;
    }
    if (target == -1 || target == -6) {
        f->other = f->self;
    } else if (target == -2) {
        f->self = r.savedOther;
        f->other = r.savedSelf;
    } else if (target == -3 || (target >= 0 && target < 100000)) {
        std::vector<CInstance*> list;
        if (hooks.collect) hooks.collect(target, &list);
        if (list.empty()) {
            skip = true;
        } else {
            Begin(&r, list, f);
        }
    } else if (target >= 100000) {
        CInstance* instance = hooks.findInstance ? hooks.findInstance(target) : nullptr;
        if (instance) {
            f->other = f->self;
            f->self = instance;
        } else {
            skip = true;
        }
    } else {
        skip = true;
    }
    VM_Store(sp, r);
    if (skip) Jump(word, f);
    return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    WithRecordVM r = VM_Load<WithRecordVM>(sp);
    const bool leaving = ((word >> 16) & 0xFF) == 0xF0;
    if (!leaving && r.form == kOneMore) {
        f->self = static_cast<CInstance*>(r.next);
        r.form = kSingle;
        VM_Store(sp, r);
        Jump(word, f);
        return sp;
    }
    if (!leaving && r.form == kList) {
        CInstance** cursor = static_cast<CInstance**>(r.next) - 1;
        r.next = cursor;
        if (CInstance* next = *cursor) {
            f->self = next;
            VM_Store(sp, r);
            Jump(word, f);
            return sp;
        }
    }
    if (r.form == kList) QB_FREE(r.array);
    f->self = r.savedSelf;
    f->other = r.savedOther;
    // The body may have run as instances alone, the pair given back not.
    VM_NoteSelves(f);
    return sp + sizeof r;
}
