// Vertex buffers: sizes and growth, the checked and unchecked writers, the
// submit paths (one allocation, chunks, frozen), the reports that end the
// run, and the exchange with byte buffers.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "graphics/vertex_fixture.h"
#include "runner/core/argument_getters.h"
#include "runner/graphics/vertex_writers.h"
#include "runner/library/buffer.h"
#include "runner/run/startup.h"

namespace qbtest {
namespace {

// Drives the vertex builtins by name through Call, and the same writers through their direct
// entries, then compares the bytes, counts and reports they leave. A buffer goes through one
// order: a format is built, vertex_begin ties it to the buffer, writers fill elements, vertex_end
// closes it and vertex_submit sends it to the recording device. Unfrozen submits may wait in the
// batch, so tests flush before they count draws. The report text in `error`, the release mode that
// picks checked or unchecked writers, and the batch method are shared state that one step leaves
// for the next.
class VertexBufferTest : public VertexTest {
protected:
    // A new vertex buffer of `count` vertices of a format, from a byte buffer
    // whose byte i is i mod 251.
    int FromBytes(int format, uint32_t count) {
        // The buffer is sized from the format's stride, so the format must exist: 10 vertices of
        // 20 bytes make 200 bytes.
        const uint32_t bytes = count * VertexFormat_Get(format)->stride;
        const int source = Buffer_Create(int32_t(bytes), BUFFER_FIXED, 1);
        IBuffer* b = Buffer_Get(source);
        // 251 is prime, so the pattern does not line up with the strides used here, and data
        // shifted by a whole vertex shows up as different bytes.
        for (uint32_t i = 0; i < bytes; ++i) b->m_pData[i] = uint8_t(i % 251);
        // Writing through m_pData does not move the used size, so it is set by hand to mark the
        // bytes as filled.
        b->m_usedSize = int32_t(bytes);
        const int made = int(Call("vertex_create_buffer_from_buffer", {Real(source), Real(format)}).val);
        // The source goes away at once; the tests read and draw the vertex buffer afterwards, so
        // it cannot depend on these bytes.
        Buffer_Delete(source);
        return made;
    }
    // The primitive counts of the device's draws.
    std::vector<uint32_t> Draws() {
        // The primitive count sits in field c of a buffered draw but in field b of a draw from
        // user memory. The result lists the buffered draws first, so it is not in call order when
        // both kinds occur.
        std::vector<uint32_t> out;
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitive)) out.push_back(r.c);
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) out.push_back(r.b);
        return out;
    }
    static uint32_t Word(const VertexBuffer* b, size_t at) {
        uint32_t w;
        // Copied out byte by byte because the data is a plain byte block; reading it through a
        // cast pointer would break the aliasing rules and could be misaligned.
        std::memcpy(&w, b->data + at, 4);
        return w;
    }
    static float Float(const VertexBuffer* b, size_t at) {
        float f;
        std::memcpy(&f, b->data + at, 4);
        return f;
    }
    // A writer called as compiled code calls it directly; `error` holds its report.
    void Direct(const std::function<void()>& write) {
        // The old report and its flags are cleared first, so any text found after the write comes
        // from that write. Without this, a passing call would seem to repeat the report before it.
        error.clear();
        ErrorReport_ClearAbortReported();
        ErrorReport_SetOccurred(false);
        ErrorReport_SetLastError("");
        write();
        // A report without text leaves `error` empty, the same as no report at all.
        if (RefCountedString* s = ErrorReport_LastError()) error = s->m_thing ? s->m_thing : "";
    }
    // The direct entry of each writer name, with the builtin's arguments.
    using Entry = std::function<void(const std::vector<double>&)>;
    static const std::map<std::string, Entry>& Entries() {
        // Built once on first use. In each entry a[0] is the buffer index and the rest are the
        // values in the builtin's own order, which lets one argument list serve both routes.
        static const std::map<std::string, Entry> kEntries = {
            {"vertex_position", [](const std::vector<double>& a) { Vertex_Position(a[0], a[1], a[2]); }},
            {"vertex_position_3d", [](const std::vector<double>& a) { Vertex_Position3D(a[0], a[1], a[2], a[3]); }},
            {"vertex_colour", [](const std::vector<double>& a) { Vertex_Colour(a[0], a[1], a[2]); }},
            {"vertex_argb", [](const std::vector<double>& a) { Vertex_Argb(a[0], a[1]); }},
            {"vertex_texcoord", [](const std::vector<double>& a) { Vertex_Texcoord(a[0], a[1], a[2]); }},
            {"vertex_normal", [](const std::vector<double>& a) { Vertex_Normal(a[0], a[1], a[2], a[3]); }},
            {"vertex_float1", [](const std::vector<double>& a) { Vertex_Float1(a[0], a[1]); }},
            {"vertex_float2", [](const std::vector<double>& a) { Vertex_Float2(a[0], a[1], a[2]); }},
            {"vertex_float3", [](const std::vector<double>& a) { Vertex_Float3(a[0], a[1], a[2], a[3]); }},
            {"vertex_float4", [](const std::vector<double>& a) { Vertex_Float4(a[0], a[1], a[2], a[3], a[4]); }},
            {"vertex_ubyte4", [](const std::vector<double>& a) { Vertex_Ubyte4(a[0], a[1], a[2], a[3], a[4]); }},
        };
        return kEntries;
    }
    // The writer by name through the builtin (direct false) or its direct entry.
    void Write(bool direct, const std::string& name, const std::vector<double>& args) {
        // The name must be in the table, as at() throws on an unknown one. The direct route passes
        // plain doubles, while the builtin route below wraps each in an RValue.
        if (direct) return Direct([&] { Entries().at(name)(args); });
        std::vector<RValue> values;
        for (double a : args) values.push_back(Real(a));
        Call(name.c_str(), values);
    }
    // A format of every writer's element: position, colour, texcoord, normal,
    // position_3d, then custom float1..float4 and ubyte4 (stride 88).
    int EveryElement() {
        // The first five elements take 8 + 4 + 8 + 12 + 12 = 44 bytes, and the custom ones 4 + 8 +
        // 12 + 16 + 4 = 44, which makes the stride of 88.
        Call("vertex_format_begin");
        for (const char* a : {"position", "colour", "texcoord", "normal", "position_3d"}) {
            Call((std::string("vertex_format_add_") + a).c_str());
        }
        // Types 1 to 4 are the float elements and 6 is ubyte4; 5 is left out, so five custom
        // elements are added.
        for (int type = 1; type <= 6; ++type) {
            if (type != 5) Call("vertex_format_add_custom", {Real(type), Real(5)});
        }
        return int(Call("vertex_format_end").val);
    }
    // One whole vertex of EveryElement with each value taken from `v` in turn.
    void WriteEvery(bool direct, int b, const std::vector<double>& v) {
        // One vertex takes 26 values, more than any list passed in, so the index wraps: with 8
        // values the ninth taken is v[0] again. Each call starts from v[0].
        size_t n = 0;
        auto next = [&] { return v[n++ % v.size()]; };
        const double B = b;
        const std::pair<const char*, int> kWrites[] = {
            {"vertex_position", 2}, {"vertex_colour", 2}, {"vertex_texcoord", 2}, {"vertex_normal", 3},
            {"vertex_position_3d", 3}, {"vertex_float1", 1}, {"vertex_float2", 2}, {"vertex_float3", 3},
            {"vertex_float4", 4}, {"vertex_ubyte4", 4},
        };
        // The order matches the order of the elements in EveryElement. The error is checked after
        // each write because the next one clears or replaces it.
        for (const auto& [name, count] : kWrites) {
            std::vector<double> args{B};
            for (int i = 0; i < count; ++i) args.push_back(next());
            Write(direct, name, args);
            EXPECT_EQ(error, "") << name;
        }
    }
};

TEST_F(VertexBufferTest, SizesAndGrowth) {
    // The default size is 32,768 bytes. A request for 10 is raised to 256, while one for 1000 is
    // kept as it is.
    const int a = NewBuffer();
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(a)}).val, 32768);
    const int b = int(Call("vertex_create_buffer_ext", {Real(10)}).val);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, 256);
    // 12 vertices of 20 bytes fit in 256; the 13th grows it by 128 + 20.
    const int f = PosColourUv();
    WriteVertices(b, f, 12);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, 256);
    // Beginning again rewinds the buffer, so this writes 13 vertices from the start and not 13
    // more. They need 260 bytes, and 256 + 128 + 20 gives 404, where 128 is half the old size and
    // 20 the stride.
    WriteVertices(b, f, 13);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, 256 + 128 + 20);
    EXPECT_EQ(Call("vertex_get_number", {Real(b)}).val, 13);
    const VertexBuffer* vb = VertexBuffer_Get(b);
    // The thirteenth vertex starts at byte 240 and crosses the old end at 256, so it checks the
    // write that made the block grow.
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
    // A vertex is finished when its third element arrives, whichever that is, and the next write
    // starts the following vertex.
    Call("vertex_texcoord", {Real(b), Real(0.25), Real(0.75)});
    Call("vertex_position", {Real(b), Real(3), Real(4)});
    // This fills the same colour element as vertex_colour, but takes the whole word as given, with
    // no channel swap and no separate alpha.
    Call("vertex_argb", {Real(b), Real(0x12345678)});
    Call("vertex_position", {Real(b), Real(5), Real(6)});
    Call("vertex_texcoord", {Real(b), Real(1), Real(1)});
    Call("vertex_colour", {Real(b), Real(0x00FF00), Real(7)});  // alpha clamped to 255
    Call("vertex_position", {Real(b), Real(0), Real(0)});
    Call("vertex_texcoord", {Real(b), Real(0), Real(0)});
    // An alpha below zero is clamped to 0, so script blue is stored as 0x000000FF.
    Call("vertex_colour", {Real(b), Real(0xFF0000), Real(-1)});
    Call("vertex_position", {Real(b), Real(0), Real(0)});
    Call("vertex_texcoord", {Real(b), Real(0), Real(0)});
    Call("vertex_end", {Real(b)});
    EXPECT_EQ(error, "");
    const VertexBuffer* vb = VertexBuffer_Get(b);
    // Script colours keep red in the low byte, so 0x0000FF turns into FF0000 in the stored word.
    // Alpha 0.5 * 255 is 127.5, cut down to 0x7F.
    EXPECT_EQ(Word(vb, 8), 0x7FFF0000u);
    EXPECT_EQ(Float(vb, 0), 3.0f);
    EXPECT_EQ(Float(vb, 16), 0.75f);
    // Colours sit 8 bytes into each 20-byte vertex, so the four words are at 8, 28, 48 and 68.
    EXPECT_EQ(Word(vb, 28), 0x12345678u);
    EXPECT_EQ(Word(vb, 48), 0xFF00FF00u);
    EXPECT_EQ(Word(vb, 68), 0x000000FFu);
    EXPECT_EQ(Call("vertex_get_number", {Real(b)}).val, 4);
}

TEST_F(VertexBufferTest, CheckedWriterReportsEndTheRun) {
    // Two elements of the same type are filled in turn: the first texcoord call goes to offset 8,
    // the second to offset 16, and a third has nowhere to go until the position completes the
    // vertex.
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
    // The position is still missing, so ending here is refused and the buffer stays begun; that is
    // why the position and the second vertex_end below succeed.
    Call("vertex_end", {Real(b)});
    EXPECT_TRUE(Reported("vertex_end: Must finish writing vertex before end."));
    Call("vertex_position", {Real(b), Real(0), Real(0)});
    Call("vertex_end", {Real(b)});
    EXPECT_EQ(error, "");

    // The buffer has been ended by this point, which the third row needs to get the vertex_begin
    // report. The primitive kinds 0 and 7 lie just outside the accepted range of 1 to 6.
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
    // The size query returns -1 as well as reporting, so the failed value cannot be taken for an
    // empty buffer.
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}).val, -1);
    EXPECT_TRUE(Reported("Vertex Buffer index is out of range"));
    EXPECT_TRUE(EndedRun());
}

TEST_F(VertexBufferTest, EndRightAfterBeginHasNoVertices) {
    // No vertices is a valid result, not an unfinished vertex: ending, counting and submitting all
    // pass without a report, and the submit draws nothing.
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
    // A chunk holds at most 65,536 vertices and 0x240000 bytes, cut down to whole primitives. For
    // triangles that is 65,535 vertices or 21,845 triangles, and the 4,465 left over give 1,488.
    // Lines fit exactly, as 32,768 pairs. At stride 64 the byte limit comes first, so 80,000
    // vertices are drawn as 12,288, 12,288 and 2,090 triangles.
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
        // Forgets whatever making the buffer recorded, so that the draws read below belong to this
        // submit.
        Device()->ClearRecords();
        Call("vertex_submit", {Real(b), Real(c.kind), Real(-1)});
        // Submitted vertices can still be waiting in the batch; counting before the flush could
        // miss the last chunk.
        GraphicsFlush();
        // The strip that is too long is dropped without a report, so an empty error does not prove
        // that something was drawn.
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
    // A fan of n vertices makes n - 2 triangles, so the 10 vertices give 8.
    Call("vertex_submit", {Real(fan), Real(6), Real(-1)});
    GraphicsFlush();
    EXPECT_EQ(error, "");
    EXPECT_EQ(Draws(), std::vector<uint32_t>{8});
    // 300,000 vertices of 20 bytes exceed both chunk limits, yet a frozen buffer draws them as
    // 100,000 triangles in one call.
    const int b = FromBytes(f, 300000);
    Call("vertex_freeze", {Real(b)});
    EXPECT_EQ(error, "");
    EXPECT_TRUE(VertexBuffer_Get(b)->frozen);
    // Repeated submits must reuse the device buffer; a creation recorded in any of the three
    // rounds would mean that the data is being uploaded again.
    for (int frame = 0; frame < 3; ++frame) {
        Device()->ClearRecords();
        Call("vertex_submit", {Real(b), Real(4), Real(-1)});
        EXPECT_EQ(Count(GpuOp::DrawPrimitive), 1);
        EXPECT_EQ(Draws(), std::vector<uint32_t>{100000});
        EXPECT_EQ(Count(GpuOp::CreateVertexBuffer), 0);
    }
    // The fan was accepted for an unfrozen buffer above; once frozen, the same kind is refused.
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
    // The last record of each kind is the state that the draw used. An FVF of 0 hands the layout
    // over to the declaration, which has one element each for position, colour and texcoord, and
    // the stream steps by the 20-byte stride.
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
    // False selects the unchecked writers, which append at the write position and ignore where the
    // format puts each element. The texcoord therefore lands at 0, the position at 8 and the
    // colour at 16.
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
    // The format has no float4, yet each call appends its 16 bytes: 20 + 300 * 16 = 4,820. The
    // buffer was asked for with size 0, so the writers must have grown it on the way.
    EXPECT_EQ(vb->writePosition, 20u + 300 * 16);
    EXPECT_GE(vb->capacity, vb->writePosition);
    EXPECT_EQ(Float(vb, 20 + 299 * 16), 299.0f);
    // The mode outlasts this buffer, so the checked writers are selected again before leaving.
    Run_SetReleaseMode(true);
}

TEST_F(VertexBufferTest, DirectEntriesCheckAndReportAsTheBuiltins) {
    const int f = Format({"position", "texcoord", "texcoord"});
    // Four states of a buffer are needed: begun, never begun, deleted and frozen. The deleted one
    // keeps its old index, which must now be refused like an index that was never given out.
    const int b = NewBuffer(), unbegun = NewBuffer(), gone = NewBuffer();
    Call("vertex_delete_buffer", {Real(gone)});
    const int frozen = FromBytes(f, 3);
    Call("vertex_freeze", {Real(frozen)});
    ASSERT_TRUE(VertexBuffer_Get(frozen)->frozen);
    const double B = b;
    const struct {
        const char* name;
        std::vector<double> args;
        const char* text;
    } kCases[] = {
        {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {-1, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {double(gone), 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_texcoord", {double(frozen), 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position", {double(unbegun), 1, 2}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_colour", {B, 0, 1}, "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"vertex_argb", {B, 0}, "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"vertex_float3", {B, 0, 0, 0}, "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"vertex_ubyte4", {B, 0, 0, 0, 0}, "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"vertex_texcoord", {B, 5, 6}, "VERTEX BUILDER: element already written, must write the whole vertex first"},
    };
    // Both routes run the same table on the same buffer. vertex_begin resets the count and the
    // mask, which is why the second round also ends with one vertex.
    for (bool direct : {false, true}) {
        Call("vertex_begin", {Real(b), Real(f)});
        // The two texcoords set bits 1 and 2 of the mask, giving 6; bit 0 belongs to the missing
        // position. The write position stays at 0 because it moves on once the whole vertex is
        // there.
        Write(direct, "vertex_texcoord", {B, 1, 2});
        Write(direct, "vertex_texcoord", {B, 3, 4});
        ASSERT_EQ(error, "");
        const VertexBuffer* vb = VertexBuffer_Get(b);
        for (const auto& c : kCases) {
            Write(direct, c.name, c.args);
            EXPECT_TRUE(Reported(c.text)) << direct << " " << c.name << " got " << error;
            EXPECT_TRUE(EndedRun()) << c.name;
            // The report changed nothing: the vertex still lacks its position.
            EXPECT_EQ(vb->writtenMask, 6u) << c.name;
            EXPECT_EQ(vb->writePosition, 0u) << c.name;
            EXPECT_EQ(Float(vb, 16), 3.0f) << c.name;
        }
        // The same vertex can still be finished after all those reports, which shows that a
        // refused write leaves the buffer usable. Completing it clears the mask and counts one
        // vertex.
        Write(direct, "vertex_position", {B, 7, 8});
        EXPECT_EQ(error, "");
        EXPECT_EQ(vb->vertexCount, 1);
        EXPECT_EQ(vb->writtenMask, 0u);
        EXPECT_EQ(Float(vb, 0), 7.0f);
        EXPECT_EQ(VertexBuffer_Get(frozen)->vertexCount, 3);
    }
}

TEST_F(VertexBufferTest, DirectEntriesWriteWhatTheBuiltinsWrite) {
    const int f = EveryElement();
    ASSERT_EQ(VertexFormat_Get(f)->stride, 88u);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // The lists differ in length from the 26 values of a vertex, so wrapping around sends the odd
    // values to several element types.
    const std::vector<std::vector<double>> kValues = {
        {1, 2, 0.25, 0.75, -3.5, 100000.5, 0x123456, 0.5},
        // Past every range a getter has, non-finite, negative, fractions.
        {nan, inf, -inf, 1e300, -1e300, 4294967295.9, -1, 1099511627783.0, -2147483649.0, 3.5e38, -0.99, 255.99},
        {0x0000FF, 2, 1e20, -1e20, 9.3e18, -9.3e18, 0x7FFFFFFF, 2147483648.0},
    };
    const int viaBuiltins = NewBuffer(), viaDirect = NewBuffer();
    // The first buffer is filled through the builtins and the second through the direct entries,
    // with the same values in the same order.
    for (int b : {viaBuiltins, viaDirect}) {
        Call("vertex_begin", {Real(b), Real(f)});
        for (const auto& v : kValues) WriteEvery(b == viaDirect, b, v);
        Call("vertex_end", {Real(b)});
        EXPECT_EQ(VertexBuffer_Get(b)->vertexCount, int(kValues.size()));
    }
    const VertexBuffer* x = VertexBuffer_Get(viaBuiltins);
    const VertexBuffer* y = VertexBuffer_Get(viaDirect);
    ASSERT_EQ(x->writePosition, 88u * kValues.size());
    ASSERT_EQ(y->writePosition, x->writePosition);
    // Compared as bytes, since a NaN is unequal to itself as a float and would fail even where
    // both routes stored the same bits.
    EXPECT_EQ(std::memcmp(x->data, y->data, x->writePosition), 0);

    // Both give what the argument getters give for each real.
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {Real(1), Real(5)});
    Call("vertex_format_add_custom", {Real(6), Real(5)});
    Call("vertex_format_add_colour");
    const int fua = int(Call("vertex_format_end").val);
    for (bool direct : {false, true}) {
        // Each vertex here is a float, four bytes and a colour word, 12 bytes in all, so the three
        // results sit at offsets 0, 4 and 8.
        const int b = NewBuffer();
        Call("vertex_begin", {Real(b), Real(fua)});
        const VertexBuffer* vb = VertexBuffer_Get(b);
        for (const auto& v : kValues) {
            for (double d : v) {
                // Taken before the three writes, because the last one completes the vertex and
                // moves the write position on to the next.
                const uint32_t at = vb->writePosition;
                Write(direct, "vertex_float1", {double(b), d});
                Write(direct, "vertex_ubyte4", {double(b), d, d, d, d});
                Write(direct, "vertex_argb", {double(b), d});
                RValue r = Real(d);
                uint32_t bits;
                // The expected value comes from the getter itself, not from a table of numbers,
                // and its bits are compared so that NaN and infinity count too.
                const float want = ZZGF(&r, 0);
                std::memcpy(&bits, &want, 4);
                EXPECT_EQ(Word(vb, at), bits) << d;
                // A ubyte4 component keeps the low byte of the unsigned value that the getter
                // reads; it is not clamped to 255.
                EXPECT_EQ(vb->data[at + 4], uint8_t(ZZGU32(&r, 0))) << d;
                EXPECT_EQ(Word(vb, at + 8), ZZGU32(&r, 0)) << d;
            }
        }
    }
}

TEST_F(VertexBufferTest, BufferIndicesAreReadAsTheGetterReadsThem) {
    const int f = Format({"position"});
    // The buffer must have index 0, since the odd indices that the getter turns into 0 are meant
    // to reach it.
    ASSERT_EQ(NewBuffer(), 0);
    Call("vertex_begin", {Real(0), Real(f)});
    const double kIndices[] = {std::nan(""), std::numeric_limits<double>::infinity(), 0.9, -0.9, 1e10, -2147483648.0, -1e300};
    int written = 0;
    for (bool direct : {false, true}) {
        for (double d : kIndices) {
            RValue r = Real(d);
            // The getter decides which outcome to expect. For example 0.9 and -0.9 both lose their
            // fraction and name buffer 0.
            const bool zero = ZZGI32(&r, 0) == 0;
            Write(direct, "vertex_position", {d, 1, 2});
            if (zero) {
                EXPECT_EQ(error, "") << d;
                // The format is a lone position, so each accepted write completes a vertex and
                // raises the count by one.
                EXPECT_EQ(VertexBuffer_Get(0)->vertexCount, ++written) << d;
            } else {
                EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified.")) << d;
            }
        }
    }
    // Four of the seven indices read as 0, over two rounds. The fixed total catches a getter that
    // stops giving 0, which the loop alone would accept.
    EXPECT_EQ(written, 8);
}

TEST_F(VertexBufferTest, CheckedWritersReadOtherKindsThroughTheGetters) {
    const int f = PosColourUv(), b = NewBuffer();
    // The kind tells a getter which field to read, so the two must be set together: v32 for a
    // 32-bit integer and v64 for a 64-bit one.
    auto I32 = [](int32_t v) {
        RValue r{};
        r.kind = VALUE_INT32;
        r.v32 = v;
        return r;
    };
    auto I64 = [](int64_t v) {
        RValue r{};
        r.kind = VALUE_INT64;
        r.v64 = v;
        return r;
    };
    Call("vertex_begin", {I64(b), Real(f)});
    Call("vertex_position", {I32(b), I32(-7), I64(9)});
    // The colour is wider than 32 bits; the top part is dropped and 0xFF is left, which is stored
    // as opaque red.
    Call("vertex_colour", {I64(b), I64(0x1000000FF), Real(1)});
    Call("vertex_texcoord", {Real(b), I32(3), Real(0.5)});
    EXPECT_EQ(error, "");
    const VertexBuffer* vb = VertexBuffer_Get(b);
    EXPECT_EQ(vb->vertexCount, 1);
    EXPECT_EQ(Float(vb, 0), -7.0f);
    EXPECT_EQ(Float(vb, 4), 9.0f);
    EXPECT_EQ(Word(vb, 8), 0xFFFF0000u);
    EXPECT_EQ(Float(vb, 12), 3.0f);
    // A kind no getter reads is the getter's error, after the buffer checks.
    Call("vertex_position", {Real(b), Text("x"), Real(1)});
    EXPECT_TRUE(Reported("incorrect type")) << error;
    Call("vertex_position", {Real(99), Text("x"), Real(1)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified.")) << error;
}

TEST_F(VertexBufferTest, DirectEntriesFollowTheWriterSelection) {
    const int f = PosColourUv(), b = NewBuffer();
    // The mode applies to the direct entries as well as to the builtins, so compiled calls and
    // calls by name cannot disagree on the layout of a buffer.
    Run_SetReleaseMode(false);
    Call("vertex_begin", {Real(b), Real(f)});
    // Unchecked: in call order, whatever the format says.
    Direct([&] {
        Vertex_Texcoord(b, 0.5, 0.25);
        Vertex_Position(b, 7, 8);
        Vertex_Colour(b, 0xFF, 1);
        Vertex_Colour(99, 0xFF, 1);  // a bad buffer is left alone
    });
    EXPECT_EQ(error, "");
    const VertexBuffer* vb = VertexBuffer_Get(b);
    EXPECT_EQ(Float(vb, 0), 0.5f);
    EXPECT_EQ(Float(vb, 8), 7.0f);
    EXPECT_EQ(Word(vb, 16), 0xFFFF0000u);
    EXPECT_EQ(vb->vertexCount, 1);
    Run_SetReleaseMode(true);
    // Beginning again rewinds to the first vertex. With the checked writers back, the texcoord
    // goes to its own offset 12, where the unchecked one had put it at 0.
    Call("vertex_begin", {Real(b), Real(f)});
    Direct([&] { Vertex_Texcoord(b, 0.5, 0.25); });
    EXPECT_EQ(Float(vb, 12), 0.5f);
    Direct([&] { Vertex_Colour(99, 0xFF, 1); });
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified."));
    // Registering the builtins again (a new load) selects the checked writers for both.
    Run_SetReleaseMode(false);
    // The function table is emptied and then filled again, so later calls by name still find their
    // builtins. Registering also overrides the mode set just above, and the bad buffer is reported
    // instead of ignored.
    Function_Free();
    GR_RegisterBuiltins();
    Vertex_RegisterFunctions();
    Direct([&] { Vertex_Colour(99, 0xFF, 1); });
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified."));
    Call("vertex_colour", {Real(99), Real(0xFF), Real(1)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified."));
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
    // Vertices 1 and 2 are bytes 20 to 59 of the source, and they land at bytes 4 to 43 of the
    // destination.
    Call("buffer_copy_from_vertex_buffer", {Real(vbi), Real(1), Real(2), Real(dest), Real(4)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(Buffer_Get(dest)->m_pData[4], 20);
    EXPECT_EQ(Buffer_Get(dest)->m_pData[43], 59);

    // Start vertex 10 is one past the last, as the buffer holds 0 to 9. Unlike a count that is too
    // long, which is cut, a start out of range or a count of zero is an error.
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
    // Freezing comes last because it cannot be undone by the calls used here, and the cases above
    // still need to read this buffer.
    Call("vertex_freeze", {Real(vbi)});
    Call("buffer_copy_from_vertex_buffer", {Real(vbi), Real(0), Real(1), Real(dest), Real(0)});
    EXPECT_TRUE(Reported("buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."));
}

}  // namespace
}  // namespace qbtest
