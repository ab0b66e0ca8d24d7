#include "tools/placeholder_art.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/font_render.h"
#include "tools/readable_art.h"
#include "tools/wav_file.h"

namespace qbw {

namespace {

uint32_t Fnv1a(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

void Put(Image* img, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    uint8_t* p = img->At(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// A colour of the name, shaded by the frame, a light border, and a white mark
// whose place counts the frame.
Image Pattern(const std::string& name, int32_t width, int32_t height, int32_t frame, int32_t frames) {
    Image img(width, height);
    const uint32_t h = Fnv1a(name);
    const int32_t shade = frames > 1 ? 96 + 159 * frame / (frames - 1) : 255;
    const uint8_t r = static_cast<uint8_t>((64 + (h & 0x7F)) * shade / 255);
    const uint8_t g = static_cast<uint8_t>((64 + ((h >> 8) & 0x7F)) * shade / 255);
    const uint8_t b = static_cast<uint8_t>((64 + ((h >> 16) & 0x7F)) * shade / 255);
    const int32_t dw = std::min(width, kDrawnSide), dh = std::min(height, kDrawnSide);
    const int32_t x0 = (width - dw) / 2, y0 = (height - dh) / 2;
    for (int32_t y = y0; y < y0 + dh; ++y) {
        for (int32_t x = x0; x < x0 + dw; ++x) {
            const bool edge = x == x0 || y == y0 || x == x0 + dw - 1 || y == y0 + dh - 1;
            if (edge) {
                Put(&img, x, y, static_cast<uint8_t>(std::min(255, r + 80)), static_cast<uint8_t>(std::min(255, g + 80)),
                    static_cast<uint8_t>(std::min(255, b + 80)));
            } else {
                Put(&img, x, y, r, g, b);
            }
        }
    }
    // The mark: column frame % dw and row frame / dw, white.
    const int32_t mx = x0 + frame % dw, my = y0 + (frame / dw) % dh;
    for (int32_t y = y0; y < y0 + dh; ++y) Put(&img, mx, y, 255, 255, 255);
    for (int32_t x = x0; x < x0 + dw; ++x) Put(&img, x, my, 255, 255, 255);
    return img;
}

}  // namespace

bool IsKnownArt(const std::string& art) {
    unsigned rgb = 0;
    char tail = 0;
    return art == "pattern" || art == "diamond" || art == "empty" || art == "glyphs" || IsDrawnArt(art) ||
           (art.size() == 12 && std::sscanf(art.c_str(), "fill #%6x%c", &rgb, &tail) == 1);
}

Image SpriteFrame(const SpriteDesc& s, int32_t frame, GlyphRenderer* glyphs, GlyphRenderer* words) {
    const int32_t w = s.width, h = s.height;
    if (IsDrawnArt(s.art)) return DrawnFrame(s, frame, words);
    if (s.art == "empty") return Image(w, h);
    if (s.art == "diamond") {
        // Frame k is white where |X - c| + |Y - c| < k + 0.5 about the centre; in
        // halves of a pixel so the test stays in whole numbers.
        Image img(w, h);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t d = std::abs(2 * x - (w - 1)) + std::abs(2 * y - (h - 1));
                if (d < 2 * frame + 1) Put(&img, x, y, 255, 255, 255);
            }
        }
        return img;
    }
    if (s.art == "glyphs" && glyphs) return glyphs->RenderCell(static_cast<uint32_t>(32 + frame), w, h);
    unsigned rgb = 0;
    if (std::sscanf(s.art.c_str(), "fill #%6x", &rgb) == 1) {
        Image img(w, h);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) Put(&img, x, y, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        }
        return img;
    }
    return Pattern(s.name, w, h, frame, s.frames);
}

Image BackgroundTile(const std::string& name, int32_t width, int32_t height) {
    // A quiet tile behind menus and rooms: a dark shade of the name's colour
    // crossed by a lattice of diagonal lines, no white to mistake for a word.
    Image img(width, height);
    const uint32_t h = Fnv1a(name);
    const uint8_t r = static_cast<uint8_t>(24 + (h & 0x1F)), g = static_cast<uint8_t>(16 + ((h >> 8) & 0x1F)),
                  b = static_cast<uint8_t>(40 + ((h >> 16) & 0x1F));
    const int32_t cell = std::max<int32_t>(1, std::min(width, height) / 2);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool line = (x + y) % cell == 0 || (x - y + height * cell) % cell == 0;
            Put(&img, x, y, static_cast<uint8_t>(r + (line ? 24 : 0)), static_cast<uint8_t>(g + (line ? 16 : 0)),
                static_cast<uint8_t>(b + (line ? 32 : 0)));
        }
    }
    return img;
}

std::vector<uint8_t> PlaceholderWav(int32_t index) {
    constexpr uint32_t kRate = 11025, kSamples = kRate / 10;
    // A triangle wave between 110 and 880 Hz, fading out; whole-number steps only.
    const uint32_t period = kRate / (110 + static_cast<uint32_t>(index % 64) * 12);
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < kSamples; ++i) {
        const int32_t phase = static_cast<int32_t>(i % period);
        const int32_t half = static_cast<int32_t>(period / 2);
        const int32_t tri = phase < half ? phase * 2 - half : (static_cast<int32_t>(period) - phase) * 2 - half;  // -half..half
        const int32_t amplitude = 24 * static_cast<int32_t>(kSamples - i) / static_cast<int32_t>(kSamples);
        samples.push_back(static_cast<uint8_t>(128 + (half ? tri * amplitude / half : 0)));
    }
    return WavFile(kRate, 1, 8, samples);
}

}  // namespace qbw
