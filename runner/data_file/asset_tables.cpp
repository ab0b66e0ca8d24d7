#include "runner/data_file/asset_tables.h"

#include <cstring>

#include "runner/core/data_file_words.h"

namespace {

AssetTable g_fonts;
const uint8_t* g_fontCodes = nullptr;
LanguageTable g_language;

}  // namespace

AssetTable& Font_Table() { return g_fonts; }

void Font_Reset() {
    g_fonts.Clear();
    g_fontCodes = nullptr;
}

bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    g_fonts.Load(chunk, base);
    g_fontCodes = chunk + size - 512;
    return true;
}

int Font_Count() { return g_fonts.Count(); }
bool Font_Exists(int index) { return g_fonts.Exists(index); }
const char* Font_Name(int index) { return g_fonts.Name(index); }
int Font_Find(const char* name) { return g_fonts.Find(name); }
const uint8_t* Font_CodeTable() { return g_fontCodes; }
const uint8_t* Font_Data(int index) { return g_fonts.Data(index); }

bool Language_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    g_language = LanguageTable();
    const int32_t entries = static_cast<int32_t>(DataFile_Word(chunk + 4));
    const int32_t languages = static_cast<int32_t>(DataFile_Word(chunk + 8));
    if (entries < 1 || languages < 1) return true;
    g_language.entryCount = entries;
    g_language.languageCount = languages;
    const uint8_t* w = chunk + 12;
    auto text = [&]() {
        const char* t = DataFile_String(base, DataFile_Word(w));
        w += 4;
        return t;
    };
    for (int32_t i = 0; i < languages; ++i) g_language.names.push_back(text());
    for (int32_t e = 0; e < entries; ++e) {
        LanguageEntry entry;
        entry.key = text();
        entry.second = text();
        for (int32_t i = 0; i < languages; ++i) entry.texts.push_back(text());
        g_language.entries.push_back(entry);
    }
    g_language.current = 0;
    return true;
}

const LanguageTable& Language_Table() { return g_language; }
