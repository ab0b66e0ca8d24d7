/*
 * Runs programs as child processes for tests, and supplies temporary folders, file helpers and
 * threads with a chosen stack size. Both ways of starting a child fork, redirect its output and
 * then go through ExecChild, which ties its life to the test process. RunProcess drains two pipes
 * before it reaps the child. BackgroundProcess keeps the process id instead, and a positive m_pid
 * means a child not yet reaped, by whichever of Stop and Running sees its end.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qbtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qbtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::filesystem::remove_all(m_path, ec);
}

__attribute__((noinline)) void ScribbleStack(const void* pattern, size_t size) {
    alignas(16) unsigned char bytes[16384];
    // Only whole copies are written: a 3-byte pattern fits 5461 times and leaves the last byte
    // alone. The size test keeps a zero size from looping forever.
    for (size_t at = 0; size > 0 && at + size <= sizeof bytes; at += size) std::memcpy(bytes + at, pattern, size);
    // Keeps the stores: nothing reads the array afterwards.
    __asm__ volatile("" : : "r"(bytes) : "memory");
}

namespace {

// In a forked child of parent: the working folder, the added environment,
// then the program. The child dies with the test, so that a test that fails
// or is killed by its time-out leaves nothing running.
[[noreturn]] void ExecChild(pid_t parent, const std::string& program, const std::vector<std::string>& args,
                            const std::string& workingFolder, const std::vector<std::string>& extraEnv) {
    // The death signal covers only a parent that ends after prctl. If it ended earlier, the child
    // already has another parent, which the getppid comparison catches. _exit skips the exit
    // handlers and stream buffers inherited from the test.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, so each entry needs a copy that outlives the loop.
    for (const std::string& e : extraEnv) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& workingFolder, const std::string& logFile,
                                     const std::vector<std::string>& extraEnv, int closeInChild) {
    const pid_t parent = getpid();
    m_pid = fork();
    // The parent leaves here, and so does a failed fork, whose -1 makes Started return false.
    if (m_pid != 0) return;
    if (closeInChild >= 0) close(closeInChild);
    // Opened before ExecChild changes folder, so a relative log path is resolved against the
    // test's own folder.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
    ExecChild(parent, program, args, workingFolder, extraEnv);
}

BackgroundProcess::~BackgroundProcess() { Stop(SIGKILL); }

int BackgroundProcess::Stop(int sig) {
    // A second call, or one after Running saw the end, returns the stored code. Signalling a
    // reaped id could hit an unrelated process.
    if (m_pid <= 0) return m_exitCode;
    kill(m_pid, sig);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
}

bool BackgroundProcess::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    // Zero means the child is still running. Any other result ends the tracking, and since a
    // successful wait also reaps the child, its exit code has to be saved now for a later Stop.
    if (waitpid(m_pid, &status, WNOHANG) == 0) return true;
    m_pid = -1;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

namespace {

bool FileHolds(const std::string& path, const std::string& text) {
    return ReadFile(path).find(text) != std::string::npos;
}

// The process's resident set now (VmRSS), 0 when it cannot be read.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Skips the six characters of the label; atol passes over the blanks and stops at the
        // unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder, const std::vector<std::string>& extraEnv) {
    return RunProcess(program, args, workingFolder, extraEnv, SignalWhen{});
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingFolder, const std::vector<std::string>& extraEnv,
                         const SignalWhen& when) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        ExecChild(parent, program, args, workingFolder, extraEnv);
    }
    // The parent must drop its copies of the write ends, or the reads below would never see end of
    // file.
    close(outPipe[1]);
    close(errPipe[1]);
    const std::string watched = when.file.empty() || when.file[0] == '/' || workingFolder.empty()
                                    ? when.file
                                    : workingFolder + "/" + when.file;
    bool toSignal = when.signal != 0;
    const bool capped = when.killAboveResidentKb > 0;
    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        // While a signal waits for its text, the file is looked at every 20 ms.
        if (toSignal && FileHolds(watched, when.text)) {
            kill(pid, when.signal);
            toSignal = false;
        }
        if (capped && ResidentKb(pid) > when.killAboveResidentKb) kill(pid, SIGKILL);
        // With a text or a memory limit to watch, poll wakes after 20 ms even without output.
        // Otherwise it blocks until a pipe has data or closes. Once the signal is sent and no
        // limit is set, it goes back to blocking.
        if (poll(fds, 2, toSignal || capped ? 20 : -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A pipe closed without data may report only POLLHUP, so that also leads to a read,
            // which returns 0 and retires the descriptor. poll ignores entries set to -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage along with the status, which gives the peak memory of this
    // run rather than of all children so far.
    wait4(pid, &status, 0, &usage);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakResidentKb = usage.ru_maxrss;
    return result;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    return lines;
}

uint32_t ChunkDataOffset(const std::vector<uint8_t>& bytes, const char* tag) {
    // Chunks start after an 8-byte file header, each with a 4-byte tag and a 4-byte size that
    // excludes those 8 bytes. A 20-byte chunk at 8 puts the next one at 36, whose data offset is
    // 44.
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], tag, 4) == 0) return static_cast<uint32_t>(at + 8);
        at += 8 + size;
    }
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

namespace {
// Relaxed order is enough because the counter only counts and publishes no other data.
std::atomic<uint64_t> g_testThreads{0};
}  // namespace

void NoteTestThread() { g_testThreads.fetch_add(1, std::memory_order_relaxed); }
uint64_t TestThreadsStarted() { return g_testThreads.load(std::memory_order_relaxed); }

void RunOnStack(size_t stackBytes, const std::function<void()>& body) {
    NoteTestThread();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create takes. The
    // body travels by address, which stays valid because the join below waits for the thread.
    auto run = [](void* b) -> void* {
        (*static_cast<const std::function<void()>*>(b))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace qbtest
