// Variable names and ids, the builtin-variable registry, the flag table and
// the code-locals list.
#include "runner/core/variables.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "runner/core/crc32.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"

// Turns variable names into numeric ids and back. An id below kVariableSlotBase is read as an
// index into the builtin registry; other ids are kVariableSlotBase plus a slot in a name table.
// With the old layout one growing table serves every scope, while with g_Header.newLayout the
// global, instance and code-local names have tables of their own, which must be sized before names
// are registered in them. Changes to the name tables advance g_namesGeneration, by which the cache
// of instance names and hashes tells that its entries are stale.
uint8_t VariableTargetNotFound = 0;

uint64_t g_namesGeneration = 0;

namespace {

constexpr int kFlagTableSize = 10000;
constexpr const char* kUnknownVariable = "<unknown variable>";

// A record's position is the builtin's id, so the order of registration fixes the ids until
// Variable_BuiltIn_Free empties the registry.
BuiltinVariableRecord g_builtins[kBuiltinVariableMax];
int g_builtinCount = 0;

uint8_t* g_flags = nullptr;
int g_flagCount = 0;

// A memory-manager array of memory-manager copies (entries may be null),
// with an index from each name to its lowest slot, made again at the first
// search after a change (the tables are filled at load, searched while the
// game runs: every property a script object is given asks for its name).
struct NameTable {
    char** names = nullptr;
    int count = 0;
    std::unordered_map<std::string_view, int> index;
    bool indexed = false;

    void Free() {
        for (int i = 0; i < count; ++i) QB_FREE(names[i]);
        QB_FREE(names);
        names = nullptr;
        count = 0;
        index.clear();
        indexed = false;
        ++g_namesGeneration;
    }
    // Drops the names held before, so a table is sized first and filled afterwards; a count of
    // zero or less leaves it empty, and Set then ignores every slot.
    void Resize(int n) {
        Free();
        if (n <= 0) return;
        names = static_cast<char**>(QB_ALLOC(sizeof(char*) * static_cast<size_t>(n), true));
        count = n;
    }
    void Set(int slot, const char* name) {
        if (slot < 0 || slot >= count) return;
        QB_FREE(names[slot]);
        names[slot] = String_Duplicate(name);
        // The index keys view the stored texts, one of which has just been freed, so the whole
        // index is dropped and Find builds it again.
        index.clear();
        indexed = false;
        ++g_namesGeneration;
    }
    int Find(const char* name) {
        if (!indexed) {
            // Walking down lets the lowest slot win: with one name in slots 5 and 2, the entry is
            // first 5 and is then overwritten with 2.
            for (int i = count - 1; i >= 0; --i) {
                if (names[i]) index[std::string_view(names[i])] = i;
            }
            indexed = true;
        }
        const auto it = index.find(std::string_view(name));
        return it == index.end() ? -1 : it->second;
    }
    const char* At(int slot) const { return (slot >= 0 && slot < count && names[slot]) ? names[slot] : nullptr; }
};

// Every name met, in order of first use, with a hash index beside it: the
// index maps each name (viewing the table's own copy) to its slot.
NameTable g_allNames;
int g_allNamesCapacity = 0;
// Variable_AddName appends to g_allNames directly, without marking that table's own index stale,
// so searches for these names go through this map and not through NameTable::Find.
std::unordered_map<std::string_view, int> g_allNamesIndex;
NameTable g_globalNames;    // by global slot
NameTable g_instanceNames;  // by instance slot
std::vector<CodeLocals> g_codeLocals;

}  // namespace

// Builtin-variable registry.

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    // A full registry shows the message and drops the new variable; the ones already there keep
    // their ids.
    if (g_builtinCount >= kBuiltinVariableMax) {
        RunControl_ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariableRecord& r = g_builtins[g_builtinCount++];
    r.name = String_Duplicate(name);
    r.getter = getter;
    r.setter = setter;
    r.canSet = setter ? 1 : 0;
}

// A linear search, so of two builtins with the same name the one registered first is found.
int Variable_BuiltIn_Find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < g_builtinCount; ++i) {
        if (std::strcmp(g_builtins[i].name, name) == 0) return i;
    }
    return -1;
}

const char* Variable_BuiltIn_GetName(int index) {
    if (index < 0 || index >= g_builtinCount) return "<unknown built-in variable>";
    return g_builtins[index].name;
}

int Variable_BuiltIn_Count() { return g_builtinCount; }

const BuiltinVariableRecord* Variable_BuiltIn_Record(int index) {
    return (index >= 0 && index < g_builtinCount) ? &g_builtins[index] : nullptr;
}

// Frees the flag table as well, so flags read as 0 and writes are dropped until Variable_InitFlags
// or Variable_ResizeFlags makes a new one.
void Variable_BuiltIn_Free() {
    for (BuiltinVariableRecord& r : g_builtins) {
        QB_FREE(r.name);
        r = BuiltinVariableRecord{};
    }
    g_builtinCount = 0;
    QB_FREE(g_flags);
    g_flags = nullptr;
    g_flagCount = 0;
}

// Flags.

void Variable_InitFlags() {
    QB_FREE(g_flags);
    g_flags = static_cast<uint8_t*>(QB_ALLOC(kFlagTableSize, true));
    g_flagCount = kFlagTableSize;
}

uint8_t Variable_GetFlag(int32_t id) {
    // The subtraction is done in 64 bits so that a very negative id gives a negative slot, which
    // the range check refuses, rather than overflowing.
    const int64_t slot = int64_t(id) - kVariableSlotBase;
    return (g_flags && slot >= 0 && slot < g_flagCount) ? g_flags[slot] : 0;
}

void Variable_SetFlag(int32_t id, uint8_t flag) {
    const int64_t slot = int64_t(id) - kVariableSlotBase;
    if (g_flags && slot >= 0 && slot < g_flagCount) g_flags[slot] = flag;
}

int Variable_FlagCount() { return g_flagCount; }

// The saved game's flag table replaces the current one.
void Variable_ResizeFlags(int count) {
    QB_FREE(g_flags);
    g_flags = nullptr;
    g_flagCount = 0;
    if (count <= 0) return;
    g_flags = static_cast<uint8_t*>(QB_ALLOC(static_cast<size_t>(count), true));
    g_flagCount = count;
}

// Names and ids.

int32_t Variable_FindName(const char* name) {
    const auto it = g_allNamesIndex.find(name ? name : "");
    return it == g_allNamesIndex.end() ? -1 : kVariableSlotBase + it->second;
}

// Returns the existing id for a known name, so a name takes one slot only; null counts as the
// empty name.
int32_t Variable_AddName(const char* name) {
    if (!name) name = "";
    const int32_t found = Variable_FindName(name);
    if (found >= 0) return found;
    if (g_allNames.count == g_allNamesCapacity) {
        // Room grows 64, 128, 256 and so on. The reallocation moves only the array of pointers, so
        // the texts that the index and earlier callers point at stay where they are.
        g_allNamesCapacity = g_allNamesCapacity ? g_allNamesCapacity * 2 : 64;
        g_allNames.names = static_cast<char**>(
            QB_REALLOC(g_allNames.names, sizeof(char*) * static_cast<size_t>(g_allNamesCapacity)));
    }
    char* copy = String_Duplicate(name);
    g_allNames.names[g_allNames.count] = copy;
    // The key must view the table's copy, not the caller's text, which may not outlive this call.
    g_allNamesIndex.emplace(std::string_view(copy), g_allNames.count);
    ++g_namesGeneration;
    return kVariableSlotBase + g_allNames.count++;
}

// Builtins take precedence; a name that is not one is added if new, so this lookup can grow the
// table.
int32_t Variable_GetIdByName(const char* name) {
    const int builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Variable_AddName(name);
}

int Variable_NameCount() { return g_allNames.count; }

void Variable_InitNameTables(int globalCount, int instanceCount) {
    g_globalNames.Resize(globalCount);
    g_instanceNames.Resize(instanceCount);
}

// A builtin gives its registry index, or -1 when unknown. Every other scope gives
// kVariableSlotBase + slot, but only global and instance names are stored here.
int32_t Variable_RegisterName(const char* name, int32_t scope, int32_t slot) {
    if (!name) name = "";
    switch (scope) {
        case VARIABLE_SCOPE_BUILTIN: return Variable_BuiltIn_Find(name);
        case VARIABLE_SCOPE_GLOBAL: g_globalNames.Set(slot, name); break;
        case VARIABLE_SCOPE_INSTANCE: g_instanceNames.Set(slot, name); break;
        default: break;
    }
    return kVariableSlotBase + slot;
}

int Variable_FindInstanceSlot(const char* name) { return name ? g_instanceNames.Find(name) : -1; }
int Variable_FindGlobalSlot(const char* name) { return name ? g_globalNames.Find(name) : -1; }

// Never returns null: whatever can't be resolved gives the unknown-variable text. The old layout
// ignores both codeName and scope. The text belongs to the table it came from and lasts only until
// that entry is replaced or freed.
const char* Variable_SlotName(const char* codeName, int32_t scope, int32_t id) {
    const int64_t slot = int64_t(id) - kVariableSlotBase;
    if (slot < 0) return kUnknownVariable;
    const int s = slot > INT32_MAX ? -1 : static_cast<int>(slot);
    const char* name = nullptr;
    if (!g_Header.newLayout) {
        name = g_allNames.At(s);
    } else if (scope == VARIABLE_SCOPE_GLOBAL) {
        name = g_globalNames.At(s);
    } else if (scope == VARIABLE_SCOPE_LOCAL || scope == -12) {
        for (const CodeLocals& c : g_codeLocals) {
            if (codeName && c.codeName == codeName) {
                if (s < static_cast<int>(c.names.size())) name = c.names[static_cast<size_t>(s)].c_str();
                // The first entry for this code decides, even when the slot lies beyond its names.
                break;
            }
        }
    } else if (scope == VARIABLE_SCOPE_INSTANCE || scope == -9 || scope == -11 || scope > kVariableSlotBase) {
        name = g_instanceNames.At(s);
    }
    return name ? name : kUnknownVariable;
}

namespace {
const NameTable& ScopeTable(int32_t scope) {
    if (!g_Header.newLayout) return g_allNames;
    return scope == VARIABLE_SCOPE_GLOBAL ? g_globalNames : g_instanceNames;
}
}  // namespace

int Variable_ScopeNameCount(int32_t scope) {
    return g_Header.newLayout ? ScopeTable(scope).count : Variable_NameCount();
}

const char* Variable_ScopeNameAt(int32_t scope, int slot) { return ScopeTable(scope).At(slot); }

const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id) {
    if (id < kVariableSlotBase) return Variable_BuiltIn_GetName(id);
    return Variable_SlotName(codeName, scope, id);
}

namespace {

// The instance names asked for by id, with their hashes, and the state of
// the tables they were read from.
struct KnownName {
    // A value the counter does not reach in practice, so entries made by growing the vector but
    // not learnt yet fail the comparison.
    uint64_t generation = ~uint64_t(0);
    bool newLayout = false;
    const char* text = nullptr;
    uint32_t hash = 0;
};
std::vector<KnownName> g_knownNames;

__attribute__((noinline)) const char* LearnInstanceSlotName(int32_t id, uint32_t* hash) {
    const int64_t slot = int64_t(id) - kVariableSlotBase;
    // Ids outside the table are answered without being cached, so a stray large id can't grow the
    // vector; one below kVariableSlotBase gets a builtin's name.
    if (slot < 0 || slot >= Variable_ScopeNameCount(VARIABLE_SCOPE_INSTANCE)) {
        const char* text = Variable_GetName(nullptr, VARIABLE_SCOPE_INSTANCE, id);
        if (!text) text = kUnknownVariable;
        *hash = CRC32_String(text);
        return text;
    }
    if (size_t(slot) >= g_knownNames.size()) g_knownNames.resize(size_t(slot) + 1);
    KnownName& k = g_knownNames[size_t(slot)];
    k.text = Variable_SlotName(nullptr, VARIABLE_SCOPE_INSTANCE, id);
    k.hash = CRC32_String(k.text);
    // Storing the generation keeps the borrowed text pointer usable: freeing or replacing a
    // table's name advances the counter, and the entry is then learnt again before its text is
    // read.
    k.generation = g_namesGeneration;
    k.newLayout = g_Header.newLayout;
    *hash = k.hash;
    return k.text;
}

}  // namespace

const char* Variable_InstanceSlotName(int32_t id, uint32_t* hash) {
    // As unsigned, an id below the base wraps to a huge slot (one below gives 2^64 - 1), so the
    // single size check refuses it too.
    const uint64_t slot = uint64_t(int64_t(id) - kVariableSlotBase);
    if (slot < g_knownNames.size()) {
        const KnownName& k = g_knownNames[slot];
        // The layout is compared separately because it selects the table, and changing it does not
        // by itself advance the generation.
        if (k.generation == g_namesGeneration && k.newLayout == g_Header.newLayout) {
            *hash = k.hash;
            return k.text;
        }
    }
    return LearnInstanceSlotName(id, hash);
}

void Variable_ResetNames() {
    ++g_namesGeneration;
    // Cleared before the names are freed, since its keys view their texts. Builtins and flags are
    // left alone, and cached instance names go stale through the generation.
    g_allNamesIndex.clear();
    g_allNames.Free();
    g_allNamesCapacity = 0;
    g_globalNames.Free();
    g_instanceNames.Free();
    g_codeLocals.clear();
}

// Replacing the list ends the life of local names that Variable_SlotName returned earlier. The
// generation need not change, as the cache holds no local names.
void Variable_SetCodeLocals(std::vector<CodeLocals> locals) { g_codeLocals = std::move(locals); }

const std::vector<CodeLocals>& Variable_CodeLocals() { return g_codeLocals; }
