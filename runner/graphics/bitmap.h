// Images passed between the runner's parts: IBitmap (a width, a height, a
// pixel format and rows) and IBitmapLoader (a source of such images), with
// TBitmap and BitmapLoader over one block laid out like a BMP file without
// its "BM" tag: a 52-byte header, then the rows.
//
// Invariant: a TBitmap with a block has its pixel pointer inside that block
// and, for a block it made itself, pitch * height bytes after it; the
// setters never touch the block (it is made by the first GetScanLine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CStream;

// Pixel formats: 1, 4, 8, 15, 16, 24 and 32 bits a pixel.
enum : int32_t {
    kBitmap1 = 1,
    kBitmap4 = 2,
    kBitmap8 = 3,
    kBitmap15 = 4,
    kBitmap16 = 5,
    kBitmap24 = 6,
    kBitmap32 = 7,
};
constexpr size_t kBitmapHeaderSize = 52;

// The format of a bit count read from a file; anything unlisted is 32 bits.
int32_t Bitmap_FormatOfBits(int32_t bits);
// Bytes a row of a format, truncated toward zero.
int32_t Bitmap_Pitch(int32_t format, int32_t width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    // Row 0's address; with the outs, the pitch and the given row's address.
    virtual uint8_t* GetScanLine(int32_t row, uint8_t** rowOut, int32_t* pitchOut) = 0;
    virtual void Unlock(uint8_t* pixels) = 0;
    virtual void Assign(const IBitmap& source) = 0;
    virtual void FreeImage() = 0;
    virtual void* GetData() const = 0;
    // Takes over a block in the layout above.
    virtual void AttachDIB(std::vector<uint8_t>&& block) = 0;
};

class TBitmap final : public IBitmap {
public:
    void LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    void SetPixelFormat(int32_t format) override;
    int32_t GetPixelFormat() const override { return m_format; }
    uint8_t* GetScanLine(int32_t row, uint8_t** rowOut, int32_t* pitchOut) override;
    void Unlock(uint8_t*) override {}
    void Assign(const IBitmap& source) override;
    void FreeImage() override;
    void* GetData() const override { return nullptr; }
    void AttachDIB(std::vector<uint8_t>&& block) override;

    size_t BlockSize() const { return m_block.size(); }
    int32_t Pitch() const { return m_pitch; }

private:
    void SetPitch() { m_pitch = Bitmap_Pitch(m_format, m_width); }
    std::vector<uint8_t> m_block;
    size_t m_pixelOffset = 0;  // of row 0 within the block
    int32_t m_format = kBitmap32;
    int32_t m_width = 0, m_height = 0;
    int32_t m_pitch = 0;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiFrame() const = 0;
    virtual int32_t GetFrameCount() const = 0;
    // A new bitmap the caller owns, or null past the last frame.
    virtual IBitmap* GetFrame(int32_t index) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height);
    bool IsMultiFrame() const override { return false; }
    int32_t GetFrameCount() const override { return m_frameCount; }
    IBitmap* GetFrame(int32_t index) const override;

private:
    std::vector<uint8_t> m_block;
    int32_t m_frameCount = 0;
};

// An empty 32-bit bitmap of size 0.
TBitmap* TBitmap_Create();
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height);

// The back ends of the splash and show builtins: nothing to show here.
bool Platform_ShowVideo(const char* file, bool fullScreen, bool loop);
bool Platform_ShowImage(const char* file, int32_t width, int32_t height, bool fullScreen);
bool Platform_ShowText(const char* file, int32_t width, int32_t height, bool fullScreen);
