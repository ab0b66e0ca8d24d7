// The graphics recorder: catches the finished 3D primitives of a model's
// replay as plain triangle, line and point lists and draws them from device
// vertex buffers, re-coloured when the draw colour changes.
//
// Invariant: each list's device buffer, when it has one, holds exactly its
// vertices (it is dropped whenever they change); the recorder keeps the
// texture value, not a texture record, so a freed texture is never reached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "runner/graphics/primitives_3d.h"

struct RecorderList {
    std::vector<Vertex3D> vertices;
    std::unique_ptr<GpuVertexBuffer> buffer;
};

struct GraphicsRecorder {
    uint32_t colour = 0;
    int64_t texture = -1;
    RecorderList triangles, lines, points;
    ~GraphicsRecorder();
};

void GraphicsRecorder_AddPrimitive(GraphicsRecorder* r, int32_t kind, int32_t count, const Vertex3D* v);
void GraphicsRecorder_SetColour(GraphicsRecorder* r, uint32_t colour);
void GraphicsRecorder_Draw(GraphicsRecorder* r, float x, float y, float z);
void GraphicsRecorder_ReleaseBuffers(GraphicsRecorder* r);
