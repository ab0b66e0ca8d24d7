// The sprite record and what the sprite and background tables ask of their
// records: loading from the data file, from image files and from image bytes,
// copying, and the textures; a factory may install records that do more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runner/graphics/bitmap32.h"

class IBitmap;
class IBitmapLoader;
class TBitmap;
class CSkeletonSprite;
struct VectorData;
struct VectorPlacement;

// An integer rectangle, bounds inclusive.
struct RectI {
    int32_t left, top, right, bottom;
};

// The four flags of sprite_add, in order (precise, remove background,
// smooth, preload), with the image count and origin; keepAlpha keeps the
// image's own alpha.
struct SpriteLoadSettings {
    int32_t images = 1;
    bool flags[4] = {false, false, false, false};
    int32_t xOrigin = 0, yOrigin = 0;
    bool keepAlpha = false;
};

struct TPageEntry;

// A sprite: equally sized frames with an origin, a box and collision masks.
// Invariant: m_pageEntries has m_frameCount entries (null for a missing
// frame) or none; they point into the data file (a data-file sprite) or,
// when m_ownsPageEntries, into m_ownedEntries, one a bitmap (a run-time
// sprite, whose every bitmap is valid and m_width x m_height); every mask
// holds m_width * m_height bytes of 0 or 1; m_storedMasks, when set, points
// at m_storedMaskCount packed masks that the data-file check proved lie
// inside the SPRT chunk.
class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // A SPRT entry the data-file check has proved; a vector or skeleton
    // payload is read no further than end (the chunk's end) when given.
    virtual bool LoadFromChunk(const uint8_t* entry, const uint8_t* base, const uint8_t* end = nullptr);
    // An image file (a skeleton for ".json"), cut into `images` frames.
    virtual bool LoadFromFile(const char* path, const SpriteLoadSettings& s);
    virtual bool LoadVectorFromFile(const char* path, int32_t xOrigin, int32_t yOrigin);
    // Vector data of `size` bytes; false (with one debug line) when it is
    // missing or damaged, which leaves the sprite without vector data.
    bool BuildVector(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin);
    void FreeVector();
    // Angles in degrees; colour a script colour.
    void DrawVector(int frame, float xOrigin, float yOrigin, float x, float y, float xs, float ys, float angle,
                    uint32_t colour, float alpha);
    void DrawVectorTiled(int frame, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                         float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    // Image bytes held in memory: exactly `size` bytes at data may be read.
    virtual bool LoadFromJPEG(const uint8_t* data, size_t size, const SpriteLoadSettings& s);
    virtual bool LoadFromGIF(const uint8_t* data, size_t size, const SpriteLoadSettings& s);
    virtual bool LoadFromPNG(const uint8_t* data, size_t size, const SpriteLoadSettings& s);
    // 32-bit pixels cut into frames; false when no frame could be made.
    bool LoadFromBitmap(const uint32_t* pixels, int32_t width, int32_t height, const SpriteLoadSettings& s);
    bool LoadStrip(const IBitmapLoader& loader, bool removeBack, bool smooth, int32_t frames, bool keepAlpha);
    void LoadFromFrames(const IBitmapLoader& loader, bool removeBack, bool smooth);
    // One frame from a grabbed image (the caller keeps the image).
    void CreateFromScreen(IBitmap* image, bool precise, bool removeBack, bool smooth, bool preload, int32_t xOrigin,
                          int32_t yOrigin, bool keepAlpha);
    // A frame appended, stretched to the sprite's size; false when a data-file
    // sprite's frames cannot be read back to join it.
    bool AddFromScreen(IBitmap* image, bool removeBack, bool smooth, bool keepAlpha);
    // Frees masks, images and textures.
    virtual void Clear();
    // Becomes a copy of source (bitmap sprites only).
    virtual void AssignFrom(const CSprite& source);
    // Appends the source's frames stretched to this size (sprite_merge).
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);
    // A new 32-bit bitmap (bytes red, green, blue, alpha) of a frame, or null.
    TBitmap* SaveFrame(int frame) const;
    // Whether the frames need textures made after a copy.
    virtual bool NeedsTextures() const { return !m_bitmaps.empty(); }
    virtual void InitTexture();
    virtual void CreateTPEntries();
    void FreeTextures();
    // A data-file sprite's frames read back into bitmaps of its own.
    bool MakeBitmapsFromTextures();
    // The texture ids, masks and boxes again after the bitmaps changed.
    void Rebuild();

    // The drawing handle of a frame: a page entry's address for a data-file
    // sprite; -1 for a sprite without frames or a vector sprite.
    int64_t GetTexture(int frame) const;
    // The frame wrapped into 0 .. frames - 1; -1 without frames.
    int WrapFrame(int frame) const;
    // A whole image index (already floored or truncated) as a frame number:
    // itself inside the int range, else wrapped into the frames while still
    // a double, so no index is too large to become an int; 0 for an index
    // that is not finite or a sprite without frames.
    int FrameOfIndex(double whole) const;
    TPageEntry* PageEntry(int frame) const;  // frame already wrapped
    // The rectangle a frame's visible image takes: from its page entry (right
    // and bottom one past the image), a vector frame's bounds, or a bitmap's
    // pixels of nonzero alpha (inclusive); all zero for a frame outside the
    // frames or one with none of these.
    RectI GetFrameRect(int frame) const;
    // Whether a data-file sprite's frame (already wrapped) fills its whole
    // cell, one texel to a cell pixel, with texels of alpha 255, as the page
    // read back says; false when that is not known (a page that cannot be
    // read, a trimmed or scaled frame). Worked out once a frame.
    bool FrameOpaque(int frame) const;
    bool IsDataFileSprite() const { return !m_pageEntries.empty() && !m_ownsPageEntries; }

    // Drawing a frame (wrapped into the frames); angles in degrees.
    void Draw(int frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
    void DrawSimple(int frame, float x, float y);
    void DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, uint32_t colour,
                 float alpha);
    void DrawPart(int frame, float left, float top, float w, float h, float x, float y, float xs, float ys, uint32_t colour,
                  float alpha);
    void DrawGeneral(int frame, float left, float top, float w, float h, float x, float y, float xs, float ys, float angle,
                     uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawTiled(int frame, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

    // Boxes and masks.
    void ComputeCullRadius();
    void ComputeBoundingBox();
    void SetBoundingBox(const RectI& r);
    void SetBboxMode(int mode);
    void UnpackMasks();
    void FreeMasks();
    void SetPrecise(bool flag);
    void BuildMasksFromAlpha();
    // Masks in a shape for every frame of a run-time sprite (sprite_collision_mask).
    void SetCollisionMask(bool separate, int boxMode, const RectI& box, int shape, uint32_t tolerance);
    // Fills target (width * height bytes) from a frame's pixels (alpha in the
    // top byte) in a shape: 0 precise, 1 rectangle, 2 ellipse, 3 diamond;
    // the shapes fill the box. A merge mask's solid bytes are added.
    void BuildMask(const uint8_t* merge, uint8_t* target, const uint32_t* pixels, int shape, uint32_t tolerance) const;
    // The mask a frame collides through, or null when the frame is solid.
    const uint8_t* MaskFor(int frame) const;

    // Mask tests of a frame placed at (x, y) with the instance's box, scales
    // and angle. Without masks every pixel of the frame rectangle is solid.
    virtual bool CollisionPoint(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle, int px,
                                int py);
    virtual bool CollisionRectangle(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle,
                                    const RectI& r);
    virtual bool CollisionEllipse(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle,
                                  const RectI& r);
    virtual bool CollisionLine(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle, int x1,
                               int y1, int x2, int y2);
    virtual bool CollisionSprite(int frame, const RectI& box, int x, int y, float xscale, float yscale, float angle,
                                 CSprite* other, int otherFrame, const RectI& otherBox, int ox, int oy, float oxscale,
                                 float oyscale, float oangle);

    int32_t m_index = -1;
    const char* m_name = nullptr;  // the table's copy
    int32_t m_frameCount = 0;      // 0x7FFFFFFF for a skeleton sprite
    int32_t m_width = 1, m_height = 1;
    // Collision geometry: the box in frame pixels (inclusive) and the origin.
    int32_t m_bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    RectI m_bbox = {0, 0, 0, 0};
    int32_t m_xOrigin = 0, m_yOrigin = 0;
    int32_t m_cullRadius = 0;
    uint8_t m_precise = 1;
    uint8_t m_perFrameMasks = 1;  // the stored masks are one a frame, not shared
    bool m_transparent = true, m_smooth = false, m_preload = true;
    bool m_masksReady = false;
    std::vector<std::vector<uint8_t>> m_masks;
    int32_t m_storedMaskCount = 0;
    const uint8_t* m_storedMasks = nullptr;  // packed, inside the data file
    std::vector<TPageEntry*> m_pageEntries;  // into the data file, or into m_ownedEntries
    bool m_ownsPageEntries = false;
    std::vector<TPageEntry> m_ownedEntries;
    std::vector<std::unique_ptr<CBitmap32>> m_bitmaps;  // the frames of a run-time sprite
    std::vector<int32_t> m_textures;                     // their texture ids; -1 for none
    float m_playbackSpeed = 30.0f;
    int32_t m_kind = 0;  // 0 bitmap, 1 vector, 2 skeleton
    bool m_vectorFromDataFile = false;
    std::unique_ptr<VectorData> m_vector;        // kind 1
    std::unique_ptr<CSkeletonSprite> m_skeleton;  // kind 2
    // FrameOpaque's answers, each with the page entry it was worked out for.
    mutable std::vector<std::pair<const TPageEntry*, bool>> m_opaqueFrames;

private:
    void DrawVectorShape(const VectorPlacement& p, const float* m, const uint8_t* colour, const uint8_t* outer, bool fringe);
};

// A background: a page entry of the data file, or, made at run time, a
// bitmap with a texture of its own. Invariant: m_bitmap is null or valid; a
// background with a page entry draws from the page and has no bitmap until
// MakeBitmapFromTexture; m_texture is a live texture id or -1.
class CBackground {
public:
    CBackground() = default;
    virtual ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;
    // Clears and deletes (null does nothing).
    static void Free(CBackground* background);

    virtual bool LoadFromChunk(const uint8_t* entry, const uint8_t* base);
    // The name is the sandbox's own path for the file; false when it cannot
    // be read or decoded (the texture is freed all the same).
    virtual bool LoadFromFile(const char* path, bool removeBack, bool smooth, bool preload, bool keepAlpha);
    // Image bytes held in memory: exactly `size` bytes at data may be read.
    virtual bool LoadFromJPEG(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload, bool keepAlpha);
    virtual bool LoadFromGIF(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload, bool keepAlpha);
    virtual bool LoadFromPNG(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload, bool keepAlpha);
    // The decoder chosen by the bytes' signature; the name only labels the failure.
    bool LoadFromImageData(const char* name, const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload,
                           bool keepAlpha);
    // 32-bit pixels 0xAARRGGBB, rows from the top.
    bool CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, bool removeBack, bool smooth, bool preload,
                          bool keepAlpha);
    // From an image the caller keeps; one larger than the device allows becomes opaque red.
    void CreateFromBitmap(IBitmap* image, bool removeBack, bool smooth, bool preload, bool keepAlpha);
    void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
    // Alpha from the other's brightness; both need bitmaps.
    void SetAlphaFromBackground(const CBackground& other);
    // A data-file background's page read back into a bitmap of its own.
    bool MakeBitmapFromTexture();
    virtual void AssignFrom(const CBackground& source);
    virtual void Clear();
    // The texture again from the bitmap (-1 without one).
    virtual void InitTexture();
    void FreeTexture();

    // The drawing handle: a page entry's address when the background has
    // one, else its texture id (-1 for none).
    int64_t GetTexture() const;
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const CBitmap32* GetBitmap() const { return m_bitmap.get(); }

    // Drawing, from the page entry when there is one, else from the texture;
    // angles in degrees, colours 0xBBGGRR, alpha 0..1.
    void Draw(float x, float y);
    void DrawExt(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
    void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys, uint32_t colour, float alpha);
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys, float angle, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawTiled(float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft, float areaTop,
                   float areaWidth, float areaHeight, uint32_t colour, float alpha);

    // The image: the untrimmed size of the page entry for a data-file background.
    int32_t m_width = 0, m_height = 0;
    bool m_transparent = false, m_smooth = false, m_preload = false;
    int32_t m_texture = -1;                   // a texture of the run time's own, -1 when none
    std::unique_ptr<CBitmap32> m_bitmap;      // the image of a background made at run time
    TPageEntry* m_pageEntry = nullptr;        // inside the data file

    // The tile set that tilemaps use (version-2 model; zero when the record has none).
    int32_t m_tileWidth = 0, m_tileHeight = 0;
    int32_t m_tileBorderX = 0, m_tileBorderY = 0;
    int32_t m_tileColumns = 0;
    int32_t m_framesPerTile = 0;
    int32_t m_tileCount = 0;
    int64_t m_frameTime = 0;                  // microseconds of one tile animation frame
    const uint8_t* m_tileFrames = nullptr;    // tile count x frames per tile u32 words, inside the data file

private:
    void TakeBitmap(std::unique_ptr<CBitmap32> bitmap);
};

// The source rectangle of a page entry read back from its texture, placed at
// (x, y) in a new width x height bitmap keeping its alpha; null when the
// entry has no texture or the read-back fails.
std::unique_ptr<CBitmap32> PageEntry_ReadBitmap(const TPageEntry* entry, int32_t width, int32_t height, int32_t x, int32_t y);

// The records the tables make; the defaults make the stand-ins above.
using SpriteFactory = CSprite* (*)();
using BackgroundFactory = CBackground* (*)();
void Sprite_SetFactory(SpriteFactory factory);  // null: the stand-in
void Background_SetFactory(BackgroundFactory factory);
CSprite* Sprite_NewRecord();
CBackground* Background_NewRecord();
