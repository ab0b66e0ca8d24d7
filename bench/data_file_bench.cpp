// Loading a writer-made data file of about 50 MB: the walk, the check of every
// chunk, the pre-scan and the main walk (the file is in memory, as mapped).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/mapped_file.h"
#include "runner/core/console.h"
#include "runner/data_file/data_file.h"
#include "tools/sample_games.h"

namespace {

void BM_LoadFiftyMegabytes(benchmark::State& state) {
    Console_SetHeadless(true);
    qbw::RegisterSampleBuiltins();
    qbw::SampleOptions opt;
    opt.rooms = 200;
    opt.objects = 50;
    opt.bytecode = true;
    opt.padBytes = 50u << 20;
    const std::vector<uint8_t> file = qbw::WriteGameData(qbw::SampleGame(opt));
    std::vector<uint8_t> copy = file;
    for (auto _ : state) {
        state.PauseTiming();
        copy = file;  // a fresh buffer each time: the loader fixes the file up in place
        state.ResumeTiming();
        DataFileError error;
        if (!DataFile_LoadFromMemory(copy.data(), copy.size(), &error)) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_LoadFiftyMegabytes)->Unit(benchmark::kMillisecond);

// About 50 MB of records rather than image bytes: 1.2 million placed instances
// in 4,000 rooms, every offset of them checked.
void BM_LoadFiftyMegabytesOfRecords(benchmark::State& state) {
    Console_SetHeadless(true);
    qbw::SampleOptions opt;
    opt.rooms = 4000;
    opt.objects = 300;
    const std::vector<uint8_t> file = qbw::WriteGameData(qbw::SampleGame(opt));
    const std::string path = "/tmp/qb_bench_data_file.win";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) state.SkipWithError("cannot write the file");
    if (f) std::fclose(f);
    for (auto _ : state) {
        MappedFile map;
        if (!map.MapPrivate(path)) state.SkipWithError("cannot map the file");
        DataFileError error;
        if (!DataFile_LoadFromMemory(map.data(), map.size(), &error)) state.SkipWithError("load failed");
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_LoadFiftyMegabytesOfRecords)->Unit(benchmark::kMillisecond);

}  // namespace
