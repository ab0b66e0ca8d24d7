// Reads and copies of a surface see every draw queued into it, also when a
// draw sampling that surface was queued before them.
#include <gtest/gtest.h>

#include "gpu/gpu_fixture.h"

namespace gputest {
namespace {

constexpr int kW = 64, kH = 48;

class GpuReadOrderTest : public GpuDeviceTest {
protected:
    void SetUp() override {
        GpuDeviceTest::SetUp();
        MakeDevice(kW, kH);
    }

    // Pixel coordinates of the target, y down, with the plain states of a copy.
    void PlainStates() {
        CopyStates(kW, kH);
    }

    std::unique_ptr<GpuTexture> Target(uint32_t seed) {
        std::vector<uint32_t> px(size_t(kW) * kH);
        for (uint32_t i = 0; i < px.size(); ++i) px[i] = (i * 0x0B070503u + seed) ^ (i << 27);
        std::unique_ptr<GpuTexture> t;
        EXPECT_EQ(device->CreateTexture(kW, kH, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &t), GpuResult::Ok);
        EXPECT_EQ(t->Upload(px.data()), GpuResult::Ok);
        return t;
    }

    void Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
        const Vertex24 c[4] = {{x0, y0, 0, colour, 0, 0}, {x1, y0, 0, colour, 1, 0}, {x1, y1, 0, colour, 1, 1}, {x0, y1, 0, colour, 0, 1}};
        std::vector<Vertex24> list;
        for (int j : {0, 1, 2, 2, 3, 0}) list.push_back(c[j]);
        ASSERT_EQ(device->DrawPrimitiveUP(kGpuTriangleList, 2, list.data(), sizeof(Vertex24)), GpuResult::Ok);
    }
};

TEST_F(GpuReadOrderTest, AReadOrCopySeesADrawQueuedAfterASampleOfTheSurface) {
    PlainStates();
    int stale = 0;
    // The renderer's queues race with the read: many rounds make a miss show.
    for (int i = 0; i < 40; ++i) {
        std::unique_ptr<GpuTexture> t = Target(uint32_t(i)), copy = Target(7);
        device->SetRenderTarget(0, device->BackBuffer());
        device->SetTexture(0, t.get());
        Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);  // samples t
        device->SetRenderTarget(0, t->Surface());
        device->SetTexture(0, nullptr);
        Quad(-10, -10, kW + 10, kH + 10, kGreen);
        device->SetRenderTarget(0, device->BackBuffer());
        device->Clear(kGpuClearTarget, 0x40FF00FFu, 1, 0);  // t's framebuffer is no longer the one in use
        const std::vector<uint32_t> green(size_t(kW) * kH, kGreen);
        if (i % 2 == 0) {
            stale += ReadAll(t->Surface()) != green;
        } else {
            ASSERT_EQ(device->CopySurfaceRect(t->Surface(), 0, 0, copy->Surface(), 0, 0, kW, kH), GpuResult::Ok);
            stale += ReadAll(copy->Surface()) != green;
        }
    }
    EXPECT_EQ(stale, 0);
}

}  // namespace
}  // namespace gputest
