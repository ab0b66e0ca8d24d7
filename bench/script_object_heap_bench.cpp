// A frame that builds a large heap of script objects and keeps all of it:
// n objects {x: i, next: the one made before} in one room's creation code,
// each still reachable when the next is made, so that every collection the
// frame runs finds them all alive. A writer-made game per n, run headless
// by quorrabel, times its own loop with get_timer. The figures are the cost
// of one object (the loop's time over n), the process's processor time over
// n (its start included: a figure that a loaded machine disturbs less) and
// its peak resident memory, medians of five runs; the summary gives the
// cost at the largest heap over that at the smallest beside its goal. With QB_BENCH_CPU=n the game runs on processor
// n alone (written_games.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "written_games.h"

namespace {

using written_games::After;
using written_games::Folder;
using written_games::ReadFile;
using written_games::Run;

// The cost at the largest heap over that at the smallest may be at most this.
constexpr double kCostGoal = 1.25;

std::string HeapGame(int64_t n) {
    const std::string count = std::to_string(n);
    const std::string work = R"(
        push.d 0
        pop.v.d local.#100001
        push.d 0
        pop.v.d local.#100000
    build:
        push.l.v #100001
        push.s "next"
        conv.s.v
        push.l.v #100000
        push.s "x"
        conv.s.v
        call.i @@NewObject@@ 4
        pop.v.v local.#100001
        push.l.v #100000
        push.i 1
        add.i.v
        pop.v.v local.#100000
        push.l.v #100000
        push.i )" + count + R"(
        set.i.v 256
        bt build
        push.l.v #100001
        push.v -9.x
    )";
    return written_games::WriteGame("heap_" + count, written_games::Timed(work), written_games::kTimedLocals, "", "",
                                    0x8000);
}

// Nanoseconds an object, by heap size, a figure a repetition, for the summary.
std::map<int64_t, std::vector<double>>& Costs() {
    static std::map<int64_t, std::vector<double>> costs;
    return costs;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ScriptObject_LiveHeap(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string game = HeapGame(n);
    const std::string output = Folder() + "/out.log";
    const std::string gameLog = Folder() + "/heap.log";
    rusage usage{};
    double seconds = 0;
    for (auto _ : state) {
        std::remove(gameLog.c_str());
        const int code = Run({QB_QUORRABEL_EXE, "-headless", "-noaudio", "-output", gameLog, "-game", game}, output,
                             std::chrono::seconds(600), &usage);
        const std::string out = ReadFile(gameLog);
        const std::string time = After(out, "time ");
        if (code != 0 || time.empty() || out.find("\n" + std::to_string(n - 1) + "\n") == std::string::npos) {
            state.SkipWithError(("exit " + std::to_string(code) + ", output: " + out.substr(0, 400)).c_str());
            return;
        }
        seconds = std::atof(time.c_str()) / 1e6;
        state.SetIterationTime(seconds);
    }
    const double cost = seconds * 1e9 / double(n);
    const auto microseconds = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
    state.counters["ns_per_object"] = cost;
    state.counters["cpu_ns_per_object"] = (microseconds(usage.ru_utime) + microseconds(usage.ru_stime)) * 1e3 / double(n);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    Costs()[n].push_back(cost);
}
BENCHMARK(BM_ScriptObject_LiveHeap)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

[[maybe_unused]] const bool summarised = [] {
    Costs();
    std::atexit([] {
        if (Costs().size() < 2) return;
        const double ratio = Median(Costs().rbegin()->second) / Median(Costs().begin()->second);
        std::printf("\ncost an object at %lld live objects over that at %lld (medians): %.2fx  (<= %.2fx) %s\n",
                    static_cast<long long>(Costs().rbegin()->first), static_cast<long long>(Costs().begin()->first),
                    ratio, kCostGoal, ratio <= kCostGoal ? "met" : "NOT MET");
    });
    return true;
}();

}  // namespace
