/*
 * Keeps a fixed, ordered table of scores in memory and turns it into the bytes of a small file and
 * back. Score_Encode serves both ways of writing and Score_Decode both ways of reading.
 * Score_Reset should run before a load, because decoding leaves the entries it does not reach as
 * they were. Score_Save writes only after Score_Add has changed the table since the last read or
 * write.
 */
#include "runner/library/high_scores.h"

#include <cstring>

#include "platform/os/safe_file.h"
#include "runner/core/memory_manager.h"
#include "runner/library/load_save.h"

namespace {

struct Entry {
    std::string name;
    int32_t score = 0;
};

Entry g_entries[kScoreEntries];
bool g_dirty = false;
std::string g_defaultName = "<nobody>";
const char* const kFileName = "hiscore.dat";

void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
uint32_t GetU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The outer modulo turns 4 into 0: a length of 5 needs 3 bytes, a length of 8 none.
size_t Padding(size_t n) { return (4 - n % 4) % 4; }

}  // namespace

void Score_Reset() {
    for (Entry& e : g_entries) e = {g_defaultName, 0};
}
void Score_Clear() { Score_Reset(); }

void Score_Add(const char* name, int32_t score) {
    // Equal scores are passed over, so with 50, 40, 40, 10 a new 40 lands at index 3 and the 10
    // moves down.
    int place = 0;
    while (place < kScoreEntries && g_entries[place].score >= score) ++place;
    if (place == kScoreEntries) return;
    // Runs from the bottom up so that no entry is overwritten before it has moved; the last one
    // drops out.
    for (int i = kScoreEntries - 1; i > place; --i) g_entries[i] = std::move(g_entries[i - 1]);
    g_entries[place] = {name ? name : "", score};
    g_dirty = true;
}

int32_t Score_GetValue(int place) { return place >= 1 && place <= kScoreEntries ? g_entries[place - 1].score : 0; }
const char* Score_GetName(int place) {
    return place >= 1 && place <= kScoreEntries ? g_entries[place - 1].name.c_str() : "";
}
void Score_SetEntry(int place, const char* name, int32_t score) {
    if (place < 1 || place > kScoreEntries) return;
    // The order is not checked, so the caller must keep scores descending for Score_Add to find
    // the right place.
    g_entries[place - 1] = {name ? name : "", score};
}
void Score_SetDefaultName(const char* name) { g_defaultName = name ? name : ""; }
bool Score_Dirty() { return g_dirty; }
void Score_Show() {}

std::vector<unsigned char> Score_Encode() {
    std::vector<unsigned char> out{'H', 'I', 'S', 'C'};
    PutU32(out, 0);
    for (const Entry& e : g_entries) {
        PutU32(out, uint32_t(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), Padding(e.name.size()), 0xF0);
        PutU32(out, uint32_t(e.score));
    }
    const uint32_t total = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = static_cast<unsigned char>(total >> (8 * i));
    return out;
}

void Score_Decode(const unsigned char* data, size_t size) {
    g_dirty = false;
    if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0) return;
    // Only a length field larger than the file makes it foreign; the entries
    // are read from the file's bytes, whatever the field says short of that.
    if (GetU32(data + 4) > size) return;
    // Entries are taken whole: one that is damaged or runs past the data ends
    // the reading and keeps its own and the later entries as they were.
    size_t at = 8;
    for (Entry& e : g_entries) {
        // at never passes size, since each entry is checked against need before the step, so the
        // subtraction cannot wrap.
        if (size - at < 4) return;
        const uint32_t n = GetU32(data + at);
        if (n > kScoreNameMax) return;
        // For the name Bob: 4 + 3 + 1 + 4 = 12 bytes, with the score in the last four.
        const size_t need = 4 + size_t(n) + Padding(n) + 4;
        if (size - at < need) return;
        e.name.assign(reinterpret_cast<const char*>(data + at + 4), n);
        e.score = int32_t(GetU32(data + at + need - 4));
        at += need;
    }
}

bool Score_WriteFile(const std::string& path) {
    const std::vector<unsigned char> bytes = Score_Encode();
    g_dirty = false;
    return Platform_WriteFileAtomic("", path, bytes.data(), bytes.size());
}

void Score_ReadFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!Platform_ReadWholeFile(path, &bytes)) {
        g_dirty = false;
        return;
    }
    Score_Decode(bytes.data(), bytes.size());
}

void Score_Load() {
    int32_t size = 0;
    unsigned char* bytes = LoadSave_ReadFileBySaveName(kFileName, &size);
    Score_Decode(bytes, bytes ? size_t(size) : 0);
    MemoryManager::Free(bytes);
}

void Score_Save() {
    if (!g_dirty) return;
    const std::vector<unsigned char> bytes = Score_Encode();
    // A write that fails is skipped: the old file stays whole.
    LoadSave_WriteWholeFile(kFileName, bytes.data(), int32_t(bytes.size()));
    g_dirty = false;
}
