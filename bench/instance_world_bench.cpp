// A world of instances as games meet it, beside the peer world of the same
// work in Lua (peer_world.h): a writer-made data file run by quorrabel
// headless, with the peer's arithmetic. Ten walls and 10,000 movers are
// instances; positions, speeds and the walls' bounds are instance variables
// (reals), the mover's peer id (100000 + k) one more. Each frame every
// mover's alarm[0] counts down and its alarm event turns its speed by 90
// degrees and re-arms it (20 + id mod 40); its step event moves it, bounces
// it off the 1280 x 720 room's edges and tests its 16 x 16 box against every
// wall (short-circuit tests, the wall read through its id); on any overlap
// it steps back and reverses. The walls and movers come from the peer's
// generator, called in its order. A controller times each frame from its
// begin step to its end step with get_timer; after 60 untimed and 300 timed
// frames it prints every timed frame and the checksum (x + y summed in
// creation order, six decimals) and the hits.
//
// Each repetition runs the game and then `lua5.4 cli.lua 10000 60 300` of
// the peer, back to back; the counters give both medians per frame and
// their ratio, and the two checksums must agree.
//
// QB_WORLD_GAME=<path> writes <path>.win and exits, for perf;
// QB_WORLD_FRAMES=<n> times n frames in place of 300 (the peer too).
// The runner's software renderer (no GPU here) rasterizes on the drawing
// thread (LP_NUM_THREADS=0 unless set): its worker threads, woken by every
// frame's draw, would otherwise run beside the next frame's timed stages
// on the shared cores (about a third more time per frame, in a wide spread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "peer_world.h"
#include "written_games.h"

namespace {

constexpr int kMovers = 10000, kWalls = 10, kWarmup = 60;
constexpr int kRoomWidth = 1280, kRoomHeight = 720, kBox = 16;
// What the peer prints for 10,000 movers and 300 frames: the check when it is absent.
constexpr const char* kChecksum300 = "9871507.270311";
constexpr const char* kHits300 = "7434";

int Frames() {
    static const int frames = std::getenv("QB_WORLD_FRAMES") ? std::atoi(std::getenv("QB_WORLD_FRAMES")) : 300;
    return frames > 0 ? frames : 300;
}

std::string N(long long v) { return std::to_string(v); }

// The code with each {name} of the list written as that local's operand.
std::string WithLocals(std::string code, const std::vector<std::string>& names) {
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string tag = "{" + names[k] + "}", slot = "#" + N(100000 + long(k));
        for (size_t at = code.find(tag); at != std::string::npos; at = code.find(tag, at)) code.replace(at, tag.size(), slot);
    }
    return code;
}

// local {r} = the peer's next number: s = s * 16807 mod 2147483647, s / 2147483647.
constexpr const char* kRandom = R"(
        push.v global.seed
        push.i 16807
        mul.i.v
        push.i 2147483647
        mod.i.v
        pop.v.v global.seed
        push.v global.seed
        push.i 2147483647
        div.i.v
        pop.v.v local.{r}
)";

// {i} = {i} + 1, then back to `label` while {i} < limit.
std::string CountTo(const std::string& label, int limit) {
    return "push.l.v {i}\npush.i 1\nadd.i.v\npop.v.v local.{i}\npush.l.v {i}\npush.i " + N(limit) +
           "\nset.i.v 256\nbt " + label + "\n";
}

// Jumps to `miss` unless the box ({left}, {top}) - ({right}, {bottom})
// overlaps wall {w}: the peer's four tests, short-circuit.
std::string OverlapOrMiss(const std::string& left, const std::string& top, const std::string& right,
                          const std::string& bottom, const std::string& miss) {
    const std::string tests[] = {left + "\npush.l.v {w}\nconv.v.i\npush.v stack.box_right\nset.v.v 256",
                                 right + "\npush.l.v {w}\nconv.v.i\npush.v stack.box_left\nset.v.v 1536",
                                 top + "\npush.l.v {w}\nconv.v.i\npush.v stack.box_bottom\nset.v.v 256",
                                 bottom + "\npush.l.v {w}\nconv.v.i\npush.v stack.box_top\nset.v.v 1536"};
    std::string s;
    for (const std::string& t : tests) s += t + "\nbf " + miss + "\n";
    return s;
}

// The walls (the peer's first twenty numbers), then the movers: each mover
// draws x and y, and only when its box is clear of every wall its two speeds.
std::string ControlCreate(int wall, int mover) {
    const std::string code = R"(
        push.i 12345
        conv.i.v
        pop.v.v global.seed
        push.i 0
        pop.v.i self.frame
        push.i 0
        pop.v.i local.{i}
    walls:)" + std::string(kRandom) + R"(
        push.i 80
        conv.i.v
        push.l.v {i}
        push.i 5
        mod.i.v
        push.i 240
        mul.i.v
        add.v.v
        push.l.v {r}
        push.i 40
        mul.i.v
        add.v.v
        pop.v.v local.{x})" + std::string(kRandom) + R"(
        push.i 120
        conv.i.v
        push.l.v {i}
        push.i 5
        div.i.v
        call.i floor 1
        push.i 360
        mul.i.v
        add.v.v
        push.l.v {r}
        push.i 40
        mul.i.v
        add.v.v
        pop.v.v local.{y}
        push.i )" + N(wall) + R"(
        conv.i.v
        push.i 0
        conv.i.v
        push.i 0
        conv.i.v
        call.i instance_create 3
        pop.v.v local.{w}
        push.l.v {w}
        conv.v.i
        pushenv wall_end
    wall_body:
        push.l.v {x}
        pop.v.v self.box_left
        push.l.v {y}
        pop.v.v self.box_top
        push.l.v {x}
        push.i 64
        add.i.v
        pop.v.v self.box_right
        push.l.v {y}
        push.i 24
        add.i.v
        pop.v.v self.box_bottom
    wall_end:
        popenv wall_body
        push.l.v {w}
        push.l.v {i}
        conv.v.i
        pop.v.v global.walls[]
)" + CountTo("walls", kWalls) + R"(
        push.i 0
        pop.v.i local.{k}
    movers:)" + std::string(kRandom) + R"(
        push.l.v {r}
        push.i )" + N(kRoomWidth - kBox) + R"(
        mul.i.v
        pop.v.v local.{x})" + std::string(kRandom) + R"(
        push.l.v {r}
        push.i )" + N(kRoomHeight - kBox) + R"(
        mul.i.v
        pop.v.v local.{y}
        push.i 1
        pop.v.i local.{free}
        push.i 0
        pop.v.i local.{i}
    clear:
        push.l.v {i}
        conv.v.i
        push.v global.walls[]
        pop.v.v local.{w}
)" + OverlapOrMiss("push.l.v {x}", "push.l.v {y}", "push.l.v {x}\npush.i 16\nadd.i.v", "push.l.v {y}\npush.i 16\nadd.i.v", "clear_next") + R"(
        push.i 0
        pop.v.i local.{free}
    clear_next:
)" + CountTo("clear", kWalls) + R"(
        push.l.v {free}
        conv.v.b
        bf movers_next
        push.l.v {k}
        push.i 1
        add.i.v
        pop.v.v local.{k})" + std::string(kRandom) + R"(
        push.l.v {r}
        push.d 0.5
        sub.d.v
        push.i 6
        mul.i.v
        pop.v.v local.{hs})" + std::string(kRandom) + R"(
        push.l.v {r}
        push.d 0.5
        sub.d.v
        push.i 6
        mul.i.v
        pop.v.v local.{vs}
        push.i )" + N(mover) + R"(
        conv.i.v
        push.i 0
        conv.i.v
        push.i 0
        conv.i.v
        call.i instance_create 3
        pop.v.v local.{w}
        push.l.v {w}
        conv.v.i
        pushenv mover_end
    mover_body:
        push.l.v {x}
        pop.v.v self.px
        push.l.v {y}
        pop.v.v self.py
        push.l.v {hs}
        pop.v.v self.hsp
        push.l.v {vs}
        pop.v.v self.vsp
        push.i 100000
        conv.i.v
        push.l.v {k}
        add.v.v
        pop.v.v self.pid
        push.i 0
        pop.v.i self.hits
        push.i 1
        conv.i.v
        push.l.v {k}
        push.i 60
        mod.i.v
        add.v.v
        push.i 0
        pop.v.v builtin.alarm[]
    mover_end:
        popenv mover_body
        push.l.v {w}
        push.l.v {k}
        push.i 1
        sub.i.v
        conv.v.i
        pop.v.v global.movers[]
    movers_next:
        push.l.v {k}
        push.i )" + N(kMovers) + R"(
        set.i.v 256
        bt movers
    )";
    return WithLocals(code, {"i", "r", "x", "y", "w", "k", "free", "hs", "vs"});
}

// (hspeed, vspeed) = (-vspeed, hspeed); alarm[0] = 20 + id mod 40.
std::string MoverAlarm() {
    return R"(
        push.v self.hsp
        pop.v.v local.#100000
        push.v self.vsp
        neg.v
        pop.v.v self.hsp
        push.l.v #100000
        pop.v.v self.vsp
        push.i 20
        conv.i.v
        push.v self.pid
        push.i 40
        mod.i.v
        add.v.v
        push.i 0
        pop.v.v builtin.alarm[]
    )";
}

// One axis of the motion: the new position, and on leaving the room the
// speed reversed (and kept) and the position taken again from the old one.
std::string MoveAxis(const std::string& axis, const std::string& old, const std::string& speed, const std::string& field, int size) {
    return "push.l.v {" + old + "}\npush.l.v {" + speed + "}\nadd.v.v\npop.v.v local.{" + axis + "}\npush.l.v {" + axis +
           "}\npush.i 0\nset.i.v 256\nbt " + axis + "_bounce\npush.l.v {" + axis + "}\npush.i " + N(kBox) +
           "\nadd.i.v\npush.i " + N(size) + "\nset.i.v 1536\nbf " + axis + "_inside\n" + axis + "_bounce:\npush.l.v {" +
           speed + "}\nneg.v\npop.v.v local.{" + speed + "}\npush.l.v {" + speed + "}\npop.v.v self." + field +
           "\npush.l.v {" + old + "}\npush.l.v {" + speed + "}\nadd.v.v\npop.v.v local.{" + axis + "}\n" + axis + "_inside:\n";
}

std::string MoverStep() {
    const std::string code = R"(
        push.v self.px
        pop.v.v local.{ox}
        push.v self.py
        pop.v.v local.{oy}
        push.v self.hsp
        pop.v.v local.{hs}
        push.v self.vsp
        pop.v.v local.{vs}
)" + MoveAxis("x", "ox", "hs", "hsp", kRoomWidth) + MoveAxis("y", "oy", "vs", "vsp", kRoomHeight) + R"(
        push.l.v {x}
        push.i )" + N(kBox) + R"(
        add.i.v
        pop.v.v local.{r}
        push.l.v {y}
        push.i )" + N(kBox) + R"(
        add.i.v
        pop.v.v local.{b}
        push.i 0
        pop.v.i local.{hit}
        push.i 0
        pop.v.i local.{i}
    walls:
        push.l.v {i}
        conv.v.i
        push.v global.walls[]
        pop.v.v local.{w}
)" + OverlapOrMiss("push.l.v {x}", "push.l.v {y}", "push.l.v {r}", "push.l.v {b}", "miss") + R"(
        push.i 1
        pop.v.i local.{hit}
    miss:
)" + CountTo("walls", kWalls) + R"(
        push.l.v {hit}
        conv.v.b
        bf moved
        push.v self.hsp
        neg.v
        pop.v.v self.hsp
        push.v self.vsp
        neg.v
        pop.v.v self.vsp
        push.l.v {ox}
        pop.v.v local.{x}
        push.l.v {oy}
        pop.v.v local.{y}
        push.v self.hits
        push.i 1
        add.i.v
        pop.v.v self.hits
    moved:
        push.l.v {x}
        pop.v.v self.px
        push.l.v {y}
        pop.v.v self.py
    )";
    return WithLocals(code, {"ox", "oy", "hs", "vs", "x", "y", "r", "b", "hit", "i", "w"});
}

std::string ControlBeginStep() { return "call.i get_timer 0\npop.v.v global.t0\n"; }

// After each frame its time; after the warm-up the frames' times are kept,
// and after the last one they are printed ("frame <microseconds>"), then
// "checksum <x + y summed, six decimals> hits <hits>", and the game ends.
std::string ControlEndStep() {
    const int last = kWarmup + Frames();
    const std::string code = R"(
        call.i get_timer 0
        push.v global.t0
        sub.v.v
        pop.v.v local.{dt}
        push.v self.frame
        push.i 1
        add.i.v
        pop.v.v self.frame
        push.v self.frame
        push.i )" + N(kWarmup) + R"(
        set.i.v 1536
        bf done
        push.l.v {dt}
        push.v self.frame
        push.i )" + N(kWarmup + 1) + R"(
        sub.i.v
        conv.v.i
        pop.v.v global.times[]
        push.v self.frame
        push.i )" + N(last) + R"(
        set.i.v 768
        bf done
        push.i 0
        pop.v.i local.{i}
    print:
        push.s "frame "
        conv.s.v
        push.l.v {i}
        conv.v.i
        push.v global.times[]
        call.i string 1
        add.v.v
        call.i show_debug_message 1
        popz.v
)" + CountTo("print", Frames()) + R"(
        push.d 0
        pop.v.d local.{sum}
        push.i 0
        pop.v.i local.{hits}
        push.i 0
        pop.v.i local.{i}
    sum:
        push.l.v {i}
        conv.v.i
        push.v global.movers[]
        pop.v.v local.{m}
        push.l.v {sum}
        push.l.v {m}
        conv.v.i
        push.v stack.px
        add.v.v
        push.l.v {m}
        conv.v.i
        push.v stack.py
        add.v.v
        pop.v.v local.{sum}
        push.l.v {hits}
        push.l.v {m}
        conv.v.i
        push.v stack.hits
        add.v.v
        pop.v.v local.{hits}
)" + CountTo("sum", kMovers) + R"(
        push.s "checksum "
        conv.s.v
        push.i 6
        conv.i.v
        push.i 0
        conv.i.v
        push.l.v {sum}
        call.i string_format 3
        add.v.v
        push.s " hits "
        conv.s.v
        add.v.v
        push.l.v {hits}
        call.i string 1
        add.v.v
        call.i show_debug_message 1
        popz.v
        call.i game_end 0
        popz.v
    done:
    )";
    return WithLocals(code, {"dt", "i", "sum", "hits", "m"});
}

std::string WriteGame(const std::string& path) {
    qbw::GameData g;
    const int wall = g.AddObject("obj_wall"), mover = g.AddObject("obj_mover"), control = g.AddObject("obj_control");
    auto event = [&](int object, int type, int number, const std::string& entry, const std::string& code, uint16_t locals) {
        const int32_t index = written_games::AddCode(g, entry, code, locals);
        g.objects[size_t(object)].events.push_back({type, number, index});
    };
    event(mover, qbw::kEvAlarm, 0, qbw::ObjectEntryName("obj_mover", "Alarm", 0), MoverAlarm(), 1);
    event(mover, qbw::kEvStep, 0, qbw::ObjectEntryName("obj_mover", "Step", 0), MoverStep(), 11);
    event(control, qbw::kEvCreate, 0, qbw::ObjectEntryName("obj_control", "Create", 0), ControlCreate(wall, mover), 9);
    event(control, qbw::kEvStep, 1, qbw::ObjectEntryName("obj_control", "Step", 1), ControlBeginStep(), 0);
    event(control, qbw::kEvStep, 2, qbw::ObjectEntryName("obj_control", "Step", 2), ControlEndStep(), 5);
    const int r = g.AddRoom("room_world", kRoomWidth, kRoomHeight);
    g.rooms[size_t(r)].speed = 1000;  // the frames run back to back
    g.AddInstance(r, control, 0, 0);
    if (!qbw::WriteGameDataFile(g, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    return path;
}

const std::string& TheGame() {
    static const std::string game = WriteGame(written_games::Folder() + "/world.win");
    return game;
}

using written_games::After;

// The per-frame median as the peer takes it: the frame at rank round(n / 2) of the sorted times.
double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const size_t rank = std::clamp<size_t>(size_t(std::floor(0.5 * double(n) + 0.5)), 1, n);
    return times[rank - 1];
}

struct RunnerResult {
    bool ok = false;
    double medianMs = 0;
    std::string checksum, hits, error;
};

RunnerResult RunGame() {
    RunnerResult r;
    const std::string output = written_games::Folder() + "/out.log", gameLog = written_games::Folder() + "/game.log";
    std::remove(gameLog.c_str());
    const int code = written_games::Run({QB_QUORRABEL_EXE, "-headless", "-noaudio", "-output", gameLog, "-game", TheGame()}, output);
    const std::string out = written_games::ReadFile(gameLog);
    std::vector<double> times;
    for (size_t at = out.find("frame "); at != std::string::npos; at = out.find("\nframe ", at + 1))
        times.push_back(std::atof(out.c_str() + out.find(' ', at) + 1) / 1e3);
    const std::string line = After(out, "checksum ");
    const size_t hits = line.find(" hits ");
    if (code != 0 || int(times.size()) != Frames() || hits == std::string::npos) {
        r.error = "exit " + N(code) + ", output: " + out.substr(0, 400);
        return r;
    }
    r.checksum = line.substr(0, hits);
    r.hits = line.substr(hits + 6);
    r.medianMs = Median(times);
    r.ok = true;
    return r;
}

void BM_InstanceWorld(benchmark::State& state) {
    setenv("LP_NUM_THREADS", "0", 0);
    const bool peer = peer_world::Available("lua5.4");
    for (auto _ : state) {
        const RunnerResult runner = RunGame();
        if (!runner.ok) {
            state.SkipWithError(runner.error.c_str());
            return;
        }
        state.SetIterationTime(runner.medianMs / 1e3);
        state.counters["runner_ms"] = runner.medianMs;
        if (!peer) {
            if (Frames() == 300 && (runner.checksum != kChecksum300 || runner.hits != kHits300)) {
                state.SkipWithError(("checksum " + runner.checksum + " hits " + runner.hits + ", not " + kChecksum300 +
                                     " and " + kHits300).c_str());
                return;
            }
            continue;
        }
        const peer_world::Result lua = peer_world::Run("lua5.4", kMovers, kWarmup, Frames());
        if (!lua.ok || lua.checksum != runner.checksum || lua.hits != runner.hits) {
            state.SkipWithError(("peer: " + lua.line + " (the runner's checksum " + runner.checksum + " hits " + runner.hits + ")").c_str());
            return;
        }
        state.counters["lua_ms"] = lua.medianMs;
        // Both medians per frame, from runs in the same minute.
        state.counters["ratio"] = runner.medianMs / lua.medianMs;
    }
}

BENCHMARK(BM_InstanceWorld)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

[[maybe_unused]] const bool written = [] {
    if (const char* path = std::getenv("QB_WORLD_GAME")) {
        WriteGame(std::string(path) + ".win");
        std::exit(0);
    }
    return true;
}();

}  // namespace
