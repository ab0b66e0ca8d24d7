// Every room of the game's own data file for 600 frames on the offscreen
// device, as the game's 1280 x 720 window (the software renderer, on 8
// threads unless LP_NUM_THREADS says otherwise), audio off: the first frame
// (the room's start with its first step and draw; with the next room's first
// frame where the room hands over before drawing anything) apart from the
// worst of the later ones, each frame timed from the start of its step to a one-pixel
// read-back of the presented picture. The goal: the worst later frame at
// 8 ms or less. The player comes in at the room's first door (the room's
// middle where it has none) and is left standing.
//
// Each room runs in a process of its own, started anew for every run: the
// table gives each room's median over the runs of its first frame, its worst
// later frame (with the range over the runs), its median later frame and the
// frame at which the worst came, the draw calls a later frame sends the
// device, and the room it ends in when it leaves; the load average before
// and after.
//
// With --trace DIR every frame's time (the first included) is written to
// DIR/<room>.<run>.txt, one line a frame: its number, milliseconds, draw
// calls, and the processor milliseconds of the main thread and of the whole
// process (the renderer's threads too) in it.
//
//   bench_room_frames [--runs N] [--frames N] [--room NAME]... [--trace DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/game_descriptor.h"
#include "platform/gpu/gpu_device.h"
#include "runner/audio/audio_system.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/timing.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window_state.h"
#include "runner/library/load_save.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "runner/run/startup.h"
#include "tools/game_description.h"
#include "tools/game_room.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kGoalMs = 8;
constexpr int kChildSeconds = 180;

std::string g_gameFolder, g_saveArea;

struct Spawn {
    double x, y;
};

// The room's first door, or its middle.
Spawn SpawnIn(const std::string& room) {
    qbw::GameDescription desc;
    std::string error;
    if (!qbw::LoadGameDescription(QB_GAME_ASSETS, &desc, &error)) return {0, 0};
    const int r = desc.FindRoom(room);
    if (r < 0) return {0, 0};
    const qbw::RoomDesc& d = desc.rooms[size_t(r)];
    for (const qbw::InstanceDesc& i : d.instances) {
        if (i.object == "oDoor" || i.object == "oKeyDoor") return {double(i.x), double(i.y)};
    }
    return {d.width / 2.0, d.height / 2.0};
}

struct RoomTimes {
    double first = 0, worst = 0, median = 0, drawCalls = 0;
    int worstAt = 0;
    std::string endsIn;
    std::vector<double> each;     // every frame's time, the first included
    std::vector<uint32_t> calls;  // every frame's draw calls
    std::vector<double> cpu;      // every frame's processor time: this thread's and the whole process's
};

double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs one room in this process; false with the reason in `error`.
bool RunRoom(int index, int frames, RoomTimes* out, std::string* error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "8", 0);
    char pattern[] = "/tmp/qb_room_frames_XXXXXX";
    if (!mkdtemp(pattern)) {
        *error = "no save area";
        return false;
    }
    g_gameFolder = std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string() + "/";
    g_saveArea = std::string(pattern) + "/";
    struct Cleanup {
        ~Cleanup() { std::filesystem::remove_all(g_saveArea); }
    } cleanup;
    // The window first, as the runner's start makes it, so that the file's
    // texture pages reach the device as they are read.
    g_Header.windowWidth = kWidth;
    g_Header.windowHeight = kHeight;
    g_HeaderWindowFlags &= ~uint32_t(kWindowFlagVSync);
    g_Launch.headless = true;
    if (!Runner_CreateWindow()) {
        *error = "no window";
        return false;
    }
    qbw::GameRoom room(Game_FillDescriptor);
    room.UseDataFile(QB_GAME_DATA_FILE);
    room.BeforeFirstRoom([] {
        LoadSave_FolderHooks() = {[]() -> const std::string& { return g_gameFolder; },
                                  []() -> const std::string& { return g_saveArea; },
                                  []() -> const std::string& { return g_gameFolder; }};
    });
    Audio_SetEnabled(false);
    if (!room.Start(error)) return false;
    if (index < 0 || index >= Room_Count() || !Room_Exists(index)) {
        *error = "no such room";
        return false;
    }
    const Spawn spawn = SpawnIn(Room_Name(index));
    room.SetGlobal("spawnX", spawn.x);
    room.SetGlobal("spawnY", spawn.y);
    g_FrameTiming.frameWaitOn = false;
    GpuDevice* device = g_D3D.device.get();
    if (!device) {
        *error = "no device";
        return false;
    }
    auto timed = [&](auto&& work) {
        const double thread = CpuMs(CLOCK_THREAD_CPUTIME_ID), process = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        work();
        uint32_t px = 0;
        device->ReadSurface(device->BackBuffer(), 0, 0, 1, 1, &px);
        out->cpu.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - thread);
        out->cpu.push_back(CpuMs(CLOCK_PROCESS_CPUTIME_ID) - process);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    out->each.reserve(size_t(frames));
    out->calls.reserve(size_t(frames));
    out->first = timed([&] {
        SwitchRoom(index);
        room.Frames(1);
    });
    out->each.push_back(out->first);
    // The count starts anew with each frame's scene: read it after the frame.
    out->calls.push_back(g_Batch.drawCalls);
    std::vector<double> later;
    later.reserve(size_t(frames));
    double calls = 0;
    // A room that hands over in its first frame, before drawing anything,
    // starts with the next room's first frame: that frame belongs to the start.
    bool starting = Room_CurrentIndex() != index && g_Batch.drawCalls == 0;
    for (int f = 2; f <= frames; ++f) {
        const double ms = timed([&] { room.Frames(1); });
        if (starting) {
            starting = false;
            out->first += ms;
            out->each.push_back(ms);
            out->calls.push_back(g_Batch.drawCalls);
            continue;
        }
        if (ms > out->worst) {
            out->worst = ms;
            out->worstAt = f;
        }
        later.push_back(ms);
        out->each.push_back(ms);
        out->calls.push_back(g_Batch.drawCalls);
        calls += g_Batch.drawCalls;
    }
    out->drawCalls = calls / double(std::max<size_t>(1, later.size()));
    if (!later.empty()) {
        std::nth_element(later.begin(), later.begin() + long(later.size() / 2), later.end());
        out->median = later[later.size() / 2];
    }
    out->endsIn = Room_Name(Room_CurrentIndex());
    return true;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double a = 0, b = 0, c = 0;
    in >> a >> b >> c;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return text;
}

// Runs this program on one room in a child process, with a deadline; its
// one line of output, empty when it failed.
std::string RunChild(int index, int frames, const std::string& trace) {
    int out[2];
    if (pipe(out) != 0) return "";
    const std::string roomArg = std::to_string(index), framesArg = std::to_string(frames);
    const pid_t pid = fork();
    if (pid < 0) return "";
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (trace.empty()) {
            execl("/proc/self/exe", "bench_room_frames", "--child", roomArg.c_str(), "--frames", framesArg.c_str(),
                  static_cast<char*>(nullptr));
        } else {
            execl("/proc/self/exe", "bench_room_frames", "--child", roomArg.c_str(), "--frames", framesArg.c_str(),
                  "--trace", trace.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            text.clear();
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[512];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return text;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Row {
    std::string name, endsIn;
    std::vector<double> first, worst, median;
    std::vector<int> worstAt;
    double drawCalls = 0;
    int failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 3, frames = 600, child = -1;
    std::vector<std::string> only;
    std::string trace;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--runs" && more) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--frames" && more) {
            frames = std::max(2, std::atoi(argv[++i]));
        } else if (a == "--room" && more) {
            only.push_back(argv[++i]);
        } else if (a == "--trace" && more) {
            trace = argv[++i];
        } else if (a == "--child" && more) {
            child = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--frames N] [--room NAME]... [--trace DIR]\n", argv[0]);
            return 2;
        }
    }
    if (child >= 0) {
        RoomTimes t;
        std::string error;
        if (!RunRoom(child, frames, &t, &error)) {
            std::fprintf(stderr, "room %d: %s\n", child, error.c_str());
            return 1;
        }
        if (!trace.empty()) {
            if (FILE* f = std::fopen(trace.c_str(), "w")) {
                for (size_t i = 0; i < t.each.size(); ++i) std::fprintf(f, "%zu %.3f %u %.3f %.3f\n", i + 1, t.each[i], t.calls[i], t.cpu[2 * i],
                                                       t.cpu[2 * i + 1]);
                std::fclose(f);
            }
        }
        std::printf("\nroom_frames %.3f %.3f %.3f %d %.1f %s\n", t.first, t.worst, t.median, t.worstAt, t.drawCalls,
                    t.endsIn.c_str());
        std::fflush(stdout);
        // The process ends here: the device's threads are not waited for.
        _exit(0);
    }

    qbw::GameDescription desc;
    std::string error;
    if (!qbw::LoadGameDescription(QB_GAME_ASSETS, &desc, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<int> rooms;
    for (size_t r = 0; r < desc.rooms.size(); ++r) {
        if (only.empty() || std::find(only.begin(), only.end(), desc.rooms[r].name) != only.end()) rooms.push_back(int(r));
    }
    if (!trace.empty()) std::filesystem::create_directories(trace);
    std::map<int, Row> rows;
    std::printf("%zu rooms, %d frames each, %d runs; load average before: %s\n", rooms.size(), frames, runs,
                LoadAverage().c_str());
    std::fflush(stdout);
    for (int run = 1; run <= runs; ++run) {
        for (int r : rooms) {
            Row& row = rows[r];
            row.name = desc.rooms[size_t(r)].name;
            // The runner's own diagnostics come first: the result is the marked line.
            const std::string text =
                RunChild(r, frames, trace.empty() ? trace : trace + "/" + row.name + "." + std::to_string(run) + ".txt");
            const size_t mark = text.rfind("\nroom_frames ");
            std::istringstream line(mark == std::string::npos ? std::string() : text.substr(mark + 13));
            double first = 0, worst = 0, median = 0, drawCalls = 0;
            int at = 0;
            std::string endsIn;
            if (!(line >> first >> worst >> median >> at >> drawCalls >> endsIn)) {
                ++row.failed;
                continue;
            }
            row.first.push_back(first);
            row.worst.push_back(worst);
            row.median.push_back(median);
            row.worstAt.push_back(at);
            row.drawCalls = drawCalls;
            row.endsIn = endsIn;
        }
        std::fprintf(stderr, "run %d of %d done, load average %s\n", run, runs, LoadAverage().c_str());
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    std::printf("%3s %-18s %9s %9s %15s %8s %7s %6s  %s\n", "#", "room", "first ms", "worst ms", "worst range", "median",
                "at", "calls", "ends in");
    int over = 0, failed = 0;
    for (const auto& [r, row] : rows) {
        if (row.first.empty()) {
            std::printf("%3d %-18s failed in every run\n", r, row.name.c_str());
            ++failed;
            continue;
        }
        const double worst = Median(row.worst);
        char range[32];
        std::snprintf(range, sizeof range, "%.1f-%.1f", *std::min_element(row.worst.begin(), row.worst.end()),
                      *std::max_element(row.worst.begin(), row.worst.end()));
        std::vector<double> at(row.worstAt.begin(), row.worstAt.end());
        std::printf("%3d %-18s %9.1f %9.2f %15s %8.2f %7.0f %6.0f  %s%s%s\n", r, row.name.c_str(), Median(row.first),
                    worst, range, Median(row.median), Median(at), row.drawCalls, row.endsIn == row.name ? "" : row.endsIn.c_str(),
                    worst > kGoalMs ? "  OVER" : "", row.failed ? "  (a run failed)" : "");
        if (worst > kGoalMs) ++over;
        if (row.failed) ++failed;
    }
    std::printf("%d of %zu rooms over %.0f ms at their worst later frame (median of %d runs); %d with a failed run\n",
                over, rows.size(), kGoalMs, runs, failed);
    return 0;
}
