// 3D shapes, models and vertex buffers on the offscreen GL device: pixels
// read back after drawing.
#include <gtest/gtest.h>

#include "graphics/graphics_fixture.h"
#include "graphics/vertex_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_table.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

// Draws 3D shapes, vertex buffers and models through the builtins on a real offscreen device and
// judges them by the pixels read back. Drawing is queued, so both Clear and Pixels flush first:
// one to keep earlier shapes out of the new picture, the other to get pending ones into the
// result. Each test draws, reads, clears and draws again by another route, then compares whole
// images. Mode, lights, draw colour, models and formats are global, so TearDown resets them while
// the device still exists.
class Pixels3D : public GraphicsTest, public BuiltinCalls {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        StartWithDrawingBuiltins();
        VertexFormat_RegisterFunctions();
        Vertex_RegisterFunctions();
        // Drawing needs a started frame, and the first picture needs a known black background.
        ASSERT_TRUE(Start_Frame());
        Clear();
    }
    void TearDown() override {
        // Flushed first, so that queued drawing is finished before the buffers, formats and models
        // go.
        GraphicsFlush();
        VertexBuffer_DeleteAll();
        VertexFormat_DeleteAll();
        GR_Model_DestroyAll();
        g_3DPrimitive = GR_3DPrimitive();
        g_Lights = GR_LightState();
        g_DrawColour = GR_DrawColourState();
        GR_3D_SetMode(false);
        g_3D = GR_3DState();
        StopDrawingBuiltins();
        GraphicsTest::TearDown();
    }
    static void Clear() {
        GraphicsFlush();
        // Opaque black, with depth at its farthest value, 1.0, so that the first surface drawn at
        // a pixel passes the depth test.
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    }
    static std::vector<uint32_t> Pixels() {
        GraphicsFlush();
        return BackBufferPixels();
    }
    // Rows are 64 pixels wide. Alpha is forced to opaque, so only the colour is compared.
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * 64 + size_t(x)] | 0xFF000000u; }
};

TEST_F(Pixels3D, DepthTestingHidesTheFarFacesOfATexturedBlock) {
    // A plain white texture leaves the lit colour as it is, so the pixels show the lighting alone.
    const std::vector<uint32_t> white(8 * 8, 0xFFFFFFFFu);
    const int texture = GR_Texture_CreateFromPixels(8, 8, white.data(), uint32_t(white.size() * 4));
    GR_3D_SetMode(true);
    GR_3D_SetProjectionExt(0, 0, -100, 0, 0, 0, 0, -1, 0, 60, 64.0f / 48.0f, 1, 1000);
    // Lit from the eye: the near face (normal toward the eye) is white, the
    // far face (normal away) black.
    GR_State_SetLighting(true);
    // The light travels along +z, away from the eye at z = -100, and so falls squarely on the face
    // at z = 0.
    GR_Light_DefineDirection(0, 0, 0, 1, 0xFFFFFF);
    GR_3D_LightEnable(0, true);
    g_DrawColour.colour = 0xFFFFFFFFu;
    // Clears colour and depth each time, so the second picture owes nothing to the first.
    auto block = [&] {
        Clear();
        Call("d3d_draw_block", {Real(-20), Real(-20), Real(0), Real(20), Real(20), Real(40), Real(texture), Real(1), Real(1)});
        return Pixels();
    };
    auto hidden = block();
    // White less the draw-colour mark in the lowest bit of blue.
    EXPECT_EQ(At(hidden, 32, 24), 0xFFFFFFFEu);
    EXPECT_EQ(At(hidden, 40, 30), 0xFFFFFFFEu);
    // Without the depth test the far face, drawn after the near one, covers it.
    GR_State_SetHidden(false);
    auto shown = block();
    EXPECT_EQ(At(shown, 32, 24), 0xFF000000u);
    // Outside the block nothing was drawn.
    EXPECT_EQ(At(hidden, 1, 1), 0xFF000000u);
    // TearDown does not free textures, so the test releases its own.
    GR_Texture_Free(texture);
}

TEST_F(Pixels3D, AVertexBufferDrawsAsTheSameUserPrimitive) {
    // Six corners with different colours: two triangles, whose blended insides would reveal a
    // wrong colour or vertex order.
    const struct {
        float x, y;
        uint32_t colour;
    } kVertices[] = {{2, 3, 0x0000FF}, {60, 5, 0x00FF00}, {30, 44, 0xFF0000},
                     {10, 40, 0xFFFFFF}, {50, 20, 0x808080}, {62, 46, 0x00FFFF}};
    // The same primitive kind, 4, goes to vertex_submit below; the pictures are comparable only if
    // the two agree.
    Call("draw_primitive_begin", {Real(4)});
    for (const auto& v : kVertices) Call("draw_vertex_colour", {Real(v.x), Real(v.y), Real(v.colour), Real(1)});
    Call("draw_primitive_end");
    const auto user = Pixels();

    Clear();
    Call("vertex_format_begin");
    // The order of the format's elements, position then colour, is the order in which each vertex
    // is written below.
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    const double format = Call("vertex_format_end").val;
    const double buffer = Call("vertex_create_buffer").val;
    Call("vertex_begin", {Real(buffer), Real(format)});
    for (const auto& v : kVertices) {
        Call("vertex_position", {Real(buffer), Real(v.x), Real(v.y)});
        Call("vertex_colour", {Real(buffer), Real(v.colour), Real(1)});
    }
    // The buffer is closed before it is submitted or frozen.
    Call("vertex_end", {Real(buffer)});
    Call("vertex_submit", {Real(buffer), Real(4), Real(-1)});
    const auto submitted = Pixels();
    EXPECT_EQ(error, "");

    Clear();
    // Freezing must not change what the buffer draws, so the same submit is repeated on a cleared
    // screen.
    Call("vertex_freeze", {Real(buffer)});
    Call("vertex_submit", {Real(buffer), Real(4), Real(-1)});
    const auto frozen = Pixels();

    int lit = 0;
    for (uint32_t p : user) lit += (p & 0xFFFFFF) != 0;
    // Guards against an empty pass: three black pictures would also be equal. The mask leaves
    // alpha out of the count.
    EXPECT_GT(lit, 600);
    EXPECT_TRUE(submitted == user);
    EXPECT_TRUE(frozen == user);
}

TEST_F(Pixels3D, AModelSavedAndLoadedDrawsTheSamePixels) {
    GR_3D_SetMode(true);
    GR_3D_SetProjectionExt(0, 0, -100, 0, 0, 0, 0, -1, 0, 60, 64.0f / 48.0f, 1, 1000);
    g_DrawColour.colour = 0xFF40C080u;
    const double m = Call("d3d_model_create").val;
    // The model mixes a built-in shape with a hand-made strip carrying its own colours, so both
    // kinds of content must survive the file.
    Call("d3d_model_cylinder", {Real(m), Real(-30), Real(-20), Real(0), Real(0), Real(0), Real(30), Real(1), Real(1),
                                Real(1), Real(12)});
    Call("d3d_model_primitive_begin", {Real(m), Real(5)});
    const double strip[][2] = {{0, 0}, {30, 0}, {0, 20}, {30, 20}};
    for (const auto& p : strip) {
        Call("d3d_model_vertex_colour", {Real(m), Real(p[0]), Real(p[1]), Real(10), Real(0x00FFFF), Real(1)});
    }
    Call("d3d_model_primitive_end", {Real(m)});
    Call("d3d_model_draw", {Real(m), Real(0), Real(0), Real(0), Real(-1)});
    const auto before = Pixels();

    TempDir dir;
    const std::string path = dir.file("m.txt");
    ASSERT_TRUE(GR_Model_Get(int(m))->Save(path.c_str()));
    // A second, new model is loaded, so nothing left in the first can make up for data lost in the
    // file.
    const double n = Call("d3d_model_create").val;
    ASSERT_TRUE(GR_Model_Get(int(n))->Load(path.c_str()));
    // Without this the first picture would still be on screen, and a model that loaded empty would
    // seem to match.
    Clear();
    Call("d3d_model_draw", {Real(n), Real(0), Real(0), Real(0), Real(-1)});
    const auto after = Pixels();
    int lit = 0;
    for (uint32_t p : before) lit += (p & 0xFFFFFF) != 0;
    // Shows that the model was visible at all, without which the comparison below would prove
    // nothing.
    EXPECT_GT(lit, 100);
    EXPECT_TRUE(before == after);
    // Drawn at an offset the model moves: the world matrix takes the translation.
    Clear();
    Call("d3d_model_draw", {Real(n), Real(200), Real(0), Real(0), Real(-1)});
    const auto away = Pixels();
    // Asks only for a difference: had the offset of 200 been ignored, the picture would equal the
    // first.
    EXPECT_FALSE(away == before);
}

}  // namespace
}  // namespace qbtest
