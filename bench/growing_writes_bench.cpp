// Writes that grow: bytes written one at a time into a grow buffer, as
// file_bin_write_byte and the debugger's replies write them. The size stays
// the written end; the block under it grows by half again each time it is
// full, so the whole write costs a logarithmic number of copies.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runner/library/buffer.h"

namespace {

void BM_WriteBytesOneAtATime(benchmark::State& state) {
    const int32_t bytes = int32_t(state.range(0));
    for (auto _ : state) {
        Buffer_Standard buffer(0, BUFFER_GROW, 1);
        for (int32_t i = 0; i < bytes; ++i) {
            const uint8_t b = uint8_t(i);
            buffer.WriteBytes(&b, 1, 1);
        }
        if (buffer.m_size != bytes) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(buffer.m_pData);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_WriteBytesOneAtATime)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
