// The map of beaten rooms from a save.sav in the save area: the values read
// per room name, the tiles drawn (draw_sprite recorded while the map draws)
// and the map freed at room end.
#include <filesystem>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "support/test_support.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

// The draw_sprite calls (sprite, frame, x, y) a recorder noted.
using Draws = std::vector<std::vector<double>>;
Draws DrawnSprites(const game_test::BuiltinRecorder& r) {
    Draws out;
    for (const game_test::BuiltinCall& c : r.Of("draw_sprite")) out.push_back(c.args);
    return out;
}

// The map's room at index 0, then rmWandRoom (1) and rmFirstRoom (2); the
// first index without a room is 3. oMap placed as the game places it.
struct MapRoom {
    explicit MapRoom(const std::string& saveFile) {
        qbtest::WriteFile(save.file("save.sav"), saveFile);
        room.Name("rmGrassShrine");
        room.AddRoom("rmWandRoom");
        room.AddRoom("rmFirstRoom");
        map = room.Place("oMap", 448, 456);
        room.BeforeFirstRoom([this] {
            qbl::SetGlobalText(qbl::v::saveName, "save.sav");
            folders.Install();
        });
        room.Start();
    }
    double Beat(double roomIndex) { return room.Run(map, qbl_Script_room_beat, {roomIndex}); }
    qbtest::TempDir save;
    game_test::GameFolders folders{save.path(), save.path()};
    GameRoom room;
    int32_t map = -1;
};

double MapSprite() { return GameRoom::SpriteIndex("sMap"); }
double TileSprite() { return GameRoom::SpriteIndex("sMapRooms"); }

TEST(Map, OneBeatenRoomDrawsTheMapAndItsTile) {
    MapRoom m("[rmWandRoom]\nroomBEAT=1\n");
    EXPECT_EQ(m.Beat(1), 1);
    EXPECT_EQ(m.Beat(2), 0) << "no section: the default 0";
    game_test::BuiltinRecorder recorder{"draw_sprite"};
    m.room.Run(m.map, qbl_Script_scMapDraw);
    const Draws expected = {{MapSprite(), 0, 448, 456}, {TileSprite(), 1, 448 + 50, 456 + 99}};
    EXPECT_EQ(DrawnSprites(recorder), expected);
}

// A tile is drawn for a value above 0.5 only.
TEST(Map, ATileNeedsAValueAboveOneHalf) {
    MapRoom m("[rmWandRoom]\nroomBEAT=0.5\n[rmFirstRoom]\nroomBEAT=0.51\n");
    game_test::BuiltinRecorder recorder{"draw_sprite"};
    m.room.Run(m.map, qbl_Script_scMapDraw);
    const Draws expected = {{MapSprite(), 0, 448, 456}, {TileSprite(), 0, 448 + 46, 456 + 87}};
    EXPECT_EQ(DrawnSprites(recorder), expected);
}

// Past the last room every index is "<undefined>", whose value is the one
// read for the first index without a room.
TEST(Map, IndicesWithoutARoomShareTheUndefinedName) {
    {
        MapRoom m("[rmWandRoom]\nroomBEAT=1\n");
        EXPECT_EQ(m.Beat(3), 0);
        EXPECT_EQ(m.Beat(200), 0);
    }
    MapRoom m("[<undefined>]\nroomBEAT=1\n");
    EXPECT_EQ(m.Beat(200), 1);
    EXPECT_EQ(m.Beat(0), 0);
}

TEST(Map, NoSaveFileDrawsTheMapAlone) {
    MapRoom m("");
    std::filesystem::remove(m.save.file("save.sav"));
    CallByName(m.room, m.map, "ds_map_destroy", {m.room.Get(m.map, "roomUnlocked")});
    m.room.Run(m.map, qbl_Script_scMapSetup);
    game_test::BuiltinRecorder recorder{"draw_sprite"};
    m.room.Run(m.map, qbl_Script_scMapDraw);
    const Draws expected = {{MapSprite(), 0, 448, 456}};
    EXPECT_EQ(DrawnSprites(recorder), expected);
}

TEST(Map, RoomEndDestroysTheMap) {
    MapRoom m("[rmWandRoom]\nroomBEAT=1\n");
    const double map = m.room.Get(m.map, "roomUnlocked");  // ds_exists(map, ds_type_map)
    EXPECT_EQ(CallByName(m.room, m.map, "ds_exists", {map, 1}), 1);
    CallByName(m.room, m.map, "room_goto_next", {});
    m.room.Frames(1);
    EXPECT_EQ(CallByName(m.room, -1, "ds_exists", {map, 1}), 0);
}

}  // namespace
