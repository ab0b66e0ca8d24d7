// The 32-bit bitmap's passes and the JPEG and GIF decoders over images of a
// million pixels (1024 x 1024): each pass is linear in the pixels.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/image_decode.h"
#include "tools/image_files.h"

namespace {

// Times passes of CBitmap32 and the two decoders on square images of kSide a side. Field() draws
// the picture that the removal, resize and bounds benchmarks share, while the decoder benchmarks
// first encode a file of their own. Inputs are built before the timed loop. The passes that change
// a bitmap start from a new copy in each iteration, so their figures include that copy, and
// SetPixels then turns the iteration count into a pixel rate.
constexpr int kSide = 1024;

// A magenta field with white discs: background removal, bleeding and smoothing all have work.
CBitmap32 Field() {
    std::vector<uint32_t> px(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Offsets from the centre of a 64 x 64 tile run from -32 to 31, which gives 16 x 16
            // discs. A disc pixel has dx * dx + dy * dy below 400, a radius of 20: dx = 19 on the
            // centre row is white, dx = 20 is already magenta.
            const int dx = x % 64 - 32, dy = y % 64 - 32;
            px[size_t(y) * kSide + size_t(x)] = dx * dx + dy * dy < 400 ? 0xFFFFFFFFu : 0xFFFF00FFu;
        }
    // Locals die in reverse order, so the frame goes before its loader and the loader before the
    // pixels it was given.
    std::unique_ptr<BitmapLoader> l(BitmapLoader_Create(px.data(), kSide, kSide));
    std::unique_ptr<IBitmap> image(l->GetFrame(0));
    CBitmap32 b;
    b.InitFromIBitmap(image.get(), false, false);
    return b;
}

// The product starts from an int64_t and stays in 64 bits; in 32 bits it would overflow at 2048
// iterations.
void SetPixels(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide); }

void BM_RemoveBackgroundAndSmooth(benchmark::State& state) {
    const CBitmap32 field = Field();
    for (auto _ : state) {
        // Both passes work in place, so without a new copy the second iteration would get a
        // picture already cut out.
        CBitmap32 b = field;
        b.RemoveBackground();
        b.SmoothEdges();
        benchmark::DoNotOptimize(b.GetPixels());
    }
    SetPixels(state);
}
BENCHMARK(BM_RemoveBackgroundAndSmooth)->Unit(benchmark::kMillisecond);

void BM_Resize(benchmark::State& state) {
    const CBitmap32 field = Field();
    for (auto _ : state) {
        CBitmap32 b = field;
        b.Resize(kSide / 2 + 7, kSide + 3);
        benchmark::DoNotOptimize(b.GetPixels());
    }
    // The rate counts the 1,048,576 source pixels, not the 519 x 1027 = 533,013 of the result.
    SetPixels(state);
}
BENCHMARK(BM_Resize)->Unit(benchmark::kMillisecond);

void BM_Gradient(benchmark::State& state) {
    const int kind = int(state.range(0));
    for (auto _ : state) {
        CBitmap32 b;
        b.InitGradient(kSide, kSide, 0x0000FF, 0xFF0000, kind);
        benchmark::DoNotOptimize(b.GetPixels());
    }
    SetPixels(state);
}
BENCHMARK(BM_Gradient)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_OpaqueBounds(benchmark::State& state) {
    CBitmap32 b = Field();
    // Done once, outside the timing, so that the search meets removed background as well as discs.
    b.RemoveBackground();
    for (auto _ : state) benchmark::DoNotOptimize(b.GetOpaqueBounds());
    SetPixels(state);
}
BENCHMARK(BM_OpaqueBounds)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
    std::vector<uint8_t> samples(size_t(kSide) * kSide * 3);
    // i / 3 is the pixel's index, so its three samples are equal and the picture is grey. The ramp
    // restarts every 251 pixels, and as 1024 % 251 is 20, each row starts 20 levels further on
    // than the row above.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i / 3 % 251);
    const std::vector<uint8_t> file = qbw::MakeJpeg(kSide, kSide, 3, samples);
    for (auto _ : state) {
        DecodedImage d;
        JPEG_Decode(file.data(), file.size(), &d);
        benchmark::DoNotOptimize(d.pixels.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodeGif(benchmark::State& state) {
    qbw::GifShape s;
    s.screenWidth = s.width = kSide;
    s.screenHeight = s.height = kSide;
    for (int i = 0; i < 256; ++i) s.globalMap.push_back({GifByteType(i), GifByteType(255 - i), GifByteType(i / 2)});
    s.raster.resize(size_t(kSide) * kSide);
    // Diagonal bands from row plus column: the last pixel gives (1023 + 1023) / 8 = 255, so the
    // index just fits a byte and stays inside the 256-entry map.
    for (size_t i = 0; i < s.raster.size(); ++i) s.raster[i] = uint8_t((i / kSide + i % kSide) / 8);
    const std::vector<uint8_t> file = qbw::MakeGif(s);
    for (auto _ : state) {
        DecodedImage d;
        GIF_Decode(file.data(), file.size(), &d);
        benchmark::DoNotOptimize(d.pixels.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMillisecond);

}  // namespace
