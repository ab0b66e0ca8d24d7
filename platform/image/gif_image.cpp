// GIF decoding through giflib's record reader rather than its slurp, so that
// nothing is allocated for an image before its size has been checked (the
// screen's size against the file's) and only the first image is decoded.
#include "platform/image/gif_image.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxSide = 16384;
// The screen's pixels outside the first image come from no data, so a file of
// a few bytes could ask for a gigabyte of them. A screen above this many
// pixels must be one the file's size could fill at LZW's best ratio (a
// 12-bit code gives at most 4,096 pixels, 2,731 for each byte).
constexpr uint64_t kScreenPixelsFree = uint64_t(1) << 20;
constexpr uint64_t kLzwRatio = 2731;

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Gives what is left when more is asked; giflib then fails the read.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* s = static_cast<Source*>(gif->UserData);
    if (length <= 0) return 0;
    const size_t n = std::min(size_t(length), s->size - s->pos);
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
    return int(n);
}

// The graphic-control block's transparent index, or -1; the last one before the image counts.
int TransparentIndex(const GifByteType* block, int current) {
    if (block && block[0] == 4 && (block[1] & 1)) return block[4];
    return current;
}

bool DecodeFirstImage(GifFileType* gif, size_t size, std::vector<uint32_t>* pixels) {
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0 || sw > kMaxSide || sh > kMaxSide) return false;
    const uint64_t screen = uint64_t(sw) * uint64_t(sh);
    if (screen > kScreenPixelsFree && screen > (uint64_t(size) + 1) * kLzwRatio) return false;
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
            if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block, transparent);
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return false;
        if (DGifGetImageDesc(gif) != GIF_OK) return false;
        break;
    }
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || d.Width <= 0 || d.Height <= 0 || d.Width > kMaxSide || d.Height > kMaxSide) return false;
    // Every row is decoded before the screen is made, so a file cut short costs
    // only the rows it holds.
    std::vector<GifPixelType> raster;
    std::vector<int> rowAt(size_t(d.Height), 0);
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    int decoded = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (int row = start; row < d.Height; row += step) {
            raster.resize(size_t(decoded + 1) * size_t(d.Width));
            if (DGifGetLine(gif, raster.data() + size_t(decoded) * size_t(d.Width), d.Width) != GIF_OK) return false;
            rowAt[size_t(row)] = decoded++;
        }
    }
    pixels->assign(size_t(sw) * size_t(sh), 0);
    for (int row = 0; row < d.Height; ++row) {
        const int y = d.Top + row;
        if (y >= sh) break;
        const GifPixelType* line = raster.data() + size_t(rowAt[size_t(row)]) * size_t(d.Width);
        uint32_t* out = pixels->data() + size_t(y) * size_t(sw);
        for (int col = 0; col < d.Width && d.Left + col < sw; ++col) {
            const int i = line[col];
            if (i >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[i];
            const uint32_t alpha = i == transparent ? 0u : 0xFF000000u;
            out[d.Left + col] = alpha | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        }
    }
    return true;
}

}  // namespace

bool Gif_Decode(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels) {
    *width = *height = -1;
    pixels->clear();
    if (!data || size == 0) return false;
    Source src{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, ReadFromMemory, &error);
    if (!gif) return false;
    const bool ok = DecodeFirstImage(gif, size, pixels);
    const int w = gif->SWidth, h = gif->SHeight;
    DGifCloseFile(gif, &error);
    if (!ok) {
        pixels->clear();
        pixels->shrink_to_fit();
        return false;
    }
    *width = w;
    *height = h;
    return true;
}
