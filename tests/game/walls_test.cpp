// Walls: the tile frame each auto-tiled wall picks from its neighbours and the
// inner corners of its first step, the one-way walls' sides, the walls for
// the player or for blocks, and the aligner's pull.
#include <map>

#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::GameRoom;

// One wall of a layout and what it must show. Columns and rows count 32-pixel cells, so {2, 1}
// stands at x 64 + 64 = 128, y 64 + 32 = 96.
struct Cell {
    int col, row;
    double frame;
    int corner;  // the one corner piece drawn (16 LU, 17 RU, 18 RD, 19 LD), or 0
};

// Walls on 32-pixel cells from (64, 64); each shows its frame after the room
// starts and its corner piece after the first step.
void ExpectTiles(const char* layout, const std::vector<Cell>& cells) {
    // The walls are placed before Start so that each finds its neighbours there; ids keeps the
    // order of cells, which lets one index serve both.
    GameRoom room;
    std::vector<int32_t> ids;
    for (const Cell& c : cells) ids.push_back(room.Place("oWall", 64 + 32 * c.col, 64 + 32 * c.row));
    room.Start();
    room.Frames(1);
    const char* corners[] = {"cornerLU", "cornerRU", "cornerRD", "cornerLD"};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(room.Get(ids[i], "image_index"), cells[i].frame) << layout << " cell " << i;
        for (int k = 0; k < 4; ++k) {
            // Corner numbers 16 to 19 map to k 0 to 3: an expected 18 wants cornerRD at 1 and the
            // other three at 0, while an expected 0 matches no k and wants all four at 0.
            EXPECT_EQ(room.Get(ids[i], corners[k]), cells[i].corner == 16 + k ? 1 : 0) << layout << " cell " << i << " " << corners[k];
        }
        EXPECT_EQ(room.Get(ids[i], "init"), 0);
        EXPECT_EQ(room.Get(ids[i], "phyMaterial"), 0);
    }
}

// The frame follows the four side neighbours, and the layouts between them use each frame from 0
// (all four present) to 15 (only the right one). A corner piece appears where two adjoining sides
// are filled but the diagonal cell between them is empty.
TEST(AutoTiledWalls, FramesAndCornersFollowTheNeighbours) {
    ExpectTiles("alone", {{0, 0, 1, 0}});
    ExpectTiles("row", {{0, 0, 15, 0}, {1, 0, 2, 0}, {2, 0, 13, 0}});
    ExpectTiles("column", {{0, 0, 12, 0}, {0, 1, 3, 0}, {0, 2, 14, 0}});
    ExpectTiles("2x2", {{0, 0, 8, 0}, {1, 0, 9, 0}, {0, 1, 11, 0}, {1, 1, 10, 0}});
    // The hole at (1, 1) is the empty diagonal of the four outer corners: the top left cell has
    // walls to its right and below, so it draws 18, the piece facing the hole.
    ExpectTiles("ring", {{0, 0, 8, 18}, {1, 0, 2, 0}, {2, 0, 9, 19},
                         {0, 1, 3, 0}, {2, 1, 3, 0},
                         {0, 2, 11, 17}, {1, 2, 2, 0}, {2, 2, 10, 16}});
    // With the hole filled no corner is drawn, and the top middle cell goes from frame 2 to 4
    // because it now has a wall below.
    ExpectTiles("3x3", {{0, 0, 8, 0}, {1, 0, 4, 0}, {2, 0, 9, 0}, {0, 1, 7, 0}, {1, 1, 0, 0},
                        {2, 1, 5, 0}, {0, 2, 11, 0}, {1, 2, 6, 0}, {2, 2, 10, 0}});
    ExpectTiles("L", {{0, 0, 8, 18}, {1, 0, 13, 0}, {0, 1, 14, 0}});
}

// The other two objects touch the oWall on its right and below. If they counted as neighbours it
// would show frame 8, not the lone wall's 1.
TEST(AutoTiledWalls, AnotherWallObjectCountsAsEmpty) {
    GameRoom room;
    const int32_t wall = room.Place("oWall", 64, 64);
    const int32_t wall2 = room.Place("oWall2", 96, 64);
    const int32_t grass = room.Place("oWall_Grass", 64, 96);
    room.Start();
    EXPECT_EQ(room.Get(wall, "image_index"), 1);
    EXPECT_EQ(room.Get(wall2, "image_index"), 1);
    EXPECT_EQ(room.Get(grass, "image_index"), 1);
    EXPECT_EQ(room.Get(grass, "phyMaterial"), 2);
    EXPECT_EQ(room.Get(wall, "l"), qbl::noone);
    // The tile sprite is one of the object's own, chosen at creation.
    const double stone = room.Get(wall, "sprite_index");
    // Which of the sprites is picked is left open, so the check accepts any of the set.
    EXPECT_TRUE(stone == room.SpriteIndex("sWall_Tiles_1") || stone == room.SpriteIndex("sWall_Tiles_2") ||
                stone == room.SpriteIndex("sWall_Tiles_3"));
    const double tiles = room.Get(grass, "sprite_index");
    EXPECT_TRUE(tiles == room.SpriteIndex("sWall_Tiles_Grass") || tiles == room.SpriteIndex("sWall_Tiles_Grass_2"));
}

TEST(SpecialWalls, LibraryWallsAndThePlayerOnlyWallFollowTheRoomsDesign) {
    GameRoom room;
    room.Preset("roomDesign", 3);
    const int32_t library = room.Place("oWall_Library", 64, 64);
    const int32_t only = room.Place("oPlayerOnlyWall", 256, 64);
    room.Start();
    EXPECT_EQ(room.Get(library, "sprite_index"), room.SpriteIndex("sWall_Tiles_Library2"));
    EXPECT_EQ(room.Get(library, "phyMaterial"), 1);
    EXPECT_EQ(room.Get(only, "sprite_index"), room.SpriteIndex("sPlayerOnlySewer")) << "until its first step";
    // The design is already held when the room starts, although the sprite changes only in the
    // first step; the checks before Frames would fail if made after it.
    EXPECT_EQ(room.Get(only, "myDesign"), 3);
    room.Frames(1);
    EXPECT_EQ(room.Get(only, "sprite_index"), room.SpriteIndex("sPlayerOnlyLibrary2"));
    EXPECT_EQ(room.Get(only, "init"), 1);
}

// A 32 x 32 unit (mask origin 16, 16) tested against each one-way wall.
TEST(OneWayWalls, StopMoversOnlyFromTheirSide) {
    GameRoom room;
    const int32_t mover = room.Place("oControlBlockPushOnly", 32, 32);
    const int32_t up = room.Place("oOneWayWall_Up", 200, 200);        // square 184..215 x 200..231
    const int32_t down = room.Place("oOneWayWall_Down", 200, 400);    // 184..215 x 368..399
    room.Place("oOneWayWall_Left", 400, 200);                           // 400..431 x 184..215
    room.Place("oOneWayWall_Right", 600, 200);                          // 568..599 x 184..215
    room.Start();
    EXPECT_EQ(room.Get(up, "wallDir"), 0);
    EXPECT_EQ(room.Get(down, "wallDir"), 1);
    // The mover covers 16 pixels before its position to 15 after. At y 184 it ends at row 199,
    // just clear of Up's top at 200, so going to 186 is stopped; from 185 it already overlaps row
    // 200 and passes. Down needs an upward movement as well, but Left stops the mover even with a
    // movement of 0.
    struct Case {
        const char* what;
        double checkX, checkY, prevX, prevY, moveX, moveY, stops;
    } cases[] = {
        {"onto Up from its face", 200, 186, 200, 184, 0, 2, 1},
        {"onto Up a pixel lower", 200, 186, 200, 185, 0, 1, 0},
        {"up through Up", 200, 216, 200, 218, 0, -2, 0},
        {"rising into Down", 200, 414, 200, 416, 0, -2, 1},
        {"still inside Down", 200, 414, 200, 416, 0, 0, 0},
        {"rising a pixel higher", 200, 414, 200, 415, 0, -1, 0},
        {"into Left from its face", 386, 200, 384, 200, 2, 0, 1},
        {"into Left standing still", 386, 200, 384, 200, 0, 0, 1},
        {"into Left a pixel right", 386, 200, 385, 200, 1, 0, 0},
        {"into Right moving left", 614, 200, 616, 200, -2, 0, 1},
        {"into Right moving right", 614, 200, 616, 200, 2, 0, 0},
        {"into Right a pixel left", 614, 200, 615, 200, -1, 0, 0},
        {"nowhere near", 100, 100, 100, 90, 0, 10, 0},
    };
    for (const Case& c : cases) {
        // The value -1 is neither possible result, so a script that left out unwritten could not
        // pass on the previous case's value.
        room.Set(mover, "out", -1);
        const double r = room.Run(mover, qbl_Script_scOneWayWallCheckCol, {c.checkX, c.checkY, c.prevX, c.prevY, c.moveX, c.moveY});
        EXPECT_EQ(r, c.stops) << c.what;
        EXPECT_EQ(room.Get(mover, "out"), c.stops) << c.what;
    }
}

// The wall test of the unit physics: solids stop every unit, the walls for
// the player stop units that are not blocks, the walls for blocks the blocks.
TEST(SpecialWalls, PlayerOnlyAndBlockOnlyWallsStopTheirKinds) {
    GameRoom room;
    const int32_t unit = room.Place("oControlBlockPushOnly", 32, 32);
    room.Place("oPlayerOnlyWall", 300, 500);  // 300..331 x 500..531
    room.Place("oBlockOnlyWall", 400, 500);
    room.Place("oWallCrate", 516, 516);       // origin 16, 16
    room.Place("oWallInvis", 600, 500, 1, 0.25f);
    room.Start();
    // Setup runs once, ahead of the loop, so the phyIsBlock written for each case is the one the
    // collision test reads.
    room.Run(unit, qbl_Script_scPhySetup);
    // At (316, 516) the unit covers exactly the player-only wall's square. Over the strip, y 480
    // reaches down to row 495 and misses, while y 490 reaches 505 and overlaps rows 500 to 505.
    struct Case {
        double isBlock, x, y, stopped;
    } cases[] = {
        {0, 316, 516, 1}, {1, 316, 516, 0},  // player-only wall
        {0, 416, 516, 0}, {1, 416, 516, 1},  // block-only wall
        {0, 516, 516, 1}, {1, 516, 516, 1},  // crate: a solid wall
        {0, 616, 480, 0}, {1, 616, 490, 1},  // the invisible strip is 8 pixels high (500..507)
        {1, 200, 300, 0},
    };
    for (const Case& c : cases) {
        // One unit plays both kinds: the flag, not the object, decides which walls stop it.
        room.Set(unit, "phyIsBlock", c.isBlock);
        EXPECT_EQ(room.Run(unit, qbl_Script_collision_wall_location, {c.x, c.y}), c.stopped)
            << "block " << c.isBlock << " at " << c.x << "," << c.y;
    }
}

TEST(Aligner, PullsAFallingBlockTowardsItsCentre) {
    // A block 4 px left of the aligner gains 0.4 to the right while falling; its fall speed stays
    // as it was. With doX 0, with no fall or from 6 px away it gains nothing, and a block crossing
    // level at speed 2 is not slowed.
    struct Case {
        const char* what;
        double doX, dxFromAligner, xSpd, ySpd, xSpdAfter, ySpdAfter;
    } cases[] = {
        {"falling, 4 px left", 1, -4, 0, 1, 0.4, 1},
        {"falling, doX 0", 0, -4, 0, 1, 0, 1},
        {"at rest", 1, -4, 0, 0, 0, 0},
        {"6 px away", 1, -6, 0, 1, 0, 1},
        {"moving right across, level", 1, -3, 2, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // A new room for each case keeps speeds and the recorded aligner from carrying over.
        GameRoom room;
        const int32_t aligner = room.Place("oAligner", 300, 300);
        const int32_t block = room.Place("oControlBlockPushOnly", 300 + static_cast<int32_t>(c.dxFromAligner), 300);
        room.Start();
        room.Set(aligner, "doX", c.doX);
        room.Set(block, "xSpd", c.xSpd);
        room.Set(block, "ySpd", c.ySpd);
        room.Run(block, qbl_Script_scAlign);
        // The tolerance is for 0.4, which binary floating point cannot hold exactly.
        EXPECT_NEAR(room.Get(block, "xSpd"), c.xSpdAfter, 1e-9) << c.what;
        EXPECT_NEAR(room.Get(block, "ySpd"), c.ySpdAfter, 1e-9) << c.what;
        // The aligner is recorded even in the cases where it does not pull.
        EXPECT_EQ(room.Get(block, "aligner"), aligner) << c.what;
    }
}

}  // namespace
