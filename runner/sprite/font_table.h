// The font table: every font by index with its name, from the FONT chunk of
// the data file and added while the game runs (from a font file, or from a
// sprite whose frames are the characters). An added font takes the next
// index and the name "__newfont<index>"; the replacers put a new font at an
// index below the count (false beyond it).
//
// Invariant: fonts and names have `count` entries each; a slot holds a font
// exactly when its record is not null, and an empty slot has no name.
// Indices are never reused: the count never shrinks but at Font_Init.
#pragma once

#include <cstdint>
#include <string>

class CFontQB;

// Starts the font library (a failure is logged as "Error while initialising
// FreeType %d\n"), then deletes every font and empties the table. It runs
// before the FONT chunk is read.
void Font_Init();
// The FONT chunk, which the data-file check has proved: u32 count, count
// record offsets (0: no font), the records, and 256 u16 character codes last.
bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Font_Count();
bool Font_Exists(int index);
const char* Font_Name(int index);  // "<undefined>" when absent
int Font_Find(const char* name);   // exact and case-sensitive; -1 when none
CFontQB* Font_Data(int index);     // null when absent
// The 256 character codes closing the FONT chunk (null before it is read).
const uint8_t* Font_CodeTable();

// Every font's texture made (when the device exists), or freed; Font_FreeAll
// frees the textures and then empties the table as Font_Init does.
void Font_InitTextures();
void Font_FreeTextures();
void Font_FreeAll();

// A font that cannot be made from its file is added all the same, empty: it
// draws nothing and measures 0.
int Font_AddFromFile(const char* file, int size, bool bold, bool italic, int first, int last);
// Frame i is the character of entry first + i of the FONT chunk's code table.
int Font_AddFromSpriteRange(int sprite, int first, bool proportional, int separation);
int Font_AddFromSprite(int sprite, const char* characters, bool proportional, int separation);
bool Font_Replace(int index, const char* file, int size, bool bold, bool italic, int first, int last);
bool Font_ReplaceFromSprite(int index, int sprite, const char* characters, bool proportional, int separation);
bool Font_ReplaceFromSpriteRange(int index, int sprite, int first, bool proportional, int separation);
// False unless the font exists; its slot then holds no font.
bool Font_Delete(int index);

// The characters of a font made from frames frames starting at code-table entry first.
std::string Font_RangeCharacters(int frames, int first);
