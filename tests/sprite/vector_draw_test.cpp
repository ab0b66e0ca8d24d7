// Vector sprites drawn on the offscreen device: fills, colour transforms,
// clipping layers in the stencil buffer, frame wrapping and tiling, read
// back from the back buffer; and vector sprites in a data file.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"
#include "runner/sprite/vector_sprite.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"
#include "tools/vector_writer.h"

namespace qbtest {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;
constexpr int kSize = 160;
// Full channels as drawn: 255 x 255 >> 8 is 254 in colour and alpha, and
// 254 at alpha 254 over black reads back 253.
constexpr uint32_t kRedOut = 0xFFFD0000, kGreenOut = 0xFF00FD00, kBlueOut = 0xFF0000FD;

// Pixels to twentieths.
float T(float px) { return px * 20; }

qbw::VectorPlacementDesc Place(int character, int depth, int clipDepth = 0) {
    qbw::VectorPlacementDesc p;
    p.character = character;
    p.depth = depth;
    p.clipDepth = clipDepth;
    return p;
}

class VectorDraw : public GraphicsTest, public BuiltinCalls {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        g_Launch.headless = true;
        Console_SetHeadless(true);
        g_AppSurface = GR_AppSurfaceState();
        GR_Surface_ResetIds();
        Start(kSize, kSize);
        Function_Free();
        Vector_RegisterBuiltins();
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = kSize, g_View.cullBottom = kSize;
        g_View.cullStale = false;
        g_VectorDraw = VectorDrawSettings();
    }
    void TearDown() override {
        m_sprite.reset();
        Runner_FreeGameData();
        StopDrawingBuiltins();
        GraphicsTest::TearDown();
    }
    CSprite* Build(const qbw::VectorSpriteDesc& d) {
        m_sprite = std::make_unique<CSprite>();
        const std::vector<uint8_t> bytes = qbw::WriteVectorData(d);
        EXPECT_TRUE(m_sprite->BuildVector(bytes.data(), bytes.size(), 0, 0));
        m_sprite->m_kind = 1;
        return m_sprite.get();
    }
    std::vector<uint32_t> Drawn() {
        GraphicsFlush();
        return BackBufferPixels();
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kSize + size_t(x)] | 0xFF000000u; }
    // A sprite 32 x 32 whose only mark is a 2 x 2 dot at its origin.
    CSprite* DotEvery32() {
        qbw::VectorSpriteDesc d;
        d.characters.push_back(qbw::VectorRectangle(1, 0, 0, T(2), T(2), kRed));
        d.frames.push_back({{Place(0, 1)}});
        d.bounds[1] = T(32), d.bounds[3] = T(32);
        return Build(d);
    }
    // The red dots on the 32-pixel grid after tiling s over (0, 0, 100, 100)
    // from (x, 0) on a cleared target.
    int TiledDots(CSprite* s, float x, float scale) {
        EXPECT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        s->DrawTiled(0, x, 0, scale, scale, true, true, 0, 0, 100, 100, 0xFFFFFF, 1);
        const auto px = Drawn();
        int dots = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int i = 0; i < kSize; ++i) dots += At(px, i, y) == kRedOut && (i % 32) == 0 && (y % 32) == 0;
        }
        return dots;
    }
    std::unique_ptr<CSprite> m_sprite;
};

TEST_F(VectorDraw, FilledShapesTakeTheirColourThroughTheTransform) {
    qbw::VectorSpriteDesc d;
    d.characters.push_back(qbw::VectorRectangle(1, 0, 0, T(20), T(10), 0xFFFF8000));
    qbw::VectorPlacementDesc p = Place(0, 1);
    p.add[3] = 255;  // opaque whatever the alpha product
    d.frames.push_back({{p}});
    d.bounds[1] = T(20), d.bounds[3] = T(10);
    CSprite* s = Build(d);
    s->Draw(0, 10, 20, 2, 3, 0, 0xFFFFFF, 1);  // covers (10, 20)-(50, 50)
    const auto px = Drawn();
    // Each shift truncates: 255 gives 254 and 128 gives 127.
    EXPECT_EQ(At(px, 10, 20), 0xFFFE7F00u);
    EXPECT_EQ(At(px, 49, 49), 0xFFFE7F00u);
    EXPECT_EQ(At(px, 50, 49), kBlack);
    EXPECT_EQ(At(px, 9, 20), kBlack);
    EXPECT_EQ(At(px, 30, 50), kBlack);
    // The render states the drawing touched are as they were.
    EXPECT_EQ(g_GPUState.GetRenderState(25), 0u);
}

// The simple draw of a vector sprite is in white at alpha 1 whatever the
// draw alpha; the ext form takes the alpha it is given.
TEST_F(VectorDraw, TheSimpleDrawIgnoresTheDrawAlpha) {
    qbw::VectorSpriteDesc d;
    d.characters.push_back(qbw::VectorRectangle(1, 0, 0, T(8), T(8), kRed));
    d.frames.push_back({{Place(0, 1)}});
    CSprite* s = Build(d);
    GR_Draw_SetAlpha(0.25f);
    s->DrawSimple(0, 0, 0);
    s->Draw(0, 20, 0, 1, 1, 0, 0xFFFFFF, 0.25f);
    GR_Draw_SetAlpha(1);
    const auto px = Drawn();
    EXPECT_EQ(At(px, 4, 4), kRedOut);
    // Red 255 * alpha byte 63 >> 8 is 62, drawn at alpha 62 over black.
    EXPECT_LT(At(px, 24, 4) & 0xFF0000u, 0x400000u);
}

TEST_F(VectorDraw, FramesWrapBothWays) {
    qbw::VectorSpriteDesc d;
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
        d.characters.push_back(qbw::VectorRectangle(i + 1, 0, 0, T(8), T(8), colours[i]));
        d.frames.push_back({{Place(i, 1)}});
    }
    CSprite* s = Build(d);
    EXPECT_EQ(s->m_frameCount, 3);
    s->DrawVector(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    s->DrawVector(4, 0, 0, 20, 0, 1, 1, 0, 0xFFFFFF, 1);
    const auto px = Drawn();
    EXPECT_EQ(At(px, 4, 4), kBlueOut);
    EXPECT_EQ(At(px, 24, 4), kGreenOut);
}

// A layer of clip depth 5 at depth 2 clips depths 3 to 5; depth 6 ends it.
// Two nested layers draw only where both lie.
TEST_F(VectorDraw, ClippingLayersMaskThePlacementsAboveThem) {
    qbw::VectorSpriteDesc d;
    d.characters.push_back(qbw::VectorRectangle(1, 0, 0, T(20), T(40), kRed));        // 0: the clip, left half
    d.characters.push_back(qbw::VectorRectangle(2, 0, 0, T(40), T(10), kRed));        // 1: a band
    d.characters.push_back(qbw::VectorRectangle(3, 0, T(20), T(40), T(30), kGreen));  // 2: another band
    d.characters.push_back(qbw::VectorRectangle(4, T(10), 0, T(40), T(40), kRed));    // 3: the right part
    d.characters.push_back(qbw::VectorRectangle(5, 0, 0, T(40), T(40), kBlue));       // 4: everything
    d.frames.push_back({{Place(0, 2, 5), Place(1, 3), Place(2, 6)}});
    d.frames.push_back({{Place(0, 1, 10), Place(3, 2, 10), Place(4, 3)}});
    // The inner layer (the band, to depth 3) ends while the outer (the left
    // half, to depth 10) stays open: depth 4 is clipped by the outer alone.
    d.frames.push_back({{Place(0, 1, 10), Place(1, 2, 3), Place(4, 3), Place(2, 4)}});
    CSprite* s = Build(d);
    s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    s->DrawVector(1, 0, 0, 60, 0, 1, 1, 0, 0xFFFFFF, 1);
    s->DrawVector(1, 0, 0, 110, 0, 1, 1, 0, 0xFFFFFF, 1);  // the stencil is back to 0 after each draw
    s->DrawVector(2, 0, 0, 0, 60, 1, 1, 0, 0xFFFFFF, 1);
    const auto px = Drawn();
    EXPECT_EQ(At(px, 5, 60 + 5), kBlueOut);    // inside both layers
    EXPECT_EQ(At(px, 5, 60 + 15), kBlack);     // inside the outer only: depth 3 is clipped by both
    EXPECT_EQ(At(px, 30, 60 + 5), kBlack);
    EXPECT_EQ(At(px, 5, 60 + 25), kGreenOut);  // depth 4 inside the outer layer
    EXPECT_EQ(At(px, 30, 60 + 25), kBlack);    // and not outside it
    EXPECT_EQ(At(px, 5, 5), kRedOut);     // the band inside the layer
    EXPECT_EQ(At(px, 30, 5), kBlack);  // the band outside it
    EXPECT_EQ(At(px, 5, 35), kBlack);  // the clip itself draws nothing
    EXPECT_EQ(At(px, 30, 25), kGreenOut); // depth 6 is not clipped
    EXPECT_EQ(At(px, 60 + 5, 5), kBlack);
    EXPECT_EQ(At(px, 60 + 15, 5), kBlueOut);
    EXPECT_EQ(At(px, 60 + 25, 5), kBlack);
    EXPECT_EQ(At(px, 110 + 15, 38), kBlueOut);
    EXPECT_EQ(At(px, 110 + 25, 38), kBlack);
    EXPECT_EQ(g_GPUState.GetRenderState(25), 0u);
    EXPECT_EQ(g_GPUState.GetRenderState(30), 0u);
    EXPECT_EQ(g_GPUState.GetRenderState(24), 0xFu);
}

TEST_F(VectorDraw, TilingCoversTheAreaFromItsFirstEdge) {
    CSprite* s = DotEvery32();
    ASSERT_EQ(s->m_width, 32);
    EXPECT_EQ(TiledDots(s, 0, 1), 25);  // ceil(100 / 32) + 1 = 5 each way
    const auto px = Drawn();
    EXPECT_EQ(At(px, 128, 128), kRedOut);
    EXPECT_EQ(At(px, 150, 150), kBlack);
    EXPECT_FLOAT_EQ(Sprite_WrapToTile(-8, 32), 24);
    EXPECT_FLOAT_EQ(Sprite_WrapToTile(5, 0), 5);
}

// A tile too small to count in integers over the area ends the draw with
// nothing drawn; a far anchor still tiles the area from its first edge.
TEST_F(VectorDraw, TilingEndsForTinyTilesAndFarAnchors) {
    CSprite* s = DotEvery32();
    const struct {
        float x, scale;
        int dots;
    } rows[] = {
        {0, 1e-20f, 0},
        {0, 1e-6f, 0},  // 3,125,001 columns and rows: more tiles than a draw takes
        {1e9f, 1, 25},  // 1e9 is a whole number of 32-pixel tiles
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "x " << r.x << " scale " << r.scale);
        EXPECT_EQ(TiledDots(s, r.x, r.scale), r.dots);
    }
}

// Far positions wrap into the first tile; tiles too small for the area to
// count in an int, or of a NaN size, draw nothing and the call ends.
TEST_F(VectorDraw, TiledDrawsEndAtFarPositionsAndTinyTiles) {
    qbw::VectorSpriteDesc d;
    d.characters.push_back(qbw::VectorRectangle(1, 0, 0, T(2), T(2), kRed));
    d.frames.push_back({{Place(0, 1)}});
    d.bounds[1] = T(32), d.bounds[3] = T(32);
    CSprite* s = Build(d);
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, xs, ys;
        int dots;
    };
    const Case cases[] = {
        {1e9f, 0, 1, 1, 25}, {-1e9f, 1e30f, 1, 1, 25}, {0, 0, 1e-30f, 1, 0}, {0, 0, 1, -1e-30f, 0}, {0, 0, kNaN, 1, 0},
    };
    for (const Case& c : cases) {
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        s->DrawTiled(0, c.x, c.y, c.xs, c.ys, true, true, 0, 0, 100, 100, 0xFFFFFF, 1);
        const auto px = Drawn();
        int dots = 0;
        for (int y = 0; y < kSize; y += 32) {
            for (int x = 0; x < kSize; x += 32) dots += At(px, x, y) == kRedOut;
        }
        EXPECT_EQ(dots, c.dots) << c.x << ", " << c.y << " at " << c.xs << " x " << c.ys;
    }
}

TEST_F(VectorDraw, FringesFadeOutAndNeverDrawOnClips) {
    qbw::VectorSpriteDesc d;
    qbw::VectorCharacterDesc c = qbw::VectorRectangle(1, T(10), T(10), T(30), T(30), kRed);
    qbw::VectorMeshDesc& m = c.subShapes[0].meshes[0];
    m.fillEdges = {0, 1};                             // the top edge
    m.fillNormals = {0, -1, 0, -1, 0, 1, 0, 1};  // unit normals: a pixel on screen
    d.characters.push_back(c);
    d.frames.push_back({{Place(0, 1)}});
    CSprite* s = Build(d);
    s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    auto px = Drawn();
    EXPECT_EQ(At(px, 20, 7), kBlack);  // no fringe by default
    g_VectorDraw.antiAlias = true;
    g_VectorDraw.level = 1;
    s->DrawVector(0, 0, 0, 40, 0, 4, 4, 0, 0xFFFFFF, 1);
    px = Drawn();
    // Above the top edge a row one pixel wide fades from the shape's alpha
    // to 0: at its pixels' centres half way, so red at about half strength
    // over black; the row above it is untouched.
    const uint32_t fringe = At(px, 40 + 80, 39);
    EXPECT_EQ(At(px, 40 + 80, 41), kRedOut);
    EXPECT_GE((fringe >> 16) & 0xFF, 0x78u) << std::hex << fringe;
    EXPECT_LE((fringe >> 16) & 0xFF, 0x88u) << std::hex << fringe;
    EXPECT_EQ(fringe & 0xFFFFu, 0u) << std::hex << fringe;
    EXPECT_EQ(At(px, 40 + 80, 37), kBlack);
}

TEST_F(VectorDraw, AntiAliasBuiltinsClampTheLevel) {
    Call("draw_set_swf_aa_level", {Real(3)});
    EXPECT_FLOAT_EQ(g_VectorDraw.level, 1);
    Call("draw_set_swf_aa_level", {Real(-1)});
    EXPECT_EQ(Call("draw_get_swf_aa_level").val, 0);
    Call("draw_set_swf_aa_level", {Real(0.25)});
    EXPECT_EQ(Call("draw_get_swf_aa_level").val, 0.25);
    Call("draw_enable_swf_aa", {Real(1)});
    EXPECT_TRUE(g_VectorDraw.antiAlias);
}

// A data-file vector sprite: a record that is not precise keeps its box;
// a payload that runs past the chunk fails the load with a message.
TEST_F(VectorDraw, DataFileRecordsBuildAndDamagedOnesAreRefused) {
    qbw::RegisterSampleBuiltins();
    qbw::VectorSpriteDesc v;
    v.characters.push_back(qbw::VectorRectangle(1, 0, 0, T(10), T(10), kGreen));
    v.frames.push_back({{Place(0, 1)}});
    v.bounds[1] = T(10), v.bounds[3] = T(10);
    v.width = 10, v.height = 10;
    v.masks = {{0xFF, 0x00 | 0x7F, 0x80 | 0x7F}};
    qbw::GameData g;
    qbw::Sprite sp{.name = "vec", .width = 10, .height = 10, .bboxLeft = 1, .bboxRight = 8, .bboxBottom = 7, .bboxTop = 2};
    sp.extended = true;
    sp.kind = 1;
    sp.payload = qbw::WriteVectorData(v);
    g.sprites.push_back(sp);
    std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_kind, 1);
    EXPECT_EQ(s->m_frameCount, 1);
    EXPECT_EQ(s->m_bbox.left, 1);
    EXPECT_EQ(s->m_bbox.bottom, 7);
    EXPECT_FALSE(s->m_masksReady);
    s->Draw(0, 5, 5, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(At(Drawn(), 9, 9), kGreenOut);
    Runner_FreeGameData();

    sp.payload.resize(sp.payload.size() - 40);
    g.sprites[0] = sp;
    bytes = qbw::WriteGameData(g);
    EXPECT_FALSE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error));
    EXPECT_NE(error.Message().find("vector data"), std::string::npos) << error.Message();
}

// The skeleton texts are stored scrambled with the shared seed and read back
// plain, the same on a second load of the same bytes.
TEST_F(VectorDraw, SkeletonRecordsCarryTheirTextsThroughTheScramble) {
    qbw::RegisterSampleBuiltins();
    const std::string json = R"({"bones":[{"name":"root"}],"animations":[{"name":"idle"}]})";
    const std::string atlas = "page: page.png\nsize: 4,4\n";
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    qbw::GameData g;
    qbw::Sprite sp{.name = "skel"};
    sp.extended = true;
    sp.kind = 2;
    sp.payload = qbw::WriteSkeletonPayload(json, atlas, png, 4, 4);
    EXPECT_EQ(std::string(sp.payload.begin() + 20, sp.payload.begin() + 20 + long(json.size())).find("bones"),
              std::string::npos);  // not stored plain
    g.sprites.push_back(sp);
    std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    for (int pass = 0; pass < 2; ++pass) {
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
        CSprite* s = Sprite_Data(0);
        ASSERT_TRUE(s && s->m_skeleton);
        EXPECT_EQ(s->m_kind, 2);
        EXPECT_EQ(s->m_frameCount, 0x7FFFFFFF);
        ASSERT_TRUE(s->m_skeleton->IsValid()) << pass;
        EXPECT_EQ(s->m_skeleton->m_data->animations[0]->name, "idle");
        EXPECT_EQ(s->m_skeleton->m_atlas->pages[0]->width, 4);  // the record's size
        Runner_FreeGameData();
    }
    // Lengths that run past the record are refused where they are read too.
    CSkeletonSprite k;
    std::vector<uint8_t> p = qbw::WriteSkeletonPayload(json, atlas, png, 4, 4);
    EXPECT_TRUE(k.LoadFromMemory(p.data(), p.size()));
    EXPECT_FALSE(k.LoadFromMemory(p.data(), 20 + json.size()));
    EXPECT_FALSE(k.LoadFromMemory(p.data(), 12));
    EXPECT_FALSE(k.IsValid());
}

}  // namespace
}  // namespace qbtest
