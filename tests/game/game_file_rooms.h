// The game's own data file with the set-up room run (audio off unless a
// fixture asks for it), the game folder the build's and a save area of the
// test's own; the rooms are then entered directly.
#pragma once

#include <filesystem>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"

namespace game_test {

class GameFileRooms : public GameAudioTest {
protected:
    GameFileRooms() : folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()) {}
    void SetUp() override {
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] { folders.Install(); });
        Start(room, audio);
    }
    void Enter(const char* name) {
        const int index = RoomIndex(name);
        ASSERT_GE(index, 0) << name;
        SwitchRoom(index);
        ASSERT_EQ(Room_CurrentIndex(), index);
    }
    CInstance* At(int32_t id) {
        CInstance* inst = room.Instance(id);
        EXPECT_NE(inst, nullptr) << id;
        return inst;
    }

    bool audio = false;
    qbtest::TempDir save;
    GameFolders folders;
    GameRoom room{Game_FillDescriptor};
};

}  // namespace game_test
