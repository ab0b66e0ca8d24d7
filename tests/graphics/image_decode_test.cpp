// JPEG and GIF decoding: files made here with the same libraries decode to
// the pixels the rules give; damaged, cut and oversized files fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/image_files.h"
#include "graphics/png_fixture.h"
#include "runner/graphics/image_decode.h"

namespace qbtest {
using qbw::GifShape;
using qbw::MakeGif;
using qbw::MakeJpeg;
namespace {

// 16 x 8: two uniform 8 x 8 blocks, so that quality 100 gives them back exact.
std::vector<uint8_t> TwoBlocks(int components, const std::vector<uint8_t>& left, const std::vector<uint8_t>& right) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) samples.insert(samples.end(), (x < 8 ? left : right).begin(), (x < 8 ? left : right).end());
    return MakeJpeg(16, 8, components, samples);
}

TEST(JpegDecode, ComponentsBecomeArgbByTheRules) {
    struct Case {
        const char* name;
        int components;
        std::vector<uint8_t> left, right;
        uint32_t leftPixel, rightPixel;
    };
    const Case cases[] = {
        // Gray g: opaque, red = green = blue = g.
        {"gray", 1, {0x40}, {0xC8}, 0xFF404040u, 0xFFC8C8C8u},
        // Three components r, g, b: opaque.
        {"colour", 3, {0xFF, 0x00, 0x00}, {0x10, 0x80, 0xF0}, 0xFFFF0000u, 0xFF1080F0u},
        // Four components c0..c3: alpha c3, red c0, green c1, blue c2.
        {"four components", 4, {0x11, 0x22, 0x33, 0x44}, {0xF0, 0x00, 0x80, 0x00}, 0x44112233u, 0x00F00080u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = TwoBlocks(c.components, c.left, c.right);
        DecodedImage d;
        ASSERT_TRUE(JPEG_Decode(file.data(), file.size(), &d));
        EXPECT_EQ(d.width, 16);
        EXPECT_EQ(d.height, 8);
        ASSERT_EQ(d.pixels.size(), 128u);
        EXPECT_EQ(d.pixels[0], c.leftPixel);
        EXPECT_EQ(d.pixels[size_t(7) * 16 + 7], c.leftPixel);
        EXPECT_EQ(d.pixels[8], c.rightPixel);
        EXPECT_EQ(d.pixels[size_t(7) * 16 + 15], c.rightPixel);
    }
}

// Offset of the frame header's height (2 bytes), then width, big-endian.
size_t FrameSizeAt(const std::vector<uint8_t>& f) {
    for (size_t i = 0; i + 9 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xC0) return i + 5;
    return 0;
}

TEST(JpegDecode, DamagedCutAndOversizedFilesFail) {
    const auto good = TwoBlocks(3, {1, 2, 3}, {4, 5, 6});
    std::vector<uint8_t> huge = good;
    const size_t at = FrameSizeAt(huge);
    ASSERT_NE(at, 0u);
    huge[at] = 0x4E, huge[at + 1] = 0x20;  // 20000 rows
    // The scan cut short by the end-of-image marker: libjpeg would fill the rest with nothing.
    std::vector<uint8_t> ramp(64 * 64);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 13);
    std::vector<uint8_t> ended = MakeJpeg(64, 64, 1, ramp);
    size_t scan = 0;
    while (scan + 1 < ended.size() && !(ended[scan] == 0xFF && ended[scan + 1] == 0xDA)) ++scan;
    ASSERT_LT(scan + 40, ended.size());
    ended.resize(scan + 30);  // the scan header and a few bytes of its data
    ended.push_back(0xFF);
    ended.push_back(0xD9);
    std::vector<uint8_t> garbage = good;
    for (size_t i = 20; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"cut inside the scan", std::vector<uint8_t>(good.begin(), good.end() - 40)},
        {"scan ended by the end marker", ended},
        {"damaged after the start", garbage},
        {"taller than the largest side", huge},
        {"empty", {}},
        {"a PNG", MakeRgbaPng(2, 2, [](int, int) { return 0xFFFFFFFFu; })},
    };
    for (const auto& c : cases) {
        DecodedImage d;
        EXPECT_FALSE(JPEG_Decode(c.bytes.data(), c.bytes.size(), &d)) << c.name;
        EXPECT_TRUE(d.pixels.empty()) << c.name;
        EXPECT_EQ(d.width, -1) << c.name;
    }
}

const std::vector<GifColorType> kMap = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0}, {0, 0, 255},
                                        {255, 255, 0}, {9, 8, 7},     {1, 2, 3},   {200, 100, 50}};

TEST(GifDecode, TransparentIndexAndMaps) {
    GifShape s;
    s.globalMap = kMap;
    s.transparent = 5;
    s.raster = {0, 1, 2, 3, 4, 5, 6, 7, 5, 5, 1, 1, 2, 2, 3, 5};
    auto file = MakeGif(s);
    DecodedImage d;
    ASSERT_TRUE(GIF_Decode(file.data(), file.size(), &d));
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 4);
    EXPECT_EQ(d.pixels[1], 0xFFFF0000u);
    EXPECT_EQ(d.pixels[7], 0xFFC86432u);
    // Index 5 keeps its colour (9, 8, 7) with alpha 0, wherever it stands.
    for (size_t i : {5u, 8u, 9u, 15u}) EXPECT_EQ(d.pixels[i], 0x00090807u) << i;

    // A local map alone colours the image; no global map is needed.
    GifShape local;
    local.localMap = {{10, 20, 30}, {40, 50, 60}};
    local.raster = std::vector<uint8_t>(16, 1);
    local.raster[0] = 0;
    file = MakeGif(local);
    ASSERT_TRUE(GIF_Decode(file.data(), file.size(), &d));
    EXPECT_EQ(d.pixels[0], 0xFF0A141Eu);
    EXPECT_EQ(d.pixels[15], 0xFF28323Cu);
}

TEST(GifDecode, AnImageSmallerThanTheScreenSitsAtItsOffsetOnClearedPixels) {
    GifShape s;
    s.globalMap = kMap;
    s.screenWidth = 5;
    s.screenHeight = 4;
    s.left = 3, s.top = 1, s.width = 2, s.height = 2;
    s.raster = {1, 2, 3, 4};
    const auto file = MakeGif(s);
    DecodedImage d;
    ASSERT_TRUE(GIF_Decode(file.data(), file.size(), &d));
    ASSERT_EQ(d.pixels.size(), 20u);
    EXPECT_EQ(d.pixels[0], 0u);
    EXPECT_EQ(d.pixels[5 + 3], 0xFFFF0000u);
    EXPECT_EQ(d.pixels[5 + 4], 0xFF00FF00u);
    EXPECT_EQ(d.pixels[10 + 3], 0xFF0000FFu);
    EXPECT_EQ(d.pixels[10 + 4], 0xFFFFFF00u);
    EXPECT_EQ(d.pixels[15 + 4], 0u);
}

TEST(GifDecode, InterlacedRowsLandInPlace) {
    GifShape s;
    s.globalMap = kMap;
    s.screenWidth = 1, s.screenHeight = 9, s.width = 1, s.height = 9;
    s.interlaced = true;
    s.raster = {0, 1, 2, 3, 4, 5, 6, 7, 1};
    const auto file = MakeGif(s);
    DecodedImage d;
    ASSERT_TRUE(GIF_Decode(file.data(), file.size(), &d));
    for (int y = 0; y < 9; ++y) {
        const GifColorType& c = kMap[s.raster[size_t(y)]];
        EXPECT_EQ(d.pixels[size_t(y)], 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue) << y;
    }
}

// A file whose image codes indices past its colour table (coded with 8-bit
// codes, a table of 2 or 4 entries): those pixels stay cleared, the others
// take their colours; nothing is read beyond the table.
TEST(GifDecode, IndicesPastTheColourTableStayCleared) {
    for (int cut : {2, 4}) {
        SCOPED_TRACE(cut);
        GifShape s;
        s.globalMap.assign(256, GifColorType{7, 7, 7});
        s.globalMap[0] = {10, 20, 30};
        s.globalMap[1] = {40, 50, 60};
        s.globalMapCut = cut;
        s.raster = {0, 1, 200, 255, 1, 0, 2, 4, 3, 128, 1, 0, 0, 1, 254, 5};
        const auto file = MakeGif(s);
        ASSERT_EQ(file[10] & 7, cut == 2 ? 0 : 1) << "the table was cut";
        DecodedImage d;
        ASSERT_TRUE(GIF_Decode(file.data(), file.size(), &d));
        ASSERT_EQ(d.pixels.size(), 16u);
        for (size_t i = 0; i < 16; ++i) {
            const int index = s.raster[i];
            const uint32_t want = index == 0 ? 0xFF0A141Eu : index == 1 ? 0xFF28323Cu : index < cut ? 0xFF070707u : 0u;
            EXPECT_EQ(d.pixels[i], want) << "pixel " << i << ", index " << index;
        }
    }
}

TEST(GifDecode, DamagedCutAndOversizedFilesFail) {
    GifShape s;
    s.globalMap = kMap;
    s.raster = std::vector<uint8_t>(16, 3);
    const auto good = MakeGif(s);
    GifShape bare = s;
    bare.globalMap.clear();
    std::vector<uint8_t> wide = good;
    wide[6] = 0x20, wide[7] = 0x4E;  // a screen 20000 wide
    // Header, screen and trailer: no image at all.
    std::vector<uint8_t> empty(good.begin(), good.begin() + 13 + 3 * 8);
    empty.push_back(0x3B);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut inside the image", std::vector<uint8_t>(good.begin(), good.end() - 6)},
        {"cut inside the screen", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
        {"no colour map", MakeGif(bare)},
        {"wider than the largest side", wide},
        {"no image", empty},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        DecodedImage d;
        EXPECT_FALSE(GIF_Decode(c.bytes.data(), c.bytes.size(), &d)) << c.name;
        EXPECT_TRUE(d.pixels.empty()) << c.name;
        EXPECT_EQ(d.height, -1) << c.name;
    }
}

// A screen of 16384 x 16384 around a 1 x 1 image, from a file of a few
// dozen bytes, is refused before room is made for it; a screen of up to 2^20
// pixels, or one the file's size could fill, still decodes around its image.
TEST(GifDecode, AScreenFarLargerThanTheFileCouldFillIsRefusedBeforeRoomIsMade) {
    GifShape tiny;
    tiny.globalMap = kMap;
    tiny.width = tiny.height = 1;
    tiny.raster = {1};
    struct Case {
        const char* name;
        int screen;
        int image;  // side of the image at the screen's corner
        bool decodes;
    };
    const Case cases[] = {
        {"a gigabyte's screen around one pixel", 16384, 1, false},
        {"just past 2^20 pixels around one pixel", 1025, 1, false},
        {"2^20 pixels around one pixel", 1024, 1, true},
        {"a screen the file's size could fill", 2048, 64, true},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        GifShape s = tiny;
        s.screenWidth = s.screenHeight = c.screen;
        s.width = s.height = c.image;
        s.raster.resize(size_t(c.image) * size_t(c.image));
        for (uint8_t& index : s.raster) index = uint8_t(1 + rng() % 7);
        const auto file = MakeGif(s);
        DecodedImage d;
        bool ok = false;
        const size_t largest = LargestAllocationOf([&] { ok = GIF_Decode(file.data(), file.size(), &d); });
        EXPECT_EQ(ok, c.decodes) << c.name << " (" << file.size() << " bytes)";
        if (!c.decodes) {
            EXPECT_LT(largest, size_t(1) << 22) << c.name;
            continue;
        }
        ASSERT_EQ(d.pixels.size(), size_t(c.screen) * size_t(c.screen)) << c.name;
        const GifColorType& first = kMap[s.raster[0]];
        EXPECT_EQ(d.pixels[0], 0xFF000000u | uint32_t(first.Red) << 16 | uint32_t(first.Green) << 8 | first.Blue);
        EXPECT_EQ(d.pixels.back(), 0u) << c.name;
    }
}

// The process's peak of mapped memory, in bytes. libjpeg takes its memory
// from malloc, past any hook of ours, and touches only what data fills: the
// mapping is what shows. Each test runs in a process of its own, so the peak
// before a decode is low.
size_t PeakMappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmPeak:", 0) == 0) return size_t(std::stoull(line.substr(7))) * 1024;
    }
    return 0;
}

// A progressive file keeps every coefficient of the image from its start:
// one whose header claims 8192 x 8192 over the data of 16 x 16 is refused
// before libjpeg takes that memory (128 MiB); a true progressive file decodes.
TEST(JpegDecode, AProgressiveHeaderClaimingMoreBlocksThanItsDataIsRefused) {
    std::vector<uint8_t> ramp(size_t(16) * 16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
    const std::vector<uint8_t> good = MakeJpeg(16, 16, 1, ramp, true);
    DecodedImage d;
    ASSERT_TRUE(JPEG_Decode(good.data(), good.size(), &d));
    EXPECT_EQ(d.pixels.size(), 256u);
    std::vector<uint8_t> huge = good;
    size_t at = 0;
    while (at + 9 < huge.size() && !(huge[at] == 0xFF && huge[at + 1] == 0xC2)) ++at;
    ASSERT_LT(at + 9, huge.size()) << "a progressive frame header";
    huge[at + 5] = 0x20, huge[at + 6] = 0x00;  // 8192 rows
    huge[at + 7] = 0x20, huge[at + 8] = 0x00;  // of 8192 columns
    const size_t before = PeakMappedBytes();
    EXPECT_FALSE(JPEG_Decode(huge.data(), huge.size(), &d));
    EXPECT_LT(PeakMappedBytes() - before, size_t(32) << 20) << "room taken for the claimed coefficients";
    EXPECT_TRUE(d.pixels.empty());
    EXPECT_EQ(d.width, -1);
}

TEST(PngDecodeRecord, ASizeQueryLeavesAnotherDecodesPixels) {
    const auto a = MakeRgbaPng(3, 2, [](int x, int y) { return 0xFF000000u | uint32_t(x + 3 * y); });
    const auto b = MakeRgbaPng(9, 9, [](int, int) { return 0xFFFFFFFFu; });
    DecodedImage first;
    ASSERT_TRUE(PNG_Decode(a.data(), a.size(), false, &first));
    int w = 0, h = 0;
    ASSERT_TRUE(PNG_GetSize(b.data(), b.size(), &w, &h, false));
    DecodedImage second;
    ASSERT_TRUE(PNG_Decode(b.data(), b.size(), false, &second));
    EXPECT_EQ(first.width, 3);
    EXPECT_EQ(first.pixels, (std::vector<uint32_t>{0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u}));
}

}  // namespace
}  // namespace qbtest
