// The game's own data file run from its first room as "-playback FILE"
// plays a recording, audio off, with a save area of the test's own (holding
// the given save file, when there is one) and the build's folder as the game
// folder: frame 1 is the set-up's step, frames 2 to 231 the splash screen's.
#pragma once

#include <filesystem>
#include <string>

#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "runner/audio/audio_system.h"
#include "runner/library/ini_builtins.h"
#include "support/test_support.h"

namespace game_test {

struct GameFromTheStart {
    explicit GameFromTheStart(const std::string& recording, const std::string& saveFile = "")
        : folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()), playback(recording) {
        if (!saveFile.empty()) qbtest::WriteFile(save.file("save.sav"), saveFile);
        Audio_SetEnabled(false);
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([this] { folders.Install(); });
        room.Start();
    }
    ~GameFromTheStart() {
        Ini_CloseOpen();
        Audio_SetEnabled(true);
    }
    qbtest::TempDir save;
    GameFolders folders;
    FilePlayback playback;
    GameRoom room{Game_FillDescriptor};
};

}  // namespace game_test
