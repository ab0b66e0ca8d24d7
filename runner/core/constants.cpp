/*
 * Keeps two parallel arrays, names and values, that grow by one entry per constant and are
 * searched from the end. Builtins and user names both go through Code_Constant_AddReal, which
 * wraps the number for Code_Constant_Add, where the arrays grow. User names wait in a separate
 * list and enter the table when Code_Constant_Prepare runs. Lookups return pointers into the value
 * array, so a later add may leave them dangling.
 */
#include "runner/core/constants.h"

#include <cstring>
#include <strings.h>

#include "runner/core/constants_builtin.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"

namespace {

char** g_names = nullptr;
RValue* g_values = nullptr;
int g_count = 0;
std::vector<std::string>& UserNames() {
    static std::vector<std::string> names;
    return names;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The cast gives the same answer whether plain char is signed or not: 0xC3 reads as -61 and counts
// as trimmed.
bool IsTrimmed(char c) { return static_cast<signed char>(c) <= 0x20; }

void AddAll(const BuiltinConstant* table, int count) {
    for (int i = 0; i < count; ++i) Code_Constant_AddReal(table[i].name, table[i].value);
}

}  // namespace

void Code_Constant_Add(const char* name, const RValue* value) {
    const size_t n = static_cast<size_t>(g_count) + 1;
    // Growing may move the arrays before value is read, so value must not point into this table.
    MemoryManager::ReallocPtr(g_names, n * sizeof(char*), "Code_Constant", 73);
    MemoryManager::ReallocPtr(g_values, n * sizeof(RValue), "Code_Constant", 74);
    g_names[g_count] = String_Duplicate(name);
    RValue* slot = &g_values[g_count];
    slot->kind = VALUE_UNDEFINED;  // nothing to release before the assignment
    slot->flags = 0;
    slot->v64 = 0;
    RValue_Assign(slot, value);
    // Counted last, once both the name and the value are in place.
    ++g_count;
}

void Code_Constant_AddReal(const char* name, double value) {
    RValue v;
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.val = value;
    Code_Constant_Add(name, &v);
}

RValue* Code_Constant_Find(const char* name) {
    if (!name) return nullptr;
    for (int i = g_count - 1; i >= 0; --i) {
        if (g_names[i] && strcasecmp(g_names[i], name) == 0) return &g_values[i];
    }
    return nullptr;
}

RValue* Code_Constant_FindExact(const char* name) {
    if (!name) return nullptr;
    for (int i = g_count - 1; i >= 0; --i) {
        if (g_names[i] && std::strcmp(g_names[i], name) == 0) return &g_values[i];
    }
    return nullptr;
}

bool Code_Constant_IsValidName(const char* text) {
    if (!text || !*text) return false;
    if (!IsLetter(text[0]) && text[0] != '_') return false;
    for (const char* p = text + 1; *p; ++p) {
        if (!IsLetter(*p) && !IsDigit(*p) && *p != '_') return false;
    }
    return true;
}

// The old string is freed first, so variable must hold null or a memory-manager block, and text
// must not point into that block.
void String_TrimDuplicate(char** variable, const char* text) {
    MemoryManager::Free(*variable);
    *variable = nullptr;
    if (!text) return;
    const char* start = text;
    const char* end = text + std::strlen(text);
    while (start < end && IsTrimmed(*start)) ++start;
    while (end > start && IsTrimmed(end[-1])) --end;
    // For "  ab " this is 2 and the copy takes 3 bytes; a text of blanks alone gives 0 and stores
    // an empty string, not null.
    const size_t n = static_cast<size_t>(end - start);
    char* copy = static_cast<char*>(QB_ALLOC(n + 1, false));
    std::memcpy(copy, start, n);
    copy[n] = '\0';
    *variable = copy;
}

// A null name stays null after trimming, fails the validity test and is shown as an empty name in
// the message.
bool Code_Constant_PrepareOne(const char* name) {
    char* trimmed = nullptr;
    String_TrimDuplicate(&trimmed, name);
    const bool valid = Code_Constant_IsValidName(trimmed);
    if (valid) {
        Code_Constant_AddReal(trimmed, 0.0);
    } else {
        const std::string text = std::string("Constant name ") + (trimmed ? trimmed : "") + "  is not valid.";
        RunControl_ShowMessage(text.c_str());
    }
    // The table keeps its own duplicate of the name, so the trimmed copy is freed on both paths.
    MemoryManager::Free(trimmed);
    return valid;
}

bool Code_Constant_Prepare() {
    // Names defined before an invalid one stay in the table.
    for (const std::string& name : UserNames()) {
        if (!Code_Constant_PrepareOne(name.c_str())) return false;
    }
    return true;
}

void Code_Constant_SetUserNames(std::vector<std::string> names) { UserNames() = std::move(names); }

void Code_Constant_Free() {
    // Each name and value is released before the arrays that hold them. Resetting the pointers and
    // the count lets the next add start from an empty table; the list of user names is kept.
    for (int i = 0; i < g_count; ++i) {
        MemoryManager::Free(g_names[i]);
        RValue_Free(&g_values[i]);
    }
    MemoryManager::Free(g_names);
    MemoryManager::Free(g_values);
    g_names = nullptr;
    g_values = nullptr;
    g_count = 0;
}

void Code_Constant_RegisterBuiltins() {
    AddAll(kBuiltinConstantsBeforeExternal, kBuiltinConstantsBeforeExternalCount);
    // Leaving this group out moves the index of every later constant down by the group's count.
    if (!g_Launch.noExternalBuiltins) AddAll(kBuiltinConstantsExternal, kBuiltinConstantsExternalCount);
    AddAll(kBuiltinConstantsAfterExternal, kBuiltinConstantsAfterExternalCount);
}

int Code_Constant_Count() { return g_count; }
const char* Code_Constant_Name(int index) { return (index >= 0 && index < g_count) ? g_names[index] : nullptr; }
RValue* Code_Constant_Value(int index) { return (index >= 0 && index < g_count) ? &g_values[index] : nullptr; }
