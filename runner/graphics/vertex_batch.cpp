// The vertex batch and its pooled vertex buffers.
#include "runner/graphics/vertex_batch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/profile_markers.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/vertex_format.h"

// Gathers drawn vertices into one open batch and turns each finished batch into a device draw.
// GR_Batch_Alloc either extends the open batch or calls GraphicsFlush, which draws it through
// GR_D3D_DrawBatch, and then opens a new one in client memory, the ring buffer or a pooled buffer.
// All of this works on the single g_Batch, whose method decides how counts and offsets are read.
// GR_VB_Submit draws a buffer of its own and flushes first to keep the draw order. Once a frame is
// drawn, GR_VB_UnlockAll rewinds the pooled buffers and advances the frame number on which their
// reuse depends.
GR_BatchState g_Batch;

namespace {

// The texture value after a flush: no record has this address.
const char kNoTextureTag = 0;
// Null cannot serve as this marker, because a request without a texture would compare equal to it.
const TextureRecord* NoTexture() { return reinterpret_cast<const TextureRecord*>(&kNoTextureTag); }

// Where the vertices of a request go when no buffer can take them: written,
// never drawn.
uint8_t* Scratch(size_t bytes) {
    // The block grows and is never shrunk here, and every user shares it: a returned pointer holds
    // until the next call that needs more, and its contents until the next use.
    static std::vector<uint8_t> scratch;
    if (scratch.size() < bytes) scratch.resize(bytes);
    return scratch.data();
}

// The size argument doubles as a format. 16 is a position (12) and a colour (4), 24 adds one
// texture coordinate pair (8), 36 adds a normal (12); any other value is taken as a format id and
// passed through.
uint32_t FormatOfSize(uint32_t vertexSize) {
    switch (vertexSize) {
        case 16: return kGpuFvfXyz | kGpuFvfDiffuse;
        case 24: return kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1;
        case 36: return kGpuFvfXyz | kGpuFvfNormal | kGpuFvfDiffuse | kGpuFvfTex1;
        default: return vertexSize;
    }
}

// Primitive type and count for n vertices of a kind.
uint32_t Primitives(int kind, uint32_t n, uint32_t* type) {
    *type = uint32_t(kind);
    switch (kind) {
        // Incomplete primitives fall away in the division: 7 vertices of kind 4 give 2 triangles
        // and the last vertex is not drawn.
        case 2: return n / 2;
        case 3: return n >= 1 ? n - 1 : 0;
        case 4: return n / 3;
        // Each vertex after the first two adds a triangle, so 5 vertices give 3. The test keeps
        // the unsigned subtraction from wrapping for 0 or 1.
        case 5: case 6: return n >= 2 ? n - 2 : 0;
        case 1: return n;
        // Counted in triangles, not quads: 10 vertices are 2 whole quads, so 4 triangles. The draw
        // code halves this to get the quads back.
        case kBatchQuadList: *type = kGpuTriangleList; return n / 4 * 2;
        default: *type = kGpuPointList; return n;
    }
}

// New buffers go to the tail, and GR_VB_Find searches from the head, so older buffers are tried
// first.
void Append(CDynamicVB* vb) {
    GR_BatchState& b = g_Batch;
    vb->prev = b.tail;
    vb->next = nullptr;
    if (b.tail) b.tail->next = vb;
    else b.head = vb;
    b.tail = vb;
}

void Unlink(CDynamicVB* vb) {
    GR_BatchState& b = g_Batch;
    // Head and tail are compared before they are moved, so unlinking a buffer that is not on the
    // list changes nothing.
    if (vb->prev) vb->prev->next = vb->next;
    else if (b.head == vb) b.head = vb->next;
    if (vb->next) vb->next->prev = vb->prev;
    else if (b.tail == vb) b.tail = vb->prev;
    vb->prev = vb->next = nullptr;
}

void CreationError(uint32_t bytes) {
    Error_Runtime("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total size of %d KB\n",
                  int(bytes), int(g_Batch.buffersCreated), int(g_Batch.bytesCreated / 1024));
}

// A device buffer: dynamic in system memory when asked, else write-only in
// the pool the interface prefers, and write-only in the default pool when
// the first attempt fails. Null after the creation error, and null without
// one when there is no device at all (a run without a window, as tests make
// them): there is nothing to draw on, so the vertices are dropped.
std::unique_ptr<GpuVertexBuffer> MakeBuffer(uint32_t bytes, uint32_t fvf, bool dynamic, bool* madeDynamic) {
    std::unique_ptr<GpuVertexBuffer> vb;
    GpuDevice* d = g_D3D.device.get();
    *madeDynamic = false;
    if (!d) return nullptr;
    // Counted before the attempt, so the totals printed by CreationError include the buffer that
    // failed.
    ++g_Batch.buffersCreated;
    g_Batch.bytesCreated += bytes;
    const GpuPool first = dynamic ? GpuPool::SystemMem : (g_D3D.d3dEx ? GpuPool::Default : GpuPool::Managed);
    if (d->CreateVertexBuffer(bytes, dynamic ? kGpuUsageDynamic : kGpuUsageWriteOnly, fvf, first, &vb) == GpuResult::Ok) {
        *madeDynamic = dynamic;
        return vb;
    }
    // madeDynamic stays false on this path, so Init leaves kVbDynamic clear and Lock does not pass
    // the discard and no-overwrite flags, which are meant for dynamic buffers.
    if (d->CreateVertexBuffer(bytes, kGpuUsageWriteOnly, fvf, GpuPool::Default, &vb) == GpuResult::Ok) return vb;
    CreationError(bytes);
    return nullptr;
}

// The stream layout of a format: its bits, or for a script format no bits
// and the format's declaration.
void SetLayout(GpuDevice* d, uint32_t format) {
    if (!(format & kScriptFormatBit)) return d->SetFVF(format);
    d->SetFVF(0);
    d->SetVertexDeclaration(VertexFormat_Declaration(VertexFormat_Get(format)));
}

// The index list of quad batches, 0 1 2 2 3 0 and so on for as many quads
// as 16-bit indices reach; longer runs are drawn in parts.
constexpr uint32_t kQuadsPerIndexList = 16384;
// The device is kept beside the buffer so that a list made on another device is rebuilt rather
// than reused.
struct QuadIndexList {
    GpuDevice* device = nullptr;
    std::unique_ptr<GpuIndexBuffer> buffer;
};
QuadIndexList g_quadIndices;

GpuIndexBuffer* QuadIndices(GpuDevice* d) {
    QuadIndexList& q = g_quadIndices;
    if (q.device == d && q.buffer) return q.buffer.get();
    q.buffer.reset();
    q.device = nullptr;
    // Six 16-bit indices a quad make 196608 bytes. The last quad starts at vertex 16383 * 4 =
    // 65532 and ends at 65535, the highest 16-bit index.
    const uint32_t bytes = kQuadsPerIndexList * 6 * 2;
    if (d->CreateIndexBuffer(bytes, kGpuUsageWriteOnly, GpuFormat::Index16, GpuPool::Managed, &q.buffer) != GpuResult::Ok) {
        return nullptr;
    }
    void* p = nullptr;
    if (q.buffer->Lock(0, bytes, &p, 0) != GpuResult::Ok) {
        q.buffer.reset();
        return nullptr;
    }
    auto* ix = static_cast<uint16_t*>(p);
    for (uint32_t i = 0; i < kQuadsPerIndexList; ++i, ix += 6) {
        // Quad 2, for example, starts at vertex 8 and gets the indices 8 9 10 10 11 8.
        const uint16_t v = uint16_t(i * 4);
        const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 3), v};
        std::memcpy(ix, quad, sizeof quad);
    }
    q.buffer->Unlock();
    // Recorded last, so a list that failed part way is not taken for a finished one and the next
    // call tries again.
    q.device = d;
    return q.buffer.get();
}

// Quads of the bound stream through the shared index list.
void DrawQuads(GpuDevice* d, uint32_t quads) {
    GpuIndexBuffer* indices = QuadIndices(d);
    if (!indices || d->SetIndices(indices) != GpuResult::Ok) return;
    for (uint32_t first = 0; first < quads; first += kQuadsPerIndexList) {
        const uint32_t n = std::min(kQuadsPerIndexList, quads - first);
        // The base vertex moves the same indices along the stream. For 20000 quads the first call
        // draws 16384, and the second draws the other 3616 as 7232 triangles from vertex 65536.
        d->DrawIndexedPrimitive(kGpuTriangleList, int32_t(first * 4), 0, n * 2);
    }
}

// Client-memory quads as the triangle list they stand for.
void DrawQuadsUP(GpuDevice* d, const uint8_t* vertices, uint32_t quads, uint32_t stride) {
    // Without indices the shared corners must be copied, so four vertices become six. The list is
    // built in the scratch block, apart from the client memory the vertices are read from.
    uint8_t* list = Scratch(size_t(quads) * 6 * stride);
    static const int kCorner[6] = {0, 1, 2, 2, 3, 0};
    for (uint32_t i = 0; i < quads; ++i) {
        for (int k = 0; k < 6; ++k) std::memcpy(list + (size_t(i) * 6 + k) * stride, vertices + (size_t(i) * 4 + kCorner[k]) * stride, stride);
    }
    d->DrawPrimitiveUP(kGpuTriangleList, quads * 2, list, stride);
}

// Opens a batch in nothing: its vertices are dropped.
void* DropBatch(uint32_t bytes) {
    // With kind at -1 the next GraphicsFlush draws nothing, and with no current buffer
    // GR_Batch_Unalloc has nothing to give back. The caller can write its vertices as usual.
    g_Batch.kind = -1;
    g_Batch.mustStartNew = true;
    g_Batch.current = nullptr;
    return Scratch(bytes);
}

}  // namespace

// Defined here rather than in the header because the unique_ptr needs the full buffer type to
// delete it, and the header only declares that type.
CDynamicVB::~CDynamicVB() = default;

// Capacity is in bytes with kVbBytes and in vertices otherwise, and used and lockStart follow the
// same unit. The stored flags say what was obtained, not what was asked for: kVbDynamic is set
// after MakeBuffer reports it.
bool CDynamicVB::Init(uint32_t fmt, uint32_t count, uint32_t initFlags) {
    format = fmt;
    stride = GR_VB_VertexSize(fmt);
    capacity = count;
    flags = initFlags & kVbBytes;
    lastUsedFrame = 0;
    // 16384 vertices of 24 bytes ask for 393216 bytes; a byte buffer's count is already the size.
    const uint32_t bytes = (initFlags & kVbBytes) ? count : count * stride;
    bool dynamic = false;
    // A script format id is not a set of fixed-format bits, so the device is given 0 for it.
    buffer = MakeBuffer(bytes, (fmt & kScriptFormatBit) ? 0 : fmt, (initFlags & kVbDynamic) != 0, &dynamic);
    if (dynamic) flags |= kVbDynamic;
    return buffer != nullptr;
}

// Maps the unused rest of the buffer, from used to its end, so that a batch can grow without
// another lock. A full buffer, a missing device buffer or a refused lock gives false and leaves
// lockStart and the lock flag as they were.
bool CDynamicVB::Lock() {
    if (flags & kVbLocked) return true;
    if (!buffer) return false;
    const bool bytes = (flags & kVbBytes) != 0;
    const bool dynamic = (flags & kVbDynamic) != 0;
    const uint32_t start = bytes ? used : used * stride;
    const uint32_t end = bytes ? capacity : capacity * stride;
    uint32_t lockFlags = 0;
    // A pooled buffer's first lock in a frame discards the old contents, since UnlockAll has set
    // used back to 0. Later locks in that frame start past the vertices already drawn and promise
    // not to overwrite them.
    if (!bytes && !(flags & kVbLockedThisFrame)) {
        lockFlags = dynamic ? uint32_t(kGpuLockDiscard) : 0u;
        flags |= kVbLockedThisFrame;
    } else if (dynamic) {
        // The ring buffer comes here each time: at offset 0, after a rewind, the driver may hand
        // out fresh memory, while further on the earlier vertices must be left intact because the
        // device may still be reading them.
        lockFlags = start == 0 ? kGpuLockDiscard : kGpuLockNoOverwrite;
    }
    void* p = nullptr;
    if (start >= end || buffer->Lock(start, end - start, &p, lockFlags) != GpuResult::Ok) return false;
    // Taken before the caller raises used, so used - lockStart is the size of the open batch.
    // Unlock leaves it alone, because the draw that follows the unlock needs it as the stream
    // offset.
    lockStart = used;
    lockedPointer = static_cast<uint8_t*>(p);
    flags |= kVbLocked;
    return true;
}

void CDynamicVB::Unlock() {
    if (!(flags & kVbLocked)) return;
    if (buffer) buffer->Unlock();
    flags &= ~uint32_t(kVbLocked);
    lockedPointer = nullptr;
}

// A script format that no longer exists gives 0, which GR_Batch_Alloc takes as a reason to drop
// the request.
uint32_t GR_VB_VertexSize(uint32_t format) {
    if (format & kScriptFormatBit) {
        const VertexFormat* f = VertexFormat_Get(format);
        return f ? f->stride : 0;
    }
    return Gpu_FvfStride(format);
}

void GR_Batch_SetMethod(int method) {
    if (method == g_Batch.method) return;
    // The flush has to come before the change, since it uses the method to find the open batch's
    // vertices.
    GraphicsFlush();
    g_Batch.method = method;
}

void GR_Batch_SetMethodFromLaunch() {
    // The setting without vertex buffers wins when both are on.
    GR_Batch_SetMethod(g_Launch.noVertexBuffers ? 2 : g_Launch.singleVertexBuffer ? 0 : 1);
}

// Joins the open batch when kind, texture and vertex size match, no state change is pending and
// room is left; otherwise the open batch is drawn and a new one started. The pointer is for
// writing at once: a later call may unlock, reuse or free the memory behind it.
void* GR_Batch_Alloc(int kind, const TextureRecord* texture, uint32_t vertexSize, uint32_t count) {
    GR_BatchState& b = g_Batch;
    if (kind == b.kind && texture == b.texture && vertexSize == b.vertexSize && g_GPUState.PendingMask() == 0 &&
        !b.mustStartNew) {
        if (b.method == 2) {
            if (uint64_t(b.clientCount + count) * b.stride <= b.clientCapacity) {
                uint8_t* p = b.writeBase + size_t(b.clientCount) * b.stride;
                b.clientCount += count;
                return p;
            }
        } else if (CDynamicVB* vb = b.current) {
            const bool bytes = (vb->flags & kVbBytes) != 0;
            const uint64_t grow = bytes ? uint64_t(b.stride) * count : count;
            if (vb->used + grow <= vb->capacity) {
                // The offset counts from the start of the lock, not of the buffer. With 24-byte
                // vertices in the ring, lockStart 96 and used 192, the next four vertices go to
                // writeBase + 96 and used becomes 288.
                uint8_t* p = b.writeBase + (bytes ? vb->used - vb->lockStart : size_t(vb->used - vb->lockStart) * b.stride);
                vb->used += uint32_t(grow);
                return p;
            }
        }
    }
    GraphicsFlush();
    b.kind = kind;
    b.texture = texture;
    b.vertexSize = vertexSize;
    b.format = FormatOfSize(vertexSize);
    // For a format id vertexSize is not a byte count, so sizes and offsets below use the stride
    // looked up from the format.
    b.stride = GR_VB_VertexSize(b.format);
    const uint64_t bytesWanted = uint64_t(b.stride) * count;
    if (b.stride == 0 || count == 0 || bytesWanted > 0x7FFFFFFF) return DropBatch(size_t(bytesWanted) + 64);
    if (b.method == 2) {
        if (b.clientCapacity < bytesWanted) {
            // Nothing is copied to the larger block, because the flush above has already drawn
            // what the old one held. A request of 300000 bytes doubles 294912 to 589824.
            delete[] b.client;
            b.client = nullptr;
            while (b.clientCapacity < bytesWanted) b.clientCapacity *= 2;
        }
        if (!b.client) b.client = new uint8_t[b.clientCapacity];
        b.writeBase = b.client;
        b.clientCount = count;
        // Strips and fans cannot be joined: the vertices of a second one would be connected to the
        // end of the first. Lists and points can simply follow each other.
        b.mustStartNew = kind == 3 || kind == 5 || kind == 6;
        return b.writeBase;
    }
    if (b.method == 0) {
        // A ring too small for this request is replaced, not resized. It must leave the pool list
        // before it is deleted, as GR_VB_UnlockAll walks that list.
        if (b.single && b.singleCapacity < bytesWanted) {
            Unlink(b.single);
            delete b.single;
            b.single = nullptr;
        }
        while (b.singleCapacity < bytesWanted) b.singleCapacity *= 2;
        if (!b.single) {
            auto* vb = new CDynamicVB;
            if (!vb->Init(0, b.singleCapacity, kVbDynamic | kVbBytes)) {
                delete vb;
                return DropBatch(size_t(bytesWanted));
            }
            Append(vb);
            vb->lastUsedFrame = b.frame - 7;
            b.single = vb;
        }
        // A batch has to lie in one piece, so it does not wrap round the end. With 294000 of
        // 294912 bytes used, a request for 2400 starts again at 0, and Lock then discards.
        if (b.single->used + bytesWanted > b.single->capacity) b.single->used = 0;
        b.current = b.single;
    } else {
        b.current = GR_VB_Find(count, b.format);
        if (!b.current) return DropBatch(size_t(bytesWanted));
    }
    if (!b.current->Lock()) return DropBatch(size_t(bytesWanted));
    b.writeBase = b.current->lockedPointer;
    b.mustStartNew = kind == 3 || kind == 5 || kind == 6;
    // Charged after the lock, which has saved the old value as the batch's start.
    b.current->used += (b.current->flags & kVbBytes) ? uint32_t(bytesWanted) : count;
    return b.writeBase;
}

// Gives back the last n vertices of the open batch, for a caller that asked for more than it
// wrote. The batch stays open, and a request that joins it writes over them.
void GR_Batch_Unalloc(uint32_t n) {
    GR_BatchState& b = g_Batch;
    if (b.method == 2) {
        b.clientCount -= std::min(n, b.clientCount);
        return;
    }
    CDynamicVB* vb = b.current;
    if (!vb) return;
    // Never below the open batch's start.
    const uint32_t give = (vb->flags & kVbBytes) ? n * b.stride : n;
    vb->used -= std::min(give, vb->used - vb->lockStart);
}

const uint8_t* GR_Batch_Open24(int* kind, const TextureRecord** texture, uint32_t* count) {
    const GR_BatchState& b = g_Batch;
    // Both are tested because a script format may also have a stride of 24, but its vertexSize is
    // then the format id and its layout may differ.
    if (b.kind == -1 || b.vertexSize != 24 || b.stride != 24) return nullptr;
    uint32_t n = b.clientCount;
    if (b.method != 2) {
        const CDynamicVB* vb = b.current;
        if (!vb) return nullptr;
        n = (vb->flags & kVbBytes) ? (vb->used - vb->lockStart) / b.stride : vb->used - vb->lockStart;
    }
    *kind = b.kind;
    *texture = b.texture;
    *count = n;
    return b.writeBase;
}

// Takes the first buffer of the format with enough room that has rested: one last used in frame 12
// is passed over until frame 17. The age is not updated until the frame ends, so a buffer in use
// can take further batches in the same frame.
CDynamicVB* GR_VB_Find(uint32_t count, uint32_t format) {
    for (CDynamicVB* vb = g_Batch.head; vb; vb = vb->next) {
        // A script format's id may come back with another stride.
        if (vb->format == format && vb->stride == GR_VB_VertexSize(format) && vb->capacity - vb->used >= count &&
            vb->lastUsedFrame + 4 < g_Batch.frame) {
            return vb;
        }
    }
    return GR_VB_New(format, count);
}

CDynamicVB* GR_VB_New(uint32_t format, uint32_t count) {
    auto* vb = new CDynamicVB;
    // A request above the default size gets a buffer of exactly its own count; smaller ones share
    // the default.
    if (!vb->Init(format, std::max(count, g_Batch.defaultPooledSize), kVbDynamic)) {
        delete vb;
        return nullptr;
    }
    Append(vb);
    // Seven frames back passes the age test in GR_VB_Find, so the room left in a new buffer can be
    // used in this same frame.
    vb->lastUsedFrame = g_Batch.frame - 7;
    return vb;
}

void GR_D3D_DrawBatch(int kind, uint32_t vertices, uint32_t vertexSize) {
    GR_BatchState& b = g_Batch;
    GpuDevice* d = g_D3D.device.get();
    uint32_t type = 0;
    const uint32_t count = Primitives(kind, vertices, &type);
    // The buffer is unlocked even when nothing is drawn, so that the next
    // batch never writes through a lock taken before a rewind.
    if (b.method != 2 && b.current) b.current->Unlock();
    if (count < 1 || !d) return;
    const uint32_t format = FormatOfSize(vertexSize);
    if (b.method == 2) {
        SetLayout(d, format);
        if (kind == kBatchQuadList) DrawQuadsUP(d, b.client, count / 2, b.stride);
        else d->DrawPrimitiveUP(type, count, b.client, b.stride);
    } else {
        CDynamicVB* vb = b.current;
        if (!vb) return;
        if (b.method == 0) {
            SetLayout(d, format);
            // The ring counts bytes, so lockStart is already the stream offset. Because the
            // batch's place is in that offset, the draw starts at vertex 0 and batches of
            // different strides can share the buffer.
            d->SetStreamSource(vb->buffer.get(), vb->lockStart, b.stride);
        } else {
            SetLayout(d, vb->format);
            d->SetStreamSource(vb->buffer.get(), vb->lockStart * vb->stride, vb->stride);
        }
        if (kind == kBatchQuadList) DrawQuads(d, count / 2);
        else d->DrawPrimitive(type, 0, count);
    }
    ++b.drawCalls;
}

// Draws the open batch, if there is one, then applies the pending state. That order gives the
// batched vertices the state they were queued under. With no batch open the state is still
// applied, which GR_VB_Submit and a new batch depend on.
void GraphicsFlush() {
    const ProfilerSection marker(kSectionGraphicsFlush);
    GR_BatchState& b = g_Batch;
    if (b.kind != -1) {
        GR_D3D_SetTexture(g_Shaders.baseStage, const_cast<TextureRecord*>(b.texture));
        uint32_t vertices = 0;
        if (b.method == 2) {
            vertices = b.clientCount;
            b.clientCount = 0;
        } else if (CDynamicVB* vb = b.current) {
            vertices = (vb->flags & kVbBytes) ? (vb->used - vb->lockStart) / b.stride : vb->used - vb->lockStart;
        }
        GR_D3D_DrawBatch(b.kind, vertices, b.vertexSize);
        if (b.method != 2 && b.current && !(b.current->flags & kVbBytes) && g_D3D.smallVertexBuffers) {
            // Marked full, so GR_VB_Find has to choose another buffer for the next batch;
            // UnlockAll makes the room available again at the end of the frame.
            b.current->used = b.current->capacity;
        }
        b.kind = -1;
        b.mustStartNew = true;
        b.texture = NoTexture();
        b.vertexSize = 0;
    }
    g_GPUState.Apply();
}

// Draws a buffer that is not part of the batch. The flush puts earlier vertices on the screen
// first and applies pending state before this draw.
void GR_VB_Submit(int kind, uint32_t count, const TextureRecord* texture, CDynamicVB* buffer) {
    if (!buffer || count < 1) return;
    GraphicsFlush();
    GpuDevice* d = g_D3D.device.get();
    if (!d || !buffer->buffer) return;
    GR_D3D_SetTexture(g_Shaders.baseStage, const_cast<TextureRecord*>(texture));
    uint32_t type = 0;
    const uint32_t primitives = Primitives(kind, count, &type);
    if (primitives < 1) return;
    buffer->Unlock();
    SetLayout(d, buffer->format);
    d->SetStreamSource(buffer->buffer.get(), buffer->lockStart * buffer->stride, buffer->stride);
    d->DrawPrimitive(type, 0, primitives);
    ++g_Batch.drawCalls;
}

// Replaces the contents from the first byte, and cuts data longer than the buffer to its capacity.
// It locks the device buffer directly, so used and lockStart do not change; a buffer already
// locked is left alone.
void GR_VB_Update(CDynamicVB* buffer, const void* data, uint32_t size) {
    if (!buffer || !data || (buffer->flags & kVbLocked) || !buffer->buffer) return;
    const uint32_t capacityBytes = (buffer->flags & kVbBytes) ? buffer->capacity : buffer->capacity * buffer->stride;
    size = std::min(size, capacityBytes);
    if (size == 0) return;
    void* p = nullptr;
    if (buffer->buffer->Lock(0, size, &p, (buffer->flags & kVbDynamic) ? uint32_t(kGpuLockDiscard) : 0u) != GpuResult::Ok) {
        Error_ReportScript("Error: Could not update vertex buffer", false);
        return;
    }
    std::memcpy(p, data, size);
    if (buffer->buffer->Unlock() != GpuResult::Ok) Error_ReportScript("Error: Could not unlock vertex buffer", false);
}

// Frees the device buffer but keeps the CDynamicVB itself, whose Lock then fails and whose submit
// draws nothing.
void GR_Batch_ReleaseBuffer(CDynamicVB* buffer) {
    if (buffer) buffer->buffer.reset();
}

// Ends the frame for all buffers. An open batch is abandoned undrawn, so GraphicsFlush must run
// first if its vertices are to appear.
void GR_VB_UnlockAll() {
    GR_BatchState& b = g_Batch;
    for (CDynamicVB* vb = b.head; vb; vb = vb->next) {
        vb->Unlock();
        // The ring buffer does not get this flag, so it is skipped and its write position carries
        // on into the next frame.
        if (vb->flags & kVbLockedThisFrame) {
            if (!(vb->flags & kVbBytes)) vb->used = 0;
            vb->lastUsedFrame = b.frame;
            vb->flags &= ~uint32_t(kVbLockedThisFrame);
        }
    }
    // Advanced after the loop, so that the buffers are stamped with the frame that used them.
    ++b.frame;
    b.current = nullptr;
    b.kind = -1;
    b.mustStartNew = true;
    // Affects pooled buffers created from now on; existing ones keep their size.
    if (g_D3D.smallVertexBuffers) b.defaultPooledSize = 4096;
}

void GR_VB_ReleaseAll() {
    GR_BatchState& b = g_Batch;
    while (CDynamicVB* vb = b.head) {
        Unlink(vb);
        delete vb;
    }
    // The loop has already deleted the ring buffer, since it is on the pool list too; here its
    // pointer is cleared so that the next batch makes a new one.
    b.single = nullptr;
    b.current = nullptr;
    b.kind = -1;
    b.mustStartNew = true;
    delete[] b.client;
    b.client = nullptr;
    b.clientCount = 0;
    g_quadIndices = QuadIndexList();
}
