// Fonts made while the game runs: from a font file, or from a sprite whose
// frames are the characters. Each takes the next index of the font table and
// the name "__newfont<index>"; the replacers put the new font at an index
// below the count (false beyond it, or when the font cannot be made).
#pragma once

#include <string>

struct FontFace;

// What an added font is made from; fonts of the data file have none.
struct AddedFont {
    AddedFont() = default;
    AddedFont(const AddedFont&) = delete;
    AddedFont& operator=(const AddedFont&) = delete;
    ~AddedFont();

    FontFace* face = nullptr;  // a font file's face, owned
    std::string file;
    int size = 0;
    bool bold = false, italic = false;
    int first = 0, last = 0;
    int sprite = -1;
    std::string characters;  // UTF-8, one character a frame of the sprite
    bool proportional = false;
    int separation = 0;
};

// Starts the font library (a failure is logged as "Error while initialising
// FreeType %d\n"), then empties the font table. Font_FreeAll does the same.
void Font_Init();
void Font_FreeAll();
const AddedFont* Font_Added(int index);

// -1 when the file cannot be opened as a font.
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
