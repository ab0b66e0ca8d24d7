// Parsing an INI text of N keys in one section (ini_open_from_string's work):
// with both lists growing at the head in constant time the cost per key
// stays flat from 40,000 to 80,000 keys.
#include <benchmark/benchmark.h>

#include <string>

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

}  // namespace
