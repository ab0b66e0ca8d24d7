// Misuse that must neither crash nor read or write outside memory: deleted
// formats, freezes without a format, device releases, strides of 0, huge
// counts, offsets outside byte buffers, unchecked writers on bad buffers,
// model files that claim more than they hold, and texture numbers that name
// nothing. Run under the address sanitizer as every other test.
#include <fstream>
#include <functional>

#include "graphics/vertex_fixture.h"
#include "runner/core/console.h"
#include "runner/graphics/texture_table.h"
#include "runner/library/buffer.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

// Each row of one table is a named misuse, run as a lambda that drives the graphics builtins by
// script name through Call and then inspects the reported error text, the recorded device
// operations or the native objects. The rows share one fixture, so a row that switches the writers
// or installs a console hook puts it back itself. After each row the loop deletes the vertex
// buffers, formats and models, so the next row does not meet them.
class VertexMendsTest : public VertexTest {
protected:
    // Makes a script buffer that counts as full without writing to it: m_usedSize is set by hand
    // to the whole size, so the range checks work against all of it.
    int ByteBuffer(int size, int kind) {
        const int b = Buffer_Create(size, kind, 1);
        Buffer_Get(b)->m_usedSize = size;
        return b;
    }
};

// Filled by the console hook in the model file row. It sits at namespace scope because the hook
// captures nothing.
std::vector<std::string> g_debugLines;

TEST_F(VertexMendsTest, EachMend) {
    const struct {
        const char* name;
        std::function<void()> body;
    } kRows[] = {
        {"deleting a format clears it from a begun buffer",
         [this] {
             const int f = PosColourUv(), b = NewBuffer();
             // Only the position of a three-part vertex is written before the format goes, so the
             // deletion falls in the middle of a vertex.
             Call("vertex_begin", {Real(b), Real(f)});
             Call("vertex_position", {Real(b), Real(1), Real(2)});
             Call("vertex_format_delete", {Real(f)});
             EXPECT_EQ(VertexBuffer_Get(b)->writing, nullptr);
             // The id comes back with another stride; the buffer must not take it.
             EXPECT_EQ(Format({"position_3d", "normal", "normal"}), f);
             Call("vertex_colour", {Real(b), Real(0), Real(1)});
             EXPECT_TRUE(Reported("VERTEX BUILDER: Must use vertex_begin() before writing to buffer")) << error;
             // With the format gone, vertex_end must not mark the buffer as finished, or the
             // submit below would draw with a null format.
             Call("vertex_end", {Real(b)});
             Call("vertex_submit", {Real(b), Real(4), Real(-1)});
             EXPECT_TRUE(Reported("vertex_submit: Must finish with vertex_end() before submitting.")) << error;
         }},
        {"deleting a format clears it from ended and frozen buffers",
         [this] {
             // Buffer b is only ended and c is also frozen; both were made with f, and both must
             // be refused once f is deleted.
             const int f = PosColourUv(), b = NewBuffer(), c = NewBuffer();
             WriteVertices(b, f, 3);
             WriteVertices(c, f, 3);
             Call("vertex_freeze", {Real(c)});
             ASSERT_TRUE(VertexBuffer_Get(c)->frozen);
             Call("vertex_format_delete", {Real(f)});
             Format({"position"});
             for (int buffer : {b, c}) {
                 Call("vertex_submit", {Real(buffer), Real(4), Real(-1)});
                 EXPECT_TRUE(Reported("vertex_submit: Must finish with vertex_end() before submitting.")) << buffer;
             }
             // The pooled batch buffers of the old stride are not reused for the new one.
             const int d = NewBuffer();
             // The id f now names the position-only format made above, because a freed id is
             // handed out again. One vertex_position call therefore completes a vertex, and the
             // stride is 8 bytes instead of 20.
             Call("vertex_begin", {Real(d), Real(f)});
             for (int i = 0; i < 3; ++i) Call("vertex_position", {Real(d), Real(i), Real(i)});
             Call("vertex_end", {Real(d)});
             g_Batch.method = 1;
             Call("vertex_submit", {Real(d), Real(4), Real(-1)});
             GraphicsFlush();
             EXPECT_EQ(error, "");
         }},
        {"a buffer never ended is not frozen",
         [this] {
             const int b = NewBuffer();
             // The freeze is tried with the checked builtins and again with the unchecked ones, as
             // both have to refuse a buffer that has no format yet.
             Call("vertex_freeze", {Real(b)});
             EXPECT_FALSE(VertexBuffer_Get(b)->frozen);
             Vertex_SelectWriters(false);
             Call("vertex_freeze", {Real(b)});
             // The checked writers come back before the submit, whose error message is what the
             // row looks for.
             Vertex_SelectWriters(true);
             EXPECT_FALSE(VertexBuffer_Get(b)->frozen);
             Call("vertex_submit", {Real(b), Real(4), Real(-1)});
             EXPECT_TRUE(Reported("vertex_submit: Must finish with vertex_end() before submitting."));
         }},
        {"a re-freeze after a device release uses the kept vertices",
         [this] {
             const int f = PosColourUv(), b = NewBuffer();
             WriteVertices(b, f, 6);
             Call("vertex_freeze", {Real(b)});
             // Drops the device's copy but not the vertices in memory, which the next submit has
             // to send again.
             VertexBuffer_ReleaseDeviceBuffers();
             EXPECT_EQ(VertexBuffer_Get(b)->device, nullptr);
             // Clears what the freeze recorded, so the counts below cover the submit alone.
             Device()->ClearRecords();
             Call("vertex_submit", {Real(b), Real(4), Real(-1)});
             EXPECT_EQ(Count(GpuOp::CreateVertexBuffer), 1);
             const auto locks = Of(GpuOp::Lock);
             ASSERT_EQ(locks.size(), 1u);
             // The third field of the lock record is its size in bytes: 6 vertices of 20 bytes
             // (position 8, colour 4, texture coordinates 8) make 120.
             EXPECT_EQ(locks[0].c, 120u) << "all six vertices sent again";
             EXPECT_EQ(Count(GpuOp::DrawPrimitive), 1);
         }},
        {"a format of stride 0 is refused",
         [this] {
             // A format without elements has a stride of 0, so no vertex count can be worked out
             // from the 64 bytes below.
             const int f = Format({});
             const int bytes = ByteBuffer(64, BUFFER_FIXED);
             EXPECT_EQ(Call("vertex_create_buffer_from_buffer", {Real(bytes), Real(f)}).val, -1);
             EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer: could not create vertex buffer"));
             EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Real(bytes), Real(f), Real(0), Real(4)}).val, -1);
             EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: could not create vertex buffer"));
             const int b = NewBuffer();
             // The same empty format goes through the normal begin and end path. Submit and freeze
             // only have to return here, and the buffer must stay unfrozen.
             Call("vertex_begin", {Real(b), Real(f)});
             Call("vertex_end", {Real(b)});
             Call("vertex_submit", {Real(b), Real(4), Real(-1)});
             Call("vertex_freeze", {Real(b)});
             EXPECT_FALSE(VertexBuffer_Get(b)->frozen);
         }},
        {"vertex count times stride does not wrap at 32 bits",
         [this] {
             // The stride is 12 for the position, 36 for three normals, 4 + 4 for two colours and
             // 8 for the texture coordinates: 64 bytes, a power of two, so that a suitable count
             // gives exactly 2^32.
             const int f = Format({"position_3d", "normal", "normal", "normal", "colour", "texcoord", "colour"});
             // A wrap buffer accepts source ranges longer than itself, so the refusal has to come
             // from the size calculation and not from the range check.
             const int bytes = ByteBuffer(64, BUFFER_WRAP);
             // 2^26 x 64 is 2^32: 0 when wrapped.
             EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Real(bytes), Real(f), Real(0), Real(1 << 26)}).val, -1);
             EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Real(bytes), Real(f), Real(0), Real(-1)}).val, -1);
             // A frozen buffer whose count claims more than it holds is refused too.
             const int b = NewBuffer();
             Call("vertex_begin", {Real(b), Real(f)});
             Call("vertex_end", {Real(b)});
             // The count is forced by hand, since writing so many vertices is not practical. The
             // buffer holds none, and a product wrapped to 0 would seem to agree with that.
             VertexBuffer_Get(b)->vertexCount = 1 << 26;
             EXPECT_FALSE(VertexBuffer_Freeze(VertexBuffer_Get(b)));
         }},
        {"the _ext source offset stays inside a buffer that does not wrap",
         [this] {
             const int f = Format({"position"});
             const int fixed = ByteBuffer(64, BUFFER_FIXED), wrap = ByteBuffer(64, BUFFER_WRAP);
             // Each row is buffer, offset and vertex count, at 8 bytes a vertex. Offset 1000
             // starts past the 64 bytes, -8 starts before them, 60 + 8 ends at 68, and 9 vertices
             // need 72.
             const double kRows[][3] = {{double(fixed), 1000, 1}, {double(fixed), -8, 1}, {double(fixed), 60, 1}, {double(fixed), 0, 9}};
             for (const auto& r : kRows) {
                 EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Real(r[0]), Real(f), Real(r[1]), Real(r[2])}).val, -1)
                     << r[1] << " " << r[2];
             }
             // 56 + 8 is exactly 64: a range that ends on the last byte is still accepted, so the
             // check must not be off by one.
             EXPECT_GE(Call("vertex_create_buffer_from_buffer_ext", {Real(fixed), Real(f), Real(56), Real(1)}).val, 0);
             // A wrap buffer goes round.
             Buffer_Get(wrap)->m_pData[0] = 42;
             // Offset 1000 falls on byte 40 of the 64 (1000 - 15 x 64), and 20 vertices take 160
             // bytes, so the copy passes the end more than once.
             const int made = int(Call("vertex_create_buffer_from_buffer_ext", {Real(wrap), Real(f), Real(1000), Real(20)}).val);
             ASSERT_GE(made, 0);
             EXPECT_EQ(VertexBuffer_Get(made)->capacity, 160u);
         }},
        {"unchecked writers refuse bad, unbegun and frozen buffers",
         [this] {
             const int f = PosColourUv(), unbegun = NewBuffer(), frozen = NewBuffer();
             WriteVertices(frozen, f, 3);
             Call("vertex_freeze", {Real(frozen)});
             Vertex_SelectWriters(false);
             // -1, 999 and 1e12 name no buffer, and 1e12 does not even fit a 32-bit int; the other
             // two exist but cannot be written. Errors are not examined in this loop, only that
             // the calls return.
             for (double b : {-1.0, 999.0, double(unbegun), double(frozen), 1e12}) {
                 Call("vertex_position", {Real(b), Real(1), Real(2)});
                 Call("vertex_ubyte4", {Real(b), Real(1), Real(2), Real(3), Real(4)});
                 Call("vertex_submit", {Real(b), Real(4), Real(-1)});
                 Call("vertex_freeze", {Real(b)});
             }
             Vertex_SelectWriters(true);
             EXPECT_EQ(VertexBuffer_Get(unbegun)->writePosition, 0u);
             // Still the 3 x 20 bytes written before the freeze, so no refused write moved the
             // position.
             EXPECT_EQ(VertexBuffer_Get(frozen)->writePosition, 60u);
         }},
        {"a model file's record count is capped by its lines",
         [this] {
             TempDir dir;
             const std::string path = dir.file("model.txt");
             // The lines are the version, the record count and then the records. The count claims
             // two billion but only two lines follow, the second cut off after its first value.
             // The temporary stream closes at the end of the statement, so the text is on disk
             // before Load reads it.
             std::ofstream(path) << "100\n2000000000\n2 1 2 3 0 0 0 0 0 0 0\n2 4";
             C3DModel* m = GR_Model_Get(int(Call("d3d_model_create").val));
             EXPECT_TRUE(m->Load(path.c_str()));
             ASSERT_EQ(m->records.size(), 2u);
             EXPECT_EQ(m->records[1].values[0].f, 4.0f);
             EXPECT_EQ(m->records[1].values[1].f, 0.0f) << "a short line leaves zeros";
             // Opening the file again truncates it. The model still holds two records from the
             // first load, and a negative count must leave it with none.
             std::ofstream(path) << "100\n-5\n2 1 2 3 0 0 0 0 0 0 0\n";
             EXPECT_TRUE(m->Load(path.c_str()));
             EXPECT_TRUE(m->records.empty());
         }},
        {"a bad first line leaves the model empty with one debug line",
         [this] {
             TempDir dir;
             const std::string path = dir.file("model.txt");
             std::ofstream(path) << "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n";
             C3DModel* m = GR_Model_Get(int(Call("d3d_model_create").val));
             const ModelValue none[10] = {};
             // Gives the model a record first; otherwise finding it empty after the failed load
             // would prove nothing.
             m->AddRecord(1, none);
             g_debugLines.clear();
             g_ConsoleCaptureHook = [](const char* text) { g_debugLines.push_back(text); };
             EXPECT_FALSE(m->Load(path.c_str()));
             // Unhooked straight after the load, so that console output from later code is not
             // collected.
             g_ConsoleCaptureHook = nullptr;
             EXPECT_TRUE(m->records.empty());
             ASSERT_EQ(g_debugLines.size(), 1u);
             EXPECT_NE(g_debugLines[0].find("not a model file"), std::string::npos);
         }},
        {"a primitive kind outside 1..6 stores no vertex",
         [this] {
             for (double kind : {0.0, 7.0, -3.0, 1e9}) {
                 Call("d3d_primitive_begin", {Real(kind)});
                 // The vertices are sent although the begin was refused, as a script that ignores
                 // the failure would do. The count has to stay at 0 through all 1500.
                 for (int i = 0; i < 1500; ++i) Call("d3d_vertex", {Real(i), Real(0), Real(0)});
                 EXPECT_EQ(g_3DPrimitive.count, 0) << kind;
                 Call("d3d_primitive_end");
             }
         }},
        {"a texture number that names nothing is never followed",
         [this] {
             // Each number goes through every path that takes a texture: a primitive, a block
             // drawn at once, a model and a vertex buffer. The expected result is the same as for
             // no texture, with -1 and a null entry.
             for (int64_t value : {int64_t(12345), int64_t(16385), kTPageHandleBase + 77, int64_t(-2)}) {
                 Call("d3d_primitive_begin_texture", {Real(4), Pointer(value)});
                 EXPECT_EQ(g_3DPrimitive.textureId, -1) << value;
                 EXPECT_EQ(g_3DPrimitive.entry, nullptr) << value;
                 Call("d3d_draw_block", {Real(0), Real(0), Real(0), Real(1), Real(1), Real(1), Pointer(value), Real(1), Real(1)});
                 const int m = int(Call("d3d_model_create").val);
                 Call("d3d_model_block", {Real(m), Real(0), Real(0), Real(0), Real(1), Real(1), Real(1), Real(1), Real(1)});
                 Call("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Pointer(value)});
                 const int f = PosColourUv(), b = NewBuffer();
                 WriteVertices(b, f, 3);
                 Call("vertex_submit", {Real(b), Real(4), Pointer(value)});
                 EXPECT_EQ(error, "") << value;
             }
         }},
    };
    // A failed ASSERT inside a row returns from its lambda only, so the clean-up below and the
    // remaining rows still run.
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        row.body();
        VertexBuffer_DeleteAll();
        VertexFormat_DeleteAll();
        GR_Model_DestroyAll();
    }
}

}  // namespace
}  // namespace qbtest
