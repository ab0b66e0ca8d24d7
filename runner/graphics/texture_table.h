// The texture table: every image the runner draws has a texture id, an index
// into it. Texture-page entries (TPAG) are used in place in the data file;
// scripts see a texture as a pointer value holding either a texture id or a
// page-entry handle.
//
// Invariant: ids 0..count-1 each have an entry; an entry is live from its
// creation to GR_Texture_Free, and a dead entry has no record. Page-entry
// handles are kTPageHandleBase + an index into the handle table, so no
// script number is ever read as an address: an unknown handle names nothing.
#pragma once

#include <cstdint>

class CBitmap32;
struct TextureRecord;

struct TextureEntry {
    TextureRecord* record = nullptr;
    uint16_t width = 0, height = 0;
    float texelWidth = 0, texelHeight = 0;
    uint8_t live = 0;
};

// 22 bytes, little-endian, as stored in the data file.
struct TPageEntry {
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    int16_t targetX, targetY, targetWidth, targetHeight;
    int16_t untrimmedWidth, untrimmedHeight;
    int16_t texture;  // the page's texture id once loaded
};
static_assert(sizeof(TPageEntry) == 22, "page entries are used in place");

constexpr int64_t kTPageHandleBase = int64_t(1) << 40;

int GR_Texture_Count();
TextureEntry* GR_Texture_Entry(int id);  // null for an id outside the table
int GR_Texture_FindFreeSlot();
int GR_Texture_CreateEmpty(int width, int height, bool renderTarget, bool special, int kind);
int GR_Texture_AddRecord(TextureRecord* record, int width, int height);
// From 32-bit pixels, or from an image file in memory when the byte count is
// not width x height x 4.
int GR_Texture_CreateFromPixels(int width, int height, const void* pixels, uint32_t bytes);
// -1 for none or an invalid bitmap.
int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
int GR_Texture_LoadPage(uint8_t* blob, uint32_t size, int unused, uint32_t flags);
// The loader's page maker: the data file is mapped privately, so a "RAW "
// page is converted where it lies.
int GR_Texture_LoadDataFilePage(const uint8_t* blob, uint32_t size, bool flag);
// The data file's pages loaded since the table was last shut down.
int GR_Texture_DataFilePages();
// coverage: one byte a pixel, row by row; -1 when the upload fails.
int GR_Texture_CreateForFont(int width, int height, const uint8_t* coverage);
bool GR_Texture_Exists(int64_t id);
TextureRecord* GR_Texture_Get(int64_t id);
void GR_Texture_Free(int id);
float GR_Texture_GetWidth(int64_t id);
float GR_Texture_GetHeight(int64_t id);
void GR_Texture_Preload(int64_t id);
void GR_Texture_SetPriority(int64_t id, uint32_t priority);
void GR_Texture_FlushAll();
void GR_Texture_FreeAll();
void GR_Texture_Shutdown();
// Accepts 1, 2, 4, ...; anything else is the fatal runtime error. True when set.
bool GR_Texture_SetGlobalScale(int scale);

// Built-in images: count, then count x {size, offset from the table's start}.
void GR_BuiltinTex_SetTable(const uint8_t* table, uint32_t size);
TextureRecord* GR_BuiltinTex_Create(int index);

// Script texture values.
int64_t GR_TPage_ToValue(TPageEntry* entry);
TPageEntry* GR_TPage_FromValue(int64_t value);
void GR_TPage_ForgetAll();
// The 8 uvs of a texture value: the page rectangle in texture coordinates,
// the trim offset and the scale; {0, 0, 1, 1, 0, 0, 1, 1} for anything else.
void GR_Texture_GetUVs(int64_t value, double out[8]);
void GR_Texture_RegisterBuiltins();
