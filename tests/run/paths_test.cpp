/*
 * Checks how the runner derives the game directory from g_DataFilePath, and the save area from
 * XDG_DATA_HOME and g_GameName. Both answers are kept in the process until the matching Forget
 * call, so a test forgets before its first read. Each test also clears the globals it set and
 * forgets again at its end, since later tests share the process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/run/entry.h"

namespace {

TEST(Paths, GameDirectoryIsTheDataFilesFolderKeptForTheRun) {
    g_DataFilePath = "/games/plomwick/data.win";
    Platform_ForgetGameDirectory();
    EXPECT_EQ(Platform_GetGameDirectory(), "/games/plomwick/");
    g_DataFilePath = "/elsewhere/data.win";
    EXPECT_EQ(Platform_GetGameDirectory(), "/games/plomwick/") << "computed once per run";
    Platform_ForgetGameDirectory();
    EXPECT_EQ(Platform_GetGameDirectory(), "/elsewhere/");
    // Cleared before the Forget, so the next read starts from the empty path.
    g_DataFilePath.clear();
    Platform_ForgetGameDirectory();
}

TEST(Paths, SaveAreaIsTheDataHomeAndTheGameName) {
    setenv("XDG_DATA_HOME", "/data/home", 1);
    g_GameName.clear();
    Platform_ForgetSavePrePend();  // a game run earlier in the process kept its own
    EXPECT_EQ(Platform_GetSavePrePend(), "") << "no name, no save area";
    // The empty answer was not kept: setting a name is enough for the next read to compute the
    // path.
    g_GameName = "Plomwick";
    testing::internal::CaptureStdout();
    EXPECT_EQ(Platform_GetSavePrePend(), "/data/home/Plomwick/");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SavePrePend = /data/home/Plomwick/\n");
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer from getenv.
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(Platform_GetSavePrePend(), "/data/home/Plomwick/") << "kept once computed";
    // The tests after this one in the process keep the real home and no game name.
    if (home) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    g_GameName.clear();
    Platform_ForgetSavePrePend();
}

// Both kinds of slash become underscores, as do the dots of "." and "..", while "...x" keeps its
// dots.
TEST(Paths, TheGameNameIsOneFolderOfTheDataHome) {
    setenv("XDG_DATA_HOME", "/data/home", 1);
    const struct {
        const char* name;
        const char* area;
    } cases[] = {
        {"../escaped", "/data/home/.._escaped/"},
        {"a/b\\c", "/data/home/a_b_c/"},
        {"/abs", "/data/home/_abs/"},
        {".", "/data/home/_/"},
        {"..", "/data/home/__/"},
        {"...x", "/data/home/...x/"},
        {"Plom.wick", "/data/home/Plom.wick/"},
    };
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        g_GameName = c.name;
        // Without this every case would read the first one's area.
        Platform_ForgetSavePrePend();
        EXPECT_EQ(Platform_GetSavePrePend(), c.area) << c.name;
    }
    testing::internal::GetCapturedStdout();
    unsetenv("XDG_DATA_HOME");
    g_GameName.clear();
    Platform_ForgetSavePrePend();
}

}  // namespace
