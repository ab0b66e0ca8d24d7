// PNG files made by the test through libpng: any colour type and bit depth,
// with an optional palette and transparency table.
#pragma once

#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runner/core/memory_manager.h"

namespace qbtest {

struct PngShape {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::vector<uint8_t> rows;  // packed rows as the file stores them (16-bit big-endian)
    std::vector<png_color> palette;
    std::vector<uint8_t> trans;  // palette alpha
    bool interlaced = false;     // Adam7
};

// The largest single allocation the runner's C-runtime heap (operator new
// and the memory manager) was asked for while code ran.
inline std::atomic<size_t> g_largestAllocation{0};
template <typename F>
size_t LargestAllocationOf(F&& code) {
    g_largestAllocation = 0;
    MemoryManager::SetRawAllocator([](size_t size) {
        size_t seen = g_largestAllocation.load();
        while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
        }
        return std::malloc(size);
    });
    code();
    MemoryManager::SetRawAllocator(nullptr);
    return g_largestAllocation.load();
}

// Big-endian words and chunks (with their CRC) as PNG files hold them, for
// files made by hand.
inline void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    PutBig32(out, uint32_t(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// An 8-bit RGB file whose one IDAT chunk holds `data` as it is.
inline std::vector<uint8_t> RgbPngOfData(uint32_t width, uint32_t height, bool interlaced, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBig32(ihdr, width);
    PutBig32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, uint8_t(interlaced)});
    PutChunk(file, "IHDR", ihdr);
    PutChunk(file, "IDAT", data);
    PutChunk(file, "IEND", {});
    return file;
}

inline std::vector<uint8_t> MakePng(const PngShape& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trans.empty()) png_set_tRNS(png, info, s.trans.data(), int(s.trans.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = s.rows.size() / size_t(s.height);
    // png_write_image writes every pass of an interlaced image.
    std::vector<png_bytep> rows(size_t(s.height));
    for (int y = 0; y < s.height; ++y) rows[size_t(y)] = const_cast<png_bytep>(s.rows.data() + size_t(y) * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA image whose pixel (x, y) is the given ARGB word.
template <typename F>
std::vector<uint8_t> MakeRgbaPng(int width, int height, F argbAt) {
    PngShape s;
    s.width = width;
    s.height = height;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = argbAt(x, y);
            s.rows.insert(s.rows.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        }
    }
    return MakePng(s);
}

}  // namespace qbtest
