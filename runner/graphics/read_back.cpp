// Surface read-back, surface copies and the PNG writer.
#include "runner/graphics/read_back.h"

#include <algorithm>

#include "platform/gpu/gpu_device.h"
#include "platform/image/png_image.h"
#include "runner/core/console.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/load_save.h"

namespace {

GpuSurface* ColourSurface(TextureRecord* r) {
    if (!r) return nullptr;
    if (g_TextureSettings.onDemand) GR_D3D_EnsureTexture(r);
    return r->surface ? r->surface : (r->texture ? r->texture->Surface() : nullptr);
}

TextureRecord* SurfaceRecordOf(int id) { return GR_Texture_Get(GR_Surface_GetTexture(id)); }

// buffer_get_surface and buffer_set_surface reach surfaces through these.
const bool g_bufferHooks = [] {
    BufferSurfaceHooks& h = Buffer_SurfaceHooks();
    h.exists = GR_Surface_Exists;
    h.size = [](int id, int* w, int* hgt) {
        if (!GR_Surface_Exists(id)) return false;
        *w = GR_Surface_GetWidth(id), *hgt = GR_Surface_GetHeight(id);
        return true;
    };
    h.read = [](int id, std::vector<uint32_t>* pixels) {
        return GR_D3D_ReadSurfacePixels(SurfaceRecordOf(id), 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id),
                                        pixels);
    };
    h.write = [](int id, const uint32_t* pixels) {
        return GR_D3D_WriteSurfacePixels(SurfaceRecordOf(id), GR_Surface_GetWidth(id), GR_Surface_GetHeight(id), pixels);
    };
    return true;
}();

}  // namespace

bool GR_D3D_WriteSurfacePixels(TextureRecord* r, int width, int height, const uint32_t* pixels) {
    if (!g_D3D.device || !r || width <= 0 || height <= 0) return false;
    if (g_TextureSettings.onDemand) GR_D3D_EnsureTexture(r);
    if (!r->texture) return false;
    GraphicsFlush();
    const uint32_t pitch = uint32_t(width) * 4;
    width = std::min(width, r->texture->Width());
    height = std::min(height, r->texture->Height());
    return r->texture->UploadRect(0, 0, width, height, pixels, pitch) == GpuResult::Ok;
}

bool GR_D3D_ReadSurfacePixels(TextureRecord* r, int x, int y, int width, int height, std::vector<uint32_t>* pixels) {
    pixels->clear();
    GpuDevice* d = g_D3D.device.get();
    if (!d || !r) return false;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (width <= 0 || height <= 0) return false;
    GpuSurface* s = ColourSurface(r);
    if (!s) return false;
    const int cw = std::min(width, s->Width() - x), ch = std::min(height, s->Height() - y);
    if (cw <= 0 || ch <= 0) return false;
    std::vector<uint32_t> part(size_t(cw) * size_t(ch));
    if (d->ReadSurface(s, x, y, cw, ch, part.data()) != GpuResult::Ok) return false;
    pixels->assign(size_t(width) * size_t(height), 0);
    for (int row = 0; row < ch; ++row) {
        std::copy_n(part.begin() + std::ptrdiff_t(size_t(row) * cw), cw, pixels->begin() + std::ptrdiff_t(size_t(row) * width));
    }
    return true;
}

void GR_D3D_CopySurface(TextureRecord* dest, int dx, int dy, TextureRecord* source, int sx, int sy, int w, int h) {
    GpuDevice* d = g_D3D.device.get();
    GpuSurface* to = ColourSurface(dest);
    GpuSurface* from = ColourSurface(source);
    if (!d || !to || !from) return;
    GraphicsFlush();
    if (sx < 0) dx -= sx, w += sx, sx = 0;
    if (sy < 0) dy -= sy, h += sy, sy = 0;
    if (dx < 0) sx -= dx, w += dx, dx = 0;
    if (dy < 0) sy -= dy, h += dy, dy = 0;
    w = std::min({w, to->Width() - dx, from->Width() - sx});
    h = std::min({h, to->Height() - dy, from->Height() - sy});
    if (w <= 0 || h <= 0) return;
    if (d->CopySurfaceRect(from, sx, sy, to, dx, dy, w, h) == GpuResult::Ok) dest->flags |= kTexStale;
}

bool write_png_file(const char* name, const void* pixels, int width, int height) {
    std::vector<uint8_t> file;
    const int failed = Png_EncodeRgba(
        static_cast<const uint8_t*>(pixels), width, height,
        [](void* context, const uint8_t* bytes, size_t size) {
            static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                                bytes + size);
        },
        &file);
    static const char* const kMessages[] = {
        "",
        "[write_png_file] png_create_write_struct failed\n",
        "[write_png_file] png_create_info_struct failed\n",
        "[write_png_file] Error during init_io\n",
        "[write_png_file] Error during writing header\n",
        "[write_png_file] Error during writing bytes",
        "[write_png_file] Error during end of write",
    };
    if (failed) {
        dbg_csol->Output("%s", kMessages[failed]);
        return false;
    }
    return LoadSave_WriteWholeFile(name, file.data(), int32_t(file.size()));
}
