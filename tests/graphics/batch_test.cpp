// The vertex batch on the recording device: when a batch continues, how the
// ring buffer wraps and grows, when pooled buffers come back, and what reaches
// the device for each vertex-buffer method.
#include <gtest/gtest.h>

#include "graphics/draw_fixture.h"
#include "runner/graphics/texture_record.h"

namespace qbtest {
namespace {

class BatchTest : public RecordingTest {
protected:
    // A quad of six 24-byte vertices on a texture.
    static void Quad(const TextureRecord* texture) { GR_Batch_Alloc(4, texture, 24, 6); }
    const TextureRecord* TextureA() { return Texture(0); }
    const TextureRecord* TextureB() { return Texture(1); }
    const TextureRecord* Texture(int i) {
        while (int(m_textures.size()) <= i) m_textures.push_back(GR_D3D_CreateTexture(4, 4, 1, 0, kTexFormatArgb));
        return m_textures[size_t(i)];
    }
    int Draws() const { return Count(GpuOp::DrawPrimitive) + Count(GpuOp::DrawPrimitiveUP); }
    void TearDown() override {
        ResetDrawingCore();
        for (TextureRecord* r : m_textures) GR_D3D_FreeTexture(r);
        m_textures.clear();
        RecordingTest::TearDown();
    }
    std::vector<TextureRecord*> m_textures;
};

TEST_F(BatchTest, QuadsOfOneTextureAndStateAreOneDrawCall) {
    for (int method : {0, 1, 2}) {
        GR_Batch_SetMethod(method);
        Device()->ClearRecords();
        g_Batch.drawCalls = 0;
        Quad(TextureA());
        Quad(TextureA());
        GraphicsFlush();
        EXPECT_EQ(Draws(), 1) << "method " << method;
        EXPECT_EQ(g_Batch.drawCalls, 1u) << "method " << method;
        const std::vector<GpuRecord> r = Of(method == 2 ? GpuOp::DrawPrimitiveUP : GpuOp::DrawPrimitive);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].a, uint32_t(kGpuTriangleList));
        EXPECT_EQ(method == 2 ? r[0].b : r[0].c, 4u) << "four triangles";
        GR_VB_UnlockAll();
    }
}

TEST_F(BatchTest, AnotherTextureABlendChangeOrAnotherVertexSizeStartsABatch) {
    Quad(TextureA());
    Quad(TextureB());  // another texture page
    Quad(TextureB());
    GraphicsFlush();
    EXPECT_EQ(Draws(), 2);

    Device()->ClearRecords();
    Quad(TextureA());
    GR_State_SetBlendMode(1);  // add: pending until the next flush
    Quad(TextureA());
    GraphicsFlush();
    EXPECT_EQ(Draws(), 2);
    // The first quad was drawn with the old factors: the blend state reaches the device after that draw.
    const std::vector<GpuRecord>& all = Device()->Records();
    size_t firstDraw = all.size(), blend = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].op == GpuOp::DrawPrimitive && firstDraw == all.size()) firstDraw = i;
        if (all[i].op == GpuOp::RenderState && all[i].a == kGpuRsDestBlend && all[i].b == kGpuBlendOne) blend = i;
    }
    EXPECT_LT(firstDraw, blend);
    EXPECT_LT(blend, all.size());

    Device()->ClearRecords();
    Quad(TextureA());
    GR_Batch_Alloc(4, TextureA(), 16, 6);
    GraphicsFlush();
    EXPECT_EQ(Draws(), 2);
}

TEST_F(BatchTest, StripsFansAndLineStripsAreNeverAppendedTo) {
    struct Case {
        int kind;
        int draws;
    };
    for (const Case& c : {Case{3, 2}, Case{5, 2}, Case{6, 2}, Case{4, 1}, Case{2, 1}, Case{1, 1}}) {
        Device()->ClearRecords();
        GR_Batch_Alloc(c.kind, nullptr, 16, 6);
        GR_Batch_Alloc(c.kind, nullptr, 16, 6);
        GraphicsFlush();
        EXPECT_EQ(Draws(), c.draws) << "kind " << c.kind;
    }
}

TEST_F(BatchTest, AStateSetAndSetBackBeforeTheNextAllocationKeepsTheBatch) {
    Quad(TextureA());
    g_GPUState.SetRenderState(kStBlendEnable, 0);
    EXPECT_NE(g_GPUState.PendingMask(), 0u);
    g_GPUState.SetRenderState(kStBlendEnable, 1);
    EXPECT_EQ(g_GPUState.PendingMask(), 0u);
    Quad(TextureA());
    GraphicsFlush();
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(Count(GpuOp::RenderState), 0);
}

TEST_F(BatchTest, RingBufferWrapsWithADiscardingLockAndGrowsByDoubling) {
    GR_Batch_SetMethod(0);
    GR_Batch_Alloc(1, nullptr, 24, 6000);  // 144,000 bytes of 294,912
    GraphicsFlush();
    GR_Batch_Alloc(1, nullptr, 24, 6000);  // fits after the first
    GraphicsFlush();
    GR_Batch_Alloc(1, nullptr, 24, 600);   // 14,400 bytes no longer fit: back to the start
    GraphicsFlush();
    std::vector<GpuRecord> locks = Of(GpuOp::Lock);
    ASSERT_EQ(locks.size(), 3u);
    EXPECT_EQ(locks[0].b, 0u);
    EXPECT_EQ(locks[0].d, uint32_t(kGpuLockDiscard));
    EXPECT_EQ(locks[1].b, 144000u);
    EXPECT_EQ(locks[1].d, uint32_t(kGpuLockNoOverwrite));
    EXPECT_EQ(locks[2].b, 0u);
    EXPECT_EQ(locks[2].d, uint32_t(kGpuLockDiscard));
    std::vector<GpuRecord> streams = Of(GpuOp::StreamSource);
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[1].b, 144000u);
    EXPECT_EQ(streams[2].b, 0u);
    EXPECT_EQ(streams[2].c, 24u);

    // A batch larger than the ring replaces it with one of doubled size.
    Device()->ClearRecords();
    GR_Batch_Alloc(1, nullptr, 24, 20000);  // 480,000 bytes
    GraphicsFlush();
    std::vector<GpuRecord> made = Of(GpuOp::CreateVertexBuffer);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].b, 589824u);
    EXPECT_EQ(made[0].c, uint32_t(kGpuUsageDynamic));
    EXPECT_EQ(g_Batch.head, g_Batch.single);
    EXPECT_EQ(g_Batch.tail, g_Batch.single);
    EXPECT_EQ(Of(GpuOp::Lock).at(0).d, uint32_t(kGpuLockDiscard));
}

TEST_F(BatchTest, PooledBufferUsedInFrameNIsFirstTakenAgainInFrameNPlus5) {
    GR_Batch_SetMethod(1);
    std::vector<uint32_t> ids;
    for (int frame = 0; frame < 7; ++frame) {
        Device()->ClearRecords();
        Quad(nullptr);
        GraphicsFlush();
        std::vector<GpuRecord> streams = Of(GpuOp::StreamSource);
        ASSERT_EQ(streams.size(), 1u);
        ids.push_back(streams[0].a);
        // A buffer's first lock in a frame discards its contents.
        EXPECT_EQ(Of(GpuOp::Lock).at(0).d, uint32_t(kGpuLockDiscard));
        GR_VB_UnlockAll();
    }
    for (int frame = 1; frame < 5; ++frame) EXPECT_NE(ids[size_t(frame)], ids[0]) << "frame n + " << frame;
    EXPECT_EQ(ids[5], ids[0]);
    EXPECT_EQ(ids[6], ids[1]);
}

// With small vertex buffers a pooled buffer takes one batch a frame: each
// flush marks it full, so the next batch of the frame finds another, of
// 4,096 vertices once a frame has ended. Otherwise batches share a buffer.
TEST_F(BatchTest, SmallPooledBuffersTakeOneBatchAFrame) {
    GR_Batch_SetMethod(1);
    for (int small : {0, 1}) {
        SCOPED_TRACE(small);
        GR_VB_ReleaseAll();
        g_D3D.smallVertexBuffers = uint8_t(small);
        g_Batch.defaultPooledSize = 16384;
        GR_VB_UnlockAll();  // a frame ends
        Device()->ClearRecords();
        for (int batch = 0; batch < 3; ++batch) {
            Quad(nullptr);
            GraphicsFlush();
        }
        std::vector<uint32_t> ids;
        for (const GpuRecord& r : Of(GpuOp::StreamSource)) ids.push_back(r.a);
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_EQ(ids[1] != ids[0], small == 1);
        EXPECT_EQ(ids[2] != ids[1], small == 1);
        const std::vector<GpuRecord> made = Of(GpuOp::CreateVertexBuffer);
        ASSERT_EQ(made.size(), small ? 3u : 1u);
        EXPECT_EQ(made[0].b, (small ? 4096u : 16384u) * 24u);
        GR_VB_UnlockAll();
    }
    g_D3D.smallVertexBuffers = 0;
}

// Freeing the texture of the open batch draws the batch first, with that
// texture bound, rather than leaving its quads to be drawn untextured.
TEST_F(BatchTest, FreeingTheOpenBatchsTextureDrawsItFirst) {
    TextureRecord* a = GR_D3D_CreateTexture(4, 4, 1, 0, kTexFormatArgb);
    Device()->ClearRecords();
    Quad(a);
    Quad(a);
    GR_D3D_FreeTexture(a);
    EXPECT_EQ(Draws(), 1);
    // The texture bound when the draw was made.
    uint32_t bound = 2;
    for (const GpuRecord& r : Device()->Records()) {
        if (r.op == GpuOp::Texture && r.a == 0) bound = r.b;
        if (r.op == GpuOp::DrawPrimitive) break;
    }
    EXPECT_EQ(bound, 1u) << "drawn with the texture";
    EXPECT_EQ(g_Batch.kind, -1);
    GraphicsFlush();
    EXPECT_EQ(Draws(), 1) << "nothing was left open";
}

TEST_F(BatchTest, UnallocGivesBackTheLastVertices) {
    for (int method : {0, 1, 2}) {
        GR_Batch_SetMethod(method);
        Device()->ClearRecords();
        GR_Batch_Alloc(1, nullptr, 16, 6);
        GR_Batch_Unalloc(2);
        GraphicsFlush();
        const std::vector<GpuRecord> r = Of(method == 2 ? GpuOp::DrawPrimitiveUP : GpuOp::DrawPrimitive);
        ASSERT_EQ(r.size(), 1u) << "method " << method;
        EXPECT_EQ(method == 2 ? r[0].b : r[0].c, 4u) << "method " << method;
        // Giving back more than the batch holds empties it and draws nothing.
        Device()->ClearRecords();
        GR_Batch_Alloc(1, nullptr, 16, 3);
        GR_Batch_Unalloc(10);
        GraphicsFlush();
        EXPECT_EQ(Draws(), 0) << "method " << method;
        GR_VB_UnlockAll();
    }
}

TEST_F(BatchTest, VerticesWrittenReachTheBufferTheDrawReads) {
    GR_Batch_SetMethod(0);
    GR_Batch_Alloc(4, nullptr, 16, 3);
    GraphicsFlush();
    auto* v = static_cast<float*>(GR_Batch_Alloc(4, nullptr, 16, 3));
    v[0] = 123.0f;
    auto* w = static_cast<float*>(GR_Batch_Alloc(4, nullptr, 16, 3));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(w) - reinterpret_cast<uint8_t*>(v), 48);  // the same batch goes on
    GraphicsFlush();
    const GpuRecord stream = Of(GpuOp::StreamSource).back();
    EXPECT_EQ(stream.b, 48u);
    void* p = nullptr;
    GpuVertexBuffer* vb = g_Batch.single->buffer.get();
    ASSERT_EQ(vb->Lock(stream.b, 4, &p, 0), GpuResult::Ok);
    EXPECT_EQ(*static_cast<float*>(p), 123.0f);
    vb->Unlock();
}

TEST_F(BatchTest, ABufferThatCannotBeMadeIsFatal) {
    GR_Batch_SetMethod(1);
    Device()->FailVertexBufferCreations(2);
    void* p = GR_Batch_Alloc(4, nullptr, 24, 6);
    ASSERT_NE(p, nullptr);  // somewhere to write, never drawn
    EXPECT_NE(ErrorReport_LastError(), nullptr);
    const std::string report = ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : "";
    EXPECT_NE(report.find("Fatal Error: Can not create vertex buffer of size 393216 bytes\n1 vertex buffers allocated with "
                          "total size of 384 KB\n"),
              std::string::npos)
        << report;
    GraphicsFlush();
    EXPECT_EQ(Draws(), 0);
}

// A run without a window has no device: what is drawn goes nowhere, and
// that is no error.
TEST_F(BatchTest, WithoutADeviceTheVerticesAreDroppedWithoutAnError) {
    for (int method : {0, 1}) {
        GR_Batch_SetMethod(method);
        std::unique_ptr<GpuDevice> device = std::move(g_D3D.device.owned());
        ErrorReport_SetOccurred(false);
        EXPECT_NE(GR_Batch_Alloc(4, nullptr, 24, 6), nullptr) << "somewhere to write, method " << method;
        GraphicsFlush();
        EXPECT_FALSE(ErrorReport_Occurred()) << "method " << method;
        g_D3D.device = std::move(device);
        EXPECT_EQ(Draws(), 0);
    }
}

}  // namespace
}  // namespace qbtest
