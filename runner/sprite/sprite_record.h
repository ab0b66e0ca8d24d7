// What the sprite and background tables ask of their records: loading from
// the data file, from image files and from image bytes, copying, and the
// textures. These stand-ins keep only the frame count; decoding images,
// masks and textures is the work of the sprite and graphics subsystems,
// which derive their records from these and install a factory.
#pragma once

#include <cstddef>
#include <cstdint>

// An integer rectangle, bounds inclusive.
struct RectI {
    int32_t left, top, right, bottom;
};

// The four flags of sprite_add, in order, with the image count and origin.
struct SpriteLoadSettings {
    int32_t images = 1;
    bool flags[4] = {false, false, false, false};
    int32_t xOrigin = 0, yOrigin = 0;
};

class CSprite {
public:
    CSprite() = default;
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // A SPRT entry.
    virtual bool LoadFromChunk(const uint8_t* entry, const uint8_t* base);
    // An image file (a skeleton for ".json"), cut into `images` frames.
    virtual bool LoadFromFile(const char* path, const SpriteLoadSettings& s);
    virtual bool LoadVectorFromFile(const char* path, int32_t xOrigin, int32_t yOrigin);
    // Image bytes held in memory: exactly `size` bytes at data may be read.
    virtual bool LoadFromJPEG(const uint8_t* data, size_t size, const SpriteLoadSettings& s);
    virtual bool LoadFromGIF(const uint8_t* data, size_t size, const SpriteLoadSettings& s);
    virtual bool LoadFromPNG(const uint8_t* data, size_t size, const SpriteLoadSettings& s);
    // Frees masks, images and textures.
    virtual void Clear();
    // Becomes a copy of source (bitmap sprites only).
    virtual void AssignFrom(const CSprite& source);
    // Whether the frames need textures made after a copy.
    virtual bool NeedsTextures() const { return false; }
    virtual void InitTexture() {}
    virtual void CreateTPEntries() {}

    // Mask tests of a frame placed at (x, y) with the instance's box, scales
    // and angle. The stand-in has no masks and answers that every pixel is solid.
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
    int32_t m_frameCount = 0;
    // Collision geometry: the box in sprite pixels and the origin.
    RectI m_bbox = {0, 0, 0, 0};
    int32_t m_xOrigin = 0, m_yOrigin = 0;
    uint8_t m_precise = 0;
    uint8_t m_perFrameMasks = 0;  // one collision mask per frame
    int32_t m_kind = 0;           // 2: skeleton sprite
};

class CBackground {
public:
    CBackground() = default;
    virtual ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    virtual bool LoadFromChunk(const uint8_t* entry, const uint8_t* base);
    virtual bool LoadFromFile(const char* path, bool removeBack, bool smooth, bool preload);
    virtual bool LoadFromJPEG(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload);
    virtual bool LoadFromGIF(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload);
    virtual bool LoadFromPNG(const uint8_t* data, size_t size, bool removeBack, bool smooth, bool preload);
    virtual void AssignFrom(const CBackground& source);
    // Prepares the texture of a copy.
    virtual void InitTexture() {}
};

// The records the tables make; the defaults make the stand-ins above.
using SpriteFactory = CSprite* (*)();
using BackgroundFactory = CBackground* (*)();
void Sprite_SetFactory(SpriteFactory factory);  // null: the stand-in
void Background_SetFactory(BackgroundFactory factory);
CSprite* Sprite_NewRecord();
CBackground* Background_NewRecord();
