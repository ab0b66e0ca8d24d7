// Parsing an INI text of N keys in one section (ini_open_from_string's work):
// with both lists growing at the head in constant time the cost per key
// stays flat from 40,000 to 80,000 keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/library/ini_file.h"

namespace {

std::string IniText(int keys) {
    std::string text = "[settings]\n";
    for (int i = 0; i < keys; ++i) text += "key" + std::to_string(i) + " = \"value " + std::to_string(i) + "\"\n";
    return text;
}

void BM_IniLoad(benchmark::State& state) {
    const int keys = int(state.range(0));
    const std::string text = IniText(keys);
    for (auto _ : state) {
        IniFile ini;
        ini.LoadFromText(text);
        benchmark::DoNotOptimize(ini.GetKey("settings", "key0"));
    }
    state.counters["per_key"] =
        benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IniLoad)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();

// N new keys written to one section (ini_write_string's work), then each read
// back: a write or a read looks the name up, so the cost per key stays flat
// from 10,000 to 100,000 keys.
void BM_IniWriteAndReadKeys(benchmark::State& state) {
    const int keys = int(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < keys; ++i) names.push_back("key" + std::to_string(i));
    for (auto _ : state) {
        IniFile ini;
        for (const std::string& name : names) ini.WriteString("settings", name.c_str(), "1");
        int found = 0;
        for (const std::string& name : names) found += ini.ReadInteger("settings", name, 0);
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_key"] =
        benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IniWriteAndReadKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A text of N sections of one key each, parsed, then every section's key read.
void BM_IniSections(benchmark::State& state) {
    const int sections = int(state.range(0));
    std::string text;
    std::vector<std::string> names;
    for (int i = 0; i < sections; ++i) {
        names.push_back("s" + std::to_string(i));
        text += "[" + names.back() + "]\nk=1\n";
    }
    for (auto _ : state) {
        IniFile ini;
        ini.LoadFromText(text);
        int found = 0;
        for (const std::string& name : names) found += ini.ReadInteger(name, "k", 0);
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_section"] =
        benchmark::Counter(sections, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IniSections)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
