// The buffer table: scripts and the runner name buffers by index.
//
// Invariant: a slot holds one live buffer or null; a new buffer takes the
// lowest empty slot; the table only grows (0, 32, then doubling) and is never
// compacted. Each slot's generation changes whenever its buffer is deleted,
// so a BufferRef taken earlier no longer resolves once the index is reused.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

class IBuffer;

// A buffer held across frames: its index and the slot's generation then.
struct BufferRef {
    int32_t index = -1;
    uint32_t generation = 0;
};

// Null for a negative index, one beyond the table or an empty slot.
IBuffer* Buffer_Get(int32_t index);
int32_t Buffer_FindFreeSlot();
// Kinds 0..4; any other kind is fatal and leaves the slot empty (result -1).
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed buffer of alignment 1 over a memory-manager block.
int32_t Buffer_CreateFromMemory(void* block, int32_t size, bool owns);
// Puts a buffer made elsewhere into the lowest empty slot.
int32_t Buffer_Adopt(IBuffer* buffer);
void Buffer_Delete(int32_t index);
// The buffer's Write, or "Illegal Buffer Index" and -1.
int32_t Buffer_WriteByIndex(int32_t index, int32_t type, RValue* value);
int32_t Buffer_TableLength();

BufferRef Buffer_Ref(int32_t index);
// The buffer the reference was taken on, or null when it was deleted since.
IBuffer* Buffer_Resolve(BufferRef ref);

// Deletes every buffer and empties the table (shut-down and tests).
void Buffer_DeleteAll();
