// The buffer builtins over the buffer table, and the asynchronous buffer
// save and load groups whose results arrive as async event 72.
#pragma once

#include <cstdint>
#include <vector>

class HTTP_REQ_CONTEXT;

void Buffer_RegisterFunctions();

// Surfaces live above this layer: the graphics layer fills these at start-up.
// Pixels are width x height 32-bit words, rows from the top.
struct BufferSurfaceHooks {
    bool (*exists)(int surface) = nullptr;
    bool (*size)(int surface, int* width, int* height) = nullptr;
    bool (*read)(int surface, std::vector<uint32_t>* pixels) = nullptr;
    bool (*write)(int surface, const uint32_t* pixels) = nullptr;
};
BufferSurfaceHooks& Buffer_SurfaceHooks();

// Vertex buffers live above this layer too. stride is 0 without a format.
struct BufferVertexView {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;  // the written bytes data holds
    int32_t vertexCount = 0;
    bool frozen = false;
    uint32_t stride = 0;
};
struct BufferVertexHooks {
    bool (*get)(int32_t index, BufferVertexView* view) = nullptr;  // false: no such vertex buffer
};
BufferVertexHooks& Buffer_VertexHooks();

// Asynchronous groups.
struct BufferAsyncEntry;
int32_t Buffer_IssueAsyncGroup(bool saving, BufferAsyncEntry* entries, const char* group, bool fromGroup);
void Buffer_AsyncSaveLoadTick(HTTP_REQ_CONTEXT* record);
int Buffer_ProcessAsyncSaveLoad(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
// Closes any open group and frees the pending entries and options (shut-down, tests).
void Buffer_ResetAsync();
