/*
 * Keeps string records in a growing table and hands out one-based positions as handles, reusing
 * the most recently freed handle before the table grows; release goes through take, and copy adds
 * a reference before making a second handle.
 */
#include "runner/vm/string_handles.h"

#include <vector>

#include "runner/core/value.h"

namespace {

std::vector<RefCountedString*> g_slots;
std::vector<uint32_t> g_free;
int g_live = 0;

}  // namespace

uint32_t VM_StringHandleNew(RefCountedString* record) {
    if (!record) return 0;
    uint32_t h;
    if (!g_free.empty()) {
        h = g_free.back();
        g_free.pop_back();
    } else {
        g_slots.push_back(nullptr);
        h = uint32_t(g_slots.size());
    }
    g_slots[h - 1] = record;
    ++g_live;
    return h;
}

RefCountedString* VM_StringHandleGet(uint32_t handle) {
    return handle > 0 && handle <= g_slots.size() ? g_slots[handle - 1] : nullptr;
}

RefCountedString* VM_StringHandleTake(uint32_t handle) {
    RefCountedString* record = VM_StringHandleGet(handle);
    if (!record) return nullptr;
    // Clearing the slot before listing the handle makes a repeated take find null, so a free
    // handle is not listed twice.
    g_slots[handle - 1] = nullptr;
    g_free.push_back(handle);
    --g_live;
    return record;
}

void VM_StringHandleRelease(uint32_t handle) {
    if (RefCountedString* record = VM_StringHandleTake(handle)) record->Release();
}

uint32_t VM_StringHandleCopy(uint32_t handle) {
    RefCountedString* record = VM_StringHandleGet(handle);
    if (!record) return 0;
    ++record->m_refCount;
    return VM_StringHandleNew(record);
}

int VM_StringHandlesLive() { return g_live; }
