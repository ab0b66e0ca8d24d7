// Script workloads as games meet them: each is a writer-made data file whose
// room creation code (assembled bytecode) times its own work with get_timer
// and prints that time and its result; quorrabel runs it headless and
// without audio (no mixer thread beside the work on its processor). When
// lua5.4 is installed, the same work in Lua runs right after it, timing its
// own work with os.clock and printing the same result.
//
// A processor's speed differs from its neighbours' (by up to 1.8x for an
// interpreter on this machine's virtual processors), so a ratio holds only
// when both sides run on the same one: each repetition runs the pair pinned
// to one processor (taskset -c N on both), one repetition for each processor
// this process may run on (run the bench under taskset to choose them). The
// aggregates give the median, the minimum and the maximum across processors.
//
// Counters, each repetition (one processor):
//   work_ms, lua_work_ms        each side's time around its work alone (the
//                               game's get_timer, wall time; Lua's os.clock,
//                               CPU time: the same on a quiet machine)
//   ratio                       work_ms / lua_work_ms
//   process_ms, lua_process_ms  each whole process, start-up included (wall)
//   process_ratio               process_ms / lua_process_ms
//   cpu                         the processor
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vm_programs.h"
#include "written_games.h"

namespace {

using written_games::Folder;
using written_games::ReadFile;

// The game: `setup` runs first, untimed; then `work`, timed.
std::string WriteGame(const std::string& name, const std::string& work, const std::string& script = "",
                      const std::string& setup = "") {
    return written_games::WriteGame(name, setup + written_games::Timed(work), written_games::kTimedLocals, script);
}

// The Lua side: `setup` untimed, then `work` timed with os.clock; prints
// "time <microseconds>" and then `result`.
std::string LuaTimed(const std::string& setup, const std::string& work, const std::string& result) {
    return setup + "local clock = os.clock\nlocal start = clock()\n" + work +
           "local took = clock() - start\nprint(string.format('time %d', math.floor(took * 1e6)))\nprint(" + result +
           ")\n";
}

using written_games::After;
using written_games::HaveLua;
using written_games::Run;

struct Workload {
    std::string game;      // data file
    std::string expected;  // the line the game prints as its result
    std::string lua;       // the same work in Lua (LuaTimed), printing the same result; "" when none
};

// The processors this process may run on.
const std::vector<int>& Processors() {
    static const std::vector<int> cpus = [] {
        std::vector<int> v;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set)) v.push_back(c);
        return v;
    }();
    return cpus;
}

bool HaveTaskset() {
    static const bool have = Run({"taskset", "-V"}, "/dev/null") == 0;
    return have;
}

// The command, pinned to processor `cpu` when taskset is there.
std::vector<std::string> Pinned(int cpu, std::vector<std::string> command) {
    if (cpu < 0 || !HaveTaskset()) return command;
    command.insert(command.begin(), {"taskset", "-c", std::to_string(cpu)});
    return command;
}

// The time a run printed ("time <microseconds>"), in seconds; -1 when none.
double PrintedSeconds(const std::string& out) {
    const std::string time = After(out, "time ");
    return time.empty() ? -1 : std::atof(time.c_str()) / 1e6;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One repetition: the game, then Lua, both pinned to `cpu`.
void Measure(benchmark::State& state, const Workload& w, int cpu) {
    const std::string output = Folder() + "/out.log";
    const std::string gameLog = Folder() + "/game.log";
    double work = 0, process = 0, luaWork = 0, luaProcess = 0;
    for (auto _ : state) {
        std::remove(gameLog.c_str());
        const auto start = std::chrono::steady_clock::now();
        const int code =
            Run(Pinned(cpu, {QB_QUORRABEL_EXE, "-headless", "-noaudio", "-output", gameLog, "-game", w.game}), output);
        process = Seconds(start);
        const std::string out = ReadFile(gameLog);
        work = PrintedSeconds(out);
        if (code != 0 || work < 0 || out.find("\n" + w.expected + "\n") == std::string::npos) {
            state.SkipWithError(("exit " + std::to_string(code) + ", output: " + out.substr(0, 400)).c_str());
            return;
        }
        state.SetIterationTime(work);
        if (!w.lua.empty() && HaveLua()) {
            const std::string script = Folder() + "/work.lua";
            std::ofstream(script) << w.lua;
            const auto luaStart = std::chrono::steady_clock::now();
            const int luaCode = Run(Pinned(cpu, {"lua5.4", script}), output);
            luaProcess = Seconds(luaStart);
            const std::string luaOut = ReadFile(output);
            luaWork = PrintedSeconds(luaOut);
            if (luaCode != 0 || luaWork <= 0 || luaOut.find("\n" + w.expected + "\n") == std::string::npos) {
                state.SkipWithError(("lua: exit " + std::to_string(luaCode) + ", output: " + luaOut).c_str());
                return;
            }
        }
    }
    state.counters["work_ms"] = work * 1e3;
    state.counters["process_ms"] = process * 1e3;
    state.counters["cpu"] = cpu;
    if (luaWork > 0) {
        state.counters["lua_work_ms"] = luaWork * 1e3;
        state.counters["lua_process_ms"] = luaProcess * 1e3;
        state.counters["ratio"] = work / luaWork;
        state.counters["process_ratio"] = process / luaProcess;
    }
}

// One repetition for each processor, in turn (three on the one processor
// when there is only one: the aggregates need two).
void Register(const char* name, const Workload& (*make)()) {
    const std::vector<int>& cpus = Processors();
    auto next = std::make_shared<size_t>(0);
    benchmark::RegisterBenchmark(name, [make, next](benchmark::State& state) {
        const Workload& w = make();
        const std::vector<int>& cpus = Processors();
        const int cpu = cpus.empty() ? -1 : cpus[(*next)++ % cpus.size()];
        Measure(state, w, cpu);
    })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(cpus.size() >= 2 ? int(cpus.size()) : 3)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            double m = v.empty() ? 0 : v[0];
            for (double x : v) m = x < m ? x : m;
            return m;
        })
        ->ComputeStatistics("max", [](const std::vector<double>& v) {
            double m = v.empty() ? 0 : v[0];
            for (double x : v) m = x > m ? x : m;
            return m;
        })
        ->DisplayAggregatesOnly(true);
}

// Counts local 0 from 0 while below `limit`, running `body` each round.
std::string Loop(const std::string& tag, const std::string& limit, const std::string& body) {
    return "push.d 0\npop.v.d local.#100000\n" + tag + ":\n" + body + R"(
        push.l.v #100000
        push.i 1
        add.i.v
        pop.v.v local.#100000
        push.l.v #100000
        push.i )" + limit + "\nset.i.v 256\nbt " + tag + "\n";
}

const Workload& Fib() {
    static const Workload w{
        WriteGame("fib", "push.i 30\nconv.i.v\ncall.i scr_fib 1\n", vmbench::Fib("scr_fib")), "832040",
        LuaTimed("local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n",
                 "local r = fib(30)\n", "r")};
    return w;
}

const Workload& Counting() {
    static const Workload w{WriteGame("count", vmbench::CountingLoop("100000000") + "push.l.v #100000\n"), "50000000",
                            LuaTimed("", "local acc = 0.0\nfor i = 0, 100000000 - 1 do acc = acc + 0.5 end\n",
                                     "string.format('%d', acc)")};
    return w;
}

// t[i] = i * 0.5 for 10^6 i, then the sum (local 3 the array, 4 the sum).
const Workload& ArrayWrites() {
    static const Workload w{
        WriteGame("array", Loop("fill", "1000000", R"(
            push.l.v #100000
            push.d 0.5
            mul.d.v
            push.l.v #100000
            conv.v.i
            pop.v.v local.#100003[]
        )") + "push.d 0\npop.v.d local.#100004\n" +
                               Loop("sum", "1000000", R"(
            push.l.v #100004
            push.l.v #100000
            conv.v.i
            push.v local.#100003[]
            add.v.v
            pop.v.v local.#100004
        )") + "push.l.v #100004\n"),
        "249999750000",
        LuaTimed("", "local t = {}\nfor i = 0, 999999 do t[i] = i * 0.5 end\n"
                     "local s = 0\nfor i = 0, 999999 do s = s + t[i] end\n",
                 "string.format('%d', s)")};
    return w;
}

// "k" + string(i) on the stack.
const char* const kKey = "push.s \"k\"\nconv.s.v\npush.l.v #100000\ncall.i string 1\nadd.v.v\n";

// 10^6 ds_map_add of "k" + string(i) -> i, then 10^6 ds_map_find_value summed:
// each key is made twice, in the loops.
const Workload& MapAddFind() {
    static const Workload w{
        WriteGame("map", std::string("call.i ds_map_create 0\npop.v.v local.#100002\n") +
                             Loop("add", "1000000", std::string("push.l.v #100000\n") + kKey +
                                                        "push.l.v #100002\ncall.i ds_map_add 3\npopz.v\n") +
                             "push.d 0\npop.v.d local.#100001\n" +
                             Loop("find", "1000000", std::string("push.l.v #100001\n") + kKey +
                                                         "push.l.v #100002\ncall.i ds_map_find_value 2\n"
                                                         "add.v.v\npop.v.v local.#100001\n") +
                             "push.l.v #100001\n"),
        "499999500000",
        LuaTimed("", "local m = {}\nfor i = 0, 999999 do m['k' .. i] = i end\n"
                     "local s = 0\nfor i = 0, 999999 do s = s + m['k' .. i] end\n",
                 "s")};
    return w;
}

// keys[i] on the stack (local 3 the array of keys).
const char* const kMadeKey = "push.l.v #100000\nconv.v.i\npush.v local.#100003[]\n";

// The keys "k" + string(i) made once into an array, untimed; then 10^6
// ds_map_add of keys[i] -> i and 10^6 ds_map_find_value of keys[i] summed:
// the builtin calls and the map's own add and find.
const Workload& MapKeysMadeOnce() {
    static const Workload w{
        WriteGame("map_keys", std::string("call.i ds_map_create 0\npop.v.v local.#100002\n") +
                                  Loop("add", "1000000", std::string("push.l.v #100000\n") + kMadeKey +
                                                             "push.l.v #100002\ncall.i ds_map_add 3\npopz.v\n") +
                                  "push.d 0\npop.v.d local.#100001\n" +
                                  Loop("find", "1000000", std::string("push.l.v #100001\n") + kMadeKey +
                                                              "push.l.v #100002\ncall.i ds_map_find_value 2\n"
                                                              "add.v.v\npop.v.v local.#100001\n") +
                                  "push.l.v #100001\n",
                  "", Loop("keys", "1000000", std::string(kKey) + "push.l.v #100000\nconv.v.i\npop.v.v local.#100003[]\n")),
        "499999500000",
        LuaTimed("local keys = {}\nfor i = 0, 999999 do keys[i] = 'k' .. i end\n",
                 "local m = {}\nfor i = 0, 999999 do m[keys[i]] = i end\n"
                 "local s = 0\nfor i = 0, 999999 do s = s + m[keys[i]] end\n",
                 "s")};
    return w;
}

// s = s + abs(x) 10^6 times, x a local holding -0.5 (local 1 the sum, 2 x):
// a cheap builtin's call.
const Workload& AbsLoop() {
    static const Workload w{
        WriteGame("abs", "push.d 0\npop.v.d local.#100001\npush.d -0.5\npop.v.d local.#100002\n" +
                             Loop("abs", "1000000",
                                  "push.l.v #100001\npush.l.v #100002\ncall.i abs 1\nadd.v.v\npop.v.v local.#100001\n") +
                             "push.l.v #100001\n"),
        "500000",
        LuaTimed("local abs = math.abs\nlocal x = -0.5\n",
                 "local s = 0\nfor i = 0, 999999 do s = s + abs(x) end\n", "string.format('%d', s)")};
    return w;
}

// s = s + "x", n times, with s a local (1); the result is the length.
std::string Appends(const std::string& n) {
    return "push.s \"\"\nconv.s.v\npop.v.v local.#100001\n" +
           Loop("append", n, "push.l.v #100001\npush.s \"x\"\nadd.s.v\npop.v.v local.#100001\n") +
           "push.l.v #100001\ncall.i string_length 1\n";
}

const Workload& Appends1e5() {
    static const Workload w{WriteGame("append5", Appends("100000")), "100000",
                            LuaTimed("", "local s = ''\nfor i = 1, 100000 do s = s .. 'x' end\n", "#s")};
    return w;
}

// Lua's own appends are quadratic (a minute for 10^6): no peer here.
const Workload& Appends1e6() {
    static const Workload w{WriteGame("append6", Appends("1000000")), "1000000", ""};
    return w;
}

// 10^6 pieces of "ab" written to a growing buffer as text, then read back as
// one string; the result is its length. Lua joins a table.
const Workload& BufferJoin() {
    static const Workload w{
        WriteGame("join", std::string(R"(
            push.i 1
            conv.i.v
            push.i 1
            conv.i.v
            push.i 1024
            conv.i.v
            call.i buffer_create 3
            pop.v.v local.#100002
        )") + Loop("write", "1000000", R"(
            push.s "ab"
            conv.s.v
            push.i 13
            conv.i.v
            push.l.v #100002
            call.i buffer_write 3
            popz.v
        )") + R"(
            push.i 0
            conv.i.v
            push.i 1
            conv.i.v
            push.l.v #100002
            call.i buffer_write 3
            popz.v
            push.i 0
            conv.i.v
            push.i 0
            conv.i.v
            push.l.v #100002
            call.i buffer_seek 3
            popz.v
            push.i 11
            conv.i.v
            push.l.v #100002
            call.i buffer_read 2
            call.i string_length 1
        )"),
        "2000000",
        LuaTimed("", "local t = {}\nfor i = 1, 1000000 do t[i] = 'ab' end\nlocal s = table.concat(t)\n", "#s")};
    return w;
}

[[maybe_unused]] const bool registered = [] {
    Register("BM_Script_Fib30", Fib);
    Register("BM_Script_CountingLoop", Counting);
    Register("BM_Script_ArrayWritesSum", ArrayWrites);
    Register("BM_Script_MapAddFind", MapAddFind);
    Register("BM_Script_MapKeysMadeOnce", MapKeysMadeOnce);
    Register("BM_Script_AbsLoop", AbsLoop);
    Register("BM_Script_Appends1e5", Appends1e5);
    Register("BM_Script_Appends1e6", Appends1e6);
    Register("BM_Script_BufferJoin", BufferJoin);
    return true;
}();

}  // namespace
