// Script vertex buffers: vertex bytes written element by element in a vertex
// format, submitted through the batch or frozen into a device buffer.
//
// Invariant: `data` holds `capacity` bytes and write position <= capacity;
// a buffer's writing and finished formats are live formats of the format
// table or none (deleting a format clears it here first); a frozen buffer has
// a finished format, keeps its bytes (so a device release can be undone) and
// has no writing format.
#pragma once

#include <cstdint>
#include <vector>

struct CDynamicVB;
struct VertexFormat;

struct VertexBuffer {
    uint8_t* data = nullptr;  // malloc'd: grown with realloc
    uint32_t capacity = 0;
    uint32_t writePosition = 0;
    uint32_t elementCounter = 0;
    uint32_t elementCount = 0;
    uint32_t writtenMask = 0;
    int32_t vertexCount = 0;
    bool frozen = false;
    VertexFormat* writing = nullptr;
    VertexFormat* finished = nullptr;
    CDynamicVB* device = nullptr;
    VertexBuffer() = default;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    ~VertexBuffer();
};

constexpr uint32_t kVertexBufferMaxBytes = 0x7FFFFFFF;

// The new buffer's index, or -1 when the size cannot be held.
int32_t VertexBuffer_Create(uint64_t capacity);
extern std::vector<VertexBuffer*> g_VertexBuffers;
// Null for an index outside the table or an empty slot.
inline VertexBuffer* VertexBuffer_Get(int32_t index) {
    return uint32_t(index) < g_VertexBuffers.size() ? g_VertexBuffers[uint32_t(index)] : nullptr;
}
// Room for one more vertex of the writing format; false when it cannot grow.
bool VertexBuffer_Reserve(VertexBuffer* buffer);
// False when refused (no finished format, nothing to hold, or the device refused).
bool VertexBuffer_Freeze(VertexBuffer* buffer);
// Draws the finished contents as a primitive kind with a texture value.
void VertexBuffer_Submit(VertexBuffer* buffer, int32_t kind, int64_t texture);
void VertexBuffer_Delete(int32_t index);
void VertexBuffer_DeleteAll();
// A format is going: no buffer may keep it.
void VertexBuffer_ForgetFormat(const VertexFormat* format);
