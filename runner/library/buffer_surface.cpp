// Pixels between a surface and a buffer (buffer_get_surface, buffer_set_surface).
#include <cstring>
#include <vector>

#include "runner/library/buffer.h"

namespace {

// Where the rows go: false unless every row, first to last, lies inside the
// buffer (a negative gap walks the rows backwards, so both ends are checked).
bool RowsFit(const IBuffer& b, int32_t surface, int32_t offset, int32_t gap, int32_t* w, int32_t* h) {
    const BufferSurfaceHooks& hooks = Buffer_SurfaceHooks();
    if (!hooks.size || !hooks.size(surface, w, h) || *w <= 0 || *h <= 0 || offset < 0 || !b.m_pData) return false;
    const int64_t row = int64_t(*w) * 4, stride = row + gap;
    const int64_t last = int64_t(offset) + int64_t(*h - 1) * stride;
    return last >= 0 && int64_t(offset) + row <= b.m_size && last + row <= b.m_size;
}

}  // namespace

BufferSurfaceHooks& Buffer_SurfaceHooks() {
    static BufferSurfaceHooks hooks;
    return hooks;
}

void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t gap) {
    int32_t w = 0, h = 0;
    if (!RowsFit(*this, surface, offset, gap, &w, &h) || !Buffer_SurfaceHooks().read) return;
    std::vector<uint32_t> pixels;
    if (!Buffer_SurfaceHooks().read(surface, &pixels) || pixels.size() < size_t(w) * size_t(h)) return;
    const int64_t stride = int64_t(w) * 4 + gap;
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(m_pData + offset + y * stride, pixels.data() + size_t(y) * size_t(w), size_t(w) * 4);
    }
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t gap) {
    int32_t w = 0, h = 0;
    if (!RowsFit(*this, surface, offset, gap, &w, &h) || !Buffer_SurfaceHooks().write) return;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    const int64_t stride = int64_t(w) * 4 + gap;
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(pixels.data() + size_t(y) * size_t(w), m_pData + offset + y * stride, size_t(w) * 4);
    }
    Buffer_SurfaceHooks().write(surface, pixels.data());
}
