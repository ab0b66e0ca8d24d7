// What the interpreter asks of the layers above it: instances and their
// variables, the global object, locals objects, scripts, the data file's
// string table, the message pump and the remote debugger. The object layer
// and the run fill the record at start-up; a missing hook means the service
// is absent (reads find nothing, with targets are empty, no debugger).
#pragma once

#include <cstdint>
#include <vector>

struct RValue;
struct VMFrame;
class CInstance;
class CCode;
class ZZObjectBase;

// The flat variable slots of an object: slot n at slots[n * stride], for n < count.
struct VMSlotView {
    RValue* slots;
    uint32_t count;
    uint32_t stride;
};

struct VMHooks {
    // Variables by id on one instance, on a target (object index, instance id,
    // all) and on the global object; arrayIndex is flat or 0x80000000.
    bool (*getValue)(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out) = nullptr;
    bool (*setValue)(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value) = nullptr;
    bool (*getOnTarget)(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) = nullptr;
    bool (*setOnTarget)(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) = nullptr;
    bool (*globalGet)(int32_t id, int32_t arrayIndex, RValue* out) = nullptr;
    void (*globalSet)(int32_t id, int32_t arrayIndex, const RValue* value) = nullptr;
    // The no-instance flag of target reads: cleared before, read after.
    void (*clearNotFound)() = nullptr;
    bool (*notFound)() = nullptr;
    // Names for messages.
    int32_t (*objectIndexOf)(CInstance* instance) = nullptr;
    const char* (*objectName)(int32_t objectIndex) = nullptr;
    const char* (*targetName)(int32_t target) = nullptr;
    // Locals objects and the global object's slots.
    ZZObjectBase* (*newLocals)(int slotCount) = nullptr;
    void (*freeLocals)(ZZObjectBase* locals) = nullptr;
    // What freeLocals does to the values, the object kept for another run:
    // its slot count; 0 where only freeLocals may take it.
    uint32_t (*resetLocals)(ZZObjectBase* locals) = nullptr;
    // The end of locals given for one level alone, `given` their
    // VMFrame::localsGiven (kLocalsGivenOwn and after), with what they hold
    // for the call (set by whoever gives such locals).
    void (*freeGivenLocals)(ZZObjectBase* locals, int32_t given) = nullptr;
    RValue* (*slotRef)(ZZObjectBase* object, int32_t slot) = nullptr;  // made unset when absent
    // The object's flat slots and their count; null when it has none.
    RValue* (*slotArray)(ZZObjectBase* object, uint32_t* count) = nullptr;
    // Where an object keeps what slotArray answers from: its flat slots
    // pointer, their count (int32) and stride (uint32), as byte offsets, or
    // -1 while unknown. A return reads its caller's locals through them
    // rather than a call (slotArray must answer the same).
    int32_t slotsOffset = -1;
    int32_t numSlotsOffset = -1;
    int32_t slotStrideOffset = -1;
    ZZObjectBase* (*globalObject)() = nullptr;
    // The plain loop's direct reads and writes: the value of variable slot
    // `slot` of the running self, of an instance id's instance (one a target
    // read or write reaches) or of the global object, where it already lies
    // in the object's flat slots (the access noted as any slot access is);
    // null wherever the handlers' full path must run.
    RValue* (*selfSlot)(CInstance* self, int32_t slot) = nullptr;
    RValue* (*idSlot)(int32_t instanceId, int32_t slot) = nullptr;
    RValue* (*globalSlot)(int32_t slot) = nullptr;
    // The flat slots of the instance an id names, where idSlot would find
    // its slots; false where it would answer null for every slot. Reads
    // through the view are not noted as slot accesses (a read changes no
    // value), and the view holds only until the instance's slots or the
    // instances themselves may change: until code other than the plain
    // loop's own ops runs.
    // *gone is the instance's flag that is not 0 once a read through its id
    // would find nothing (it is marked).
    bool (*idSlots)(int32_t instanceId, VMSlotView* out, const uint8_t** gone) = nullptr;
    // Moves whenever an id comes to name another instance or none. An
    // instance's flat slots, once made, never move while its id names it,
    // so a view taken through an id holds until this moves or its gone flag
    // is set, whatever runs in between.
    const uint64_t* idGeneration = nullptr;
    // The same view of the running self's flat slots, where selfSlot would
    // find them, while no slot is watched (so that neither reads nor writes
    // through it need noting); false otherwise.
    bool (*selfSlots)(CInstance* self, VMSlotView* out) = nullptr;
    // The same view of the global object's flat slots, for reads only.
    bool (*globalSlots)(VMSlotView* out) = nullptr;
    // Whether script code reads and writes the global of this id as a plain
    // slot: false when its name is one script code may not read or write.
    bool (*globalNamePlain)(int32_t id) = nullptr;
    // callv with the callee value at sp, its this below: the code of a
    // script function value called with an object as its this (*self), when
    // the call needs no objects of its own and its level is made as that of
    // a script called by index; null for every other call. The look-up is
    // the call's only one: a native function value's routine comes back in
    // *native (for callNative), else it stays null.
    CCode* (*plainScriptCall)(const uint8_t* sp, CInstance** self, void** native) = nullptr;
    // callv, as callValue makes it, of the native routine plainScriptCall found.
    uint8_t* (*callNative)(void* routine, uint32_t word, uint8_t* sp, VMFrame* f) = nullptr;
    // Builtin variables whose getter reads a float field of the instance:
    // the field's byte offset from the instance (the id of a builtin
    // record), or -1; and the offset of the int32 flag that is not 0 in an
    // instance (-1 while unknown). Asked when code is pre-decoded.
    int32_t (*builtinFloatField)(int32_t id) = nullptr;
    int32_t instanceFlagOffset = -1;
    // with: the instances of all (-3) or of an object index, in collection order;
    // an instance id's instance when it exists and is usable.
    void (*collect)(int32_t target, std::vector<CInstance*>* out) = nullptr;
    CInstance* (*findInstance)(int32_t id) = nullptr;
    // Scripts by index (null when absent) and their names.
    CCode* (*scriptCode)(int32_t index) = nullptr;
    bool (*scriptExists)(int32_t index) = nullptr;
    const char* (*scriptName)(int32_t index) = nullptr;
    // Extension functions by id; false when there is none.
    bool (*extensionCall)(int32_t id, int argc, RValue* args, RValue* result) = nullptr;
    // The data file's string table.
    int (*stringCount)() = nullptr;
    const char* (*stringText)(int index) = nullptr;  // null for an empty entry
    // The window message pump, run on every 4,096th branch.
    void (*processMessages)() = nullptr;
    // The remote debugger.
    bool (*debuggerConnected)() = nullptr;
    void (*debuggerWaitWhilePaused)() = nullptr;
    void (*debuggerTick)() = nullptr;
    // When the link last ticked or waited (microseconds): a script ticks it
    // only when the frame loop has not done so for half a second.
    int64_t (*debuggerLastTick)() = nullptr;
    // "Stack overflow..." with the code's name as its text.
    void (*stackOverflow)(const char* codeName) = nullptr;
    // The script-object runtime. Push and pop of the object targets -9 to
    // -13 (the object, and the key of -10, as taken off the stack; index
    // is flat or 0x80000000): reads answer whether they found the variable.
    bool (*objectRead)(VMFrame* f, int32_t target, int32_t id, int32_t index, RValue* object, RValue* key,
                       RValue* out) = nullptr;
    bool (*objectWrite)(VMFrame* f, int32_t target, int32_t id, int32_t index, RValue* object, RValue* key,
                        RValue* value) = nullptr;
    // The plain loop's -9 read and write on an object value (kind object)
    // when no getter or setter runs and the write finds a set, writable
    // slot: as objectRead and objectWrite do (the write releases the value;
    // the read writes its answer over `out`, which holds nothing); false,
    // with nothing changed, for every other case.
    bool (*readNamed)(const RValue* object, int32_t id, RValue* out) = nullptr;
    bool (*writeNamed)(const RValue* object, int32_t id, RValue* value) = nullptr;
    // The plain loop's o.x = o.x op k (a -9 read, arithmetic with a constant,
    // a -9 write of the same object value and id): the slot both accesses
    // reach when the read answers the number it holds and the write stores
    // into it in place (the caller writes a real there, flags kept), with
    // both accesses done but the store; null, with nothing changed, for
    // every other case.
    RValue* (*namedNumber)(const RValue* object, int32_t id) = nullptr;
    // The plain loop's -11 read of variable id along the scope chain from the
    // global object where no getter runs: as objectRead answers; false, with
    // nothing changed, for a getter or a variable none holds.
    bool (*readScope)(int32_t id, RValue* out) = nullptr;
    // pop's declare form on the locals' scope (-12): local `id` of the
    // locals object becomes undefined (slot 0, the arguments object, stays).
    void (*declareLocal)(ZZObjectBase* locals, int32_t id) = nullptr;
    // pop's delete form: the outcome (a bool value) of deleting the variable.
    void (*objectDelete)(VMFrame* f, int32_t target, int32_t id, RValue* object, RValue* key, RValue* out) = nullptr;
    // callv: the callee, the this value and the arguments at sp.
    uint8_t* (*callValue)(uint32_t word, uint8_t* sp, VMFrame* f) = nullptr;
    // Throws an error object of the class (0 TypeError, 1 ReferenceError).
    void (*throwError)(int errorClass, const char* message) = nullptr;
    // The collection a safe point runs once VM_RequestSafePoint asked for one.
    void (*safePoint)() = nullptr;
};
extern VMHooks g_VMHooks;
inline VMHooks& VM_Hooks() { return g_VMHooks; }
