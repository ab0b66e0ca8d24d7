// Writer-made games for the whole-process benchmarks: a folder of this run's
// games (removed at exit), reading a file back, and a game of one room whose
// creation code (and script scr_fib, when given) is assembled bytecode.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace written_games {

inline std::string Folder() {
    static std::string dir;
    // QB_BENCH_GAMES names a folder that keeps the games, to run or profile them alone.
    if (dir.empty() && std::getenv("QB_BENCH_GAMES")) {
        dir = std::getenv("QB_BENCH_GAMES");
        std::filesystem::create_directories(dir);
    }
    if (dir.empty()) {
        char pattern[] = "/tmp/qb_bench_games_XXXXXX";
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

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text, uint16_t locals) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    if (!a.ok) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), a.error.c_str());
        std::exit(2);
    }
    return qbw::AddAssembledCode(g, name, a, locals);
}

// The game's path in the folder. `script` (when given) is script 0, named
// `scriptName`; `windowFlags` go into the header.
inline std::string WriteGame(const std::string& name, const std::string& creation, uint16_t locals,
                             const std::string& script = "", const std::string& scriptName = "scr_fib",
                             uint32_t windowFlags = 0) {
    qbw::GameData g;
    g.header.windowFlags |= windowFlags;
    if (!script.empty()) {
        // With script objects on, the load runs each file of code once: the
        // script is a function nested in one, as compiled games write it.
        const bool nested = windowFlags & 0x8000;
        const int32_t code = AddCode(g, "qbl_Script_" + scriptName, (nested ? "exit.i\n" : "") + script, 0);
        if (nested) g.code[size_t(code)].startOffset = 4;
        g.scripts.push_back({false, scriptName, code});
    }
    const int r = g.AddRoom("room_main");
    g.rooms[size_t(r)].creationCode = AddCode(g, "qbl_RoomCC_room_main_0_Create", creation, locals);
    const std::string path = Folder() + "/" + name + ".win";
    if (!qbw::WriteGameDataFile(g, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    return path;
}

// Room creation code that times `work` with get_timer: local 20 keeps the
// start time, the work leaves its result on the stack, and the code prints
// "time <microseconds>" and then the result.
constexpr uint16_t kTimedLocals = 21;
inline std::string Timed(const std::string& work) {
    return "call.i get_timer 0\npop.v.v local.#100020\n" + work + R"(
        pop.v.v local.#100019
        push.s "time "
        conv.s.v
        call.i get_timer 0
        push.l.v #100020
        sub.v.v
        call.i string 1
        add.v.v
        call.i show_debug_message 1
        popz.v
        push.l.v #100019
        call.i show_debug_message 1
        popz.v
)";
}

// The processor QB_BENCH_CPU names (a number), or -1 when it names none.
// The programs Run starts are pinned to it, and the bench itself keeps off
// it while they run: each side of a comparison runs on the same processor,
// as this machine's processors differ in speed, and nothing of the bench's
// waiting shares it.
inline int PinnedCpu() {
    static const int cpu = [] {
        const char* text = std::getenv("QB_BENCH_CPU");
        if (!text || !*text) return -1;
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (*end || n < 0 || n >= CPU_SETSIZE) {
            std::fprintf(stderr, "QB_BENCH_CPU=%s names no processor\n", text);
            std::exit(2);
        }
        return int(n);
    }();
    return cpu;
}

// While it lives, the calling thread runs on the pinned processor alone (a
// program spawned meanwhile inherits that); then elsewhere until the next.
class PinForSpawn {
public:
    PinForSpawn() {
        if (PinnedCpu() < 0) return;
        if (sched_getaffinity(0, sizeof m_before, &m_before) != 0) return;
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(PinnedCpu(), &only);
        m_pinned = sched_setaffinity(0, sizeof only, &only) == 0;
    }
    ~PinForSpawn() {
        if (!m_pinned) return;
        cpu_set_t rest = m_before;
        CPU_CLR(PinnedCpu(), &rest);
        // A bench started on the pinned processor alone (taskset) would
        // otherwise wait beside the program it times: any other one will do.
        if (CPU_COUNT(&rest) == 0) {
            const long online = sysconf(_SC_NPROCESSORS_ONLN);
            for (long c = 0; c < online && c < CPU_SETSIZE; ++c) {
                if (c != PinnedCpu()) CPU_SET(c, &rest);
            }
        }
        sched_setaffinity(0, sizeof rest, CPU_COUNT(&rest) > 0 ? &rest : &m_before);
    }
    PinForSpawn(const PinForSpawn&) = delete;
    PinForSpawn& operator=(const PinForSpawn&) = delete;

private:
    cpu_set_t m_before{};
    bool m_pinned = false;
};

// Runs the program in the folder with its standard output to the file
// (standard error dropped); its exit code, or -1 when it did not run or was
// still running after the time-out (it is then killed). Spawned, not forked:
// a fork would leave the bench's own memory copy-on-write (its large pages
// split at the next write), which slows the frames timed after it. With
// QB_BENCH_CPU set the program runs on that processor alone. With `usage`,
// the program's resource use (its peak resident set, its processor time)
// goes there.
inline int Run(const std::vector<std::string>& args, const std::string& output,
               std::chrono::seconds timeOut = std::chrono::seconds(300), rusage* usage = nullptr) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, Folder().c_str());
    pid_t pid = -1;
    int spawned;
    {
        const PinForSpawn pin;
        spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeOut;
    int status = 0;
    rusage used{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &used);
        if (done == pid) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (usage) *usage = used;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text after "prefix" up to the line's end in the output, or "".
inline std::string After(const std::string& out, const std::string& prefix) {
    const size_t at = out.find(prefix);
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at);
    return out.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

inline bool HaveLua() {
    static const bool have = Run({"lua5.4", "-e", "os.exit(0)"}, "/dev/null") == 0;
    return have;
}

}  // namespace written_games
