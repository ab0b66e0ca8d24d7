/*
 * Keeps the scripts and their names in two lists that share one index, the script's place in the
 * chunk. Script_Load fills both, and each script's Compile then either points it at a compiled
 * entry or builds a CCode from the code chunk. Lookups by index go through Script_Exists, so a bad
 * index or an empty place gives a null or a placeholder name.
 */
#include "runner/object/script_table.h"

#include <cstdio>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"

namespace {

// Owns its scripts: whatever a run leaves loaded is deleted at exit.
struct ScriptList : std::vector<CScript*> {
    ~ScriptList() {
        // Script_FreeAll empties the list after deleting, so nothing is deleted twice here.
        for (CScript* s : *this) delete s;
    }
};
ScriptList g_scripts;
std::vector<std::string> g_names;

}  // namespace

// The script owns its CCode, but m_entry points into the shared compiled table and is left alone.
CScript::~CScript() { delete m_code; }

// The code index is stored unchecked; Compile tests its range.
bool CScript::LoadFromChunk(const uint8_t* entry, const uint8_t* base) {
    m_name = DataFile_String(base, DataFile_Word(entry));
    delete m_code;
    m_code = nullptr;
    m_codeIndex = static_cast<int32_t>(DataFile_Word(entry + 4));
    return true;
}

bool CScript::Compile() {
    // Compiled entries take precedence over bytecode. With 10 entries, index 10 leaves m_entry
    // null and still succeeds.
    if (const CompiledEntry* entries = Code_CompiledEntries()) {
        // A code index without a compiled script is reported when it is called.
        m_entry = m_codeIndex >= 0 && m_codeIndex < Code_CompiledEntryCount() ? &entries[m_codeIndex] : nullptr;
        return true;
    }
    // A game neither compiled in nor carrying bytecode has nothing to run
    // its scripts with.
    if (!Code_LoadedChunks().present) {
        ErrorReport_SetLastError("the data file has no code chunk");
        return false;
    }
    // The negative test comes first, and the cast then compares unsigned values: a count of 40
    // admits 0 to 39.
    if (m_codeIndex < 0 || uint32_t(m_codeIndex) >= Code_LoadedChunks().count) {
        char text[128];
        std::snprintf(text, sizeof text, "code index %d is not in the code chunk (%u entries)", static_cast<int>(m_codeIndex),
                      static_cast<unsigned>(Code_LoadedChunks().count));
        ErrorReport_SetLastError(text);
        return false;
    }
    delete m_code;
    m_code = new CCode(m_codeIndex, 0);
    return true;
}

bool Script_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    Script_FreeAll();
    const uint32_t count = DataFile_Word(chunk);
    g_scripts.assign(count, nullptr);
    g_names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * i);
        // The place stays null with an empty name, so later scripts keep their indices.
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

const CompiledEntry* Script_CompiledEntry(int index) {
    const CScript* script = Script_Data(index);
    if (!script) return nullptr;
    // An entry already held by the script wins; otherwise its code index is looked up in the
    // table.
    if (const CompiledEntry* e = script->GetEntry()) return e;
    const int code = script->GetCodeIndex();
    const CompiledEntry* entries = Code_CompiledEntries();
    return (entries && code >= 0 && code < Code_CompiledEntryCount()) ? &entries[code] : nullptr;
}

int Script_Find(const char* name) {
    // Searching from the end makes the highest index win: a name at 2 and 7 gives 7. The name must
    // not be null.
    for (int i = Script_Count() - 1; i >= 0; --i) {
        if (g_scripts[size_t(i)] && g_names[size_t(i)] == name) return i;
    }
    return -1;
}

void Script_FreeAll() {
    for (CScript* s : g_scripts) delete s;
    g_scripts.clear();
    g_names.clear();
}

void Script_FreeTable() { Script_FreeAll(); }

// Scripts carry no source text here.
std::string CScript::GetText() const { return std::string(); }
