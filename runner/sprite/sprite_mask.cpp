// Bounding boxes and collision masks of a sprite: the cull radius, the box
// modes and the data file's packed masks unpacked on first use.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>

#include "runner/sprite/sprite_record.h"
#include "runner/sprite/vector_sprite.h"

// The data file's size and origin fields may be anything: the squares are
// formed unsigned (|dx| < 2^32, so dx^2 < 2^64) and a radius past the i32
// range is kept at its largest value, which no drawable sprite reaches.
void CSprite::ComputeCullRadius() {
    int32_t best = 0;
    const int32_t xs[2] = {0, m_width}, ys[2] = {0, m_height};
    for (int32_t cx : xs) {
        for (int32_t cy : ys) {
            const uint64_t dx = uint64_t(std::llabs(int64_t(cx) - m_xOrigin));
            const uint64_t dy = uint64_t(std::llabs(int64_t(cy) - m_yOrigin));
            const float sum = static_cast<float>(dx * dx) + static_cast<float>(dy * dy);
            const float root = std::ceil(std::sqrt(sum));
            const int32_t r = root < 2147483648.0f ? static_cast<int32_t>(root) : INT32_MAX;
            if (r > best) best = r;
        }
    }
    m_cullRadius = best;
}

// A data-file sprite has no frame bitmaps to scan: it keeps the box the
// earlier steps leave.
void CSprite::ComputeBoundingBox() {
    ComputeCullRadius();
    if (m_bboxMode == 2) return;
    // A vector sprite's size is whatever its file's bounds gave: the last
    // pixel is formed in 64 bits and wraps into the int range.
    if (!m_transparent || m_bboxMode == 1) m_bbox = {0, 0, int32_t(int64_t(m_width) - 1), int32_t(int64_t(m_height) - 1)};
    if (m_frameCount <= 0) m_bbox = {0, 0, 0, 0};
    if (m_kind == 1) {
        if (m_vector) m_bbox = Vector_Box(*m_vector);
        return;
    }
    if (m_kind != 0 || m_bitmaps.empty()) return;
    // Every frame's visible pixels, whatever the mode: a frame with none widens nothing.
    m_bbox = {m_width - 1, m_height - 1, 0, 0};
    for (const auto& b : m_bitmaps) {
        const BitmapBounds f = b->GetOpaqueBounds();
        m_bbox.left = std::min(m_bbox.left, f.left);
        m_bbox.top = std::min(m_bbox.top, f.top);
        m_bbox.right = std::max(m_bbox.right, f.right);
        m_bbox.bottom = std::max(m_bbox.bottom, f.bottom);
    }
}

void CSprite::SetBoundingBox(const RectI& r) {
    if (m_bboxMode == 2) m_bbox = r;
}

void CSprite::SetBboxMode(int mode) {
    if (mode < 0 || mode > 2 || mode == m_bboxMode) return;
    m_bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::UnpackMasks() {
    if (m_masksReady || m_storedMaskCount <= 0 || !m_storedMasks) return;
    m_perFrameMasks = m_storedMaskCount == m_frameCount;
    const size_t w = size_t(m_width), h = size_t(m_height), row = (w + 7) / 8;
    m_masks.assign(size_t(m_storedMaskCount), std::vector<uint8_t>(w * h));
    const uint8_t* at = m_storedMasks;
    for (std::vector<uint8_t>& mask : m_masks) {
        for (size_t y = 0; y < h; ++y, at += row) {
            for (size_t x = 0; x < w; ++x) mask[y * w + x] = (at[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    m_masksReady = true;
}

void CSprite::FreeMasks() {
    m_masks.clear();
    m_masks.shrink_to_fit();
    m_masksReady = false;
}

// A data-file sprite gets its stored masks back at the next test.
void CSprite::SetPrecise(bool flag) {
    if (flag == bool(m_precise)) return;
    m_precise = flag;
    if (m_kind == 0) BuildMasksFromAlpha();
}

void CSprite::BuildMasksFromAlpha() {
    FreeMasks();
    if (!m_precise || !m_transparent || m_frameCount <= 0 || m_kind != 0 || IsDataFileSprite() || m_bitmaps.empty()) return;
    const size_t n = size_t(m_width) * size_t(m_height);
    m_masks.assign(m_bitmaps.size(), std::vector<uint8_t>(n));
    for (size_t f = 0; f < m_bitmaps.size(); ++f) {
        const uint32_t* px = m_bitmaps[f]->GetPixels();
        for (size_t i = 0; i < n; ++i) m_masks[f][i] = (px[i] >> 24) != 0;
    }
    m_masksReady = true;
}

void CSprite::SetCollisionMask(bool separate, int boxMode, const RectI& box, int shape, uint32_t tolerance) {
    if (m_kind != 0) return;
    FreeMasks();
    if (IsDataFileSprite() || m_bitmaps.empty()) return;
    const size_t n = size_t(m_width) * size_t(m_height);
    m_masks.assign(m_bitmaps.size(), std::vector<uint8_t>(n));
    if (boxMode == 0 || boxMode == 1) {
        m_bbox = {0, 0, m_width - 1, m_height - 1};
    } else if (boxMode == 2) {
        m_bbox = {std::clamp(box.left, 0, m_width - 1), std::clamp(box.top, 0, m_height - 1),
                  std::clamp(box.right, 0, m_width - 1), std::clamp(box.bottom, 0, m_height - 1)};
    }
    for (size_t f = 0; f < m_bitmaps.size(); ++f) {
        const uint8_t* merge = separate || f == 0 ? nullptr : m_masks[0].data();
        BuildMask(merge, m_masks[f].data(), m_bitmaps[f]->GetPixels(), shape, tolerance);
    }
    m_masksReady = true;
}

const uint8_t* CSprite::MaskFor(int frame) const {
    if (!m_masksReady || m_masks.empty()) return nullptr;
    const int n = int(m_masks.size());
    int i = frame % n;
    if (i < 0) i += n;
    return m_masks[size_t(i)].data();
}

void CSprite::BuildMask(const uint8_t* merge, uint8_t* target, const uint32_t* pixels, int shape,
                        uint32_t tolerance) const {
    const size_t n = size_t(m_width) * size_t(m_height);
    if (shape == 0) {
        for (size_t i = 0; i < n; ++i) target[i] = (pixels[i] & 0xFF000000u) > tolerance ? 1 : 0;
    } else {
        std::fill(target, target + n, uint8_t(0));
        const RectI& b = m_bbox;
        const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const float rx = float(cx - b.left) + 0.5f, ry = float(cy - b.top) + 0.5f;
        for (int y = std::max(b.top, 0); y <= std::min(b.bottom, m_height - 1); ++y) {
            for (int x = std::max(b.left, 0); x <= std::min(b.right, m_width - 1); ++x) {
                bool solid = false;
                if (shape == 1) {
                    solid = true;
                } else if (shape == 2 && rx > 0 && ry > 0) {
                    const double qx = double(x - cx) / rx, qy = double(y - cy) / ry;
                    solid = qx * qx + qy * qy < 1.0;
                } else if (shape == 3) {
                    solid = std::fabs(float(double(x - cx) / rx)) + std::fabs(float(double(y - cy) / ry)) < 1.0f;
                }
                target[size_t(y) * size_t(m_width) + size_t(x)] = solid ? 1 : 0;
            }
        }
    }
    if (merge) {
        for (size_t i = 0; i < n; ++i)
            if (merge[i]) target[i] = 1;
    }
}
