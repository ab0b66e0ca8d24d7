// Legacy tiles of a room: capacity steps, ids, the stable depth sort, point
// tests with the right and bottom edges outside, and deletion.
#include <gtest/gtest.h>

#include <vector>

#include "runner/room/room.h"
#include "runner/room/room_table.h"

namespace {

// The values are positional, so they must follow the member order of RoomTile; a member added or
// moved there has to be matched here.
RoomTile Tile(float x, float y, int32_t w, int32_t h, float depth, float xscale = 1, float yscale = 1) {
    return RoomTile{x, y, 0, 0, 0, w, h, depth, 0, xscale, yscale, 0xFFFFFF, 1, 1};
}

// AddTile numbers tiles in the order they are added, so the ids in array order show both which
// tiles are left and where they have moved.
std::vector<int32_t> Ids(const CRoom& r) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < r.m_tileCount; ++i) ids.push_back(r.m_tiles[i].id);
    return ids;
}

TEST(RoomTiles, AddGrowsTenAtATimeWithNewIds) {
    CRoom r;
    // The id counter is shared by all rooms and outlives each test, so every test sets it first.
    // Here tile i gets id 10000001 + i, which makes the eleventh 10000011.
    Room_SetLastTileID(10000000);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(r.AddTile(Tile(0, 0, 16, 16, 0)), i);
        EXPECT_EQ(r.m_tileCapacity, i < 10 ? 10 : 20) << i;
    }
    EXPECT_EQ(r.m_tiles[10].id, 10000011);
    EXPECT_EQ(Room_LastTileID(), 10000011);
    EXPECT_EQ(r.FindTile(10000004), 3);
    EXPECT_EQ(r.FindTile(10000004), 3);  // through the remembered index
    EXPECT_EQ(r.FindTile(7), -1);
}

TEST(RoomTiles, DeletingKeepsOrderAndTheLastFreesTheArray) {
    CRoom r;
    Room_SetLastTileID(0);
    for (int i = 0; i < 3; ++i) r.AddTile(Tile(0, 0, 16, 16, 0));
    r.DeleteTile(1);
    // Index 1 held id 2; id 3 moves down into its place.
    EXPECT_EQ(Ids(r), (std::vector<int32_t>{1, 3}));
    r.DeleteTile(5);  // outside: nothing
    EXPECT_EQ(r.m_tileCount, 2);
    // Index 0 is deleted twice because id 3 slides there once id 1 is gone.
    r.DeleteTile(0);
    r.DeleteTile(0);
    EXPECT_EQ(r.m_tileCount, 0);
    EXPECT_EQ(r.m_tileCapacity, 0);
    EXPECT_EQ(r.m_tiles, nullptr);
    EXPECT_EQ(r.AddTile(Tile(0, 0, 16, 16, 0)), 0);
    EXPECT_EQ(r.m_tileCapacity, 10);
}

TEST(RoomTiles, SortIsStableWithGreatestDepthFirst) {
    CRoom r;
    Room_SetLastTileID(0);
    // Ids 1 to 5 get these depths in turn. Depth 10 gives 1 then 3, depth 0 gives 2 then 5, and -5
    // puts 4 last.
    for (float d : {10.0f, 0.0f, 10.0f, -5.0f, 0.0f}) r.AddTile(Tile(0, 0, 16, 16, d));
    r.SortTilesByDepth();
    EXPECT_EQ(Ids(r), (std::vector<int32_t>{1, 3, 2, 5, 4}));
}

TEST(RoomTiles, PointTestsAtTheEdges) {
    CRoom r;
    Room_SetLastTileID(0);
    r.AddTile(Tile(10, 20, 16, 8, 5));        // 10..26 x 20..28
    r.AddTile(Tile(10, 20, 16, 8, 5, -1, 1)); // negative scale: holds no point
    struct Case {
        float x, y;
        int32_t found;
    } const cases[] = {
        {10, 20, 0}, {25.9f, 27.9f, 0}, {26, 24, -1}, {15, 28, -1}, {9.9f, 24, -1}, {15, 19.9f, -1},
    };
    // The point (9.9, 24) would lie in the second tile if its negative scale mirrored it over -6
    // to 10, yet nothing is found there.
    for (const Case& k : cases) EXPECT_EQ(r.FindTileAt(5, k.x, k.y), k.found) << k.x << "," << k.y;
    EXPECT_EQ(r.FindTileAt(4, 15, 24), -1) << "another depth";
}

TEST(RoomTiles, NearestCentreWinsAndTiesKeepTheEarlier) {
    CRoom r;
    Room_SetLastTileID(0);
    r.AddTile(Tile(0, 0, 20, 20, 1));   // centre (10, 10)
    r.AddTile(Tile(8, 0, 20, 20, 1));   // centre (18, 10)
    r.AddTile(Tile(0, 0, 28, 20, 1));   // centre (14, 10)
    // All three tiles hold both points. From x 17 the centres are 7, 1 and 3 away, so index 1
    // wins; from x 12 they are 2, 6 and 2 away.
    EXPECT_EQ(r.FindTileAt(1, 17, 10), 1);
    EXPECT_EQ(r.FindTileAt(1, 12, 10), 0) << "equally near (10, 10) and (14, 10): the earlier";
}

TEST(RoomTiles, LayerOperationsTouchOnlyTheirDepth) {
    CRoom r;
    Room_SetLastTileID(0);
    r.AddTile(Tile(0, 0, 16, 16, 3));
    r.AddTile(Tile(0, 0, 16, 16, 4));
    r.AddTile(Tile(32, 0, 16, 16, 3));
    r.HideTileLayer(3);
    EXPECT_EQ(r.m_tiles[0].visible, 0);
    EXPECT_EQ(r.m_tiles[1].visible, 1);
    r.ShowTileLayer(3);
    EXPECT_EQ(r.m_tiles[2].visible, 1);
    r.ShiftTileLayer(3, 5, -2);
    EXPECT_EQ(r.m_tiles[2].x, 37);
    EXPECT_EQ(r.m_tiles[1].x, 0);
    // After the shift the tiles of depth 3 cover x 5 to 21 and 37 to 53, with y from -2 to 14, so
    // the point (40, 0) meets only id 3.
    r.DeleteTilesAt(3, 40, 0);
    EXPECT_EQ(Ids(r), (std::vector<int32_t>{1, 2}));
    // Id 1 joins id 2 at depth 4, so deleting that one layer empties the array and frees it.
    r.SetTileLayerDepth(3, 4);
    r.DeleteTileLayer(4);
    EXPECT_EQ(r.m_tileCount, 0);
    EXPECT_EQ(r.m_tiles, nullptr);
}

}  // namespace
