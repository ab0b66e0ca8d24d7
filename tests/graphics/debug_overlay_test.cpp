// The debug overlay on the recording device with a clock set by hand: the
// timing bars, the frame rate and its statistics, the nesting of markers, the
// debug font's text, the panel's tap sequences and the state it saves.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/draw_fixture.h"
#include "runner/core/clock.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/texture_draw.h"
#include "runner/input/input_state.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

int64_t g_now = 0;
int64_t Clock() { return g_now; }

struct Drawn {
    uint32_t type;
    std::vector<BatchVertex> v;
};

class DebugOverlay : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GR_Batch_SetMethod(2);
        g_now = 0;
        Timing_SetClock(Clock);
        Timing_Init();
        GR_Debug_State() = GR_DebugState();
        GR_Debug_Hooks() = DebugOverlayHooks();
        IO_FrameState() = FrameInputState();
        g_Frame = GR_FrameState();
        g_D3D.storedWidth = g_D3D.displayWidth = 800;
        g_D3D.storedHeight = g_D3D.displayHeight = 600;
        GR_Debug_InitOverlay();
        Device()->ClearRecords();
    }
    void TearDown() override {
        GR_Debug_ReleaseOverlay();
        GR_Debug_State() = GR_DebugState();
        GR_Debug_Hooks() = DebugOverlayHooks();
        IO_FrameState() = FrameInputState();
        g_Frame = GR_FrameState();
        Timing_SetClock(nullptr);
        RecordingTest::TearDown();
    }
    static void At(int64_t t) { g_now = t; }
    // Every batch drawn so far with 24-byte vertices, in order.
    static std::vector<Drawn> Draws() {
        GraphicsFlush();
        std::vector<Drawn> out;
        const std::vector<uint8_t>& bytes = Device()->RecordedVertices();
        for (const GpuRecord& r : Device()->Records()) {
            if (r.op != GpuOp::DrawPrimitiveUP || r.c != sizeof(BatchVertex)) continue;
            const uint32_t n = r.a == 2 ? r.b * 2 : r.a == 4 ? r.b * 3 : 0;
            Drawn d{r.a, std::vector<BatchVertex>(n)};
            std::memcpy(d.v.data(), bytes.data() + r.d, n * sizeof(BatchVertex));
            out.push_back(d);
        }
        return out;
    }
    // One frame's overlay whose "Total" spans `span` microseconds.
    static void Frame(int64_t span) {
        At(0);
        GR_Debug_ResetMarks();
        At(span);
        GR_Debug_DrawOverlay();
    }
};

TEST_F(DebugOverlay, BarsStandAtTheirShareOfAFifteenthOfASecond) {
    g_Launch.debugOverlayFlags = kDebugShowFps;
    At(1000);
    GR_Debug_ResetMarks();
    At(1000 + 33333);
    GR_Debug_MarkBegin(0xFF0000FFu, "Update");
    At(1000 + 50000);
    GR_Debug_MarkEnd();
    GR_Debug_DrawTimingBars();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[0].type, 4u);
    ASSERT_EQ(draws[0].v.size(), 12u) << "a quad for Total, one for Update";
    // 800 x 33,333 / 66,666.664 and 800 x 50,000 / 66,666.664.
    const BatchVertex* bar = &draws[0].v[6];
    EXPECT_NEAR(bar[0].x, 399.996f, 1e-3);
    EXPECT_NEAR(bar[1].x, 600.0f, 1e-3);
    EXPECT_EQ(bar[0].y, 10.0f);
    EXPECT_EQ(bar[2].y, 20.0f);
    EXPECT_EQ(bar[0].z, 0.5f);
    EXPECT_EQ(bar[0].colour, 0xFFFF0000u) << "red and blue exchanged";
    // Ticks every sixtieth of a second: x = 0, 200, 400, 600, 800 from y 8 to 20.
    ASSERT_EQ(draws[1].type, 2u);
    ASSERT_EQ(draws[1].v.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(draws[1].v[2 * i].x, 200.0f * float(i));
        EXPECT_EQ(draws[1].v[2 * i].y, 8.0f);
        EXPECT_EQ(draws[1].v[2 * i + 1].y, 20.0f);
        EXPECT_EQ(draws[1].v[2 * i].z, 0.4f);
        EXPECT_EQ(draws[1].v[2 * i].colour, 0xFFFFFFFFu);
    }
    // While the remote debugger holds the game, no bars.
    Device()->ClearRecords();
    GR_Debug_Hooks().debuggerPaused = [] { return true; };
    GR_Debug_DrawTimingBars();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(DebugOverlay, TheFrameRateLineAndTheBars) {
    g_Launch.debugOverlayFlags = kDebugShowFps;
    Frame(16666);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 3u) << "bars, ticks, text";
    // "60fps\t\t(0)(0)": 11 glyphs (tabs draw nothing), outlined: 5 times.
    ASSERT_EQ(draws[2].v.size(), 11u * 5 * 6);
    const BatchVertex* white = &draws[2].v[4 * 11 * 6];
    EXPECT_EQ(white[0].x, 0.0f);
    EXPECT_EQ(white[0].y, 0.0f);
    EXPECT_EQ(white[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(draws[2].v[0].x, -1.0f) << "the outline first, a pixel up and left";
    EXPECT_EQ(draws[2].v[0].colour, 0xFF000000u);
    // Without the bit nothing is drawn, but the rate is measured all the same.
    Device()->ClearRecords();
    g_Launch.debugOverlayFlags = 0;
    Frame(20000);
    EXPECT_TRUE(Draws().empty());
    EXPECT_FLOAT_EQ(GR_Debug_FpsReal(), 50.0f);
}

TEST_F(DebugOverlay, TheWholeRateIsTruncatedAndTheRealRateKept) {
    struct Case {
        int64_t span, present;
        int32_t whole;
        float real;
    };
    for (const Case c : {Case{16667, 0, 59, 59.998800f}, Case{16666, 0, 60, 60.002400f}, Case{16000, 667, 59, 59.998800f},
                         Case{0, 0, 1000000, 1000000.0f}}) {
        GR_Debug_State() = GR_DebugState();
        GR_Debug_State().overlayFrameCount = 101;  // statistics count from here
        g_Frame.presentDuration = c.present;
        Frame(c.span);
        EXPECT_FLOAT_EQ(GR_Debug_FpsReal(), c.real) << c.span;
        EXPECT_EQ(GR_Debug_State().fpsMin, c.whole) << c.span;
        EXPECT_EQ(GR_Debug_State().fpsMax, c.whole);
    }
}

TEST_F(DebugOverlay, StatisticsSkipTheFirst101FramesAndArePrintedAtExit) {
    TempDir dir;
    Console_SetDebugOutputFile(dir.file("debug.log").c_str());
    GR_Debug_DumpFPSStats();
    const std::string dashes(63, '-');
    EXPECT_EQ(ReadFile(dir.file("debug.log")),
              dashes + "\nminFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + dashes + "\n");
    for (int i = 0; i < 101; ++i) Frame(20000);
    EXPECT_EQ(GR_Debug_State().fpsMin, 2147483647);
    Frame(25000);   // 40: the average (30 + 40) / 2
    Frame(10000);   // 100: (35 + 100) / 2, truncated
    std::remove(dir.file("debug.log").c_str());
    GR_Debug_DumpFPSStats();
    Console_SetDebugOutputFile(nullptr);
    EXPECT_EQ(ReadFile(dir.file("debug.log")), dashes + "\nminFPS, maxFPS, avgFPS\n40, 100, 67\n" + dashes + "\n");
    EXPECT_EQ(GR_Debug_FrameCount(), 103);
}

TEST_F(DebugOverlay, MarkersBeyondTheOpenStackAreRefusedAndTheirEndsSkipped) {
    g_Launch.debugOverlayFlags = kDebugShowFps;
    GR_Debug_ResetMarks();
    // Total and 19 more fill the 20 places; 6 more are refused.
    for (int i = 0; i < 25; ++i) {
        At(100 + i);
        GR_Debug_MarkBegin(0xFFFFFFFFu, "nested");
    }
    const GR_DebugState& d = GR_Debug_State();
    EXPECT_EQ(d.markerCount, 20);
    EXPECT_EQ(d.depth, 20);
    for (int i = 0; i < 25; ++i) {
        At(1000 + i);
        GR_Debug_MarkEnd();
    }
    // The six refused ends close nothing; the 19 others close from the innermost out.
    EXPECT_EQ(d.markers[19].end, 1006);
    EXPECT_EQ(d.markers[1].end, 1024);
    EXPECT_EQ(d.depth, 1) << "Total stays open";
    // Past 1,024 markers a frame, new ones are dropped.
    for (int i = 0; i < 1100; ++i) {
        GR_Debug_MarkBegin(0xFFFFFFFFu, "many");
        GR_Debug_MarkEnd();
    }
    EXPECT_EQ(d.markerCount, kDebugMarkers);
}

TEST_F(DebugOverlay, MarkersAreNotTimedWhileTheBarsAreHidden) {
    GR_Debug_ResetMarks();
    GR_Debug_MarkBegin(0xFFFFFFFFu, "hidden");
    GR_Debug_MarkEnd();
    EXPECT_EQ(GR_Debug_State().markerCount, 1) << "Total only";
    EXPECT_EQ(GR_Debug_State().depth, 1);
}

TEST_F(DebugOverlay, DebugTextAdvancesByGlyphsAndTabs) {
    struct Case {
        float x, sx;
        const char* text;
        int max, width, quads;
    };
    // A and B are 11 wide, the space 7 (drawn as nothing); code 1 has no glyph.
    const Case cases[] = {
        {70, 1, "\t", -1, 58, 0},        // to the next multiple of 64
        {64, 1, "\t", -1, 0, 0},         // already on one
        {70.7f, 1, "\t", -1, 57, 0},     // from the truncated pen
        {0, 1, "AB", -1, 22, 2},
        {0, 2, "AB", -1, 44, 2},
        {0, 1, "A B", -1, 29, 2},
        {0, 1, "A\x01" "B", -1, 22, 2},  // no glyph: no quad, no advance
        {0, 1, "ABAB", 2, 22, 2},
        {0, 1, "", -1, 0, 0},
    };
    for (const Case& c : cases) {
        Device()->ClearRecords();
        EXPECT_EQ(GR_Debug_DrawText(c.x, 0, c.sx, 1, 0xFFFFFFFFu, c.text, c.max), c.width) << c.text;
        const auto draws = Draws();
        size_t vertices = 0;
        for (const Drawn& d : draws) vertices += d.v.size();
        EXPECT_EQ(vertices, size_t(c.quads) * 6) << c.text;
    }
    EXPECT_EQ(GR_Debug_TextWidth("A\tB", -1), 22);
    EXPECT_EQ(GR_Debug_LineHeight(), 15.0f);
    // A glyph's quad: its rectangle at the pen, at depth 0.7, sampled from the sheet.
    Device()->ClearRecords();
    GR_Debug_DrawText(10.9f, 20, 1, 1, 0x80FF0000u, "A", -1);
    const auto d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].v[0].x, 10); EXPECT_EQ(d[0].v[2].x, 21); EXPECT_EQ(d[0].v[2].y, 33);
    EXPECT_EQ(d[0].v[0].z, 0.7f);
    EXPECT_FLOAT_EQ(d[0].v[0].u, 14.0f / 256); EXPECT_FLOAT_EQ(d[0].v[2].v, 45.0f / 128);
    EXPECT_EQ(d[0].v[0].colour, 0x800000FFu);
}

TEST_F(DebugOverlay, FormattedTextIsCutAtItsBuffer) {
    const std::string longText(3000, 'A');
    // 2,047 characters and the terminator fit the 2,048 bytes.
    EXPECT_EQ(GR_Debug_Printf(0, 0, 0xFFFFFFFFu, "%s", longText.c_str()), 2047 * 11);
    size_t vertices = 0;
    for (const Drawn& d : Draws()) vertices += d.v.size();
    EXPECT_EQ(vertices, 2047u * 6);
    EXPECT_EQ(GR_Debug_DrawTextOutlined(0, 0, 0, 0xFFFFFFFFu, nullptr), 0);
    Device()->ClearRecords();
    EXPECT_EQ(GR_Debug_DrawTextOutlined(5, 5, 0, 0xFFFFFFFFu, "%s", "A"), 13);
    EXPECT_EQ(Draws().at(0).v.size(), 5u * 6);
    // Centred over a span: x = (800 + 1 - 22) / 2 = 389.5, drawn from 389; the
    // width given back is trunc(411 - 389.5).
    Device()->ClearRecords();
    EXPECT_EQ(GR_Debug_PrintfCentred(40, 800, 0xFFFFFFFFu, "%s", "AB"), 21);
    EXPECT_EQ(Draws().at(0).v[0].x, 389.0f);
}

class Panel : public DebugOverlay {
protected:
    // A release of the left button at a cell's centre (80 x 60 pixels a cell).
    static void TapCell(int cx, int cy) { Tap(cx * 80 + 40, cy * 60 + 30); }
    static void Tap(int x, int y) {
        FrameInputState& in = IO_FrameState();
        in.mouseX = x;
        in.mouseY = y;
        in.buttonReleased[0] = 1;
        GR_Debug_HandlePanelInput();
        in.buttonReleased[0] = 0;
    }
    static void Unlock() {
        for (const auto& [x, y] : {std::pair{0, 0}, {9, 0}, {9, 9}, {0, 9}, {5, 5}, {0, 0}, {5, 5}}) TapCell(x, y);
    }
    static void Open() {
        for (const auto& [x, y] : {std::pair{0, 0}, {0, 5}, {0, 9}, {5, 9}, {9, 9}, {9, 5}, {9, 0}, {5, 0}}) TapCell(x, y);
    }
    static uint32_t Flags() { return uint32_t(g_Launch.debugOverlayFlags); }
};

TEST_F(Panel, TwoTapSequencesUnlockAndOpenIt) {
    // Six of the seven taps unlock nothing; a miss starts the sequence again.
    for (const auto& [x, y] : {std::pair{0, 0}, {9, 0}, {9, 9}, {0, 9}, {5, 5}, {0, 0}}) TapCell(x, y);
    EXPECT_EQ(Flags(), 0u);
    TapCell(3, 3);
    EXPECT_EQ(GR_Debug_State().tapProgress, 0);
    TapCell(5, 5);
    EXPECT_EQ(Flags(), 0u);
    // A neighbouring cell is within the tolerance of 1; a tap off the grid is ignored.
    for (const auto& [x, y] : {std::pair{1, 1}, {8, 0}, {9, 9}}) TapCell(x, y);
    Tap(850, 100);
    EXPECT_EQ(GR_Debug_State().tapProgress, 3);
    for (const auto& [x, y] : {std::pair{0, 9}, {5, 5}, {0, 0}, {5, 5}}) TapCell(x, y);
    EXPECT_EQ(Flags(), kDebugPanelUnlocked);
    Open();
    EXPECT_EQ(Flags(), kDebugPanelUnlocked | kDebugPanelOpen);
    // The controls: the frame-rate line's switch, then the audio overlay's.
    Tap(40, 18);
    EXPECT_EQ(Flags() & kDebugShowFps, kDebugShowFps);
    Tap(40, 38);
    EXPECT_EQ(Flags() & kDebugAudioOverlay, kDebugAudioOverlay);
    Tap(40, 18);
    EXPECT_EQ(Flags() & kDebugShowFps, 0u);
    // "CLOSE" locks it: both sequences are needed again.
    Tap(760, 88);
    EXPECT_EQ(Flags() & (kDebugPanelUnlocked | kDebugPanelOpen), 0u);
    Open();
    EXPECT_EQ(Flags() & kDebugPanelOpen, 0u);
}

TEST_F(Panel, ThePointerIsMappedIntoTheRoomOrViewPort) {
    GR_Debug_Hooks().panelSpace = [](int* w, int* h) {
        *w = 400;
        *h = 300;
        return true;
    };
    Tap(80, 90);
    EXPECT_EQ(GR_Debug_State().pointerX, 40);
    EXPECT_EQ(GR_Debug_State().pointerY, 45);
}

TEST_F(DebugOverlay, TheOverlayStatesArePutBack) {
    GR_SetViewProjection(0, 0, 800, 600, 0);
    g_GPUState.SetRenderState(kStZTest, 1);
    g_GPUState.SetRenderState(kStCullMode, 2);
    g_GPUState.SetRenderState(kStLighting, 1);
    g_GPUState.SetRenderState(kStFogEnable, 1);
    float projection[16], view[16];
    GR_Matrix_Get(kMatrixProjection, projection);
    GR_Matrix_Get(kMatrixView, view);
    for (int round = 0; round < 3; ++round) {
        GR_Debug_BeginOverlay();
        EXPECT_EQ(g_GPUState.GetRenderState(kStZTest), 0u);
        EXPECT_EQ(g_GPUState.GetRenderState(kStCullMode), 0u);
        EXPECT_EQ(g_GPUState.GetRenderState(kStLighting), 0u);
        EXPECT_EQ(g_GPUState.GetRenderState(kStFogEnable), 0u);
        EXPECT_EQ(g_GPUState.GetRenderState(kStBlendEnable), 1u);
        float v[16];
        GR_Matrix_Get(kMatrixView, v);
        EXPECT_FLOAT_EQ(v[12], -400.0f - 1.0f / 800);
        EXPECT_FLOAT_EQ(v[13], -300.0f + 1.0f / 600);
        EXPECT_FLOAT_EQ(v[14], 16000.0f);
        GR_Debug_EndOverlay();
    }
    EXPECT_EQ(g_GPUState.GetRenderState(kStZTest), 1u);
    EXPECT_EQ(g_GPUState.GetRenderState(kStCullMode), 2u);
    EXPECT_EQ(g_GPUState.GetRenderState(kStLighting), 1u);
    EXPECT_EQ(g_GPUState.GetRenderState(kStFogEnable), 1u);
    float p[16], v[16];
    GR_Matrix_Get(kMatrixProjection, p);
    GR_Matrix_Get(kMatrixView, v);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i], projection[i]) << "projection " << i;
        EXPECT_EQ(v[i], view[i]) << "view " << i;
    }
}

}  // namespace
}  // namespace qbtest
