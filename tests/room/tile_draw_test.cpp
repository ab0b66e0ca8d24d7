// Tiles of a tile set on the recording device: the texture coordinates of a
// turned tile, the frame table's checks, and tilemaps culled to the view and
// reserved in chunks the batch can hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/draw_fixture.h"
#include "graphics/png_fixture.h"
#include "runner/graphics/texture_table.h"
#include "runner/room/layer_model.h"
#include "runner/room/room_draw.h"
#include "runner/room/tile_draw.h"
#include "runner/sprite/background_table.h"

namespace qbtest {
namespace {

struct UV {
    float u, v;
    bool operator==(const UV& o) const { return u == o.u && v == o.v; }
};

// A tile set of 4 columns of 16 x 8 tiles, one frame each, drawn straight
// from a texture with exact coordinates: tile t at column t % 4, row t / 4.
class TileQuad : public ::testing::Test {
protected:
    void SetUp() override {
        set.m_tileWidth = 16, set.m_tileHeight = 8, set.m_tileColumns = 4, set.m_framesPerTile = 1, set.m_tileCount = 8;
        frames = {0, 1, 2, 3, 4, 5, 6, 7};
        set.m_tileFrames = reinterpret_cast<const uint8_t*>(frames.data());
        g.tileU = 0.25f, g.tileV = 0.5f, g.stepU = 0.25f, g.stepV = 0.5f, g.exact = true;
    }
    CBackground set;
    std::vector<uint32_t> frames;
    TileGeometry g;
};

TEST_F(TileQuad, TurnBitsPermuteTheCornersTextureCoordinates) {
    // Tile 5: u 0.25 .. 0.5, v 0.5 .. 1.
    const UV a{0.25f, 0.5f}, b{0.5f, 0.5f}, c{0.25f, 1.0f}, d{0.5f, 1.0f};  // TL TR BL BR unturned
    struct Case {
        uint32_t bits;
        UV tl, tr, bl, br;
    } cases[] = {
        {0, a, b, c, d},
        {kTileMirror, b, a, d, c},
        {kTileFlip, c, d, a, b},
        {kTileMirror | kTileFlip, d, c, b, a},  // a half turn
        {kTileRotate, c, a, d, b},              // bottom-left's texel at the top-left
        {kTileRotate | kTileMirror, d, b, c, a},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bits);
        BatchVertex v[6];
        GR_Tile_WriteQuad(v, &set, g, 5, 5 | k.bits, 32, 64, 7);
        // Triangles (TL, TR, BL) and (BL, TR, BR) over (32, 64) .. (48, 72).
        const UV want[6] = {k.tl, k.tr, k.bl, k.bl, k.tr, k.br};
        const float xs[6] = {32, 48, 32, 32, 48, 48}, ys[6] = {64, 64, 72, 72, 64, 72};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ((UV{v[i].u, v[i].v}), want[i]) << "vertex " << i;
            EXPECT_EQ(v[i].x, xs[i]);
            EXPECT_EQ(v[i].y, ys[i]);
            EXPECT_EQ(v[i].z, 7.0f);
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
        }
    }
}

TEST_F(TileQuad, TheFrameTableIsReadOnlyForTilesAndFramesItHolds) {
    set.m_framesPerTile = 2, set.m_tileCount = 4;  // 8 entries: tile n, frame a at 2n + a
    frames.resize(16, 99);                        // what lies past the table must never be read
    set.m_tileFrames = reinterpret_cast<const uint8_t*>(frames.data());
    struct Case {
        const char* what;
        uint32_t n;
        int32_t a;
        uint32_t want;
    } cases[] = {
        {"tile 3 frame 1", 3, 1, 7},
        {"the empty tile", 0, 0, 0},
        {"a tile number past the table", 4, 0, 0},
        {"the largest tile number", kTileIndexMask, 0, 0},
        {"a frame past the tile's frames", 1, 2, 0},
        {"a negative frame", 1, -1, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(GR_Tile_Lookup(&set, k.n, k.a), k.want) << k.what;
    for (int field = 0; field < 3; ++field) {
        CBackground broken;
        broken.m_tileWidth = field == 0 ? 0 : 16, broken.m_tileHeight = 8;
        broken.m_tileColumns = field == 1 ? 0 : 4;
        broken.m_framesPerTile = field == 2 ? 0 : 2;
        broken.m_tileCount = 4;
        broken.m_tileFrames = set.m_tileFrames;
        EXPECT_EQ(GR_Tile_Lookup(&broken, 1, 0), 0u) << "a tile set without size, columns or frames, case " << field;
    }
}

// A tilemap over a 64 x 32 page of four 16 x 16 tiles a row (tile 1 and up
// drawn as themselves), on the recording device with client-memory batches.
class Tilemaps : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GR_Batch_SetMethod(2);
        png = MakeRgbaPng(64, 32, [](int, int) { return 0xFFFFFFFFu; });
        entry = TPageEntry{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0};
        entry.texture = int16_t(GR_Texture_LoadPage(png.data(), uint32_t(png.size()), 0, 0));
        index = Background_AddEmpty();
        CBackground* b = Background_Data(index);
        b->m_pageEntry = &entry;
        b->m_width = 64, b->m_height = 32;
        b->m_tileWidth = 16, b->m_tileHeight = 16, b->m_tileColumns = 4, b->m_framesPerTile = 1, b->m_tileCount = 8;
        frames = {0, 1, 2, 3, 4, 5, 6, 7};
        b->m_tileFrames = reinterpret_cast<const uint8_t*>(frames.data());
        map.tileset = index;
    }
    void TearDown() override {
        Background_FreeAll();
        GR_Texture_Shutdown();
        RecordingTest::TearDown();
    }
    void Fill(int w, int h, uint32_t (*cell)(int col, int row)) {
        cells.resize(size_t(w) * size_t(h));
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) cells[size_t(r) * size_t(w) + size_t(c)] = cell(c, r);
        }
        map.width = w, map.height = h, map.cells = cells.data();
    }
    // The top-left corner of every quad drawn, in order, and the draws' vertex counts.
    std::vector<std::pair<float, float>> Corners(std::vector<uint32_t>* counts) {
        GraphicsFlush();
        std::vector<std::pair<float, float>> out;
        const std::vector<uint8_t>& bytes = Device()->RecordedVertices();
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) {
            EXPECT_EQ(r.a, 4u) << "triangle lists";
            counts->push_back(r.b * 3);
            for (uint32_t q = 0; q < r.b / 2; ++q) {
                BatchVertex v;
                std::memcpy(&v, bytes.data() + r.d + size_t(q) * 6 * sizeof(BatchVertex), sizeof v);
                out.emplace_back(v.x, v.y);
            }
        }
        Device()->ClearRecords();
        return out;
    }
    std::vector<uint8_t> png;
    TPageEntry entry{};
    int index = -1;
    std::vector<uint32_t> frames, cells;
    CLayerTilemapElement map;
};

TEST_F(Tilemaps, AMapBeyondOneReservationIsDrawnInChunksWithoutGapOrOverlap) {
    Fill(150, 100, [](int, int) { return 1u; });  // 15,000 cells, all seen
    // Client memory that holds exactly one full reservation, so each reservation is a draw of its own.
    g_Batch.clientCapacity = 10922 * 6 * sizeof(BatchVertex);
    GR_Tilemap_Draw(RectI{0, 0, 150 * 16, 100 * 16}, nullptr, &map, 0, 0, 0);
    std::vector<uint32_t> counts;
    const auto corners = Corners(&counts);
    EXPECT_EQ(counts, (std::vector<uint32_t>{10922 * 6, (15000 - 10922) * 6}));
    ASSERT_EQ(corners.size(), 15000u);
    for (size_t k = 0; k < corners.size(); ++k) {
        ASSERT_EQ(corners[k], (std::pair<float, float>{float(k % 150) * 16, float(k / 150) * 16})) << "quad " << k;
    }
}

TEST_F(Tilemaps, OnlyCellsThatMeetTheViewAreDrawnAndEmptyCellsLeaveNoVertices) {
    // Every other cell empty, or naming a tile the table does not hold.
    Fill(20, 10, [](int c, int r) { return (c + r) % 2 ? 0u : (c == 4 ? 0x7FFFFu : 2u); });
    // Columns 40 / 16 = 2 up to (100 + 16) / 16 = 7, rows 0 up to (40 + 16) / 16 = 3, at the map's place (5, 3).
    GR_Tilemap_Draw(RectI{45, 11, 105, 43}, nullptr, &map, 5, 3, 0);
    std::vector<uint32_t> counts;
    const auto corners = Corners(&counts);
    std::vector<std::pair<float, float>> want;
    for (int r = 0; r < 3; ++r) {
        for (int c = 2; c < 7; ++c) {
            if ((c + r) % 2 == 0 && c != 4) want.emplace_back(5 + c * 16, 3 + r * 16);
        }
    }
    EXPECT_EQ(corners, want);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], want.size() * 6) << "the unused rest of the reservation is given back";
}

}  // namespace
}  // namespace qbtest
