/*
 * Reads the language chunk into one process-wide table whose strings stay pointers into the data
 * file, so they hold only while that file stays mapped.
 */
#include "runner/data_file/asset_tables.h"

#include <cstring>

#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"

namespace {

LanguageTable g_language;

}  // namespace


bool Language_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    g_language = LanguageTable();
    const int32_t entries = static_cast<int32_t>(DataFile_Word(chunk + 4));
    const int32_t languages = static_cast<int32_t>(DataFile_Word(chunk + 8));
    // A chunk without entries or languages still loads: the table keeps zero counts and current
    // stays -1.
    if (entries < 1 || languages < 1) return true;
    g_language.entryCount = entries;
    g_language.languageCount = languages;
    const uint8_t* w = chunk + 12;
    // The order of calls is the file's layout. With 2 languages an entry takes four words, 16
    // bytes: key, second and two texts.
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
