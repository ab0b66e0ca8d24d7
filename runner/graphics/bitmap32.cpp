/*
 * Holds an image as an array of 0xAARRGGBB pixels and fills it from a rectangle of another image,
 * a colour, a gradient or an IBitmap. Filling goes through Allocate, which drops the old image
 * before it checks the new size, so a failed fill leaves an invalid bitmap. The edits that follow,
 * such as background removal and edge smoothing, change the pixels in place and do nothing on an
 * invalid bitmap. CreateIBitmap copies the result out into a new TBitmap with red and blue
 * exchanged.
 */
#include "runner/graphics/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/graphics/bitmap.h"

namespace {

// An alpha of 1 is enough to count as visible.
bool Visible(uint32_t p) { return (p >> 24) != 0; }

// Script colour 0xBBGGRR made opaque ARGB.
uint32_t OpaqueOf(uint32_t c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

// Works on the low three bytes and leaves the top byte 0, so a caller that needs alpha adds it, as
// OpaqueOf does.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = double((a >> shift) & 0xFF), cb = double((b >> shift) & 0xFF);
        // Halfway from 0 to 255 is 127.5 and gives 128; halfway from 0 to 1 is 0.5 and gives 0.
        const double v = std::nearbyint(ca * (1.0 - t) + cb * t);  // the default rounding: half to even
        out |= (uint32_t(int64_t(v)) & 0xFF) << shift;
    }
    return out;
}

void CBitmap32::Reset() {
    m_valid = false;
    m_width = m_height = 0;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
}

// The old image is gone even when the size is refused. An accepted one starts as transparent
// black.
bool CBitmap32::Allocate(int32_t width, int32_t height) {
    Reset();
    if (width < 1 || height < 1 || width > kBitmapMaxSide || height > kBitmapMaxSide) return false;
    m_pixels.assign(size_t(width) * size_t(height), 0);
    m_width = width;
    m_height = height;
    m_valid = true;
    return true;
}

void CBitmap32::InitSubRect(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Allocate would clear the pixels about to be read, so a rectangle of the bitmap itself is
    // taken from a copy.
    if (&source == this) {
        const CBitmap32 copy(source);
        InitSubRect(copy, x, y, width, height);
        return;
    }
    // Subtracting x, already known not to be negative, avoids the overflow that x + width could
    // give. In a source 10 wide, x = 8 allows a width of 2. Allocate comes last and refuses widths
    // and heights below 1.
    if (!source.m_valid || x < 0 || y < 0 || width > source.m_width - x || height > source.m_height - y ||
        !Allocate(width, height)) {
        Reset();
        return;
    }
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(&m_pixels[size_t(row) * size_t(width)], &source.m_pixels[size_t(y + row) * size_t(source.m_width) + size_t(x)],
                    size_t(width) * 4);
    }
}

void CBitmap32::InitFilled(int32_t width, int32_t height, uint32_t colour) {
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    std::fill(m_pixels.begin(), m_pixels.end(), OpaqueOf(colour));
}

void CBitmap32::InitGradient(int32_t w, int32_t h, uint32_t c1, uint32_t c2, int32_t kind) {
    // What is not written stays the cleared image, made opaque.
    if (!Allocate(std::max(w, 1), std::max(h, 1))) return;
    // The loops below run over the sides as given, not the raised ones. A width of 0 with height 5
    // therefore gives a 1 by 5 image that stays black, as does an unknown kind.
    std::fill(m_pixels.begin(), m_pixels.end(), 0xFF000000u);
    auto put = [&](int32_t x, int32_t y, double t) { m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = OpaqueOf(Colour_Lerp(c1, c2, t)); };
    const double half = std::min(w, h) * 0.5;
    switch (kind) {
        // The second colour is approached but not reached: at width 4 the steps are 0, 0.25, 0.5
        // and 0.75.
        case 0:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) put(x, y, double(x) / w);
            break;
        case 1:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) put(x, y, double(y) / h);
            break;
        // The distance to the nearest edge sets the step. In a 5 by 5 image half is 2.5, so the
        // centre gets 2 / 2.5 = 0.8.
        case 2:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) put(x, y, std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)) / half);
            break;
        case 3: {
            // Ellipse k holds pixels only inside ellipse k - 1 (both the box and the
            // radii shrink), so a pixel's colour is that of the largest k holding it,
            // found by bisection instead of painting every ellipse in turn.
            auto inside = [&](int32_t x, int32_t y, int32_t k) {
                if (x < k || x >= w - k || y < k || y >= h - k) return false;
                const double dx = x - w * 0.5, dy = y - h * 0.5;
                // Both radii stay above 0 because k is below half the shorter side, so the
                // division that follows is sound.
                const double rx = (w - 2.0 * k) * 0.5, ry = (h - 2.0 * k) * 0.5;
                return dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0;
            };
            const int32_t kEnd = int32_t(std::ceil(half));  // k < half
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    put(x, y, 0.0);
                    if (kEnd <= 0 || !inside(x, y, 0)) continue;
                    int32_t lo = 0, hi = kEnd - 1;
                    while (lo < hi) {
                        // Rounding up is needed for progress: with lo 0 and hi 1, rounding down
                        // would give mid 0 and lo would not move.
                        const int32_t mid = lo + (hi - lo + 1) / 2;
                        if (inside(x, y, mid)) lo = mid;
                        else hi = mid - 1;
                    }
                    // For the centre of a 5 by 5 image the search starts at 0 to 2. Ellipse 1
                    // holds the pixel, ellipse 2 does not, so lo ends at 1 and the step is 1 / 2.5
                    // = 0.4.
                    put(x, y, lo / half);
                }
            }
            break;
        }
        // At width 5 the steps are 0, 0.4, 0.8, 0.4 and 0; kind 5 does the same down the height.
        case 4:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) put(x, y, std::min(x, w - 1 - x) / (w * 0.5));
            break;
        case 5:
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) put(x, y, std::min(y, h - 1 - y) / (h * 0.5));
            break;
        default: break;
    }
}

void CBitmap32::InitFromIBitmap(IBitmap* image, bool removeBack, bool smooth) {
    Reset();
    if (!image) return;
    const int32_t format = image->GetPixelFormat();
    if (format != kBitmap24 && format != kBitmap32) return;
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    if (!Allocate(w, h)) return;
    const size_t bytes = format == kBitmap24 ? 3 : 4;
    int32_t pitch = 0;
    uint8_t* rows = image->GetScanLine(0, nullptr, &pitch);
    // A pitch shorter than a row of pixels would make the loop read into the next row and past the
    // last one, so the bitmap becomes invalid.
    if (pitch < int32_t(size_t(w) * bytes)) {
        Reset();
        return;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = rows + size_t(pitch) * size_t(y);
        for (int32_t x = 0; x < w; ++x, in += bytes) {
            m_pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
        }
    }
    image->Unlock(rows);
    // Smoothing depends on the removal: the pixels read above are all opaque, and SmoothEdges acts
    // around transparent ones.
    if (removeBack) {
        RemoveBackground();
        if (smooth) SmoothEdges();
    }
}

void CBitmap32::InitFromIBitmapAlpha(IBitmap* image, bool removeBack, bool smooth) {
    Reset();
    if (!image || image->GetPixelFormat() != kBitmap32) return;
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    if (!Allocate(w, h)) return;
    int32_t pitch = 0;
    uint8_t* rows = image->GetScanLine(0, nullptr, &pitch);
    if (pitch < w * 4) {
        Reset();
        return;
    }
    // Whole rows can be copied because blue, green, red, alpha in memory is 0xAARRGGBB on a
    // little-endian machine. They go one by one since the source pitch may include padding.
    for (int32_t y = 0; y < h; ++y) std::memcpy(&m_pixels[size_t(y) * size_t(w)], rows + size_t(pitch) * size_t(y), size_t(w) * 4);
    image->Unlock(rows);
    if (removeBack) {
        RemoveBackground();
        if (smooth) SmoothEdges();
    }
}

void CBitmap32::InitFromIBitmapEx(IBitmap* image, bool removeBack, bool smooth, bool keepAlpha) {
    // With keepAlpha a 24-bit image gives an invalid bitmap, since that path takes 32-bit images
    // alone.
    if (keepAlpha) InitFromIBitmapAlpha(image, removeBack, smooth);
    else InitFromIBitmap(image, removeBack, smooth);
}

void CBitmap32::RemoveBackground() {
    if (!m_valid) return;
    const uint32_t key = At(0, m_height - 1) & 0xFFFFFFu;
    // Matches anywhere in the image become transparent, not just those joined to the corner. Alpha
    // is left out of the comparison.
    for (uint32_t& p : m_pixels) {
        if ((p & 0xFFFFFFu) == key) p &= 0xFFFFFFu;
    }
    BleedColours();
}

// Gives a transparent pixel the colour of its first visible neighbour, in the order left, right,
// above, below, so that filtered drawing does not mix in the removed colour at the edges. Alpha
// stays 0, so a pixel already changed is not taken as a source and colour spreads by one pixel.
void CBitmap32::BleedColours() {
    if (!m_valid) return;
    const int32_t w = m_width, h = m_height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = m_pixels[size_t(y) * size_t(w) + size_t(x)];
            if (Visible(p)) continue;
            const int32_t near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : near) {
                if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
                const uint32_t q = At(n[0], n[1]);
                if (Visible(q)) {
                    p = q & 0xFFFFFFu;
                    break;
                }
            }
        }
    }
}

void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    const int32_t w = m_width, h = m_height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (Visible(At(x, y))) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    uint32_t& q = m_pixels[size_t(ny) * size_t(w) + size_t(nx)];
                    // Each transparent neighbour takes 32 off. An opaque pixel on a straight edge
                    // has three of them and goes from 255 to 159; with all eight it stops at 31. A
                    // pixel that reaches exactly 0 counts as transparent if the scan has yet to
                    // visit it.
                    if ((q >> 24) >= 32) q -= 32u << 24;
                }
            }
        }
    }
}

void CBitmap32::SetAlphaFrom(const CBitmap32* other) {
    if (!m_valid || !other || !other->m_valid) return;
    const int32_t w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t o = other->At(x, y);
            const uint32_t bright = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
            uint32_t& p = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
            // Alpha can fall but not rise: 200 against colour 255, 128, 0, whose brightness is
            // 127, becomes 127.
            p = (p & 0xFFFFFFu) | std::min(p >> 24, bright) << 24;
        }
    }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
    if (!m_valid || (w == m_width && h == m_height) || w < 1 || h < 1 || w > kBitmapMaxSide || h > kBitmapMaxSide) return;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        // Positions are truncated: shrinking 4 rows to 2 takes rows 0 and 2, growing 2 to 4 takes
        // 0, 0, 1, 1.
        const int32_t sy = int32_t(int64_t(m_height) * y / h);
        for (int32_t x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = At(int32_t(int64_t(m_width) * x / w), sy);
    }
    // The exchange waits until all pixels are read, because At depends on the old array and width.
    m_pixels.swap(out);
    m_width = w;
    m_height = h;
}

BitmapBounds CBitmap32::GetOpaqueBounds() const {
    BitmapBounds b;
    if (!m_valid || m_width == 0 || m_height == 0) return b;
    // The bounds start inside out, so that the first visible pixel sets all four sides.
    b = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (!Visible(At(x, y))) continue;
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x);
            b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

TBitmap* CBitmap32::CreateIBitmap() const {
    if (!m_valid) return nullptr;
    TBitmap* b = TBitmap_Create();
    // Format and size go in before GetScanLine, which sizes the rows from them.
    b->SetPixelFormat(kBitmap32);
    b->SetWidth(m_width);
    b->SetHeight(m_height);
    int32_t pitch = 0;
    uint8_t* rows = b->GetScanLine(0, nullptr, &pitch);
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* out = rows + size_t(pitch) * size_t(y);
        for (int32_t x = 0; x < m_width; ++x, out += 4) {
            const uint32_t p = At(x, y);
            // Red comes first here, while InitFromIBitmap reads blue first, so passing this image
            // back in would exchange the two.
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            out[3] = uint8_t(p >> 24);
        }
    }
    b->Unlock(rows);
    return b;
}
