// Feeds mutated JPEG files to the decoder: each must decode or fail, without
// reading or writing outside the data, ending the process or hanging.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image/jpeg_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that any read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (Jpeg_Decode(bytes.data(), bytes.size(), &width, &height, &pixels)) {
        // What a decode gives is whole: every pixel is there.
        if (pixels.size() != size_t(width) * size_t(height)) __builtin_trap();
    } else if (!pixels.empty() || width != -1 || height != -1) {
        __builtin_trap();
    }
    return 0;
}
