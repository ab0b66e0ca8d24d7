// Script objects as games meet them, beside Lua 5.4 doing the same work in
// the same minute: property reads and writes, calls of a native method
// (Math.abs), of a script method and of one that writes a global, and
// object literals. Each workload is a
// writer-made data file with script objects on, whose room creation code
// (assembled bytecode) times its own work with get_timer and prints that
// time and its result; quorrabel runs it headless and without sound, whose
// device opens on a thread that would share the pinned processor with the
// timed loop. The Lua script times the
// same loop with os.clock around it and prints that time the same way, so
// neither side counts its start. The ratios (the runner's time over Lua's,
// the median of five) are printed at the end beside their goals. With
// QB_BENCH_CPU=n both sides run on processor n alone (written_games.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "written_games.h"

namespace {

using written_games::After;
using written_games::Folder;
using written_games::HaveLua;
using written_games::ReadFile;
using written_games::Run;

// A game whose room creation code runs `work` on the global object with
// script objects on; `script` (when given) is script 0, "scr_method".
std::string WriteGame(const std::string& name, const std::string& work, const std::string& script = "") {
    return written_games::WriteGame(name, written_games::Timed(work), written_games::kTimedLocals, script, "scr_method",
                                    0x8000);
}

struct Workload {
    std::string game;
    std::string expected;  // the line both print as their result
    std::string lua;       // made by Lua()
    double goal;           // the ratio to stay within
};

// A Lua script that runs `setup`, then `loop` timed by os.clock (printed
// as "time <microseconds>"), then prints the number `result` names.
std::string Lua(const std::string& setup, const std::string& loop, const std::string& result) {
    return setup + "local qb_start = os.clock()\n" + loop +
           "local qb_time = os.clock() - qb_start\n"
           "print(string.format('time %d', math.floor(qb_time * 1e6)))\n"
           "print(string.format('%d', " + result + "))\n";
}

// Each workload's ratios, one a repetition, for the summary.
std::map<std::string, std::vector<double>>& Ratios() {
    static std::map<std::string, std::vector<double>> r;
    return r;
}
std::map<std::string, double>& Goals() {
    static std::map<std::string, double> g;
    return g;
}

void Measure(benchmark::State& state, const std::string& name, const Workload& w) {
    const std::string output = Folder() + "/out.log";
    const std::string gameLog = Folder() + "/game.log";
    double inside = 0, lua = 0;
    for (auto _ : state) {
        std::remove(gameLog.c_str());
        const int code = Run({QB_QUORRABEL_EXE, "-headless", "-noaudio", "-output", gameLog, "-game", w.game}, output);
        const std::string out = ReadFile(gameLog);
        const std::string time = After(out, "time ");
        if (code != 0 || time.empty() || out.find("\n" + w.expected + "\n") == std::string::npos) {
            state.SkipWithError(("exit " + std::to_string(code) + ", output: " + out.substr(0, 400)).c_str());
            return;
        }
        inside = std::atof(time.c_str()) / 1e6;
        state.SetIterationTime(inside);
        if (!HaveLua()) continue;
        const std::string script = Folder() + "/work.lua";
        std::ofstream(script) << w.lua;
        const int luaCode = Run({"lua5.4", script}, output);
        const std::string luaOut = ReadFile(output);
        const std::string luaTime = After(luaOut, "time ");
        if (luaCode != 0 || luaTime.empty() || luaOut.find("\n" + w.expected + "\n") == std::string::npos) {
            state.SkipWithError(("lua: exit " + std::to_string(luaCode) + ", output: " + luaOut).c_str());
            return;
        }
        lua = std::atof(luaTime.c_str()) / 1e6;
    }
    if (lua > 0) {
        state.counters["lua_ms"] = lua * 1e3;
        state.counters["ratio"] = inside / lua;
        state.counters["goal"] = w.goal;
        Ratios()[name].push_back(inside / lua);
        Goals()[name] = w.goal;
    }
}

void Register(const char* name, const Workload& (*make)()) {
    benchmark::RegisterBenchmark(name, [name, make](benchmark::State& state) { Measure(state, name, make()); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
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

// A new plain object in local 1 with x = 0.
const char* const kNewObject = R"(
        call.i @@NewObject@@ 0
        pop.v.v local.#100001
        push.d 0
        conv.d.v
        push.l.v #100001
        pop.v.v -9.x
)";

// o.x = o.x + 1, 10^6 times.
const Workload& GetSet() {
    static const Workload w{WriteGame("getset", kNewObject + Loop("work", "1000000", R"(
            push.l.v #100001
            push.v -9.x
            push.d 1
            add.d.v
            push.l.v #100001
            pop.v.v -9.x
        )") + "push.l.v #100001\npush.v -9.x\n"),
                            "1000000",
                            Lua("local o = {x = 0}\n", "for i = 1, 1000000 do o.x = o.x + 1 end\n", "o.x"),
                            1.5};
    return w;
}

// s = s + Math.abs(-i), 10^6 times (local 2 the sum).
const Workload& NativeCalls() {
    static const Workload w{WriteGame("native", "push.d 0\npop.v.d local.#100002\n" + Loop("work", "1000000", R"(
            push.l.v #100000
            neg.v
            push.v -11.Math
            dup.v 0
            push.v -9.abs
            callv 1
            push.l.v #100002
            add.v.v
            pop.v.v local.#100002
        )") + "push.l.v #100002\n"),
                            "499999500000",
                            Lua("local s = 0\n", "for i = 0, 999999 do s = s + math.abs(-i) end\n", "s"),
                            2.0};
    return w;
}

// s = s + o.m(i), 10^6 times, with m the script function `method` (local 2
// the sum); `lua` is m in Lua.
Workload MethodCalls(const std::string& name, const std::string& method, const std::string& lua, double goal) {
    return Workload{WriteGame(name, kNewObject + std::string(R"(
            push.i 100000
            conv.i.v
            call.i @@script_ref@@ 1
            push.l.v #100001
            pop.v.v -9.m
            push.d 0
            pop.v.d local.#100002
        )") + Loop("work", "1000000", R"(
            push.l.v #100000
            push.l.v #100001
            dup.v 0
            push.v -9.m
            callv 1
            push.l.v #100002
            add.v.v
            pop.v.v local.#100002
        )") + "push.l.v #100002\n",
                              method),
                    "500000500000",
                    Lua("local o = {m = " + lua + "}\nlocal s = 0\n", "for i = 0, 999999 do s = s + o.m(i) end\n", "s"),
                    goal};
}

// m answers its argument + 1.
const Workload& ScriptCalls() {
    static const Workload w = MethodCalls("method", "push.b.v builtin.argument0\npush.i 1\nadd.i.v\nret.v\n",
                                          "function(a) return a + 1 end", 2.0);
    return w;
}

// m writes its argument + 1 to the game's first global (script 0 is the
// first code to name one) and answers it; in Lua, to a global.
const Workload& GlobalWritingCalls() {
    static const Workload w = MethodCalls(
        "global_method", "push.b.v builtin.argument0\npush.i 1\nadd.i.v\npop.v.v global.count\npush.v global.count\nret.v\n",
        "function(a) count = a + 1 return count end", 3.0);
    return w;
}

// o = {x: i}, 10^5 times; the last one's x.
const Workload& Literals() {
    static const Workload w{WriteGame("literal", Loop("work", "100000", R"(
            push.l.v #100000
            push.s "x"
            conv.s.v
            call.i @@NewObject@@ 2
            pop.v.v local.#100001
        )") + "push.l.v #100001\npush.v -9.x\n"),
                            "99999",
                            Lua("local o\n", "for i = 0, 99999 do o = {x = i} end\n", "o.x"), 3.0};
    return w;
}

[[maybe_unused]] const bool registered = [] {
    Register("BM_ScriptObject_GetSet", GetSet);
    Register("BM_ScriptObject_NativeCalls", NativeCalls);
    Register("BM_ScriptObject_ScriptCalls", ScriptCalls);
    Register("BM_ScriptObject_GlobalWritingCalls", GlobalWritingCalls);
    Register("BM_ScriptObject_Literals", Literals);
    // The summary once every benchmark has run (the tables made first, so
    // that they outlive it).
    Ratios();
    Goals();
    std::atexit([] {
        if (Ratios().empty()) return;
        std::printf("\nquorrabel / Lua 5.4 (median of the repetitions; goal in brackets)\n");
        for (auto& [name, ratios] : Ratios()) {
            std::sort(ratios.begin(), ratios.end());
            const double median = ratios[ratios.size() / 2];
            std::printf("  %-30s %7.2fx  (<= %.1fx) %s\n", name.c_str(), median, Goals()[name],
                        median <= Goals()[name] ? "met" : "NOT MET");
        }
    });
    return true;
}();

}  // namespace
