// The device side of every texture: records owning a device texture, made
// from pixels, "RAW " blocks or PNG files, at once or (textures created on
// demand) on first use; uploads, binding, stage-0 blending and the
// render-target stack.
//
// Invariant: every record is on the list of all records exactly once, from
// its creation to GR_D3D_FreeTexture. A record without a device texture has
// no surface and no depth surface. The target stack holds 0..8 levels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GpuTexture;
class GpuSurface;
class GpuDepthSurface;

enum : uint32_t {
    kTexStale = 1,             // the target may hold pixels newer than the texture
    kTexPoolDefault = 0x10000,
    kTexPoolManaged = 0x20000,
};

// Format ids: 0 as stored in the file, 6 32-bit ARGB, 11 16-bit A4R4G4B4.
enum : uint32_t { kTexFormatFile = 0, kTexFormatArgb = 6, kTexFormatArgb4444 = 11 };

struct TextureRecord {
    uint32_t format = 0;
    int width = 1, height = 1, levels = 1;  // of the device texture
    uint32_t flags = 0;
    bool renderTarget = false;
    std::unique_ptr<GpuTexture> texture;
    GpuSurface* surface = nullptr;
    std::unique_ptr<GpuDepthSurface> depth;
    // Mirror of the pixels: width x height words (16-bit pixels packed in its bytes).
    std::vector<uint32_t> cpu;
    // What the record is built from when created on demand; not owned.
    uint8_t* blob = nullptr;
    uint32_t blobSize = 0;
    TextureRecord* next = nullptr;
    TextureRecord* prev = nullptr;

    TextureRecord(int width, int height, int levels);
    ~TextureRecord();
    TextureRecord(const TextureRecord&) = delete;
    TextureRecord& operator=(const TextureRecord&) = delete;
};

// Out-record of the creation operations.
struct ImageInfo {
    uint32_t width = 0, height = 0, bits = 0, levels = 0, format = 0;
    int32_t resourceType = 0;
    uint32_t fileFormat = 0;
};

struct GR_TextureSettings {
    bool onDemand = false;   // "CreateTexturesOnDemand"
    bool compress = false;   // "-compresstextures": decoded at full size, never scaled
    uint32_t switches = 0;   // texture changes since the overlay last read them
    const TextureRecord* lastBound = nullptr;
};
extern GR_TextureSettings g_TextureSettings;

// The size a pixel of the record's format takes as the device stores it:
// 4 for formats 6, 7, 8 and 10, 2 for 9 and 11, 1 for any other.
uint32_t GR_TextureRecord_BytesPerPixel(const TextureRecord& r);

TextureRecord* GR_D3D_FirstTexture();
int GR_D3D_RoundSide(int side);
TextureRecord* GR_D3D_CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format);
void SetupD3DTexture(TextureRecord* r);
void GR_D3D_EnsureTexture(TextureRecord* r);
void GR_D3D_PrefetchTexture(TextureRecord* r);
void GR_D3D_FlushTexture(TextureRecord* r);
void GR_D3D_FreeTexture(TextureRecord* r);
int GR_D3D_GetMaxTextureSize();
// pixels: 32-bit words, or for format 11 16-bit pixels.
bool GR_D3D_UploadTexture(TextureRecord* r, int level, int width, int height, const void* pixels);
bool GR_D3D_UpdateTextureRegion(TextureRecord* r, int x, int y, int width, int height);
TextureRecord* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int width, int height, ImageInfo* info);
// A "RAW " block is converted in place (once); the blob must stay alive
// while a record made on demand refers to it.
TextureRecord* GR_D3D_CreateTextureFromBlob(uint8_t* blob, uint32_t size, ImageInfo* info, uint32_t format);
void GR_D3D_PreloadTexture(TextureRecord* r);
void GR_D3D_SetTexturePriority(TextureRecord* r, uint32_t priority);
void GR_D3D_SetTexture(int stage, TextureRecord* r);
void GR_D3D_SetTextureBlending(bool on);
bool GR_D3D_PushRenderTarget();
bool GR_D3D_PopRenderTarget();
void GR_D3D_PopAllRenderTargets();
bool GR_D3D_SetRenderTargetTexture(int slot, TextureRecord* r);
int GR_D3D_TargetDepth();
// Whether the level popped last had lost the slot's record to a free (its
// surface was freed or resized while the level was saved).
bool GR_D3D_PoppedTargetWasFreed(int slot);
TextureRecord* GR_D3D_CurrentTarget(int slot);
