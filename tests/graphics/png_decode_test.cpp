// PNG decoding: the colour types as 0xAARRGGBB pixels, 16-bit channels,
// reduction by the global texture scale, and damaged files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include "graphics/png_fixture.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/image_decode.h"

namespace qbtest {
namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool ok = false;
};

Decoded Decode(const std::vector<uint8_t>& file, bool reduce = false) {
    Decoded d;
    DecodedImage image;
    d.ok = PNG_Decode(file.data(), file.size(), reduce, &image);
    d.width = image.width;
    d.height = image.height;
    d.pixels = image.pixels;
    return d;
}

class PngDecodeTest : public ::testing::Test {
protected:
    void TearDown() override { g_TextureGlobalScale = 1; }
};

TEST_F(PngDecodeTest, EachColourTypeComesOutAsArgb) {
    struct Case {
        const char* name;
        PngShape shape;
        std::vector<uint32_t> want;
    };
    PngShape palette;
    palette.width = 3;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{10, 20, 30}, {200, 100, 50}, {1, 2, 3}};
    palette.trans = {255, 0, 128};
    palette.rows = {0, 1, 2};
    PngShape opaquePalette = palette;
    opaquePalette.trans.clear();
    PngShape gray;
    gray.width = 2;
    gray.colourType = PNG_COLOR_TYPE_GRAY;
    gray.rows = {0x40, 0xC8};
    PngShape grayAlpha;
    grayAlpha.width = 1;
    grayAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    grayAlpha.rows = {0x33, 0x80};
    PngShape rgb;
    rgb.width = 2;
    rgb.rows = {10, 20, 30, 250, 128, 1};
    PngShape gray1;  // 1-bit gray widens to 8 bits
    gray1.width = 8;
    gray1.colourType = PNG_COLOR_TYPE_GRAY;
    gray1.bitDepth = 1;
    gray1.rows = {0xA0};
    const Case cases[] = {
        {"palette with transparency", palette, {0xFF0A141E, 0x00C86432, 0x80010203}},
        {"palette without transparency", opaquePalette, {0xFF0A141E, 0xFFC86432, 0xFF010203}},
        {"gray", gray, {0xFF404040, 0xFFC8C8C8}},
        {"gray with alpha", grayAlpha, {0x80333333}},
        {"rgb", rgb, {0xFF0A141E, 0xFFFA8001}},
        {"1-bit gray", gray1, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(MakePng(c.shape));
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.width, c.shape.width) << c.name;
        EXPECT_EQ(d.height, 1) << c.name;
        EXPECT_EQ(d.pixels, c.want) << c.name;
    }
}

// libpng's scale (rounded), not its strip: 0x01FF becomes 2 where the strip gives 1.
TEST_F(PngDecodeTest, SixteenBitChannelsAreScaledToEightBits) {
    PngShape s;
    s.width = 2;
    s.bitDepth = 16;
    s.rows = {0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0x80, 0x00, 0x00, 0x80};
    const Decoded d = Decode(MakePng(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF02FF00, 0xFF128000}));
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.width = 1;
    s.rows = {0x01, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00};
    const Decoded a = Decode(MakePng(s));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.pixels, (std::vector<uint32_t>{0x8002FF00}));
}

TEST_F(PngDecodeTest, TheGlobalScaleHalvesWhileBothSidesAllow) {
    const auto file = MakeRgbaPng(256, 128, [](int x, int y) { return 0xFF000000u | uint32_t((x / 4) << 8) | uint32_t(y / 4); });
    g_TextureGlobalScale = 4;
    const Decoded d = Decode(file, true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 32);
    // Each pixel averages a 4 x 4 block whose source values are all equal.
    EXPECT_EQ(d.pixels[size_t(5) * 64 + 7], 0xFF000705u);
    const Decoded full = Decode(file, false);
    EXPECT_EQ(full.width, 256);
    int w = 0, h = 0;
    EXPECT_TRUE(PNG_GetSize(file.data(), file.size(), &w, &h, true));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);

    g_TextureGlobalScale = 2;
    const Decoded narrow = Decode(MakeRgbaPng(3, 1, [](int, int) { return 0xFF112233u; }), true);
    EXPECT_EQ(narrow.width, 3);
    EXPECT_EQ(narrow.height, 1);
}

TEST_F(PngDecodeTest, DownsamplingAveragesFourPixelsTruncated) {
    const uint32_t src[4] = {0x04000001, 0x08000002, 0x0C000003, 0x0F000003};
    uint32_t dst = 0;
    PNG_Downsample2x(1, 1, &dst, 2, 2, src);
    EXPECT_EQ(dst, 0x09000002u);
}

TEST_F(PngDecodeTest, DamagedFilesFailWithoutPixels) {
    const auto good = MakeRgbaPng(4, 4, [](int, int) { return 0xFFFFFFFFu; });
    const Decoded first = Decode(good);
    ASSERT_TRUE(first.ok);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"truncated inside the pixels", std::vector<uint8_t>(good.begin(), good.end() - 20)},
        {"no signature", std::vector<uint8_t>(good.begin() + 1, good.end())},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.bytes);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.width, -1) << c.name;
        EXPECT_EQ(d.height, -1) << c.name;
        EXPECT_TRUE(d.pixels.empty()) << c.name;
    }
    int w = 0, h = 0;
    EXPECT_FALSE(PNG_GetSize(cases[0].bytes.data(), cases[0].bytes.size(), &w, &h, false));
    EXPECT_TRUE(PNG_GetSize(cases[1].bytes.data(), cases[1].bytes.size(), &w, &h, false));
    EXPECT_EQ(w, 4);
}

}  // namespace
}  // namespace qbtest

namespace qbtest {
namespace {

// Seeded random rows for a shape: each row rowBytes bytes.
void FillRows(PngShape& s, int channels, uint32_t seed) {
    std::mt19937 rng(seed);
    const size_t rowBytes = (size_t(s.width) * size_t(channels) * size_t(s.bitDepth) + 7) / 8;
    s.rows.resize(rowBytes * size_t(s.height));
    for (uint8_t& b : s.rows) b = uint8_t(rng());
}

// Adam7 images come out as their plain twins do, in every colour type and
// bit depth; odd sizes leave some passes short or empty.
TEST_F(PngDecodeTest, InterlacedImagesDecodeLikeTheirPlainTwins) {
    struct Case {
        const char* name;
        int colourType, bitDepth, channels, width, height;
    } const cases[] = {
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, 13, 9},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, 3, 5, 3},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, 3, 9, 10},
        {"gray 1", PNG_COLOR_TYPE_GRAY, 1, 1, 17, 7},
        {"gray 2", PNG_COLOR_TYPE_GRAY, 2, 1, 11, 11},
        {"gray 16", PNG_COLOR_TYPE_GRAY, 16, 1, 8, 8},
        {"gray alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 6, 14},
        {"palette 4 with transparency", PNG_COLOR_TYPE_PALETTE, 4, 1, 10, 5},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, 1, 1, 1},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngShape s;
        s.width = c.width;
        s.height = c.height;
        s.colourType = c.colourType;
        s.bitDepth = c.bitDepth;
        if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
            for (int i = 0; i < 256; ++i) s.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
            s.palette.resize(size_t(1) << c.bitDepth);
            if (c.bitDepth == 4) s.trans = {0, 128, 255, 7};
        }
        FillRows(s, c.channels, seed++);
        const Decoded plain = Decode(MakePng(s));
        s.interlaced = true;
        const std::vector<uint8_t> file = MakePng(s);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(file[8 + 8 + 12], 1) << "the file is interlaced";
        const Decoded interlaced = Decode(file);
        ASSERT_TRUE(plain.ok);
        ASSERT_TRUE(interlaced.ok);
        EXPECT_EQ(interlaced.width, c.width);
        EXPECT_EQ(interlaced.height, c.height);
        EXPECT_EQ(interlaced.pixels, plain.pixels);
        if (c.colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
            for (size_t p = 0; p < interlaced.pixels.size(); ++p) {
                const uint8_t* rgba = &s.rows[p * 4];
                const uint32_t want = uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
                ASSERT_EQ(interlaced.pixels[p], want) << p;
            }
        }
    }
}

// A hand-made file of a few hundred bytes whose header claims 16384 x 16384
// RGBA pixels (a gigabyte), with the first rows' worth of compressed zeros.
// Deflate cannot turn so few bytes into so many: the decode fails before
// room is made for the pixels. A valid image that compresses about as well
// as deflate allows still decodes.
TEST_F(PngDecodeTest, AHeaderClaimingMorePixelsThanTheDataHoldsAllocatesNothingForThem) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBig32(ihdr, 16384);
    PutBig32(ihdr, 16384);
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
    PutChunk(file, "IHDR", ihdr);
    std::vector<uint8_t> raw(size_t(1 + 16384 * 4) * 8, 0);  // eight rows of filter 0 and zeros
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(packedSize);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    ASSERT_LT(file.size(), 1024u);

    Decoded hostile;
    EXPECT_LT(LargestAllocationOf([&] { hostile = Decode(file); }), size_t(1) << 24) << "no room made for the claimed pixels";
    EXPECT_FALSE(hostile.ok);

    const auto dark = MakeRgbaPng(1024, 1024, [](int, int) { return 0u; });
    const Decoded valid = Decode(dark);
    ASSERT_TRUE(valid.ok);
    EXPECT_EQ(valid.width, 1024);
    EXPECT_EQ(valid.pixels.size(), size_t(1024) * 1024);
    EXPECT_EQ(valid.pixels[12345], 0u);
}

// A megabyte of garbage after a zlib header is, by deflate's best ratio,
// compressed data enough for the 16384 x 16384 pixels its header claims (a
// gigabyte): the decode fails as the data fails to inflate, before room is
// made for the pixels. A valid large image, interlaced or not, still decodes whole.
TEST_F(PngDecodeTest, GarbageClaimingAGigabyteFailsBeforeRoomIsMadeForThePixels) {
    std::vector<uint8_t> garbage = {0x78, 0x9C};
    std::mt19937 rng(12345);
    for (int i = 0; i < (1 << 20); ++i) garbage.push_back(uint8_t(rng()));
    for (int interlace : {0, 1}) {
        const std::vector<uint8_t> file = RgbPngOfData(16384, 16384, interlace == 1, garbage);
        Decoded hostile;
        EXPECT_LT(LargestAllocationOf([&] { hostile = Decode(file); }), size_t(64) << 20)
            << "interlace " << interlace << ": room for the claimed pixels";
        EXPECT_FALSE(hostile.ok) << interlace;
    }
    for (bool interlaced : {false, true}) {
        PngShape s;
        s.width = 2048;
        s.height = 2048;
        s.colourType = PNG_COLOR_TYPE_RGB;
        s.interlaced = interlaced;
        s.rows.resize(size_t(2048) * 2048 * 3);
        for (size_t i = 0; i < s.rows.size(); ++i) s.rows[i] = uint8_t(i / 3 / 2048);
        const Decoded d = Decode(MakePng(s));
        ASSERT_TRUE(d.ok) << interlaced;
        ASSERT_EQ(d.pixels.size(), size_t(2048) * 2048);
        for (size_t y : {size_t(0), size_t(1), size_t(1027), size_t(2047)}) {
            const uint32_t grey = uint32_t(y & 0xFF);
            EXPECT_EQ(d.pixels[y * 2048 + 1021], 0xFF000000u | grey << 16 | grey << 8 | grey) << interlaced << " row " << y;
        }
    }
}

// 8192 x 8192 RGB, with compressed data enough by deflate's ratio that
// does not inflate to every row: an interlaced file whose first pass is valid
// and whose data is garbage after it, and a plain one that ends 192 rows
// short. Both fail before room is made for the 256 MiB of pixels. Data that
// inflates to more than the rows still loads.
TEST_F(PngDecodeTest, DataThatCannotFillTheImageFailsBeforeRoomIsMadeForIt) {
    constexpr uint32_t kSide = 8192;
    // Rows of filter 0 and zeros but for a random byte in 128.
    std::mt19937 rng(7);
    const auto deflateRows = [&](z_stream& z, uint64_t rows, uint64_t rowBytes, int flush, std::vector<uint8_t>* out) {
        std::vector<uint8_t> row(rowBytes, 0);
        std::vector<uint8_t> piece(1 << 16);
        for (uint64_t r = 0; r < rows; ++r) {
            for (size_t i = 1; i < row.size(); i += 128) row[i] = uint8_t(rng());
            z.next_in = row.data();
            z.avail_in = uInt(row.size());
            const int mode = r + 1 == rows ? flush : Z_NO_FLUSH;
            do {
                z.next_out = piece.data();
                z.avail_out = uInt(piece.size());
                deflate(&z, mode);
                out->insert(out->end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
            } while (z.avail_out == 0);
        }
    };
    struct Case {
        const char* name;
        bool interlaced;
        uint64_t rows, rowBytes;
        size_t garbage;
    };
    const Case cases[] = {
        // Adam7's first pass: every 8th row, every 8th pixel.
        {"interlaced, garbage after the first pass", true, kSide / 8, 1 + kSide / 8 * 3, size_t(1) << 18},
        {"plain, 192 rows short", false, kSide - 192, 1 + kSide * 3, 0},
    };
    for (const Case& c : cases) {
        z_stream z{};
        ASSERT_EQ(deflateInit(&z, 1), Z_OK);
        std::vector<uint8_t> data;
        deflateRows(z, c.rows, c.rowBytes, c.garbage ? Z_FULL_FLUSH : Z_FINISH, &data);
        deflateEnd(&z);
        for (size_t i = 0; i < c.garbage; ++i) data.push_back(uint8_t(rng()));
        ASSERT_GT((data.size() + 1) * 1032, uint64_t(kSide) * kSide * 3) << c.name << ": past the ratio check";
        const std::vector<uint8_t> file = RgbPngOfData(kSide, kSide, c.interlaced, data);
        Decoded d;
        EXPECT_LT(LargestAllocationOf([&] { d = Decode(file); }), size_t(64) << 20) << c.name;
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_TRUE(d.pixels.empty()) << c.name;
    }
    // Two rows of three pixels, and bytes after them in the same stream.
    std::vector<uint8_t> raw = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    raw.insert(raw.end(), 100, 0x55);
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(packedSize);
    const Decoded trailing = Decode(RgbPngOfData(3, 2, false, packed));
    ASSERT_TRUE(trailing.ok);
    EXPECT_EQ(trailing.pixels, (std::vector<uint32_t>{0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu,
                                                      0xFF0D0E0Fu, 0xFF101112u}));
}

}  // namespace
}  // namespace qbtest
