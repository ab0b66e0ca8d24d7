// Loading a writer-made data file of about 50 MB: the walk, the check of every
// chunk, the pre-scan and the main walk (the file is in memory, as mapped).
// Rates are by wall clock: a load that waits (page faults, the mapping) is
// slow for the player too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/mapped_file.h"
#include "runner/core/console.h"
#include "runner/core/variables.h"
#include "runner/data_file/data_file.h"
#include "runner/object/event_lists.h"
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
BENCHMARK(BM_LoadFiftyMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_LoadFiftyMegabytesOfRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 2 MB of looping occurrence chains: 40,000 variables whose chains all
// run round one instruction of a 1 MB CODE chunk, each claiming every
// instruction of it. The file must be refused at once.
void BM_RefuseLoopingChains(benchmark::State& state) {
    Console_SetHeadless(true);
    qbw::RegisterSampleBuiltins();
    constexpr int kInstructions = 1 << 17;
    constexpr int kVariables = 40000;
    qbw::GameData g;
    g.code.push_back({"qbl_Script_loop", qbw::ReferenceInstructions(kInstructions), 0, 0});
    g.instanceCount = kVariables;
    for (int i = 0; i < kVariables; ++i) {
        g.variables.push_back({"v" + std::to_string(i), -1, i, {{0, uint32_t(8 * i)}}});
    }
    std::vector<uint8_t> file = qbw::WriteGameData(g);
    // Every entry: all the instructions, starting at the first, which points at itself.
    size_t vari = 0;
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + (file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | size_t(file[at + 7]) << 24)) {
        if (std::memcmp(&file[at], "VARI", 4) == 0) vari = at + 8;
    }
    uint32_t first;
    std::memcpy(&first, &file[vari + 12 + 16], 4);
    const uint32_t keep = file[first + 7] & 0xF0u;
    std::memset(&file[first + 4], 0, 4);
    file[first + 7] = uint8_t(keep);
    for (int i = 0; i < kVariables; ++i) {
        const uint32_t count = kInstructions;
        std::memcpy(&file[vari + 12 + 20 * size_t(i) + 12], &count, 4);
        std::memcpy(&file[vari + 12 + 20 * size_t(i) + 16], &first, 4);
    }
    for (auto _ : state) {
        std::vector<uint8_t> copy = file;
        DataFileError error;
        if (DataFile_LoadFromMemory(copy.data(), copy.size(), &error)) state.SkipWithError("the file was not refused");
    }
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_RefuseLoopingChains)->Unit(benchmark::kMillisecond)->UseRealTime();

// Up to 200,000 objects in one parent chain, the deepest as long, with a step
// event at the root: the load checks every chain, then the event lists are built.
void BM_LoadDeepParentChain(benchmark::State& state) {
    Console_SetHeadless(true);
    const int objects = static_cast<int>(state.range(0));
    qbw::GameData g;
    for (int i = 0; i < objects; ++i) g.AddObject("obj_" + std::to_string(i), i - 1);
    g.AddEvent(0, 3, 0, "qbl_Object_obj_0_Step_0");
    const std::vector<uint8_t> file = qbw::WriteGameData(g);
    for (auto _ : state) {
        std::vector<uint8_t> copy = file;
        DataFileError error;
        if (!DataFile_LoadFromMemory(copy.data(), copy.size(), &error)) state.SkipWithError("load failed");
        Object_BuildEventLists();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_LoadDeepParentChain)->Arg(10000)->Arg(40000)->Arg(80000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Many objects without parents, with no events or with a step event each
// (second argument): the object table fills from 10,000 to 200,000 entries
// (past the indices it keeps in an array), so that a cost that grows with the
// table shows as a falling rate. Each load also frees the one before.
void BM_LoadObjects(benchmark::State& state) {
    Console_SetHeadless(true);
    const int objects = static_cast<int>(state.range(0));
    qbw::GameData g;
    for (int i = 0; i < objects; ++i) {
        const std::string name = "obj_" + std::to_string(i);
        g.AddObject(name);
        // The entry names are all new: no search of the names so far.
        if (state.range(1)) {
            g.codeNames.push_back(qbw::ObjectEntryName(name, "Step", 0));
            g.objects.back().events.push_back({3, 0, int32_t(g.codeNames.size() - 1)});
        }
    }
    const std::vector<uint8_t> file = qbw::WriteGameData(g);
    std::vector<uint8_t> copy = file;
    for (auto _ : state) {
        state.PauseTiming();
        copy = file;
        state.ResumeTiming();
        DataFileError error;
        if (!DataFile_LoadFromMemory(copy.data(), copy.size(), &error)) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_LoadObjects)
    ->ArgsProduct({{10000, 40000, 80000, 200000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The table of all variable names (old layout): 100,000 new names, then each found again.
void BM_VariableNames(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) names.push_back("name_" + std::to_string(i));
    for (auto _ : state) {
        Variable_ResetNames();
        for (const std::string& n : names) benchmark::DoNotOptimize(Variable_AddName(n.c_str()));
        for (const std::string& n : names) benchmark::DoNotOptimize(Variable_FindName(n.c_str()));
    }
    Variable_ResetNames();
}
BENCHMARK(BM_VariableNames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
