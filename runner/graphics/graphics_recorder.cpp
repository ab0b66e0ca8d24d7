// The graphics recorder of model drawing.
#include "runner/graphics/graphics_recorder.h"

#include <cstring>

#include "platform/gpu/gpu_device.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"

namespace {

// The device reads these fields in the order position, normal, diffuse, texture coordinates, so
// Vertex3D must keep that layout.
constexpr uint32_t kLayout = kGpuFvfXyz | kGpuFvfNormal | kGpuFvfDiffuse | kGpuFvfTex1;

// Doubles the capacity itself because reserve may allocate just what is asked, which would copy
// the whole list on nearly every call: adding 3 vertices at a time to an empty list gives
// capacities 3, 6, 12. v must not point into the list, since growth moves its storage.
void Append(RecorderList* list, const Vertex3D* v, size_t n) {
    std::vector<Vertex3D>& out = list->vertices;
    if (out.size() + n > out.capacity()) {
        size_t capacity = out.capacity() ? out.capacity() : n;
        while (capacity < out.size() + n) capacity *= 2;
        out.reserve(capacity);
    }
    out.insert(out.end(), v, v + n);
    list->buffer.reset();
}

// Makes the list's device buffer when it has none; false when none can be made.
bool Upload(RecorderList* list) {
    if (list->buffer) return true;
    GpuDevice* d = g_D3D.device.get();
    if (!d) return false;
    list->vertices.shrink_to_fit();
    // Multiplied in 64 bits so that an oversized list fails the check below instead of wrapping to
    // a small size.
    const uint64_t bytes = uint64_t(list->vertices.size()) * sizeof(Vertex3D);
    if (bytes > 0x7FFFFFFF) return false;
    // Direct3D 9Ex devices have no managed pool, so their buffers must use the default one.
    const GpuPool pool = g_D3D.d3dEx ? GpuPool::Default : GpuPool::Managed;
    std::unique_ptr<GpuVertexBuffer> vb;
    if (d->CreateVertexBuffer(uint32_t(bytes), kGpuUsageWriteOnly, kLayout, pool, &vb) != GpuResult::Ok || !vb) return false;
    void* p = nullptr;
    // On failure the local pointer frees the buffer and the list stays without one, so the next
    // draw tries again.
    if (vb->Lock(0, uint32_t(bytes), &p, 0) != GpuResult::Ok) return false;
    std::memcpy(p, list->vertices.data(), size_t(bytes));
    vb->Unlock();
    list->buffer = std::move(vb);
    return true;
}

}  // namespace

// The declared destructor suppresses the implicit moves and the unique_ptr members rule out
// copies, so a recorder stays where it was made.
GraphicsRecorder::~GraphicsRecorder() = default;

// Strips and fans are unrolled so that primitives of separate calls can lie end to end in one list
// and share one draw call.
void GraphicsRecorder_AddPrimitive(GraphicsRecorder* r, int32_t kind, int32_t n, const Vertex3D* v) {
    if (n < 1) return;
    switch (kind) {
        case 2: Append(&r->lines, v, size_t(n)); break;
        case 3:
            for (int32_t i = 0; i + 1 < n; ++i) Append(&r->lines, v + i, 2);
            break;
        case 4: Append(&r->triangles, v, size_t(n)); break;
        case 5:
            // Odd triangles swap their outer corners to keep the winding of the even ones, else
            // culling would drop every second one: 4 vertices give (0, 1, 2) and (3, 2, 1).
            for (int32_t k = 0; k + 2 < n; ++k) {
                const Vertex3D t[3] = {k % 2 ? v[k + 2] : v[k], v[k + 1], k % 2 ? v[k] : v[k + 2]};
                Append(&r->triangles, t, 3);
            }
            break;
        case 6:
            // Each triangle starts at the hub v[0]: 5 vertices give (0, 1, 2), (0, 2, 3), (0, 3,
            // 4).
            for (int32_t k = 1; k + 1 < n; ++k) {
                const Vertex3D t[3] = {v[0], v[k], v[k + 1]};
                Append(&r->triangles, t, 3);
            }
            break;
        default: Append(&r->points, v, size_t(n));
    }
}

// Only vertices that carry the recorder's current colour follow the change; those with another
// colour keep it. Bit 0 is cleared in the new colour, so 0xFF0000FF is stored as 0xFF0000FE, and
// r->colour must be updated last because the loop compares against the old value.
void GraphicsRecorder_SetColour(GraphicsRecorder* r, uint32_t colour) {
    const uint32_t now = colour & ~1u;
    for (RecorderList* list : {&r->triangles, &r->lines, &r->points}) {
        for (Vertex3D& v : list->vertices) {
            if (v.colour == r->colour) v.colour = now;
        }
    }
    GraphicsRecorder_ReleaseBuffers(r);
    r->colour = now;
}

// The vertices stay in memory, so the next draw can build the buffers again.
void GraphicsRecorder_ReleaseBuffers(GraphicsRecorder* r) {
    r->triangles.buffer.reset();
    r->lines.buffer.reset();
    r->points.buffer.reset();
}

void GraphicsRecorder_Draw(GraphicsRecorder* r, float x, float y, float z) {
    // Vertices already batched must be drawn before the world matrix, texture and repeat setting
    // change under them.
    GraphicsFlush();
    float world[16], moved[16], shift[16];
    GR_Matrix_Get(kMatrixWorld, world);
    GR_Matrix_Identity(shift);
    shift[12] = x, shift[13] = y, shift[14] = z;
    GR_Matrix_Multiply(moved, shift, world);
    GR_Matrix_Set(kMatrixWorld, moved);
    GR_View_InvalidateCullRect();
    const bool repeat = GR_State_GetTexRepeat();
    GR_State_SetTexRepeat(true);
    GR_D3D_SetTexture(g_Shaders.baseStage, const_cast<TextureRecord*>(GR_3D_TextureRecordOf(r->texture)));
    // These draws bypass the batch, so the cached states, repeat included, have to be sent here.
    g_GPUState.Apply();
    GpuDevice* d = g_D3D.device.get();
    const struct {
        RecorderList* list;
        uint32_t type, per;
    } kLists[] = {{&r->triangles, kGpuTriangleList, 3}, {&r->lines, kGpuLineList, 2}, {&r->points, kGpuPointList, 1}};
    for (const auto& l : kLists) {
        // Whole primitives only: 7 vertices in the triangle list draw 2 triangles. An empty list
        // is skipped before Upload, which would otherwise ask for a buffer of 0 bytes.
        const uint32_t primitives = uint32_t(l.list->vertices.size() / l.per);
        if (!d || primitives == 0 || !Upload(l.list)) continue;
        d->SetStreamSource(l.list->buffer.get(), 0, sizeof(Vertex3D));
        d->SetFVF(kLayout);
        d->DrawPrimitive(l.type, 0, primitives);
        ++g_Batch.drawCalls;
    }
    // The batch sets its stream layout again with its next allocation.
    g_Batch.kind = -1;
    g_Batch.mustStartNew = true;
    g_Batch.vertexSize = 0;
    GR_State_SetTexRepeat(repeat);
    GR_Matrix_Set(kMatrixWorld, world);
    GR_View_InvalidateCullRect();
}
