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
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace {

// A folder of this run's games, removed at exit.
std::string Folder() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/qb_vm_process_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) {
            std::fprintf(stderr, "cannot make a folder for the games\n");
            std::exit(2);
        }
        dir = made;
        std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text, uint16_t locals) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    if (!a.ok) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), a.error.c_str());
        std::exit(2);
    }
    return qbw::AddAssembledCode(g, name, a, locals);
}

// A game of one room whose creation code is the text; the script, when
// given, is scr_0.
std::string WriteGame(const std::string& name, const std::string& creation, uint16_t locals,
                      const std::string& script = "") {
    qbw::GameData g;
    if (!script.empty()) g.scripts.push_back({false, "scr_fib", AddCode(g, "qbl_Script_scr_fib", script, 0)});
    const int r = g.AddRoom("room_main");
    g.rooms[size_t(r)].creationCode = AddCode(g, "qbl_RoomCC_room_main_0_Create", creation, locals);
    const std::string path = Folder() + "/" + name + ".win";
    if (!qbw::WriteGameDataFile(g, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    return path;
}

// Runs quorrabel on the game; its exit code (-1 when it did not run).
int RunGame(const std::string& game, const std::string& output) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        if (chdir(Folder().c_str()) != 0) _exit(127);
        std::vector<std::string> args = {QB_QUORRABEL_EXE, "-headless", "-output", output, "-game", game};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
