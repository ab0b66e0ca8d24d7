// The interpreter's goals, whole process: quorrabel runs a writer-made game
// whose room creation code (and script) is assembled bytecode, headless, and
// ends after that code. Wall clock from spawn to exit, start-up included;
// ns_per_instruction divides the whole time by the instructions the program
// executes (start-up included, so it flatters nothing).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vm_programs.h"
#include "written_games.h"

namespace {

using written_games::Folder;
using written_games::ReadFile;
using written_games::WriteGame;

// Runs quorrabel on the game; its exit code (-1 when it did not run).
int RunGame(const std::string& game, const std::string& output) {
    return written_games::Run({QB_QUORRABEL_EXE, "-headless", "-output", output, "-game", game}, "/dev/null");
}

void Measure(benchmark::State& state, const std::string& game, const std::string& expected, double instructions) {
    const std::string output = Folder() + "/out.log";
    std::remove(output.c_str());
    const int code = RunGame(game, output);
    const std::string out = ReadFile(output);
    if (code != 0 || out.find(expected) == std::string::npos) {
        state.SkipWithError(("exit " + std::to_string(code) + ", output: " + out).c_str());
        return;
    }
    for (auto _ : state) {
        if (RunGame(game, output) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    if (instructions > 0) {
        state.counters["ns_per_instruction"] = benchmark::Counter(
            double(state.iterations()) * instructions, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// Prints the value on top of the stack.
const char* const kShow = "call.i show_debug_message 1\npopz.v\n";

// The process with code that does nothing worth measuring: the start-up the
// others include. One run a repetition, so that the median of 30 is reported.
void BM_StartUp(benchmark::State& state) {
    static const std::string game = WriteGame("startup", std::string("push.s \"ready\"\nconv.s.v\n") + kShow, 0);
    Measure(state, game, "ready", 0);
}
BENCHMARK(BM_StartUp)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);


void BM_Fib30(benchmark::State& state) {
    static const std::string game =
        WriteGame("fib", std::string("push.i 30\nconv.i.v\ncall.i scr_fib 1\n") + kShow, 0, vmbench::Fib("scr_fib"));
    Measure(state, game, "832040", vmbench::FibInstructions(30));
}
BENCHMARK(BM_Fib30)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// acc += 0.5 for i from 0 to 10^8, both locals: 12 instructions a round.
void BM_CountingLoop(benchmark::State& state) {
    static const std::string game =
        WriteGame("count", vmbench::CountingLoop("100000000") + "push.l.v #100000\n" + kShow, 2);
    Measure(state, game, "50000000", vmbench::kCountingLoopRound * 1e8);
}
BENCHMARK(BM_CountingLoop)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A 10^6-element array filled and summed.
void BM_ArrayFillSum(benchmark::State& state) {
    static const std::string game = WriteGame("array", vmbench::ArrayFillSum() + "push.l.v #100004\n" + kShow, 5);
    Measure(state, game, "499500000", vmbench::kArrayFillSumInstructions);
}
BENCHMARK(BM_ArrayFillSum)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
