// The frame's start and end and the batch flush each open and close their
// profiler section.
#include <gtest/gtest.h>

#include "graphics/draw_fixture.h"
#include "runner/core/profile_markers.h"
#include "runner/graphics/frame.h"

namespace qbtest {
namespace {

// Runs a start and an end of a frame on the recording device with the profiler off and then on,
// and checks by call counts and by the empty list of open markers that the sections close. The
// profiler is global, so TearDown switches it off and resets it for the tests that follow.
struct FrameMarkers : RecordingTest {
    void TearDown() override {
        g_ProfilerActive = false;
        g_Profiler.Reset();
        RecordingTest::TearDown();
    }
};

TEST_F(FrameMarkers, StartAndEndOfTheFrame) {
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(false));
    EXPECT_EQ(g_Profiler.CallCount(6, 25), 0u) << "the profiler is off";
    EXPECT_EQ(g_Profiler.CallCount(6, 26), 0u);
    g_ProfilerActive = true;
    ASSERT_TRUE(Start_Frame());
    EXPECT_TRUE(g_Profiler.OpenMarkers().empty());
    EXPECT_EQ(g_Profiler.CallCount(6, 25), 1u);
    ASSERT_TRUE(End_Frame(false));
    EXPECT_TRUE(g_Profiler.OpenMarkers().empty());
    EXPECT_EQ(g_Profiler.CallCount(6, 26), 1u);
    // A baseline: the frame's own flushes are counted here, so the explicit flush below must add
    // exactly one.
    const uint64_t flushes = g_Profiler.CallCount(6, 14);
    EXPECT_GE(flushes, 1u) << "the frame's end flushes the batch";
    GraphicsFlush();
    EXPECT_EQ(g_Profiler.CallCount(6, 14), flushes + 1);
    EXPECT_TRUE(g_Profiler.OpenMarkers().empty());
    // Comes last, as nothing can be drawn once the device is gone.
    g_D3D.device.reset();
    EXPECT_FALSE(Start_Frame());
    EXPECT_EQ(g_Profiler.CallCount(6, 25), 1u) << "no device: no section";
}

}  // namespace
}  // namespace qbtest
