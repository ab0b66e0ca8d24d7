// The game's own data file: loading it as the build wrote it (the walk, the
// checks, the pre-scan and the main walk), and writing it from its description.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/data_file/data_file.h"
#include "tools/game_description.h"
#include "tools/plomwick_game.h"

namespace {

void BM_LoadGameDataFile(benchmark::State& state) {
    Console_SetHeadless(true);
    std::ifstream in(QB_GAME_DATA_FILE, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy = file;  // the loader fixes the file up in place
        state.ResumeTiming();
        DataFileError error;
        if (!DataFile_LoadFromMemory(copy.data(), copy.size(), &error)) state.SkipWithError(error.Message().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_KB"] = static_cast<double>(file.size()) / 1024;
}
BENCHMARK(BM_LoadGameDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteGameDataFile(benchmark::State& state) {
    qbw::GameDescription desc;
    std::string error;
    if (!qbw::LoadGameDescription(QB_GAME_ASSETS, &desc, &error)) state.SkipWithError(error.c_str());
    qbw::BuildOptions opt;
    opt.shaderFolder = std::string(QB_GAME_ASSETS) + "/shaders";
    for (auto _ : state) {
        qbw::BuiltGame game;
        if (!qbw::BuildGame(desc, opt, &game, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(qbw::WriteGameData(game.data));
    }
}
BENCHMARK(BM_WriteGameDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
