// A 64 x 48 window with the device interface on it, for tests of the device
// layer; expected pixels are computed from the rules (ARGB in, row 0 at the top).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "platform/window/window.h"

namespace gputest {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;

// Position, colour and one texture coordinate pair: the device's textured layout.
struct Vertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GpuDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gpu_SetFaults(GpuFaults());
        WindowDesc desc;
        desc.clientWidth = 64;
        desc.clientHeight = 48;
        window = Window_Create(desc);
        ASSERT_NE(window, nullptr) << Window_LastError();
        system = GpuSystem::Create(true);
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override {
        device.reset();
        Window_Destroy(window);
        Gpu_SetFaults(GpuFaults());
    }

    GpuPresentParams Params(int w, int h) {
        GpuPresentParams p;
        p.backBufferWidth = w;
        p.backBufferHeight = h;
        return p;
    }

    void MakeDevice(int w = 64, int h = 48) {
        GpuPresentParams p = Params(w, h);
        ++s_devicesMade;
        ASSERT_EQ(system->CreateDevice(0, window, kGpuCreateHardwareVertexProcessing, &p, &device), GpuResult::Ok);
    }
    // Devices made so far in this process: the first takes the probe's context.
    static inline int s_devicesMade = 0;

    // Pixel coordinates of a w x h target, y down, as the device expects them.
    void PixelProjection(int w, int h) {
        const float p[16] = {2.0f / float(w), 0, 0, 0, 0, -2.0f / float(h), 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        device->SetTransform(kGpuTsProjection, p);
    }

    // Pixel coordinates of a w x h target and the plain states of a copy:
    // no transform, depth, culling, blending or scissor; textured vertices.
    void CopyStates(int w, int h) {
        PixelProjection(w, h);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetTransform(kGpuTsWorld, identity);
        device->SetTransform(kGpuTsView, identity);
        device->SetRenderState(kGpuRsZEnable, 0);
        device->SetRenderState(kGpuRsCullMode, kGpuCullNone);
        device->SetRenderState(kGpuRsAlphaBlendEnable, 0);
        device->SetRenderState(kGpuRsScissorTestEnable, 0);
        device->SetFVF(kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1);
    }

    std::vector<uint32_t> ReadAll(GpuSurface* s) {
        std::vector<uint32_t> px(size_t(s->Width()) * s->Height());
        EXPECT_EQ(device->ReadSurface(s, 0, 0, s->Width(), s->Height(), px.data()), GpuResult::Ok);
        return px;
    }

    // Rows [top, bottom) of an image of width w all hold colour c.
    static void ExpectRows(const std::vector<uint32_t>& px, int w, int top, int bottom, uint32_t c, const char* what) {
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(px[size_t(y) * w + x], c) << what << " at (" << x << ", " << y << ")";
            }
        }
    }

    // Clears the top half of the bound target to one colour and the rest to another.
    void ClearHalves(int w, int h, uint32_t top, uint32_t bottom) {
        device->SetViewport(GpuViewport{0, 0, w, h / 2, 0.0f, 1.0f});
        ASSERT_EQ(device->Clear(kGpuClearTarget, top, 1.0f, 0), GpuResult::Ok);
        device->SetViewport(GpuViewport{0, h / 2, w, h - h / 2, 0.0f, 1.0f});
        ASSERT_EQ(device->Clear(kGpuClearTarget, bottom, 1.0f, 0), GpuResult::Ok);
    }

    PlatformWindow* window = nullptr;
    std::unique_ptr<GpuSystem> system;
    std::unique_ptr<GpuDevice> device;
};

}  // namespace gputest
