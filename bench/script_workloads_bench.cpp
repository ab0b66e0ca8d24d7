// Script workloads as games meet them: each is a writer-made data file whose
// room creation code (assembled bytecode) times its own work with get_timer
// and prints that time and its result; quorrabel runs it headless. When
// lua5.4 is installed, the same work in Lua runs in the same minute (its wall
// time, start-up included) and the counters give its time and the ratio.
// Five repetitions: the aggregates give the median, the minimum and the maximum.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

std::string WriteGame(const std::string& name, const std::string& work, const std::string& script = "") {
    return written_games::WriteGame(name, written_games::Timed(work), written_games::kTimedLocals, script);
}

using written_games::After;
using written_games::HaveLua;
using written_games::Run;

struct Workload {
    std::string game;      // data file
    std::string expected;  // the line the game prints as its result
    std::string lua;       // the same work in Lua, printing the same result; "" when none
};

void Measure(benchmark::State& state, const Workload& w) {
    const std::string output = Folder() + "/out.log";
    const std::string gameLog = Folder() + "/game.log";
    double luaSeconds = 0, processSeconds = 0, insideSeconds = 0;
    int luaRuns = 0;
    for (auto _ : state) {
        std::remove(gameLog.c_str());
        const auto start = std::chrono::steady_clock::now();
        const int code = Run({QB_QUORRABEL_EXE, "-headless", "-output", gameLog, "-game", w.game}, output);
        processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string out = ReadFile(gameLog);
        const std::string time = After(out, "time ");
        if (code != 0 || time.empty() || out.find("\n" + w.expected + "\n") == std::string::npos) {
            state.SkipWithError(("exit " + std::to_string(code) + ", output: " + out.substr(0, 400)).c_str());
            return;
        }
        const double inside = std::atof(time.c_str()) / 1e6;
        insideSeconds += inside;
        state.SetIterationTime(inside);
        if (!w.lua.empty() && HaveLua()) {
            const std::string script = Folder() + "/work.lua";
            std::ofstream(script) << w.lua;
            const auto luaStart = std::chrono::steady_clock::now();
            const int luaCode = Run({"lua5.4", script}, output);
            luaSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - luaStart).count();
            const std::string luaOut = ReadFile(output);
            if (luaCode != 0 || luaOut.find(w.expected + "\n") == std::string::npos) {
                state.SkipWithError(("lua: exit " + std::to_string(luaCode) + ", output: " + luaOut).c_str());
                return;
            }
            ++luaRuns;
        }
    }
    const double runs = double(state.iterations());
    state.counters["process_ms"] = processSeconds * 1e3 / runs;
    if (luaRuns > 0) {
        state.counters["lua_ms"] = luaSeconds * 1e3 / luaRuns;
        // The runner's own time over Lua's, for this repetition.
        state.counters["ratio"] = (insideSeconds / runs) / (luaSeconds / luaRuns);
    }
}

// Each repetition runs the game and the peer once, back to back.
void Register(const char* name, const Workload& (*make)()) {
    benchmark::RegisterBenchmark(name, [make](benchmark::State& state) {
        const Workload& w = make();
        Measure(state, w);
    })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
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
        ->ReportAggregatesOnly(true);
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
        "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nprint(fib(30))\n"};
    return w;
}

const Workload& Counting() {
    static const Workload w{WriteGame("count", vmbench::CountingLoop("100000000") + "push.l.v #100000\n"), "50000000",
                            "local acc = 0.0\nfor i = 0, 100000000 - 1 do acc = acc + 0.5 end\n"
                            "print(string.format('%d', acc))\n"};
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
        "local t = {}\nfor i = 0, 999999 do t[i] = i * 0.5 end\n"
        "local s = 0\nfor i = 0, 999999 do s = s + t[i] end\nprint(string.format('%d', s))\n"};
    return w;
}

// "k" + string(i) on the stack.
const char* const kKey = "push.s \"k\"\nconv.s.v\npush.l.v #100000\ncall.i string 1\nadd.v.v\n";

// 10^6 ds_map_add of "k" + string(i) -> i, then 10^6 ds_map_find_value summed.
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
        "local m = {}\nfor i = 0, 999999 do m['k' .. i] = i end\n"
        "local s = 0\nfor i = 0, 999999 do s = s + m['k' .. i] end\nprint(s)\n"};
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
                            "local s = ''\nfor i = 1, 100000 do s = s .. 'x' end\nprint(#s)\n"};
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
        "local t = {}\nfor i = 1, 1000000 do t[i] = 'ab' end\nlocal s = table.concat(t)\nprint(#s)\n"};
    return w;
}

[[maybe_unused]] const bool registered = [] {
    Register("BM_Script_Fib30", Fib);
    Register("BM_Script_CountingLoop", Counting);
    Register("BM_Script_ArrayWritesSum", ArrayWrites);
    Register("BM_Script_MapAddFind", MapAddFind);
    Register("BM_Script_Appends1e5", Appends1e5);
    Register("BM_Script_Appends1e6", Appends1e6);
    Register("BM_Script_BufferJoin", BufferJoin);
    return true;
}();

}  // namespace
