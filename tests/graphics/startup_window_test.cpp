// plomwick's start-up makes its window and device on the offscreen driver.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace qbtest {
namespace {

TEST(StartupWindow, PlomwickCreatesItsWindowAndDeviceHeadless) {
    TempDir dir;
    WriteFile(dir.file("game.win"), "FORM");
    const ProcessResult r = RunProcess(QB_PLOMWICK_EXE, {"-game", dir.file("game.win")}, dir.path(), {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = r.out;
    const size_t window = out.find("CreateWindowEx\n");
    const size_t device = out.find("Graphics initialisation end...\n");
    ASSERT_NE(window, std::string::npos) << out;
    ASSERT_NE(device, std::string::npos) << out;
    EXPECT_LT(window, device);
    EXPECT_EQ(out.find("Failed to create mainwindow"), std::string::npos);
}

}  // namespace
}  // namespace qbtest
