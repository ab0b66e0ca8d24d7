// Read-back, screenshots, surface copies and the PNG writer.
#include "runner/graphics/read_back.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gpu/gpu_device.h"
#include "platform/image/png_image.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/pixel_helpers.h"
#include "runner/core/value.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/load_save.h"

namespace {

// Gives the surface to read from or copy to: the record's own surface first, else the one its
// texture offers, else null. With onDemand set, GR_D3D_EnsureTexture has to run before the two
// pointers are looked at, as it may fill them.
GpuSurface* ColourSurface(TextureRecord* r) {
    if (!r) return nullptr;
    if (g_TextureSettings.onDemand) GR_D3D_EnsureTexture(r);
    return r->surface ? r->surface : (r->texture ? r->texture->Surface() : nullptr);
}

// std::lround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
void RoundPosition(float x, float y, int* ox, int* oy) {
    *ox = int(std::lround(x));
    *oy = int(std::lround(y));
}

// A new TBitmap of 32-bit pixels, w x h, whose first rows take the rw x rh
// block of ARGB words read (rw <= w, rh <= h); the rest stays 0.
TBitmap* BitmapOf(const std::vector<uint32_t>& pixels, int w, int h, int rw, int rh) {
    TBitmap* b = TBitmap_Create();
    b->SetWidth(w);
    b->SetHeight(h);
    b->SetPixelFormat(kBitmap32);
    int32_t pitch = 0;
    uint8_t* rows = b->GetScanLine(0, nullptr, &pitch);
    rw = std::min(rw, w);
    rh = std::min(rh, h);
    // The size test stops the copy when fewer pixels came back than rw x rh promises. After a
    // failed read the list is empty while rw and rh may still hold the requested sides, and then
    // no row is copied.
    for (int y = 0; y < rh && size_t(y + 1) * size_t(rw) <= pixels.size(); ++y) {
        // Source rows are packed at rw words, bitmap rows lie pitch bytes apart, so each row is
        // copied by itself.
        std::copy_n(reinterpret_cast<const uint8_t*>(pixels.data() + size_t(y) * size_t(rw)), size_t(rw) * 4,
                    rows + size_t(pitch) * size_t(y));
    }
    b->Unlock(rows);
    return b;
}

}  // namespace

// Starts out pointing at RoundPosition so that PixelAt can call it without a null test.
void (*g_ReadBackRoomToWindow)(float x, float y, int* outX, int* outY) = RoundPosition;

namespace {

// Goes from surface id to texture index to record; null when the surface does not exist, which the
// read and write functions below accept.
TextureRecord* SurfaceRecord(int32_t id) { return GR_Surface_Exists(id) ? GR_Texture_Get(GR_Surface_GetTexture(id)) : nullptr; }

// The buffers reach surfaces through these.
const bool g_bufferHooksFilled = [] {
    BufferSurfaceHooks& hooks = Buffer_SurfaceHooks();
    hooks.exists = GR_Surface_Exists;
    hooks.size = [](int32_t id, int32_t* w, int32_t* h) {
        if (!GR_Surface_Exists(id)) return false;
        *w = GR_Surface_GetWidth(id);
        *h = GR_Surface_GetHeight(id);
        return true;
    };
    // A buffer takes the whole surface or nothing. GR_D3D_ReadSurfacePixels cuts w and h to the
    // record's sides and still returns true, so both are compared with the surface's size
    // afterwards.
    hooks.read = [](int32_t id, std::vector<uint32_t>* pixels) {
        int w = GR_Surface_GetWidth(id), h = GR_Surface_GetHeight(id);
        return GR_D3D_ReadSurfacePixels(SurfaceRecord(id), 0, 0, &w, &h, pixels) && w == GR_Surface_GetWidth(id) &&
               h == GR_Surface_GetHeight(id);
    };
    // The write itself returns nothing, so true here means only that the surface has a record, not
    // that the pixels arrived.
    hooks.write = [](int32_t id, const uint32_t* pixels) {
        TextureRecord* r = SurfaceRecord(id);
        if (!r) return false;
        GR_D3D_WriteSurfacePixels(pixels, r, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
        return true;
    };
    return true;
}();

}  // namespace

// Reads into a packed block first and then spreads it over a zeroed block of the reported size. On
// any failure pixels is left empty and the two sides keep the values they came in with.
bool GR_D3D_ReadSurfacePixels(TextureRecord* r, int x, int y, int* width, int* height, std::vector<uint32_t>* pixels) {
    pixels->clear();
    GpuDevice* d = g_D3D.device.get();
    if (!d || !r) return false;
    // Flushed before the read so that drawing issued earlier is in the surface.
    GraphicsFlush();
    // A negative position moves to 0 without shortening the sides, so the rectangle shifts rather
    // than being cut at the left or top.
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (*width <= 0 || *height <= 0) return false;
    GpuSurface* s = ColourSurface(r);
    if (!s) return false;
    // cw x ch is the part that really lies in the surface, w x h the block handed back. With a
    // surface 100 wide, x = 80 and a width of 64, cw is 20 and w is 64: each row holds 20 pixels
    // read and 44 zeros.
    const int cw = std::min(*width, s->Width() - x), ch = std::min(*height, s->Height() - y);
    if (cw <= 0 || ch <= 0) return false;
    // The block is the requested size with zeros past the record, but never larger than the record itself.
    const int w = std::min(*width, s->Width()), h = std::min(*height, s->Height());
    std::vector<uint32_t> part(size_t(cw) * size_t(ch));
    if (d->ReadSurface(s, x, y, cw, ch, part.data()) != GpuResult::Ok) return false;
    pixels->assign(size_t(w) * size_t(h), 0);
    for (int row = 0; row < ch; ++row) {
        // The two blocks have different row lengths, cw in the source and w in the result.
        std::copy_n(part.begin() + std::ptrdiff_t(size_t(row) * cw), cw, pixels->begin() + std::ptrdiff_t(size_t(row) * w));
    }
    *width = w;
    *height = h;
    return true;
}

bool GR_Surface_ReadPixels(TextureRecord* r, int x, int y, int* width, int* height, std::vector<uint32_t>* pixels) {
    return GR_D3D_ReadSurfacePixels(r, x, y, width, height, pixels);
}

// Clips twice, first to the caller's bounds and then to the surface read. Unlike the record read
// above, nothing is padded: the result is exactly the clipped rectangle.
bool GR_D3D_ReadScreenPixels(int boundWidth, int boundHeight, int x, int y, int* width, int* height,
                             std::vector<uint32_t>* pixels) {
    pixels->clear();
    GpuDevice* d = g_D3D.device.get();
    if (!d) return false;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    int w = std::min(*width, boundWidth - x), h = std::min(*height, boundHeight - y);
    if (w <= 0 || h <= 0) return false;
    TextureRecord* target = GR_D3D_CurrentTarget(0);
    // While a target is set in slot 0, "the screen" is that target; the back buffer is read only
    // when there is none.
    GpuSurface* s = target ? ColourSurface(target) : d->BackBuffer();
    if (!s) return false;
    w = std::min(w, s->Width() - x);
    h = std::min(h, s->Height() - y);
    // A surface's texture may be rounded up beyond the surface itself.
    if (const int id = GR_Surface_TargetId(0); target && id >= 0 && GR_Surface_Exists(id)) {
        w = std::min(w, GR_Surface_GetWidth(id) - x);
        h = std::min(h, GR_Surface_GetHeight(id) - y);
    }
    *width = w;
    *height = h;
    // The sides were written back just before this test, so after a failure here they can be zero
    // or negative. GR_Screen_GrabBitmap raises them to 0 for that reason.
    if (w <= 0 || h <= 0) return false;
    pixels->assign(size_t(w) * size_t(h), 0);
    if (d->ReadSurface(s, x, y, w, h, pixels->data()) != GpuResult::Ok) {
        pixels->clear();
        return false;
    }
    return true;
}

// The back buffer's size serves as the bounds only. With a smaller target in slot 0 the pixels
// come from that target, and the sides shrink to fit it.
bool GR_D3D_ReadWholeScreen(int* width, int* height, std::vector<uint32_t>* pixels) {
    pixels->clear();
    GpuSurface* back = g_D3D.device ? g_D3D.device->BackBuffer() : nullptr;
    if (!back) return false;
    *width = back->Width();
    *height = back->Height();
    return GR_D3D_ReadScreenPixels(*width, *height, 0, 0, width, height, pixels);
}

// Clips against the texture, uploads, and then brings the record's own pixel copy in line. A
// negative position shifts the rectangle to 0 and still starts at the first source pixel.
void GR_D3D_WriteSurfacePixels(const uint32_t* pixels, TextureRecord* r, int x, int y, int width, int height) {
    GpuDevice* d = g_D3D.device.get();
    if (!d || !r || !pixels) return;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (width <= 0 || height <= 0) return;
    if (g_TextureSettings.onDemand) GR_D3D_EnsureTexture(r);
    if (!r->texture) return;
    const int cw = std::min(width, r->texture->Width() - x), ch = std::min(height, r->texture->Height() - y);
    if (cw <= 0 || ch <= 0) return;
    // The row pitch is the full source width even when only cw columns are taken. Returning on
    // failure keeps the pixel copy and the stale flag from changing when the texture did not.
    if (r->texture->UploadRect(x, y, cw, ch, pixels, uint32_t(width) * 4) != GpuResult::Ok) return;
    // A managed record keeps its pixels beside the texture: they follow.
    if (r->cpu.size() == size_t(r->width) * size_t(r->height) && r->format != kTexFormatArgb4444 && x + cw <= r->width &&
        y + ch <= r->height) {
        for (int row = 0; row < ch; ++row) {
            std::copy_n(pixels + size_t(row) * size_t(width), cw, r->cpu.begin() + std::ptrdiff_t(size_t(y + row) * r->width + x));
        }
    }
    if (r->renderTarget) r->flags |= kTexStale;
}

// Copies without scaling. Whatever is cut from one rectangle is cut from the other too, so the
// pixels that remain land where they would have without clipping.
void GR_D3D_CopySurface(TextureRecord* dest, int dx, int dy, TextureRecord* source, int sx, int sy, int w, int h) {
    GpuDevice* d = g_D3D.device.get();
    GpuSurface* to = ColourSurface(dest);
    GpuSurface* from = ColourSurface(source);
    if (!d || !to || !from) return;
    GraphicsFlush();
    // In 64 bits: any 32-bit position or size clips without overflowing.
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
    // Each step drops the part before 0 on one side and moves the other side by the same amount.
    // With sx = -10, dx = -30, w = 50, the first step gives x1 = -20, cw = 40, x0 = 0, and the
    // step for x1 then gives x0 = 20, cw = 20, x1 = 0. The destination steps only raise the source
    // position, so it stays at 0 or above.
    if (x0 < 0) x1 -= x0, cw += x0, x0 = 0;
    if (y0 < 0) y1 -= y0, ch += y0, y0 = 0;
    if (x1 < 0) x0 -= x1, cw += x1, x1 = 0;
    if (y1 < 0) y0 -= y1, ch += y1, y1 = 0;
    cw = std::min({cw, int64_t(to->Width()) - x1, int64_t(from->Width()) - x0});
    ch = std::min({ch, int64_t(to->Height()) - y1, int64_t(from->Height()) - y0});
    if (cw <= 0 || ch <= 0) return;
    // Now within both surfaces, so every value fits an int again.
    if (d->CopySurfaceRect(from, int(x0), int(y0), to, int(x1), int(y1), int(cw), int(ch)) == GpuResult::Ok) {
        dest->flags |= kTexStale;
    }
}

// Reads a 1 x 1 rectangle. A negative coordinate is moved to 0 by the read, so it gives the pixel
// of the first column or row; one past the right or bottom edge gives 0.
uint32_t GR_D3D_GetPixel(int x, int y) {
    if (!g_D3D.device) return 0;
    GpuSurface* back = g_D3D.device->BackBuffer();
    int w = 1, h = 1;
    std::vector<uint32_t> p;
    if (!GR_D3D_ReadScreenPixels(back->Width(), back->Height(), x, y, &w, &h, &p) || p.empty()) return 0;
    const uint32_t argb = p[0];
    // Alpha and green stay, red and blue trade places: 0xFF102030 becomes 0xFF302010.
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

TBitmap* GR_Screen_GrabBitmap(int x, int y, int w, int h) {
    // In 64 bits: a view far out spans more than an int.
    auto span = [](int32_t a, int32_t b) { return int(std::clamp<int64_t>(int64_t(b) - a, INT32_MIN, INT32_MAX)); };
    const int boundW = span(g_View.viewLeft, g_View.viewRight), boundH = span(g_View.viewTop, g_View.viewBottom);
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = std::min(w, boundW);
    h = std::min(h, boundH);
    if (w <= 0 || h <= 0) return nullptr;
    // The bitmap keeps the size asked for (cut only to the view); the read may
    // come back smaller where the screen ends, and fills its top-left part.
    // A view wider than any 32-bit bitmap gives none rather than a block of
    // that size.
    if (w > kBitmapMaxSide || h > kBitmapMaxSide) return nullptr;
    // rw and rh go in as the wanted sides and come back as the sides read, while w and h keep the
    // bitmap's size.
    int rw = w, rh = h;
    std::vector<uint32_t> pixels;
    GR_D3D_ReadScreenPixels(boundW, boundH, x, y, &rw, &rh, &pixels);
    // Returned even when nothing was read: it then holds what was cleared.
    return BitmapOf(pixels, w, h, std::max(rw, 0), std::max(rh, 0));
}

// The sides are cut by the read to those of the record, and the part past its edge stays 0. A
// failed read gives null here, whereas the screen version still returns a bitmap.
TBitmap* GR_Surface_GrabBitmap(int surface, int x, int y, int w, int h) {
    if (!g_D3D.device) return nullptr;
    GraphicsFlush();
    if (!GR_Surface_Exists(surface)) return nullptr;
    TextureRecord* r = GR_Texture_Get(GR_Surface_GetTexture(surface));
    std::vector<uint32_t> pixels;
    if (!r || !GR_D3D_ReadSurfacePixels(r, x, y, &w, &h, &pixels)) return nullptr;
    return BitmapOf(pixels, w, h, w, h);
}

// The whole PNG is built in memory through the callback, which appends each piece, and is written
// out only once encoding has succeeded. A failed encoding therefore leaves no partial file.
bool write_png_file(const char* name, const void* pixels, int width, int height) {
    std::vector<uint8_t> file;
    const int failed = Png_EncodeRgba(
        static_cast<const uint8_t*>(pixels), width, height,
        [](void* context, const uint8_t* bytes, size_t size) {
            static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                                bytes + size);
        },
        &file);
    // Indexed by the number Png_EncodeRgba returns, so the order must follow its codes: 3, for
    // example, picks the init_io text.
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

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

void SaveScreen(const char* name, int x, int y, int w, int h) {
    std::vector<uint32_t> pixels;
    if (!GR_D3D_ReadScreenPixels(g_D3D.clientWidth, g_D3D.clientHeight, x, y, &w, &h, &pixels)) return;
    // The words read are ARGB, with blue in the lowest byte, while the PNG writer takes red first.
    // Alpha is then made opaque so that what drawing left in it does not show up as transparency
    // in the picture.
    Pixels_SwapRedBlue(pixels.data(), w, h);
    Pixels_SetOpaque(pixels.data(), w, h);
    write_png_file(name, pixels.data(), w, h);
}

QB_BUILTIN(F_ScreenSave) { SaveScreen(ZZGS(args, 0), 0, 0, g_D3D.clientWidth, g_D3D.clientHeight); }

QB_BUILTIN(F_ScreenSavePart) {
    // In 64 bits: the lowest x with a negative width must not wrap into a wide rectangle.
    int64_t x = ZZGI32(args, 1), y = ZZGI32(args, 2), w = ZZGI32(args, 3), h = ZZGI32(args, 4);
    // The cut is made here because GR_D3D_ReadScreenPixels only moves a negative position to 0.
    // With x = -20 and w = 100, the saved part starts at 0 and is 80 wide.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    w = std::min<int64_t>(w, g_D3D.clientWidth - x);
    h = std::min<int64_t>(h, g_D3D.clientHeight - y);
    if (w <= 0 || h <= 0) return;
    SaveScreen(ZZGS(args, 0), int(x), int(y), int(w), int(h));
}

// A double holds every 32-bit value exactly, so the colour passes through unchanged.
double PixelAt(RValue* args) {
    int wx = 0, wy = 0;
    g_ReadBackRoomToWindow(ZZGF(args, 0), ZZGF(args, 1), &wx, &wy);
    return double(GR_D3D_GetPixel(wx, wy));
}

QB_BUILTIN(F_GetPixelExt) { RValue_SetReal(result, PixelAt(args)); }
// Goes through int64_t because a colour with high alpha, such as 0xFF302010, is too large for a
// signed 32-bit int. The mask then drops alpha and leaves 0x302010.
QB_BUILTIN(F_GetPixel) { RValue_SetReal(result, double(int64_t(PixelAt(args)) & 0xFFFFFF)); }

}  // namespace

void GR_ReadBack_RegisterBuiltins() {
    Function_Add("screen_save", F_ScreenSave, 1, true);
    Function_Add("screen_save_part", F_ScreenSavePart, 5, true);
    Function_Add("draw_getpixel", F_GetPixel, 2, true);
    Function_Add("draw_getpixel_ext", F_GetPixelExt, 2, true);
}
