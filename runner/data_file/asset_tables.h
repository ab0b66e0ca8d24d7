// Asset tables filled from the data file: fonts (with the character-code
// table), paths and the language table. The room table is the room layer's
// (runner/room/room_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/asset_table.h"

AssetTable& Font_Table();
AssetTable& Path_Table();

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

// Paths.
void Path_FreeAll();
bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Path_Count();
bool Path_Exists(int index);
const char* Path_Name(int index);
int Path_Find(const char* name);
const uint8_t* Path_Data(int index);
// Paths made while the game runs take the next index and "__newpath<index>".
// A path's geometry is its record; an added path has none until the path
// builtins give it points.
int Path_Add();
bool Path_Remove(int index);     // false unless the path exists
int Path_Duplicate(int index);   // -1 unless the path exists
// False unless the source exists and the target index is below the count;
// a path assigned to itself is reported "ERROR: Can not assign a path to itself!".
bool Path_Assign(int target, int source);
// Empties the table without freeing (the state at start-up).
void Path_Forget();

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
