// The device layer on the offscreen driver: clears, row order, present,
// reset, render targets, lost devices and creation fallbacks. Expected pixels
// are computed from the rules (ARGB in, row 0 at the top), never hashed.
#include <gtest/gtest.h>

#include "gpu/gpu_fixture.h"
#include "platform/gpu/gpu_context.h"

namespace gputest {
namespace {

TEST_F(GpuDeviceTest, ClearPresentAndReadBack) {
    MakeDevice();
    ASSERT_EQ(device->BeginScene(), GpuResult::Ok);
    // ARGB 0x80336699: the bytes in memory are B, G, R, A and read back as the same word.
    ASSERT_EQ(device->Clear(kGpuClearTarget | kGpuClearZBuffer | kGpuClearStencil, 0x80336699u, 1.0f, 0), GpuResult::Ok);
    ASSERT_EQ(device->EndScene(), GpuResult::Ok);
    ASSERT_EQ(device->Present(), GpuResult::Ok);
    // The two row numbers given to ExpectRows are a half-open range: 0 to 48 covers rows 0 through
    // 47 of the 64 pixel wide image. The alpha of 0x80 has to survive here, because the back
    // buffer is compared with the clear colour unmasked, unlike the window below.
    ExpectRows(ReadAll(device->BackBuffer()), 64, 0, 48, 0x80336699u, "back buffer");
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    ASSERT_EQ(device->ReadPresented(&w, &h, &shown), GpuResult::Ok);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    // The window keeps no alpha of its own: compare the colour bytes.
    for (uint32_t& p : shown) p |= 0xFF000000u;
    ExpectRows(shown, 64, 0, 48, 0xFF336699u, "window");
}

// The capability probe's context is the costliest step of start-up on the
// software renderer: the first device takes it over (current on a window of
// another size) instead of making a second one; later devices make their own.
TEST_F(GpuDeviceTest, TheFirstDeviceTakesOverTheProbeContext) {
    // Both counts cover the whole process, so the numbers below hold only while the probe's
    // context is the sole one and no device has been made. In a full run an earlier test may have
    // made a device, and then this one skips instead of failing.
    if (GpuContext_CreatedCount() != 1 || s_devicesMade > 0) {
        GTEST_SKIP() << "a context or device was made before this test, in the same process";
    }
    for (int made = 1; made <= 2; ++made) {
        MakeDevice();
        // On the first pass the count stays at 1, as the device uses the probe's context. On the
        // second it becomes 2, as that context is already spent and the device has to make its
        // own.
        EXPECT_EQ(GpuContext_CreatedCount(), made);
        ASSERT_EQ(device->BeginScene(), GpuResult::Ok);
        ASSERT_EQ(device->Clear(kGpuClearTarget, 0xFF0000FFu, 1.0f, 0), GpuResult::Ok);
        ASSERT_EQ(device->EndScene(), GpuResult::Ok);
        ASSERT_EQ(device->Present(), GpuResult::Ok);
        int w = 0, h = 0;
        std::vector<uint32_t> shown;
        ASSERT_EQ(device->ReadPresented(&w, &h, &shown), GpuResult::Ok);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 48);
        for (uint32_t& p : shown) p |= 0xFF000000u;
        ExpectRows(shown, 64, 0, 48, kBlue, "window");
        // The device goes before the next pass, so the second one is a later device and not a
        // second user of the first one's context.
        device.reset();
    }
}

TEST_F(GpuDeviceTest, RowZeroIsAtTheTopOfTargetAndWindow) {
    MakeDevice();
    device->BeginScene();
    // Two colours are needed, since an image of one colour looks the same upside down. Rows 0 to
    // 23 become red and rows 24 to 47 blue.
    ClearHalves(64, 48, kRed, kBlue);
    device->EndScene();
    ASSERT_EQ(device->Present(), GpuResult::Ok);
    const std::vector<uint32_t> back = ReadAll(device->BackBuffer());
    ExpectRows(back, 64, 0, 24, kRed, "back buffer top");
    ExpectRows(back, 64, 24, 48, kBlue, "back buffer bottom");
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    ASSERT_EQ(device->ReadPresented(&w, &h, &shown), GpuResult::Ok);
    for (uint32_t& p : shown) p |= 0xFF000000u;
    // The window is checked apart from the back buffer: the rows could be right in the target and
    // still be turned over on the way to the window.
    ExpectRows(shown, 64, 0, 24, kRed, "window top");
    ExpectRows(shown, 64, 24, 48, kBlue, "window bottom");
}

TEST_F(GpuDeviceTest, ClearKeepsToViewportAndScissorButIgnoresWriteMasks) {
    MakeDevice();
    device->BeginScene();
    // The black background is laid down before the mask, scissor and viewport are set, so it
    // reaches all 64 by 48 pixels.
    device->Clear(kGpuClearTarget, kBlack, 1.0f, 0);
    device->SetRenderState(kGpuRsColorWriteEnable, 0x2);  // green only: a clear still writes every channel
    device->SetRenderState(kGpuRsScissorTestEnable, 1);
    // The scissor rectangle is given as edges, left, top, right and bottom, and covers x 8 to 23
    // and y 4 to 11. The viewport is given as origin and size, and covers x 16 to 47 and y 8 to
    // 39. They share x 16 to 23 and y 8 to 11, so 32 pixels turn red.
    device->SetScissorRect(GpuRect{8, 4, 24, 12});
    device->SetViewport(GpuViewport{16, 8, 32, 32, 0.0f, 1.0f});
    device->Clear(kGpuClearTarget, kRed, 1.0f, 0);
    const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 16 && x < 24 && y >= 8 && y < 12;  // viewport cut by the scissor rectangle
            ASSERT_EQ(px[size_t(y) * 64 + x], inside ? kRed : kBlack) << x << ", " << y;
        }
    }
    // The clear must get past the mask without changing the state the caller set.
    EXPECT_EQ(device->GetRenderState(kGpuRsColorWriteEnable), 0x2u);
}

TEST_F(GpuDeviceTest, ResetResizesFreesRenderTargetsAndKeepsStates) {
    MakeDevice();
    // The two textures differ only in usage, so their different fates after the reset come from
    // the render target flag alone.
    std::unique_ptr<GpuTexture> target;
    ASSERT_EQ(device->CreateTexture(16, 16, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
    std::unique_ptr<GpuTexture> plain;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, GpuFormat::A8R8G8B8, &plain), GpuResult::Ok);
    device->SetRenderState(kGpuRsScissorTestEnable, 1);
    device->SetRenderState(kGpuRsAlphaBlendEnable, 1);
    device->SetRenderState(kGpuRsSrcBlend, kGpuBlendSrcAlpha);
    device->SetRenderState(kGpuRsFogEnable, 1);

    GpuPresentParams p = Params(80, 60);
    ASSERT_EQ(device->Reset(&p), GpuResult::Ok);
    EXPECT_EQ(device->BackBuffer()->Width(), 80);
    EXPECT_EQ(device->BackBuffer()->Height(), 60);
    // The texture object outlives the reset because the test owns it, but its surface is dead and
    // can't be bound again.
    EXPECT_FALSE(target->Surface()->Valid());
    EXPECT_TRUE(plain->Surface()->Valid());
    EXPECT_EQ(device->SetRenderTarget(0, target->Surface()), GpuResult::InvalidCall);
    EXPECT_EQ(device->GetRenderState(kGpuRsAlphaBlendEnable), 1u);
    EXPECT_EQ(device->GetRenderState(kGpuRsSrcBlend), uint32_t(kGpuBlendSrcAlpha));
    EXPECT_EQ(device->GetRenderState(kGpuRsFogEnable), 1u);
    // The scissor test is still on in the device: the reset made the rectangle
    // the whole new target, and a clear limited to it covers everything.
    EXPECT_EQ(device->GetScissorRect().right, 80);
    device->SetScissorRect(GpuRect{0, 0, 10, 60});
    device->Clear(kGpuClearTarget, kBlack, 1.0f, 0);
    device->SetScissorRect(GpuRect{0, 0, 80, 60});
    // The rectangle is widened before the test is switched off, and green must then also replace
    // the black in columns 0 to 9.
    device->SetRenderState(kGpuRsScissorTestEnable, 0);
    device->Clear(kGpuClearTarget, kGreen, 1.0f, 0);
    ExpectRows(ReadAll(device->BackBuffer()), 80, 0, 60, kGreen, "after reset");
}

TEST_F(GpuDeviceTest, RenderTargetsTakeClearsAndLeaveTheBackBuffer) {
    MakeDevice();
    std::unique_ptr<GpuTexture> target;
    ASSERT_EQ(device->CreateTexture(32, 20, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &target), GpuResult::Ok);
    // Blue goes into the back buffer before the switch. Finding it intact at the end shows that
    // the clears in between went to the texture only.
    device->Clear(kGpuClearTarget, kBlue, 1.0f, 0);
    ASSERT_EQ(device->SetRenderTarget(0, target->Surface()), GpuResult::Ok);
    // Binding a target also resets the viewport to its size, here from 64 wide to 32.
    EXPECT_EQ(device->GetViewport().width, 32);
    device->SetDepthStencilSurface(nullptr);
    ClearHalves(32, 20, kGreen, kRed);
    const std::vector<uint32_t> px = ReadAll(target->Surface());
    ExpectRows(px, 32, 0, 10, kGreen, "target top");
    ExpectRows(px, 32, 10, 20, kRed, "target bottom");
    ASSERT_EQ(device->SetRenderTarget(0, device->BackBuffer()), GpuResult::Ok);
    ExpectRows(ReadAll(device->BackBuffer()), 64, 0, 48, kBlue, "back buffer");
    // Target 0 can't be left empty, so null is refused instead of unbinding it.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), GpuResult::InvalidCall);
    EXPECT_EQ(device->SetRenderTarget(0, device->DepthStencil()), GpuResult::InvalidCall);
}

TEST_F(GpuDeviceTest, LostDeviceWaitsForAReset) {
    MakeDevice();
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::Ok);
    device->SimulateLoss();
    GpuPresentParams p = Params(64, 48);
    // The order of these calls is the point of the test. A reset is refused until the loss has
    // been reported: the first query answers DeviceLost, the next DeviceNotReset, and only then
    // does the same Reset succeed.
    EXPECT_EQ(device->Reset(&p), GpuResult::DeviceLost);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::DeviceLost);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::DeviceNotReset);
    // Present keeps answering DeviceLost even when the query already says a reset is possible.
    EXPECT_EQ(device->Present(), GpuResult::DeviceLost);
    ASSERT_EQ(device->Reset(&p), GpuResult::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::Ok);
    EXPECT_EQ(device->Present(), GpuResult::Ok);
}

TEST_F(GpuDeviceTest, AFailedResetLeavesTheDeviceWaitingForAnother) {
    MakeDevice();
    GpuPresentParams p = Params(32, 24);
    // The fault is good for one failure, so the last Reset below can succeed without clearing it.
    Gpu_Faults().failReset = 1;
    EXPECT_NE(device->Reset(&p), GpuResult::Ok);
    // No back buffer is left: the device says so instead of drawing into nothing.
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::DeviceNotReset);
    // BackBuffer() still returns an object to ask after the failure; it is its surface that is no
    // longer valid.
    EXPECT_FALSE(device->BackBuffer()->Valid());
    EXPECT_EQ(device->Present(), GpuResult::DeviceLost);
    // Parameters the device refuses leave it waiting too.
    p.swapEffect = GpuSwapEffect::FlipEx;
    p.backBufferCount = 1;
    EXPECT_EQ(device->Reset(&p), GpuResult::InvalidCall);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::DeviceNotReset);
    // The parameters are built afresh to drop the flip-ex settings that were just refused.
    p = Params(32, 24);
    ASSERT_EQ(device->Reset(&p), GpuResult::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::Ok);
    EXPECT_EQ(device->BackBuffer()->Width(), 32);
    EXPECT_EQ(device->Present(), GpuResult::Ok);
}

TEST_F(GpuDeviceTest, SceneBeginAndEndRefuseCallsOutOfTurn) {
    MakeDevice();
    EXPECT_EQ(device->EndScene(), GpuResult::InvalidCall);
    EXPECT_EQ(device->BeginScene(), GpuResult::Ok);
    // The refused second begin leaves the open scene alone, which is why the EndScene after it
    // still succeeds.
    EXPECT_EQ(device->BeginScene(), GpuResult::InvalidCall);
    EXPECT_EQ(device->EndScene(), GpuResult::Ok);
}

TEST_F(GpuDeviceTest, CreationRefusesWhatTheInterfaceCannotDo) {
    // The flip-ex swap effect needs the extended interface and two back buffers.
    std::unique_ptr<GpuSystem> plain = GpuSystem::Create(false);
    ASSERT_NE(plain, nullptr);
    GpuPresentParams p = Params(64, 48);
    p.swapEffect = GpuSwapEffect::FlipEx;
    p.backBufferCount = 2;
    // The same parameters succeed on the fixture's system further down, so this refusal comes from
    // the plain interface and not from the values.
    EXPECT_EQ(plain->CreateDevice(0, window, 0, &p, &device), GpuResult::InvalidCall);
    p.backBufferCount = 1;
    EXPECT_EQ(system->CreateDevice(0, window, 0, &p, &device), GpuResult::InvalidCall);
    p.backBufferCount = 2;
    EXPECT_EQ(system->CreateDevice(0, window, 0, &p, &device), GpuResult::Ok);
    device.reset();

    GpuCaps caps;
    ASSERT_EQ(system->GetDeviceCaps(0, &caps), GpuResult::Ok);
    // Twice the supported maximum is always too much, but the answer depends on the size. With a
    // maximum of 4 it asks for 8, a proper sample count the device lacks, and gets NotAvailable.
    // With 16 the double is above 16, so it asks for 32 and gets InvalidCall.
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, GpuFormat::A8R8G8B8, true, caps.maxSamples * 2 > 16 ? 32 : caps.maxSamples * 2),
              caps.maxSamples * 2 > 16 ? GpuResult::InvalidCall : GpuResult::NotAvailable);
    // One creation fails and the next, with the same parameters, works: a failed attempt leaves
    // the system usable.
    Gpu_Faults().failCreateDevice = 1;
    p = Params(64, 48);
    EXPECT_EQ(system->CreateDevice(0, window, 0, &p, &device), GpuResult::NotAvailable);
    EXPECT_EQ(system->CreateDevice(0, window, 0, &p, &device), GpuResult::Ok);
}

TEST_F(GpuDeviceTest, MultisampledBackBufferPresentsAndReadsBack) {
    GpuCaps caps;
    ASSERT_EQ(system->GetDeviceCaps(0, &caps), GpuResult::Ok);
    if (caps.maxSamples < 2) GTEST_SKIP() << "no multisampling";
    GpuPresentParams p = Params(64, 48);
    p.multiSampleType = 2;
    p.swapEffect = GpuSwapEffect::Discard;
    ASSERT_EQ(system->CreateDevice(0, window, 0, &p, &device), GpuResult::Ok);
    ClearHalves(64, 48, kGreen, kRed);
    ASSERT_EQ(device->Present(), GpuResult::Ok);
    // The colours meet between rows 23 and 24, not inside a pixel, so the samples of each pixel
    // agree and the exact colours can be expected after they are merged.
    const std::vector<uint32_t> px = ReadAll(device->BackBuffer());
    ExpectRows(px, 64, 0, 24, kGreen, "top");
    ExpectRows(px, 64, 24, 48, kRed, "bottom");
}

}  // namespace
}  // namespace gputest
