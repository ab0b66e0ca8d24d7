// Asset tables filled from the data file: the language table. The room and
// path tables are the room layer's (runner/room/room_table.h, path_table.h),
// the font table the sprite layer's (runner/sprite/font_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/asset_table.h"


// The language table: texts point into the data file.
struct LanguageEntry {
    const char* key;
    const char* second;
    std::vector<const char*> texts;
};
struct LanguageTable {
    int32_t entryCount = 0;
    int32_t languageCount = 0;
    int32_t current = -1;
    std::vector<const char*> names;
    std::vector<LanguageEntry> entries;
};
bool Language_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
const LanguageTable& Language_Table();
