#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "runner/run/entry.h"

namespace {

// The first Ctrl+C asks the run to quit at its next message pump; a second
// one ends the process, whatever the run is doing. The same request delivered
// twice in a row (timeout signals its child, then its process group) is one.
TEST(InterruptDeathTest, ASecondInterruptEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Runner_InstallInterruptHandlers();
            raise(SIGINT);
            if (!Runner_Interrupted()) _exit(3);
            raise(SIGINT);  // a repeat of the same request
            usleep(400000);
            raise(SIGINT);
            _exit(4);  // still alive: the second request was ignored
        },
        testing::KilledBySignal(SIGINT), "Interrupted again: ending now");
    EXPECT_EXIT(
        {
            Runner_InstallInterruptHandlers();
            raise(SIGTERM);
            if (!Runner_Interrupted()) _exit(3);
            usleep(400000);
            raise(SIGTERM);
            _exit(4);
        },
        testing::KilledBySignal(SIGTERM), "Interrupted again");
}

// One request to a run that never reaches its next frame still ends the
// process once the grace period is over (here 1 second); a run that ends
// within it is not cut short.
TEST(InterruptDeathTest, OneRequestEndsARunThatHangs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                Runner_InstallInterruptHandlers(1);
                raise(sig);
                for (;;) pause();  // a frame that never ends
            },
            testing::KilledBySignal(sig), "Interrupted again: ending now");
    }
    EXPECT_EXIT(
        {
            Runner_InstallInterruptHandlers(1);
            raise(SIGTERM);
            std::fprintf(stderr, "ending by itself\n");
            _exit(Runner_Interrupted() ? 6 : 3);
        },
        testing::ExitedWithCode(6), "ending by itself");
}

TEST(InterruptDeathTest, ARepeatAtOnceIsTheSameRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Runner_InstallInterruptHandlers();
            raise(SIGINT);
            raise(SIGINT);
            std::fprintf(stderr, "still running\n");
            _exit(Runner_Interrupted() ? 5 : 3);
        },
        testing::ExitedWithCode(5), "still running");
}

}  // namespace
