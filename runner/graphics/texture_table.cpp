// The texture table, page-entry handles and the built-in image table.
#include "runner/graphics/texture_table.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runner/core/error_report.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/vertex_batch.h"

namespace {

// Hands out small integer ids for device textures and keeps the size and texel scale that go with
// each. The creation functions make a record first, then pass it to NewEntry, which puts it in the
// lowest dead slot or a new one. Lookups go through Live, so an unknown or freed id gives a null
// or neutral answer instead of an error. Beside the ids, page entries get stable 64-bit handles
// from a second table, and built-in images are built from private copies of their bytes. Shutdown
// frees surfaces, then records, then both tables.
std::vector<std::unique_ptr<TextureEntry>> g_entries;
int g_dataFilePages = 0;
// Kept in step with g_handleOf: the entry at index i here maps to kTPageHandleBase + i there, so
// both are filled and cleared together.
std::vector<TPageEntry*> g_handles;
std::unordered_map<TPageEntry*, int64_t> g_handleOf;
const uint8_t* g_builtinTable = nullptr;
uint32_t g_builtinSize = 0;
// One buffer per built-in index. Growing the outer vector moves the inner ones without moving
// their bytes, so a record still waiting to be created keeps a valid blob pointer.
std::vector<std::vector<uint8_t>> g_builtinCopies;

// The range check runs on the full 64-bit value before any narrowing, so a page handle such as
// 2^40 is rejected and not cut down to index 0.
TextureEntry* Live(int64_t id) {
    if (id < 0 || id >= int64_t(g_entries.size())) return nullptr;
    TextureEntry* e = g_entries[size_t(id)].get();
    return e->live ? e : nullptr;
}

// The record may be null: the entry is live all the same and the id is used up. Sizes are stored
// in 16 bits, so they must not exceed 65535.
int NewEntry(TextureRecord* record, int width, int height, float tw, float th) {
    const int id = GR_Texture_FindFreeSlot();
    TextureEntry* e = g_entries[size_t(id)].get();
    e->live = 1;
    e->width = uint16_t(width);
    e->height = uint16_t(height);
    e->texelWidth = tw;
    e->texelHeight = th;
    e->record = record;
    return id;
}

// A zero side, as when no image size was reported, gives 1 and avoids a division by zero.
float Inverse(uint32_t side) { return side ? 1.0f / float(side) : 1.0f; }

}  // namespace

int GR_Texture_Count() { return int(g_entries.size()); }

TextureEntry* GR_Texture_Entry(int id) { return id >= 0 && id < int(g_entries.size()) ? g_entries[size_t(id)].get() : nullptr; }

// Does not reserve the slot: until the caller sets live, a second call returns the same id.
// Entries are held by pointer, so growing the table leaves TextureEntry pointers valid.
int GR_Texture_FindFreeSlot() {
    for (size_t i = 0; i < g_entries.size(); ++i) {
        if (!g_entries[i]->live) return int(i);
    }
    g_entries.push_back(std::make_unique<TextureEntry>());
    return int(g_entries.size() - 1);
}

int GR_Texture_CreateEmpty(int width, int height, bool renderTarget, bool special, int kind) {
    const uint32_t usage = renderTarget ? (special ? 10 : 2) : 0;
    const uint32_t format = kind == 1 ? 12u : kind == 2 ? 13u : uint32_t(kTexFormatArgb);
    TextureRecord* r = GR_D3D_CreateTexture(width, height, 1, usage, format);
    // The texel size comes from the record's own sides, which may differ from the requested ones,
    // while the entry keeps the requested size.
    return NewEntry(r, width, height, r ? Inverse(uint32_t(r->width)) : 1.0f, r ? Inverse(uint32_t(r->height)) : 1.0f);
}

int GR_Texture_AddRecord(TextureRecord* record, int width, int height) {
    return NewEntry(record, width, height, Inverse(uint32_t(width)), Inverse(uint32_t(height)));
}

int GR_Texture_CreateFromPixels(int width, int height, const void* pixels, uint32_t bytes) {
    ImageInfo info;
    TextureRecord* r = nullptr;
    // The product is taken in 64 bits so that large sizes cannot wrap into a false match. For 64 x
    // 64, exactly 16384 bytes means raw pixels; any other count is read as an image file.
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 == bytes) {
        r = GR_D3D_CreateTextureFromPixels(static_cast<const uint32_t*>(pixels), width, height, &info);
    } else {
        // An image file: a "RAW " block is converted where it lies, as a data-file page is.
        r = GR_D3D_CreateTextureFromBlob(static_cast<uint8_t*>(const_cast<void*>(pixels)), bytes, &info, kTexFormatArgb);
    }
    return NewEntry(r, width, height, Inverse(info.width), Inverse(info.height));
}

int GR_Texture_CreateFromBitmap(const CBitmap32* b) {
    if (!b || !b->IsValid()) return -1;
    return GR_Texture_CreateFromPixels(b->GetWidth(), b->GetHeight(), b->GetPixels(),
                                       uint32_t(b->GetWidth()) * uint32_t(b->GetHeight()) * 4);
}

int GR_Texture_LoadPage(uint8_t* blob, uint32_t size, int, uint32_t) {
    ImageInfo info;
    TextureRecord* r = GR_D3D_CreateTextureFromBlob(blob, size, &info, kTexFormatArgb);
    return NewEntry(r, int(info.width), int(info.height), Inverse(info.width), Inverse(info.height));
}

int GR_Texture_LoadDataFilePage(const uint8_t* blob, uint32_t size, bool flag) {
    const int id = GR_Texture_LoadPage(const_cast<uint8_t*>(blob), size, 0, flag ? 1u : 0u);
    if (id >= 0) ++g_dataFilePages;
    return id;
}

int GR_Texture_DataFilePages() { return g_dataFilePages; }

int GR_Texture_CreateForFont(int width, int height, const uint8_t* coverage) {
    if (width <= 0 || height <= 0 || !coverage) return -1;
    std::vector<uint32_t> block(size_t(width) * size_t(height));
    // Coverage becomes the alpha of a white pixel: 0x80 gives 0x80FFFFFF.
    for (size_t i = 0; i < block.size(); ++i) block[i] = (uint32_t(coverage[i]) << 24) | 0xFFFFFFu;
    TextureRecord* r = GR_D3D_CreateTexture(width, height, 1, 0, kTexFormatArgb);
    const int id = NewEntry(r, width, height, r ? Inverse(uint32_t(r->width)) : 1.0f, r ? Inverse(uint32_t(r->height)) : 1.0f);
    if (!GR_D3D_UploadTexture(r, 0, width, height, block.data())) {
        // The entry was made before the upload, so a failure must undo both: free the record, then
        // clear the slot so that the id can be handed out again.
        GR_D3D_FreeTexture(r);
        g_entries[size_t(id)]->record = nullptr;
        g_entries[size_t(id)]->live = 0;
        return -1;
    }
    return id;
}

bool GR_Texture_Exists(int64_t id) { return Live(id) != nullptr; }

TextureRecord* GR_Texture_Get(int64_t id) {
    TextureEntry* e = Live(id);
    return e ? e->record : nullptr;
}

// A dead or unknown id is ignored, so freeing twice does nothing. The slot may be reused at once,
// after which the old id names the new texture.
void GR_Texture_Free(int id) {
    TextureEntry* e = Live(id);
    if (!e) return;
    GR_D3D_FreeTexture(e->record);
    e->record = nullptr;
    e->live = 0;
}

// The share of the texture's width that the image covers: 100 pixels in a 128-wide texture give
// 100/128 = 0.78125. A missing texture counts as fully covered.
float GR_Texture_GetWidth(int64_t id) {
    TextureEntry* e = Live(id);
    return e ? e->texelWidth * float(e->width) : 1.0f;
}

float GR_Texture_GetHeight(int64_t id) {
    TextureEntry* e = Live(id);
    return e ? e->texelHeight * float(e->height) : 1.0f;
}

void GR_Texture_Preload(int64_t id) {
    if (TextureEntry* e = Live(id)) GR_D3D_PreloadTexture(e->record);
}

void GR_Texture_SetPriority(int64_t id, uint32_t priority) {
    if (TextureEntry* e = Live(id)) GR_D3D_SetTexturePriority(e->record, priority);
}

void GR_Texture_FlushAll() {
    // Walks the list of records, not the table, so records without an id are flushed too. The next
    // pointer is read after the flush, so flushing must leave the record on the list.
    for (TextureRecord* r = GR_D3D_FirstTexture(); r; r = r->next) GR_D3D_FlushTexture(r);
}

void GR_Texture_FreeAll() { g_entries.clear(); }

void GR_Texture_Shutdown() {
    g_dataFilePages = 0;
    // Surfaces first: releasing one may pop a target level that names its record.
    GR_Surface_FreeAll();
    for (auto& e : g_entries) {
        if (!e->live) continue;
        GR_D3D_FreeTexture(e->record);
        e->record = nullptr;
        e->live = 0;
    }
    g_entries.clear();
    GR_TPage_ForgetAll();
}

bool GR_Texture_SetGlobalScale(int scale) {
    // A power of two has a single bit set: 8 & 7 is 0, but 6 & 5 is 4 and is refused, leaving the
    // scale unchanged.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        Error_Runtime("%s", "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return false;
    }
    g_TextureGlobalScale = scale;
    return true;
}

// The program's own table, written at build time by the image tool
// (tools/builtin_images.h) and carried inside the program.
extern "C" const uint8_t g_BuiltinImageTable[];
extern "C" const uint64_t g_BuiltinImageTable_size;

void GR_BuiltinTex_SetTable() { GR_BuiltinTex_SetTable(g_BuiltinImageTable, uint32_t(g_BuiltinImageTable_size)); }

// Keeps only the pointer, so the table must outlive every later GR_BuiltinTex_Create.
void GR_BuiltinTex_SetTable(const uint8_t* table, uint32_t size) {
    g_builtinTable = table;
    g_builtinSize = size;
}

TextureRecord* GR_BuiltinTex_Create(int index) {
    if (!g_builtinTable || g_builtinSize < 4 || index < 0) return nullptr;
    uint32_t count;
    std::memcpy(&count, g_builtinTable, 4);
    // The index row must lie wholly inside the table: index 2 needs 4 + 8 * 3 = 28 bytes.
    if (uint32_t(index) >= count || 4 + 8 * uint64_t(index + 1) > g_builtinSize) return nullptr;
    uint32_t bytes, offset;
    std::memcpy(&bytes, g_builtinTable + 4 + 8 * index, 4);
    std::memcpy(&offset, g_builtinTable + 8 + 8 * index, 4);
    // Summed in 64 bits, so a large offset cannot wrap past the check.
    if (uint64_t(offset) + bytes > g_builtinSize) return nullptr;
    // A "RAW " image is converted where it lies: each creation converts a
    // fresh copy of the table's bytes into the one buffer kept for the image
    // (a texture made on demand reads it later, and finds the same pixels).
    if (g_builtinCopies.size() <= size_t(index)) g_builtinCopies.resize(size_t(index) + 1);
    std::vector<uint8_t>& copy = g_builtinCopies[size_t(index)];
    copy.assign(g_builtinTable + offset, g_builtinTable + offset + bytes);
    ImageInfo info;
    return GR_D3D_CreateTextureFromBlob(copy.data(), bytes, &info, kTexFormatFile);
}

// The same entry always gets the same value until GR_TPage_ForgetAll: the first is 2^40, the next
// 2^40 + 1.
int64_t GR_TPage_ToValue(TPageEntry* entry) {
    if (!entry) return -1;
    auto it = g_handleOf.find(entry);
    if (it != g_handleOf.end()) return it->second;
    const int64_t v = kTPageHandleBase + int64_t(g_handles.size());
    g_handles.push_back(entry);
    g_handleOf.emplace(entry, v);
    return v;
}

TPageEntry* GR_TPage_FromValue(int64_t value) {
    if (value < kTPageHandleBase || value - kTPageHandleBase >= int64_t(g_handles.size())) return nullptr;
    return g_handles[size_t(value - kTPageHandleBase)];
}

// Numbering restarts at the base afterwards, so a value kept from before may name a different
// entry.
void GR_TPage_ForgetAll() {
    g_handles.clear();
    g_handleOf.clear();
}

void GR_Texture_GetUVs(int64_t value, double out[8]) {
    static const double kWhole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The defaults are written first, so each early return leaves a complete result.
    std::memcpy(out, kWhole, sizeof kWhole);
    const TPageEntry* e = GR_TPage_FromValue(value);
    if (!e) return;
    const TextureRecord* r = GR_Texture_Get(e->texture);
    if (!r) return;
    const float iw = 1.0f / float(r->width), ih = 1.0f / float(r->height);
    // Page pixels become fractions of the device texture: sourceX 64 on a 256-wide texture gives
    // 0.25.
    out[0] = double(float(e->sourceX) * iw);
    out[1] = double(float(e->sourceY) * ih);
    out[2] = double(float(e->sourceX + e->targetWidth) * iw);
    out[3] = double(float(e->sourceY + e->targetHeight) * ih);
    // The trim offset stays in pixels, unlike the four values before it.
    out[4] = e->targetX;
    out[5] = e->targetY;
    // An untrimmed side of 0 is taken as 1 to keep the division defined.
    out[6] = double(e->sourceWidth) / double(e->untrimmedWidth ? e->untrimmedWidth : 1);
    out[7] = double(e->sourceHeight) / double(e->untrimmedHeight ? e->untrimmedHeight : 1);
}
