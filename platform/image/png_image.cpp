// PNG decoding through libpng. libpng reports errors by long jump, so the
// work that may jump keeps no object with a destructor in its own frame: the
// output vector lives in the caller, and is sized only once the compressed
// data has been inflated (and thrown away) far enough to fill it.
#include "platform/image/png_image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    // Never past the data: a short file is a decoding error.
    if (length > s->size - s->pos) png_error(png, "read past the end of the data");
    std::memcpy(out, s->data + s->pos, length);
    s->pos += length;
}

// Calls piece(body, length) for each IDAT chunk's body in order (a chunk cut
// short by the end of the data gives what is there) until it returns false.
template <typename Piece>
void ForEachImageChunk(const uint8_t* data, size_t size, Piece piece) {
    size_t at = 8;
    while (size - at >= 8) {
        const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
        const uint8_t* type = data + at + 4;
        const size_t body = at + 8;
        const size_t available = size - body;
        if (std::memcmp(type, "IDAT", 4) == 0 && !piece(data + body, size_t(std::min<uint64_t>(length, available)))) break;
        if (std::memcmp(type, "IEND", 4) == 0 || length > available || available - length < 4) break;
        at = body + length + 4;  // past the body and its CRC
    }
}

// The bytes the file's IDAT chunks carry: all the compressed image data there is.
uint64_t CompressedImageBytes(const uint8_t* data, size_t size) {
    uint64_t total = 0;
    ForEachImageChunk(data, size, [&](const uint8_t*, size_t length) {
        total += length;
        return true;
    });
    return total;
}

// Deflate gives at most 258 bytes for two bits (the shortest length and
// distance codes), 1032 bytes for each compressed byte.
constexpr uint64_t kInflateRatio = 1032;

// What the compressed data really inflates to, counted and thrown away, up
// to `enough`: a stream that fails or ends early gives what came before.
uint64_t InflatedBytes(const uint8_t* data, size_t size, uint64_t enough) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    static thread_local unsigned char scratch[1 << 16];
    uint64_t total = 0;
    ForEachImageChunk(data, size, [&](const uint8_t* body, size_t length) {
        z.next_in = const_cast<Bytef*>(body);
        z.avail_in = uInt(length);
        for (;;) {
            z.next_out = scratch;
            z.avail_out = sizeof scratch;
            const int r = inflate(&z, Z_NO_FLUSH);
            total += sizeof scratch - z.avail_out;
            if (r == Z_STREAM_END || total >= enough || (r != Z_OK && r != Z_BUF_ERROR)) return false;
            if (z.avail_in == 0 && z.avail_out != 0) return true;  // the next chunk goes on
        }
    });
    inflateEnd(&z);
    return total;
}

// The filtered rows the header asks for: a filter byte and the packed pixels
// of each row, of every interlace pass.
uint64_t RowDataBytes(png_uint_32 w, png_uint_32 h, uint64_t bits, bool interlaced) {
    const auto rows = [&](uint64_t width, uint64_t height) { return width == 0 ? 0 : height * (1 + (width * bits + 7) / 8); };
    if (!interlaced) return rows(w, h);
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) total += rows(PNG_PASS_COLS(w, pass), PNG_PASS_ROWS(h, pass));
    return total;
}

void Silent(png_structp, png_const_charp) {}
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Sets the transforms and reads the header; with `pixels` also every row.
// libpng's structures are destroyed by the caller.
bool Read(png_structp png, png_infop info, Source* src, int* width, int* height, std::vector<uint32_t>* pixels) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, src, ReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    // Bits of one pixel as the file stores it, before any transform.
    const uint64_t fileBits = uint64_t(depth) * png_get_channels(png, info);
    bool paletteAlpha = false;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_bytep trans = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        paletteAlpha = png_get_tRNS(png, info, &trans, &count, &colour) != 0 && count > 0;
    }
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_GRAY || (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha)) {
        // Opaque at the depth the rows end up with: 1-, 2- and 4-bit images widen to 8 bits.
        png_set_add_alpha(png, depth == 16 ? 0xFFFFu : 0xFFu, PNG_FILLER_AFTER);
    }
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_PALETTE) png_set_bgr(png);
    if (depth == 16) png_set_scale_16(png);
    // Interlaced images need every pass over the whole image; asked for
    // before the update, which fixes the transforms.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu / 4 || h > 0x7FFFFFFFu) return false;
    *width = int(w);
    *height = int(h);
    if (!pixels) return true;
    // Every transform above ends in four 8-bit channels.
    if (png_get_rowbytes(png, info) != size_t(w) * 4) return false;
    // The header may claim more pixels than the compressed data holds: the
    // data must inflate to every row before room is made for them (a small
    // file could ask for a gigabyte). Deflate's ratio refuses the plainest at once.
    const uint64_t imageBytes = (uint64_t(w) * h * fileBits + 7) / 8;
    if (imageBytes > (CompressedImageBytes(src->data, src->size) + 1) * kInflateRatio) return false;
    const uint64_t rowData = RowDataBytes(w, h, fileBits, passes > 1);
    if (InflatedBytes(src->data, src->size, rowData) < rowData) return false;
    pixels->resize(size_t(w) * h);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, reinterpret_cast<png_bytep>(pixels->data() + size_t(y) * w), nullptr);
    }
    return true;
}

bool Run(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels) {
    *width = *height = -1;
    if (pixels) pixels->clear();
    if (!Png_HasSignature(data, size)) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Silent);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // No texture can be larger than this; a header asking for more is refused
    // before any row is allocated.
    png_set_user_limits(png, 16384, 16384);
    Source src{data, size, 8};
    const bool ok = Read(png, info, &src, width, height, pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        *width = *height = -1;
        if (pixels) {
            pixels->clear();
            pixels->shrink_to_fit();
        }
    }
    return ok;
}

}  // namespace

bool Png_HasSignature(const uint8_t* data, size_t size) {
    return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool Png_ReadSize(const uint8_t* data, size_t size, int* width, int* height) {
    return Run(data, size, width, height, nullptr);
}

bool Png_Decode(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels) {
    return Run(data, size, width, height, pixels);
}

namespace {

struct Sink {
    void (*write)(void*, const uint8_t*, size_t);
    void* context;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
    auto* s = static_cast<Sink*>(png_get_io_ptr(png));
    s->write(s->context, data, length);
}

void FlushNothing(png_structp) {}

// The stages that may jump; rows is owned by the caller.
int EncodeStages(png_structp png, png_infop info, Sink* sink, png_bytep* rows, int width, int height) {
    volatile int stage = kPngEncodeInit;
    if (setjmp(png_jmpbuf(png))) return stage;
    png_set_write_fn(png, sink, WriteToSink, FlushNothing);
    stage = kPngEncodeHeader;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = kPngEncodeBytes;
    png_write_image(png, rows);
    stage = kPngEncodeEnd;
    png_write_end(png, nullptr);
    return kPngEncodeOk;
}

}  // namespace

int Png_EncodeRgba(const uint8_t* rgba, int width, int height, void (*write)(void*, const uint8_t*, size_t), void* context) {
    if (!rgba || width <= 0 || height <= 0 || !write) return kPngEncodeHeader;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return kPngEncodeWriteStruct;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return kPngEncodeInfoStruct;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int i = 0; i < height; ++i) rows[size_t(i)] = const_cast<png_bytep>(rgba) + size_t(i) * size_t(width) * 4;
    Sink sink{write, context};
    const int result = EncodeStages(png, info, &sink, rows.data(), width, height);
    png_destroy_write_struct(&png, &info);
    return result;
}
