// The frame profiler on a clock the test drives: the call tree, frame and
// step totals, the text report, the periodic dump and the debugger's buffer form.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/clock.h"
#include "runner/core/code.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/profile_markers.h"
#include "runner/library/buffer.h"
#include "runner/library/load_save.h"
#include "runner/services/platform_services.h"
#include "support/test_support.h"

namespace {

// Drives the global profiler with hand-set times and checks exact figures against them. The
// fixture installs TestClock, which returns g_now, so time moves just when a test calls At and a
// duration is the difference of two such calls. Frames enclose steps and markers: BeginFrame comes
// first, Push and Pop nest inside, and EndFrame adds to the totals that the text report or
// WriteToBuffer then reads. TwoFrames supplies one workload to both the tree test and the report
// test.
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

void NoBuiltin(RValue*, CInstance*, CInstance*, int, RValue*) {}

struct ProfilerTest : testing::Test {
    qbtest::TempDir dir;
    void SetUp() override {
        g_now = 0;
        Timing_SetClock(TestClock);
        Timing_Init();
        g_ProfilerActive = false;
    }
    // The profiler, its active flag, the dump hook and the clock are process-wide, so whatever a
    // test leaves behind, such as a frame still open, has to go before the next one starts.
    void TearDown() override {
        g_Profiler.Free();
        g_ProfilerActive = false;
        g_ProfilerDumpHook = nullptr;
        Timing_SetClock(nullptr);
        Timing_Init();
    }
    void At(int64_t t) { g_now = t; }
    // A marker open from `from` to `to`.
    void Marker(uint32_t group, uint32_t id, int64_t from, int64_t to) {
        // The time is set before each call because Push and Pop take their readings from the
        // clock; the marker measures exactly to - from.
        At(from);
        g_Profiler.Push(group, id);
        At(to);
        g_Profiler.Pop();
    }
};

// Pads on the right. Text longer than the width stays whole, and the comparison keeps the unsigned
// subtraction from wrapping. "Frame Count:" has 12 characters, so a width of 30 adds 18 spaces.
std::string Col(const std::string& text, size_t width) { return text + std::string(width > text.size() ? width - text.size() : 0, ' '); }
std::string Row(const char* name, const char* perFrame, const char* perCall, const char* callsPerFrame) {
    return Col(name, 50) + " " + Col(perFrame, 12) + " " + Col(perCall, 12) + " " + callsPerFrame + "\n";
}

// Two frames: the same section under two parents, a builtin, a code object
// and an unknown group.
void TwoFrames(ProfilerTest& t) {
    t.At(1000);
    g_Profiler.BeginFrame();
    // A fatal assertion returns from this helper alone, so the calling test would still go on.
    ASSERT_TRUE(g_ProfilerActive);
    // The step is itself a node of the tree, [DoAStep], so the two markers below become its
    // children rather than the root's.
    g_Profiler.BeginStep();
    t.Marker(6, kSectionHandleStep, 1000, 1300);
    t.Marker(6, kSectionGraphicsFlush, 1300, 1400);
    t.At(1500);
    g_Profiler.EndStep();
    // The 500 microseconds after the step count toward the frame but not the step.
    t.At(2000);
    g_Profiler.EndFrame();

    t.At(3000);
    g_Profiler.BeginFrame();
    // No step is open yet, so this flush hangs under the root and gets a node apart from the one
    // under the step.
    t.Marker(6, kSectionGraphicsFlush, 3000, 3200);
    t.Marker(0, 0, 3200, 3250);
    t.Marker(1, 0, 3250, 3290);
    // Group 9 has no names to look up, which the report shows as <?>.
    t.Marker(9, 1, 3290, 3320);
    t.At(3320);
    g_Profiler.BeginStep();
    t.Marker(6, kSectionGraphicsFlush, 3320, 3420);
    t.At(3520);
    g_Profiler.EndStep();
    t.At(4000);
    g_Profiler.EndFrame();
}

TEST_F(ProfilerTest, TheTreeKeepsOneNodePerParentAndTheTotalsAddUp) {
    g_Profiler.Start(dir.file("p.txt").c_str(), 0);
    TwoFrames(*this);
    EXPECT_FALSE(g_Profiler.InFrame());
    EXPECT_EQ(g_Profiler.FramesCounted(), 2u);
    EXPECT_EQ(g_Profiler.TotalFrameTime(), 2000u);
    // The steps last 500 and 200 microseconds.
    EXPECT_EQ(g_Profiler.TotalStepTime(), 700u);
    // Measured from one frame start to the next, 1000 to 3000, so it includes the idle time
    // between frames.
    EXPECT_EQ(g_Profiler.TotalBetweenFrames(), 2000u);
    // root, DoAStep, HandleStep and flush under it, then flush, builtin, code and unknown under the root
    ASSERT_EQ(g_Profiler.NodeCount(), 8);
    const ProfilerNode& root = g_Profiler.Node(0);
    EXPECT_EQ(root.key, 0u);
    EXPECT_EQ(root.firstChild, 1);
    const ProfilerNode& step = g_Profiler.Node(1);
    // A key packs the group above bit 28 and the id below it; 21 is the id of the step's own
    // section.
    EXPECT_EQ(step.key, (6u << 28) | 21u);
    EXPECT_EQ(step.calls, 2u);
    EXPECT_EQ(step.total, 700u);
    EXPECT_EQ(step.firstChild, 2);
    EXPECT_EQ(step.nextSibling, 4) << "the flush under the root follows the step";
    EXPECT_EQ(g_Profiler.Node(2).nextSibling, 3);
    EXPECT_EQ(g_Profiler.Node(3).calls, 2u) << "the flush under the step, once in each frame";
    // 100 in each frame: the second frame finds the node made in the first and adds to it.
    EXPECT_EQ(g_Profiler.Node(3).total, 200u);
    EXPECT_EQ(g_Profiler.Node(4).key, (6u << 28) | 14u);
    EXPECT_EQ(g_Profiler.Node(4).total, 200u);
    // Siblings are chained in the order they were first seen, so the nodes under the root run 1,
    // 4, 5, 6, 7.
    EXPECT_EQ(g_Profiler.Node(4).nextSibling, 5);
    EXPECT_EQ(g_Profiler.Node(7).nextSibling, -1);
    // Counts by key across the whole tree: two calls under the step and one under the root.
    EXPECT_EQ(g_Profiler.CallCount(6, kSectionGraphicsFlush), 3u);
}

TEST_F(ProfilerTest, TheDumpIsSortedByTimeAndNamesEveryGroup) {
    // Emptying the registry first gives alpha_builtin id 0, the id TwoFrames pushes for group 0.
    Function_Free();
    Function_Add("alpha_builtin", NoBuiltin, 0, false);
    // Index 0 matches the marker of group 1. Markers carry ids and no names, so the object stays
    // alive until the report is written.
    CCode code(0, 1);
    code.m_name = "qbl_Script_walk";
    const std::string saved = g_DataFilePath;
    g_DataFilePath = "/games/sample.win";
    const std::string file = dir.file("profile.txt");
    g_Profiler.Start(file.c_str(), 0);
    TwoFrames(*this);
    g_Profiler.DumpIfRequested();
    g_DataFilePath = saved;
    Function_Free();

    // Rows merge nodes of the same key. The flush has 200 + 200 microseconds in 3 calls over 2
    // frames: 0.200 ms a frame, 0.133 ms a call and 1.5 calls a frame. A parent's time includes
    // its children's, so the rows add up to more than the steps and markers really took.
    const std::string expected = "/games/sample.win (Win32)\n\n" + Col("Frame Count:", 30) + " 2\n" +
                                 Col("Frame total ms:", 30) + " 2\n" + Col("Average frame time(ms):", 30) +
                                 " 1.00\n" + Col("Average step time(ms):", 30) + " 0.35\n\n" +
                                 Row("CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME") +
                                 Row("[DoAStep]", "0.350", "0.350", "1.000") +
                                 Row("[GraphicsFlush]", "0.200", "0.133", "1.500") +
                                 Row("[HandleStep]", "0.150", "0.300", "0.500") +
                                 Row("alpha_builtin", "0.025", "0.050", "0.500") +
                                 Row("qbl_Script_walk", "0.020", "0.040", "0.500") +
                                 Row("<?>", "0.015", "0.030", "0.500");
    EXPECT_EQ(qbtest::ReadFile(file), expected);
}

// A dump taken inside the first frame has no finished frame to divide by, and the averages must
// still print as zero.
TEST_F(ProfilerTest, AReportWithoutFramesPrintsZeroAverages) {
    const std::string file = dir.file("empty.txt");
    g_Profiler.Start(file.c_str(), 0);
    At(10);
    g_Profiler.BeginFrame();
    g_Profiler.Push(6, kSectionHandleStep);  // never closed: the frame does not end
    g_Profiler.DumpIfRequested();
    const std::string text = qbtest::ReadFile(file);
    EXPECT_NE(text.find(Col("Frame Count:", 30) + " 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(Col("Average frame time(ms):", 30) + " 0.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find(Col("Average step time(ms):", 30) + " 0.00\n"), std::string::npos) << text;
}

TEST_F(ProfilerTest, TheIntervalDumpsOnceMoreThanItsSecondsHavePassed) {
    // Static, so the hook's lambda can reach it without a capture; it is reset by hand because it
    // outlives the test body.
    static int dumps;
    dumps = 0;
    g_Profiler.Start(dir.file("p.txt").c_str(), 1);
    g_ProfilerDumpHook = [] { ++dumps; };
    const struct {
        int64_t end;
        int dumps;
    } frames[] = {{500, 0}, {1000000, 0}, {1000500, 0}, {1000501, 1}, {2000000, 1}, {2000502, 2}};
    for (const auto& f : frames) {
        At(f.end - 10);
        g_Profiler.BeginFrame();
        At(f.end);
        g_Profiler.EndFrame();
        EXPECT_EQ(dumps, f.dumps) << "frame ending at " << f.end;
    }

    // Interval 0: only at shut-down.
    g_Profiler.Start(dir.file("q.txt").c_str(), 0);
    g_ProfilerDumpHook = [] { ++dumps; };
    dumps = 0;
    for (int64_t end : {100, 5000000, 9000000}) {
        At(end - 10);
        g_Profiler.BeginFrame();
        At(end);
        g_Profiler.EndFrame();
    }
    EXPECT_EQ(dumps, 0);
}

TEST_F(ProfilerTest, TheDumpFileLandsInTheSaveAreaUnlessItNamesAFolder) {
    const std::string save = dir.path() + "/save/";
    static std::string saveArea;
    saveArea = save;
    LoadSaveFolderHooks& hooks = LoadSave_FolderHooks();
    const LoadSaveFolderHooks before = hooks;
    hooks.saveArea = []() -> const std::string& { return saveArea; };
    Profiler_Start("f", 1);
    // Put back before the name is checked, so the path must have been settled during
    // Profiler_Start.
    hooks = before;
    EXPECT_EQ(std::string(g_Profiler.DumpFile()), save + "f");
    At(5);
    Profiler_BeginFrame();
    At(7);
    Profiler_EndFrame();
    Profiler_DumpIfRequested();
    EXPECT_NE(qbtest::ReadFile(save + "f").find(Col("Frame Count:", 30) + " 1\n"), std::string::npos);

    const std::string given = dir.file("given.txt");
    Profiler_Start(given.c_str(), 0);
    EXPECT_EQ(std::string(g_Profiler.DumpFile()), given);
    Profiler_Free();
    EXPECT_FALSE(g_Profiler.Alive());
    Profiler_DumpIfRequested();
    EXPECT_FALSE(qbtest::FileExists(given)) << "a freed profiler dumps nothing";
}

TEST_F(ProfilerTest, AFileThatCannotBeOpenedGivesNoReport) {
    // The folder does not exist and the dump must not create it.
    g_Profiler.Start((dir.path() + "/missing/folder/p.txt").c_str(), 0);
    g_Profiler.DumpIfRequested();
    EXPECT_FALSE(qbtest::FileExists(dir.path() + "/missing/folder/p.txt"));
}

// The buffer form, read back word by word.
struct Words {
    // Borrowed, not owned. Reads must follow the writer's order; at counts the bytes consumed, so
    // it can be compared with the buffer's position at the end.
    IBuffer* buffer;
    int32_t at = 0;
    uint32_t U32() {
        uint32_t v;
        std::memcpy(&v, buffer->m_pData + at, 4);
        at += 4;
        return v;
    }
    int32_t S32() { return int32_t(U32()); }
    float F32() {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
};

TEST_F(ProfilerTest, CaptureModeRecordsEachFrameAndWriteToBufferStartsAgain) {
    // Without a file name the profiler records for the debugger instead of writing a report.
    g_Profiler.Start(nullptr, 0);
    EXPECT_TRUE(g_Profiler.CaptureMode());
    At(100);
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive) << "off until the debugger enables it";
    g_Profiler.SetEnabled(true);

    // A frame with only the root: a record of three words.
    At(1000);
    g_Profiler.BeginFrame();
    At(1250);
    g_Profiler.EndFrame();
    // A frame with a step and a section inside it.
    At(2000);
    g_Profiler.BeginFrame();
    g_Profiler.BeginStep();
    Marker(6, kSectionHandleAlarm, 2000, 2040);
    At(2100);
    g_Profiler.EndStep();
    At(2300);
    g_Profiler.EndFrame();

    // Starts smaller than the 192 bytes finally written, so the buffer has to grow.
    Buffer_Standard buffer(64, BUFFER_GROW, 1);
    At(3000);
    g_Profiler.BeginFrame();
    g_Profiler.WriteToBuffer(&buffer);
    ASSERT_EQ(buffer.m_position, 4) << "during a frame: one s32 0";
    EXPECT_EQ(Words{&buffer}.S32(), 0);
    At(3000);
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.FramesCounted(), 3u) << "nothing was reset";

    buffer.Seek(0, 0);
    g_Profiler.WriteToBuffer(&buffer);
    Words w{&buffer};
    EXPECT_EQ(w.S32(), 3);
    EXPECT_FLOAT_EQ(w.F32(), 0.55f) << "250 + 300 + 0 microseconds";
    EXPECT_FLOAT_EQ(w.F32(), 0.1f);
    EXPECT_FLOAT_EQ(w.F32(), 2.0f) << "1000 + 1000 between the frame starts";
    ASSERT_EQ(w.S32(), 3);
    // Each node is its id, calls, total, first child and next sibling. The id is written in
    // decimal form, group * 100000 + id, so 600021 is group 6, section 21.
    const uint32_t nodes[3][5] = {
        {0, 0, 0, 1, uint32_t(-1)},
        {600021, 1, 100, 2, uint32_t(-1)},
        {600008, 1, 40, uint32_t(-1), uint32_t(-1)},
    };
    for (const auto& n : nodes) {
        for (uint32_t v : n) EXPECT_EQ(w.U32(), v);
    }
    EXPECT_EQ(w.U32(), 1u) << "capture follows";
    // Each record opens with frame time, step time and node count. A lone root gets no node
    // entries; otherwise each node adds its id, its time in that frame and a word with the first
    // child in the low half. The tree outlives a frame, so the last record still lists three
    // nodes, with zero times.
    const uint32_t capture[] = {
        250, 0, 1,                                   // the root-only frame
        300, 100, 3,                                 // the frame with the step
        0, 0, 0xFFFF0001u,                           // root: first child 1
        600021, 100, 0xFFFF0002u,                    // DoAStep: first child 2
        600008, 40, 0xFFFFFFFFu,                     // HandleAlarm
        0, 0, 3,                                     // the last frame, nothing measured in it
        0, 0, 0xFFFF0001u, 600021, 0, 0xFFFF0002u, 600008, 0, 0xFFFFFFFFu,
    };
    for (uint32_t v : capture) EXPECT_EQ(w.U32(), v);
    // Every byte written has been read, so nothing follows the capture.
    EXPECT_EQ(buffer.m_position, w.at);
    EXPECT_EQ(g_Profiler.FramesCounted(), 0u);
    // The root survives the reset.
    EXPECT_EQ(g_Profiler.NodeCount(), 1);
    EXPECT_EQ(g_Profiler.CaptureUsed(), 0);

    buffer.Seek(0, 0);
    g_Profiler.WriteToBuffer(&buffer);
    EXPECT_EQ(buffer.m_position, 4) << "nothing counted since";
}

TEST_F(ProfilerTest, PausedOrDisabledFramesAreNotProfiled) {
    g_Profiler.Start(dir.file("p.txt").c_str(), 0);
    At(10);
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    // Pausing takes effect in the middle of a frame, and that frame is then dropped: EndFrame does
    // not count it.
    g_Profiler.SetPaused(true);
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.EndFrame();
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    g_Profiler.SetPaused(false);
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_ProfilerActive);
    // Disabling drops an open frame in the same way, so none of the three frames begun here is
    // counted.
    g_Profiler.SetEnabled(false);
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.FramesCounted(), 0u);
}

TEST_F(ProfilerTest, AnUnstartedProfilerStaysOff) {
    // A separate instance, though it shares the global active flag. Each call, Free included, has
    // to be harmless without a Start.
    CProfiler inert;
    inert.BeginFrame();
    EXPECT_FALSE(g_ProfilerActive);
    inert.EndFrame();
    EXPECT_EQ(inert.FramesCounted(), 0u);
    inert.DumpIfRequested();
    inert.Free();
}

}  // namespace
