#include "game/game_descriptor.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/qbl.h"
#include "runner/core/stack_trace.h"

// The data file built into the program's writable image (generated at build time).
extern unsigned char g_EmbeddedDataFile[];
extern const unsigned long g_EmbeddedDataFile_size;

namespace {

// The entries' names in code-index order, as the generator numbers them from
// the game's asset description: scripts, object events, creation codes.
const char* const kEntryNames[] = {
#include "game/entry_names.inc"
};
constexpr int kEntryCount = static_cast<int>(sizeof kEntryNames / sizeof kEntryNames[0]);

const CompiledEntry kWritten[] = {
#define QBL_SCRIPT_ENTRY(name) {"qbl_Script_" #name, nullptr, qbl_Script_##name},
#define QBL_EVENT_ENTRY(object, event) {"qbl_Object_" #object "_" #event, qbl_Object_##object##_##event, nullptr},
#define QBL_ROOM_CODE_ENTRY(room, n) {"qbl_RoomCC_" #room "_" #n "_Create", qbl_RoomCC_##room##_##n##_Create, nullptr},
#include "game/entries.def"
#undef QBL_SCRIPT_ENTRY
#undef QBL_EVENT_ENTRY
#undef QBL_ROOM_CODE_ENTRY
};

CompiledVariableRef* g_variables[] = {
#define QBL_VARIABLE(name) &qbl::v::name,
#include "game/names/variables.def"
#undef QBL_VARIABLE
    nullptr};
CompiledFunctionRef* g_functions[] = {
#define QBL_FUNCTION(name) &qbl::f::name,
#include "game/names/functions.def"
#undef QBL_FUNCTION
    nullptr};
CompiledAssetRef* g_assets[] = {
#define QBL_ASSET(name) &qbl::name,
#include "game/names/assets.def"
#undef QBL_ASSET
    nullptr};

// Entry i: the written entry of that name, or none.
const std::vector<CompiledEntry>& Entries() {
    static const std::vector<CompiledEntry> entries = [] {
        std::unordered_map<std::string_view, const CompiledEntry*> written;
        for (const CompiledEntry& e : kWritten) written.emplace(e.name, &e);
        std::vector<CompiledEntry> table;
        for (const char* name : kEntryNames) {
            const auto it = written.find(name);
            table.push_back(it == written.end() ? CompiledEntry{name, nullptr, nullptr}
                                                : CompiledEntry{name, it->second->event, it->second->script});
        }
        return table;
    }();
    return entries;
}

}  // namespace

void Game_FillDescriptor(CompiledGameDescriptor* descriptor) {
    const int variableCount = static_cast<int>(sizeof g_variables / sizeof g_variables[0]) - 1;
    descriptor->dataFile = g_EmbeddedDataFile;
    descriptor->dataFileSize = g_EmbeddedDataFile_size;
    // Every named variable may take a slot of its own (builtins take none).
    descriptor->globalSlots = variableCount;
    descriptor->instanceSlots = variableCount;
    descriptor->entryCount = kEntryCount;
    descriptor->variables = g_variables;
    descriptor->functions = g_functions;
    descriptor->entries = Entries().data();
    descriptor->assets = g_assets;
    descriptor->stackTraceHead = &g_StackTraceHead;
}

int Game_WrittenEntryCount() { return static_cast<int>(sizeof kWritten / sizeof kWritten[0]); }
const CompiledEntry* Game_WrittenEntries() { return kWritten; }
