// Sprites moved by scripts, as games meet them: 10,000 32 x 32 alpha-blended
// sprites bouncing in a 1280 x 720 window, as writer-made data files run
// through quorrabel, beside the same game in Lua for LOVE (when love is
// installed) in the same minute.
//  - scripts: one controller keeps the positions and speeds in arrays, moves
//    them in its step event and draws each with draw_sprite in its draw event.
//  - motion: 10,000 instances with hspeed and vspeed (the runner's own
//    motion) whose step event only turns them at the edges; drawn as the
//    instances' own sprites.
// Each game times itself: the frame is the time between one begin step (or
// love.update) and the next, "before present" from the begin step to the end
// of the last draw (Draw GUI End, or the end of love.draw); for the runner
// also "draw_end" to the end of the draw events (Draw End: the room drawn into
// the application surface, before the surface is composed onto the back
// buffer, where the software renderer must first finish the room's pixels).
// The first 30 frames are left out, the next 150 averaged.
// range(0): 0 scripts, 1 motion; range(1): 1 under Xvfb (when installed; its
// own display), 0 on SDL's offscreen driver (EGL) for both programs.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/texture_pages.h"
#include "written_games.h"

namespace {

using written_games::Folder;
using written_games::ReadFile;

constexpr int kSprites = 10000, kWarm = 30, kFrames = 150;

// A 32 x 32 disc with a soft edge, so blending matters.
qbw::Image Disc() {
    qbw::Image im(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5);
            const double a = d < 13 ? 1.0 : d < 16 ? (16 - d) / 3 : 0.0;
            uint8_t* p = im.At(x, y);
            p[0] = uint8_t(80 + x * 5), p[1] = uint8_t(200 - y * 4), p[2] = 180, p[3] = uint8_t(a * 255);
        }
    }
    return im;
}

std::string Int(int v) { return std::to_string(v); }

// Local 0 counts from 0 below kSprites, running `body` each round.
std::string EachSprite(const std::string& tag, const std::string& body) {
    return "push.i 0\npop.v.i local.#100000\n" + tag + ":\n" + body +
           "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
           "push.l.v #100000\npush.i " + Int(kSprites) + "\nset.i.v 256\nbt " + tag + "\n";
}
const char* const kI = "push.l.v #100000\nconv.v.i\n";  // the index, for an array access

// Begin step: the frame's start and, after the warm-up, the time since the last one.
std::string BeginStep() {
    return R"(
    call.i get_timer 0
    pop.v.v self.now
    push.v self.frames
    push.i )" + Int(kWarm) + R"(
    set.i.v 1536
    bf first
    push.v self.sum_frame
    push.v self.now
    push.v self.last
    sub.v.v
    add.v.v
    pop.v.v self.sum_frame
first:
    push.v self.now
    pop.v.v self.last
    push.v self.frames
    push.i 1
    add.i.v
    pop.v.v self.frames
)";
}

// Draw GUI End: the time before present; at the end, both sums and the game's end.
std::string GuiEnd() {
    return R"(
    push.v self.frames
    push.i )" + Int(kWarm + 1) + R"(
    set.i.v 1536
    bf warm
    push.v self.sum_before
    call.i get_timer 0
    push.v self.now
    sub.v.v
    add.v.v
    pop.v.v self.sum_before
warm:
    push.v self.frames
    push.i )" + Int(kWarm + kFrames + 1) + R"(
    set.i.v 256
    bt going
    push.s "frame_us "
    conv.s.v
    push.v self.sum_frame
    call.i string 1
    add.v.v
    call.i show_debug_message 1
    popz.v
    push.s "before_us "
    conv.s.v
    push.v self.sum_before
    call.i string 1
    add.v.v
    call.i show_debug_message 1
    popz.v
    push.s "draw_us "
    conv.s.v
    push.v self.sum_draw
    call.i string 1
    add.v.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
going:
)";
}

// Draw End: the time from the begin step to the end of the draw events (the
// room drawn into the application surface, before its composition).
std::string DrawEnd() {
    return R"(
    push.v self.frames
    push.i )" + Int(kWarm + 1) + R"(
    set.i.v 1536
    bf warm
    push.v self.sum_draw
    call.i get_timer 0
    push.v self.now
    sub.v.v
    add.v.v
    pop.v.v self.sum_draw
warm:
)";
}

const char* const kTimerInit = R"(
    push.i 0
    pop.v.i self.frames
    push.i 0
    pop.v.i self.sum_frame
    push.i 0
    pop.v.i self.sum_before
    push.i 0
    pop.v.i self.sum_draw
    push.i 0
    pop.v.i self.last
    push.i 0
    pop.v.i self.now
)";

// v[i] = -v[i] unless lo <= p[i] <= hi (p, v: array names).
std::string Bounce(const std::string& p, const std::string& v, int lo, int hi, const std::string& tag) {
    return std::string(kI) + "push.v self." + p + "[]\npush.i " + Int(lo) + "\nset.i.v 256\nbt flip" + tag + "\n" + kI +
           "push.v self." + p + "[]\npush.i " + Int(hi) + "\nset.i.v 1536\nbf keep" + tag + "\nflip" + tag + ":\n" + kI +
           "push.v self." + v + "[]\nneg.v\n" + kI + "pop.v.v self." + v + "[]\nkeep" + tag + ":\n";
}

// p[i] += v[i]
std::string Move(const std::string& p, const std::string& v) {
    return std::string(kI) + "push.v self." + p + "[]\n" + kI + "push.v self." + v + "[]\nadd.v.v\n" + kI + "pop.v.v self." +
           p + "[]\n";
}

// value(i) = add + (i * mul) mod m, stored in a[i].
std::string Fill(const std::string& a, int mul, int m, int add) {
    return "push.l.v #100000\npush.i " + Int(mul) + "\nmul.i.v\npush.i " + Int(m) + "\nmod.i.v\npush.i " + Int(add) +
           "\nadd.i.v\n" + kI + "pop.v.v self." + a + "[]\n";
}

int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text, uint16_t locals = 0) {
    return written_games::AddCode(g, name, text, locals);
}

// The art, the 1280 x 720 window and room (no frame wait), the controller with its timing events.
qbw::GameData Base(int* room, int* controller) {
    qbw::GameData g;
    g.header.windowWidth = 1280;
    g.header.windowHeight = 720;
    g.textures.push_back({0, qbw::EncodePng(Disc())});
    g.pageEntries.push_back({.srcW = 32, .srcH = 32, .tgtW = 32, .tgtH = 32, .width = 32, .height = 32});
    g.sprites.push_back({.name = "spr_disc", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .xOrigin = 16,
                         .yOrigin = 16, .frames = {0}});
    *room = g.AddRoom("room_main", 1280, 720);
    g.rooms[size_t(*room)].speed = 9999;
    *controller = g.AddObject("obj_controller");
    auto& events = g.objects[size_t(*controller)].events;
    events.push_back({qbw::kEvStep, 1, AddCode(g, "qbl_Object_obj_controller_Step_1", BeginStep())});
    events.push_back({qbw::kEvDraw, 73, AddCode(g, "qbl_Object_obj_controller_Draw_73", DrawEnd())});
    events.push_back({qbw::kEvDraw, 75, AddCode(g, "qbl_Object_obj_controller_Draw_75", GuiEnd())});
    return g;
}

std::string ScriptsGame() {
    int room = 0, c = 0;
    qbw::GameData g = Base(&room, &c);
    auto& events = g.objects[size_t(c)].events;
    events.push_back({qbw::kEvCreate, 0,
                      AddCode(g, "qbl_Object_obj_controller_Create_0",
                              kTimerInit + EachSprite("fill", Fill("px", 37, 1248, 16) + Fill("py", 53, 688, 16) +
                                                                  Fill("vx", 1, 4, 1) + Fill("vy", 1, 3, 1)),
                              1)});
    events.push_back({qbw::kEvStep, 0,
                      AddCode(g, "qbl_Object_obj_controller_Step_0",
                              EachSprite("move", Move("px", "vx") + Move("py", "vy") + Bounce("px", "vx", 16, 1264, "x") +
                                                     Bounce("py", "vy", 16, 704, "y")),
                              1)});
    events.push_back({qbw::kEvDraw, 0,
                      AddCode(g, "qbl_Object_obj_controller_Draw_0",
                              EachSprite("draw", std::string(kI) + "push.v self.py[]\n" + kI +
                                                     "push.v self.px[]\npush.i 0\nconv.i.v\npush.i 0\nconv.i.v\n"
                                                     "call.i draw_sprite 4\npopz.v\n"),
                              1)});
    g.AddInstance(room, c, 0, 0);
    const std::string path = Folder() + "/scripts.win";
    if (!qbw::WriteGameDataFile(g, path)) std::exit(2);
    return path;
}

std::string MotionGame() {
    int room = 0, c = 0;
    qbw::GameData g = Base(&room, &c);
    g.objects[size_t(c)].events.push_back({qbw::kEvCreate, 0, AddCode(g, "qbl_Object_obj_controller_Create_0", kTimerInit)});
    const int m = g.AddObject("obj_mover");
    g.objects[size_t(m)].sprite = 0;
    auto& events = g.objects[size_t(m)].events;
    events.push_back({qbw::kEvCreate, 0, AddCode(g, "qbl_Object_obj_mover_Create_0", R"(
        push.v builtin.id
        push.i 4
        mod.i.v
        push.i 1
        add.i.v
        pop.v.v builtin.hspeed
        push.v builtin.id
        push.i 3
        mod.i.v
        push.i 1
        add.i.v
        pop.v.v builtin.vspeed
    )")});
    events.push_back({qbw::kEvStep, 0, AddCode(g, "qbl_Object_obj_mover_Step_0", R"(
        push.v builtin.x
        push.i 16
        set.i.v 256
        bt flipx
        push.v builtin.x
        push.i 1264
        set.i.v 1536
        bf keepx
    flipx:
        push.v builtin.hspeed
        neg.v
        pop.v.v builtin.hspeed
    keepx:
        push.v builtin.y
        push.i 16
        set.i.v 256
        bt flipy
        push.v builtin.y
        push.i 704
        set.i.v 1536
        bf keepy
    flipy:
        push.v builtin.vspeed
        neg.v
        pop.v.v builtin.vspeed
    keepy:
    )")});
    g.AddInstance(room, c, 0, 0);
    for (int i = 0; i < kSprites; ++i) g.AddInstance(room, m, 16 + (i * 37) % 1248, 16 + (i * 53) % 688);
    const std::string path = Folder() + "/motion.win";
    if (!qbw::WriteGameDataFile(g, path)) std::exit(2);
    return path;
}

// The same game for LOVE: a folder with conf.lua, main.lua and the picture.
std::string LoveGame() {
    const std::string dir = Folder() + "/love_sprites";
    mkdir(dir.c_str(), 0755);
    const std::vector<uint8_t> png = qbw::EncodePng(Disc());
    std::ofstream(dir + "/sprite.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream(dir + "/conf.lua") << R"(function love.conf(t)
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
)";
    std::ofstream(dir + "/main.lua") << "local N, WARM, FRAMES = " << kSprites << ", " << kWarm << ", " << kFrames << R"(
local img
local px, py, vx, vy = {}, {}, {}, {}
local frames, now, last, sumFrame, sumBefore = 0, 0, 0, 0, 0
function love.load()
  love.graphics.setDefaultFilter("nearest", "nearest")
  img = love.graphics.newImage("sprite.png")
  for i = 0, N - 1 do
    px[i] = 16 + (i * 37) % 1248
    py[i] = 16 + (i * 53) % 688
    vx[i] = 1 + i % 4
    vy[i] = 1 + i % 3
  end
end
function love.update(dt)
  now = love.timer.getTime()
  if frames > WARM then sumFrame = sumFrame + (now - last) end
  last = now
  frames = frames + 1
  for i = 0, N - 1 do
    local x, y = px[i] + vx[i], py[i] + vy[i]
    px[i], py[i] = x, y
    if x < 16 or x > 1264 then vx[i] = -vx[i] end
    if y < 16 or y > 704 then vy[i] = -vy[i] end
  end
end
function love.draw()
  for i = 0, N - 1 do love.graphics.draw(img, px[i], py[i], 0, 1, 1, 16, 16) end
  if frames > WARM + 1 then sumBefore = sumBefore + (love.timer.getTime() - now) end
  if frames >= WARM + FRAMES + 1 then
    print(string.format("frame_us %d", sumFrame * 1e6))
    print(string.format("before_us %d", sumBefore * 1e6))
    io.stdout:flush()
    love.event.quit()
  end
end
)";
    return dir;
}

// A private Xvfb display (":N"), started once and stopped at exit; "" when Xvfb is missing or does not start.
std::string XvfbDisplay() {
    static std::string display;
    static pid_t pid = 0;
    static bool tried = false;
    if (tried) return display;
    tried = true;
    if (access("/usr/bin/Xvfb", X_OK) != 0) return "";
    for (int n = 90 + int(getpid() % 400); n < 600 && display.empty(); n += 7) {
        const std::string socket = "/tmp/.X11-unix/X" + Int(n);
        if (access(socket.c_str(), F_OK) == 0) continue;
        pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            const std::string d = ":" + Int(n);
            execl("/usr/bin/Xvfb", "Xvfb", d.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", (char*)nullptr);
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline && access(socket.c_str(), F_OK) != 0 &&
               waitpid(pid, &status, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (access(socket.c_str(), F_OK) == 0) {
            display = ":" + Int(n);
        } else {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    if (!display.empty()) {
        std::atexit([] {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        });
    }
    return display;
}

bool HaveLove() {
    static const int have = access("/usr/bin/love", X_OK) == 0 ? 1 : 0;
    return have != 0;
}

// The two sums a game printed, as milliseconds a frame; false when missing.
// drawMs: to the end of the draw events (the runner only; 0 when not printed).
bool Figures(const std::string& out, double* frameMs, double* beforeMs, double* drawMs = nullptr) {
    const size_t f = out.find("frame_us "), b = out.find("before_us "), d = out.find("draw_us ");
    if (f == std::string::npos || b == std::string::npos) return false;
    *frameMs = std::atof(out.c_str() + f + 9) / 1e3 / kFrames;
    *beforeMs = std::atof(out.c_str() + b + 10) / 1e3 / kFrames;
    if (drawMs) *drawMs = d == std::string::npos ? 0 : std::atof(out.c_str() + d + 8) / 1e3 / kFrames;
    return *frameMs > 0;
}

// Runs with the display chosen: Xvfb's, or SDL's offscreen driver.
int RunOn(const std::string& display, std::vector<std::string> args, const std::string& output) {
    std::vector<std::string> env = {"env", "-u", "SDL_VIDEODRIVER", "ALSOFT_DRIVERS=null"};
    env.push_back(display.empty() ? "SDL_VIDEODRIVER=offscreen" : "DISPLAY=" + display);
    env.insert(env.end(), args.begin(), args.end());
    return written_games::Run(env, output, std::chrono::seconds(180));
}

void BM_ScriptedSprites(benchmark::State& state) {
    const bool motion = state.range(0) == 1;
    std::string display;
    if (state.range(1) == 1) {
        display = XvfbDisplay();
        if (display.empty()) {
            state.SkipWithError("Xvfb is not installed or did not start");
            return;
        }
    }
    static const std::string scripts = ScriptsGame(), moving = MotionGame();
    const std::string game = motion ? moving : scripts;
    const std::string output = Folder() + "/out.log", gameLog = Folder() + "/game.log";
    double frame = 0, before = 0, drawn = 0, loveFrame = 0, loveBefore = 0;
    int loveRuns = 0;
    for (auto _ : state) {
        std::remove(gameLog.c_str());
        const int code = RunOn(display, {QB_QUORRABEL_EXE, "-output", gameLog, "-game", game}, output);
        double f = 0, b = 0, d = 0;
        const std::string out = ReadFile(gameLog);
        if (code != 0 || !Figures(out, &f, &b, &d)) {
            state.SkipWithError(("quorrabel: exit " + Int(code) + ", output: " + out.substr(0, 400)).c_str());
            return;
        }
        frame += f, before += b, drawn += d;
        state.SetIterationTime(f / 1e3);
        if (HaveLove()) {
            static const std::string love = LoveGame();
            const int loveCode = RunOn(display, {"love", love}, output);
            const std::string loveOut = ReadFile(output);
            if (loveCode != 0 || !Figures(loveOut, &f, &b)) {
                state.SkipWithError(("love: exit " + Int(loveCode) + ", output: " + loveOut.substr(0, 400)).c_str());
                return;
            }
            loveFrame += f, loveBefore += b, ++loveRuns;
        }
    }
    const double runs = double(state.iterations());
    state.counters["before_ms"] = before / runs;
    state.counters["draw_end_ms"] = drawn / runs;
    if (loveRuns > 0) {
        state.counters["love_ms"] = loveFrame / loveRuns;
        state.counters["love_before_ms"] = loveBefore / loveRuns;
        state.counters["ratio"] = (frame / runs) / (loveFrame / loveRuns);
    }
}
BENCHMARK(BM_ScriptedSprites)
    ->ArgNames({"motion", "xvfb"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            double m = v.empty() ? 0 : v[0];
                            for (double x : v) m = x < m ? x : m;
                            return m;
                        })
    ->ReportAggregatesOnly(true);

}  // namespace
