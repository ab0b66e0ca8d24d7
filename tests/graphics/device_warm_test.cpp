// Warming the device's drawing states: nothing drawn, every state as it was,
// once a device, and not for a game without texture pages.
#include <gtest/gtest.h>

#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "runner/graphics/device.h"
#include "runner/graphics/device_warm.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"

namespace qbtest {
namespace {

class DeviceWarmTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(64, 48);
    }
    void TearDown() override {
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        GraphicsTest::TearDown();
    }
    // A data file's 16 x 16 page, opaque red on the left half and half-clear blue on the right.
    void LoadPage() {
        m_png = MakeRgbaPng(16, 16, [](int x, int) { return x < 8 ? 0xFFFF0000u : 0x800000FFu; });
        m_page = GR_Texture_LoadDataFilePage(m_png.data(), uint32_t(m_png.size()), false);
        ASSERT_TRUE(GR_Texture_Exists(m_page));
    }
    std::vector<uint8_t> m_png;
    int m_page = -1;
};

TEST_F(DeviceWarmTest, DrawsNoPixelAndLeavesEveryStateAsItWas) {
    LoadPage();
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF204060u, 1.0f, 0, 1);
    // A state that differs from each the warming sets: additive blending,
    // the alpha test on, and a textured draw still waiting in the batch.
    GR_State_SetBlendMode(1);
    g_GPUState.SetRenderState(kStAlphaTest, 1);
    TPageEntry e{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(m_page)};
    ASSERT_TRUE(GR_TPage_Draw(&e, 4, 4));
    GraphicsFlush();
    const std::vector<uint32_t> before = BackBufferPixels();
    uint32_t wanted[kGpuStateRenderIds];
    for (uint32_t id = 0; id < kGpuStateRenderIds; ++id) wanted[id] = g_GPUState.GetRenderState(id);
    GpuDevice* d = g_D3D.device.get();
    GpuSurface* const target = d->GetRenderTarget(0);
    GpuTexture* const texture = d->GetTexture(0);
    const uint32_t fvf = d->GetFVF();
    const GpuViewport viewport = d->GetViewport();
    const uint32_t blend[] = {d->GetRenderState(kGpuRsAlphaBlendEnable), d->GetRenderState(kGpuRsSrcBlend),
                              d->GetRenderState(kGpuRsDestBlend), d->GetRenderState(kGpuRsAlphaTestEnable)};

    EXPECT_GT(GR_D3D_WarmStates(), 0);

    EXPECT_EQ(BackBufferPixels(), before);
    for (uint32_t id = 0; id < kGpuStateRenderIds; ++id) EXPECT_EQ(g_GPUState.GetRenderState(id), wanted[id]) << "state " << id;
    EXPECT_EQ(g_GPUState.PendingMask(), 0u);
    EXPECT_EQ(d->GetRenderTarget(0), target);
    EXPECT_EQ(d->GetTexture(0), texture);
    EXPECT_EQ(d->GetShader(), nullptr);
    EXPECT_EQ(d->GetFVF(), fvf);
    EXPECT_EQ(d->GetViewport().width, viewport.width);
    EXPECT_EQ(d->GetViewport().height, viewport.height);
    const uint32_t after[] = {d->GetRenderState(kGpuRsAlphaBlendEnable), d->GetRenderState(kGpuRsSrcBlend),
                              d->GetRenderState(kGpuRsDestBlend), d->GetRenderState(kGpuRsAlphaTestEnable)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], blend[i]) << i;
    // Drawing goes on as before: the same quad again changes nothing more
    // than it did the first time (additive red on red stays red).
    ASSERT_TRUE(GR_TPage_Draw(&e, 4, 4));
    GraphicsFlush();
    const std::vector<uint32_t> again = BackBufferPixels();
    EXPECT_EQ(again[size_t(8) * 64 + 6], before[size_t(8) * 64 + 6]);
    EXPECT_NE(again[size_t(8) * 64 + 14], before[size_t(8) * 64 + 14]);  // more blue added
    GR_D3D_EndScene();
}

TEST_F(DeviceWarmTest, OnlyAGameWithTexturePagesIsWarmedAndADeviceOnce) {
    ASSERT_TRUE(Start_Frame());
    // The runner's own textures (fonts, white) are no game's pages.
    std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    ASSERT_GE(GR_Texture_CreateFromPixels(4, 4, white.data(), 64), 0);
    EXPECT_EQ(GR_D3D_WarmStates(), 0);
    LoadPage();
    EXPECT_EQ(GR_Texture_DataFilePages(), 1);
    EXPECT_GT(GR_D3D_WarmStates(), 0);
    EXPECT_EQ(GR_D3D_WarmStates(), 0);
    GR_D3D_EndScene();
    // A new device compiles anew.
    GR_D3D_ReleaseDevice();
    EXPECT_FALSE(g_D3D.statesWarmed);
}

TEST_F(DeviceWarmTest, ARecordingDeviceIsNotWarmed) {
    LoadPage();
    std::unique_ptr<GpuDevice> real = std::move(g_D3D.device.owned());
    g_D3D.device = GpuDevice::CreateRecording(real->PresentParams());
    EXPECT_EQ(GR_D3D_WarmStates(), 0);
    EXPECT_TRUE(g_D3D.device->Records().empty());
    g_D3D.device = std::move(real);
    EXPECT_GT(GR_D3D_WarmStates(), 0);
}

TEST_F(DeviceWarmTest, TheFirstSceneOfADeviceWarmsIt) {
    LoadPage();
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(GR_D3D_EndScene());
    // The end of the scene did it: a second time does nothing.
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(GR_D3D_WarmStates(), 0);
    GR_D3D_EndScene();
}

}  // namespace
}  // namespace qbtest
