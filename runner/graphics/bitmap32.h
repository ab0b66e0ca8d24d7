// The runner's in-memory 32-bit image: frames of sprites and images of
// backgrounds made at run time, and the source of their textures.
//
// Invariant: a valid bitmap holds exactly width x height pixels 0xAARRGGBB,
// rows from the top, with both sides between 1 and 16,384; an invalid one
// holds none, and every pixel operation leaves it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IBitmap;
class TBitmap;

constexpr int32_t kBitmapMaxSide = 16384;

// Inclusive bounds.
struct BitmapBounds {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Between two script colours 0xBBGGRR, channel by channel, rounded half to even.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t);

class CBitmap32 {
public:
    CBitmap32() = default;
    CBitmap32(const CBitmap32& other) = default;
    CBitmap32& operator=(const CBitmap32& other) = default;
    virtual ~CBitmap32() = default;

    // A rectangle of the source; invalid unless it lies inside a valid source.
    void InitSubRect(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    // Sides below 1 become 1; sides above the largest give an invalid bitmap.
    void InitFilled(int32_t width, int32_t height, uint32_t colour);
    // Kinds 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double horizontal, 5 double vertical.
    void InitGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    // From a 24- or 32-bit image, opaque.
    void InitFromIBitmap(IBitmap* image, bool removeBack, bool smooth);
    // From a 32-bit image, keeping its alpha.
    void InitFromIBitmapAlpha(IBitmap* image, bool removeBack, bool smooth);
    void InitFromIBitmapEx(IBitmap* image, bool removeBack, bool smooth, bool keepAlpha);
    void Assign(const CBitmap32& other) { *this = other; }

    // The bottom-left pixel's colour becomes transparent; then BleedColours.
    void RemoveBackground();
    void BleedColours();
    void SmoothEdges();
    // Alpha no higher than the other's brightness, over the area both cover.
    void SetAlphaFrom(const CBitmap32* other);
    // Nearest pixel.
    void Resize(int32_t width, int32_t height);
    // The visible pixels' bounds; {width - 1, height - 1, 0, 0} when none is.
    BitmapBounds GetOpaqueBounds() const;
    // A 32-bit TBitmap whose bytes are red, green, blue, alpha; null when invalid.
    TBitmap* CreateIBitmap() const;

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const uint32_t* GetPixels() const { return m_pixels.data(); }
    uint32_t* GetPixels() { return m_pixels.data(); }
    // Pixel (x, y); the caller keeps it inside.
    uint32_t At(int32_t x, int32_t y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

private:
    void Reset();
    bool Allocate(int32_t width, int32_t height);
    bool m_valid = false;
    int32_t m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
};
