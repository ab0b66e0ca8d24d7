// Device creation with its fallbacks, the frame, the delayed resize and the
// reset, against the offscreen driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "graphics/graphics_fixture.h"
#include "support/test_support.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/run/entry.h"

namespace qbtest {
namespace {

using DeviceTest = GraphicsTest;

TEST_F(DeviceTest, InitCreatesTheDeviceForTheClampedWindowSize) {
    Start(4000, 300, kWindowFlagVSync);
    // The offscreen desktop is 1024 x 768: the client width is clamped, the stored size is the header's.
    EXPECT_EQ(g_D3D.screenWidth, 1024);
    EXPECT_EQ(g_D3D.screenHeight, 300);
    EXPECT_EQ(g_D3D.storedWidth, 4000);
    const GpuPresentParams& p = g_D3D.device->PresentParams();
    EXPECT_EQ(p.swapEffect, GpuSwapEffect::Copy);
    EXPECT_EQ(p.backBufferCount, 1);
    EXPECT_EQ(p.autoDepthStencilFormat, GpuFormat::D24S8);
    EXPECT_EQ(p.presentationInterval, GpuPresentInterval::Default);
    EXPECT_TRUE(p.windowed);
    EXPECT_EQ(g_D3D.behaviour, kGpuCreateHardwareVertexProcessing | kGpuCreateFpuPreserve);
    EXPECT_EQ(g_D3D.pendingWidth, -1);
    EXPECT_GE(g_D3D.renderTargetCount, 1u);
    EXPECT_LE(g_D3D.renderTargetCount, 4u);
    EXPECT_TRUE(GR_D3D_ShadersSupported());
    EXPECT_EQ(GR_D3D_GetFogSupport(), 1);
    // Only sample counts the device takes are in the mask.
    for (int n : {2, 4, 8, 16}) {
        EXPECT_EQ((g_D3D.multisampleMask >> n) & 1, n <= g_D3D.caps.maxSamples ? 1u : 0u) << n;
    }
}

// Start-up's "Init Graphics" makes the device for the header's window, before
// any game code: what the device settles is there when "Create Window" returns.
TEST_F(DeviceTest, InitGraphicsMakesTheDeviceBeforeAnyGameCode) {
    g_Header.windowWidth = 64;
    g_Header.windowHeight = 48;
    g_HeaderWindowFlags = kWindowFlagVSync | kWindowFlagInterpolate;
    ASSERT_TRUE(Runner_CreateWindow());
    ASSERT_NE(g_D3D.device.Existing(), nullptr);
    EXPECT_EQ(g_D3D.device->PresentParams().presentationInterval, GpuPresentInterval::Default);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 64);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 48);
    EXPECT_TRUE(g_D3D.interpolate);
    EXPECT_NE(g_D3D.whiteTexture, -1);
    EXPECT_EQ(g_D3D.sceneDepth, 0) << "the frame opens at start-up's \"Start Frame\"";
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0x80FF8040u, 1.0f, 0, 7);
    ASSERT_TRUE(End_Frame(true));
    for (uint32_t px : BackBufferPixels()) ASSERT_EQ(px, 0x804080FFu);
}

TEST_F(DeviceTest, FrameClearsInScriptColourAndShowsTheWindowAtTheFirstPresent) {
    Start(64, 48);
    EXPECT_FALSE(Window_IsShown(g_Window.window));
    GR_D3D_Clear(0x000000FFu, 1.0f, 0, 1);  // outside a scene: nothing happens
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(g_D3D.sceneDepth, 1);
    GR_D3D_Clear(0x80FF8040u, 1.0f, 0, 7);  // 0xAABBGGRR: red 0x40, green 0x80, blue 0xFF
    ASSERT_TRUE(End_Frame(true));
    EXPECT_EQ(g_D3D.sceneDepth, 0);
    EXPECT_TRUE(Window_IsShown(g_Window.window));
    for (uint32_t px : BackBufferPixels()) ASSERT_EQ(px, 0x804080FFu);
    EXPECT_FALSE(GR_D3D_EndScene());  // out of turn
}

// An untextured quad over a clip-space rectangle at depth z, through
// identity matrices.
void ClipQuad(float x1, float y1, float x2, float y2, float z, uint32_t argb) {
    struct Corner {
        float x, y, z;
        uint32_t colour;
    };
    auto* v = static_cast<Corner*>(GR_Batch_Alloc(5, nullptr, sizeof(Corner), 4));
    ASSERT_NE(v, nullptr);
    v[0] = {x1, y1, z, argb};
    v[1] = {x1, y2, z, argb};
    v[2] = {x2, y1, z, argb};
    v[3] = {x2, y2, z, argb};
    GraphicsFlush();
}

uint32_t PixelAt(GpuSurface* s, int x, int y) {
    uint32_t c = 0;
    EXPECT_EQ(g_D3D.device->ReadSurface(s, x, y, 1, 1, &c), GpuResult::Ok);
    return c;
}

// The clear by the device and by a quad ("manual clears", for "-intel" or an
// Intel adapter): the same colour and depth where the flags ask for them,
// and the manual path leaves the stencil as it was. Each row clears over a
// frame that holds colour A, depth 0 and stencil 5, then probes: the top
// left shows the colour; quads at depth 0.45 (top right) and 0.55 (bottom
// left) pass the depth test only where the depth is at least theirs; a quad
// in the bottom right passes only where the stencil is still 5.
TEST_F(DeviceTest, TheManualClearGivesTheDevicesColourAndDepthAndKeepsTheStencil) {
    constexpr uint32_t kA = 0xFF0000FFu, kB = 0xFF00FF00u;  // script colours: red, green
    constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kDepthProbe = 0xFF0000FFu, kStencilProbe = 0xFFFFFFFFu;
    struct Row {
        bool manual;
        uint32_t flags;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
        uint32_t draws;  // of the clear itself
    };
    const Row kRows[] = {
        {false, 7, kGreen, kDepthProbe, kGreen, kGreen, 0},
        {true, 7, kGreen, kDepthProbe, kGreen, kStencilProbe, 1},
        {true, 2, kRed, kDepthProbe, kRed, kStencilProbe, 1},   // depth only: no colour written
        {true, 1, kGreen, kGreen, kGreen, kStencilProbe, 1},     // colour only: the depth stays 0
        {false, 2, kRed, kDepthProbe, kRed, kStencilProbe, 0},
    };
    Start(64, 48);
    g_AppSurface.enabled = false;
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.manual ? "manual" : "device") + " flags " + std::to_string(row.flags));
        ASSERT_TRUE(Start_Frame());
        g_D3D.manualClears = 0;
        GR_D3D_Clear(kA, 0.0f, 5, 7);
        g_D3D.manualClears = row.manual ? 1 : 0;
        const int depth = GR_Target_Depth();
        const uint32_t draws = g_Batch.drawCalls;
        GR_D3D_Clear(kB, 0.5f, 0, row.flags);
        EXPECT_EQ(g_Batch.drawCalls - draws, row.draws);
        EXPECT_EQ(GR_Target_Depth(), depth) << "with one target the stack is untouched";
        EXPECT_TRUE(g_Matrices.halfPixel);
        // The probes, through identity matrices.
        g_Matrices.halfPixel = false;
        float identity[16];
        GR_Matrix_Identity(identity);
        for (int m : {kMatrixWorld, kMatrixView, kMatrixProjection}) GR_Matrix_Set(m, identity);
        g_GPUState.SetRenderState(kStBlendEnable, 0);
        g_GPUState.SetRenderState(kStZTest, 1);
        g_GPUState.SetRenderState(kStZWrite, 0);
        ClipQuad(0, 0, 1, 1, 0.45f, kDepthProbe);
        ClipQuad(-1, -1, 0, 0, 0.55f, kDepthProbe);
        g_GPUState.SetRenderState(kStZTest, 0);
        g_GPUState.SetRenderState(25, 1);  // stencil test: equal to 5
        g_GPUState.SetRenderState(29, 3);
        g_GPUState.SetRenderState(30, 5);
        ClipQuad(0, -1, 1, 0, 0.5f, kStencilProbe);
        g_GPUState.SetRenderState(25, 0);
        g_GPUState.SetRenderState(kStBlendEnable, 1);
        g_Matrices.halfPixel = true;
        ASSERT_TRUE(End_Frame(false));
        GpuSurface* back = g_D3D.device->BackBuffer();
        EXPECT_EQ(PixelAt(back, 16, 12), row.topLeft);
        EXPECT_EQ(PixelAt(back, 48, 12), row.topRight);
        EXPECT_EQ(PixelAt(back, 16, 36), row.bottomLeft);
        EXPECT_EQ(PixelAt(back, 48, 36), row.bottomRight);
    }
    g_D3D.manualClears = 0;
}

// With a surface as the one target the quad clears that surface, the stack
// as it was; with two targets bound each is cleared, and the stack and the
// second slot are as they were afterwards.
TEST_F(DeviceTest, TheManualClearFillsEachBoundTarget) {
    Start(64, 48);
    ASSERT_GE(g_D3D.renderTargetCount, 2u);
    g_AppSurface.enabled = false;
    g_D3D.manualClears = 1;
    auto surface = [](int id) { return GR_Texture_Get(GR_Surface_GetTexture(id))->surface; };
    for (const int targets : {1, 2}) {
        SCOPED_TRACE(targets);
        const int first = GR_Surface_Create(16, 16, -1), second = GR_Surface_Create(16, 16, -1);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);  // the back buffer red
        ASSERT_TRUE(GR_Surface_SetTarget(0, first));
        if (targets == 2) {
            ASSERT_TRUE(GR_Surface_SetTarget(1, second));
        }
        GpuSurface* secondSlot = g_D3D.device->GetRenderTarget(1);
        const int depth = GR_Target_Depth();
        const uint32_t draws = g_Batch.drawCalls;
        GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);
        EXPECT_EQ(g_Batch.drawCalls - draws, uint32_t(targets)) << "a quad for each target";
        EXPECT_EQ(GR_Target_Depth(), depth);
        EXPECT_EQ(g_D3D.device->GetRenderTarget(0), surface(first));
        EXPECT_EQ(g_D3D.device->GetRenderTarget(1), secondSlot);
        ASSERT_TRUE(GR_Surface_ResetTarget());
        ASSERT_TRUE(End_Frame(false));
        EXPECT_EQ(PixelAt(surface(first), 8, 8), 0xFF00FF00u);
        EXPECT_EQ(PixelAt(surface(second), 8, 8), targets == 2 ? 0xFF00FF00u : 0u);
        EXPECT_EQ(PixelAt(g_D3D.device->BackBuffer(), 40, 30), 0xFFFF0000u) << "the back buffer is not a target";
    }
    g_D3D.manualClears = 0;
}

// A quit met by a pump inside the frame's present (showing the window at
// the first present; the runner's own wait before a present under the
// alternate sync method) is not lost: it reaches the frame loop.
TEST_F(DeviceTest, AQuitMetWhileTheFramePresentsReachesTheFrameLoop) {
    Timing_SetPump(ProcessMessages);  // as start-up sets it
    Start(64, 48, kWindowFlagVSync);
    ASSERT_TRUE(Start_Frame());
    Window_PostQuit();
    ASSERT_TRUE(End_Frame(true));
    EXPECT_TRUE(Window_IsShown(g_Window.window));
    ProcessMessages();
    EXPECT_EQ(g_Run.running, 0) << "the quit met while showing the window reached the frame loop's pump";

    g_Run.running = 1;
    g_D3D.manualVSync = 1;
    GR_SetTargetFrameRate(30);
    ASSERT_TRUE(Start_Frame());
    Window_PostQuit();
    ASSERT_TRUE(End_Frame(true));
    EXPECT_GT(g_Frame.lastPacingWait, 0);
    EXPECT_EQ(g_Run.running, 0) << "the paced wait's pump saw the quit";
    Timing_SetPump(nullptr);
}

TEST_F(DeviceTest, SoftwareVertexProcessingFromTheFlagOrTheSwitch) {
    g_Launch.softwareVertexProcessing = true;
    Start(64, 48);
    EXPECT_EQ(g_D3D.behaviour, kGpuCreateSoftwareVertexProcessing | kGpuCreateFpuPreserve);
}

TEST_F(DeviceTest, AlternateSyncWithoutFlipSwapChainFallsBackToCopy) {
    g_Launch.manualVSync = true;
    Gpu_Faults().failCreateDevice = 1;  // the flip-ex chain is refused
    Start(64, 48, kWindowFlagVSync);
    const GpuPresentParams& p = g_D3D.device->PresentParams();
    EXPECT_EQ(g_D3D.manualVSync, 0);
    EXPECT_EQ(p.swapEffect, GpuSwapEffect::Copy);
    EXPECT_EQ(p.backBufferCount, 1);
    EXPECT_EQ(p.presentationInterval, GpuPresentInterval::Default);
    // It stays off: a later reset builds no flip chain.
    g_D3D.resizeCountdown = 1;
    Frame();
    EXPECT_EQ(g_D3D.device->PresentParams().swapEffect, GpuSwapEffect::Copy);
}

TEST_F(DeviceTest, AlternateSyncUsesTheFlipChainWhenItCan) {
    g_Launch.manualVSync = true;
    Start(64, 48, kWindowFlagVSync);
    EXPECT_EQ(g_D3D.device->PresentParams().swapEffect, GpuSwapEffect::FlipEx);
    EXPECT_EQ(g_D3D.device->PresentParams().backBufferCount, 2);
    EXPECT_EQ(g_D3D.device->PresentParams().presentationInterval, GpuPresentInterval::One);
}

TEST_F(DeviceTest, WithoutTheExtendedInterfaceTheAlternateSyncIsOff) {
    Gpu_Faults().noExtendedInterface = true;
    g_Launch.manualVSync = true;
    Start(64, 48);
    EXPECT_EQ(g_D3D.usingPlainD3D9, 1u);
    EXPECT_EQ(g_D3D.manualVSync, 0);
}

TEST_F(DeviceTest, LastCreationAttemptUsesD16DiscardAndSoftwareVertices) {
    Gpu_Faults().failCreateDevice = 1;
    Start(64, 48);
    const GpuPresentParams& p = g_D3D.device->PresentParams();
    EXPECT_EQ(p.autoDepthStencilFormat, GpuFormat::D16);
    EXPECT_EQ(p.swapEffect, GpuSwapEffect::Discard);
    EXPECT_EQ(g_D3D.behaviour, kGpuCreateSoftwareVertexProcessing | kGpuCreateFpuPreserve);
}

TEST_F(DeviceTest, NoDeviceAtAllEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to stdout when headless
            Gpu_Faults().failCreateDevice = 2;
            g_HeaderWindowFlags = 0;
            GR_Window_Create(64, 48);
            GR_D3D_Init(64, 48, 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "Failed to create Direct3D Device");
}

TEST_F(DeviceTest, UserSizeAppliesOverNineFramesAndResetsOnTheTenth) {
    Start(200, 100);
    // The window's own sizes: no application surface, whose re-creation after
    // the reset would set the stored size to the surface's.
    g_AppSurface.enabled = false;
    GR_Window_SetSize(320, 240);
    ASSERT_EQ(g_D3D.resizeCountdown, 10);
    for (int i = 0; i < 9; ++i) {
        Frame();
        EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 200) << "frame " << i;
    }
    EXPECT_EQ(GR_Window_GetClientWidth(), 320);  // the window took the size first
    EXPECT_EQ(g_D3D.resizeCountdown, 1);
    Frame();
    EXPECT_EQ(g_D3D.resizeCountdown, 0);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 320);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 240);
    EXPECT_EQ(g_D3D.storedWidth, 320);
    EXPECT_EQ(g_D3D.screenHeight, 240);
    EXPECT_EQ(g_D3D.pendingWidth, -1);
    int w = 0, h = 0;
    GR_D3D_GetBackBufferSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // Not a user size: the window is centred on the 1024 x 768 desktop.
    EXPECT_EQ(GR_Window_GetX(), (1024 - 320) / 2);
    EXPECT_EQ(GR_Window_GetY(), (768 - 240) / 2);
}

TEST_F(DeviceTest, ARectangleFromTheGameKeepsItsPositionAfterTheReset) {
    Start(200, 100);
    GR_Window_SetRectangle(30, 40, 300, 150);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 300);
    EXPECT_EQ(GR_Window_GetX(), 30);
    EXPECT_EQ(GR_Window_GetY(), 40);
    EXPECT_FALSE(g_Window.userResize);
}

TEST_F(DeviceTest, FullScreenTakesTheDesktopAndLeavingItRestoresTheScreenSize) {
    Start(320, 200);
    GR_Window_SetFullscreen(true);
    EXPECT_EQ(g_D3D.resizeCountdown, 1);
    EXPECT_EQ(g_D3D.windowedWidth, 320);
    Frame();
    EXPECT_TRUE(Window_IsFullScreen(g_Window.window));
    EXPECT_FALSE(g_D3D.device->PresentParams().windowed);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 1024);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 768);
    GR_Window_SetFullscreen(false);
    Frame();
    EXPECT_FALSE(Window_IsFullScreen(g_Window.window));
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 320);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Height(), 200);
    EXPECT_EQ(g_D3D.windowedWidth, -1);
}

TEST_F(DeviceTest, ResetKeepsTheDeviceStatesAndFreesRenderTargets) {
    Start(64, 48);
    std::unique_ptr<GpuTexture> target;
    ASSERT_EQ(g_D3D.device->CreateTexture(8, 8, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
    // States reach the device through the render-state cache, which sends them all again after a reset.
    g_GPUState.SetRenderState(kStBlendEnable, 1);
    g_GPUState.SetRenderState(kStZFunc, kGpuCmpAlways);
    GraphicsFlush();
    g_D3D.device->SetRenderState(kGpuRsZFunc, kGpuCmpNever);  // behind the cache's back: the reset puts it right
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_FALSE(target->Surface()->Valid());
    EXPECT_EQ(g_D3D.device->GetRenderState(kGpuRsAlphaBlendEnable), 1u);
    EXPECT_EQ(g_D3D.device->GetRenderState(kGpuRsZFunc), uint32_t(kGpuCmpAlways));
}

TEST_F(DeviceTest, AntiAliasingTheAdapterRefusesResetsWithoutIt) {
    Start(64, 48);
    Gpu_Faults().failMultisample = 4;
    GR_Display_Reset(4);
    EXPECT_EQ(g_D3D.wantedSwapEffect, GpuSwapEffect::Discard);
    g_D3D.resizeCountdown = 1;
    Frame();
    EXPECT_EQ(g_D3D.wantedSamples, 0u);
    EXPECT_EQ(g_D3D.wantedSwapEffect, GpuSwapEffect::Copy);
    EXPECT_EQ(g_D3D.device->PresentParams().multiSampleType, 0);
    GR_Display_Reset(3);  // not a sample count
    EXPECT_EQ(g_D3D.wantedSamples, 0u);
    EXPECT_EQ(g_D3D.wantedSwapEffect, GpuSwapEffect::Copy);
}

TEST_F(DeviceTest, RefusedResetsFallBackThenReportFailure) {
    Start(64, 48);
    Gpu_Faults().failReset = 1;
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(g_D3D.device->PresentParams().swapEffect, GpuSwapEffect::Discard);
    Gpu_Faults().failReset = 2;
    EXPECT_FALSE(GR_D3D_Reset());
    // The device has no back buffer and says so; the next frame's scene begin resets it again.
    EXPECT_EQ(g_D3D.device->TestCooperativeLevel(), GpuResult::DeviceNotReset);
    Frame();
    EXPECT_EQ(g_D3D.device->TestCooperativeLevel(), GpuResult::Ok);
    EXPECT_TRUE(g_D3D.device->BackBuffer()->Valid());
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 64);
}

// A reset that keeps failing is tried again at every scene begin (a lost
// device resets once it can). A window size the device cannot take is given
// up after ten failures in a row for the size that worked, and said on the
// debug console; a device that still refuses is tried again and again, and
// the run goes on.
TEST_F(DeviceTest, AResetThatKeepsFailingGivesUpItsSizeAndTriesOn) {
    Start(64, 48);
    TempDir dir;
    Console_SetDebugOutputFile(dir.file("debug.log").c_str());
    static int quits;
    quits = 0;
    const RunControlHooks kept = RunControl_Hooks();
    RunControl_Hooks().postQuit = [] { ++quits; };
    g_AppSurface.enabled = false;  // drawn straight to the back buffer
    GR_Window_SetSize(100, 80);
    g_D3D.resizeCountdown = 0;  // only the resets of this test
    Gpu_Faults().failReset = 1 << 30;
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(GR_D3D_Reset());
    EXPECT_EQ(g_D3D.pendingWidth, 100) << "still trying";
    EXPECT_FALSE(GR_D3D_Reset());
    EXPECT_EQ(g_D3D.pendingWidth, -1) << "the size was given up";
    // Failing at the stored size as well: every frame tries again, and the run goes on.
    const int resets = Gpu_Faults().failReset;
    for (int i = 0; i < 25; ++i) {
        Frame();
        ASSERT_EQ(g_Run.running, 1) << i;
    }
    EXPECT_GE(resets - Gpu_Faults().failReset, 25) << "a try every frame";
    EXPECT_EQ(quits, 0);
    Console_SetDebugOutputFile(nullptr);
    const std::string log = ReadFile(dir.file("debug.log"));
    EXPECT_NE(log.find("The display could not be reset to 100 x 80 in 10 tries: keeping 64 x 48\n"), std::string::npos) << log;
    // A device that resets again draws again.
    Gpu_Faults().failReset = 0;
    EXPECT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(g_D3D.storedWidth, 64);
    EXPECT_EQ(g_D3D.screenWidth, 64);
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 64);
    RunControl_Hooks() = kept;
}

TEST_F(DeviceTest, LostDeviceIsResetAtSceneBegin) {
    struct Case {
        bool extended;
        int framesUntilReset;
    };
    // The extended interface resets as soon as the loss is seen; the plain one
    // leaves a lost device alone until it says it can be reset.
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.extended ? "extended" : "plain");
        Gpu_Faults().noExtendedInterface = !c.extended;
        Start(64, 48);
        EXPECT_EQ(g_D3D.d3dEx, c.extended);
        // A render target does not survive a reset: its validity tells when one happened.
        std::unique_ptr<GpuTexture> target;
        ASSERT_EQ(g_D3D.device->CreateTexture(8, 8, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
        g_D3D.device->SimulateLoss();
        int frames = 0;
        while (target->Surface()->Valid() && frames < 5) {
            Frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesUntilReset);
        Frame();
        EXPECT_EQ(g_D3D.device->Present(), GpuResult::Ok);
        target.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(DeviceTest, ExitFullscreenInsideAFrameResetsAtOnce) {
    Start(320, 200, kWindowFlagFullScreen);
    EXPECT_EQ(g_D3D.screenWidth, 1024);
    Start_Frame();
    GR_Display_ExitFullscreen();
    EXPECT_EQ(g_D3D.sceneDepth, 1);  // a new frame is open
    EXPECT_FALSE(Window_IsFullScreen(g_Window.window));
    EXPECT_EQ(g_D3D.device->BackBuffer()->Width(), 320);
    End_Frame(true);
}

TEST(DeviceModeMatch, PicksTheSmallestCoveringModeElseTheClosestArea) {
    auto mode = [](int w, int h, int bits, int hz, int adapter) {
        DisplayModeEntry e;
        e.width = int16_t(w);
        e.height = int16_t(h);
        e.bitsPerPixel = uint8_t(bits);
        e.refreshRate = uint8_t(hz);
        e.adapterOrdinal = uint32_t(adapter);
        return e;
    };
    struct Case {
        std::vector<DisplayModeEntry> modes;
        int w, h, expected;
    };
    const Case cases[] = {
        {{}, 640, 480, -1},
        {{mode(1920, 1080, 32, 60, 0), mode(800, 600, 32, 60, 1), mode(1024, 768, 32, 60, 2)}, 640, 480, 1},
        // A later mode replaces the choice only when both surpluses are smaller.
        {{mode(800, 1000, 32, 60, 0), mode(1000, 600, 32, 60, 1)}, 640, 480, 0},
        // Nothing covers 4000 x 3000: the largest area is the closest.
        {{mode(800, 600, 32, 60, 0), mode(1920, 1080, 32, 60, 1)}, 4000, 3000, 1},
        // Equal areas: 32 bits first, then the rate nearer 60.
        {{mode(800, 600, 16, 60, 0), mode(800, 600, 32, 75, 1), mode(800, 600, 32, 60, 2)}, 4000, 3000, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_D3D_MatchMode(c.modes, c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

TEST(FramePacing, WaitIsThePeriodLessTheRefreshMarginAndTheTimeSpent) {
    struct Case {
        int64_t period, refresh, now, last, error, expected;
    };
    const Case cases[] = {
        {16666, 16666, 1000, 1000, 0, 1666},            // 60 fps on 60 Hz: 16666 - 14999.4, truncated
        {16666, 16666, 5000, 1000, 0, 0},               // 4 ms already spent
        {16666, 16666, 1000, 1000, -5000, 0},           // never negative
        {2000000, 16666, 0, 0, 0, 1000000},             // never above a second
        {33333, 16666, 0, 0, 1000, 19333},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_Frame_PacingWait(c.period, c.refresh, c.now, c.last, c.error), c.expected);
    }
}

TEST_F(DeviceTest, PacedPresentsStartTheClockThenCarryTheError) {
    g_Launch.manualVSync = true;
    Start(64, 48, kWindowFlagVSync);
    Frame();
    EXPECT_NE(g_Frame.lastPresentTime, -1);
    EXPECT_EQ(g_Frame.previousPresentTime, -1);
    EXPECT_EQ(g_Frame.syncError, 0);  // the first paced present adds nothing
    Frame();
    EXPECT_NE(g_Frame.previousPresentTime, -1);
    EXPECT_LE(std::llabs(g_Frame.syncError), 16666);
    // The frame that resets the device is presented without pacing.
    const int64_t last = g_Frame.lastPresentTime;
    g_D3D.resizeCountdown = 1;
    GR_D3D_Reset();
    Start_Frame();
    End_Frame(true);
    EXPECT_EQ(g_Frame.lastPresentTime, last);
}

}  // namespace
}  // namespace qbtest
