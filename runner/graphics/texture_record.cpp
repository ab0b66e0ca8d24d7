// Device textures: records, lazy creation, uploads, binding and targets.
#include "runner/graphics/texture_record.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/gpu_device.h"
#include "platform/image/png_image.h"
#include "runner/core/console.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/vertex_batch.h"

// Manages device textures through a linked list of records, each holding its sides, its format and
// the source its pixels come from. With onDemand set, creation mostly stores the source, and
// SetupD3DTexture builds the device objects at the first bind, prefetch, upload or use as a
// target; otherwise they are made at creation. A flush drops the device objects but keeps the
// record, so the next use can build them again. Render targets are saved and restored through a
// small stack, and a record is removed from the batch, the stack and the current slots before its
// device objects go.
GR_TextureSettings g_TextureSettings;

namespace {

// Newest record first: the constructor links at the head and the destructor unlinks, so the list
// holds exactly the live records.
TextureRecord* g_head = nullptr;

// One saved set of targets. On a pop, a slot with a record takes its surface from that record, and
// the plain pointer serves slots bound without one. Nothing here is owned, which is why Forget
// must clear entries before their surfaces are released.
struct TargetLevel {
    GpuSurface* targets[4];
    TextureRecord* records[4];
    GpuSurface* depth;
    bool forgotten[4];  // the slot's record was freed while the level was saved
};
// A ninth nested push fails and saves nothing, so a caller must not pop for a push that returned
// false.
constexpr int kTargetStackSize = 8;
TargetLevel g_stack[kTargetStackSize];
// Number of saved levels and also the index of the next free one; entries at or above it are
// leftovers.
int g_depth = 0;
TextureRecord* g_current[4] = {};
bool g_poppedForgotten[4] = {};  // of the level popped last

GpuDevice* Device() { return g_D3D.device.get(); }

GpuFormat DeviceFormat(uint32_t id) {
    if (id == kTexFormatArgb4444) return GpuFormat::A4R4G4B4;
    if (id <= kTexFormatArgb) return GpuFormat::A8R8G8B8;  // file formats are decoded to ARGB
    return GpuFormat(id);  // the device refuses what it does not know
}
// Bytes a pixel of the rows an upload copies: 16-bit A4R4G4B4 or 32-bit words
// (file formats are decoded to 32 bits, every other id is sent as 32-bit rows).
uint32_t BytesPerPixel(uint32_t id) { return id == kTexFormatArgb4444 ? 2 : 4; }
// Direct3D 9Ex has no managed pool, so records are marked with the default pool on such a device.
uint32_t PoolFlag() { return g_D3D.d3dEx ? kTexPoolDefault : kTexPoolManaged; }
// A raw image starts with 16 bytes: the tag, then width, height and pixel kind as 32-bit words.
// The size is tested first so that a short blob is not read past its end.
bool IsRaw(const uint8_t* blob, uint32_t size) { return blob && size >= 16 && std::memcmp(blob, "RAW ", 4) == 0; }
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    // Copied rather than read through a cast pointer, because the blob's address may not be
    // aligned for a 32-bit load.
    std::memcpy(&v, p, 4);
    return v;
}

// The device texture of the record's sides; for render targets also their
// depth-stencil surface. False (and nothing kept) when either fails.
bool MakeDeviceObjects(TextureRecord* r, const char* failure) {
    GpuDevice* d = Device();
    if (!d) return false;
    const uint32_t usage = r->renderTarget ? uint32_t(kGpuUsageRenderTarget) : 0u;
    GpuResult res = d->CreateTexture(r->width, r->height, usage, DeviceFormat(r->format), &r->texture);
    if (res == GpuResult::Ok && r->renderTarget) {
        // A 16-bit depth format of the back buffer is carried over; any other becomes D24S8.
        const GpuFormat df = g_D3D.presentParams.autoDepthStencilFormat == GpuFormat::D16 ? GpuFormat::D16 : GpuFormat::D24S8;
        res = d->CreateDepthStencilSurface(r->width, r->height, df, &r->depth);
    }
    if (res != GpuResult::Ok) {
        // The caller's text must contain exactly one %08x style field, which receives the result
        // code.
        dbg_csol->Output(failure, uint32_t(res));
        r->depth.reset();
        r->texture.reset();
        return false;
    }
    // Borrowed from the texture, not owned: it must be cleared whenever the texture is released.
    r->surface = r->texture->Surface();
    return true;
}

// Level 0 from packed pixels of the record's sides.
void FillFromPixels(TextureRecord* r, const void* pixels) {
    if (r->texture) r->texture->UploadRect(0, 0, r->width, r->height, pixels, uint32_t(r->width) * BytesPerPixel(r->format));
}

// Removes the references that the batch, the saved levels, the current slots and the settings hold
// to r. It has to run before DropDeviceObjects, because it recognises saved entries by the
// surfaces that call clears.
void Forget(TextureRecord* r) {
    // Vertices waiting on this texture are drawn while it still exists.
    if (g_Batch.texture == r) {
        if (g_Batch.kind != -1) GraphicsFlush();
        g_Batch.texture = nullptr;
    }
    // Saved levels forget the record and the device surfaces it owns: a pop
    // then falls back to the back buffer rather than a freed surface.
    GpuSurface* colour = r->surface;
    GpuSurface* depth = r->depth ? r->depth->Surface() : nullptr;
    for (int i = 0; i < g_depth; ++i) {
        TargetLevel& l = g_stack[i];
        for (int s = 0; s < 4; ++s) {
            // Matching by surface also catches a level saved without a record. The null test
            // matters: a record with no surface would otherwise match every slot whose saved
            // target is null.
            if (l.records[s] == r || (colour && l.targets[s] == colour)) {
                l.records[s] = nullptr;
                l.targets[s] = nullptr;
                l.forgotten[s] = true;
            }
        }
        if (depth && l.depth == depth) l.depth = nullptr;
    }
    for (auto& rec : g_current) {
        if (rec == r) rec = nullptr;
    }
    // A later record could be allocated at the same address and would then pass for the one
    // already bound.
    if (g_TextureSettings.lastBound == r) g_TextureSettings.lastBound = nullptr;
}

// Unbinds the texture from each sampler stage before releasing it, so the device is not left with
// a stage pointing at it. Binding the record again is up to the next GR_D3D_SetTexture.
void DropDeviceObjects(TextureRecord* r) {
    GpuDevice* d = Device();
    if (d && r->texture) {
        for (uint32_t s = 0; s < kGpuSamplerStages; ++s) {
            if (d->GetTexture(s) == r->texture.get()) d->SetTexture(s, nullptr);
        }
    }
    r->surface = nullptr;
    r->depth.reset();
    r->texture.reset();
}

}  // namespace

TextureRecord::TextureRecord(int w, int h, int l) : width(w), height(h), levels(l) {
    next = g_head;
    if (g_head) g_head->prev = this;
    g_head = this;
}

TextureRecord::~TextureRecord() {
    if (prev) prev->next = next;
    else if (g_head == this) g_head = next;
    if (next) next->prev = prev;
}

TextureRecord* GR_D3D_FirstTexture() { return g_head; }

// Until the device limits are known they read as zero, and 8192 stands in for them.
int GR_D3D_GetMaxTextureSize() {
    (void)Device();  // the limit is read with the device
    const int w = g_D3D.caps.maxTextureWidth, h = g_D3D.caps.maxTextureHeight;
    return (w == 0 || h == 0) ? 8192 : std::min(w, h);
}

// On demand a side is kept as it is; otherwise it grows to a power of two and is then capped. With
// a limit of 8192, 300 becomes 512, while 10000 reaches 16384 and is cut to 8192, less than was
// asked. The stop at 1 << 30 keeps the shift inside an int.
int GR_D3D_RoundSide(int side) {
    if (g_TextureSettings.onDemand) return side;
    const int m = GR_D3D_GetMaxTextureSize();
    int p = 1;
    while (p < side && p < (1 << 30)) p <<= 1;
    return p > m ? m : p;
}

// Makes an empty texture or, with bit 2 of usage set, a render target. The level count is ignored
// and one level is made. Null means bad sides or, when not on demand, a failed device texture.
TextureRecord* GR_D3D_CreateTexture(int width, int height, int, uint32_t usage, uint32_t format) {
    if (width <= 0 || height <= 0) return nullptr;
    const int w = GR_D3D_RoundSide(width), h = GR_D3D_RoundSide(height);
    auto* r = new TextureRecord(w, h, 1);
    r->format = format;
    r->renderTarget = (usage & 2) != 0;
    // The zeroed mirror has one element a pixel, even for 16-bit formats. An on-demand render
    // target gets none, and SetupD3DTexture relies on that emptiness to recognise it.
    if (!(r->renderTarget && g_TextureSettings.onDemand)) r->cpu.assign(size_t(w) * size_t(h), 0);
    if (g_TextureSettings.onDemand) {
        r->flags |= r->renderTarget ? kTexPoolDefault : PoolFlag();
        return r;
    }
    if (!MakeDeviceObjects(r, "CreateTexture failed - %08x\n")) {
        // Not kept without its device texture: the caller gets none.
        delete r;
        return nullptr;
    }
    r->flags |= r->renderTarget ? kTexPoolDefault : PoolFlag();
    return r;
}

// Builds the device texture from the first source present: a raw blob, a PNG blob, the mirror, or
// nothing, which gives a render target. It reports failure only by leaving r->texture null, so
// callers test that afterwards.
void SetupD3DTexture(TextureRecord* r) {
    if (!r || r->texture || !Device()) return;
    if (r->blob && IsRaw(r->blob, r->blobSize)) {
        const uint64_t need = uint64_t(r->width) * uint64_t(r->height) * BytesPerPixel(r->format);
        // IsRaw has already required 16 bytes, so the subtraction cannot wrap. The pixels were
        // reordered in place when the record was made and are uploaded as they stand.
        if (need > r->blobSize - 16) return;
        if (!MakeDeviceObjects(r, "SetupD3DTexture failed - %08x\n")) return;
        FillFromPixels(r, r->blob + 16);
    } else if (r->blob) {
        // The record's sides were divided by the scale when it was made: decoding
        // reduced gives those sides again, never divided twice.
        DecodedImage image;
        if (!PNG_Decode(r->blob, r->blobSize, !g_TextureSettings.compress, &image)) return;  // no texture
        // The sides must be set before MakeDeviceObjects, which sizes the texture from them; the
        // record may still be 1 by 1 if its size could not be read earlier.
        r->width = image.width;
        r->height = image.height;
        if (MakeDeviceObjects(r, "SetupD3DTexture failed - %08x\n")) FillFromPixels(r, image.pixels.data());
    } else if (!r->cpu.empty()) {
        if (!MakeDeviceObjects(r, "SetupD3DTexture failed - %08x\n")) return;
        FillFromPixels(r, r->cpu.data());
    } else {
        // Also the way back for a flushed on-demand target: it gets a new surface and depth
        // buffer, but what was drawn before is not restored.
        r->renderTarget = true;
        MakeDeviceObjects(r, "SetupD3DTexture failed - %08x\n");
    }
}

void GR_D3D_EnsureTexture(TextureRecord* r) {
    if (r && !r->texture) SetupD3DTexture(r);
}

void GR_D3D_PrefetchTexture(TextureRecord* r) {
    if (g_TextureSettings.onDemand) GR_D3D_EnsureTexture(r);
}

void GR_D3D_FlushTexture(TextureRecord* r) {
    // Only on-demand mode rebuilds a missing texture when it is bound, so in the other mode the
    // device objects are kept.
    if (!r || !g_TextureSettings.onDemand) return;
    Forget(r);
    DropDeviceObjects(r);
}

// Forget needs the record's surfaces and the destructor only unlinks the record, so the order is
// fixed. The blob is not freed here; it stays with whoever supplied it.
void GR_D3D_FreeTexture(TextureRecord* r) {
    if (!r) return;
    Forget(r);
    DropDeviceObjects(r);
    delete r;
}

// Copies the pixels into the mirror, if there is one, and then brings the device texture up to
// date. Only level 0 is accepted.
bool GR_D3D_UploadTexture(TextureRecord* r, int level, int width, int height, const void* pixels) {
    if (!r || !pixels || width <= 0 || height <= 0 || level != 0) return false;
    if (!r->cpu.empty()) {
        auto* dst = reinterpret_cast<uint8_t*>(r->cpu.data());
        const auto* src = static_cast<const uint8_t*>(pixels);
        if (r->format == kTexFormatArgb4444) {
            // 16-bit rows go at the record's own pitch, so a padded texture keeps its rows apart.
            const int rows = std::min(height, r->height), cols = std::min(width, r->width);
            for (int y = 0; y < rows; ++y) std::memcpy(dst + size_t(y) * r->width * 2, src + size_t(y) * width * 2, size_t(cols) * 2);
        } else {
            // Source and record may differ in width, so each row is copied alone. A 100 by 50
            // image in a 128 by 64 record lands as 50 rows of 400 bytes, 512 bytes apart; the rest
            // of the mirror keeps its contents.
            const int rows = std::min(height, r->height), cols = std::min(width, r->width);
            for (int y = 0; y < rows; ++y) std::memcpy(dst + size_t(y) * r->width * 4, src + size_t(y) * width * 4, size_t(cols) * 4);
        }
    }
    if (g_TextureSettings.onDemand && !r->texture) {
        SetupD3DTexture(r);
        return r->texture != nullptr;
    }
    if (!r->texture) return false;
    if (r->cpu.empty()) {
        // A render target made on demand has no mirror: the pixels go straight up.
        if (width != r->width || height != r->height) return false;
        return r->texture->UploadRect(0, 0, width, height, pixels, uint32_t(width) * BytesPerPixel(r->format)) == GpuResult::Ok;
    }
    // The whole mirror is sent, even when the new pixels covered only part of it.
    return r->texture->UploadRect(0, 0, r->width, r->height, r->cpu.data(), uint32_t(r->width) * BytesPerPixel(r->format)) ==
           GpuResult::Ok;
}

// Sends a rectangle of the mirror to the device, for callers that have changed r->cpu themselves.
// The rectangle is clipped to the record, and one wholly outside counts as success.
bool GR_D3D_UpdateTextureRegion(TextureRecord* r, int x, int y, int width, int height) {
    if (!r || r->cpu.empty()) return false;
    // Nothing is lost by waiting: building the texture from the mirror later picks the change up.
    if (!r->texture) return true;
    if (x >= r->width || y >= r->height || int64_t(x) + width < 0 || int64_t(y) + height < 0) return true;
    const int left = std::max(x, 0), top = std::max(y, 0);
    // The sum is taken in 64 bits so that a huge width cannot overflow. With x = -5 and width =
    // 20, left is 0 and right is 15.
    const int right = int(std::min<int64_t>(int64_t(x) + width, r->width));
    const int bottom = int(std::min<int64_t>(int64_t(y) + height, r->height));
    if (right - left <= 0 || bottom - top <= 0) return true;
    const uint32_t bpp = BytesPerPixel(r->format);
    // The upload starts inside the mirror but steps by its full row. For a 64-wide 32-bit record
    // with left 10 and top 2, the offset is (2 * 64 + 10) * 4 = 552 bytes and the pitch is 256.
    const auto* base = reinterpret_cast<const uint8_t*>(r->cpu.data()) + (size_t(top) * r->width + left) * bpp;
    return r->texture->UploadRect(left, top, right - left, bottom - top, base, uint32_t(r->width) * bpp) == GpuResult::Ok;
}

TextureRecord* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int width, int height, ImageInfo* info) {
    const int w = GR_D3D_RoundSide(width), h = GR_D3D_RoundSide(height);
    *info = ImageInfo{uint32_t(w), uint32_t(h), 32, 0, 6, -1, 6};
    // These sides are already rounded, and rounding them again inside changes nothing. The upload
    // still passes the image's own width, since that is the pitch of the source rows.
    TextureRecord* r = GR_D3D_CreateTexture(w, h, 0, 0, kTexFormatArgb);
    if (r) GR_D3D_UploadTexture(r, 0, width, height, pixels);
    return r;
}

// Makes a record from a raw image or a PNG. Raw pixels are reordered inside the caller's blob, so
// passing the same blob twice would undo the conversion. On demand the record keeps the blob
// pointer rather than a copy, so the blob must outlive any later build.
TextureRecord* GR_D3D_CreateTextureFromBlob(uint8_t* blob, uint32_t size, ImageInfo* info, uint32_t format) {
    *info = ImageInfo{};
    if (!blob || size < 8) return nullptr;
    if (IsRaw(blob, size)) {
        const uint32_t w = Word(blob + 4), h = Word(blob + 8), kind = Word(blob + 12);
        if (kind > 1 || w == 0 || h == 0 || w > 16384 || h > 16384) return nullptr;
        const uint32_t bpp = kind == 1 ? 2 : 4;
        // The pixels must lie inside the blob.
        if (uint64_t(w) * h * bpp > size - 16) return nullptr;
        info->width = w;
        info->height = h;
        info->levels = 0;
        info->resourceType = -1;
        uint8_t* px = blob + 16;
        const size_t n = size_t(w) * h;
        if (kind == 1) {
            info->bits = 16;
            info->format = kTexFormatArgb4444;
            for (size_t i = 0; i < n; ++i) {
                const uint16_t v = uint16_t(px[2 * i] | (px[2 * i + 1] << 8));
                // Reverses the four nibbles, 0x1234 becoming 0x4321, which moves alpha from the
                // lowest nibble to the top one that A4R4G4B4 expects.
                const uint16_t s = uint16_t(((v & 0xF) << 12) | ((v & 0xF0) << 4) | ((v >> 4) & 0xF0) | (v >> 12));
                px[2 * i] = uint8_t(s);
                px[2 * i + 1] = uint8_t(s >> 8);
            }
        } else {
            info->bits = 32;
            info->format = kTexFormatArgb;
            // Exchanges red and blue; green and alpha are already in place.
            for (size_t i = 0; i < n; ++i) std::swap(px[4 * i], px[4 * i + 2]);
        }
        if (g_TextureSettings.onDemand) {
            auto* r = new TextureRecord(int(w), int(h), 1);
            r->blob = blob;
            r->blobSize = size;
            r->flags |= PoolFlag();
            r->format = info->format;
            return r;
        }
        // Here the pixels are copied out and the blob is not kept. The record's sides may be
        // rounded up, while info reports those of the image.
        TextureRecord* r = GR_D3D_CreateTexture(int(w), int(h), 0, 0, info->format);
        if (r) GR_D3D_UploadTexture(r, 0, int(w), int(h), px);
        return r;
    }
    if (g_TextureSettings.onDemand) {
        auto* r = new TextureRecord(1, 1, 1);
        r->blob = blob;
        r->blobSize = size;
        int w = 0, h = 0;
        // Only the size is read now, with the same !compress flag the later decode uses, so both
        // arrive at the same sides. A PNG whose size cannot be read keeps its 1 by 1 record.
        if (!Png_HasSignature(blob, size) || !PNG_GetSize(blob, size, &w, &h, !g_TextureSettings.compress) || w <= 0 || h <= 0) {
            if (!Png_HasSignature(blob, size)) {
                // Only PNG files are read here: any other image yields no record.
                delete r;
                return nullptr;
            }
            dbg_csol->Output("an error occured\n");
        } else {
            r->width = w;
            r->height = h;
            r->format = kTexFormatArgb;
        }
        info->width = uint32_t(r->width);
        info->height = uint32_t(r->height);
        info->format = r->format;
        info->bits = r->format == kTexFormatArgb ? 32 : 16;
        r->flags |= PoolFlag();
        return r;
    }
    // Decoded now; a file that is no readable PNG leaves the record without a texture.
    DecodedImage image;
    const bool decoded = Png_HasSignature(blob, size) && PNG_Decode(blob, size, false, &image);
    const uint32_t* px = decoded ? image.pixels.data() : nullptr;
    const int w = image.width, h = image.height;
    // The sides are not rounded, and the record gets neither blob nor mirror:
    // GR_D3D_UpdateTextureRegion refuses it, and an upload must match its sides exactly.
    auto* r = new TextureRecord(px ? w : 1, px ? h : 1, 1);
    r->format = format;
    if (px) {
        info->width = uint32_t(w);
        info->height = uint32_t(h);
        info->bits = 32;
        info->levels = 1;
        info->format = format;
        info->fileFormat = 3;  // PNG
        // On failure the record is still returned, without a texture, unlike in
        // GR_D3D_CreateTexture.
        if (MakeDeviceObjects(r, "CreateTexture failed - %08x\n")) {
            FillFromPixels(r, px);
            r->flags |= PoolFlag();
        }
    }
    return r;
}

void GR_D3D_PreloadTexture(TextureRecord*) {}
void GR_D3D_SetTexturePriority(TextureRecord*, uint32_t) {}

void GR_D3D_SetTexture(int stage, TextureRecord* r) {
    GpuDevice* d = Device();
    if (!d || stage < 0 || stage >= int(kGpuSamplerStages)) return;
    if (!r) {
        d->SetTexture(uint32_t(stage), nullptr);
        return;
    }
    // The build may fail; the stage is then given a null texture.
    if (g_TextureSettings.onDemand) GR_D3D_EnsureTexture(r);
    // Drawing went into the texture itself: nothing to copy back.
    r->flags &= ~uint32_t(kTexStale);
    d->SetTexture(uint32_t(stage), r->texture.get());
    // One record is remembered across all stages, so two textures bound in turn to different
    // stages count as a switch each time. Binding null leaves it alone: A, null, A counts once.
    if (g_TextureSettings.lastBound != r) {
        ++g_TextureSettings.switches;
        g_TextureSettings.lastBound = r;
    }
}

void GR_D3D_SetTextureBlending(bool on) {
    GpuDevice* d = Device();
    if (!d) return;
    // Off passes the stage's first argument through instead of multiplying the two, for colour and
    // alpha alike.
    d->SetTextureStageState(0, kGpuTssColorOp, on ? kGpuTopModulate : kGpuTopSelectArg1);
    d->SetTextureStageState(0, kGpuTssAlphaOp, on ? kGpuTopModulate : kGpuTopSelectArg1);
}

// Saves the current targets without changing them; the caller binds the new one afterwards.
bool GR_D3D_PushRenderTarget() {
    GpuDevice* d = Device();
    if (g_depth >= kTargetStackSize) return false;
    TargetLevel& l = g_stack[g_depth];
    for (int i = 0; i < 4; ++i) {
        l.targets[i] = d ? d->GetRenderTarget(i) : nullptr;
        l.records[i] = g_current[i];
        // Levels are reused, so a mark from an earlier use has to be cleared.
        l.forgotten[i] = false;
    }
    l.depth = d ? d->GetDepthStencilSurface() : nullptr;
    ++g_depth;
    return true;
}

bool GR_D3D_PopRenderTarget() {
    GpuDevice* d = Device();
    if (!d || g_depth == 0) return false;
    // Waiting vertices belong to the target still bound, so they are drawn before it changes.
    GraphicsFlush();
    --g_depth;
    const TargetLevel& l = g_stack[g_depth];
    std::copy(l.forgotten, l.forgotten + 4, g_poppedForgotten);
    // Slot 0 is restored even if the device reports no count, and never more than the four saved.
    const int slots = std::min(4, std::max(1, int(g_D3D.caps.numSimultaneousRTs)));
    for (int i = 0; i < slots; ++i) {
        TextureRecord* r = l.records[i];
        GpuSurface* s = l.targets[i];
        if (r) {
            if (g_TextureSettings.onDemand) GR_D3D_EnsureTexture(r);
            s = r->surface;
            r->flags |= kTexStale;
        }
        // A slot whose saved surface is gone (a freed record) falls back to the back buffer.
        if (i == 0 && (!s || !s->Valid())) s = d->BackBuffer();
        // Only slot 0 is essential; a failure in another slot is passed over. The level is already
        // used up by then.
        if (d->SetRenderTarget(i, s) != GpuResult::Ok && i == 0) return false;
        g_current[i] = r;
    }
    return d->SetDepthStencilSurface(l.depth && l.depth->Valid() ? l.depth : nullptr) == GpuResult::Ok;
}

void GR_D3D_PopAllRenderTargets() {
    while (g_depth > 0) {
        if (!GR_D3D_PopRenderTarget()) {
            // Without a device a pop fails before lowering the depth, so the loop would never end;
            // the remaining levels are dropped unrestored.
            g_depth = 0;
            break;
        }
    }
}

// Binds a record as a target without saving the previous one, so GR_D3D_PushRenderTarget must come
// first if it is to be restored.
bool GR_D3D_SetRenderTargetTexture(int slot, TextureRecord* r) {
    GpuDevice* d = Device();
    if (!d || !r) return false;
    GraphicsFlush();
    if (g_TextureSettings.onDemand && !r->texture) SetupD3DTexture(r);
    if (slot < 0 || slot >= std::min(4, int(g_D3D.caps.numSimultaneousRTs))) return false;
    if (!r->surface) return false;
    GpuResult res = d->SetRenderTarget(slot, r->surface);
    // The depth buffer follows slot 0 alone; further slots draw against the one it set.
    if (slot == 0 && res == GpuResult::Ok) res = d->SetDepthStencilSurface(r->depth ? r->depth->Surface() : nullptr);
    g_current[slot] = r;
    r->flags |= kTexStale;
    return res == GpuResult::Ok;
}

uint32_t GR_TextureRecord_BytesPerPixel(const TextureRecord& r) {
    switch (r.format) {
    case 6: case 7: case 8: case 10: return 4;
    // Differs from the upload helper, which gives 2 for kTexFormatArgb4444 alone; an id not listed
    // here counts as one byte.
    case 9: case 11: return 2;
    default: return 1;
    }
}

int GR_D3D_TargetDepth() { return g_depth; }
// Answers for the latest pop that got as far as taking a level, until another one replaces it.
bool GR_D3D_PoppedTargetWasFreed(int slot) { return slot >= 0 && slot < 4 && g_poppedForgotten[slot]; }
TextureRecord* GR_D3D_CurrentTarget(int slot) { return slot >= 0 && slot < 4 ? g_current[slot] : nullptr; }

// The frame's names for the device target stack.
int GR_Target_Depth() { return g_depth; }
void GR_Target_Pop() { GR_D3D_PopRenderTarget(); }
void GR_Target_PopAll() { GR_D3D_PopAllRenderTargets(); }
void GR_Target_SetDepth(int depth) {
    // Drops saved levels without restoring their targets. Raising the depth is refused, since the
    // entries above it are stale.
    if (depth >= 0 && depth <= g_depth) g_depth = depth;
}
