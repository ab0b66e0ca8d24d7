/*
 * Keeps the game's scripts in a table indexed as in the data file, with their names in a second
 * list of the same length. Script_Load empties the table and refills it from the chunk, and the
 * lookups check the index and the slot before they touch a script. The table owns its scripts, so
 * pointers from Script_Data are invalid after Script_FreeAll or another load.
 */
#include "runner/data_file/script_table.h"

#include "runner/data_file/game_header.h"

namespace {

// Owns its scripts: whatever a run leaves loaded is deleted at exit.
struct ScriptList : std::vector<CScript*> {
    ~ScriptList() {
        for (CScript* s : *this) delete s;
    }
};
ScriptList g_scripts;
std::vector<std::string> g_names;

}  // namespace

CScript::~CScript() = default;

// An entry is two words: the name's offset from base, then the code index.
bool CScript::LoadFromChunk(const uint8_t* entry, const uint8_t* base) {
    m_name = DataFile_String(base, DataFile_Word(entry));
    m_code = nullptr;
    m_codeIndex = static_cast<int32_t>(DataFile_Word(entry + 4));
    return true;
}

bool Script_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    // The old scripts must be deleted first, because assign would overwrite their pointers and
    // leak them.
    Script_FreeAll();
    const uint32_t count = DataFile_Word(chunk);
    g_scripts.assign(count, nullptr);
    g_names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * i);
        // An offset of 0 leaves a null slot, so later scripts keep their indices.
        if (off == 0) continue;
        CScript* s = new CScript(nullptr);
        s->LoadFromChunk(base + off, base);
        g_scripts[i] = s;
        g_names[i] = s->GetName();
    }
    return true;
}

int Script_Count() { return static_cast<int>(g_scripts.size()); }
bool Script_Exists(int index) { return index >= 0 && index < Script_Count() && g_scripts[size_t(index)]; }
const char* Script_Name(int index) { return Script_Exists(index) ? g_names[size_t(index)].c_str() : "<undefined>"; }
CScript* Script_Data(int index) { return Script_Exists(index) ? g_scripts[size_t(index)] : nullptr; }

// Searches from the end, so among equal names the highest index wins. The null test keeps an empty
// name from matching an empty slot.
int Script_Find(const char* name) {
    for (int i = Script_Count() - 1; i >= 0; --i) {
        if (g_scripts[size_t(i)] && g_names[size_t(i)] == name) return i;
    }
    return -1;
}

void Script_FreeAll() {
    for (CScript* s : g_scripts) delete s;
    // Clearing the list also keeps its destructor from deleting the same scripts again.
    g_scripts.clear();
    g_names.clear();
}

void Script_FreeTable() { Script_FreeAll(); }
