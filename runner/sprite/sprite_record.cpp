/*
 * Fills sprite and background records from data-file entries and answers questions about frames:
 * which frame an index means, which rectangle it covers and which texture handle it has. Loading a
 * sprite resets it, then branches on its kind into vector data, a skeleton, or page entries that
 * point straight into the data file, so that memory must outlive the records. The frame lookups
 * share m_frameCount and m_pageEntries, and a raw index has to be wrapped before it reaches
 * PageEntry. Two replaceable factories decide which class a new record has.
 */
#include "runner/sprite/sprite_record.h"

#include <cmath>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/game_options.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/vector_sprite.h"

namespace {

SpriteFactory g_spriteFactory = nullptr;
BackgroundFactory g_backgroundFactory = nullptr;

// Copies the bytes rather than casting the pointer, so the address need not be aligned; the value
// is taken in the machine's own byte order.
int32_t Word(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

}  // namespace

CSprite::CSprite() { Clear(); }
// The frames' textures go with the sprite.
CSprite::~CSprite() { CSprite::Clear(); }

// The data-file check proved the record: every field, frame offset and
// packed mask lies inside the SPRT chunk and every frame names a TPAG entry.
bool CSprite::LoadFromChunk(const uint8_t* entry, const uint8_t* base, const uint8_t* end) {
    Clear();
    m_width = Word(entry + 0x04);
    m_height = Word(entry + 0x08);
    // The record stores left, right, bottom, top, while RectI is left, top, right, bottom; hence
    // the offsets out of sequence.
    m_bbox = {Word(entry + 0x0C), Word(entry + 0x18), Word(entry + 0x10), Word(entry + 0x14)};
    m_transparent = Word(entry + 0x1C) != 0;
    m_smooth = Word(entry + 0x20) != 0;
    m_preload = Word(entry + 0x24) != 0;
    m_bboxMode = Word(entry + 0x28);
    m_precise = Word(entry + 0x2C) != 0;
    m_xOrigin = Word(entry + 0x30);
    m_yOrigin = Word(entry + 0x34);
    int32_t frames = Word(entry + 0x38);
    const uint8_t* at = entry + 0x3C;
    // A count of -1 marks the longer layout: the kind is at 0x40 and, in version 2, a float speed
    // at 0x44, which moves what follows from 0x44 to 0x48.
    if (frames == -1) {
        m_kind = Word(entry + 0x40);
        at = entry + 0x44;
        if (g_Header.version2) {
            float speed;
            std::memcpy(&speed, at, 4);
            m_playbackSpeed = speed;
            at += 4;
        }
        frames = 0;
    } else {
        m_kind = 0;
    }
    // The payload starts after its unread word; without a known end the
    // check has not bounded it, so it is not read.
    const size_t left = end && end >= at + 4 ? size_t(end - (at + 4)) : 0;
    if (m_kind == 1) {
        m_vectorFromDataFile = true;
        BuildVector(at + 4, left, m_xOrigin, m_yOrigin);
        // Set again after the build, so that the record stays a vector sprite even when its data
        // could not be built.
        m_kind = 1;
        return true;
    }
    if (m_kind == 2) {
        // One whose texts do not load stays an empty sprite, without frames.
        m_skeleton = std::make_unique<CSkeletonSprite>();
        m_frameCount = m_skeleton->LoadFromMemory(at + 4, left) ? 0x7FFFFFFF : 0;
        return true;
    }
    if (m_kind != 0) return true;
    // In the longer version-2 layout the real frame count comes here, at 0x48, and the frame
    // offsets start at 0x4C.
    if (g_Header.version2 && frames == 0) {
        frames = Word(at);
        at += 4;
    }
    m_frameCount = frames > 0 ? frames : 0;
    m_pageEntries.resize(size_t(m_frameCount));
    for (int32_t i = 0; i < m_frameCount; ++i, at += 4) {
        const uint32_t off = uint32_t(Word(at));
        m_pageEntries[size_t(i)] = off ? reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(base + off)) : nullptr;
    }
    const int32_t masks = Word(at);
    if (masks > 0) {
        m_storedMaskCount = masks;
        m_storedMasks = at + 4;
        m_perFrameMasks = masks == m_frameCount;
    }
    ComputeCullRadius();
    return true;
}

int CSprite::WrapFrame(int frame) const {
    if (m_frameCount <= 0) return -1;
    // The remainder keeps the sign of the dividend: with 4 frames, -1 gives -1 and becomes 3,
    // while 5 gives 1.
    int f = frame % m_frameCount;
    if (f < 0) f += m_frameCount;
    return f;
}

int CSprite::FrameOfIndex(double whole) const {
    if (whole >= -2147483648.0 && whole < 2147483648.0) return int(whole);
    if (!std::isfinite(whole) || m_frameCount <= 0) return 0;
    // Reduced while still a double, because converting a value outside the int range is undefined.
    // With 4 frames, 4294967297 gives 1 and -2147483649 gives -1, then 3.
    double f = std::fmod(whole, double(m_frameCount));
    if (f < 0) f += m_frameCount;
    return int(f);
}

RectI CSprite::GetFrameRect(int frame) const {
    if (frame < 0 || frame >= m_frameCount) return {0, 0, 0, 0};
    if (!m_pageEntries.empty()) {
        const TPageEntry* e = PageEntry(frame);
        if (!e) return {0, 0, 0, 0};
        // The trimmed image sits at its target offset inside the cell: a target x of 2 and a
        // source width of 10 give left 2 and right 12.
        return {e->targetX, e->targetY, e->targetX + e->sourceWidth, e->targetY + e->sourceHeight};
    }
    if (m_kind == 1) {
        if (!m_vector || size_t(frame) >= m_vector->frames.size()) return {0, 0, 0, 0};
        const VectorFrame& f = m_vector->frames[size_t(frame)];
        return {Real_TruncInt32(f.left), Real_TruncInt32(f.top), Real_TruncInt32(f.right), Real_TruncInt32(f.bottom)};
    }
    if (size_t(frame) >= m_bitmaps.size()) return {0, 0, 0, 0};
    const BitmapBounds b = m_bitmaps[size_t(frame)]->GetOpaqueBounds();
    return {b.left, b.top, b.right, b.bottom};
}

TPageEntry* CSprite::PageEntry(int frame) const {
    return frame >= 0 && size_t(frame) < m_pageEntries.size() ? m_pageEntries[size_t(frame)] : nullptr;
}

int64_t CSprite::GetTexture(int frame) const {
    if (m_kind == 1 || m_frameCount <= 0 || m_kind == 2) return -1;
    const int f = WrapFrame(frame);
    if (IsDataFileSprite()) return PageEntry(f) ? GR_TPage_ToValue(PageEntry(f)) : -1;
    return size_t(f) < m_textures.size() ? m_textures[size_t(f)] : -1;
}

// Returns the record to an empty 1 x 1 bitmap sprite. It also resets m_index and m_name, so a
// caller must set those after a load, not before it.
void CSprite::Clear() {
    if (m_vector) FreeVector();
    if (m_skeleton) {
        m_skeleton->Free();
        m_skeleton.reset();
    }
    m_pageEntries.clear();
    m_ownedEntries.clear();
    m_ownsPageEntries = false;
    m_bitmaps.clear();
    FreeTextures();
    m_textures.clear();
    m_frameCount = 0;
    m_bbox = {0, 0, 0, 0};
    m_width = m_height = 1;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = 0;
    m_precise = 1;
    m_xOrigin = m_yOrigin = 0;
    m_index = 0;
    m_name = nullptr;
    m_kind = 0;
    FreeMasks();
}

// The loader's check has bounded the tile-set words and the frame table.
// The check has also proved that a nonzero page offset names a TPAG entry.
bool CBackground::LoadFromChunk(const uint8_t* entry, const uint8_t* base) {
    m_transparent = DataFile_Word(entry + 4) != 0;
    m_smooth = DataFile_Word(entry + 8) != 0;
    m_preload = DataFile_Word(entry + 12) != 0;
    const uint32_t page = DataFile_Word(entry + 16);
    m_pageEntry = page && base ? reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(base + page)) : nullptr;
    m_width = m_pageEntry ? m_pageEntry->untrimmedWidth : 0;
    m_height = m_pageEntry ? m_pageEntry->untrimmedHeight : 0;
    // Without a version-2 tile set of at least this version word, the tile fields keep the values
    // they had.
    if (!g_Header.version2 || DataFile_Word(entry + 20) < 2) return true;
    m_tileWidth = DataFile_Int(entry + 24);
    m_tileHeight = DataFile_Int(entry + 28);
    m_tileBorderX = DataFile_Int(entry + 32);
    m_tileBorderY = DataFile_Int(entry + 36);
    m_tileColumns = DataFile_Int(entry + 40);
    m_framesPerTile = DataFile_Int(entry + 44);
    m_tileCount = DataFile_Int(entry + 48);
    // The low word comes first and is widened unsigned, so a set top bit does not spread into the
    // high half: low 0x80000000 with high 0 gives 2147483648.
    m_frameTime = int64_t(uint64_t(DataFile_Word(entry + 56)) | uint64_t(DataFile_Word(entry + 60)) << 32);
    m_tileFrames = entry + 64;
    return true;
}
void Sprite_SetFactory(SpriteFactory factory) { g_spriteFactory = factory; }
void Background_SetFactory(BackgroundFactory factory) { g_backgroundFactory = factory; }
CSprite* Sprite_NewRecord() { return g_spriteFactory ? g_spriteFactory() : new CSprite(); }
CBackground* Background_NewRecord() { return g_backgroundFactory ? g_backgroundFactory() : new CBackground(); }
