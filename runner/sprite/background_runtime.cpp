// Backgrounds made at run time: from a colour, a gradient, an image, image
// bytes or files, copies, alpha from another background, and the bitmap and
// texture behind each.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/os/safe_file.h"
#include "runner/core/console.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/image_asset.h"
#include "runner/sprite/sprite_record.h"

namespace {

// Fills a CBackground with pixels and keeps its texture in step with them. Encoded data passes
// from LoadFromFile through LoadFromImageData to one decoder, then through CreateFromPixels to
// CreateFromBitmap. Creating, copying and reading back a page entry all end in TakeBitmap, which
// takes ownership of the bitmap and has InitTexture build the texture. The creators call Clear
// first and set m_preload before TakeBitmap, because Clear resets that flag and InitTexture reads
// it.
constexpr uint32_t kRed = 0xFF0000;  // a script colour: blue in the bitmap's order, red once turned into an image

}  // namespace

// m_texture is a plain number that releases nothing by itself, so the texture has to be freed
// here.
CBackground::~CBackground() { CBackground::Clear(); }

// Accepts null. The destructor run by delete clears a second time, which does nothing more because
// the bitmap is gone and m_texture is already -1.
void CBackground::Free(CBackground* background) {
    if (!background) return;
    background->Clear();
    delete background;
}

void CBackground::Clear() {
    m_bitmap.reset();
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    // Only the pointer is dropped, since AssignFrom lets several backgrounds share one entry.
    m_pageEntry = nullptr;
    m_tileWidth = m_tileHeight = 0;
    m_tileBorderX = m_tileBorderY = 0;
    m_tileColumns = 0;
    FreeTexture();
}

void CBackground::FreeTexture() {
    // 0 is a valid texture number and -1 means none; resetting to -1 keeps a repeated call from
    // freeing the same texture twice.
    if (m_texture >= 0) GR_Texture_Free(m_texture);
    m_texture = -1;
}

void CBackground::InitTexture() {
    FreeTexture();
    // Without a bitmap the background simply ends up with no texture; the old one has been freed
    // either way.
    m_texture = m_bitmap ? GR_Texture_CreateFromBitmap(m_bitmap.get()) : -1;
    if (m_preload && m_texture >= 0) GR_Texture_Preload(m_texture);
}

// A bitmap that could not be built (a side beyond the largest) is dropped,
// so that a background's bitmap is always one a texture can be made from.
void CBackground::TakeBitmap(std::unique_ptr<CBitmap32> bitmap) {
    // A rejected bitmap is destroyed with the parameter on return. The width and height are left
    // as the caller set them.
    m_bitmap = bitmap && bitmap->IsValid() ? std::move(bitmap) : nullptr;
    InitTexture();
}

void CBackground::AssignFrom(const CBackground& source) {
    // Clear would otherwise wipe the source before anything was copied from it.
    if (&source == this) return;
    Clear();
    m_width = source.m_width;
    m_height = source.m_height;
    m_transparent = source.m_transparent;
    m_smooth = source.m_smooth;
    m_preload = source.m_preload;
    m_pageEntry = source.m_pageEntry;
    m_tileWidth = source.m_tileWidth;
    m_tileHeight = source.m_tileHeight;
    m_tileBorderX = source.m_tileBorderX;
    m_tileBorderY = source.m_tileBorderY;
    m_tileColumns = source.m_tileColumns;
    m_framesPerTile = source.m_framesPerTile;
    m_tileCount = source.m_tileCount;
    m_frameTime = source.m_frameTime;
    m_tileFrames = source.m_tileFrames;
    // The pixels are copied and a separate texture is made, so changing or freeing one background
    // leaves the other intact. This comes last because m_preload must already be copied.
    TakeBitmap(source.m_bitmap ? std::make_unique<CBitmap32>(*source.m_bitmap) : nullptr);
}

// The width and height stay the entry's untrimmed size.
bool CBackground::MakeBitmapFromTexture() {
    // False also when a bitmap already exists, so it does not by itself mean that the background
    // has no pixels.
    if (m_bitmap || !m_pageEntry) return false;
    std::unique_ptr<CBitmap32> bitmap =
        PageEntry_ReadBitmap(m_pageEntry, m_pageEntry->sourceWidth, m_pageEntry->sourceHeight, 0, 0);
    // Nothing has changed yet at this point, so after a failed read the background still draws
    // from its page entry.
    if (!bitmap) return false;
    // The draw operations prefer the page entry, so leaving it set would hide the new texture and
    // any later change to the bitmap.
    m_pageEntry = nullptr;
    TakeBitmap(std::move(bitmap));
    return true;
}

void CBackground::CreateFromBitmap(IBitmap* image, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    Clear();
    m_transparent = removeBack;
    m_smooth = smooth;
    m_preload = preload;
    // A null image leaves a cleared background of size 0 by 0 that keeps only the three flags.
    if (!image) return;
    m_width = image->GetWidth();
    m_height = image->GetHeight();
    const int32_t limit = GR_D3D_GetMaxTextureSize();
    std::unique_ptr<IBitmap> red;
    // An oversized image is replaced by a solid fill with each side cut to the limit: with a limit
    // of 8192, an image of 10000 by 300 becomes 8192 by 300.
    if (m_width > limit || m_height > limit) {
        dbg_csol->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
        m_width = std::min(m_width, limit);
        m_height = std::min(m_height, limit);
        CBitmap32 filled;
        filled.InitFilled(m_width, m_height, kRed);
        // red owns the replacement until the function returns; the caller's image is never freed
        // here.
        red.reset(filled.CreateIBitmap());
        image = red.get();
    }
    auto bitmap = std::make_unique<CBitmap32>();
    // Tested again because image may now point to the replacement.
    if (image) bitmap->InitFromIBitmapEx(image, removeBack, smooth, keepAlpha);
    TakeBitmap(std::move(bitmap));
}

// The size is kept as given; the bitmap has each side at least 1.
void CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload) {
    Clear();
    m_preload = preload;
    m_width = width;
    m_height = height;
    auto bitmap = std::make_unique<CBitmap32>();
    bitmap->InitFilled(width, height, colour);
    TakeBitmap(std::move(bitmap));
}

void CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
    Clear();
    m_preload = preload;
    m_width = width;
    m_height = height;
    auto bitmap = std::make_unique<CBitmap32>();
    // The colours and kind go through unchecked; a size that gives no valid bitmap is caught in
    // TakeBitmap.
    bitmap->InitGradient(width, height, colour1, colour2, kind);
    TakeBitmap(std::move(bitmap));
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
    // A background still drawn from a page entry has no bitmap; MakeBitmapFromTexture gives it
    // one.
    if (!m_bitmap || !other.m_bitmap) {
        dbg_csol->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    // Copied first: the other may be this very background.
    const CBitmap32 from(*other.m_bitmap);
    m_bitmap->SetAlphaFrom(&from);
    // The texture still holds the old alpha, so it is rebuilt from the changed bitmap.
    InitTexture();
}

bool CBackground::CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, bool removeBack, bool smooth,
                                   bool preload, bool keepAlpha) {
    const std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, width, height));
    // Declared after the loader, so the frame is destroyed before the loader it came from.
    const std::unique_ptr<IBitmap> image(loader ? loader->GetFrame(0) : nullptr);
    CreateFromBitmap(image.get(), removeBack, smooth, preload, keepAlpha);
    return true;
}

bool CBackground::LoadFromPNG(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    DecodedImage image;
    // The && stops at a failed decode, before CreateFromBitmap could clear the background's
    // present contents.
    return PNG_Decode(data, size, false, &image) &&
           CreateFromPixels(image.pixels.data(), image.width, image.height, removeBack, smooth, preload, keepAlpha);
}

bool CBackground::LoadFromJPEG(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    DecodedImage image;
    return JPEG_Decode(data, size, &image) &&
           CreateFromPixels(image.pixels.data(), image.width, image.height, removeBack, smooth, preload, keepAlpha);
}

bool CBackground::LoadFromGIF(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    DecodedImage image;
    return GIF_Decode(data, size, &image) &&
           CreateFromPixels(image.pixels.data(), image.width, image.height, removeBack, smooth, preload, keepAlpha);
}

bool CBackground::LoadFromImageData(const char* name, const uint8_t* data, size_t size, bool removeBack, bool smooth,
                                    bool preload, bool keepAlpha) {
    // The name is not passed on, so a wrong file extension does not affect which decoder is
    // chosen; it serves only the message below.
    const bool loaded = Asset_DecodeBySignature(data, size, [&](ImageKind kind) {
        switch (kind) {
            case ImageKind::JPEG: return LoadFromJPEG(data, size, removeBack, smooth, preload, keepAlpha);
            case ImageKind::GIF: return LoadFromGIF(data, size, removeBack, smooth, preload, keepAlpha);
            case ImageKind::PNG: return LoadFromPNG(data, size, removeBack, smooth, preload, keepAlpha);
        }
        return false;
    });
    if (!loaded) dbg_csol->Output("Failed to decode background data in %s\n", name ? name : "");
    return loaded;
}

// A file that cannot be read or decoded answers false, so the table takes
// back the entry it made rather than hand out an empty background.
bool CBackground::LoadFromFile(const char* path, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
    std::vector<unsigned char> bytes;
    // A null path counts as a failed read.
    const bool read = path && Platform_ReadWholeFile(path, &bytes);
    // Runs even when the read failed, so a failed load still gives up the old texture.
    FreeTexture();
    return read && LoadFromImageData(path, bytes.data(), bytes.size(), removeBack, smooth, preload, keepAlpha);
}
