// Vertex buffers: sizes and growth, the checked and unchecked writers, the
// submit paths (one allocation, chunks, frozen), the reports that end the
// run, and the exchange with byte buffers.
#include <cstring>

#include "graphics/vertex_fixture.h"
#include "runner/library/buffer.h"
#include "runner/run/startup.h"

namespace qbtest {
namespace {

class VertexBufferTest : public VertexTest {
protected:
    // A new vertex buffer of `count` vertices of a format, from a byte buffer
    // whose byte i is i mod 251.
    int FromBytes(int format, uint32_t count) {
        const uint32_t bytes = count * VertexFormat_Get(format)->stride;
        const int source = Buffer_Create(int32_t(bytes), BUFFER_FIXED, 1);
        IBuffer* b = Buffer_Get(source);
        for (uint32_t i = 0; i < bytes; ++i) b->m_pData[i] = uint8_t(i % 251);
        b->m_usedSize = int32_t(bytes);
        const int made = int(Call("vertex_create_buffer_from_buffer", {Real(source), Real(format)}).val);
        Buffer_Delete(source);
        return made;
    }
    // The primitive counts of the device's draws.
    std::vector<uint32_t> Draws() {
        std::vector<uint32_t> out;
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitive)) out.push_back(r.c);
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) out.push_back(r.b);
        return out;
    }
    static uint32_t Word(const VertexBuffer* b, size_t at) {
        uint32_t w;
        std::memcpy(&w, b->data + at, 4);
        return w;
    }
    static float Float(const VertexBuffer* b, size_t at) {
        float f;
        std::memcpy(&f, b->data + at, 4);
        return f;
    }
};

TEST_F(VertexBufferTest, SizesAndGrowth) {
    const int a = NewBuffer();
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(a)}).val, 32768);
    const int b = int(Call("vertex_create_buffer_ext", {Real(10)}).val);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, 256);
    // 12 vertices of 20 bytes fit in 256; the 13th grows it by 128 + 20.
    const int f = PosColourUv();
    WriteVertices(b, f, 12);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, 256);
    WriteVertices(b, f, 13);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, 256 + 128 + 20);
    EXPECT_EQ(Call("vertex_get_number", {Real(b)}).val, 13);
    const VertexBuffer* vb = VertexBuffer_Get(b);
    EXPECT_EQ(Float(vb, 12 * 20), 12.0f);
    EXPECT_EQ(Float(vb, 12 * 20 + 4), 24.0f);
    EXPECT_EQ(Call("vertex_create_buffer_ext", {Real(1000)}).val, 2);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(2)}).val, 1000);
}

TEST_F(VertexBufferTest, ColourWordsAndOrderFreeElements) {
    const int f = PosColourUv(), b = NewBuffer();
    Call("vertex_begin", {Real(b), Real(f)});
    // Elements of one vertex in any order land at their offsets.
    Call("vertex_colour", {Real(b), Real(0x0000FF), Real(0.5)});
    Call("vertex_texcoord", {Real(b), Real(0.25), Real(0.75)});
    Call("vertex_position", {Real(b), Real(3), Real(4)});
    Call("vertex_argb", {Real(b), Real(0x12345678)});
    Call("vertex_position", {Real(b), Real(5), Real(6)});
    Call("vertex_texcoord", {Real(b), Real(1), Real(1)});
    Call("vertex_colour", {Real(b), Real(0x00FF00), Real(7)});  // alpha clamped to 255
    Call("vertex_position", {Real(b), Real(0), Real(0)});
    Call("vertex_texcoord", {Real(b), Real(0), Real(0)});
    Call("vertex_colour", {Real(b), Real(0xFF0000), Real(-1)});
    Call("vertex_position", {Real(b), Real(0), Real(0)});
    Call("vertex_texcoord", {Real(b), Real(0), Real(0)});
    Call("vertex_end", {Real(b)});
    EXPECT_EQ(error, "");
    const VertexBuffer* vb = VertexBuffer_Get(b);
    EXPECT_EQ(Word(vb, 8), 0x7FFF0000u);
    EXPECT_EQ(Float(vb, 0), 3.0f);
    EXPECT_EQ(Float(vb, 16), 0.75f);
    EXPECT_EQ(Word(vb, 28), 0x12345678u);
    EXPECT_EQ(Word(vb, 48), 0xFF00FF00u);
    EXPECT_EQ(Word(vb, 68), 0x000000FFu);
    EXPECT_EQ(Call("vertex_get_number", {Real(b)}).val, 4);
}

TEST_F(VertexBufferTest, CheckedWriterReportsEndTheRun) {
    const int f = Format({"position", "texcoord", "texcoord"}), b = NewBuffer();
    Call("vertex_begin", {Real(b), Real(f)});
    Call("vertex_texcoord", {Real(b), Real(1), Real(2)});
    Call("vertex_texcoord", {Real(b), Real(3), Real(4)});
    EXPECT_EQ(error, "");
    Call("vertex_texcoord", {Real(b), Real(5), Real(6)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: element already written, must write the whole vertex first"));
    EXPECT_TRUE(EndedRun());
    Call("vertex_colour", {Real(b), Real(0), Real(1)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Vertex format does not contain selected type."));
    EXPECT_TRUE(EndedRun());
    // The two texture coordinates went to their two elements.
    const VertexBuffer* vb = VertexBuffer_Get(b);
    EXPECT_EQ(Float(vb, 8), 1.0f);
    EXPECT_EQ(Float(vb, 16), 3.0f);
    Call("vertex_end", {Real(b)});
    EXPECT_TRUE(Reported("vertex_end: Must finish writing vertex before end."));
    Call("vertex_position", {Real(b), Real(0), Real(0)});
    Call("vertex_end", {Real(b)});
    EXPECT_EQ(error, "");

    const struct {
        const char* name;
        std::vector<double> args;
        const char* text;
    } kCases[] = {
        {"vertex_position", {double(b), 1}, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {double(b), 1, 2}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_begin", {99, double(f)}, "vertex_begin: Illegal vertex buffer specified."},
        {"vertex_end", {-1}, "vertex_end: Illegal vertex buffer specified."},
        {"vertex_delete_buffer", {-1}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_submit", {99, 4, -1}, "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_submit", {double(b), 7, -1}, "vertex_submit: Primitive type error."},
        {"vertex_submit", {double(b), 0, -1}, "vertex_submit: Primitive type error."},
        {"vertex_get_number", {99}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
    };
    for (const auto& c : kCases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        Call(c.name, args);
        EXPECT_TRUE(Reported(c.text)) << c.text << " got " << error;
        EXPECT_TRUE(EndedRun()) << c.text;
    }
    // vertex_get_buffer_size of a deleted buffer is the runtime error.
    Call("vertex_delete_buffer", {Real(b)});
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, -1);
    EXPECT_TRUE(Reported("Vertex Buffer index is out of range"));
    EXPECT_TRUE(EndedRun());
}

TEST_F(VertexBufferTest, EndRightAfterBeginHasNoVertices) {
    const int f = PosColourUv(), b = NewBuffer();
    Call("vertex_begin", {Real(b), Real(f)});
    Call("vertex_end", {Real(b)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(Call("vertex_get_number", {Real(b)}).val, 0);
    Call("vertex_submit", {Real(b), Real(4), Real(-1)});
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Draws().empty());
}

TEST_F(VertexBufferTest, LargeSubmitsAreCutIntoChunks) {
    const struct {
        int kind;
        std::vector<std::string> adds;
        uint32_t vertices;
        std::vector<uint32_t> primitives;
    } kCases[] = {
        // Stride 12: 65,536 rounded down to whole triangles.
        {4, {"position", "colour"}, 70000, {65535 / 3, (70000 - 65535) / 3}},
        // Stride 64: the byte limit, 0x240000 / 64 = 36,864 vertices.
        {4, {"position_3d", "normal", "normal", "normal", "colour", "texcoord", "colour"}, 80000, {12288, 12288, 6272 / 3}},
        {2, {"position", "colour"}, 70000, {32768, (70000 - 65536) / 2}},
        {1, {"position", "colour"}, 70000, {65536, 70000 - 65536}},
        // A long strip or fan is not cut: nothing is drawn.
        {5, {"position", "colour"}, 70000, {}},
        // Below both limits: one allocation.
        {4, {"position", "colour"}, 1000, {333}},
    };
    // Pooled buffers: a chunk that fills its buffer is a draw of its own.
    g_Batch.method = 1;
    for (const auto& c : kCases) {
        const int f = Format(c.adds);
        const int b = FromBytes(f, c.vertices);
        ASSERT_GE(b, 0);
        Device()->ClearRecords();
        Call("vertex_submit", {Real(b), Real(c.kind), Real(-1)});
        GraphicsFlush();
        EXPECT_EQ(error, "");
        EXPECT_EQ(Draws(), c.primitives) << c.kind << " " << c.vertices;
        Call("vertex_delete_buffer", {Real(b)});
        Call("vertex_format_delete", {Real(f)});
    }
}

TEST_F(VertexBufferTest, FrozenBuffersDrawInOneDeviceCall) {
    const int f = PosColourUv();
    // Before freezing, a buffer draws as a fan.
    const int fan = FromBytes(f, 10);
    Call("vertex_submit", {Real(fan), Real(6), Real(-1)});
    GraphicsFlush();
    EXPECT_EQ(error, "");
    EXPECT_EQ(Draws(), std::vector<uint32_t>{8});
    const int b = FromBytes(f, 300000);
    Call("vertex_freeze", {Real(b)});
    EXPECT_EQ(error, "");
    EXPECT_TRUE(VertexBuffer_Get(b)->frozen);
    for (int frame = 0; frame < 3; ++frame) {
        Device()->ClearRecords();
        Call("vertex_submit", {Real(b), Real(4), Real(-1)});
        EXPECT_EQ(Count(GpuOp::DrawPrimitive), 1);
        EXPECT_EQ(Draws(), std::vector<uint32_t>{100000});
        EXPECT_EQ(Count(GpuOp::CreateVertexBuffer), 0);
    }
    Call("vertex_submit", {Real(b), Real(6), Real(-1)});
    EXPECT_TRUE(Reported("vertex_submit: Primitive type error."));
    EXPECT_TRUE(EndedRun());
    // Frozen buffers are not begun, written or frozen again.
    Call("vertex_begin", {Real(b), Real(f)});
    EXPECT_TRUE(Reported("vertex_begin: Illegal vertex buffer specified."));
    Call("vertex_freeze", {Real(b)});
    EXPECT_TRUE(Reported("vertex_freeze: Illegal vertex buffer specified."));
    // Its size is still told.
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, 6000000);
}

TEST_F(VertexBufferTest, ScriptFormatsDrawWithTheirDeclaration) {
    const int f = PosColourUv(), b = NewBuffer();
    WriteVertices(b, f, 3);
    Device()->ClearRecords();
    Call("vertex_submit", {Real(b), Real(4), Real(-1)});
    GraphicsFlush();
    const auto fvf = Of(GpuOp::Fvf);
    ASSERT_FALSE(fvf.empty());
    EXPECT_EQ(fvf.back().a, 0u);
    const auto declared = Of(GpuOp::Declaration);
    ASSERT_FALSE(declared.empty());
    EXPECT_EQ(declared.back().a, 3u);
    const auto streams = Of(GpuOp::StreamSource);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams.back().c, 20u);
    EXPECT_EQ(Draws(), std::vector<uint32_t>{1});
}

TEST_F(VertexBufferTest, UncheckedWritersWriteInCallOrder) {
    Run_SetReleaseMode(false);
    const int f = PosColourUv(), b = int(Call("vertex_create_buffer_ext", {Real(0)}).val);
    Call("vertex_begin", {Real(b), Real(f)});
    Call("vertex_texcoord", {Real(b), Real(0.5), Real(0.25)});
    Call("vertex_position", {Real(b), Real(7), Real(8)});
    Call("vertex_colour", {Real(b), Real(0xFF), Real(1)});
    const VertexBuffer* vb = VertexBuffer_Get(b);
    EXPECT_EQ(Float(vb, 0), 0.5f);
    EXPECT_EQ(Float(vb, 8), 7.0f);
    EXPECT_EQ(Word(vb, 16), 0xFFFF0000u);
    EXPECT_EQ(Call("vertex_get_number", {Real(b)}).val, 1);
    // Many more writes than the block held grow it, in bounds.
    for (int i = 0; i < 300; ++i) Call("vertex_float4", {Real(b), Real(i), Real(1), Real(2), Real(3)});
    EXPECT_EQ(vb->writePosition, 20u + 300 * 16);
    EXPECT_GE(vb->capacity, vb->writePosition);
    EXPECT_EQ(Float(vb, 20 + 299 * 16), 299.0f);
    Run_SetReleaseMode(true);
}

TEST_F(VertexBufferTest, ByteBuffersToAndFromVertexBuffers) {
    const int f = PosColourUv();
    const int vbi = FromBytes(f, 10);
    ASSERT_GE(vbi, 0);
    EXPECT_EQ(Call("vertex_get_number", {Real(vbi)}).val, 10);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(vbi)}).val, 256);
    // The whole contents back into a byte buffer, unchanged.
    const int whole = int(Call("buffer_create_from_vertex_buffer", {Real(vbi), Real(BUFFER_FIXED), Real(1)}).val);
    IBuffer* w = Buffer_Get(whole);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->m_size, 200);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(w->m_pData[i], uint8_t(i % 251)) << i;
    // Vertices 8.. cut at the last one.
    const int part = int(Call("buffer_create_from_vertex_buffer_ext", {Real(vbi), Real(BUFFER_FIXED), Real(1), Real(8), Real(5)}).val);
    IBuffer* p = Buffer_Get(part);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_size, 40);
    EXPECT_EQ(p->m_pData[0], 160);
    // Copied into an existing buffer at an offset.
    const int dest = Buffer_Create(64, BUFFER_FIXED, 1);
    Call("buffer_copy_from_vertex_buffer", {Real(vbi), Real(1), Real(2), Real(dest), Real(4)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(Buffer_Get(dest)->m_pData[4], 20);
    EXPECT_EQ(Buffer_Get(dest)->m_pData[43], 59);

    const struct {
        const char* name;
        std::vector<double> args;
        const char* text;
    } kCases[] = {
        {"buffer_create_from_vertex_buffer", {99, 0, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {double(vbi), 0, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {double(vbi), 0, 1, 10, 1}, "Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {double(vbi), 0, 1, 0, 0}, "Specified number of verts invalid."},
        {"buffer_copy_from_vertex_buffer", {double(vbi), 0, 1, 99, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {double(vbi), -1, 1, double(dest), 0}, "Specified start vertex out of range."},
        {"vertex_create_buffer_from_buffer", {99, double(f)}, "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer", {double(dest), 5}, "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
    };
    for (const auto& c : kCases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        Call(c.name, args);
        EXPECT_TRUE(Reported(c.text)) << c.text << " got " << error;
    }
    // A frozen or empty vertex buffer gives no bytes.
    const int empty = NewBuffer();
    Call("buffer_create_from_vertex_buffer", {Real(empty), Real(0), Real(1)});
    EXPECT_TRUE(Reported("Can't create buffer from empty vertex buffer."));
    Call("vertex_freeze", {Real(vbi)});
    Call("buffer_copy_from_vertex_buffer", {Real(vbi), Real(0), Real(1), Real(dest), Real(0)});
    EXPECT_TRUE(Reported("buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."));
}

}  // namespace
}  // namespace qbtest
