/*
 * Finds the executable and resolves paths, and starts child programs and collects them. The id
 * from Platform_StartProcess has to reach Platform_ProcessRunning or Platform_ReapWhenDone, since
 * an ended child stays a zombie until a waitpid takes it. The first polls without blocking, while
 * the second leaves the wait to a detached thread. Platform_LaunchDetached joins starting and
 * reaping in one call.
 */
#include "platform/os/process.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

std::string Platform_ExecutableFile() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

const std::string& Platform_GetExecutablePath() {
    static std::string path;
    // A failed read leaves path empty, so the next call tries again.
    if (path.empty()) path = Platform_ExecutableFile();
    return path;
}

std::string Platform_ExecutableFolder() {
    const std::string& exe = Platform_GetExecutablePath();
    const size_t slash = exe.rfind('/');
    // For "/opt/game/run" the last slash is at index 9, so ten characters are kept: "/opt/game/".
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::string Platform_WorkingFolder() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return std::string();
    return buf;
}

std::string Platform_FullPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = Platform_WorkingFolder();
    if (cwd.empty()) return path;
    if (cwd.back() != '/') cwd += '/';
    return cwd + path;
}

bool Platform_FileReadable(const std::string& path) {
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

extern char** environ;

int Platform_StartProcess(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return -1;
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken once texts is complete, because a reallocation could move the
    // characters they point to.
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = program.find('/') == std::string::npos
                           ? posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ)
                           : posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    return failed ? -1 : int(child);
}

bool Platform_ProcessRunning(int child) {
    if (child <= 0) return false;
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(pid_t(child), &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // waitpid gives 0 while the child runs, its id once reaped, and -1 when there is no such child
    // to wait for; the last two count as ended.
    return r == 0;
}

namespace {
std::atomic<uint64_t> g_reapers{0};
}  // namespace

uint64_t Platform_ThreadsStarted() { return g_reapers.load(std::memory_order_relaxed); }

void Platform_ReapWhenDone(int child) {
    if (child <= 0) return;
    g_reapers.fetch_add(1, std::memory_order_relaxed);
    // Waiting elsewhere keeps the frame going.
    std::thread([child] {
        int status = 0;
        while (waitpid(pid_t(child), &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool Platform_LaunchDetached(const char* program, const std::string& argument) {
    // The launcher hands the address on and ends.
    const int child = Platform_StartProcess(program ? program : "", {argument});
    // A failed start gives -1, which the reaper ignores without starting a thread.
    Platform_ReapWhenDone(child);
    return child > 0;
}
