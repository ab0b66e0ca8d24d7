// One small room of the game, for tests and benchmarks: written with our
// writer from the game's own asset description (its objects, sprites and
// scripts, so every code index is the game's own), loaded in process and
// bound to a compiled game's entries; the globals the scripts read before
// anything sets them are preset, and frames run on a clock that jumps ahead.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runner/core/compiled_game.h"
#include "tools/game_data.h"

class CInstance;

namespace qbw {

class GameRoom {
public:
    explicit GameRoom(CompiledGameFillFn fill);
    ~GameRoom();
    GameRoom(const GameRoom&) = delete;
    GameRoom& operator=(const GameRoom&) = delete;

    // The test room's name (a game room's name gives it that room's place in the room sets; "rmTest" unless set).
    void Name(const std::string& name) { m_room.name = name; }
    // Loads this data file as it stands in place of the written test room (placed instances and names are not used).
    void UseDataFile(const std::string& path) { m_dataFile = path; }
    // The test room's speed in steps per second (60 unless set).
    void Speed(int steps) { m_room.speed = steps; }
    // A placed instance; its id (100001 on, in placing order); -1 for an unknown object.
    int32_t Place(const std::string& object, int32_t x, int32_t y, float scaleX = 1, float scaleY = 1);
    // Globals set before the room starts (inControl noone, showNodes, roomDesign, audioNodes and hasWand 0 unless changed).
    void Preset(const std::string& global, double value);
    void Unset(const std::string& global);
    // An empty room after the test room (and after those added before), for room changes.
    void AddRoom(const std::string& name);
    // A placed instance of added room n (1 for the first added); ids 100001 + 10000 n on, in placing order.
    int32_t PlaceIn(size_t room, const std::string& object, int32_t x, int32_t y);
    // Runs once the file is loaded, before the first room starts (its create events run).
    void BeforeFirstRoom(std::function<void()> step) { m_beforeFirstRoom = std::move(step); }
    // The instance R-tree of the option chunk (off in the game's own file), for measuring.
    void UseSpatialIndex() { m_spatialIndex = true; }
    // The sprite drawn with another of the generator's arts in this room's file
    // ("pattern": opaque all over), for tests of what hangs on a frame's pixels.
    void SpriteArt(const std::string& sprite, const std::string& art) { m_spriteArt[sprite] = art; }
    // Writes and loads the file, presets the globals and starts the room; false with the reason.
    bool Start(std::string* error);
    void Frames(int n);

    CInstance* Instance(int32_t id) const;
    // Variables by name, through the bound ids: builtins through their getters and setters.
    double Get(int32_t id, const std::string& variable) const;
    void Set(int32_t id, const std::string& variable, double value) const;
    bool IsSet(int32_t id, const std::string& variable) const;
    double Global(const std::string& variable) const;
    void SetGlobal(const std::string& variable, double value) const;
    // Runs a compiled script on the instance (as self and other) with real arguments.
    double Run(int32_t id, CompiledScriptFn script, std::vector<double> args = {}) const;
    static int ObjectIndex(const std::string& object);
    static int SpriteIndex(const std::string& sprite);
    static int SoundIndex(const std::string& sound);

private:
    int32_t VariableId(const std::string& name) const;

    CompiledGameFillFn m_fill;
    Room m_room;
    std::vector<Room> m_laterRooms;
    std::function<void()> m_beforeFirstRoom;
    std::vector<std::pair<std::string, double>> m_globals;
    std::vector<uint8_t> m_bytes;
    std::string m_dataFile;
    bool m_started = false;
    bool m_spatialIndex = false;
    std::map<std::string, std::string> m_spriteArt;
    mutable std::unordered_map<std::string, int32_t> m_variableIds;
};

}  // namespace qbw
