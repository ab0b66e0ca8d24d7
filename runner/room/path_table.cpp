/*
 * Keeps the game's paths in one table, g_paths, which owns each CPath stored in it; the other
 * functions are thin calls on that table. Path_Load fills it from data, Path_Add and
 * Path_Duplicate append to it, and Path_InstallServices gives path motion its way in. Pointers
 * from Path_Data belong to the table and end with the path.
 */
#include "runner/room/path_table.h"

#include <algorithm>
#include <string>

#include "runner/collision/collision.h"
#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"
#include "runner/room/path.h"
#include "runner/sprite/record_table.h"

namespace {

// Deletes the paths it still holds when the program ends.
RecordTable<CPath> g_paths;

constexpr const char* kNewPathPrefix = "__newpath";

}  // namespace

void Path_FreeAll() { g_paths.FreeAll(); }

void Path_Forget() { g_paths.FreeAll(); }

bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    if (size < 4) {
        g_paths.FreeAll();
        return true;
    }
    // The stored count is capped by the offsets that fit after the count word: with size 12 and a
    // stored count of 5, (12 - 4) / 4 gives 2 paths.
    const uint32_t count = std::min(DataFile_Word(chunk), (size - 4) / 4);
    g_paths.Resize(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = DataFile_Word(chunk + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* record = base + offset;
        CPath* path = new CPath();
        path->LoadFromData(record);
        g_paths.Store(int(i), path, DataFile_String(base, DataFile_Word(record)));
    }
    return true;
}

int Path_Count() { return g_paths.Count(); }
bool Path_Exists(int index) { return g_paths.Exists(index); }
const char* Path_Name(int index) { return g_paths.Name(index); }
int Path_Find(const char* name) { return g_paths.Find(name); }
CPath* Path_Data(int index) { return g_paths.Data(index); }

int Path_Add() { return g_paths.Append(new CPath(), kNewPathPrefix); }

bool Path_Remove(int index) {
    if (!Path_Exists(index)) return false;
    g_paths.Dispose(index);
    return true;
}

int Path_Duplicate(int index) {
    const CPath* source = Path_Data(index);
    if (!source) return -1;
    CPath* copy = new CPath();
    copy->Assign(source);
    return g_paths.Append(copy, kNewPathPrefix);
}

bool Path_Assign(int target, int source) {
    if (!Path_Exists(source) || target < 0 || target >= Path_Count()) return false;
    if (target == source) {
        Error_ReportScript("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    // An empty target needs a path stored first, because the next line calls Assign through
    // Path_Data(target).
    if (!Path_Exists(target)) g_paths.Store(target, new CPath(), (kNewPathPrefix + std::to_string(target)).c_str());
    Path_Data(target)->Assign(Path_Data(source));
    return true;
}

void Path_InstallServices() {
    PathServices& services = Path_Services();
    // The hooks look the path up on each call, so they follow later changes to the table. An
    // absent path has length 0, and position then leaves its outputs untouched.
    services.length = [](int index) {
        const CPath* path = Path_Data(index);
        return path ? path->GetLength() : 0.0f;
    };
    services.position = [](int index, float at, float* x, float* y, float* speed) {
        if (const CPath* path = Path_Data(index)) path->GetPosition(at, x, y, speed);
    };
}
