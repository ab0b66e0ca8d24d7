#include "platform/os/signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

const char* g_crashText = "";
void (*g_crashLast)() = nullptr;
const char* g_interruptText = "";
void (*g_interruptLast)() = nullptr;

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_firstSignal = 0;
unsigned g_graceSeconds = 0;
// When the first request came, in monotonic milliseconds.
std::atomic<int64_t> g_firstInterruptMs{0};
// One request can arrive twice in a row: timeout, for one, signals its child
// and then its whole process group. Repeats this close count as one.
constexpr int64_t kRepeatWindowMs = 250;

void WriteText(int fd, const char* text) {
    ssize_t ignored = write(fd, text, std::strlen(text));
    (void)ignored;
}

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void OnCrash(int) {
    // A signal sent to the process group can reach two threads at once: only
    // the first reports and ends the process.
    static std::atomic<bool> entered{false};
    if (entered.exchange(true)) {
        for (;;) pause();
    }
    WriteText(STDOUT_FILENO, g_crashText);
    if (g_crashLast) g_crashLast();
    _exit(1);
}

// Raised inside its own handler the signal waits for the handler's return,
// and is then taken by the default action.
void EndBySignal(int sig) {
    WriteText(STDERR_FILENO, g_interruptText);
    if (g_interruptLast) g_interruptLast();
    std::signal(sig, SIG_DFL);
    raise(sig);
}

// A second request ends the process at once: a start-up or a loop that never
// reaches the message pump must still be stoppable. So does the first one
// when the run has not ended within the grace period after it (a frame that
// never ends, one request sent by a supervisor that waits).
void OnInterrupt(int sig) {
    const int64_t now = MonotonicMs();
    if (!g_interrupted) {
        g_firstInterruptMs.store(now);
        g_firstSignal = sig;
        g_interrupted = 1;
        if (g_graceSeconds > 0) alarm(g_graceSeconds);
        return;
    }
    if (now - g_firstInterruptMs.load() < kRepeatWindowMs) return;
    EndBySignal(sig);
}

void OnGraceOver(int) { EndBySignal(g_firstSignal ? int(g_firstSignal) : SIGTERM); }

}  // namespace

void Platform_InstallCrashHandlers(const char* text, void (*last)()) {
    g_crashText = text ? text : "";
    g_crashLast = last;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, OnCrash);
}

void Platform_InstallInterruptHandlers(const char* text, void (*last)(), unsigned graceSeconds) {
    g_interruptText = text ? text : "";
    g_interruptLast = last;
    g_interrupted = 0;
    g_firstSignal = 0;
    g_graceSeconds = graceSeconds;
    alarm(0);
    std::signal(SIGALRM, OnGraceOver);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool Platform_Interrupted() { return g_interrupted != 0; }
