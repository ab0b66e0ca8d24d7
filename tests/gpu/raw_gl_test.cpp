// The device against its GL context reached directly: face culling by the
// cull mode (the winding counts on the screen, rows from the top; triangles
// go through the context's fixed-function path, the device having no draw
// call of its own yet), and allocations that a stale GL error left behind by
// other code must not fail.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include "gpu/gpu_fixture.h"

namespace gputest {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct FixedFunction {
    void(APIENTRY* begin)(GLenum) = nullptr;
    void(APIENTRY* end)() = nullptr;
    void(APIENTRY* vertex2f)(GLfloat, GLfloat) = nullptr;
    void(APIENTRY* color4f)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY* finish)() = nullptr;
    void(APIENTRY* enable)(GLenum) = nullptr;
    void(APIENTRY* getIntegerv)(GLenum, GLint*) = nullptr;

    bool Load() {
        begin = reinterpret_cast<decltype(begin)>(SDL_GL_GetProcAddress("glBegin"));
        end = reinterpret_cast<decltype(end)>(SDL_GL_GetProcAddress("glEnd"));
        vertex2f = reinterpret_cast<decltype(vertex2f)>(SDL_GL_GetProcAddress("glVertex2f"));
        color4f = reinterpret_cast<decltype(color4f)>(SDL_GL_GetProcAddress("glColor4f"));
        finish = reinterpret_cast<decltype(finish)>(SDL_GL_GetProcAddress("glFinish"));
        enable = reinterpret_cast<decltype(enable)>(SDL_GL_GetProcAddress("glEnable"));
        getIntegerv = reinterpret_cast<decltype(getIntegerv)>(SDL_GL_GetProcAddress("glGetIntegerv"));
        return begin && end && vertex2f && color4f && finish && enable && getIntegerv;
    }
    // Vertices in the target's clip space, y up: +1 is the top row of a
    // target `width` wide. The device's GL viewport may be wider about the
    // same centre (a guard band), so the coordinates shrink by that factor.
    void Triangle(int width, float x0, float y0, float x1, float y1, float x2, float y2) const {
        GLint viewport[4] = {};
        getIntegerv(GL_VIEWPORT, viewport);
        const float k = float(width) / float(viewport[2]);
        color4f(1, 1, 1, 1);
        begin(GL_TRIANGLES);
        vertex2f(x0 * k, y0 * k);
        vertex2f(x1 * k, y1 * k);
        vertex2f(x2 * k, y2 * k);
        end();
    }
    // Leaves GL_INVALID_ENUM pending, as careless code elsewhere might.
    void StaleError() const { enable(0xFFFF); }
};

class RawGlTest : public GpuDeviceTest {
protected:
    void SetUp() override {
        GpuDeviceTest::SetUp();
        MakeDevice();
        ASSERT_TRUE(ff.Load());
    }
    FixedFunction ff;
};

TEST_F(RawGlTest, CounterClockwiseModeDropsScreenCounterClockwiseTriangles) {
    ASSERT_TRUE(device->Caps().compatibilityProfile) << "the fixed-function path needs a compatibility context";
    device->SetRenderState(kGpuRsZEnable, 0);
    // The triangles go past the device: a clear it kept would be sent over them.
    device->SetBackClearKeeping(false);
    struct Case {
        uint32_t mode;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    // Left half: top-left, top-right, bottom-left runs clockwise on the
    // screen. Right half: top-left, bottom-left, top-right runs counter-clockwise.
    for (const Case c : {Case{kGpuCullCCW, true, false}, Case{kGpuCullCW, false, true}, Case{kGpuCullNone, true, true}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(device->BeginScene(), GpuResult::Ok);
        ASSERT_EQ(device->Clear(kGpuClearTarget, kBlack, 1.0f, 0), GpuResult::Ok);
        device->SetRenderState(kGpuRsCullMode, c.mode);
        ff.Triangle(64, -1, 1, 0, 1, -1, -1);
        ff.Triangle(64, 0, 1, 0, -1, 1, 1);
        ff.finish();
        ASSERT_EQ(device->EndScene(), GpuResult::Ok);
        std::vector<uint32_t> px(64 * 48);
        ASSERT_EQ(device->ReadSurface(device->BackBuffer(), 0, 0, 64, 48, px.data()), GpuResult::Ok);
        // (5, 5) lies in the left triangle, (40, 5) in the right one; rows from the top.
        EXPECT_EQ(px[5 * 64 + 5], c.clockwiseDrawn ? kWhite : kBlack);
        EXPECT_EQ(px[5 * 64 + 40], c.counterClockwiseDrawn ? kWhite : kBlack);
        // Below both triangles' upper corners nothing else is touched.
        EXPECT_EQ(px[45 * 64 + 30], kBlack);
    }
}

TEST_F(RawGlTest, AStaleErrorFailsNeitherATextureNorAReset) {
    ff.StaleError();
    std::unique_ptr<GpuTexture> texture;
    EXPECT_EQ(device->CreateTexture(16, 16, kGpuUsageRenderTarget, GpuFormat::A8R8G8B8, &texture), GpuResult::Ok);
    EXPECT_NE(texture, nullptr);
    ff.StaleError();
    GpuPresentParams p = device->PresentParams();
    p.backBufferWidth = 32;
    EXPECT_EQ(device->Reset(&p), GpuResult::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::Ok);
    EXPECT_EQ(device->BackBuffer()->Width(), 32);
}

TEST_F(RawGlTest, AStaleErrorFailsNoVertexOrIndexBuffer) {
    ff.StaleError();
    std::unique_ptr<GpuVertexBuffer> vertices;
    EXPECT_EQ(device->CreateVertexBuffer(256, kGpuUsageDynamic, kGpuFvfXyz, GpuPool::Default, &vertices), GpuResult::Ok);
    ff.StaleError();
    std::unique_ptr<GpuIndexBuffer> indices;
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, GpuFormat::Index16, GpuPool::Default, &indices), GpuResult::Ok);
}

}  // namespace
}  // namespace gputest
