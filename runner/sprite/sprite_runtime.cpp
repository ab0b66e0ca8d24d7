// Sprites made at run time: frames from image files and bytes, from grabs of
// the screen or a surface, copies, merges and alpha from other sprites; and
// the textures, page entries and bitmaps those frames need.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/safe_file.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/image_asset.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_record.h"

namespace {

// A frame bitmap from an image: its own alpha when asked, else made opaque; the
// background removed and the edges smoothed as asked.
std::unique_ptr<CBitmap32> FrameOf(IBitmap* image, bool removeBack, bool smooth, bool keepAlpha) {
    // The result is never null but may be invalid, so each caller tests IsValid before keeping it.
    auto b = std::make_unique<CBitmap32>();
    b->InitFromIBitmapEx(image, removeBack, smooth, keepAlpha);
    return b;
}

}  // namespace

// The name is the sandbox's own path for the file (Asset_FindFile). A
// ".json" name is a skeleton first; one that does not load goes on as an image.
bool CSprite::LoadFromFile(const char* path, const SpriteLoadSettings& s) {
    if (path && std::strlen(path) >= 5 && Asset_HasExtension(path, ".json")) {
        auto skeleton = std::make_unique<CSkeletonSprite>(path);
        if (skeleton->IsValid()) {
            // Cleared only once the skeleton has proved valid; until then the sprite keeps its old
            // contents for the image path below.
            Clear();
            m_skeleton = std::move(skeleton);
            m_frameCount = 0x7FFFFFFF;
            m_kind = 2;
            return true;
        }
    }
    std::vector<unsigned char> bytes;
    if (!path || !Platform_ReadWholeFile(path, &bytes)) return false;
    bool loaded = false;
    // The result travels through the captured flag, not through the return value of the call. The
    // loaders are virtual, so a derived record's own versions are used here.
    Asset_DecodeBySignature(bytes.data(), bytes.size(), [&](ImageKind kind) {
        if (kind == ImageKind::JPEG) return loaded = LoadFromJPEG(bytes.data(), bytes.size(), s);
        if (kind == ImageKind::GIF) return loaded = LoadFromGIF(bytes.data(), bytes.size(), s);
        return false;
    });
    // PNG is the last resort, whatever the bytes begin with.
    if (!loaded) loaded = LoadFromPNG(bytes.data(), bytes.size(), s);
    return loaded;
}

// A failed decode stops at the && and leaves the sprite as it was, since the old contents are
// cleared only inside LoadFromBitmap. The JPEG and GIF loaders work the same way.
bool CSprite::LoadFromPNG(const uint8_t* data, size_t size, const SpriteLoadSettings& s) {
    DecodedImage image;
    return PNG_Decode(data, size, false, &image) && LoadFromBitmap(image.pixels.data(), image.width, image.height, s);
}

bool CSprite::LoadFromJPEG(const uint8_t* data, size_t size, const SpriteLoadSettings& s) {
    DecodedImage image;
    return JPEG_Decode(data, size, &image) && LoadFromBitmap(image.pixels.data(), image.width, image.height, s);
}

bool CSprite::LoadFromGIF(const uint8_t* data, size_t size, const SpriteLoadSettings& s) {
    DecodedImage image;
    return GIF_Decode(data, size, &image) && LoadFromBitmap(image.pixels.data(), image.width, image.height, s);
}

bool CSprite::LoadFromBitmap(const uint32_t* pixels, int32_t width, int32_t height, const SpriteLoadSettings& s) {
    const std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, width, height));
    const bool removeBack = s.flags[1], smooth = s.flags[2];
    // An image that carries its own frames ignores the requested image count and keepAlpha; only a
    // single picture is cut as a strip.
    if (loader->IsMultiFrame()) LoadFromFrames(*loader, removeBack, smooth);
    else if (!LoadStrip(*loader, removeBack, smooth, s.images, s.keepAlpha)) return false;
    // These settings come after the frames because both loaders call Clear, which would reset
    // them. They come before Rebuild because InitTexture reads m_preload and the box and masks are
    // made there.
    m_xOrigin = s.xOrigin;
    m_yOrigin = s.yOrigin;
    m_precise = s.flags[0];
    m_bboxMode = 0;
    m_preload = true;
    Rebuild();
    return true;
}

// A strip with more frames than columns is refused rather than cut into
// frames of no width.
bool CSprite::LoadStrip(const IBitmapLoader& loader, bool removeBack, bool smooth, int32_t frames, bool keepAlpha) {
    // From Clear onwards the old sprite is gone: either failure below leaves an empty sprite, not
    // the earlier frames.
    const std::unique_ptr<IBitmap> image(loader.GetFrame(0));
    Clear();
    m_transparent = removeBack;
    m_smooth = smooth;
    const int32_t count = frames > 0 ? frames : 1;
    // A count of zero or less has become 1, so requiring at least one column a frame also keeps
    // the division below from giving a width of 0.
    if (!image || image->GetWidth() < count || image->GetHeight() < 1) {
        dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    CBitmap32 whole;
    // Keeping the image's alpha turns off background removal and smoothing for the pixels,
    // although m_transparent and m_smooth still record what was asked.
    if (keepAlpha) whole.InitFromIBitmapAlpha(image.get(), false, false);
    else whole.InitFromIBitmap(image.get(), removeBack, smooth);
    if (!whole.IsValid()) {
        dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    m_frameCount = count;
    // Integer division drops the columns left over: an image 100 wide cut into 3 gives frames of
    // 33 starting at 0, 33 and 66, and column 99 is not used.
    m_width = image->GetWidth() / count;
    m_height = image->GetHeight();
    for (int32_t i = 0; i < count; ++i) {
        auto frame = std::make_unique<CBitmap32>();
        frame->InitSubRect(whole, i * m_width, 0, m_width, m_height);
        m_bitmaps.push_back(std::move(frame));
    }
    return true;
}

// The first frame fixes the sprite's size and later ones are stretched to it, which keeps all
// frames equally sized. A frame that is missing or invalid ends the loop, and those before it are
// kept.
void CSprite::LoadFromFrames(const IBitmapLoader& loader, bool removeBack, bool smooth) {
    Clear();
    m_transparent = removeBack;
    m_smooth = smooth;
    for (int32_t i = 0; i < loader.GetFrameCount(); ++i) {
        const std::unique_ptr<IBitmap> image(loader.GetFrame(i));
        if (!image) break;
        if (i == 0) {
            m_width = image->GetWidth();
            m_height = image->GetHeight();
        }
        std::unique_ptr<CBitmap32> frame = FrameOf(image.get(), removeBack, smooth, false);
        if (!frame->IsValid()) break;
        frame->Resize(m_width, m_height);
        m_bitmaps.push_back(std::move(frame));
    }
    // Counted from the bitmaps actually made, since the loop may have stopped before the loader's
    // own count.
    m_frameCount = int32_t(m_bitmaps.size());
}

void CSprite::CreateFromScreen(IBitmap* image, bool precise, bool removeBack, bool smooth, bool preload, int32_t xOrigin,
                               int32_t yOrigin, bool keepAlpha) {
    Clear();
    std::unique_ptr<CBitmap32> frame = FrameOf(image, removeBack, smooth, keepAlpha);
    m_transparent = removeBack;
    m_smooth = smooth;
    m_preload = preload;
    m_precise = precise;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    m_bboxMode = 0;
    // An invalid grab leaves a sprite without frames, still 1 x 1 from Clear, but with the origin
    // and flags given.
    if (frame->IsValid()) {
        m_width = frame->GetWidth();
        m_height = frame->GetHeight();
        m_bitmaps.push_back(std::move(frame));
        m_frameCount = 1;
    }
    Rebuild();
}

// A data-file sprite is first turned into a run-time one, as duplication does,
// so that its earlier frames keep their pixels beside the new one.
bool CSprite::AddFromScreen(IBitmap* image, bool removeBack, bool smooth, bool keepAlpha) {
    // Made before anything else is touched, so an image that cannot be used leaves the sprite
    // unchanged.
    std::unique_ptr<CBitmap32> frame = FrameOf(image, removeBack, smooth, keepAlpha);
    if (!frame->IsValid()) return false;
    if (IsDataFileSprite()) {
        if (!MakeBitmapsFromTextures()) return false;
        // Without this the sprite would still count as a data-file one, and InitTexture and
        // CreateTPEntries would return early in Rebuild, leaving the new frame without a texture
        // or entry.
        m_pageEntries.clear();
    }
    // A sprite without frames takes the size of the new one. Otherwise the new frame is stretched:
    // a 64 x 48 grab added to a 32 x 32 sprite becomes 32 x 32.
    if (m_frameCount <= 0 || m_bitmaps.empty()) {
        m_width = frame->GetWidth();
        m_height = frame->GetHeight();
        m_bitmaps.clear();
    }
    frame->Resize(m_width, m_height);
    m_bitmaps.push_back(std::move(frame));
    m_frameCount = int32_t(m_bitmaps.size());
    m_transparent = m_transparent || removeBack;
    Rebuild();
    return true;
}

void CSprite::AssignFrom(const CSprite& source) {
    // Copying a sprite onto itself must stop here, because Clear would destroy the source before
    // it is read. A vector or skeleton source leaves this sprite untouched.
    if (source.m_kind != 0 || &source == this) return;
    Clear();
    m_width = source.m_width;
    m_height = source.m_height;
    m_bbox = source.m_bbox;
    m_transparent = source.m_transparent;
    m_smooth = source.m_smooth;
    m_preload = source.m_preload;
    m_bboxMode = source.m_bboxMode;
    m_precise = source.m_precise;
    m_xOrigin = source.m_xOrigin;
    m_yOrigin = source.m_yOrigin;
    m_frameCount = source.m_frameCount;
    m_cullRadius = source.m_cullRadius;
    m_playbackSpeed = source.m_playbackSpeed;
    // A data-file sprite's entries live in the data file for the whole run.
    if (source.IsDataFileSprite()) m_pageEntries = source.m_pageEntries;
    // Bitmaps are copied deeply, so that either sprite can later be changed or freed alone.
    for (const auto& b : source.m_bitmaps) m_bitmaps.push_back(std::make_unique<CBitmap32>(*b));
    InitTexture();
    // A run-time source's entries point into its own m_ownedEntries, so the copy makes new ones,
    // after InitTexture because they hold the new texture ids. Rebuild is not used here: it would
    // compute the box anew, while the copy keeps the source's box.
    if (!source.IsDataFileSprite()) CreateTPEntries();
    BuildMasksFromAlpha();
}

void CSprite::Merge(const CSprite& source) {
    if (m_frameCount <= 0) {
        m_width = source.m_width;
        m_height = source.m_height;
    }
    if (m_bitmaps.empty()) {
        Error_ReportScript("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source.m_bitmaps.empty()) {
        Error_ReportScript("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    // Copied first: the source may be this sprite.
    std::vector<std::unique_ptr<CBitmap32>> added;
    for (const auto& b : source.m_bitmaps) {
        added.push_back(std::make_unique<CBitmap32>(*b));
        added.back()->Resize(m_width, m_height);
    }
    // Appending while walking the source's list would invalidate the loop when both are one
    // sprite. With the separate list, a sprite of 3 frames merged with itself ends with 6.
    for (auto& b : added) m_bitmaps.push_back(std::move(b));
    m_frameCount = int32_t(m_bitmaps.size());
    Rebuild();
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.m_frameCount <= 0) return;
    if (IsDataFileSprite() || m_bitmaps.empty()) {
        Error_ReportScript("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source.IsDataFileSprite() || source.m_bitmaps.empty()) {
        Error_ReportScript("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    const size_t n = source.m_bitmaps.size();
    // A source with fewer frames is used in rotation: 5 frames here and 2 there take source frames
    // 0, 1, 0, 1, 0. The checks above have made sure that n is not 0.
    for (size_t i = 0; i < m_bitmaps.size(); ++i) {
        // The source frame is copied when it is this very bitmap.
        const CBitmap32 from(*source.m_bitmaps[i % n]);
        m_bitmaps[i]->SetAlphaFrom(&from);
    }
    // Only the textures and the entries that name them are made again; the box and the masks stay
    // as they were.
    InitTexture();
    CreateTPEntries();
}

// Needs a bitmap in memory, so a data-file sprite whose frames were not read back gives null. The
// frame number is not wrapped: one outside the frames gives null too.
TBitmap* CSprite::SaveFrame(int frame) const {
    if (m_kind != 0 || frame < 0 || frame >= m_frameCount || size_t(frame) >= m_bitmaps.size()) return nullptr;
    return m_bitmaps[size_t(frame)]->CreateIBitmap();
}

void CSprite::FreeTextures() {
    for (int32_t& id : m_textures) {
        if (id >= 0) GR_Texture_Free(id);
        // Marking the slot as empty makes a second call harmless; the list keeps its length until
        // the caller clears or refills it.
        id = -1;
    }
}

void CSprite::InitTexture() {
    FreeTextures();
    if (IsDataFileSprite() || m_kind != 0) return;
    // One slot a bitmap, in the same order, because CreateTPEntries and GetTexture look textures
    // up by frame number.
    m_textures.assign(m_bitmaps.size(), -1);
    for (size_t i = 0; i < m_bitmaps.size(); ++i) {
        m_textures[i] = GR_Texture_CreateFromBitmap(m_bitmaps[i].get());
        if (m_preload && m_textures[i] >= 0) GR_Texture_Preload(m_textures[i]);
    }
}

void CSprite::CreateTPEntries() {
    if (IsDataFileSprite() || m_kind != 0) return;
    // Sized in full before any address is taken: growing the vector later would move the entries
    // and leave m_pageEntries dangling.
    m_ownedEntries.assign(m_bitmaps.size(), TPageEntry{});
    m_pageEntries.assign(m_bitmaps.size(), nullptr);
    for (size_t i = 0; i < m_bitmaps.size(); ++i) {
        const int16_t w = int16_t(m_bitmaps[i]->GetWidth()), h = int16_t(m_bitmaps[i]->GetHeight());
        const int32_t id = i < m_textures.size() ? m_textures[i] : -1;
        // The entry covers the whole bitmap with nothing trimmed, so source, target and untrimmed
        // sizes agree and GetFrameRect gives 0, 0, w, h. The texture id is copied, so entries must
        // be made again whenever InitTexture has run.
        m_ownedEntries[i] = TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(id)};
        m_pageEntries[i] = &m_ownedEntries[i];
    }
    // This flag is what tells these entries from data-file ones; without it IsDataFileSprite would
    // be true and later rebuilds would be skipped.
    m_ownsPageEntries = true;
}

std::unique_ptr<CBitmap32> PageEntry_ReadBitmap(const TPageEntry* e, int32_t width, int32_t height, int32_t x, int32_t y) {
    TextureRecord* record = e ? GR_Texture_Get(e->texture) : nullptr;
    if (!record || width <= 0 || height <= 0) return nullptr;
    // Passed by address, so the read may change them; afterwards w is taken as the row length of
    // the pixels that came back.
    int w = e->sourceWidth, h = e->sourceHeight;
    std::vector<uint32_t> pixels;
    if (!GR_Surface_ReadPixels(record, e->sourceX, e->sourceY, &w, &h, &pixels)) return nullptr;
    const std::unique_ptr<TBitmap> image(TBitmap_Create());
    image->SetPixelFormat(kBitmap32);
    image->SetWidth(width);
    image->SetHeight(height);
    uint8_t* rows = image->GetScanLine(0, nullptr, nullptr);
    const int tx = std::max(x, 0), ty = std::max(y, 0);
    // Clips the copy to the new bitmap: a width of 64 with x 10 leaves 54 columns, so a source 60
    // wide loses its last 6. A cw of zero or less must skip the loop, or it would turn into a huge
    // size in the memcpy.
    const int cw = std::min(w, width - tx), ch = std::min(h, height - ty);
    for (int row = 0; row < ch && cw > 0; ++row) {
        std::memcpy(rows + (size_t(ty + row) * size_t(width) + size_t(tx)) * 4, pixels.data() + size_t(row) * size_t(w),
                    size_t(cw) * 4);
    }
    auto bitmap = std::make_unique<CBitmap32>();
    bitmap->InitFromIBitmapAlpha(image.get(), false, false);
    return bitmap->IsValid() ? std::move(bitmap) : nullptr;
}

// Each frame is read back from its texture page and rebuilt at its untrimmed
// size around the trimmed image the page keeps.
bool CSprite::MakeBitmapsFromTextures() {
    if (m_kind != 0) return false;
    std::vector<TPageEntry*> entries = m_pageEntries;
    m_bitmaps.clear();
    // One frame that is missing or cannot be read fails the whole call. The page entries are left
    // in place, so a caller that goes over to the bitmaps must clear them itself, as AddFromScreen
    // does.
    for (int32_t f = 0; f < m_frameCount; ++f) {
        const TPageEntry* e = size_t(f) < entries.size() ? entries[size_t(f)] : nullptr;
        std::unique_ptr<CBitmap32> bitmap =
            e ? PageEntry_ReadBitmap(e, e->untrimmedWidth, e->untrimmedHeight, e->targetX, e->targetY) : nullptr;
        if (!bitmap) return false;
        // The untrimmed size belongs to the page entry and may differ from the sprite's own, which
        // every bitmap has to match.
        bitmap->Resize(m_width, m_height);
        m_bitmaps.push_back(std::move(bitmap));
    }
    return true;
}

// Textures come first because the entries copy their ids. Any change to the list of bitmaps has to
// end here or in the same steps, or the ids, entries and masks would describe the old frames.
void CSprite::Rebuild() {
    InitTexture();
    CreateTPEntries();
    ComputeBoundingBox();
    BuildMasksFromAlpha();
}
