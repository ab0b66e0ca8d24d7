// Profiler markers: a section closes only the marker it opened, and nothing
// is recorded while the profiler is off.

#include <gtest/gtest.h>

#include "runner/core/profile_markers.h"

namespace {

struct Profiler : testing::Test {
    void TearDown() override {
        g_ProfilerActive = false;
        g_Profiler.Reset();
    }
};

TEST_F(Profiler, SectionsNestAndCount) {
    g_ProfilerActive = true;
    {
        const ProfilerSection outer(kSectionSpriteDraw);
        {
            const ProfilerSection inner(kSectionGraphicsFlush);
            ASSERT_EQ(g_Profiler.OpenMarkers().size(), 2u);
            EXPECT_EQ(g_Profiler.OpenMarkers()[1].group, 6u);
            EXPECT_EQ(g_Profiler.OpenMarkers()[1].id, 14u);
        }
        EXPECT_EQ(g_Profiler.CallCount(6, 14), 1u);
        EXPECT_EQ(g_Profiler.CallCount(6, 15), 0u) << "still open";
    }
    EXPECT_TRUE(g_Profiler.OpenMarkers().empty());
    EXPECT_EQ(g_Profiler.CallCount(6, 15), 1u);
}

TEST_F(Profiler, NothingWhileOff) {
    g_Profiler.Push(6, 12);
    {
        const ProfilerSection s(kSectionSpriteDraw);
        // Turned on inside a section that opened nothing: it must not close the outer marker.
        g_ProfilerActive = true;
    }
    ASSERT_EQ(g_Profiler.OpenMarkers().size(), 1u);
    g_ProfilerActive = false;
    Profiler_PopIfActive();
    EXPECT_EQ(g_Profiler.OpenMarkers().size(), 1u);
    g_ProfilerActive = true;
    Profiler_PopIfActive();
    EXPECT_TRUE(g_Profiler.OpenMarkers().empty());
    EXPECT_EQ(g_Profiler.CallCount(6, 12), 1u);
    Profiler_PopIfActive();  // an empty stack stays empty
    g_Profiler.Pop();
    EXPECT_TRUE(g_Profiler.OpenMarkers().empty());
    EXPECT_EQ(g_Profiler.CallCount(6, 12), 1u);
    EXPECT_EQ(g_Profiler.CallCount(6, 15), 0u);
}

}  // namespace
