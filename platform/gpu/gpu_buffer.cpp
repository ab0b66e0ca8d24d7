// Vertex and index buffers and the device's stream and index sources.
#include <algorithm>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

// Unregisters the buffer from its device, which holds only raw pointers to it. A buffer whose
// InitBuffer failed, or whose device was destroyed first, has no m_device and nothing to undo
// here.
GpuBuffer::~GpuBuffer() {
    if (!m_device) return;
    GpuDevice* d = m_device;
    if (d->m_stream == this) d->m_stream = nullptr;
    if (d->m_indices == this) d->m_indices = nullptr;
    d->m_buffers.erase(std::remove(d->m_buffers.begin(), d->m_buffers.end(), this), d->m_buffers.end());
    if (m_buffer && d->m_gl) d->m_gl->glDeleteBuffers(1, &m_buffer);
}

// Hands out a pointer into m_memory, the CPU copy, so locking makes no GL call; Unlock marks the
// range and Upload sends it. One lock at a time, and *data stays null on failure.
GpuResult GpuBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    *data = nullptr;
    const uint32_t total = Size();
    if (m_locked || offset > total) return GpuResult::InvalidCall;
    // Size 0 means the rest of the buffer: with 100 bytes and offset 40 it becomes 60. An offset
    // equal to the total gives an empty lock.
    if (size == 0) size = total - offset;
    // Written as a subtraction because offset + size could wrap in 32 bits; offset <= total is
    // already established.
    if (size > total - offset) return GpuResult::InvalidCall;
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    if (m_device) m_device->Record(GpuOp::Lock, m_id, offset, size, flags);
    *data = m_memory.data() + offset;
    return GpuResult::Ok;
}

GpuResult GpuBuffer::Unlock() {
    if (!m_locked) return GpuResult::InvalidCall;
    m_locked = false;
    if (!m_device) return GpuResult::Ok;
    m_device->Record(GpuOp::Unlock, m_id);
    // An empty lock marks nothing, and its discard flag is ignored too.
    if (m_lockSize == 0) return GpuResult::Ok;
    if (m_lockFlags & kGpuLockDiscard) {
        // What was there before is gone: only this range holds vertices now.
        m_orphan = true;
        m_dirtyFrom = m_lockOffset;
        m_dirtyTo = m_lockOffset + m_lockSize;
    } else if (m_dirtyFrom == m_dirtyTo) {
        m_dirtyFrom = m_lockOffset;
        m_dirtyTo = m_lockOffset + m_lockSize;
    } else {
        // One range is kept, so it grows to span both: 0..100 and 300..400 become 0..400. The gap
        // is sent again from m_memory.
        m_dirtyFrom = std::min(m_dirtyFrom, m_lockOffset);
        m_dirtyTo = std::max(m_dirtyTo, m_lockOffset + m_lockSize);
    }
    return GpuResult::Ok;
}

// Sends the part of from..to that is still dirty. Index buffers go through GL_ARRAY_BUFFER as
// well, since binding GL_ELEMENT_ARRAY_BUFFER would change the bound vertex array object.
void GpuBuffer::Upload(uint32_t from, uint32_t to) {
    from = std::max(from, m_dirtyFrom);
    to = std::min(to, m_dirtyTo);
    if (from >= to || !m_buffer || !m_device || !m_device->m_gl) return;
    const GlFunctions& gl = *m_device->m_gl;
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    // Fresh storage lets draws already issued keep the old contents. It must happen once per
    // discard: a second time would drop ranges sent since.
    if (m_orphan) {
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_memory.size()), nullptr,
                        (m_usage & kGpuUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        m_orphan = false;
    }
    gl.glBufferSubData(GL_ARRAY_BUFFER, GLintptr(from), GLsizeiptr(to - from), m_memory.data() + from);
    // What is left unsent stays marked; a hole in the middle is sent again later.
    if (from == m_dirtyFrom) m_dirtyFrom = to;
    else if (to == m_dirtyTo) m_dirtyTo = from;
    if (m_dirtyFrom >= m_dirtyTo) m_dirtyFrom = m_dirtyTo = 0;
}

// Shared set-up of both buffer kinds. The device registers the buffer only at the end, so a
// failure leaves nothing for the destructor to remove.
GpuResult GpuDevice::InitBuffer(GpuBuffer* b, uint32_t size, uint32_t usage, GpuPool pool) {
    if (m_failBufferCreations > 0) {
        --m_failBufferCreations;
        return GpuResult::OutOfVideoMemory;
    }
    if (size == 0) return GpuResult::InvalidCall;
    b->m_id = m_nextBufferId++;
    b->m_usage = usage;
    b->m_pool = pool;
    b->m_memory.resize(size);
    if (m_gl) {
        const GlFunctions& gl = *m_gl;
        // Clears older errors so that the check below reports this allocation alone.
        Gl_DrainErrors(gl);
        gl.glGenBuffers(1, &b->m_buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, b->m_buffer);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), nullptr, (usage & kGpuUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        if (gl.glGetError() != GL_NO_ERROR) {
            gl.glDeleteBuffers(1, &b->m_buffer);
            b->m_buffer = 0;
            return GpuResult::OutOfVideoMemory;
        }
    }
    b->m_device = this;
    m_buffers.push_back(b);
    return GpuResult::Ok;
}

GpuResult GpuDevice::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, GpuPool pool,
                                        std::unique_ptr<GpuVertexBuffer>* buffer) {
    // Emptied first, so the caller holds null after any failure.
    buffer->reset();
    (void)fvf;  // the layout comes with each draw
    std::unique_ptr<GpuVertexBuffer> b(new GpuVertexBuffer);
    const GpuResult r = InitBuffer(b.get(), size, usage, pool);
    if (r != GpuResult::Ok) return r;
    Record(GpuOp::CreateVertexBuffer, b->m_id, size, usage, uint32_t(pool));
    *buffer = std::move(b);
    return GpuResult::Ok;
}

GpuResult GpuDevice::CreateIndexBuffer(uint32_t size, uint32_t usage, GpuFormat format, GpuPool pool,
                                       std::unique_ptr<GpuIndexBuffer>* buffer) {
    buffer->reset();
    // Checked before InitBuffer, so a wrong format uses up neither an id nor a simulated failure.
    if (format != GpuFormat::Index16 && format != GpuFormat::Index32) return GpuResult::InvalidCall;
    std::unique_ptr<GpuIndexBuffer> b(new GpuIndexBuffer);
    b->m_indexSize = format == GpuFormat::Index16 ? 2 : 4;
    const GpuResult r = InitBuffer(b.get(), size, usage, pool);
    if (r != GpuResult::Ok) return r;
    Record(GpuOp::CreateIndexBuffer, b->m_id, size, b->m_indexSize);
    *buffer = std::move(b);
    return GpuResult::Ok;
}

GpuResult GpuDevice::SetStreamSource(GpuVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    // Null is allowed and unbinds, recorded as id 0; another device's buffer is refused and the
    // current source stays.
    if (buffer && buffer->m_device != this) return GpuResult::InvalidCall;
    m_stream = buffer;
    m_streamOffset = offset;
    m_streamStride = stride;
    Record(GpuOp::StreamSource, buffer ? buffer->m_id : 0, offset, stride);
    return GpuResult::Ok;
}

GpuResult GpuDevice::SetIndices(GpuIndexBuffer* buffer) {
    if (buffer && buffer->m_device != this) return GpuResult::InvalidCall;
    m_indices = buffer;
    Record(GpuOp::Indices, buffer ? buffer->m_id : 0);
    return GpuResult::Ok;
}
