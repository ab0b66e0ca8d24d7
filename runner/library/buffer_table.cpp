/*
 * Owns the buffers and finds them by index. Creating and adopting both ask for a free slot and
 * then fill it; deleting empties the slot and raises its generation, which is how a BufferRef
 * notices the change. The shared g_firstFree keeps the search for an empty slot from starting at
 * 0.
 */
#include "runner/library/buffer_table.h"

#include <vector>

#include "runner/core/error_report.h"
#include "runner/library/buffer.h"

namespace {

struct Slot {
    IBuffer* buffer = nullptr;
    uint32_t generation = 0;
};

std::vector<Slot> g_slots;
size_t g_firstFree = 0;  // every slot below it holds a buffer

}  // namespace

IBuffer* Buffer_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_slots.size()) return nullptr;
    return g_slots[size_t(index)].buffer;
}

// Finds a slot without reserving it: until the caller stores a buffer there, a second call returns
// the same index.
int32_t Buffer_FindFreeSlot() {
    for (size_t i = g_firstFree; i < g_slots.size(); ++i) {
        if (!g_slots[i].buffer) {
            g_firstFree = i;
            return int32_t(i);
        }
    }
    // A full table of 32 becomes 64 and index 32 is returned. The resize may move the slots, so no
    // Slot reference may be held across this call.
    const size_t first = g_slots.size();
    g_firstFree = first;
    g_slots.resize(first == 0 ? 32 : first * 2);
    return int32_t(first);
}

int32_t Buffer_Adopt(IBuffer* buffer) {
    const int32_t index = Buffer_FindFreeSlot();
    g_slots[size_t(index)].buffer = buffer;
    return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    const int32_t index = Buffer_FindFreeSlot();
    switch (kind) {
        case BUFFER_FIXED:
        case BUFFER_GROW:
        case BUFFER_WRAP:
        case BUFFER_VBUFFER: g_slots[size_t(index)].buffer = new Buffer_Standard(size, kind, alignment); break;
        case BUFFER_FAST: g_slots[size_t(index)].buffer = new Buffer_Fast(size, alignment); break;
        default:
            Error_Runtime(
                "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
            return -1;
    }
    return index;
}

int32_t Buffer_CreateFromMemory(void* block, int32_t size, bool owns) {
    return Buffer_Adopt(IBuffer::IBufferFromMemory(block, size, BUFFER_FIXED, 1, owns));
}

void Buffer_Delete(int32_t index) {
    if (index < 0 || size_t(index) >= g_slots.size() || !g_slots[size_t(index)].buffer) return;
    Slot& slot = g_slots[size_t(index)];
    IBuffer* buffer = slot.buffer;
    // The slot is emptied before the buffer is destroyed, so a lookup of this index during
    // destruction gives null.
    slot.buffer = nullptr;
    ++slot.generation;
    // Deleting index 3 while the hint is 10 brings the hint back to 3; otherwise the search would
    // pass over that slot.
    if (size_t(index) < g_firstFree) g_firstFree = size_t(index);
    delete buffer;
}

int32_t Buffer_WriteByIndex(int32_t index, int32_t type, RValue* value) {
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Error_ReportScript("Illegal Buffer Index", false);
        return -1;
    }
    return buffer->Write(type, value);
}

int32_t Buffer_TableLength() { return int32_t(g_slots.size()); }

BufferRef Buffer_Ref(int32_t index) {
    // An empty slot gives the default reference, whose index -1 resolves to null.
    if (!Buffer_Get(index)) return {};
    return {index, g_slots[size_t(index)].generation};
}

IBuffer* Buffer_Resolve(BufferRef ref) {
    IBuffer* buffer = Buffer_Get(ref.index);
    return buffer && g_slots[size_t(ref.index)].generation == ref.generation ? buffer : nullptr;
}

void Buffer_DeleteAll() {
    for (size_t i = 0; i < g_slots.size(); ++i) Buffer_Delete(int32_t(i));
    g_slots.clear();
    g_firstFree = 0;
}
