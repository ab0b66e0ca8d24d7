// The game test harness: a room of plomwick's own objects written with our
// writer (tools/game_room.h), bound to plomwick's compiled entries.
//
//   GameRoom room;
//   const int32_t wall = room.Place("oWall", 64, 64);  // before Start
//   room.Start();                                      // load, preset inControl, showNodes, roomDesign; start
//   room.Frames(2);
//   EXPECT_EQ(room.Get(wall, "image_index"), 1);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/game_descriptor.h"
#include "tools/game_room.h"

namespace game_test {

class GameRoom : public qbw::GameRoom {
public:
    GameRoom() : qbw::GameRoom(Game_FillDescriptor) {}
    int32_t Place(const std::string& object, int32_t x, int32_t y, float scaleX = 1, float scaleY = 1) {
        const int32_t id = qbw::GameRoom::Place(object, x, y, scaleX, scaleY);
        EXPECT_GT(id, 0) << object;
        return id;
    }
    void Start() {
        std::string error;
        ASSERT_TRUE(qbw::GameRoom::Start(&error)) << error;
    }
};

}  // namespace game_test
