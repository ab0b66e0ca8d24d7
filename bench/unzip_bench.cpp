// zip_unzip of an archive of 10,000 small entries into a new folder of the
// save area: each new file's case-blind lookup finds its folder's names
// already read, so the call reads the folder once, not once per file. The
// archive is made once by Python's zipfile.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/core/console.h"
#include "runner/library/load_save.h"
#include "runner/library/unzip.h"

namespace {

namespace fs = std::filesystem;

std::string g_root, g_save;
const std::string& Root() { return g_root; }
const std::string& Save() { return g_save; }

void BM_UnzipTenThousandNewFiles(benchmark::State& state) {
    const int entries = int(state.range(0));
    Console_SetHeadless(true);
    g_root = (fs::temp_directory_path() / "qb_unzip_bench").string() + "/";
    g_save = g_root + "save/";
    fs::remove_all(g_root);
    fs::create_directories(g_save);
    const std::string archive = g_root + "many.zip";
    const std::string make = "python3 -c \"import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                             "    for i in range(int(sys.argv[2])): z.writestr('f/e%05d.txt' % i, 'entry %d' % i)\" " +
                             archive + " " + std::to_string(entries);
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("python3 could not make the archive");
        return;
    }
    const LoadSaveFolderHooks saved = LoadSave_FolderHooks();
    LoadSave_FolderHooks() = {Root, Save, Root};
    int round = 0;
    for (auto _ : state) {
        const std::string folder = g_save + "out" + std::to_string(round++);
        if (Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, nullptr) != entries) state.SkipWithError("entries missing");
    }
    LoadSave_FolderHooks() = saved;
    fs::remove_all(g_root);
}
BENCHMARK(BM_UnzipTenThousandNewFiles)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
