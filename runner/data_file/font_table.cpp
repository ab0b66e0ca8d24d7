// Fonts added, replaced and deleted while the game runs, and the font
// library's start. Each added font keeps what it is made from (a font file
// opened at a size, or a sprite with one character a frame) beside the font
// table, at the same index.
#include <memory>
#include <vector>

#include "platform/font/font_library.h"
#include "runner/core/console.h"
#include "runner/core/utf8.h"
#include "runner/data_file/asset_tables.h"
#include "runner/data_file/font_table.h"
#include "runner/sprite/sprite_services.h"

// Records are owned by g_added, so replacing, deleting or clearing an entry is what closes its
// face.
AddedFont::~AddedFont() { FontFace_Close(face); }

namespace {

// May be shorter than the font table. Slots are null for fonts that were not added at run time, so
// readers must test both the length and the pointer.
std::vector<std::unique_ptr<AddedFont>> g_added;

std::string NewFontName(int index) { return "__newfont" + std::to_string(index); }

// A null result means the file could not be opened; Append turns it into -1 and Replace into
// false, both before touching the font table.
std::unique_ptr<AddedFont> FromFile(const char* file, int size, bool bold, bool italic, int first, int last) {
    FontFace* face = FontFace_Open(file, size);
    if (!face) {
        dbg_csol->Output("Unable to load font file %s\n", file ? file : "");
        return nullptr;
    }
    auto f = std::make_unique<AddedFont>();
    f->face = face;
    f->file = file;
    f->size = size;
    f->bold = bold;
    f->italic = italic;
    f->first = first;
    f->last = last;
    return f;
}

std::unique_ptr<AddedFont> FromSprite(int sprite, std::string characters, bool proportional, int separation) {
    auto f = std::make_unique<AddedFont>();
    f->sprite = sprite;
    f->characters = std::move(characters);
    f->proportional = proportional;
    f->separation = separation;
    return f;
}

// The index comes from the table, and g_added grows to reach it. If the table returns 3 while
// g_added is empty, it is resized to 4 and slots 0 to 2 stay null.
int Append(std::unique_ptr<AddedFont> font) {
    if (!font) return -1;
    const int index = Font_Table().Add(NewFontName(Font_Count()));
    if (size_t(index) >= g_added.size()) g_added.resize(size_t(index) + 1);
    g_added[size_t(index)] = std::move(font);
    return index;
}

bool Replace(int index, std::unique_ptr<AddedFont> font) {
    if (index < 0 || index >= Font_Count() || !font) return false;
    // A live font keeps its name when replaced; an empty slot, say index 5, gets "__newfont5".
    const std::string name = Font_Exists(index) ? Font_Name(index) : NewFontName(index);
    Font_Table().Put(index, name, nullptr);
    if (size_t(index) >= g_added.size()) g_added.resize(size_t(index) + 1);
    g_added[size_t(index)] = std::move(font);
    return true;
}

}  // namespace

std::string Font_RangeCharacters(int frames, int first) {
    const uint8_t* table = Font_CodeTable();
    std::string out;
    for (int i = 0; i < frames; ++i) {
        const int at = first + i;
        // Past the 256-entry code table a frame stands for its own code.
        uint16_t code = uint16_t(at);
        // Each table entry is two bytes, low byte first: 0x41 then 0x01 gives code 0x0141.
        if (table && at >= 0 && at < 256) code = uint16_t(table[2 * at] | table[2 * at + 1] << 8);
        // A 16-bit code takes at most three bytes in UTF-8. The text is not terminated here; its
        // length is how far p moved.
        char buf[4];
        char* p = buf;
        UTF8_PutChar(&p, code);
        out.append(buf, size_t(p - buf));
    }
    return out;
}

void Font_Init() {
    const int error = FontLibrary_Init();
    // A failed library start is only logged, and both tables are still emptied, so fonts added
    // before a new load do not survive into it.
    if (error != 0) dbg_csol->Output("Error while initialising FreeType %d\n", error);
    g_added.clear();
    Font_Reset();
}

void Font_FreeAll() {
    // Fonts have no textures of their own in this build: freeing them is the reset.
    Font_Init();
}

// Null for an index out of range, a font that was not added, or a deleted one. The record stays
// owned by g_added and is gone once its font is replaced, deleted or reset; growth of the vector
// moves only the owning pointers.
const AddedFont* Font_Added(int index) {
    return index >= 0 && size_t(index) < g_added.size() ? g_added[size_t(index)].get() : nullptr;
}

int Font_AddFromFile(const char* file, int size, bool bold, bool italic, int first, int last) {
    return Append(FromFile(file, size, bold, italic, first, last));
}

// The character string gets one code per frame, counting up from first, so frame 0 draws the
// character for first.
int Font_AddFromSpriteRange(int sprite, int first, bool proportional, int separation) {
    return Append(FromSprite(sprite, Font_RangeCharacters(Sprite_FrameCount(sprite), first), proportional, separation));
}

int Font_AddFromSprite(int sprite, const char* characters, bool proportional, int separation) {
    return Append(FromSprite(sprite, characters ? characters : "", proportional, separation));
}

// The file is opened before the index is tested; if Replace then refuses, the new record is
// destroyed and its face closed with it.
bool Font_Replace(int index, const char* file, int size, bool bold, bool italic, int first, int last) {
    return Replace(index, FromFile(file, size, bold, italic, first, last));
}

bool Font_ReplaceFromSprite(int index, int sprite, const char* characters, bool proportional, int separation) {
    return Replace(index, FromSprite(sprite, characters ? characters : "", proportional, separation));
}

bool Font_ReplaceFromSpriteRange(int index, int sprite, int first, bool proportional, int separation) {
    return Replace(index,
                   FromSprite(sprite, Font_RangeCharacters(Sprite_FrameCount(sprite), first), proportional, separation));
}

bool Font_Delete(int index) {
    if (!Font_Table().Remove(index)) return false;
    // The slot is emptied, not erased, since erasing would shift later records away from their
    // fonts' indices.
    if (size_t(index) < g_added.size()) g_added[size_t(index)].reset();
    return true;
}
