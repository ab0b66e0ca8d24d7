// push, pop and dup: values between the stack and variables of instances,
// the global object and the locals.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_budget.h"
#include "runner/core/variables.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/safe_points.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

// Marks an access without an array index. Pop also compares against it to decide whether a write
// could have met the memory budget, so an index taken off the stack and this mark must stay
// distinct.
constexpr int32_t kNoIndex = ARRAY_INDEX_NONE;

// A decoded variable operand. The id has its flag bits masked off, index is kNoIndex when the
// access names no element, and target is the final number, after any 100000 was added. Read and
// Write switch on that target.
struct Reference {
    int32_t id;
    int32_t index;
    int32_t target;
};

// Takes the index and target the reference asks for off the stack.
uint8_t* Decode(uint32_t word, uint32_t operand, uint8_t* sp, Reference* r) {
    // The low 28 bits are the id and the top bits say where the rest comes from. With operand
    // 0xA0000005 both the 0x80000000 and 0x20000000 bits are set, so the id is 5, the target comes
    // from the word and sp does not move.
    r->id = int32_t(operand & 0x0FFFFFFFu);
    r->index = kNoIndex;
    // The index lies above the target, so it has to come off first; in the other order the two
    // would be exchanged. With neither bit set the reference takes 8 bytes.
    if (!(operand & 0x80000000u)) {
        r->index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (operand & 0x20000000u) {
        r->target = VM_Field16(word);
    } else {
        r->target = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // This bit shifts the target whichever place it came from: a 3 becomes 100003, which Read and
    // Write then pass on in their default cases.
    if (operand & 0x40000000u) r->target += 100000;
    return sp;
}

const char* Name(const VMFrame* f, int32_t target, int32_t id) {
    const char* n = Variable_GetName(VM_FrameName(f), target, id);
    return n ? n : "<unknown>";
}

const char* ObjectName(int32_t objectIndex) {
    const char* n = VM_Hooks().objectName ? VM_Hooks().objectName(objectIndex) : nullptr;
    return n ? n : "<undefined>";
}

// Gives -1 both without a self and without the hook, so the error reports can use it on frames
// that have no instance.
int32_t SelfObject(const VMFrame* f) {
    return f->self && VM_Hooks().objectIndexOf ? VM_Hooks().objectIndexOf(f->self) : -1;
}

const char* TargetName(const VMFrame* f, int32_t target) {
    if (target == -1) return ObjectName(SelfObject(f));
    const char* n = VM_Hooks().targetName ? VM_Hooks().targetName(target) : nullptr;
    return n ? n : "<unknown>";
}

// The code's short string constants are shared records, one each, that this
// table keeps a reference of (so that no append grows one in place); a slot
// is checked against the text, as another game or test may reuse the index.
constexpr uint32_t kSharedConstants = 1u << 16;
constexpr size_t kSharedConstantLength = 64;
// Never destroyed: the records stay reachable (and alive) until the process ends.
std::vector<RefCountedString*>& g_constants = *new std::vector<RefCountedString*>();

// Whether two texts are the same; names, the common constants, are short
// and compared here in line.
inline bool SameText(const char* a, const char* b) {
    // A difference or a shared end returns from the loop, so neither text is read past its
    // terminator. strcmp is reached only when the first 16 characters match and none is zero: a
    // text of 15 characters ends at i = 15, one of 16 goes on to compare from offset 16.
    for (int i = 0; i < 16; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return std::strcmp(a + 16, b + 16) == 0;
}

// The result carries a reference for the caller, whether the record was found in the table or made
// here. A slot whose text differs is not an error: the new record takes its place.
RefCountedString* ConstantText(uint32_t index, const char* text) {
    if (index < g_constants.size()) {
        RefCountedString* shared = g_constants[index];
        if (shared && shared->m_thing && SameText(shared->m_thing, text)) {
            ++shared->m_refCount;
            return shared;
        }
    }
    auto* record = new RefCountedString(text);
    // Long texts and high indices get a record of their own on each call and leave the table
    // alone, which bounds it at 65536 slots. A size of exactly 64 is still shared.
    if (index >= kSharedConstants || size_t(record->m_size) > kSharedConstantLength) return record;
    if (index >= g_constants.size()) g_constants.resize(size_t(index) + 1, nullptr);
    // Gives up the table's reference to the old text; whoever else holds that record keeps it
    // alive by their own.
    if (g_constants[index]) g_constants[index]->Release();
    g_constants[index] = record;
    // This second reference is the table's. Without it the caller's release could free a record
    // the table still points to.
    ++record->m_refCount;
    return record;
}

RValue* LocalSlot(VMFrame* f, int32_t id) { return VM_LocalSlot(f, id); }

// A missing instance or hook counts as not found, so callers may pass a null self or other.
bool GetOn(CInstance* instance, const Reference& r, RValue* out) {
    return instance && VM_Hooks().getValue && VM_Hooks().getValue(instance, r.id, r.index, out);
}

bool SetOn(CInstance* instance, const Reference& r, RValue* value) {
    return instance && VM_Hooks().setValue && VM_Hooks().setValue(instance, r.id, r.index, value);
}

bool GlobalGet(const Reference& r, RValue* out) {
    return VM_Hooks().globalGet && VM_Hooks().globalGet(r.id, r.index, out);
}

// The hook's result is not looked at, so a write to the global object counts as done whenever the
// hook exists.
bool GlobalSet(const Reference& r, const RValue* value) {
    if (!VM_Hooks().globalSet) return false;
    VM_Hooks().globalSet(r.id, r.index, value);
    return true;
}

bool ScriptObjectTarget(int32_t target) { return target <= -9 && target >= -13; }

// The object (-9), or object and key (-10), that a target named in the word
// takes off the stack (the object on top).
struct ObjectOperands {
    RValue object = VM_Unset();
    RValue key = VM_Unset();
    ~ObjectOperands() {
        RValue_Free(&object);
        RValue_Free(&key);
    }
};

// Takes objects only when the target is named in the word; a -9 or -10 that came off the stack
// leaves both operands unset. The entries are moved bit by bit, so their references now belong to
// o, whose destructor frees them. Target -9 takes 16 bytes and -10 takes 32.
uint8_t* TakeObjects(uint32_t operand, const Reference& r, uint8_t* sp, ObjectOperands* o) {
    if (!(operand & 0x20000000u) || (r.target != -9 && r.target != -10)) return sp;
    o->object = VM_Load<RValue>(sp);
    sp += 16;
    if (r.target == -10) {
        o->key = VM_Load<RValue>(sp);
        sp += 16;
    }
    return sp;
}

// The error record is shared by every access. It must be cleared before each read or write whose
// failure is reported, or an earlier index error would be blamed on this one.
void ClearArrayError() { ArrayIndexError.error = 0; }

// pop's delete form (type 2): no value; the outcome is pushed, a value for
// the object targets, a Bool for the others (the check admits only these).
constexpr uint32_t kDeleteForm = 8;
// pop's declare form (type 2): no value either; a local of the scope chain
// (-12) becomes undefined, any other target is given an unset value.
constexpr uint32_t kDeclareForm = 9;

// Expects the reference and the objects to be off the stack already. The outcome starts as false,
// which is what gets pushed for -13, for a missing hook, or when the hook leaves it alone.
uint8_t* Delete(VMFrame* f, const Reference& r, ObjectOperands* o, uint8_t* sp) {
    RValue out = VM_Unset();
    out.kind = VALUE_BOOL;
    out.val = 0;
    // A key's toString may run script code, where a collection may fall.
    const VMHeldValues held(&o->object, &o->key);
    if (r.target != -13 && VM_Hooks().objectDelete) VM_Hooks().objectDelete(f, r.target, r.id, &o->object, &o->key, &out);
    // While a throw travels nothing may be pushed: VM_Unwind works out the level's stack itself
    // and wants sp below this handler's operands. The outcome is freed first because no entry will
    // own it.
    if (VM_Unwinding()) {
        RValue_Free(&out);
        return VM_Unwind(f, sp);
    }
    // The object targets leave a whole 16-byte value that takes over the outcome's reference; the
    // others leave a 4-byte 0 or 1, so the outcome is freed here. Later instructions depend on
    // this difference in size.
    if (r.target == -9 || r.target == -10) {
        sp -= 16;
        VM_Store(sp, out);
        return sp;
    }
    const bool deleted = RValue_Kind(&out) == VALUE_BOOL && out.val != 0;
    RValue_Free(&out);
    sp -= 4;
    VM_Store<int32_t>(sp, deleted ? 1 : 0);
    return sp;
}

// Reads by target; *noInstance tells that no instance was there to read.
bool Read(VMFrame* f, const Reference& r, RValue* out, bool* noInstance) {
    VMHooks& hooks = VM_Hooks();
    *noInstance = false;
    // Cases that return false without touching out leave it unset, as the callers prepared it, and
    // ReportPush relies on that to choose its message.
    switch (r.target) {
        case -1:
            return GetOn(f->self, r, out);
        case -2:
            return GetOn(f->other, r, out);
        case -4:
            *noInstance = true;
            return false;
        case -5:
            return GlobalGet(r, out);
        case -6:
            // A flag of 1 sends the name to the global object, any other flag to self. Write makes
            // the same choice for this target.
            return Variable_GetFlag(r.id) == 1 ? GlobalGet(r, out) : GetOn(f->self, r, out);
        case -7: {
            RValue* slot = LocalSlot(f, r.id);
            return slot && RValue_GetIndexed(out, slot, r.index);
        }
        // Tries the local first and falls back to self when there is no slot or the indexed read
        // fails.
        case -8: {
            RValue* slot = LocalSlot(f, r.id);
            if (slot && RValue_GetIndexed(out, slot, r.index)) return true;
            return GetOn(f->self, r, out);
        }
        // Counts as found but leaves out as it was, so the caller pushes an unset value.
        case -14:
            return true;
        default: {
            // The not-found mark outlives a lookup, so it is cleared first; otherwise a read that
            // failed for another reason could be reported as a missing instance.
            if (hooks.clearNotFound) hooks.clearNotFound();
            const bool found = hooks.getOnTarget && hooks.getOnTarget(r.target, r.id, r.index, out);
            *noInstance = !found && hooks.notFound && hooks.notFound();
            return found;
        }
    }
}

// Does not take the value over: Pop frees its own copy afterwards, whether the write succeeded or
// not.
bool Write(VMFrame* f, const Reference& r, RValue* value) {
    switch (r.target) {
        case -1:
            return SetOn(f->self, r, value);
        case -2:
            return SetOn(f->other, r, value);
        case -5:
            return GlobalSet(r, value);
        case -6:
        case -8:
            return Variable_GetFlag(r.id) == 1 ? GlobalSet(r, value) : SetOn(f->self, r, value);
        case -7:
            // A local without a slot drops the value quietly: true is returned either way, so no
            // read-only error follows.
            if (RValue* slot = LocalSlot(f, r.id)) RValue_SetIndexed(slot, value, r.index);
            return true;
        default:
            return VM_Hooks().setOnTarget && VM_Hooks().setOnTarget(r.target, r.id, r.index, value);
    }
}

// The order of the tests picks the message. A missing instance for target 7 is named as such at
// once. Target -4 also has no instance but is not an otherTarget, so without script objects it
// reports an unset variable, and with them it reaches the later instance message. A value found
// but unset is no error when script objects are on.
__attribute__((noinline)) void ReportPush(VMFrame* f, const Reference& r, const RValue& out, bool found, bool noInstance) {
    const bool arrayError = ArrayIndexError.error != 0;
    const bool otherTarget = r.target >= 0 || r.target < -14;
    if (!found && !arrayError && noInstance && otherTarget) {
        VM_Error(f, "Unable to find any instance for object index '%d' name '%s'", r.target, ObjectName(r.target));
    } else if (RValue_Kind(&out) == VALUE_UNSET && !g_Header.scriptObjects) {
        VM_Error(f, "Variable %s.%s(%d, %d) not set before reading it.", TargetName(f, r.target), Name(f, r.target, r.id),
                 r.id, r.index);
    } else if (!found && arrayError) {
        const ArrayIndexErrorRecord& e = ArrayIndexError;
        VM_Error(f, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row,
                 e.column, e.rowCount, e.rowLength, r.target, Name(f, r.target, r.id), r.id, r.index);
    } else if (!found && noInstance) {
        VM_Error(f, "Unable to find any instance for object index '%d' name '%s'", r.target, ObjectName(r.target));
    } else if (!found) {
        VM_Error(f, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.target == -1 ? SelfObject(f) : r.target,
                 Name(f, r.target, r.id), r.id, r.index);
    }
}

// The object targets, through the script-object runtime.
__attribute__((noinline)) uint8_t* PushObjectVariable(uint32_t operand, const Reference& r, uint8_t* sp, VMFrame* f) {
    // Declared before the held values below, so it is destroyed after them: the objects are freed
    // only once the hold on them has ended.
    ObjectOperands objects;
    sp = TakeObjects(operand, r, sp, &objects);
    VMHooks& hooks = VM_Hooks();
    if (!hooks.objectRead) {
        // The operands are already gone, so an unset value is pushed even on this error path and
        // the stack has the depth a finished push leaves.
        sp -= 16;
        VM_Store(sp, VM_Unset());
        VM_Error(f, "Push :: Execution Error - target %d needs script objects, which are not available", r.target);
        return sp;
    }
    RValue out = VM_Unset();
    ClearArrayError();
    // A getter or a key's toString may run script code, where a collection may fall.
    const VMHeldValues held(&objects.object, &objects.key);
    const bool found = hooks.objectRead(f, r.target, r.id, r.index, &objects.object, &objects.key, &out);
    if (VM_Unwinding()) {
        RValue_Free(&out);
        return VM_Unwind(f, sp);
    }
    // The entry takes over the value's reference, so out is not freed. The report below only looks
    // at it.
    sp -= 16;
    VM_Store(sp, out);
    // Every report is of a value not found or not set.
    if (!found || RValue_Kind(&out) == VALUE_UNSET) ReportPush(f, r, out, found, false);
    return sp;
}

uint8_t* PushVariable(uint32_t word, uint32_t operand, uint8_t* sp, VMFrame* f) {
    Reference r;
    sp = Decode(word, operand, sp, &r);
    // The script-object targets must branch off before room for the result is made, since their
    // objects still lie on the stack where sp points.
    if (__builtin_expect(ScriptObjectTarget(r.target), 0)) return PushObjectVariable(operand, r, sp, f);
    sp -= 16;
    RValue out = VM_Unset();
    ClearArrayError();
    bool noInstance = false;
    const bool found = Read(f, r, &out, &noInstance);
    VM_Store(sp, out);
    // Every report is of a read that found nothing or an unset value.
    if (__builtin_expect(!found || RValue_Kind(&out) == VALUE_UNSET, 0)) ReportPush(f, r, out, found, noInstance);
    return sp;
}

// A copy of slot (id - 100000) of an object; unset when there is none.
uint8_t* PushSlot(ZZObjectBase* object, int32_t target, const char* what, uint32_t operand, uint8_t* sp, VMFrame* f) {
    // Slots are numbered from kVariableSlotBase, so with a base of 100000 the id 100003 means slot
    // 3. A lower id finds no slot and is reported as not set.
    const int32_t id = int32_t(operand & 0x0FFFFFFFu);
    RValue out = VM_Unset();
    RValue* slot = object && id >= kVariableSlotBase && VM_Hooks().slotRef ? VM_Hooks().slotRef(object, id - kVariableSlotBase) : nullptr;
    // The slot keeps its value, so this has to be a counted copy; moving the bits would leave two
    // owners of one reference.
    if (slot) RValue_Assign(&out, slot);
    sp -= 16;
    VM_Store(sp, out);
    if (RValue_Kind(&out) == VALUE_UNSET)
        VM_Error(f, "%s variable %s(%d, %d) not set before reading it.", what, Name(f, target, id), id, kNoIndex);
    return sp;
}

}  // namespace

// Numbers and string handles are pushed in their own sizes, 8 or 4 bytes, while a variable is
// always a 16-byte value. The handlers that pop them rely on the type in their word matching.
uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    const uint32_t type = VM_Type1(word);
    if (!VM_HasOperand(word)) {
        // pushv names no variable.
        sp -= 16;
        VM_Store(sp, VM_Real(0));
        VM_Error(f, "Push :: Execution Error - Variable Get %d.<unknown>(-1, %d)", VM_Field16(word), kNoIndex);
        return sp;
    }
    switch (type) {
        case VM_DOUBLE:
        case VM_LONG:
            sp -= 8;
            std::memcpy(sp, operand, 8);
            return sp;
        case VM_FLOAT:
        case VM_INT:
        case VM_BOOL:
            sp -= 4;
            std::memcpy(sp, operand, 4);
            return sp;
        case VM_SHORT:
            sp -= 4;
            // The value sits in the instruction word itself and is widened to a 4-byte int.
            VM_Store<int32_t>(sp, VM_Field16(word));
            return sp;
        case VM_STRING: {
            RefCountedString* record = VM_ConstantString(VM_Load<uint32_t>(operand));
            sp -= 4;
            // Handle 0 stands for a constant that could not be found, so the entry still takes its
            // 4 bytes.
            VM_Store<uint32_t>(sp, record ? VM_StringHandleNew(record) : 0);
            return sp;
        }
        case VM_DEBUGSTRING: {
            // The watch's own table (the check bounded the index).
            const uint32_t index = VM_Load<uint32_t>(operand);
            const char* text = index < uint32_t(VM_DebugStringCount) ? VM_DebugStrings[index] : "";
            sp -= 4;
            VM_Store<uint32_t>(sp, VM_StringHandleNew(new RefCountedString(text)));
            return sp;
        }
        case VM_VARIABLE:
            return PushVariable(word, VM_Load<uint32_t>(operand), sp, f);
        default:
            return sp;
    }
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    // VM_Locals may make the locals object here, on the frame's first use of it. The -7 only
    // serves to look up the name for an error.
    return PushSlot(VM_Locals(f), -7, "local", VM_Load<uint32_t>(operand), sp, f);
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    ZZObjectBase* global = VM_Hooks().globalObject ? VM_Hooks().globalObject() : nullptr;
    return PushSlot(global, -5, "global", VM_Load<uint32_t>(operand), sp, f);
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    // Room is made before the range check, so both ways out leave one 16-byte entry.
    sp -= 16;
    RValue out = VM_Real(0);
    const int32_t id = int32_t(VM_Load<uint32_t>(operand) & 0x0FFFFFFFu);
    const int count = Variable_BuiltIn_Count();
    if (id >= count) {
        VM_Store(sp, out);
        VM_Error(f, "DoPushBuiltin :: variable index is out of range %d max is %d", id, count);
        return sp;
    }
    // Builtin variables read this way belong to no instance: an instance's
    // own answers nothing and the slot keeps its real 0.
    const BuiltinVariableRecord* r = Variable_BuiltIn_Record(id);
    if (r && r->getter) r->getter(nullptr, kNoIndex, &out);
    VM_Store(sp, out);
    return sp;
}

// Has no operand: the number comes from the word and is stored as a 4-byte int, as Push does for a
// short.
uint8_t* DoPushInt(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame*) {
    sp -= 4;
    VM_Store<int32_t>(sp, VM_Field16(word));
    return sp;
}

namespace {

__attribute__((noinline)) void ReportPopFailure(VMFrame* f, const Reference& r) {
    // Chooses by the shared error record, so the caller must have cleared it before the write that
    // failed.
    if (ArrayIndexError.error) {
        const ArrayIndexErrorRecord& e = ArrayIndexError;
        VM_Error(f, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row,
                 e.column, e.rowCount, e.rowLength, r.target, Name(f, r.target, r.id), r.id, r.index);
    } else {
        VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", Name(f, r.target, r.id));
    }
}

// With script objects on, a value never set is not stored.
__attribute__((noinline)) uint8_t* ThrowInvalidValue(VMFrame* f, const Reference& r, uint8_t* sp) {
    char text[2048];
    // The name is looked up while f still runs the failing instruction, before the unwind can move
    // it to another level. snprintf cuts a long name to fit the buffer.
    std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", Name(f, r.target, r.id));
    // Raises the error first, then lets VM_Unwind find the stack to go on with: the handler's
    // level when this frame holds it, otherwise the frame is abandoned.
    VM_ThrowReferenceError(f, text);
    return VM_Unwind(f, sp);
}

// The object targets: their objects lie below the reference; the value is
// above it (value given) or below the objects.
__attribute__((noinline)) uint8_t* PopToObject(uint32_t word, uint32_t ref, const Reference& r, uint8_t* sp, VMFrame* f,
                                              RValue* given) {
    // Takes everything off the stack before any check, so each way out returns the same depth. A
    // given value is taken over: this function frees it and the caller must not.
    ObjectOperands objects;
    sp = TakeObjects(ref, r, sp, &objects);
    RValue value;
    if (given) {
        value = *given;
    } else {
        sp = VM_EntryToWholeValue(&value, VM_Type2(word), sp);
    }
    VMHooks& hooks = VM_Hooks();
    if (!VM_HasOperand(word) || !hooks.objectWrite) {
        RValue_Free(&value);
        if (!VM_HasOperand(word)) VM_Error(f, "Pop :: Execution Error - Variable set failed <unknown> - read only variable?");
        else VM_Error(f, "Pop :: Execution Error - target %d needs script objects, which are not available", r.target);
        return sp;
    }
    if (g_Header.scriptObjects && RValue_Kind(&value) == VALUE_UNSET) return ThrowInvalidValue(f, r, sp);
    ClearArrayError();
    // A setter or a key's toString may run script code, where a collection may fall.
    const VMHeldValues held(&objects.object, &objects.key, &value);
    const bool ok = hooks.objectWrite(f, r.target, r.id, r.index, &objects.object, &objects.key, &value);
    // Freed before the unwinding test so that both ways out release it, and VM_Unwind is called
    // with this handler's operands gone.
    RValue_Free(&value);
    if (VM_Unwinding()) return VM_Unwind(f, sp);
    if (!ok) ReportPopFailure(f, r);
    return sp;
}

}  // namespace

uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    const uint32_t form = VM_Type1(word), type = VM_Type2(word);
    // With s = 16 and a low byte of 4, o is 16: the top entry is saved, the one below moves up
    // into its place and the saved one goes below it. Entries only change places, so no reference
    // count changes. The second byte then moves sp by that many words.
    if (form == VM_SHORT) {
        // Moves the top entry down past o bytes (o = s exchanges two entries).
        const int s = VM_StackEntrySize(type);
        const int o = int(int8_t(word & 0xFF)) * 4;
        uint8_t saved[16];
        std::memcpy(saved, sp, size_t(s));
        std::memmove(sp + o - s, sp + o, size_t(o));
        std::memcpy(sp + o, saved, size_t(s));
        return sp + int(int8_t((word >> 8) & 0xFF)) * 4;
    }
    // Without an operand this stands in for one: its bits say that the index is absent and the
    // target is in the word, so Decode takes nothing off the stack.
    const uint32_t ref = VM_HasOperand(word) ? VM_Load<uint32_t>(operand) : 0xA0000000u;
    Reference r;
    // Must come before the value is read: this form has none on the stack, and reading one would
    // eat an entry that belongs to something else.
    if (type == kDeleteForm) {
        ObjectOperands objects;
        sp = Decode(word, ref, sp, &r);
        sp = TakeObjects(ref, r, sp, &objects);
        return Delete(f, r, &objects, sp);
    }
    RValue value;
    if (type == kDeclareForm && form == VM_VARIABLE) {
        sp = Decode(word, ref, sp, &r);
        if (r.target == -12) {
            // The test of VM_Locals also makes the locals object when needed, which is why
            // f->locals can be used right after it.
            if (VM_Hooks().declareLocal && VM_Locals(f)) VM_Hooks().declareLocal(f->locals, r.id);
            return sp;
        }
        value = VM_Unset();
    } else if (form == VM_INT) {
        // In this form the value lies above the reference, so it comes off before Decode; in the
        // other form it lies below and comes off after.
        sp = VM_EntryToValue(&value, type, sp);
        // This bit lies outside the 28-bit id mask, so it changes the value's flags but not which
        // variable is meant.
        if (ref & 0x10000000u) value.flags &= ~2u;
        sp = Decode(word, ref, sp, &r);
    } else {
        sp = Decode(word, ref, sp, &r);
        // For these targets the objects lie between the reference and the value, so PopToObject
        // has to take them off before it can read the value.
        if (__builtin_expect(ScriptObjectTarget(r.target), 0)) return PopToObject(word, ref, r, sp, f, nullptr);
        sp = VM_EntryToWholeValue(&value, type, sp);
    }
    if (__builtin_expect(ScriptObjectTarget(r.target), 0)) return PopToObject(word, ref, r, sp, f, &value);
    if (!VM_HasOperand(word)) {
        RValue_Free(&value);
        VM_Error(f, "Pop :: Execution Error - Variable set failed <unknown> - read only variable?");
        return sp;
    }
    // Targets -9 to -13 have left by now, so these are the remaining ones that cannot be written.
    // That includes -14, which Read accepts. The value is off the stack and has no other owner, so
    // it is freed first.
    if (r.target == -3 || r.target == -4 || r.target < -13) {
        RValue_Free(&value);
        VM_Error(f, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.target, Name(f, r.target, r.id));
        return sp;
    }
    if (__builtin_expect(RValue_Kind(&value) == VALUE_UNSET, 0) && g_Header.scriptObjects) return ThrowInvalidValue(f, r, sp);
    ClearArrayError();
    const bool ok = Write(f, r, &value);
    RValue_Free(&value);
    // A write far past an array's end that a watch's memory budget refused
    // ends the run here, as its deadline would.
    if (__builtin_expect(r.index != kNoIndex && MemoryBudget::Refused(), 0)) {
        // Returns before the failure report, so a refused write is not also called read-only. The
        // value has been freed and sp is already below the operands.
        VM_AbandonFrame(f);
        return sp;
    }
    // A script object's self, other or global object may refuse the name.
    if (VM_Unwinding()) return VM_Unwind(f, sp);
    if (!ok) ReportPopFailure(f, r);
    return sp;
}

// Returns null for an index out of range, and for any index when the count hook is missing, as the
// count is then 0. Otherwise the caller owns one reference to the record.
RefCountedString* VM_ConstantString(uint32_t index) {
    VMHooks& hooks = VM_Hooks();
    const int count = hooks.stringCount ? hooks.stringCount() : 0;
    const char* text = index < uint32_t(count) && hooks.stringText ? hooks.stringText(int(index)) : nullptr;
    return text ? ConstantText(index, text) : nullptr;
}

void VM_ReportPush(VMFrame* f, int32_t target, int32_t id, int32_t index, const RValue& out, bool found) {
    // The fields go in as id, index, target, not in the order of the parameters. The last false
    // means that no missing-instance message can come from here; such a read gets one of the other
    // messages.
    ReportPush(f, Reference{id, index, target}, out, found, false);
}

void VM_ReportPop(VMFrame* f, int32_t target, int32_t id, int32_t index) {
    ReportPopFailure(f, Reference{id, index, target});
}

// Makes the locals on first use, and only for a frame marked as having its own; one that was given
// its locals is left as it is. The result can be null, so callers check it.
ZZObjectBase* VM_Locals(VMFrame* f) {
    if (!f->locals && f->localsGiven == kLocalsOwn && f->codeObject && VM_Hooks().newLocals)
        f->locals = VM_Hooks().newLocals(f->codeObject->m_locals);
    return f->locals;
}

// Takes the value over: the slot is set from it and then it is freed, so the caller must not use
// or free it again. The slot must not be null.
void VM_StoreLocal(RValue* slot, RValue* value, int32_t index) {
    RValue_SetIndexed(slot, value, index);
    RValue_Free(value);
}

RValue* VM_LocalSlot(VMFrame* f, int32_t id) {
    // VM_Locals has to be asked before f->locals is read below, because it may be what creates the
    // object.
    if (id < kVariableSlotBase || !VM_Hooks().slotRef || !VM_Locals(f)) return nullptr;
    return VM_Hooks().slotRef(f->locals, id - kVariableSlotBase);
}

// From the top the stack holds the index if there is one, the target if there is one, then a
// 16-byte value. With just the 0x80000000 bit set, 4 bytes of target and 16 of value go, so sp
// rises by 20.
uint8_t* DoPopLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    const uint32_t ref = VM_Load<uint32_t>(operand);
    int32_t index = kNoIndex;
    if (!(ref & 0x80000000u)) {
        index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // A target on the stack is passed over: the word already names the locals.
    if (!(ref & 0x20000000u)) sp += 4;
    RValue value = VM_Load<RValue>(sp);
    RValue* slot = LocalSlot(f, int32_t(ref & 0x0FFFFFFFu));
    if (slot) {
        VM_StoreLocal(slot, &value, index);
    } else {
        // Without a slot nobody takes the value, and its stack entry is about to go, so its
        // reference is dropped here.
        RValue_Free(&value);
    }
    if (__builtin_expect(index != kNoIndex && MemoryBudget::Refused(), 0)) VM_AbandonFrame(f);
    return sp + 16;
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame*) {
    const uint32_t type = VM_Type1(word);
    // A zero second byte means copying, anything else means exchanging. A low byte of 1 with
    // 16-byte values copies the two top entries: n is 2, and 32 bytes go to sp - 32 in the same
    // order.
    if (((word >> 8) & 0xFF) == 0) {
        if (type > VM_STRING) return sp;
        const int size = VM_StackEntrySize(type);
        const int n = int(word & 0xFF) + 1;
        uint8_t* to = sp - size * n;
        std::memcpy(to, sp, size_t(size * n));
        // Copies share what the originals hold, one reference more each.
        for (int i = 0; i < n; ++i) {
            uint8_t* at = to + size * i;
            // The block copy repeated the handle without counting it. Left so, two entries would
            // each release the same reference.
            if (type == VM_STRING) VM_Store<uint32_t>(at, VM_StringHandleCopy(VM_Load<uint32_t>(at)));
            if (type == VM_VARIABLE) {
                const RValue original = VM_Load<RValue>(at);
                // The bits at this place belong to the lower entry, so they are overwritten by a
                // counted copy and not freed.
                RValue copy = VM_Real(0);
                RValue_Assign(&copy, &original);
                VM_Store(at, copy);
            }
        }
        return to;
    }
    if (type == VM_VARIABLE) {
        // The top a bytes go beneath the next b bytes. A low byte of 0x21 gives a = 32 and b = 16,
        // so entries X, Y, Z from the top become Z, X, Y. Each count is at most 15, which is what
        // the buffer holds, and references move along with their entries.
        const int a = int((word >> 4) & 15) * 16, b = int(word & 15) * 16;
        uint8_t moved[16 * 15];
        std::memcpy(moved, sp, size_t(a));
        std::memmove(sp, sp + a, size_t(b));
        std::memcpy(sp + b, moved, size_t(a));
    } else if (type <= VM_STRING) {
        // Other known types are reported and the stack is left as it was.
        Error_Runtime("Argument type %d currently unhandled by DoDup swap mode", int(type));
    }
    return sp;
}
