// load_csv's work after the file is read (line count, split, field count,
// grid fill) over range(0) bytes of ten-field lines with quoted commas and
// doubled quotes: the time per byte should stay flat as the text grows.
#include <benchmark/benchmark.h>

#include <string>

#include "runner/library/csv.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_table.h"

namespace {

std::string CsvText(size_t bytes) {
    const std::string line = "12,alpha,\"b,c\",\"say \"\"hi\"\"\",3.5,,x,yy,zzz,last\r\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

void BM_CsvToGrid(benchmark::State& state) {
    const std::string source = CsvText(size_t(state.range(0)));
    int64_t cells = 0;
    for (auto _ : state) {
        std::string text = source;
        const int64_t n = Csv_CountLines(text.c_str());
        const std::vector<char*> starts = Csv_SplitLines(text.data(), n);
        const int32_t width = Csv_CountFields(starts[0]);
        const int32_t grid = DsGrid_Create(width, int32_t(n));
        benchmark::DoNotOptimize(Csv_FillGrid(starts, int32_t(n), width, grid));
        cells = int64_t(width) * n;
        DS_Grids().Destroy(grid);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["cells"] = double(cells);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CsvToGrid)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
