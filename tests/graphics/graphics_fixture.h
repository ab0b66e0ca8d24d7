// A window and device made the way start-up makes them, on the offscreen
// driver (a 1024 x 768 desktop), and undone the way shut-down undoes them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gpu/gpu_device.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/device.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"
#include "runner/run/run_state.h"
#include "runner/run/timing.h"

namespace qbtest {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Timing_Init();
        Gpu_SetFaults(GpuFaults());
        g_D3D = GR_D3DState();
        g_Frame = GR_FrameState();
        g_Launch = LaunchSettings();
        g_HeaderWindowFlags = 0;
        GR_Window_SetGameOptions("Plomwick test", 0x10 | 0x200);
    }
    void TearDown() override {
        GR_D3D_Release();
        GR_Window_Destroy();
        g_D3D = GR_D3DState();
        Gpu_SetFaults(GpuFaults());
        GR_Window_SetInputHandlers(GR_InputHandlers());
    }

    // Start-up's "Create Window" and "Init Graphics".
    void Start(int width, int height, uint32_t flags = 0) {
        g_HeaderWindowFlags = flags;
        ASSERT_TRUE(GR_Window_Create(width, height));
        ASSERT_TRUE(GR_D3D_Init(width, height, flags));
    }

    // One frame of the loop: the resize countdown, then an empty scene.
    void Frame(bool present = true) {
        if (g_D3D.resizeCountdown > 1) {
            GR_Window_ApplySize();
            --g_D3D.resizeCountdown;
        } else if (g_D3D.resizeCountdown == 1) {
            GR_D3D_Reset();
            g_D3D.resizeCountdown = 0;
        }
        Start_Frame();
        End_Frame(present);
    }

    static std::vector<uint32_t> BackBufferPixels() {
        GpuSurface* s = g_D3D.device->BackBuffer();
        std::vector<uint32_t> px(size_t(s->Width()) * s->Height());
        EXPECT_EQ(g_D3D.device->ReadSurface(s, 0, 0, s->Width(), s->Height(), px.data()), GpuResult::Ok);
        return px;
    }
};

}  // namespace qbtest
