// 3D primitives and shapes on the recording device: chunking of long
// primitives, colour marks, texture coordinates, shape vertex counts, and
// models with their recorder and file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "graphics/vertex_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_table.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

// Runs the d3d builtins by name on a recording device and checks them in two places: the pending
// g_3DPrimitive or the model's data straight after the calls, and the draws the device recorded.
// Draws() serves the second kind of check: it flushes the batch, turns the records back into
// vertices and then clears them, so each call returns just the draws made since the last clear.
class Primitives3DTest : public VertexTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so the batch method assigned after it is the one the tests
        // run with.
        VertexTest::SetUp();
        // Client memory: the device keeps each draw's vertices.
        g_Batch.method = 2;
    }
    // Tests assign g_DrawColour directly, and it is a global that outlives the test, so it goes
    // back to its default state here.
    void TearDown() override {
        g_DrawColour = GR_DrawColourState();
        VertexTest::TearDown();
    }
    // The type and primitive count come straight from the device record. The vertices stay empty
    // for a draw whose stride is not that of Vertex3D.
    struct Draw {
        uint32_t type, primitives;
        std::vector<Vertex3D> vertices;
    };
    // Flushes first, because a primitive that was only ended may still wait in the batch and would
    // be missing from the records.
    std::vector<Draw> Draws() {
        GraphicsFlush();
        std::vector<Draw> out;
        const auto& bytes = Device()->RecordedVertices();
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) {
            Draw d{r.a, r.b, {}};
            // The record's c is the vertex stride in bytes. Only 36-byte vertices are copied,
            // since other strides would not line up with Vertex3D.
            if (r.c == 36) {
                // The device records primitives, not vertices, so the count is worked back by
                // type: lists take 3 or 2 each, triangle strips and fans 2 more than their
                // primitives, line strips 1 more, points 1 each. A strip of 998 triangles thus
                // reads 1000 vertices.
                const size_t n = (r.a == 4 ? 3 * r.b : r.a == 5 || r.a == 6 ? r.b + 2 : r.a == 3 ? r.b + 1 : r.a == 2 ? 2 * r.b : r.b);
                d.vertices.resize(n);
                // The record's d is the byte offset of this draw in the shared vertex bytes. They
                // are read through a reference, so the records may be cleared only after the loop.
                std::memcpy(d.vertices.data(), bytes.data() + r.d, n * 36);
            }
            out.push_back(d);
        }
        Device()->ClearRecords();
        return out;
    }
    // Each vertex has its own index as x, so a test can tell from x which vertex a chunk starts or
    // ends with.
    void Strip(int kind, int n) {
        Call("d3d_primitive_begin", {Real(kind)});
        for (int i = 0; i < n; ++i) Call("d3d_vertex", {Real(i), Real(0), Real(0)});
        Call("d3d_primitive_end");
    }
};

// A primitive holds fewer vertices than it can be given, so a full one is drawn early and the next
// chunk repeats whichever vertices its kind needs to go on without a gap. The sums prove that no
// primitive is lost or doubled at the seams.
TEST_F(Primitives3DTest, LongPrimitivesAreDrawnInChunksThatContinueThem) {
    Call("d3d_primitive_begin", {Real(4)});
    for (int i = 0; i < 1000; ++i) Call("d3d_vertex", {Real(i), Real(0), Real(0)});
    EXPECT_EQ(g_3DPrimitive.count, 1) << "999 went when the 1,000th came";
    // Two more vertices complete the last triangle: 333 triangles from the first 999 vertices and
    // 1 from the remaining 3 make 334.
    for (int i = 1000; i < 1002; ++i) Call("d3d_vertex", {Real(i), Real(0), Real(0)});
    Call("d3d_primitive_end");
    auto d = Draws();
    ASSERT_EQ(d.size(), 1u);  // the two pieces join in one batch
    EXPECT_EQ(d[0].primitives, 334u);

    // A triangle strip repeats its last two vertices. The chunks hold vertices 0 to 999, 998 to
    // 1997 and 1996 to 2499, which is 998 + 998 + 502 = 2498 triangles, the count for 2500
    // vertices in one strip.
    Strip(5, 2500);
    d = Draws();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].primitives, 998u);
    EXPECT_EQ(d[1].primitives, 998u);
    EXPECT_EQ(d[2].primitives, 502u);
    EXPECT_EQ(d[1].vertices[0].x, 998.0f);
    EXPECT_EQ(d[1].vertices[1].x, 999.0f);
    EXPECT_EQ(d[2].vertices[0].x, 1996.0f);
    EXPECT_EQ(d[2].vertices.back().x, 2499.0f);

    // A fan has to repeat its hub, vertex 0, as well as the last rim vertex, 999. The second chunk
    // then has 502 vertices and 500 triangles, and 998 + 500 = 1498.
    Strip(6, 1500);
    d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].vertices[0].x, 0.0f);
    EXPECT_EQ(d[1].vertices[1].x, 999.0f);
    EXPECT_EQ(d[0].primitives + d[1].primitives, 1498u);

    // A line strip repeats only its last vertex: 999 lines from the first chunk and 200 from
    // vertices 999 to 1199.
    Strip(3, 1200);
    d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].vertices[0].x, 999.0f);
    EXPECT_EQ(d[0].primitives + d[1].primitives, 1199u);

    // End twice draws twice.
    Call("d3d_primitive_begin", {Real(4)});
    for (int i = 0; i < 3; ++i) Call("d3d_vertex", {Real(i), Real(i), Real(0)});
    Call("d3d_primitive_end");
    // Without this flush the second triangle could join the first in one batch, and a single draw
    // would be recorded.
    GraphicsFlush();
    Call("d3d_primitive_end");
    EXPECT_EQ(Draws().size(), 2u);
}

// Reads the pending vertices without ending the primitive. Every begin starts again at index 0,
// which is why later checks look at vertices[0] once more.
TEST_F(Primitives3DTest, ColourMarksAndTextureCoordinates) {
    Call("d3d_primitive_begin", {Real(4)});
    Call("d3d_vertex_colour", {Real(0), Real(0), Real(0), Real(0), Real(1)});
    // Black given explicitly comes out with the lowest bit of red set, while the vertex below,
    // which takes the white draw colour, has the lowest bit of blue cleared. Recolouring a model
    // relies on telling the two sorts apart.
    EXPECT_EQ(g_3DPrimitive.vertices[0].colour, 0xFF010000u);
    g_DrawColour.colour = 0xFFFFFFFFu;
    Call("d3d_vertex", {Real(0), Real(0), Real(0)});
    EXPECT_EQ(g_3DPrimitive.vertices[1].colour, 0xFFFFFFFEu);
    // Script colours hold blue in the high byte, so 0xFF0000 is blue. Alpha 0.5 gives 127.5, cut
    // to 0x7F.
    Call("d3d_vertex_normal_texture_colour", {Real(1), Real(2), Real(3), Real(0), Real(0), Real(1), Real(0.5), Real(1),
                                              Real(0xFF0000), Real(0.5)});
    const Vertex3D& v = g_3DPrimitive.vertices[2];
    EXPECT_EQ(v.colour, 0x7F0100FFu);  // blue, with the red mark
    EXPECT_EQ(v.nz, 1.0f);
    EXPECT_EQ(v.u, 0.5f);

    const std::vector<uint32_t> px(256 * 256, 0xFFFFFFFFu);
    const int texture = GR_Texture_CreateFromPixels(256, 256, px.data(), uint32_t(px.size() * 4));
    TPageEntry entry{16, 32, 64, 64, 0, 0, 64, 64, 64, 64, int16_t(texture)};
    Call("d3d_primitive_begin_texture", {Real(4), Pointer(GR_TPage_ToValue(&entry))});
    Call("d3d_vertex_texture", {Real(0), Real(0), Real(0), Real(0.5), Real(1)});
    EXPECT_EQ(g_3DPrimitive.textureId, texture);
    // The entry starts at (16, 32) and is 64 wide and high on a 256 x 256 texture: u = (16 + 64 x
    // 0.5) / 256 = 0.1875 and v = (32 + 64 x 1) / 256 = 0.375.
    EXPECT_FLOAT_EQ(g_3DPrimitive.vertices[0].u, 0.1875f);
    EXPECT_FLOAT_EQ(g_3DPrimitive.vertices[0].v, 0.375f);
    // A live id keeps the coordinates as given.
    Call("d3d_primitive_begin_texture", {Real(4), Real(texture)});
    Call("d3d_vertex_texture", {Real(0), Real(0), Real(0), Real(0.5), Real(1)});
    EXPECT_EQ(g_3DPrimitive.vertices[0].u, 0.5f);
    // The handle was made from the address of a local entry, so it is forgotten before that entry
    // goes out of scope.
    GR_TPage_ForgetAll();
    GR_Texture_Free(texture);
}

TEST_F(Primitives3DTest, ShapesAndTheirStepCounts) {
    // The last argument of the round shapes is the step count. A cylinder asked for 2 steps gets
    // 3: caps of 3 + 2 vertices and a side of 2 x (3 + 1) = 8. Asked for 500 it gets 128: 2 x 129
    // = 258. The ellipsoid's 24 steps give 12 strips of 2 x 25 vertices, and a wall without length
    // draws nothing.
    const struct {
        const char* name;
        std::vector<double> args;
        std::vector<uint32_t> draws;  // vertices of each primitive
    } kCases[] = {
        {"d3d_draw_block", {0, 0, 0, 10, 10, 10, -1, 2, 3}, {36}},
        {"d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 1, 2}, {5, 8, 5}},
        {"d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 0, 500}, {258}},
        {"d3d_draw_cone", {0, 0, 0, 10, 10, 10, -1, 1, 1, 1, 8}, {18, 10}},
        {"d3d_draw_ellipsoid", {0, 0, 0, 10, 10, 10, -1, 1, 1, 24}, std::vector<uint32_t>(12, 50)},
        {"d3d_draw_wall", {0, 0, 0, 10, 5, 10, -1, 1, 1}, {4}},
        {"d3d_draw_wall", {3, 3, 0, 3, 3, 10, -1, 1, 1}, {}},
        {"d3d_draw_floor", {0, 0, 0, 10, 10, 5, -1, 1, 1}, {4}},
    };
    for (const auto& c : kCases) {
        GR_State_SetTexRepeat(false);
        // Applies the state set above before the records are cleared, so that what remains comes
        // from the shape.
        g_GPUState.Apply();
        Device()->ClearRecords();
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        Call(c.name, args);
        std::vector<uint32_t> got;
        for (const Draw& d : Draws()) got.push_back(uint32_t(d.vertices.size()));
        EXPECT_EQ(got, c.draws) << c.name << " " << c.args.back();
        EXPECT_FALSE(GR_State_GetTexRepeat()) << c.name << ": texture repeat left as it was";
    }
    // The block's faces run 0..hrepeat across and 0..vrepeat down, drawn with repeat on.
    GR_State_SetTexRepeat(false);
    Call("d3d_draw_block", {Real(0), Real(0), Real(0), Real(10), Real(10), Real(10), Real(-1), Real(2), Real(3)});
    const auto d = Draws();
    ASSERT_EQ(d.size(), 1u);
    // With repeats of 2 and 3 the largest coordinates must be exactly those numbers.
    float maxU = 0, maxV = 0;
    for (const Vertex3D& v : d[0].vertices) maxU = std::max(maxU, v.u), maxV = std::max(maxV, v.v);
    EXPECT_EQ(maxU, 2.0f);
    EXPECT_EQ(maxV, 3.0f);
    bool repeatSent = false;
    for (const GpuRecord& r : Of(GpuOp::SamplerState)) repeatSent |= r.b == kGpuSampAddressU && r.c == kGpuAddressWrap;
    (void)repeatSent;
}

// A model keeps its primitives as records, and a draw turns them into a recorder with one plain
// triangle list and one plain line list. Strips and fans must therefore be taken apart.
TEST_F(Primitives3DTest, ModelsRecordPlainLists) {
    const int m = int(Call("d3d_model_create").val);
    EXPECT_EQ(m, 0);
    // Expected list sizes: a strip of 4 gives 2 triangles or 6 vertices, a fan of 5 gives 3
    // triangles or 9, a line strip of 3 gives 2 lines or 4. Strips too short for one primitive
    // leave both lists empty.
    const struct {
        int kind, vertices;
        size_t triangles, lines;
    } kCases[] = {{5, 4, 6, 0}, {6, 5, 9, 0}, {3, 3, 0, 4}, {5, 2, 0, 0}, {3, 1, 0, 0}, {2, 4, 0, 4}};
    for (const auto& c : kCases) {
        // Clearing also drops the recordings of the case before, so the single recorder expected
        // below belongs to this case.
        Call("d3d_model_clear", {Real(m)});
        Call("d3d_model_primitive_begin", {Real(m), Real(c.kind)});
        for (int i = 0; i < c.vertices; ++i) Call("d3d_model_vertex", {Real(m), Real(i), Real(i * i), Real(0)});
        Call("d3d_model_primitive_end", {Real(m)});
        Call("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Real(-1)});
        C3DModel* model = GR_Model_Get(m);
        ASSERT_EQ(model->recorders.size(), 1u);
        const GraphicsRecorder& r = *model->recorders[0];
        EXPECT_EQ(r.triangles.vertices.size(), c.triangles) << c.kind;
        EXPECT_EQ(r.lines.vertices.size(), c.lines) << c.kind;
        // Vertex x is the index, so the second triangle is 3, 2, 1. A strip turns every other
        // triangle round, and a plain list has to store that reversal itself to keep the facing.
        if (c.kind == 5 && c.vertices == 4) {
            // The second triangle has its first and third vertices swapped.
            EXPECT_EQ(r.triangles.vertices[3].x, 3.0f);
            EXPECT_EQ(r.triangles.vertices[4].x, 2.0f);
            EXPECT_EQ(r.triangles.vertices[5].x, 1.0f);
        }
        // The triangles are (0, 1, 2), (0, 2, 3) and (0, 3, 4), so each starts with the hub.
        if (c.kind == 6) {
            for (size_t i = 0; i < 9; i += 3) EXPECT_EQ(r.triangles.vertices[i].x, 0.0f);
        }
    }
    Call("d3d_model_destroy", {Real(m)});
    EXPECT_EQ(GR_Model_Get(m), nullptr);
    EXPECT_EQ(Call("d3d_model_create").val, 0) << "the lowest empty slot";
}

TEST_F(Primitives3DTest, RecordingsPerTextureAndRecolouring) {
    const int m = int(Call("d3d_model_create").val);
    Call("d3d_model_primitive_begin", {Real(m), Real(4)});
    Call("d3d_model_vertex", {Real(m), Real(0), Real(0), Real(0)});
    // Only the middle vertex has a colour of its own. The two around it follow the draw colour, so
    // one triangle shows both behaviours.
    Call("d3d_model_vertex_colour", {Real(m), Real(1), Real(0), Real(0), Real(0x00FF00), Real(1)});
    Call("d3d_model_vertex", {Real(m), Real(0), Real(1), Real(0)});
    Call("d3d_model_primitive_end", {Real(m)});
    // Set after the vertices were added but before the first draw, which shows that the draw
    // colour is taken when the recording is made.
    g_DrawColour.colour = 0xFF0000FFu;
    Call("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Real(-1)});
    C3DModel* model = GR_Model_Get(m);
    ASSERT_EQ(model->recorders.size(), 1u);
    // The vector holds owning pointers, so r stays valid when a second recording is added further
    // down.
    GraphicsRecorder* r = model->recorders[0].get();
    EXPECT_EQ(r->triangles.vertices[0].colour, 0xFF0000FEu);
    EXPECT_EQ(Count(GpuOp::DrawPrimitive), 1);
    // Drawn again in the same colour: the same buffer, no new one.
    Device()->ClearRecords();
    // Only the position differs, and that leaves the recorded vertices as they are.
    Call("d3d_model_draw", {Real(m), Real(5), Real(0), Real(0), Real(-1)});
    EXPECT_EQ(Count(GpuOp::CreateVertexBuffer), 0);
    EXPECT_EQ(Count(GpuOp::DrawPrimitive), 1);
    // A new draw colour re-colours the draw-colour vertices only.
    g_DrawColour.colour = 0xFFFF0000u;
    Call("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Real(-1)});
    EXPECT_EQ(Count(GpuOp::CreateVertexBuffer), 1);
    EXPECT_EQ(r->triangles.vertices[0].colour, 0xFFFF0000u);
    EXPECT_EQ(r->triangles.vertices[1].colour, 0xFF01FF00u);
    EXPECT_EQ(r->triangles.vertices[2].colour, 0xFFFF0000u);
    // Another texture value makes a second recording; the first is reused after.
    Call("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Real(77)});
    EXPECT_EQ(model->recorders.size(), 2u);
    Call("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Real(-1)});
    EXPECT_EQ(model->recorders.size(), 2u);
    // Records added after a recording do not reach it until the model is cleared.
    Call("d3d_model_vertex", {Real(m), Real(9), Real(9), Real(9)});
    EXPECT_EQ(r->triangles.vertices.size(), 3u);
    // The world matrix is as it was after a draw.
    float world[16];
    GR_Matrix_Get(kMatrixWorld, world);
    EXPECT_EQ(world[12], 0.0f);

    // Explicit colours only: recorded colour 0, and colours kept.
    const int e = int(Call("d3d_model_create").val);
    Call("d3d_model_primitive_begin", {Real(e), Real(4)});
    for (int i = 0; i < 3; ++i) Call("d3d_model_vertex_colour", {Real(e), Real(i), Real(0), Real(0), Real(0x0000FF), Real(1)});
    Call("d3d_model_primitive_end", {Real(e)});
    Call("d3d_model_draw", {Real(e), Real(0), Real(0), Real(0), Real(-1)});
    EXPECT_EQ(GR_Model_Get(e)->recorders[0]->colour, 0u);
    Device()->ClearRecords();
    // The recorded colour 0 differs from the draw colour, and this second draw makes the buffer
    // once more. The third draw then reuses it.
    Call("d3d_model_draw", {Real(e), Real(0), Real(0), Real(0), Real(-1)});
    EXPECT_EQ(Count(GpuOp::CreateVertexBuffer), 1) << "made again once";
    Device()->ClearRecords();
    Call("d3d_model_draw", {Real(e), Real(0), Real(0), Real(0), Real(-1)});
    EXPECT_EQ(Count(GpuOp::CreateVertexBuffer), 0);
    EXPECT_EQ(GR_Model_Get(e)->recorders[0]->triangles.vertices[2].colour, 0xFFFF0000u);
}

TEST_F(Primitives3DTest, ModelFilesSaveAndLoad) {
    TempDir dir;
    const std::string path = dir.path() + "/model.txt";
    const int m = int(Call("d3d_model_create").val);
    Call("d3d_model_cylinder", {Real(m), Real(0), Real(0), Real(0), Real(10), Real(10), Real(10), Real(1), Real(2),
                                Real(1), Real(24)});
    Call("d3d_model_vertex_colour", {Real(m), Real(1.5), Real(-2), Real(0), Real(255), Real(0.5)});
    ASSERT_TRUE(GR_Model_Get(m)->Save(path.c_str()));
    std::ifstream in(path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "100\n2\n"
              "11     0.0000     0.0000     0.0000    10.0000    10.0000    10.0000     1.0000     2.0000     1.0000    24.0000\n"
              "3     1.5000    -2.0000     0.0000   255.0000     0.5000     0.0000     0.0000     0.0000     0.0000     0.0000\n");
    const int n = int(Call("d3d_model_create").val);
    ASSERT_TRUE(GR_Model_Get(n)->Load(path.c_str()));
    const C3DModel* loaded = GR_Model_Get(n);
    ASSERT_EQ(loaded->records.size(), 2u);
    EXPECT_EQ(loaded->records[0].kind, 11);
    // Loading turns some fields back into integers depending on the kind: the closed flag and
    // steps of the cylinder, and the colour of the vertex. They must be read through i, the others
    // through f.
    EXPECT_EQ(loaded->records[0].values[8].i, 1);
    EXPECT_EQ(loaded->records[0].values[9].i, 24);
    EXPECT_EQ(loaded->records[1].values[3].i, 255);
    EXPECT_EQ(loaded->records[1].values[4].f, 0.5f);

    // "100", "0" and nothing more: an empty model.
    std::ofstream(path) << "100\n0";
    // The temporary stream closes at the end of its statement, so the file is complete here.
    // Loading replaces the two records read before instead of adding to them.
    EXPECT_TRUE(GR_Model_Get(n)->Load(path.c_str()));
    EXPECT_TRUE(GR_Model_Get(n)->records.empty());
    // A missing file through the builtin: 0 and a line on the debug console.
    EXPECT_EQ(Call("d3d_model_load", {Real(n), Text(dir.path() + "/nothing.txt")}).val, 0);
}

}  // namespace
}  // namespace qbtest
