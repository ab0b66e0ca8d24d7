/*
 * Keeps an image as one byte block, header first and rows after it, and fills that block in one of
 * three ways: zeroed on the first GetScanLine, taken over by AttachDIB, or read from a BMP stream.
 * The setters work out the pitch again, and GetScanLine uses that pitch to size a new block, so
 * size and format have to be set before it. A stream's rows are turned top row first, and 8-bit
 * pixels become 32-bit. BitmapLoader holds one finished 32-bit block and gives out copies of it
 * through AttachDIB.
 */
#include "runner/graphics/bitmap.h"

#include <algorithm>
#include <cstring>

#include "runner/library/stream.h"

namespace {

// Header fields, as offsets into the block.
constexpr size_t kDataOffsetField = 8;
// Each offset is 2 less than in a BMP file, because the block starts after the "BM" tag: the width
// is at 18 in the file and at 16 here.
constexpr size_t kInfoSize = 12, kWidth = 16, kHeight = 20, kPlanes = 24, kBitCount = 26, kCompression = 28;
constexpr int32_t kMaxSide = 16384;

// The copy avoids an unaligned read. Nothing checks the range here, so the caller must first know
// that the block holds at + 4 bytes.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// The header the runner writes for a 32-bit block of its own.
void WriteHeader(std::vector<uint8_t>& b, int32_t width, int32_t height) {
    // This offset counts from the start of the block, as AttachDIB reads it. A file's own offset
    // also counts the 2 tag bytes, which LoadFromStream takes off.
    Put32(b, kDataOffsetField, uint32_t(kBitmapHeaderSize));
    Put32(b, kInfoSize, 40);
    Put32(b, kWidth, uint32_t(width));
    Put32(b, kHeight, uint32_t(height));
    Put16(b, kPlanes, 1);
    Put16(b, kBitCount, 32);
    Put32(b, kCompression, 0);
}

}  // namespace

int32_t Bitmap_FormatOfBits(int32_t bits) {
    switch (bits) {
        case 1: return kBitmap1;
        case 4: return kBitmap4;
        case 8: return kBitmap8;
        case 15: return kBitmap15;
        case 16: return kBitmap16;
        case 24: return kBitmap24;
        default: return kBitmap32;
    }
}

// Rows are not padded here; LoadFromStream rounds up to 4 bytes itself. A 1-bit image 7 pixels
// wide gets pitch 0, which LoadFromStream refuses.
int32_t Bitmap_Pitch(int32_t format, int32_t width) {
    switch (format) {
        case kBitmap1: return width / 8;
        case kBitmap4: return width / 2;
        case kBitmap8: return width;
        case kBitmap15:
        case kBitmap16: return width * 2;
        case kBitmap24: return width * 3;
        default: return width * 4;
    }
}

void TBitmap::SetWidth(int32_t width) {
    m_width = width;
    SetPitch();
}
void TBitmap::SetHeight(int32_t height) {
    m_height = height;
    SetPitch();
}
void TBitmap::SetPixelFormat(int32_t format) {
    m_format = format;
    SetPitch();
}

uint8_t* TBitmap::GetScanLine(int32_t row, uint8_t** rowOut, int32_t* pitchOut) {
    if (m_block.empty()) {
        // A negative pitch or height counts as 0 and leaves a block of just the header. The
        // product is taken in 64 bits so that large sides do not overflow.
        const int64_t rows = int64_t(std::max(m_pitch, 0)) * std::max(m_height, 0);
        m_block.assign(kBitmapHeaderSize + size_t(rows), 0);
        Put32(m_block, kDataOffsetField, uint32_t(kBitmapHeaderSize));
        m_pixelOffset = kBitmapHeaderSize;
    }
    uint8_t* pixels = m_block.data() + m_pixelOffset;
    if (pitchOut) *pitchOut = m_pitch;
    // The row is not checked against the height; the caller keeps it inside. The addresses last
    // until the block is freed or replaced.
    if (rowOut) *rowOut = pixels + int64_t(m_pitch) * row;
    return pixels;
}

// Size, format and pitch stay, so a later GetScanLine makes a zeroed image of the same shape.
void TBitmap::FreeImage() {
    m_block.clear();
    m_block.shrink_to_fit();
    m_pixelOffset = 0;
}

void TBitmap::Assign(const IBitmap& source) {
    FreeImage();
    m_width = source.GetWidth();
    m_height = source.GetHeight();
    m_format = source.GetPixelFormat();
    SetPitch();
    // Pixels are copied just from a TBitmap that has a block. From another source the size and
    // format are taken, and the rows come out zeroed on the first GetScanLine.
    if (const auto* t = dynamic_cast<const TBitmap*>(&source); t && !t->m_block.empty()) {
        m_block = t->m_block;
        m_pixelOffset = t->m_pixelOffset;
        m_format = t->m_format;
        // The pitch must come from the source, since a loaded file's rows are padded: 24 bits at
        // width 5 gives 16 bytes there, while SetPitch computes 15.
        m_pitch = t->m_pitch;
    }
}

// The bit count field is not read: rows are taken as 32-bit without padding. A refused block
// leaves no image, while the old size and format stay.
void TBitmap::AttachDIB(std::vector<uint8_t>&& block) {
    FreeImage();
    if (block.size() < kBitmapHeaderSize) return;
    const int32_t w = int32_t(Get32(block, kWidth)), h = int32_t(Get32(block, kHeight));
    // In 64 bits the end of the rows cannot wrap, even with both sides at the largest int32_t and
    // the largest offset.
    const uint64_t offset = Get32(block, kDataOffsetField);
    // Only whole blocks are taken: every row must lie inside.
    if (w < 0 || h < 0 || offset < kBitmapHeaderSize || offset + uint64_t(w) * 4 * uint64_t(h) > block.size()) return;
    m_block = std::move(block);
    m_pixelOffset = size_t(offset);
    m_width = w;
    m_height = h;
    m_format = kBitmap32;
    m_pitch = w * 4;
}

// A BMP stream: "BM", then the file from its size field on. The file is
// trusted for nothing: a header or rows that do not fit leave no image.
void TBitmap::LoadFromStream(CStream* stream) {
    FreeImage();
    if (!stream || stream->Remaining() <= 0) return;
    uint16_t tag = 0;
    if (stream->ReadBuffer(&tag, 2) != 2 || tag != 0x4D42) return;
    const int64_t rest = stream->Remaining();
    if (rest < int64_t(kBitmapHeaderSize)) return;
    std::vector<uint8_t> block(static_cast<size_t>(rest));
    if (stream->ReadBuffer(block.data(), rest) != rest) return;
    const int32_t w = int32_t(Get32(block, kWidth)), h = int32_t(Get32(block, kHeight));
    const int32_t format = Bitmap_FormatOfBits(Get16(block, kBitCount));
    const uint32_t dataOffset = Get32(block, kDataOffsetField);
    // Accepts the 40-byte information header without compression. A negative height, which in a
    // BMP means top row first, is refused too. The least data offset is 54: the tag and the
    // 52-byte header.
    if (Get32(block, kInfoSize) != 40 || Get32(block, kCompression) != 0 || w <= 0 || h <= 0 || w > kMaxSide ||
        h > kMaxSide || dataOffset < 2 + kBitmapHeaderSize) {
        return;
    }
    // File rows are padded to 4 bytes: 24 bits at width 5 is 15 bytes, rounded up to 16.
    const int64_t pitch = (int64_t(Bitmap_Pitch(format, w)) + 3) / 4 * 4;
    const uint64_t start = dataOffset - 2;
    if (pitch <= 0 || start + uint64_t(pitch) * uint64_t(h) > block.size()) return;
    // The file keeps the bottom row first.
    std::vector<uint8_t> swap(static_cast<size_t>(pitch));
    // Rows are exchanged in pairs from the outside in. With 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int32_t i = 0; i < h / 2; ++i) {
        uint8_t* a = block.data() + start + size_t(pitch) * size_t(i);
        uint8_t* b = block.data() + start + size_t(pitch) * size_t(h - 1 - i);
        std::memcpy(swap.data(), a, size_t(pitch));
        std::memcpy(a, b, size_t(pitch));
        std::memcpy(b, swap.data(), size_t(pitch));
    }
    m_width = w;
    m_height = h;
    if (format != kBitmap8) {
        m_block = std::move(block);
        m_pixelOffset = size_t(start);
        m_format = format;
        m_pitch = int32_t(pitch);
        return;
    }
    // 8 bits through the colour table (blue, green, red, reserved) after the information header.
    std::vector<uint8_t> out(kBitmapHeaderSize + size_t(w) * size_t(h) * 4, 0);
    std::memcpy(out.data(), block.data(), kBitmapHeaderSize);
    Put16(out, kBitCount, 32);
    Put32(out, kDataOffsetField, uint32_t(kBitmapHeaderSize));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = block.data() + start + size_t(pitch) * size_t(y);
        for (int32_t x = 0; x < w; ++x) {
            // A colour table entry takes 4 bytes, so index 3 is read from offset 64. An entry that
            // would run into the rows gives opaque black: with 16 colours the rows start at 116,
            // and index 16 would end at 120.
            const size_t entry = kBitmapHeaderSize + size_t(in[x]) * 4;
            uint32_t p = 0xFF000000u;
            if (entry + 4 <= start) p += uint32_t(block[entry + 2]) << 16 | uint32_t(block[entry + 1]) << 8 | block[entry];
            Put32(out, kBitmapHeaderSize + (size_t(y) * size_t(w) + size_t(x)) * 4, p);
        }
    }
    m_block = std::move(out);
    m_pixelOffset = kBitmapHeaderSize;
    m_format = kBitmap32;
    m_pitch = w * 4;
}

BitmapLoader::BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height) {
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    m_block.assign(kBitmapHeaderSize + n * 4, 0);
    // The sides go in as given. A negative one makes AttachDIB refuse the block, so GetFrame then
    // returns a bitmap without an image.
    WriteHeader(m_block, width, height);
    if (pixels && n) std::memcpy(m_block.data() + kBitmapHeaderSize, pixels, n * 4);
    m_frameCount = 1;
}

IBitmap* BitmapLoader::GetFrame(int32_t index) const {
    if (index < 0 || index >= m_frameCount) return nullptr;
    auto* b = new TBitmap();
    // AttachDIB takes its block over, so it gets a copy and the loader can serve the same frame
    // again.
    b->AttachDIB(std::vector<uint8_t>(m_block));
    return b;
}

TBitmap* TBitmap_Create() { return new TBitmap(); }
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height) {
    return new BitmapLoader(pixels, width, height);
}

// These three ignore their arguments and report success.
bool Platform_ShowVideo(const char*, bool, bool) { return true; }
bool Platform_ShowImage(const char*, int32_t, int32_t, bool) { return true; }
bool Platform_ShowText(const char*, int32_t, int32_t, bool) { return true; }
