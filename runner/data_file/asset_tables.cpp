#include "runner/data_file/asset_tables.h"

#include <cstring>

#include "runner/data_file/game_header.h"

void AssetTable::Load(const uint8_t* chunk, const uint8_t* base) {
    const uint32_t count = DataFile_Word(chunk);
    m_records.assign(count, nullptr);
    m_names.assign(count, std::string());
    m_present.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * i);
        if (off == 0) continue;
        m_records[i] = base + off;
        m_names[i] = DataFile_String(base, DataFile_Word(base + off));
        m_present[i] = true;
    }
}

void AssetTable::Clear() {
    m_records.clear();
    m_names.clear();
    m_present.clear();
}

int AssetTable::Add(const std::string& name, const uint8_t* record) {
    m_records.push_back(record);
    m_names.push_back(name);
    m_present.push_back(true);
    return Count() - 1;
}

void AssetTable::Put(int index, const std::string& name, const uint8_t* record) {
    if (index < 0 || index >= Count()) return;
    m_records[size_t(index)] = record;
    m_names[size_t(index)] = name;
    m_present[size_t(index)] = true;
}

bool AssetTable::Remove(int index) {
    if (!Exists(index)) return false;
    m_records[size_t(index)] = nullptr;
    m_names[size_t(index)].clear();
    m_present[size_t(index)] = false;
    return true;
}

bool AssetTable::Exists(int index) const { return index >= 0 && index < Count() && m_present[size_t(index)]; }

const char* AssetTable::Name(int index) const { return Exists(index) ? m_names[size_t(index)].c_str() : "<undefined>"; }

int AssetTable::Find(const char* name) const {
    for (int i = 0; i < Count(); ++i) {
        if (m_present[size_t(i)] && m_names[size_t(i)] == name) return i;
    }
    return -1;
}

const uint8_t* AssetTable::Data(int index) const {
    return index >= 0 && index < Count() ? m_records[size_t(index)] : nullptr;
}

namespace {

AssetTable g_rooms;
AssetTable g_fonts;
std::vector<int32_t> g_roomOrder;
int32_t g_lastInstanceId = 0;
int32_t g_lastTileId = 0;
const uint8_t* g_fontCodes = nullptr;
LanguageTable g_language;

}  // namespace

AssetTable& Room_Table() { return g_rooms; }
AssetTable& Font_Table() { return g_fonts; }

void Room_Init() {
    g_rooms.Clear();
    g_roomOrder.clear();
}

bool Room_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    g_rooms.Load(chunk, base);
    return true;
}

int Room_Count() { return g_rooms.Count(); }
bool Room_Exists(int index) { return g_rooms.Exists(index); }
const char* Room_Name(int index) { return g_rooms.Name(index); }
int Room_Find(const char* name) { return g_rooms.Find(name); }
const uint8_t* Room_Data(int index) { return g_rooms.Data(index); }

int32_t Room_LoadOrder(const uint8_t* header) {
    const uint32_t at = Header_RoomCountOffset(header[1]);
    const int32_t count = static_cast<int32_t>(DataFile_Word(header + at));
    g_roomOrder.clear();
    for (int32_t i = 0; i < count; ++i) g_roomOrder.push_back(static_cast<int32_t>(DataFile_Word(header + at + 4 + 4 * uint32_t(i))));
    return count < 1 ? 0 : count;
}

const std::vector<int32_t>& Room_Order() { return g_roomOrder; }
void Room_SetLastInstanceID(int32_t id) { g_lastInstanceId = id; }
void Room_SetLastTileID(int32_t id) { g_lastTileId = id; }
int32_t Room_LastInstanceID() { return g_lastInstanceId; }
int32_t Room_LastTileID() { return g_lastTileId; }
int Room_First() { return g_roomOrder.empty() ? -1 : g_roomOrder.front(); }
int Room_Last() { return g_roomOrder.empty() ? -1 : g_roomOrder.back(); }

int Room_Previous(int room) {
    if (g_roomOrder.size() < 2) return -1;
    for (size_t i = 1; i < g_roomOrder.size(); ++i) {
        if (g_roomOrder[i] == room) return g_roomOrder[i - 1];
    }
    return -1;
}

int Room_Next(int room) {
    if (g_roomOrder.size() < 2) return -1;
    for (size_t i = 0; i + 1 < g_roomOrder.size(); ++i) {
        if (g_roomOrder[i] == room) return g_roomOrder[i + 1];
    }
    return -1;
}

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
