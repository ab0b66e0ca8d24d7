// A play room as the game enters one: the globals the game's set-up leaves
// (no wand, no door, the spawn point, the music's voices and gains, the save
// names), a floor of oWall cells with tops at y 128, and the room's own
// oController placed first, so its create runs before every other placed
// instance's.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/library/load_save.h"
#include "runner/room/room_table.h"

namespace game_test {

constexpr int kFloorTop = 128;

// A room of the loaded data file by name; -1 when there is none.
inline int RoomIndex(const char* name) {
    for (int r = 0; r < Room_Count(); ++r) {
        if (std::strcmp(Room_Name(r), name) == 0) return r;
    }
    return -1;
}

inline void PresetSetUpGlobals(GameRoom& room, double spawnX, double spawnY) {
    room.Preset("spawnX", spawnX);
    room.Preset("spawnY", spawnY);
    for (const char* zero : {"didDoor", "hasWand", "hasRedKey", "hasBlueKey", "hasGreenKey", "hasSkull", "hasBook",
                             "hasWateringCan", "bunnyCount", "secretCount", "didIntro", "debugMode", "showNodes"}) {
        room.Preset(zero, 0);
    }
    for (const char* track : {"Piano", "Main", "Shrine", "Grass", "Library", "Well1", "Well2", "Well3"}) {
        room.Preset(std::string("track") + track, -1);
        room.Preset(std::string("track") + track + "GAIN", 0);
    }
    room.BeforeFirstRoom([] {
        qbl::SetGlobalText(qbl::v::saveName, "save.sav");
        qbl::SetGlobalText(qbl::v::bufferName, "checkpoint");
    });
}

// The game folder (beside the program) and the save area that file names
// resolve in while a test runs, entered as the working folder as a player
// starts the game from its folder (a working folder inside the game folder,
// as the test's own is, would read bare names there); the run's own folders
// and the test's working folder come back afterwards.
class GameFolders {
public:
    GameFolders(const std::string& game, const std::string& save)
        : m_old(LoadSave_FolderHooks()), m_oldCwd(std::filesystem::current_path()) {
        s_game = game + "/";
        s_save = save + "/";
        std::filesystem::current_path(game);
        Install();
    }
    ~GameFolders() {
        LoadSave_FolderHooks() = m_old;
        std::filesystem::current_path(m_oldCwd);
    }
    // Again after the harness's first start, which installs the run's own.
    void Install() { LoadSave_FolderHooks() = {Game, Save, Game}; }

private:
    static const std::string& Game() { return s_game; }
    static const std::string& Save() { return s_save; }
    static inline std::string s_game, s_save;
    LoadSaveFolderHooks m_old;
    std::filesystem::path m_oldCwd;
};

struct PlayRoom {
    explicit PlayRoom(double spawnX = 100, double spawnY = kFloorTop, const std::string& name = "rmTest") {
        room.Name(name);
        PresetSetUpGlobals(room, spawnX, spawnY);
        controller = room.Place("oController", 0, 0);
        for (int x = 0; x < 640; x += 32) room.Place("oWall", x, kFloorTop);
    }
    // The first instance of an object, or noone.
    double First(const char* object) {
        return CallByName(room, controller, "instance_find", {double(GameRoom::ObjectIndex(object)), 0});
    }
    double Count(const char* object) {
        return CallByName(room, controller, "instance_number", {double(GameRoom::ObjectIndex(object))});
    }
    GameRoom room;
    int32_t controller = -1;
};

}  // namespace game_test
