/*
 * Turns image data in memory into 32-bit pixels by handing it to the platform decoders and giving
 * every failure the same empty result. PNG data can also be shrunk by the global texture scale, in
 * repeated halvings within the caller's own pixel buffer. The PNG size query applies the same
 * scale by division, without decoding pixels.
 */
#include "runner/graphics/image_decode.h"

#include <vector>

#include "platform/image/gif_image.h"
#include "platform/image/jpeg_image.h"
#include "platform/image/png_image.h"
#include "runner/core/console.h"

// Used as a divisor by PNG_GetSize, so it must never be 0.
int g_TextureGlobalScale = 1;

namespace {

void LogFailure(const uint8_t* data, size_t size) {
    if (!Png_HasSignature(data, size)) dbg_csol->Output("Not a PNG\n");
    dbg_csol->Output("ReadPNG :: a PNG error occured\n");
}

// Returns false so that a decoder can end with it directly; shrink_to_fit follows clear because
// clear alone keeps the memory.
bool Failed(DecodedImage* out) {
    out->pixels.clear();
    out->pixels.shrink_to_fit();
    out->width = out->height = -1;
    return false;
}

}  // namespace

bool PNG_Decode(const uint8_t* data, size_t size, bool reduce, DecodedImage* out) {
    if (!Png_Decode(data, size, &out->width, &out->height, &out->pixels)) {
        LogFailure(data, size);
        return Failed(out);
    }
    int f = reduce ? g_TextureGlobalScale : 1;
    // With scale 4, a 100 x 50 image becomes 50 x 25, then 25 x 12. The loop stops early once a
    // side is below 2, as another halving would make it 0.
    while (f > 1 && out->width >= 2 && out->height >= 2) {
        PNG_Downsample2x(out->width / 2, out->height / 2, out->pixels.data(), out->width, out->height, out->pixels.data());
        out->width /= 2;
        out->height /= 2;
        f /= 2;
    }
    // The reduced rows lie packed at the front of the buffer; this cuts off the leftover source
    // pixels.
    out->pixels.resize(size_t(out->width) * size_t(out->height));
    return true;
}

bool PNG_GetSize(const uint8_t* data, size_t size, int* width, int* height, bool scaled) {
    const int f = scaled ? g_TextureGlobalScale : 1;
    int w = -1, h = -1;
    if (!Png_ReadSize(data, size, &w, &h)) {
        LogFailure(data, size);
        *width = *height = -1;
        return false;
    }
    *width = w / f;
    *height = h / f;
    return true;
}

bool JPEG_Decode(const uint8_t* data, size_t size, DecodedImage* out) {
    // Failed runs only when the decoder returned false, and its own false becomes the result.
    return Jpeg_Decode(data, size, &out->width, &out->height, &out->pixels) || Failed(out);
}

bool GIF_Decode(const uint8_t* data, size_t size, DecodedImage* out) {
    return Gif_Decode(data, size, &out->width, &out->height, &out->pixels) || Failed(out);
}

void PNG_Downsample2x(int nw, int nh, uint32_t* dst, int w, int h, const uint32_t* src) {
    if (nw <= 0 || nh <= 0) return;
    // Source steps in 16.16 fixed point: 5 columns to 2 give a step of 2.5, so the new columns
    // start at source columns 0 and 2.
    const uint32_t sx = (uint32_t(w) << 16) / uint32_t(nw), sy = (uint32_t(h) << 16) / uint32_t(nh);
    for (int y = 0; y < nh; ++y) {
        const int Y = int((uint64_t(y) * sy) >> 16);
        // At the last row the sample repeats that row instead of reading past the image; X1 does
        // the same for columns.
        const int Y1 = Y + 1 < h ? Y + 1 : Y;
        for (int x = 0; x < nw; ++x) {
            const int X = int((uint64_t(x) * sx) >> 16);
            const int X1 = X + 1 < w ? X + 1 : X;
            const uint32_t p[4] = {src[size_t(Y) * w + X], src[size_t(Y) * w + X1], src[size_t(Y1) * w + X],
                                   src[size_t(Y1) * w + X1]};
            uint32_t out = 0;
            for (int c = 0; c < 32; c += 8) {
                // Each channel is summed on its own, as four bytes can reach 1020 and would carry
                // into the next channel. The average rounds down: 255, 255, 255, 0 give 191.
                const uint32_t sum = ((p[0] >> c) & 0xFF) + ((p[1] >> c) & 0xFF) + ((p[2] >> c) & 0xFF) + ((p[3] >> c) & 0xFF);
                out |= (sum / 4) << c;
            }
            // Destination pixel (x, y) lies at or before every source pixel it reads, so
            // an in-place reduction never reads a pixel it already wrote.
            dst[size_t(y) * nw + x] = out;
        }
    }
}
