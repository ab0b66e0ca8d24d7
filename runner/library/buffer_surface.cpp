/*
 * Copies pixels between a surface and a buffer's bytes, row by row at four bytes a pixel, with a
 * caller-chosen gap between the rows in the buffer. The surface is reached through hooks set from
 * elsewhere; with a needed hook empty, nothing is copied. Both directions first pass the same
 * range check, then go through a tightly packed pixel array.
 */
#include <cstring>
#include <vector>

#include "runner/library/buffer.h"
#include "runner/library/buffer_builtins.h"

namespace {

BufferSurfaceHooks g_surfaceHooks;

// The surface's size when it exists and its rows from the offset fit in the buffer.
bool RowsFit(const IBuffer& b, int32_t surface, int32_t offset, int32_t gap, int* w, int* h) {
    const BufferSurfaceHooks& hooks = g_surfaceHooks;
    if (!hooks.size || !hooks.size(surface, w, h) || *w < 1 || *h < 1) return false;
    const int64_t row = int64_t(*w) * 4;
    // With width 2, height 3 and gap 4, the last row starts 24 bytes after the offset and ends at
    // 32. A negative gap can move rows backwards, so the last start is tested against 0 too.
    return offset >= 0 && int64_t(offset) + int64_t(*h - 1) * (row + gap) + row <= b.m_size &&
           int64_t(offset) + int64_t(*h - 1) * (row + gap) >= 0;
}

}  // namespace

BufferSurfaceHooks& Buffer_SurfaceHooks() { return g_surfaceHooks; }

BufferVertexHooks& Buffer_VertexHooks() {
    static BufferVertexHooks hooks;
    return hooks;
}

void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t gap) {
    int w = 0, h = 0;
    if (!RowsFit(*this, surface, offset, gap, &w, &h) || !g_surfaceHooks.read) return;
    std::vector<uint32_t> pixels;
    if (!g_surfaceHooks.read(surface, &pixels) || pixels.size() < size_t(w) * size_t(h)) return;
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        std::memcpy(m_pData + offset + int64_t(y) * (int64_t(row) + gap), &pixels[size_t(y) * size_t(w)], row);
    }
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t gap) {
    int w = 0, h = 0;
    if (!RowsFit(*this, surface, offset, gap, &w, &h) || !g_surfaceHooks.write) return;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        std::memcpy(&pixels[size_t(y) * size_t(w)], m_pData + offset + int64_t(y) * (int64_t(row) + gap), row);
    }
    g_surfaceHooks.write(surface, pixels.data());
}
