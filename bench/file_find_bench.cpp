// File search over a save area and a game folder that share half their
// names: listing, the attribute filter and the duplicate check, which must
// stay linear in the number of files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/library/file_folder_builtins.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
    std::string root, save, game;
    explicit Folders(int files) {
        root = (fs::temp_directory_path() / ("qb_find_bench_" + std::to_string(files))).string();
        save = root + "/save/";
        game = root + "/game/";
        fs::remove_all(root);
        fs::create_directories(save);
        fs::create_directories(game);
        for (int i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            // The save area holds the first half and the game folder the last
            // half and the middle, so a quarter of the names are in both.
            if (i < files / 2) std::fclose(std::fopen((save + name).c_str(), "wb"));
            if (i >= files / 4) std::fclose(std::fopen((game + name).c_str(), "wb"));
        }
    }
    ~Folders() { fs::remove_all(root); }
};

void BM_FileFindAll(benchmark::State& state) {
    const Folders folders(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> names;
        File_FindAll(&names, folders.save + "*.txt", folders.game + "*.txt", 0);
        benchmark::DoNotOptimize(names.data());
        if (names.size() != size_t(state.range(0))) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileFindAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
