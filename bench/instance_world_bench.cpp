// A world of instances as games meet it: a writer-made data file run by
// quorrabel headless. 10,000 movers of one object, each with alarm[0] turning
// its speed by 90 degrees every 20 + id mod 40 steps, and a step event that
// moves by its speed, bounces off the 1280 x 720 room's edges and tests its
// 16 x 16 box against 10 walls whose bounds it reads through their ids (kept
// in a global array). A controller times the alarm and step stages of each
// frame with get_timer (begin step to end step) and, after the last frame,
// prints the mean per frame and a checksum of every mover's position and hit
// count. When lua5.4 is installed the same world runs in Lua in the same
// minute (a table per mover, the same alarms, bounces and box tests, its
// stages timed with os.clock), and must print the same checksum.
//
// QB_WORLD_GAME=<path> writes <path>.win and <path>.lua and exits, for perf;
// QB_WORLD_FRAMES=<n> runs n frames in place of 120.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "written_games.h"

namespace {

constexpr int kMovers = 10000;
constexpr int kWalls = 10;
// QB_WORLD_FRAMES=<n> changes the number of frames (120).
int Frames() {
    static const int frames = std::getenv("QB_WORLD_FRAMES") ? std::atoi(std::getenv("QB_WORLD_FRAMES")) : 120;
    return frames > 0 ? frames : 120;
}
constexpr int kRoomWidth = 1280, kRoomHeight = 720, kBox = 16;
// Instance ids: the controller is the room's only instance (100001), then
// the walls and the movers in creation order.
constexpr int kFirstWallId = 100002, kFirstMoverId = kFirstWallId + kWalls;

struct Wall {
    int left, top, right, bottom;
};

Wall WallAt(int i) {
    const int left = 100 + i * 110, top = 60 + (i * 67) % 560;
    return {left, top, left + 40 + (i * 13) % 60, top + 30 + (i * 29) % 90};
}

std::string N(int v) { return std::to_string(v); }

// alarm[0] = 20 + id mod 40, the end of the create and of the alarm.
constexpr const char* kSetAlarm = R"(
        push.i 20
        conv.i.v
        push.v builtin.id
        push.i 40
        mod.i.v
        add.v.v
        push.i 0
        pop.v.v builtin.alarm[]
)";

// The event code of each object, in the assembler's notation.
std::string MoverCreate() {
    return R"(
        push.v builtin.id
        push.i 4
        mod.i.v
        push.i 1
        add.i.v
        pop.v.v self.hsp
        push.i 2
        conv.i.v
        push.v builtin.id
        push.i 5
        mod.i.v
        sub.v.v
        pop.v.v self.vsp
        push.i 0
        pop.v.i self.hits
    )" + std::string(kSetAlarm);
}

// (hsp, vsp) = (-vsp, hsp), and the alarm again.
std::string MoverAlarm() {
    return R"(
        push.v self.hsp
        pop.v.v local.#100000
        push.v self.vsp
        neg.v
        pop.v.v self.hsp
        push.l.v #100000
        pop.v.v self.vsp
    )" + std::string(kSetAlarm);
}

// One axis: move by the speed, then reflect off either edge.
std::string MoveAxis(const std::string& tag, const std::string& pos, const std::string& speed, int limit) {
    return "push.v " + pos + "\npush.v " + speed + "\nadd.v.v\npop.v.v " + pos + R"(
        push.v )" + pos + R"(
        push.i 0
        set.i.v 256
        bf )" + tag + R"(low
        push.v )" + pos + R"(
        neg.v
        pop.v.v )" + pos + R"(
        push.v )" + speed + R"(
        neg.v
        pop.v.v )" + speed + R"(
    )" + tag + R"(low:
        push.v )" + pos + R"(
        push.i )" + N(limit) + R"(
        set.i.v 1536
        bf )" + tag + R"(high
        push.i )" + N(2 * limit) + R"(
        conv.i.v
        push.v )" + pos + R"(
        sub.v.v
        pop.v.v )" + pos + R"(
        push.v )" + speed + R"(
        neg.v
        pop.v.v )" + speed + R"(
    )" + tag + "high:\n";
}

// Locals: i 0, w 1, l 2, t 3, r 4, b 5. Every wall's four bounds are read
// through its id and all four comparisons made (no short cut).
std::string MoverStep() {
    return MoveAxis("x_", "builtin.x", "self.hsp", kRoomWidth - kBox) + MoveAxis("y_", "builtin.y", "self.vsp", kRoomHeight - kBox) + R"(
        push.i 0
        pop.v.i local.#100000
    walls:
        push.l.v #100000
        conv.v.i
        push.v global.walls[]
        pop.v.v local.#100001
        push.l.v #100001
        conv.v.i
        push.v stack.wall_left
        pop.v.v local.#100002
        push.l.v #100001
        conv.v.i
        push.v stack.wall_top
        pop.v.v local.#100003
        push.l.v #100001
        conv.v.i
        push.v stack.wall_right
        pop.v.v local.#100004
        push.l.v #100001
        conv.v.i
        push.v stack.wall_bottom
        pop.v.v local.#100005
        push.v builtin.x
        push.l.v #100004
        set.v.v 256
        push.v builtin.x
        push.i 16
        add.i.v
        push.l.v #100002
        set.v.v 1536
        and.b.b
        push.v builtin.y
        push.l.v #100005
        set.v.v 256
        and.b.b
        push.v builtin.y
        push.i 16
        add.i.v
        push.l.v #100003
        set.v.v 1536
        and.b.b
        bf miss
        push.v self.hits
        push.i 1
        add.i.v
        pop.v.v self.hits
    miss:
        push.l.v #100000
        push.i 1
        add.i.v
        pop.v.v local.#100000
        push.l.v #100000
        push.i 10
        set.i.v 256
        bt walls
    )";
}

// The walls (object 0) with their bounds, then the movers (object 1).
std::string ControlCreate() {
    std::string s = "push.i 0\nconv.i.v\npop.v.v global.total\npush.i 0\npop.v.i self.frames\n";
    for (int i = 0; i < kWalls; ++i) {
        const Wall w = WallAt(i);
        s += "push.i 0\nconv.i.v\npush.i " + N(w.top) + "\nconv.i.v\npush.i " + N(w.left) +
             "\nconv.i.v\ncall.i instance_create 3\npop.v.v local.#100000\n";
        const std::pair<const char*, int> bounds[] = {
            {"wall_left", w.left}, {"wall_top", w.top}, {"wall_right", w.right}, {"wall_bottom", w.bottom}};
        for (const auto& [name, v] : bounds)
            s += "push.i " + N(v) + "\nconv.i.v\npush.l.v #100000\nconv.v.i\npop.v.v stack." + name + "\n";
        s += "push.l.v #100000\npush.i " + N(i) + "\npop.v.v global.walls[]\n";
    }
    return s + R"(
        push.i 0
        pop.v.i local.#100001
    movers:
        push.i 1
        conv.i.v
        push.l.v #100001
        push.i 53
        mul.i.v
        push.i )" + N(kRoomHeight - kBox) + R"(
        mod.i.v
        push.l.v #100001
        push.i 37
        mul.i.v
        push.i )" + N(kRoomWidth - kBox) + R"(
        mod.i.v
        call.i instance_create 3
        popz.v
        push.l.v #100001
        push.i 1
        add.i.v
        pop.v.v local.#100001
        push.l.v #100001
        push.i )" + N(kMovers) + R"(
        set.i.v 256
        bt movers
    )";
}

std::string ControlBeginStep() { return "call.i get_timer 0\npop.v.v global.t0\n"; }

// After the last frame: "time <microseconds a frame>", then the checksum
// (the sum of x + 3 y + 7 hits over the movers), then the end.
std::string ControlEndStep() {
    return R"(
        push.v global.total
        call.i get_timer 0
        push.v global.t0
        sub.v.v
        add.v.v
        pop.v.v global.total
        push.v self.frames
        push.i 1
        add.i.v
        pop.v.v self.frames
        push.v self.frames
        push.i )" + N(Frames()) + R"(
        set.i.v 768
        bf done
        push.i 0
        conv.i.v
        pop.v.v local.#100000
        push.i 1
        pushenv sum_end
    sum_body:
        push.l.v #100000
        push.v builtin.x
        add.v.v
        push.v builtin.y
        push.i 3
        mul.i.v
        add.v.v
        push.v self.hits
        push.i 7
        mul.i.v
        add.v.v
        pop.v.v local.#100000
    sum_end:
        popenv sum_body
        push.s "time "
        conv.s.v
        push.v global.total
        push.i )" + N(Frames()) + R"(
        div.i.v
        call.i string 1
        add.v.v
        call.i show_debug_message 1
        popz.v
        push.s "checksum "
        conv.s.v
        push.l.v #100000
        call.i string 1
        add.v.v
        call.i show_debug_message 1
        popz.v
        call.i game_end 0
        popz.v
    done:
    )";
}

std::string WriteGame(const std::string& path) {
    qbw::GameData g;
    const int wall = g.AddObject("obj_wall"), mover = g.AddObject("obj_mover"), control = g.AddObject("obj_control");
    auto event = [&](int object, int type, int number, const std::string& entry, const std::string& code, uint16_t locals) {
        const int32_t index = written_games::AddCode(g, entry, code, locals);
        g.objects[size_t(object)].events.push_back({type, number, index});
    };
    (void)wall;
    event(mover, qbw::kEvCreate, 0, qbw::ObjectEntryName("obj_mover", "Create", 0), MoverCreate(), 0);
    event(mover, qbw::kEvAlarm, 0, qbw::ObjectEntryName("obj_mover", "Alarm", 0), MoverAlarm(), 1);
    event(mover, qbw::kEvStep, 0, qbw::ObjectEntryName("obj_mover", "Step", 0), MoverStep(), 6);
    event(control, qbw::kEvCreate, 0, qbw::ObjectEntryName("obj_control", "Create", 0), ControlCreate(), 2);
    event(control, qbw::kEvStep, 1, qbw::ObjectEntryName("obj_control", "Step", 1), ControlBeginStep(), 0);
    event(control, qbw::kEvStep, 2, qbw::ObjectEntryName("obj_control", "Step", 2), ControlEndStep(), 1);
    const int r = g.AddRoom("room_world", kRoomWidth, kRoomHeight);
    g.rooms[size_t(r)].speed = 1000;  // the frames run back to back
    g.AddInstance(r, control, 0, 0);
    if (!qbw::WriteGameDataFile(g, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    return path;
}

std::string LuaWorld() {
    std::string walls;
    for (int i = 0; i < kWalls; ++i) {
        const Wall w = WallAt(i);
        walls += "do local id = " + N(kFirstWallId + i) + "; instances[id] = {wall_left = " + N(w.left) +
                 ", wall_top = " + N(w.top) + ", wall_right = " + N(w.right) + ", wall_bottom = " + N(w.bottom) +
                 "}; walls[" + N(i) + "] = id end\n";
    }
    return "instances = {}\nwalls = {}\n" + walls + "local movers = {}\nfor k = 0, " + N(kMovers - 1) +
           " do\n  local id = " + N(kFirstMoverId) + R"( + k
  local m = {id = id, x = (k * 37) % 1264, y = (k * 53) % 704, hsp = 1 + id % 4, vsp = 2 - id % 5, hits = 0}
  m.alarm = 20 + id % 40
  instances[id] = m
  movers[k + 1] = m
end
local function alarm0(m)
  local t = m.hsp
  m.hsp = -m.vsp
  m.vsp = t
  m.alarm = 20 + m.id % 40
end
local function step(m)
  m.x = m.x + m.hsp
  if m.x < 0 then m.x = -m.x; m.hsp = -m.hsp end
  if m.x > 1264 then m.x = 2528 - m.x; m.hsp = -m.hsp end
  m.y = m.y + m.vsp
  if m.y < 0 then m.y = -m.y; m.vsp = -m.vsp end
  if m.y > 704 then m.y = 1408 - m.y; m.vsp = -m.vsp end
  for i = 0, 9 do
    local w = instances[walls[i]]
    local l, t, r, b = w.wall_left, w.wall_top, w.wall_right, w.wall_bottom
    local c1 = m.x < r
    local c2 = m.x + 16 > l
    local c3 = m.y < b
    local c4 = m.y + 16 > t
    if c1 and c2 and c3 and c4 then m.hits = m.hits + 1 end
  end
end
local total = 0
for frame = 1, )" + N(Frames()) + R"( do
  local t0 = os.clock()
  for _, m in ipairs(movers) do
    if m.alarm >= 0 then
      m.alarm = m.alarm - 1
      if m.alarm == 0 then alarm0(m) end
    end
  end
  for _, m in ipairs(movers) do step(m) end
  total = total + (os.clock() - t0)
end
local sum = 0
for _, m in ipairs(movers) do sum = sum + m.x + 3 * m.y + 7 * m.hits end
print(string.format("time %.1f", total / )" + N(Frames()) + R"( * 1e6))
print(string.format("checksum %d", sum))
)";
}

// The text after "prefix" up to the line's end in the output, or "".
std::string After(const std::string& out, const std::string& prefix) {
    const size_t at = out.find(prefix);
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at);
    return out.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

struct World {
    std::string game, lua;
};

const World& TheWorld() {
    static const World w = [] {
        World made{WriteGame(written_games::Folder() + "/world.win"), written_games::Folder() + "/world.lua"};
        std::ofstream(made.lua) << LuaWorld();
        return made;
    }();
    return w;
}

bool HaveLua() {
    static const bool have = written_games::Run({"lua5.4", "-e", "os.exit(0)"}, "/dev/null") == 0;
    return have;
}

// Each repetition runs the game and then the Lua world once, back to back.
void BM_InstanceWorld(benchmark::State& state) {
    const World& w = TheWorld();
    const std::string output = written_games::Folder() + "/out.log", gameLog = written_games::Folder() + "/game.log";
    double runner = 0, lua = 0;
    int luaRuns = 0;
    for (auto _ : state) {
        std::remove(gameLog.c_str());
        const int code =
            written_games::Run({QB_QUORRABEL_EXE, "-headless", "-noaudio", "-output", gameLog, "-game", w.game}, output);
        const std::string out = written_games::ReadFile(gameLog);
        const std::string time = After(out, "time "), sum = After(out, "checksum ");
        if (code != 0 || time.empty() || sum.empty()) {
            state.SkipWithError(("exit " + std::to_string(code) + ", output: " + out.substr(0, 400)).c_str());
            return;
        }
        const double frame = std::atof(time.c_str()) / 1e6;
        runner += frame;
        state.SetIterationTime(frame);
        if (!HaveLua()) continue;
        const int luaCode = written_games::Run({"lua5.4", w.lua}, output);
        const std::string luaOut = written_games::ReadFile(output);
        if (luaCode != 0 || After(luaOut, "checksum ") != sum) {
            state.SkipWithError(("lua: exit " + std::to_string(luaCode) + ", output: " + luaOut +
                                 " (the runner's checksum " + sum + ")").c_str());
            return;
        }
        lua += std::atof(After(luaOut, "time ").c_str()) / 1e6;
        ++luaRuns;
    }
    const double runs = double(state.iterations());
    state.counters["runner_ms"] = runner * 1e3 / runs;
    if (luaRuns > 0) {
        state.counters["lua_ms"] = lua * 1e3 / luaRuns;
        state.counters["ratio"] = (runner / runs) / (lua / luaRuns);
    }
}

BENCHMARK(BM_InstanceWorld)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) {
        double m = v.empty() ? 0 : v[0];
        for (double x : v) m = x < m ? x : m;
        return m;
    })
    ->ReportAggregatesOnly(true);

[[maybe_unused]] const bool written = [] {
    if (const char* path = std::getenv("QB_WORLD_GAME")) {
        WriteGame(std::string(path) + ".win");
        std::ofstream(std::string(path) + ".lua") << LuaWorld();
        std::exit(0);
    }
    return true;
}();

}  // namespace
