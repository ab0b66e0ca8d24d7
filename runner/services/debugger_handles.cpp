/*
 * Turns code objects, arrays and script objects into 64-bit numbers for the debugger and back into
 * pointers. Code and script object handles are computed from an index and need no stored state,
 * while arrays have no index and go through a registry fed by the array life hooks.
 * Debug_StartArrayRegistry must run before an array is made for that array to have a handle. Tag
 * bits and the position of the index keep the three kinds of handle apart.
 */
#include "runner/services/debugger_handles.h"

#include <mutex>
#include <unordered_map>

#include "runner/core/array.h"
#include "runner/core/code.h"
#include "runner/object/object_base.h"

namespace {

// Arrays may be made and freed on any thread that runs script values.
struct ArrayRegistry {
    std::mutex lock;
    // The two maps mirror each other and are changed together under the lock; an entry in just one
    // would leave a handle pointing at a freed array.
    std::unordered_map<const RefCountedArray*, uint64_t> handles;
    std::unordered_map<uint64_t, RefCountedArray*> arrays;
    // Counts up and is not reset when the registry stops, so a new array at a reused address gets
    // a new handle and an old handle does not come to mean it.
    uint64_t next = 1;
};

ArrayRegistry& Registry() {
    static auto* r = new ArrayRegistry();  // never destroyed: arrays go at exit too
    return *r;
}

void ArrayMade(RefCountedArray* array) {
    ArrayRegistry& r = Registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    const uint64_t handle = kDebugArrayTag | r.next++;
    r.handles[array] = handle;
    r.arrays[handle] = array;
}

void ArrayFreed(RefCountedArray* array) {
    ArrayRegistry& r = Registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.handles.find(array);
    // Arrays made before the registry started are freed through this hook too and are simply not
    // found.
    if (it == r.handles.end()) return;
    r.arrays.erase(it->second);
    r.handles.erase(it);
}

}  // namespace

uint64_t Debug_CodeHandle(const CCode* code) {
    if (!code || code->m_index < 0) return 0;
    // One is added so that index 0 does not give 0, the value for no code: index 0 becomes
    // 0x100000000.
    return uint64_t(uint32_t(code->m_index) + 1u) << 32;
}

CCode* Debug_CodeOfHandle(uint64_t handle, int32_t* offset) {
    const uint64_t high = handle >> 32;
    if (high == 0 || high > uint64_t(INT32_MAX)) return nullptr;
    const int32_t index = int32_t(high - 1);
    const uint32_t low = uint32_t(handle);
    // A low half too large for a signed offset becomes -1, which the breakpoint check refuses.
    if (offset) *offset = low > uint32_t(INT32_MAX) ? -1 : int32_t(low);
    for (CCode* c = CodeObjectList_Head(); c; c = c->m_next) {
        if (c->m_index == index && c->m_code && c->m_code->m_words && c->m_code->m_size > 0) return c;
    }
    return nullptr;
}

void Debug_StartArrayRegistry() {
    g_ArrayLifeHooks.made = ArrayMade;
    g_ArrayLifeHooks.freed = ArrayFreed;
}

void Debug_StopArrayRegistry() {
    // The hooks go first, so arrays made from here on are no longer entered into the maps cleared
    // below.
    g_ArrayLifeHooks = ArrayLifeHooks();
    ArrayRegistry& r = Registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.handles.clear();
    r.arrays.clear();
}

uint64_t Debug_ArrayHandle(const RefCountedArray* array) {
    if (!array) return 0;
    ArrayRegistry& r = Registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.handles.find(array);
    return it == r.handles.end() ? 0 : it->second;
}

RefCountedArray* Debug_ArrayOfHandle(uint64_t handle) {
    if ((handle & kDebugArrayTag) == 0) return nullptr;
    ArrayRegistry& r = Registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.arrays.find(handle);
    return it == r.arrays.end() ? nullptr : it->second;
}

uint64_t Debug_ObjectHandle(const ZZObjectBase* object) {
    if (!object || object->m_tableIndex < 0) return 0;
    return kDebugObjectTag | (uint64_t(uint32_t(object->m_tableIndex)) + 1u);
}

ZZObjectBase* Debug_ObjectOfHandle(uint64_t handle) {
    // The whole high half must equal the tag, so a code or array handle is not taken for a place
    // in this table.
    if ((handle & ~uint64_t(0xFFFFFFFFu)) != kDebugObjectTag) return nullptr;
    const uint64_t place = handle & 0xFFFFFFFFu;
    const ScriptObjectTableData& table = ScriptObjectTable();
    // Places run from 1 to the capacity, one above the table index. An empty place in that range
    // gives null.
    if (place == 0 || place > uint64_t(table.capacity) || !table.items) return nullptr;
    return table.items[place - 1];
}
