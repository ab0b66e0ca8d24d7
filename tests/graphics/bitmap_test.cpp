// The bitmap classes: TBitmap's block and BMP streams, BitmapLoader, and the
// 32-bit bitmap's fills, gradients, background removal, smoothing, resizing
// and alpha, against values worked out from the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/library/stream.h"

namespace qbtest {
namespace {

TEST(TBitmapBlock, ScanLinesPitchesAndFormats) {
    std::unique_ptr<TBitmap> b(TBitmap_Create());
    b->SetPixelFormat(kBitmap32);
    b->SetWidth(3);
    b->SetHeight(2);
    EXPECT_EQ(b->BlockSize(), 0u);  // the setters make no block
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    uint8_t* first = b->GetScanLine(1, &row, &pitch);
    EXPECT_EQ(b->BlockSize(), 52u + 24u);
    EXPECT_EQ(pitch, 12);
    EXPECT_EQ(row - first, 12);
    b->SetPixelFormat(kBitmap1);
    b->SetWidth(10);
    EXPECT_EQ(b->Pitch(), 1);
    for (int bits : {32, 0, 2, 33}) EXPECT_EQ(Bitmap_FormatOfBits(bits), kBitmap32) << bits;
    EXPECT_EQ(Bitmap_FormatOfBits(24), kBitmap24);
}

TEST(TBitmapBlock, LoaderGivesOneFrameCopy) {
    const uint32_t px[2] = {0x11223344u, 0x55667788u};
    std::unique_ptr<BitmapLoader> l(BitmapLoader_Create(px, 2, 1));
    EXPECT_FALSE(l->IsMultiFrame());
    EXPECT_EQ(l->GetFrameCount(), 1);
    EXPECT_EQ(l->GetFrame(1), nullptr);
    std::unique_ptr<IBitmap> f(l->GetFrame(0));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetWidth(), 2);
    EXPECT_EQ(f->GetPixelFormat(), kBitmap32);
    uint32_t got[2];
    std::memcpy(got, f->GetScanLine(0, nullptr, nullptr), 8);
    EXPECT_EQ(got[0], px[0]);
    EXPECT_EQ(got[1], px[1]);
}

// A BMP file: "BM", then a 12-byte file header rest and the 40-byte information header.
std::vector<uint8_t> Bmp(int w, int h, int bits, const std::vector<uint8_t>& table, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> f = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    put32(0);
    put32(0);
    put32(uint32_t(14 + 40 + table.size()));
    put32(40);
    put32(uint32_t(w));
    put32(uint32_t(h));
    put16(1);
    put16(uint16_t(bits));
    for (int i = 0; i < 6; ++i) put32(0);
    f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

TEST(TBitmapBlock, EightBitStreamsBecomeTopDown32BitThroughTheColourTable) {
    std::vector<uint8_t> table(256 * 4, 0);
    table[200 * 4 + 0] = 0x30, table[200 * 4 + 1] = 0x20, table[200 * 4 + 2] = 0x10;  // blue, green, red
    table[7 * 4 + 2] = 0xFF;
    // Two rows of 2 pixels, padded to 4 bytes; the file's first row is the bottom.
    const auto file = Bmp(2, 2, 8, table, {7, 7, 0, 0, 200, 7, 0, 0});
    CStream s(int64_t(file.size()));
    s.WriteBuffer(file.data(), int64_t(file.size()));
    s.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(&s);
    ASSERT_EQ(b.GetPixelFormat(), kBitmap32);
    EXPECT_EQ(b.GetWidth(), 2);
    uint32_t px[4];
    std::memcpy(px, b.GetScanLine(0, nullptr, nullptr), 16);
    EXPECT_EQ(px[0], 0xFF102030u);  // top-left: index 200
    EXPECT_EQ(px[1], 0xFFFF0000u);
    EXPECT_EQ(px[2], 0xFFFF0000u);

    // Not "BM", or rows past the end: no image.
    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{'B', 'N', 0, 0}, Bmp(2, 9, 8, table, {7, 7, 0, 0})}) {
        CStream t(int64_t(bad.size()));
        t.WriteBuffer(bad.data(), int64_t(bad.size()));
        t.SetPosition(0);
        b.LoadFromStream(&t);
        EXPECT_EQ(b.BlockSize(), 0u);
    }
}

TEST(Bitmap32, FillsGradientsAndLerp) {
    CBitmap32 b;
    b.InitFilled(0, -3, 0x0000FF);  // red
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);
    b.InitFilled(16385, 2, 0);
    EXPECT_FALSE(b.IsValid());

    // Kind 0, width 4, black to white: t = 0, 0.25, 0.5, 0.75 -> 0, 64 (63.75), 128 (127.5 to even), 191 (191.25).
    b.InitGradient(4, 1, 0x000000, 0xFFFFFF, 0);
    EXPECT_EQ(b.At(0, 0), 0xFF000000u);
    EXPECT_EQ(b.At(1, 0), 0xFF404040u);
    EXPECT_EQ(b.At(2, 0), 0xFF808080u);
    EXPECT_EQ(b.At(3, 0), 0xFFBFBFBFu);
    // 0.5 between 1 and 2 is 1.5, which rounds to 2; between 2 and 3, 2.5 rounds to 2.
    EXPECT_EQ(Colour_Lerp(0x000201, 0x000302, 0.5), 0x000202u);
    // Kind 4, width 5: t = min(x, 4 - x) / 2.5 -> 0, 0.4, 0.8, 0.4, 0 of 0 .. 250 in red.
    b.InitGradient(5, 1, 0x000000, 0x0000FA, 4);
    EXPECT_EQ(b.At(1, 0), 0xFF640000u);
    EXPECT_EQ(b.At(2, 0), 0xFFC80000u);
    EXPECT_EQ(b.At(4, 0), 0xFF000000u);
    // Kind 3 on 4 x 4 from red (0xFF) to 0: k = 0 over the ellipse, k = 1 (t = 0.5) on the
    // inner 2 x 2 where (x - 2)^2 + (y - 2)^2 <= 1; the corners stay outside every ellipse.
    b.InitGradient(4, 4, 0x0000FF, 0x000000, 3);
    EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(b.At(1, 1), 0xFFFF0000u);  // (1 + 1) / 1 > 1 at k = 1
    EXPECT_EQ(b.At(2, 2), 0xFF800000u);  // 127.5 to even: 128
    EXPECT_EQ(b.At(1, 2), 0xFF800000u);
}

CBitmap32 FromPixels(int w, int h, const std::vector<uint32_t>& px) {
    std::unique_ptr<BitmapLoader> l(BitmapLoader_Create(px.data(), w, h));
    std::unique_ptr<IBitmap> image(l->GetFrame(0));
    CBitmap32 b;
    b.InitFromIBitmapAlpha(image.get(), false, false);
    return b;
}

TEST(Bitmap32, RemovedBackgroundBleedsAndSmoothedEdgesLoseAlpha) {
    constexpr uint32_t M = 0xFFFF00FFu, W = 0xFFFFFFFFu;
    // A 2 x 2 white square inside magenta, the bottom-left pixel magenta.
    const std::vector<uint32_t> px = {M, M, M, M, M, W, W, M, M, W, W, M, M, M, M, M};
    CBitmap32 b = FromPixels(4, 4, px);
    b.RemoveBackground();
    EXPECT_EQ(b.At(3, 3), 0x00FF00FFu);  // no visible neighbour: keeps its colour
    EXPECT_EQ(b.At(0, 1), 0x00FFFFFFu);  // took its right neighbour's white
    EXPECT_EQ(b.At(1, 0), 0x00FFFFFFu);  // took the white below
    EXPECT_EQ(b.At(1, 1), W);
    // The first visible of left, right, above, below gives the colour.
    CBitmap32 n = FromPixels(3, 2, {0xFFAA0000u, 0, 0xFF00BB00u, 0, 0xFF0000CCu, 0});
    n.BleedColours();
    EXPECT_EQ(n.At(1, 0), 0x00AA0000u);
    EXPECT_EQ(n.At(0, 1), 0x000000CCu);
    EXPECT_EQ(n.At(2, 1), 0x000000CCu);
    // 5 x 5 with a 3 x 3 opaque square: sides lose 3 x 32 (159), corners 5 x 32 (95), the centre nothing.
    std::vector<uint32_t> sq(25, 0);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) sq[size_t(y) * 5 + size_t(x)] = W;
    CBitmap32 s = FromPixels(5, 5, sq);
    s.SmoothEdges();
    EXPECT_EQ(s.At(2, 1) >> 24, 159u);
    EXPECT_EQ(s.At(1, 2) >> 24, 159u);
    EXPECT_EQ(s.At(1, 1) >> 24, 95u);
    EXPECT_EQ(s.At(3, 3) >> 24, 95u);
    EXPECT_EQ(s.At(2, 2) >> 24, 255u);
}

TEST(Bitmap32, ResizeBoundsAlphaAndSubRects) {
    std::vector<uint32_t> px(16);
    for (size_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | uint32_t(i);
    CBitmap32 b = FromPixels(4, 4, px);
    CBitmap32 half = b;
    half.Resize(2, 2);
    EXPECT_EQ(half.At(0, 0), px[0]);
    EXPECT_EQ(half.At(1, 0), px[2]);
    EXPECT_EQ(half.At(0, 1), px[8]);
    EXPECT_EQ(half.At(1, 1), px[10]);

    CBitmap32 sub;
    sub.InitSubRect(b, 1, 2, 3, 2);
    ASSERT_TRUE(sub.IsValid());
    EXPECT_EQ(sub.At(0, 0), px[9]);
    EXPECT_EQ(sub.At(2, 1), px[15]);
    sub.InitSubRect(b, 2, 0, 3, 1);
    EXPECT_FALSE(sub.IsValid());

    const CBitmap32 clear = FromPixels(10, 8, std::vector<uint32_t>(80, 0x00FFFFFFu));
    const BitmapBounds none = clear.GetOpaqueBounds();
    EXPECT_EQ((std::vector<int>{none.left, none.top, none.right, none.bottom}), (std::vector<int>{9, 7, 0, 0}));
    std::vector<uint32_t> dots(80, 0);
    dots[size_t(2) * 10 + 3] = 0x01000000u;
    dots[size_t(6) * 10 + 8] = 0xFF000000u;
    const BitmapBounds some = FromPixels(10, 8, dots).GetOpaqueBounds();
    EXPECT_EQ((std::vector<int>{some.left, some.top, some.right, some.bottom}), (std::vector<int>{3, 2, 8, 6}));

    // Alpha no higher than the other's brightness (30 + 60 + 91) / 3 = 60, over the common area.
    CBitmap32 a = FromPixels(3, 1, {0xFF112233u, 0x20112233u, 0xFF000000u});
    const CBitmap32 other = FromPixels(2, 1, {0xFF1E3C5Bu, 0xFF1E3C5Bu});
    a.SetAlphaFrom(&other);
    EXPECT_EQ(a.At(0, 0), 0x3C112233u);
    EXPECT_EQ(a.At(1, 0), 0x20112233u);
    EXPECT_EQ(a.At(2, 0), 0xFF000000u);
}

TEST(Bitmap32, ConversionsFromAndToIBitmap) {
    // 24 bits read as opaque, whatever the image; 32-bit images keep alpha only through the alpha form.
    std::unique_ptr<TBitmap> rgb(TBitmap_Create());
    rgb->SetPixelFormat(kBitmap24);
    rgb->SetWidth(2);
    rgb->SetHeight(1);
    uint8_t* row = rgb->GetScanLine(0, nullptr, nullptr);
    const uint8_t bytes[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    std::memcpy(row, bytes, 6);
    CBitmap32 b;
    b.InitFromIBitmap(rgb.get(), false, false);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.At(0, 0), 0xFF030201u);
    EXPECT_EQ(b.At(1, 0), 0xFF060504u);
    b.InitFromIBitmapAlpha(rgb.get(), false, false);
    EXPECT_FALSE(b.IsValid());
    b.InitFromIBitmap(nullptr, false, false);
    EXPECT_FALSE(b.IsValid());

    const CBitmap32 c = FromPixels(1, 1, {0x80112233u});
    std::unique_ptr<TBitmap> out(c.CreateIBitmap());
    ASSERT_TRUE(out);
    const uint8_t* p = out->GetScanLine(0, nullptr, nullptr);
    EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80}));  // red first
    CBitmap32 opaque;
    std::unique_ptr<BitmapLoader> l(BitmapLoader_Create(reinterpret_cast<const uint32_t*>("\x33\x22\x11\x80"), 1, 1));
    std::unique_ptr<IBitmap> img(l->GetFrame(0));
    opaque.InitFromIBitmap(img.get(), false, false);
    EXPECT_EQ(opaque.At(0, 0), 0xFF112233u);
    EXPECT_EQ(CBitmap32().CreateIBitmap(), nullptr);
}

}  // namespace
}  // namespace qbtest
