// Feeds mutated texture pages to the page loader on the recording device:
// PNG files and "RAW " blocks, made at once or on demand and then built, at
// each texture scale, must load or be refused without reading or writing
// outside the blob. The first byte chooses the mode; the rest is the page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "platform/image/png_image.h"
#include "runner/core/console.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_SetHeadless(true);
    GpuPresentParams p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 64;
    g_D3D.device = GpuDevice::CreateRecording(p);
    g_D3D.caps = g_D3D.device->Caps();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    // An exactly sized copy, so that any read past the end is caught.
    std::vector<uint8_t> blob(data + 1, data + size);
    int w = 0, h = 0;
    // Huge headers only cost time: pages past 4 million pixels are skipped.
    if (Png_ReadSize(blob.data(), blob.size(), &w, &h) && int64_t(w) * h > (int64_t(1) << 22)) return 0;
    g_TextureSettings.onDemand = (mode & 1) != 0;
    g_TextureGlobalScale = 1 << ((mode >> 1) & 3);
    const int id = GR_Texture_LoadPage(blob.data(), uint32_t(blob.size()), 0, 0);
    if (TextureRecord* r = GR_Texture_Get(id)) {
        GR_D3D_EnsureTexture(r);
        GR_D3D_SetTexture(0, r);
    }
    GR_Texture_Free(id);
    g_D3D.device->ClearRecords();
    return 0;
}
