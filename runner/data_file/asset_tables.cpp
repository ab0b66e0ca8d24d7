#include "runner/data_file/asset_tables.h"

#include <cstring>

#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"

namespace {

AssetTable g_fonts;
AssetTable g_paths;
const uint8_t* g_fontCodes = nullptr;
LanguageTable g_language;

}  // namespace

AssetTable& Font_Table() { return g_fonts; }
AssetTable& Path_Table() { return g_paths; }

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

void Path_FreeAll() { g_paths.Clear(); }

bool Path_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    g_paths.Load(chunk, base);
    return true;
}

int Path_Count() { return g_paths.Count(); }
bool Path_Exists(int index) { return g_paths.Exists(index); }
const char* Path_Name(int index) { return g_paths.Name(index); }
int Path_Find(const char* name) { return g_paths.Find(name); }
const uint8_t* Path_Data(int index) { return g_paths.Data(index); }

namespace {

std::string NewPathName(int index) { return "__newpath" + std::to_string(index); }

}  // namespace

int Path_Add() { return g_paths.Add(NewPathName(Path_Count())); }

bool Path_Remove(int index) { return g_paths.Remove(index); }

int Path_Duplicate(int index) {
    if (!Path_Exists(index)) return -1;
    return g_paths.Add(NewPathName(Path_Count()), Path_Data(index));
}

bool Path_Assign(int target, int source) {
    if (!Path_Exists(source) || target < 0 || target >= Path_Count()) return false;
    if (target == source) {
        Error_ReportScript("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    g_paths.Put(target, Path_Exists(target) ? Path_Name(target) : NewPathName(target), Path_Data(source));
    return true;
}

void Path_Forget() { g_paths.Clear(); }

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
