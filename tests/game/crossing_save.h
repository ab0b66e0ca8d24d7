// The save the route leaves as a crossing starts (tools/game_route.h): the
// pickups and counts taken before it, its arrival as the spawn, and its
// room's own section, as the game writes them.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_data_fixture.h"
#include "tools/game_route.h"

namespace game_test {

// The save's keys of the pickups, in the pickups' order.
inline const char* const kSaveKeys[qbw::kItemCount] = {"hasWand", "hasRedKey",      "hasGreen", "hasBlueKey",
                                                "hasSkull", "hasWateringCan", "hasBook"};

inline std::string SaveLine(const std::string& key, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "=\"%f\"\r\n", value);
    return key + text;
}

// A room's index in the game's room order, as a save names it (the data file
// keeps the description's order), known before the file is loaded.
inline int SavedRoomIndex(const char* name) {
    const std::vector<qbw::RoomDesc>& rooms = game_test::Description().rooms;
    for (size_t r = 0; r < rooms.size(); ++r) {
        if (rooms[r].name == name) return static_cast<int>(r);
    }
    return -1;
}

// The save the route leaves as the crossing starts.
inline std::string SaveAtStart(const qbw::Crossing& c, const qbw::Progress& p) {
    std::string save = "[Misc]\r\n" + SaveLine("saveExists", 1) + SaveLine("didIntro", 1) + "[Player]\r\n";
    save += SaveLine("spawnRoom", SavedRoomIndex(c.room)) + SaveLine("spawnX", c.x) + SaveLine("spawnY", c.y);
    for (int i = 0; i < qbw::kItemCount; ++i) save += SaveLine(kSaveKeys[i], p.items[i]);
    save += SaveLine("bunnyCount", p.bunnies) + SaveLine("secretCount", p.secrets);
    std::istringstream pairs(qbw::SavedAt(c));
    std::string pair;
    bool section = false;
    while (pairs >> pair) {
        const size_t eq = pair.find('=');
        if (!section) save += std::string("[") + c.room + "]\r\n";
        section = true;
        save += SaveLine(pair.substr(0, eq), std::stod(pair.substr(eq + 1)));
    }
    return save;
}

}  // namespace game_test
