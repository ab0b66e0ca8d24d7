// Array objects and their element store.
//
// Invariant: an Array object's slot 1 holds its element store, a script
// object whose flat slots 0 .. count - 1 are the elements (the count is the
// array's length) and whose capacity is the number of slots allocated; every
// slot from the count to the capacity is unset, and an unset slot below the
// count is a hole. The slot array is never larger than the memory manager's
// largest block.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/memory_manager.h"
#include "runner/core/variable_list.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

constexpr uint64_t kMaxSlots = MemoryManager::kLargestBlock / sizeof(RValue);

// Slots first .. last - 1 of the flat array made unset (no reference held).
void Unset(ZZObjectBase* store, uint64_t first, uint64_t last) {
    for (uint64_t i = first; i < last; ++i) store->FlatSlot(int(i)) = JS_Unset();
}

int64_t Capacity(const ZZObjectBase* store) { return store->m_slots ? store->m_capacity : 0; }

// Reallocates the slot array to hold `capacity` slots (the new ones unset);
// false after the RangeError when the memory manager would refuse it.
bool Reserve(ZZObjectBase* store, uint64_t capacity) {
    if (capacity > kMaxSlots) {
        JS_ThrowRangeError("Unable to resize array");
        return false;
    }
    const uint64_t old = uint64_t(Capacity(store));
    if (capacity == 0) {
        QB_FREE(store->m_slots);
        store->m_slots = nullptr;
    } else {
        store->m_slots = static_cast<RValue*>(QB_REALLOC(store->m_slots, size_t(capacity) * sizeof(RValue)));
        if (capacity > old) Unset(store, old, capacity);
    }
    store->m_capacity = int32_t(capacity);
    return true;
}

ZZObjectBase* NewStore(int32_t count) {
    if (count < 0) count = 0;
    ZZObjectBase* store = ZZObjectBase::Alloc(count, VALUE_UNSET, true);
    store->m_pOuter = nullptr;
    // A pooled object may bring a longer array than asked for.
    if (store->m_slots) Unset(store, uint64_t(count), uint64_t(store->m_capacity));
    return store;
}

// The element store of an Array object.
ZZObjectBase* StoreOf(ZZObjectBase* o) { return o && JS_HasClass(o, "Array") ? JS_ElementStore(o) : nullptr; }

// Writes the value under the name as a named property, as it stands.
void PutNamed(ZZObjectBase* o, const char* name, const RValue* value) {
    RValue copy = JS_Unset();
    RValue_Assign(&copy, value);
    RValue& slot = o->FindOrAllocValue(name);
    RValue_Free(&slot);
    slot = copy;
}

// An element write by index; false when it did not reach the store.
bool SetElement(ZZObjectBase* o, double index, const RValue* value) {
    ZZObjectBase* store = StoreOf(o);
    if (!store || !(index >= 0) || index != std::floor(index) || index > double(kArrayIndexLimit)) return false;
    return JS_ArrayStore_Set(store, uint64_t(index), value);
}

void PutElementOrNamed(ZZObjectBase* o, uint32_t index, const char* name, const RValue* value) {
    if (!SetElement(o, index, value)) PutNamed(o, name, value);
}

}  // namespace

bool JS_ArrayStore_Set(ZZObjectBase* store, uint64_t index, const RValue* value) {
    // The value may be an element of this store, which growth moves.
    RValue copy = JS_Unset();
    RValue_Assign(&copy, value);
    const uint64_t capacity = uint64_t(Capacity(store));
    if (index >= capacity) {
        uint64_t grown = capacity * 3 / 2;
        if (grown <= index) grown = index + 1;
        // Growth stops at the limit, so that an index below it still fits.
        if (grown > kMaxSlots && index < kMaxSlots) grown = kMaxSlots;
        if (!Reserve(store, grown)) {
            RValue_Free(&copy);
            return false;
        }
    }
    const uint64_t length = uint64_t(store->m_numSlots);
    if (index >= length) {
        for (uint64_t i = length; i < index; ++i) store->FlatSlot(int(i)) = JS_Undefined();
        store->m_numSlots = int32_t(index + 1);
    }
    RValue& slot = store->FlatSlot(int(index));
    RValue_Free(&slot);
    slot = copy;
    return true;
}

void JS_Array_New(RValue* result, int32_t count) {
    JS_Runtime& r = JS_Holders();
    RValue made = JS_Unset();
    ZZObjectBase* a = RValue_NewObject(&made);
    if (!a) return;
    made.flags = 0;
    JS_SetPrototype(a, r.arrayPrototype);
    a->AddString("[[Class]]", "Array", 0);
    a->AddBool("[[Extensible]]", true, 0);
    a->AddPtr("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Array_GetOwnProperty), 0);
    a->AddPtr("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_Array_DefineOwnProperty), 0);
    if (!r.arrayLength) r.arrayLength = JS_NewNativeAccessor(JS_Array_GetLength, JS_Array_SetLength);
    a->AddObject("length", r.arrayLength, JS_WRITABLE | JS_CONFIGURABLE);
    RValue prototype = JS_Unset();
    JS_NewPlainObject(&prototype);
    prototype.pObj->AddObject("constructor", a, JS_WRITABLE | JS_CONFIGURABLE);
    JS_SetObject(&a->GetSlotRef(0), prototype.pObj);
    JS_SetObject(&a->GetSlotRef(1), NewStore(count));
    RValue_Free(result);
    *result = made;
}

void JS_ArraySetElement(RValue* array, RValue* index, RValue* value) {
    if (!JS_IsObject(array)) return;
    ZZObjectBase* o = array->pObj;
    if (JS_Kind(index) == VALUE_REAL && SetElement(o, index->val, value)) return;
    RValue key = JS_Unset();
    if (F_JS_ToString(&key, index) == 0 && RValue_GetStringText(&key)) PutNamed(o, RValue_GetStringText(&key), value);
    RValue_Free(&key);
}

void JS_Array_PutByName(ZZObjectBase* o, RValue* value, const char* name) {
    uint32_t index;
    if (JS_ArrayIndexName(name, &index)) {
        PutElementOrNamed(o, index, name, value);
        return;
    }
    JS_DefineOwnProperty(o, name, value, false);
}

void JS_Array_GetOwnProperty(ZZObjectBase* o, RValue* out, const char* name) {
    uint32_t index;
    if (!JS_ArrayIndexName(name, &index)) {
        JS_DefaultGetOwnProperty(o, out, name);
        return;
    }
    RValue array = JS_Unset(), key = JS_Unset();
    JS_SetObject(&array, o);
    RValue_SetReal(&key, index);
    JS_ArrayGetElement(&array, &key, out);
}

namespace {

// A definition's value with its attribute word into the element the name gives.
void StoreElement(ZZObjectBase* o, const char* name, const RValue* value, uint32_t attributes) {
    uint32_t index = 0;
    JS_ArrayIndexName(name, &index);
    RValue copy = JS_Unset();
    RValue_Assign(&copy, value);
    copy.flags = attributes;
    PutElementOrNamed(o, index, name, &copy);
    RValue_Free(&copy);
}

}  // namespace

// An element refuses what a property with its attribute word refuses: a
// sealed or frozen element keeps its value (an equal one is taken), and an
// array no longer extensible takes no new element.
int JS_Array_DefineOwnProperty(ZZObjectBase* o, const char* name, RValue* descriptor, bool throwFlag) {
    uint32_t index;
    if (!JS_ArrayIndexName(name, &index)) return JS_DefaultDefineOwnProperty(o, name, descriptor, throwFlag);
    RValue current = JS_Unset();
    ZZObjectBase* store = StoreOf(o);
    if (store && index < uint32_t(store->m_numSlots)) RValue_Assign(&current, &store->FlatSlot(int(index)));
    const int answer = JS_DefineOver(o, name, &current, descriptor, throwFlag, StoreElement);
    RValue_Free(&current);
    return answer;
}

void JS_Array_GetLength(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    ZZObjectBase* store = StoreOf(JS_AsObject(self));
    RValue_SetReal(result, store ? double(uint32_t(store->m_numSlots)) : 0.0);
}

bool JS_ArrayStore_SetLength(ZZObjectBase* store, uint64_t n, bool holes) {
    const uint64_t length = uint64_t(store->m_numSlots);
    if (n < length) {
        for (uint64_t i = n; i < length; ++i) RValue_Free(&store->FlatSlot(int(i)));
        Unset(store, n, length);
        store->m_numSlots = int32_t(n);
        return Reserve(store, n);
    }
    // The store's own limit holds here too: a length past it is refused
    // before anything is allocated.
    if (n > length && !Reserve(store, n)) return false;
    if (!holes) {
        for (uint64_t i = length; i < n; ++i) store->FlatSlot(int(i)) = JS_Undefined();
    }
    store->m_numSlots = int32_t(n);
    return true;
}

void JS_Array_SetLength(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue undefined = JS_Undefined();
    uint32_t n = ZZGU32(argc > 0 ? args : &undefined, 0);
    ZZObjectBase* o = JS_AsObject(self);
    ZZObjectBase* store = StoreOf(o);
    if (!store) return;
    // A frozen array keeps its length; a shorter one keeps every element
    // that cannot be deleted (undefined ones count as absent), and all
    // before it.
    const RValue* length = JS_FindOwnNode(o, "length");
    if (length && !(length->flags & JS_WRITABLE)) return;
    for (uint32_t i = uint32_t(store->m_numSlots); i > n; --i) {
        const RValue& element = store->FlatSlot(int(i - 1));
        const uint32_t kind = JS_Kind(&element);
        if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED && !(element.flags & JS_CONFIGURABLE)) n = i;
    }
    JS_ArrayStore_SetLength(store, n, false);
}
