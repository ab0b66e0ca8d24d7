// Asset tables filled from the data file: rooms (with the room order), fonts
// (with the character-code table) and the language table. Paths have their
// own table (runner/room/path_table.h).
//
// Invariant: a table's names, records and presence marks have `count`
// entries each; an index below count that is not marked present holds no
// asset (its record is null and its name empty). Records are the entries
// inside the data file (the owning subsystems build their objects from them;
// an asset added at run time has none), and names are owned copies. Indices
// are never reused: the count never shrinks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AssetTable {
public:
    // The common reader: u32 count, count u32 entry offsets (0 = none), each
    // entry starting with the offset of its name.
    void Load(const uint8_t* chunk, const uint8_t* base);
    void Clear();
    // Appends a present asset; returns its index.
    int Add(const std::string& name, const uint8_t* record = nullptr);
    // Makes index (below the count) a present asset.
    void Put(int index, const std::string& name, const uint8_t* record);
    // Leaves the slot without an asset; false when there was none.
    bool Remove(int index);
    int Count() const { return static_cast<int>(m_records.size()); }
    bool Exists(int index) const;
    const char* Name(int index) const;  // "<undefined>" when absent
    int Find(const char* name) const;   // exact and case-sensitive; -1 when none
    const uint8_t* Data(int index) const;

private:
    std::vector<const uint8_t*> m_records;
    std::vector<std::string> m_names;
    std::vector<bool> m_present;
};

AssetTable& Room_Table();
AssetTable& Font_Table();

// Rooms.
void Room_Init();
bool Room_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Room_Count();
bool Room_Exists(int index);
const char* Room_Name(int index);
int Room_Find(const char* name);
const uint8_t* Room_Data(int index);
// Reads the room order from the header; returns the count read (0 when below 1).
int32_t Room_LoadOrder(const uint8_t* header);
const std::vector<int32_t>& Room_Order();
void Room_SetLastInstanceID(int32_t id);
void Room_SetLastTileID(int32_t id);
int32_t Room_LastInstanceID();
int32_t Room_LastTileID();
int Room_First();
int Room_Last();
int Room_Previous(int room);
int Room_Next(int room);
// Added, copied and assigned rooms: Room_Add, Room_Duplicate and Room_Assign
// live with the room templates (runner/room/room.h).

// Fonts.
void Font_Reset();
bool Font_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Font_Count();
bool Font_Exists(int index);
const char* Font_Name(int index);
int Font_Find(const char* name);
const uint8_t* Font_Data(int index);
// The 256 character codes closing the FONT chunk (null before it is read).
const uint8_t* Font_CodeTable();

// The language table: texts point into the data file.
struct LanguageEntry {
    const char* key;
    const char* second;
    std::vector<const char*> texts;
};
struct LanguageTable {
    int32_t entryCount = 0;
    int32_t languageCount = 0;
    int32_t current = -1;
    std::vector<const char*> names;
    std::vector<LanguageEntry> entries;
};
bool Language_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
const LanguageTable& Language_Table();
