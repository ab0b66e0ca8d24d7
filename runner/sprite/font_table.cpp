// The font table: the FONT chunk's fonts and the fonts added, replaced and
// deleted while the game runs, and the font library's start.
#include "runner/sprite/font_table.h"

#include <string>

#include "platform/font/font_library.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/game_options.h"
#include "runner/core/utf8.h"
#include "runner/sprite/font.h"
#include "runner/sprite/record_table.h"
#include "runner/sprite/sprite_table.h"

namespace {

constexpr const char* kNewFontPrefix = "__newfont";

RecordTable<CFontQB> g_fonts;
// Points into the loaded chunk instead of copying it, so the chunk must stay in memory for as long
// as Font_RangeCharacters may read the codes.
const uint8_t* g_codes = nullptr;

int Append(CFontQB* font) { return g_fonts.Append(font, kNewFontPrefix); }

// Callers check that index lies within the table before coming here. The result is always true, so
// they can return it directly.
bool Replace(int index, CFontQB* font) {
    // A present font keeps its name; an empty slot takes a new one.
    const std::string name = g_fonts.Exists(index) ? g_fonts.RawName(index) : kNewFontPrefix + std::to_string(index);
    // The name is a copy of its own, so it stays valid while Store overwrites the slot it was read
    // from. Replacing empty slot 3 names the new font __newfont3.
    g_fonts.Store(index, font, name.c_str());
    return true;
}

CFontQB* FromFile(const char* file, int size, bool bold, bool italic, int first, int last) {
    auto* f = new CFontQB;
    f->InitFromFile(file, size, bold, italic, first, last);
    return f;
}

CFontQB* FromSprite(int sprite, const std::string& characters, bool proportional, int separation) {
    auto* f = new CFontQB;
    f->InitFromSprite(sprite, characters.c_str(), proportional, separation);
    return f;
}

}  // namespace

// Also the second half of Font_FreeAll. A library error does not stop the reset: the table is
// emptied whatever FontLibrary_Init returned.
void Font_Init() {
    const int error = FontLibrary_Init();
    if (error != 0) dbg_csol->Output("Error while initialising FreeType %d\n", error);
    g_fonts.FreeAll();
    // Dropped together with the fonts, so until the next Font_Load the range functions use plain
    // codes and do not read the old chunk.
    g_codes = nullptr;
}

bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    const uint32_t count = DataFile_Word(chunk);
    g_fonts.Resize(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets follow the count word, so entry 2 is read at byte 4 + 4 * 2 = 12 of the chunk.
        // The value counts from base, not from chunk.
        const uint32_t at = DataFile_Word(chunk + 4 + 4 * i);
        // The index is still used up, so later fonts keep the positions the data file gave them.
        if (at == 0) continue;
        auto* f = new CFontQB;
        f->InitEmpty();
        f->LoadFromChunk(base + at, base, g_Header.bytecodeVersion);
        // A record's first word is the offset, again from base, of the font's name.
        g_fonts.Store(int(i), f, DataFile_String(base, DataFile_Word(base + at)));
    }
    // 256 codes of two bytes make 512, counted back from the chunk's end, so size must be the
    // exact chunk length.
    g_codes = chunk + size - 512;
    return true;
}

int Font_Count() { return g_fonts.Count(); }
bool Font_Exists(int index) { return g_fonts.Exists(index); }
const char* Font_Name(int index) { return g_fonts.Name(index); }
int Font_Find(const char* name) { return g_fonts.Find(name); }
CFontQB* Font_Data(int index) { return g_fonts.Data(index); }
const uint8_t* Font_CodeTable() { return g_codes; }

void Font_InitTextures() {
    for (int i = 0; i < g_fonts.Count(); ++i) {
        // Deleted or absent fonts leave null slots below the count, so each one is tested.
        if (CFontQB* f = g_fonts.Data(i)) f->InitTexture();
    }
}

void Font_FreeTextures() {
    for (int i = 0; i < g_fonts.Count(); ++i) {
        if (CFontQB* f = g_fonts.Data(i)) f->FreeTexture();
    }
}

void Font_FreeAll() {
    // Must come first: once Font_Init has emptied the table, the loop would find no fonts whose
    // textures to free.
    Font_FreeTextures();
    Font_Init();
}

std::string Font_RangeCharacters(int frames, int first) {
    const uint8_t* table = Font_CodeTable();
    std::string out;
    for (int i = 0; i < frames; ++i) {
        const int64_t at = int64_t{first} + i;  // a first near the top of the range must not wrap
        // Past the 256-entry code table a frame stands for its own code.
        uint16_t code = uint16_t(at);
        // Codes are stored low byte first: the bytes 0xAC 0x20 give 0x20AC.
        if (table && at >= 0 && at < 256) code = uint16_t(table[2 * at] | table[2 * at + 1] << 8);
        // Four bytes are enough, as a 16-bit code takes at most three in UTF-8.
        char buf[4];
        char* p = buf;
        UTF8_PutChar(&p, code);
        out.append(buf, size_t(p - buf));
    }
    return out;
}

int Font_AddFromFile(const char* file, int size, bool bold, bool italic, int first, int last) {
    return Append(FromFile(file, size, bold, italic, first, last));
}

int Font_AddFromSpriteRange(int sprite, int first, bool proportional, int separation) {
    // The sprite's frame count sets how many characters are generated, one a frame; a count of
    // zero gives an empty string.
    return Append(FromSprite(sprite, Font_RangeCharacters(Sprite_FrameCount(sprite), first), proportional, separation));
}

int Font_AddFromSprite(int sprite, const char* characters, bool proportional, int separation) {
    return Append(FromSprite(sprite, characters ? characters : "", proportional, separation));
}

bool Font_Replace(int index, const char* file, int size, bool bold, bool italic, int first, int last) {
    // Tested before the new font is built, so a refused call allocates nothing. An empty slot
    // within the range is accepted.
    if (index < 0 || index >= Font_Count()) return false;
    return Replace(index, FromFile(file, size, bold, italic, first, last));
}

bool Font_ReplaceFromSprite(int index, int sprite, const char* characters, bool proportional, int separation) {
    if (index < 0 || index >= Font_Count()) return false;
    return Replace(index, FromSprite(sprite, characters ? characters : "", proportional, separation));
}

bool Font_ReplaceFromSpriteRange(int index, int sprite, int first, bool proportional, int separation) {
    if (index < 0 || index >= Font_Count()) return false;
    return Replace(index, FromSprite(sprite, Font_RangeCharacters(Sprite_FrameCount(sprite), first), proportional, separation));
}

bool Font_Delete(int index) {
    if (!Font_Exists(index)) return false;
    g_fonts.Dispose(index);
    return true;
}
