// Every test program holds this listener: a test that starts a thread of
// ours, makes the process layer start one or starts one itself (through the
// helpers of test_support.h) must belong to a suite named in
// tests/threaded_tests.txt, the list the thread sanitizer run takes its
// tests from, so that no test with threads escapes that run.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/os/process.h"
#include "runner/core/threads.h"
#include "support/test_support.h"

namespace {

uint64_t ThreadsStarted() { return Thread_StartedCount() + Platform_ThreadsStarted() + qbtest::TestThreadsStarted(); }

// The suites of the list: each line "program suite", "#" starts a comment.
std::set<std::string> ListedSuites() {
    std::set<std::string> suites;
    std::ifstream in(QB_THREADED_TESTS);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string program, suite;
        if (words >> program >> suite) suites.insert(suite);
    }
    return suites;
}

class ThreadCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { m_before = ThreadsStarted(); }
    // End events reach the listeners last-added first, so a failure added
    // here is part of the test's result before it is printed.
    void OnTestEnd(const testing::TestInfo& test) override {
        if (ThreadsStarted() == m_before) return;
        static const std::set<std::string> listed = ListedSuites();
        if (listed.count(test.test_suite_name())) return;
        ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                      << " starts threads, but its suite is not listed in tests/threaded_tests.txt, so the thread "
                         "sanitizer run (./dev test --tsan) would not cover it";
    }
    uint64_t m_before = 0;
};

const bool g_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ThreadCheck);
    return true;
}();

}  // namespace
