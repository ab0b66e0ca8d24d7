// Script vertex buffers: the table, growing, freezing, submitting and the
// device release.
#include "runner/graphics/vertex_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gpu/gpu_device.h"
#include "runner/core/memory_budget.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/primitives_3d.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/vertex_format.h"

namespace {

// A block grown in place where the allocator can (no copy, no new pages
// for the bytes it had); the grown part is zeroed.
bool Resize(VertexBuffer* b, uint64_t capacity) {
    // The budget is asked about the added bytes alone. On a refusal here or a failed realloc the
    // old block and its capacity stay valid.
    if (capacity > b->capacity && !MemoryBudget::Allow(capacity - b->capacity)) return false;
    // At least one byte is asked for, as realloc with size 0 may free the block and return null,
    // which would look like a failure.
    void* p = std::realloc(b->data, size_t(std::max<uint64_t>(capacity, 1)));
    if (!p) return false;
    b->data = static_cast<uint8_t*>(p);
    if (capacity > b->capacity) std::memset(b->data + b->capacity, 0, size_t(capacity - b->capacity));
    b->capacity = uint32_t(capacity);
    return true;
}

// Grows the block to hold `needed` bytes: by half again plus a stride, as
// often as it takes. False when that cannot be held.
bool Grow(VertexBuffer* b, uint64_t needed, uint32_t stride) {
    if (needed <= b->capacity) return true;
    if (needed > kVertexBufferMaxBytes) return false;
    // From 256 bytes with stride 24, a need of 700 goes through 408 and 636 to 978. The added
    // stride, at least 1, is what gets a block of capacity 0 growing.
    uint64_t capacity = b->capacity;
    while (capacity < needed) capacity = capacity + capacity / 2 + std::max<uint32_t>(stride, 1);
    // Cutting to the maximum still leaves enough, because a need above it was refused earlier.
    return Resize(b, std::min<uint64_t>(capacity, kVertexBufferMaxBytes));
}

}  // namespace

// The position in this table is the index scripts hold. The table owns its buffers; a null slot is
// free and may be given out again.
std::vector<VertexBuffer*> g_VertexBuffers;

VertexBuffer::~VertexBuffer() {
    // The block comes from realloc, so it goes back through free and not delete.
    std::free(data);
    if (device) {
        GR_Batch_ReleaseBuffer(device);
        delete device;
    }
}

int32_t VertexBuffer_Create(uint64_t capacity) {
    if (capacity > kVertexBufferMaxBytes) return -1;
    auto* b = new VertexBuffer;
    if (!Resize(b, capacity)) {
        delete b;
        return -1;
    }
    auto empty = std::find(g_VertexBuffers.begin(), g_VertexBuffers.end(), nullptr);
    if (empty == g_VertexBuffers.end()) {
        const size_t old = g_VertexBuffers.size();
        // The table doubles when full: with 32 buffers in use it grows to 64 and the new one gets
        // index 32. The iterator is computed again because the resize invalidates it.
        g_VertexBuffers.resize(old ? old * 2 : 32, nullptr);
        empty = g_VertexBuffers.begin() + ptrdiff_t(old);
    }
    *empty = b;
    return int32_t(empty - g_VertexBuffers.begin());
}

bool VertexBuffer_Reserve(VertexBuffer* b) {
    // Without a writing format there is no vertex to make room for, which counts as success.
    if (!b->writing) return true;
    const uint32_t stride = b->writing->stride;
    return Grow(b, uint64_t(b->writePosition) + stride, stride);
}

// Unchecked writers: room for `size` more bytes at the write position.
bool VertexBuffer_ReserveBytes(VertexBuffer* b, uint32_t size) {
    return Grow(b, uint64_t(b->writePosition) + size, b->writing ? b->writing->stride : 0);
}

// Copies the finished vertices into a device buffer of exactly their count. Also called by
// VertexBuffer_Submit to rebuild that buffer after a device release, which works because the bytes
// in data are kept.
bool VertexBuffer_Freeze(VertexBuffer* b) {
    VertexFormat* f = b->finished;
    if (!f || b->writing || b->vertexCount < 1 || f->stride == 0) return false;
    const uint64_t bytes = uint64_t(uint32_t(b->vertexCount)) * f->stride;
    if (bytes > kVertexBufferMaxBytes) return false;
    auto* vb = new CDynamicVB;
    // The new buffer is made before the old one is given up, so a failure leaves the vertex buffer
    // as it was.
    if (!vb->Init(uint32_t(f->id), uint32_t(b->vertexCount), 0)) {
        GR_Batch_ReleaseBuffer(vb);
        delete vb;
        return false;
    }
    if (b->device) {
        GR_Batch_ReleaseBuffer(b->device);
        delete b->device;
    }
    b->device = vb;
    // Copies no more than was written, even if vertexCount stands for more bytes than that.
    GR_VB_Update(vb, b->data, std::min<uint32_t>(b->writePosition, uint32_t(bytes)));
    b->frozen = true;
    return true;
}

void VertexBuffer_Submit(VertexBuffer* b, int32_t kind, int64_t texture) {
    VertexFormat* f = b->finished;
    if (!f || f->stride == 0 || b->vertexCount < 1) return;
    const TextureRecord* record = GR_3D_TextureRecordOf(texture);
    const uint32_t count = uint32_t(b->vertexCount), stride = f->stride;
    if (b->frozen) {
        // Frozen without a device buffer means the device buffers were released since; it is made
        // again here on first use.
        if (!b->device && !VertexBuffer_Freeze(b)) return;
        GR_VB_Submit(kind, count, record, b->device);
        return;
    }
    // The bytes written; vertices the unchecked writers counted past them are zeros.
    const uint64_t have = std::min<uint64_t>(b->writePosition, b->capacity);
    // Copies n vertices starting at vertex first and zeroes what was never written. With stride
    // 24, 48 bytes written and 3 vertices asked for, 48 bytes are copied and 24 zeroed.
    auto fill = [&](uint8_t* out, uint64_t first, uint32_t n) {
        const uint64_t from = first * stride, bytes = uint64_t(n) * stride;
        const uint64_t copy = from < have ? std::min(bytes, have - from) : 0;
        if (copy) std::memcpy(out, b->data + from, size_t(copy));
        if (copy < bytes) std::memset(out + copy, 0, size_t(bytes - copy));
    };
    if (uint64_t(stride) * count < GR_VB_GetMaxBytes() && count < GR_Batch_GetCapacity()) {
        // The format id is passed as the vertex size; the batch looks up the real stride from it.
        fill(static_cast<uint8_t*>(GR_Batch_Alloc(kind, record, uint32_t(f->id), count)), 0, count);
        return;
    }
    // Vertices per primitive for the kinds that can be cut between primitives.
    const uint32_t unit = kind == 1 ? 1 : kind == 2 ? 2 : kind == 4 ? 3 : 0;
    if (unit == 0) return;  // a long strip or fan is not cut
    uint32_t per = std::min<uint32_t>(GR_VB_GetMaxBytes() / stride, GR_Batch_GetCapacity());
    // Rounded down so that no primitive is split between two parts. With stride 36 the limit is
    // 65536 vertices, which becomes 65535 for triangles.
    per -= per % unit;
    if (per == 0) return;
    for (uint64_t first = 0; first < count;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(count - first, per));
        fill(static_cast<uint8_t*>(GR_Batch_Alloc(kind, record, uint32_t(f->id), n)), first, n);
        first += n;
    }
}

void VertexBuffer_Delete(int32_t index) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b) return;
    // The slot is emptied, not removed, so the indices of the other buffers stay the same.
    g_VertexBuffers[size_t(index)] = nullptr;
    delete b;
}

void VertexBuffer_DeleteAll() {
    for (VertexBuffer*& b : g_VertexBuffers) {
        delete b;
        b = nullptr;
    }
    // Clearing the table also makes new buffers start again from index 0.
    g_VertexBuffers.clear();
}

void VertexBuffer_ForgetFormat(const VertexFormat* format) {
    for (VertexBuffer* b : g_VertexBuffers) {
        if (!b) continue;
        // A vertex begun in this format is abandoned along with its progress; the next begin
        // starts afresh.
        if (b->writing == format) {
            b->writing = nullptr;
            b->writtenMask = 0;
            b->elementCounter = 0;
        }
        if (b->finished == format) {
            // With no finished format, VertexBuffer_Submit returns before it draws.
            b->finished = nullptr;
            // A frozen buffer without a format can never be drawn again.
            if (b->device) {
                GR_Batch_ReleaseBuffer(b->device);
                delete b->device;
                b->device = nullptr;
            }
        }
    }
}

// The frozen flag and the bytes stay, so the next submit of each buffer builds its device buffer
// again. Buffers that were never frozen have none and are skipped.
void VertexBuffer_ReleaseDeviceBuffers() {
    for (VertexBuffer* b : g_VertexBuffers) {
        if (!b || !b->device) continue;
        GR_Batch_ReleaseBuffer(b->device);
        delete b->device;
        b->device = nullptr;
    }
}
