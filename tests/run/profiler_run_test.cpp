// The frame loop under the profiler: every frame is counted, the update is
// the step, and the stages open their sections inside it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "room_run_fixture.h"
#include "runner/core/profile_markers.h"
#include "runner/services/platform_services.h"
#include "support/test_support.h"

namespace roomtest {
namespace {

// The CALLS/FRAME column of a report line that starts with name, "" when none does.
std::string CallsPerFrame(const std::string& report, const std::string& name) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + " ", 0) == 0) return line.substr(line.rfind(' ') + 1);
    }
    return "";
}

// The report of the test game's first room run for that many profiled frames.
std::string ProfiledReport(int frames) {
    FakeTime time;
    Game game;
    EXPECT_TRUE(game.loaded);
    qbtest::TempDir dir;
    const std::string file = dir.file("frames.txt");
    Profiler_Start(file.c_str(), 0);
    StartFirstRoom();
    for (int i = 0; i < frames; ++i) Run_Frame();
    Profiler_DumpIfRequested();
    Profiler_Free();
    EXPECT_FALSE(g_ProfilerActive);
    return qbtest::ReadFile(file);
}

TEST(ProfilerRun, ProfiledFramesTimeTheUpdateAndItsStages) {
    const std::string report = ProfiledReport(3);
    EXPECT_NE(report.find("Frame Count:                   3\n"), std::string::npos) << report;
    // Each frame: one update, the begin, normal and end steps, one alarm pass.
    EXPECT_EQ(CallsPerFrame(report, "[DoAStep]"), "1.000") << report;
    EXPECT_EQ(CallsPerFrame(report, "[HandleStep]"), "3.000") << report;
    EXPECT_EQ(CallsPerFrame(report, "[HandleAlarm]"), "1.000") << report;
    EXPECT_EQ(CallsPerFrame(report, "[RoomSpeedSync]"), "1.000") << report;
}

TEST(ProfilerRun, TheReportNamesTheCodeObjectsOfTheEventsThatRan) {
    const std::string report = ProfiledReport(2);
    // One instance of each: its step events run once a frame, and the
    // inherited ones of the child only through the child's own.
    for (const char* object : {"obj_child", "obj_plain", "obj_keeper"}) {
        EXPECT_EQ(CallsPerFrame(report, qbw::ObjectEntryName(object, "3", 0)), "1.000") << object << "\n" << report;
    }
    EXPECT_EQ(CallsPerFrame(report, qbw::ObjectEntryName("obj_grand", "3", 1)), "2.000")
        << "the begin step of grand, and of the child and parent that inherit it\n" << report;
}

}  // namespace
}  // namespace roomtest
