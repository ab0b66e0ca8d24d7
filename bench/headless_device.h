// A headless 1280 x 720 device for the drawing benchmarks: the offscreen GL
// device (the software renderer on 8 threads unless LP_NUM_THREADS says
// otherwise), or the recording device that costs only the processor's share.
// Sync reads one pixel back so the renderer has finished.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"

namespace benchdraw {

constexpr int kWidth = 1280, kHeight = 720;

struct Headless {
    explicit Headless(bool recording) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "8", 0);
        GpuPresentParams p;
        p.backBufferWidth = kWidth;
        p.backBufferHeight = kHeight;
        p.presentationInterval = GpuPresentInterval::Immediate;
        if (recording) {
            g_D3D.device = GpuDevice::CreateRecording(p);
        } else {
            WindowDesc desc;
            desc.clientWidth = kWidth;
            desc.clientHeight = kHeight;
            window = Window_Create(desc);
            system = GpuSystem::Create(true);
            if (system) system->CreateDevice(0, window, kGpuCreateHardwareVertexProcessing, &p, &g_D3D.device.owned());
        }
        if (!g_D3D.device) return;
        g_D3D.caps = g_D3D.device->Caps();
        g_Batch = GR_BatchState();
        GR_State_Construct();
        GR_D3D_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
        GraphicsFlush();
    }
    ~Headless() {
        GR_Texture_Shutdown();
        GR_VB_ReleaseAll();
        g_D3D.device.reset();
        system.reset();
        if (window) Window_Destroy(window);
    }
    bool Ok() const { return g_D3D.device != nullptr; }
    void Sync() {
        uint32_t px = 0;
        if (!g_D3D.device->Recording()) g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 0, 0, 1, 1, &px);
        benchmark::DoNotOptimize(px);
    }
    PlatformWindow* window = nullptr;
    std::unique_ptr<GpuSystem> system;
};

}  // namespace benchdraw
