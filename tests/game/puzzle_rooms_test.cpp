// The game's own rooms that hold floor buttons, lock blocks, timer and
// lock-on triggers, wall eyes and metal plates, entered directly from the
// set-up room and run for a while: their links, written by the rooms'
// creation codes or left to themselves, and links to triggers of other kinds
// (elevator buttons, laser catchers) read without a runtime error.
#include <filesystem>
#include <string>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"

namespace {

using game_test::GameRoom;
using game_test::LiveInstancesOf;
using game_test::RoomIndex;

class PuzzleRooms : public game_test::GameAudioTest {};

TEST_F(PuzzleRooms, RunWithTheirTriggersLinked) {
    for (const char* name : {"rmMainShaft", "rmSecondRoom", "rmSewerExt", "rmSewerBonus", "rmGrassLand3B",
                             "rmLibraryBonus", "rmLibrary2B"}) {
        qbtest::TempDir save;
        game_test::GameFolders folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path());
        GameRoom room(Game_FillDescriptor);
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([&folders] { folders.Install(); });
        Start(room, false);
        const int index = RoomIndex(name);
        ASSERT_GE(index, 0) << name;
        SwitchRoom(index);
        room.Frames(120);
        ASSERT_EQ(std::string(Room_Name(Room_CurrentIndex())), name);
        for (CInstance* lock : LiveInstancesOf("oTriggerLockBlock")) {
            const double g = room.Get(lock->id, "lockGradient");
            EXPECT_TRUE(g == 0 || g == 1) << name << " " << lock->id << " settles: " << g;
            const bool open = g == 0;
            EXPECT_EQ(room.Get(lock->id, "mask_index"), GameRoom::SpriteIndex(open ? "sMaskNone" : "sMaskBlock"));
            const bool engaged = (room.Get(lock->id, "startActive") == 1) != (room.Get(lock->id, "active") == 1);
            EXPECT_EQ(open, engaged) << name << " " << lock->id;
        }
        for (const char* object : {"oWallEyeRed", "oWallEyeBlue", "oWallEyeGreen", "oWallEyeOrange"}) {
            for (CInstance* eye : LiveInstancesOf(object)) {
                EXPECT_EQ(room.Get(eye->id, "image_index"), room.Get(eye->id, "active") == 1 ? 5 : 0) << name << " " << eye->id;
            }
        }
    }
}

}  // namespace
