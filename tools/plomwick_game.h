// Turns the game's asset description into the data file's contents: every
// table at its described index, the compiled entries numbered scripts first,
// then object events (objects in index order), then room creation codes (rooms
// in order, records in order), generated art packed on two pages, fonts drawn
// with FreeType and placeholder sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/game_data.h"
#include "tools/game_description.h"

namespace qbw {

struct BuildOptions {
    std::string fontFolder = "/usr/share/fonts/truetype/dejavu";
    std::string shaderFolder;  // <name>.vsh / <name>.fsh; empty or missing: a plain pass-through
};

struct BuiltGame {
    GameData data;
    // The files of audio groups 1 and up ("audiogroup<n>.dat"), by group; empty for a group with no sound.
    std::vector<std::vector<uint8_t>> groupFiles;
};

bool BuildGame(const GameDescription& desc, const BuildOptions& options, BuiltGame* out, std::string* error);

// Event key "Step_1" -> type and number; false when the key is not one.
bool ParseEventKey(const std::string& key, int32_t* type, int32_t* number, std::string* typeName);

}  // namespace qbw
