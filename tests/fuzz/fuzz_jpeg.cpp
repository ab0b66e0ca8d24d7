// Feeds mutated JPEG files to the decoder: each must decode or fail, without
// reading or writing outside the data, ending the process or hanging.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/graphics/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that any read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    DecodedImage image;
    if (JPEG_Decode(bytes.data(), bytes.size(), &image)) {
        // What a decode gives is whole: every pixel is there to read.
        if (image.pixels.size() != size_t(image.width) * size_t(image.height)) __builtin_trap();
        volatile uint32_t sum = 0;
        for (uint32_t p : image.pixels) sum = sum + p;
    } else if (!image.pixels.empty() || image.width != -1) {
        __builtin_trap();
    }
    return 0;
}
