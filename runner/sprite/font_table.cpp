// The font table: the FONT chunk's fonts and the fonts added, replaced and
// deleted while the game runs, and the font library's start.
#include "runner/sprite/font_table.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/font/font_library.h"
#include "runner/core/console.h"
#include "runner/core/game_options.h"
#include "runner/core/utf8.h"
#include "runner/data_file/sprite_table.h"
#include "runner/sprite/font.h"

namespace {

std::vector<std::unique_ptr<CFontQB>> g_fonts;
std::vector<std::string> g_names;
const uint8_t* g_codes = nullptr;

uint32_t Word(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

std::string NewFontName(int index) { return "__newfont" + std::to_string(index); }

int Append(std::unique_ptr<CFontQB> font) {
    const int index = Font_Count();
    g_fonts.push_back(std::move(font));
    g_names.push_back(NewFontName(index));
    return index;
}

bool Replace(int index, std::unique_ptr<CFontQB> font) {
    if (index < 0 || index >= Font_Count()) return false;
    if (!Font_Exists(index)) g_names[size_t(index)] = NewFontName(index);
    g_fonts[size_t(index)] = std::move(font);
    return true;
}

std::unique_ptr<CFontQB> FromFile(const char* file, int size, bool bold, bool italic, int first, int last) {
    auto f = std::make_unique<CFontQB>();
    f->InitFromFile(file, size, bold, italic, first, last);
    return f;
}

std::unique_ptr<CFontQB> FromSprite(int sprite, const std::string& characters, bool proportional, int separation) {
    auto f = std::make_unique<CFontQB>();
    f->InitFromSprite(sprite, characters.c_str(), proportional, separation);
    return f;
}

}  // namespace

void Font_Init() {
    const int error = FontLibrary_Init();
    if (error != 0) dbg_csol->Output("Error while initialising FreeType %d\n", error);
    g_fonts.clear();
    g_names.clear();
    g_codes = nullptr;
}

bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    const uint32_t count = Word(chunk);
    g_fonts.clear();
    g_names.clear();
    g_fonts.resize(count);
    g_names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Word(chunk + 4 + 4 * i);
        if (at == 0) continue;
        auto f = std::make_unique<CFontQB>();
        f->InitEmpty();
        f->LoadFromChunk(base + at, base, g_Header.bytecodeVersion);
        const uint32_t name = Word(base + at);
        g_names[i] = name ? reinterpret_cast<const char*>(base + name) : "";
        g_fonts[i] = std::move(f);
    }
    g_codes = chunk + size - 512;
    return true;
}

int Font_Count() { return int(g_fonts.size()); }
bool Font_Exists(int index) { return index >= 0 && index < Font_Count() && g_fonts[size_t(index)]; }
const char* Font_Name(int index) { return Font_Exists(index) ? g_names[size_t(index)].c_str() : "<undefined>"; }

int Font_Find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < Font_Count(); ++i) {
        if (g_fonts[size_t(i)] && g_names[size_t(i)] == name) return i;
    }
    return -1;
}

CFontQB* Font_Data(int index) { return Font_Exists(index) ? g_fonts[size_t(index)].get() : nullptr; }
const uint8_t* Font_CodeTable() { return g_codes; }

void Font_InitTextures() {
    for (auto& f : g_fonts) {
        if (f) f->InitTexture();
    }
}

void Font_FreeTextures() {
    for (auto& f : g_fonts) {
        if (f) f->FreeTexture();
    }
}

void Font_FreeAll() {
    Font_FreeTextures();
    Font_Init();
}

std::string Font_RangeCharacters(int frames, int first) {
    const uint8_t* table = Font_CodeTable();
    std::string out;
    for (int i = 0; i < frames; ++i) {
        const int at = first + i;
        // Past the 256-entry code table a frame stands for its own code.
        uint16_t code = uint16_t(at);
        if (table && at >= 0 && at < 256) code = uint16_t(table[2 * at] | table[2 * at + 1] << 8);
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
    return Append(FromSprite(sprite, Font_RangeCharacters(Sprite_FrameCount(sprite), first), proportional, separation));
}

int Font_AddFromSprite(int sprite, const char* characters, bool proportional, int separation) {
    return Append(FromSprite(sprite, characters ? characters : "", proportional, separation));
}

bool Font_Replace(int index, const char* file, int size, bool bold, bool italic, int first, int last) {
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
    g_fonts[size_t(index)].reset();
    g_names[size_t(index)].clear();
    return true;
}
