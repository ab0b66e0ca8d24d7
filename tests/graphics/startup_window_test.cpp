// The start-up makes its window and device on the offscreen driver.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tools/game_data.h"

namespace qbtest {
namespace {

TEST(StartupWindow, PlomwickCreatesItsWindowAndDeviceHeadless) {
    TempDir dir;
    // A checked loader refuses a bare tag: an empty game written by the tools is the smallest file.
    ASSERT_TRUE(qbw::WriteGameDataFile(qbw::GameData(), dir.file("game.win")));
    const ProcessResult r = RunProcess(QB_QUORRABEL_EXE, {"-game", dir.file("game.win")}, dir.path(), {"SDL_VIDEODRIVER=offscreen"});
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
