// Asset tables filled from the data file: fonts (with the character-code
// table) and the language table. The room table is the room layer's
// (runner/room/room_table.h), and so is the path table (runner/room/path_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/asset_table.h"

AssetTable& Font_Table();

// Fonts.
void Font_Reset();
bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Font_Count();
bool Font_Exists(int index);
const char* Font_Name(int index);
int Font_Find(const char* name);
const uint8_t* Font_Data(int index);
// The 256 character codes closing the FONT chunk (null before it is read).
const uint8_t* Font_CodeTable();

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
