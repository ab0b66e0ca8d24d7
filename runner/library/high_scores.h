// The high-score table: ten {name, score} entries kept from the highest score
// down, saved between runs as "hiscore.dat" in the save area.
//
// Invariant: there are always exactly ten entries, in non-increasing score
// order (a score added equal to one present goes below it); no entry's name
// is null (a name missing from the file reads as ""). The dirty flag is set
// only by Score_Add and cleared by reading or writing the file.
//
// "hiscore.dat", little-endian: "HISC", u32 total file length; then ten
// entries of u32 name length n, n name bytes, 0xF0 padding to a multiple of
// 4, i32 score.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kScoreEntries = 10;
// A longer name length in the file ends the reading as damage.
constexpr uint32_t kScoreNameMax = 256;

// Start-up: ten entries of the default name and 0 (the dirty flag untouched).
void Score_Reset();
// highscore_clear: the same as Score_Reset.
void Score_Clear();
// highscore_add: inserts above the first lower score; nothing when all ten
// are at least as high. Sets the dirty flag when it inserted.
void Score_Add(const char* name, int32_t score);
// highscore_value and highscore_name: place 1 to 10 (0 and "" outside).
int32_t Score_GetValue(int place);
const char* Score_GetName(int place);
// Place 1 to 10 (ignored outside): a null name becomes ""; dirty untouched.
void Score_SetEntry(int place, const char* name, int32_t score);
// highscore_set_strings: the name later clears give (start: "<nobody>").
void Score_SetDefaultName(const char* name);
bool Score_Dirty();
// Shows nothing on this platform.
void Score_Show();

// "hiscore.dat" through the save area: loaded once at start-up; saved at
// shut-down only when dirty. The file is replaced whole (a temporary file
// renamed over it), so a failed write leaves the old table.
void Score_Load();
void Score_Save();
// The file format on a path already mapped.
bool Score_WriteFile(const std::string& path);
void Score_ReadFile(const std::string& path);
// The file's bytes for the table, and the reading of such bytes.
std::vector<unsigned char> Score_Encode();
void Score_Decode(const unsigned char* data, size_t size);
