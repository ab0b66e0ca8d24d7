// The one vertex batch all drawing feeds, and the pooled vertex buffers it
// writes into (a ring buffer, a pool reused after five frames, or plain
// memory drawn from the client side; the vertex-buffer method chooses).
//
// Invariant: a batch is open exactly when `kind` is not -1; while a buffer
// method has a batch open, `current` is locked and the batch's vertices are
// `current->used - current->lockStart` (bytes or vertices) from `writeBase`;
// with client memory they are `clientCount` vertices from its start. Every
// pooled buffer is on the pool list once, and the ring buffer is on it too.
#pragma once

#include <cstdint>
#include <memory>

struct TextureRecord;
class GpuVertexBuffer;

enum : uint32_t {
    kVbLocked = 1,
    kVbDynamic = 2,
    kVbLockedThisFrame = 4,
    kVbBytes = 8,
};

struct CDynamicVB {
    CDynamicVB* prev = nullptr;
    CDynamicVB* next = nullptr;
    uint32_t flags = 0;
    std::unique_ptr<GpuVertexBuffer> buffer;
    uint32_t format = 0;
    uint32_t stride = 0;
    uint32_t lockStart = 0;
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint8_t* lockedPointer = nullptr;
    uint64_t lastUsedFrame = 0;

    ~CDynamicVB();
    // flags: kVbDynamic for dynamic usage, kVbBytes to count bytes. False after
    // the fatal creation error (when that returns, as in a chained run).
    bool Init(uint32_t format, uint32_t count, uint32_t flags);
    bool Lock();
    void Unlock();
};

struct GR_BatchState {
    int method = 0;  // 0 ring buffer, 1 pool, 2 client memory
    int kind = -1;
    const TextureRecord* texture = nullptr;
    uint32_t vertexSize = 0;
    uint32_t format = 0;
    uint32_t stride = 0;
    bool mustStartNew = true;
    CDynamicVB* current = nullptr;
    uint8_t* writeBase = nullptr;
    CDynamicVB* single = nullptr;
    uint32_t singleCapacity = 294912;
    uint8_t* client = nullptr;
    uint32_t clientCapacity = 294912;
    uint32_t clientCount = 0;
    CDynamicVB* head = nullptr;
    CDynamicVB* tail = nullptr;
    uint64_t frame = 10;
    uint32_t defaultPooledSize = 16384;
    uint32_t buffersCreated = 0;
    uint64_t bytesCreated = 0;
    uint32_t drawCalls = 0;
};
extern GR_BatchState g_Batch;

constexpr uint32_t kBatchCapacity = 65536;
// A batch kind of its own: quads of four vertices, corners in order round
// the quad, drawn as the triangles 0 1 2 and 2 3 0 of each through a shared
// index list (two thirds of the vertices a triangle list needs).
constexpr int kBatchQuadList = 8;
constexpr uint32_t kVbMaxBytes = 0x240000;
constexpr uint32_t kScriptFormatBit = 0x1000000;

// Room for `count` vertices of `vertexSize` bytes (16, 24, 36, or a format id)
// of a primitive kind and texture; the caller writes them at once.
void* GR_Batch_Alloc(int kind, const TextureRecord* texture, uint32_t vertexSize, uint32_t count);
void GR_Batch_Unalloc(uint32_t n);
// The vertices of the open batch of 24-byte vertices, with its kind,
// texture and vertex count; null when none is open or its vertices differ.
const uint8_t* GR_Batch_Open24(int* kind, const TextureRecord** texture, uint32_t* count);
inline uint32_t GR_Batch_GetCapacity() { return kBatchCapacity; }
// The method from the launch settings; changing it flushes first.
void GR_Batch_SetMethodFromLaunch();
void GR_Batch_SetMethod(int method);
uint32_t GR_VB_VertexSize(uint32_t format);
CDynamicVB* GR_VB_Find(uint32_t count, uint32_t format);
CDynamicVB* GR_VB_New(uint32_t format, uint32_t count);
void GR_VB_Submit(int kind, uint32_t count, const TextureRecord* texture, CDynamicVB* buffer);
void GR_VB_Update(CDynamicVB* buffer, const void* data, uint32_t size);
void GR_Batch_ReleaseBuffer(CDynamicVB* buffer);
inline uint32_t GR_VB_GetMaxBytes() { return kVbMaxBytes; }
inline bool GR_VB_IsAvailable() { return true; }
inline bool GR_Batch_CanSubmit() { return true; }
void GR_D3D_DrawBatch(int kind, uint32_t vertices, uint32_t vertexSize);
