// JPEG and GIF files written with the libraries the decoders use: the
// tests' fixtures and the image fuzzers' seeds.
#pragma once

#include <gif_lib.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace qbw {

// A JPEG of width x height pixels of `components` samples each (1 gray, 3
// RGB stored without a colour transform, 4 CMYK), at quality 100.
inline std::vector<uint8_t> MakeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples,
                                     bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, c.in_color_space);  // no YCbCr: uniform blocks come back exact
    jpeg_set_quality(&c, 100, TRUE);
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * size_t(width) * size_t(components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

struct GifShape {
    int screenWidth = 4, screenHeight = 4;
    std::vector<GifColorType> globalMap;  // empty: none
    std::vector<GifColorType> localMap;   // empty: none
    int left = 0, top = 0, width = 4, height = 4;
    bool interlaced = false;
    int transparent = -1;  // graphic-control block when 0 or more
    std::vector<uint8_t> raster;  // width x height indices, rows from the top
    // Above 0: the file's global table is cut to this many entries (a power
    // of two) after the image was coded with the whole map, so that the
    // image's indices reach past the table as a damaged file's may.
    int globalMapCut = 0;
};

inline std::vector<uint8_t> MakeGif(const GifShape& s) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* g, const GifByteType* bytes, int n) {
                                    auto* v = static_cast<std::vector<uint8_t>*>(g->UserData);
                                    v->insert(v->end(), bytes, bytes + n);
                                    return n;
                                },
                                &error);
    auto mapOf = [](const std::vector<GifColorType>& colours) {
        return colours.empty() ? nullptr : GifMakeMapObject(int(colours.size()), colours.data());
    };
    ColorMapObject* global = mapOf(s.globalMap);
    ColorMapObject* local = mapOf(s.localMap);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, 0, global);
    if (s.transparent >= 0) {
        const GifByteType gce[4] = {1, 0, 0, GifByteType(s.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlaced, local);
    // Interlaced rows go out in the four passes' order.
    std::vector<int> order;
    if (s.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < s.height; y += step[p]) order.push_back(y);
    } else {
        for (int y = 0; y < s.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(size_t(s.width));
    for (int y : order) {
        for (int x = 0; x < s.width; ++x) line[size_t(x)] = s.raster[size_t(y) * size_t(s.width) + size_t(x)];
        EGifPutLine(gif, line.data(), s.width);
    }
    EGifCloseFile(gif, &error);
    if (global) GifFreeMapObject(global);
    if (local) GifFreeMapObject(local);
    if (global && s.globalMapCut > 0 && out.size() > 13) {
        // The screen descriptor's packed byte (offset 10) gives the table's
        // size as 2^(n + 1) entries in its low three bits; the table follows it.
        const size_t written = size_t(3) << ((out[10] & 7) + 1);
        int bits = 0;
        while ((2 << bits) < s.globalMapCut && bits < 7) ++bits;
        const size_t kept = size_t(3) << (bits + 1);
        if (kept < written && out.size() >= 13 + written) {
            out[10] = uint8_t((out[10] & ~7) | bits);
            out.erase(out.begin() + std::ptrdiff_t(13 + kept), out.begin() + std::ptrdiff_t(13 + written));
        }
    }
    return out;
}

}  // namespace qbw
