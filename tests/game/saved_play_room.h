// A play room (play_room.h) started with a save area of its own (save_area.h)
// and the play room's spawn point, for tests of what the player meets there:
// the player is made at (100, 128) in the first frame's begin step.
#pragma once

#include <cstdint>

#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/save_area.h"

namespace game_test {

struct SavedPlayRoom {
    // Instances placed by `place` after the controller and the floor.
    template <class Place>
    explicit SavedPlayRoom(Place place) {
        p.room.Preset("inputMethod", 0);
        place(p.room);
        p.room.Start();
        saves.Use(p.room);
        p.room.SetGlobal("spawnX", 100);  // the play room's spawn, not the set-up's
        p.room.SetGlobal("spawnY", kFloorTop);
    }
    int32_t Player() { return static_cast<int32_t>(p.room.Global("plyrObject")); }
    int32_t Camera() { return static_cast<int32_t>(p.First("oCamera")); }
    bool Exists(int32_t id) { return CallByName(p.room, p.controller, "instance_exists", {double(id)}) > 0.5; }

    PlayRoom p;
    SaveArea saves;
};

}  // namespace game_test
