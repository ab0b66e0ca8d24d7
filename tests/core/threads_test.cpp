#include "runner/core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "runner/core/memory_manager.h"
#include "support/test_support.h"

namespace {

TEST(Threads, AWorkerReadsZeroFromTheContextSlotAndRunningEndsAtZero) {
    const int slot = Tls_Alloc();
    ASSERT_NE(slot, kTlsInvalid);
    MemoryManager::SetContextSlot(slot);
    Tls_SetValue(slot, 1);
    struct Seen {
        intptr_t slotValue = -1;
        uint8_t runningInside = 0;
    } seen;
    CThread thread;
    ASSERT_TRUE(thread.Start(
        [](CThread* t) -> uint32_t {
            auto* s = static_cast<Seen*>(t->m_argument);
            s->slotValue = Tls_GetValue(MemoryManager::ContextSlot());
            s->runningInside = t->m_running.load();
            return 7;
        },
        &seen));
    thread.WaitForExit();
    EXPECT_EQ(seen.slotValue, 0);
    EXPECT_EQ(seen.runningInside, 1);
    EXPECT_EQ(thread.m_running.load(), 0);
    EXPECT_EQ(thread.m_exitCode.load(), 7u);
    thread.WaitForExit();  // returns at once once ended
    EXPECT_EQ(Tls_GetValue(slot), 1) << "the main thread keeps its value";
    EXPECT_EQ(Tls_GetValue(kTlsInvalid), 0);
}

TEST(Threads, TheStopProtocolEndsAPollingThread) {
    std::atomic<int> polls{0};
    CThread thread;
    thread.m_argument = &polls;
    ASSERT_TRUE(thread.Start(
        [](CThread* t) -> uint32_t {
            auto* n = static_cast<std::atomic<int>*>(t->m_argument);
            while (!t->TerminateRequested()) {
                ++*n;
                Thread_Sleep(1);
            }
            return 0;
        },
        &polls));
    while (polls.load() < 2) Thread_Sleep(1);
    thread.RequestTerminate();
    thread.WaitForExit();
    EXPECT_EQ(thread.m_running.load(), 0);
}

// An owner may poll running from its own thread and then read the exit
// code without joining: the thread's result is published with running.
TEST(Threads, TheOwnerSeesTheExitCodeOnceRunningReadsZero) {
    struct Shared {
        uint32_t result = 0;
    } shared;
    CThread thread;
    ASSERT_TRUE(thread.Start(
        [](CThread* t) -> uint32_t {
            auto* s = static_cast<Shared*>(t->m_argument);
            s->result = 41;
            return 42;
        },
        &shared));
    while (thread.m_running.load()) Thread_Sleep(1);
    EXPECT_EQ(thread.m_exitCode.load(), 42u);
    EXPECT_EQ(shared.result, 41u) << "what the function wrote is visible once running is 0";
    thread.WaitForExit();
}

TEST(Threads, AMutexIsReentrant) {
    Mutex m("TermMutex");
    EXPECT_TRUE(m.Lock());
    EXPECT_TRUE(m.Lock());
    m.Unlock();
    // Still held once: another thread must not get it until the second unlock.
    std::atomic<bool> got{false};
    CThread other;
    other.m_argument = &m;
    struct Ctx {
        Mutex* m;
        std::atomic<bool>* got;
    } ctx{&m, &got};
    other.Start(
        [](CThread* t) -> uint32_t {
            auto* c = static_cast<Ctx*>(t->m_argument);
            c->m->Lock();
            c->got->store(true);
            c->m->Unlock();
            return 0;
        },
        &ctx);
    Thread_Sleep(20);
    EXPECT_FALSE(got.load());
    m.Unlock();
    other.WaitForExit();
    EXPECT_TRUE(got.load());
}

// A test outside the suites of tests/threaded_tests.txt that starts a thread
// is failed by the listener every test program holds, so that the thread
// sanitizer run cannot miss it. The probe below starts one only when its
// variable is set: this program runs itself with the variable and only the
// probe selected, and the probe must fail, naming the list.
TEST(UnlistedThreadProbe, StartsAThreadWhenAsked) {
    if (!std::getenv("QB_THREAD_PROBE")) GTEST_SKIP() << "run by Threads.ATestOutsideTheListThatStartsAThreadFails";
    CThread thread;
    ASSERT_TRUE(thread.Start([](CThread*) -> uint32_t { return 0; }, nullptr));
    thread.WaitForExit();
}

TEST(Threads, ATestOutsideTheListThatStartsAThreadFails) {
    const qbtest::ProcessResult r = qbtest::RunProcess(
        std::filesystem::read_symlink("/proc/self/exe").string(), {"--gtest_filter=UnlistedThreadProbe.StartsAThreadWhenAsked"}, std::string(), {"QB_THREAD_PROBE=1"});
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("UnlistedThreadProbe.StartsAThreadWhenAsked starts threads, but its suite is not listed in "
                         "tests/threaded_tests.txt"),
              std::string::npos)
        << r.out;
}

}  // namespace

namespace {

// The listener sees the threads tests start only through the helpers of
// test_support.h: no test source starts one another way.
TEST(Threads, TestsStartTheirThreadsThroughTheCountingHelpers) {
    namespace fs = std::filesystem;
    const fs::path tests = fs::path(QB_THREADED_TESTS).parent_path();
    // Split so that this file does not match itself.
    const std::regex raw(std::string("std::") + "j?thread\\s*([({]|[A-Za-z_]\\w*\\s*[({])|pthread_" + "create\\s*\\(");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tests)) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
        if (p.parent_path().filename() == "support") continue;
        ++files;
        std::ifstream in(p);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            EXPECT_FALSE(std::regex_search(line, raw)) << p.string() << ":" << n << ": " << line;
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace
