// The game test harness: one small room, written with our writer from the
// game's own asset description (its objects, sprites and scripts, so the code
// indices are the game's), loaded in process and bound to plomwick's compiled
// entries. The globals the scripts read before anything sets them are preset;
// frames run headless on a clock that jumps ahead; instance variables are
// read back by name.
//
//   GameRoom room;
//   room.Place("oWall", 0, 64);                  // before Start: placed instances, ids from 100001
//   room.Start();                                // load, preset the globals, start the room
//   room.Frames(2);
//   EXPECT_EQ(room.Get(100001, "image_index"), 15);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/compiled_game.h"
#include "runner/core/value.h"
#include "tools/game_data.h"

class CInstance;

namespace game_test {

class GameRoom {
public:
    GameRoom();
    ~GameRoom();
    GameRoom(const GameRoom&) = delete;
    GameRoom& operator=(const GameRoom&) = delete;

    // A placed instance; its id (100001 on, in placing order).
    int32_t Place(const std::string& object, int32_t x, int32_t y, float scaleX = 1, float scaleY = 1);
    // Globals preset before the room starts (inControl noone, showNodes 0 and roomDesign 0 unless given).
    void Preset(const std::string& global, double value);
    void Unset(const std::string& global);
    // Writes and loads the file, presets the globals and starts the room.
    void Start();
    void Frames(int n);

    CInstance* Instance(int32_t id) const;
    double Get(int32_t id, const std::string& variable) const;
    void Set(int32_t id, const std::string& variable, double value) const;
    bool IsSet(int32_t id, const std::string& variable) const;
    double Global(const std::string& variable) const;
    // Runs a compiled script on the instance (self and other), with real arguments.
    double Run(int32_t id, CompiledScriptFn script, std::vector<double> args = {}) const;
    int ObjectIndex(const std::string& object) const;
    int SpriteIndex(const std::string& sprite) const;

    bool started = false;

private:
    qbw::Room m_room;
    std::vector<std::pair<std::string, double>> m_globals;
    std::vector<uint8_t> m_bytes;
};

}  // namespace game_test
