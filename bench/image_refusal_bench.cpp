// PNG files whose compressed data cannot fill the 16384 x 16384 image their
// header claims, though deflate's ratio would allow it: an interlaced one of
// about a megabyte, its first pass valid and garbage after it, and a plain one
// whose data holds 16,000 of its 16,384 rows. Each fails once its data has
// been inflated (and thrown away), before room is made for the pixels. Then a
// valid 4096 x 4096 image, which is inflated twice: once to count, once to decode.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/png_fixture.h"
#include "runner/graphics/image_decode.h"

namespace {

// An 8-bit RGB file of side x side whose IDAT holds rows of filter 0 and
// zeros (a random byte in every `noise`), deflated, then `garbage` random bytes.
std::vector<uint8_t> File(uint32_t side, bool interlaced, uint64_t rows, uint64_t rowBytes, int flush, size_t garbage,
                          size_t noise) {
    std::mt19937 rng(1);
    z_stream z{};
    deflateInit(&z, 6);
    std::vector<uint8_t> data, row(rowBytes, 0), piece(1 << 16);
    for (uint64_t r = 0; r < rows; ++r) {
        for (size_t i = 1; i < row.size(); i += noise) row[i] = uint8_t(rng());
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        do {
            z.next_out = piece.data();
            z.avail_out = uInt(piece.size());
            deflate(&z, r + 1 == rows ? flush : Z_NO_FLUSH);
            data.insert(data.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    for (size_t i = 0; i < garbage; ++i) data.push_back(uint8_t(rng()));
    return qbtest::RgbPngOfData(side, side, interlaced, data);
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& file, bool succeeds) {
    state.counters["file_bytes"] = double(file.size());
    for (auto _ : state) {
        DecodedImage image;
        if (PNG_Decode(file.data(), file.size(), false, &image) != succeeds) state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

void BM_PngInterlacedGarbageAfterTheFirstPass(benchmark::State& state) {
    Decode(state, File(16384, true, 2048, 1 + 2048 * 3, Z_FULL_FLUSH, 1 << 20, 1 << 30), false);
}
BENCHMARK(BM_PngInterlacedGarbageAfterTheFirstPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PngPlainRowsShort(benchmark::State& state) {
    Decode(state, File(16384, false, 16000, 1 + 16384 * 3, Z_FINISH, 0, 2048), false);
}
BENCHMARK(BM_PngPlainRowsShort)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PngValid4096(benchmark::State& state) {
    Decode(state, File(4096, false, 4096, 1 + 4096 * 3, Z_FINISH, 0, 64), true);
}
BENCHMARK(BM_PngValid4096)->Unit(benchmark::kMillisecond);

}  // namespace
