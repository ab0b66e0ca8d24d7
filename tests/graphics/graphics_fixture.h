// A window and device made by start-up's own "Create Window" and "Init
// Graphics" on the offscreen driver (a 1024 x 768 desktop), frames run by the
// frame loop itself on a clock that jumps ahead instead of waiting, and
// everything undone the way shut-down undoes it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gpu/gpu_device.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/graphics/device.h"
#include "runner/graphics/frame.h"
#include "graphics/draw_fixture.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"
#include "runner/run/frame_loop.h"
#include "runner/run/startup.h"

namespace qbtest {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_clock = 0;
        Timing_SetClock(FakeClock);
        Timing_SetSleep(FakeSleep);
        Timing_Init();
        Gpu_SetFaults(GpuFaults());
        g_D3D = GR_D3DState();
        g_Frame = GR_FrameState();
        g_AppSurface = GR_AppSurfaceState();
        g_Launch = LaunchSettings();
        g_Header = GameHeader();
        g_Header.displayName = "Plomwick test";
        g_Options = GameOptions();
        g_HeaderWindowFlags = 0;
        g_RoomRequest = -1;
        g_Run.running = 1;
    }
    void TearDown() override {
        GR_D3D_Release();
        GR_Window_Destroy();
        g_D3D = GR_D3DState();
        ResetDrawingCore();
        Gpu_SetFaults(GpuFaults());
        GR_Window_SetInputHandlers(GR_InputHandlers());
        g_Run.running = 0;
        g_RoomRequest = -1;
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
    }

    // Start-up's "Create Window" and "Init Graphics" for a header of this size and window flags.
    void Start(int width, int height, uint32_t flags = 0) {
        g_Header.windowWidth = width;
        g_Header.windowHeight = height;
        g_HeaderWindowFlags = flags;
        ASSERT_TRUE(Runner_CreateWindow());
    }

    // A headless 64 x 48 game with a fresh application surface and surface ids,
    // and the drawing builtins registered anew, for tests that call builtins by name.
    void StartWithDrawingBuiltins() {
        g_Launch.headless = true;
        Console_SetHeadless(true);
        g_AppSurface = GR_AppSurfaceState();
        GR_Surface_ResetIds();
        Start(64, 48);
        Function_Free();
        GR_RegisterBuiltins();
    }
    // Undoes StartWithDrawingBuiltins and what the drawing left: surface
    // targets still set, textures, the registered builtins.
    static void StopDrawingBuiltins() {
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        Function_Free();
        Console_SetHeadless(false);
        g_AppSurface = GR_AppSurfaceState();
    }

    // One frame of the frame loop: the resize countdown, the scene, the present.
    static void Frame() { Run_Frame(); }

    static std::vector<uint32_t> BackBufferPixels() {
        GpuSurface* s = g_D3D.device->BackBuffer();
        std::vector<uint32_t> px(size_t(s->Width()) * s->Height());
        EXPECT_EQ(g_D3D.device->ReadSurface(s, 0, 0, s->Width(), s->Height(), px.data()), GpuResult::Ok);
        return px;
    }

    // Each clock read moves a millisecond on; a sleep passes at once.
    static int64_t FakeClock() { return s_clock += 1000; }
    static void FakeSleep(int64_t micros) { s_clock += micros; }
    static inline int64_t s_clock = 0;
};

}  // namespace qbtest
