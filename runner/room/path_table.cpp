#include "runner/room/path_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/collision/collision.h"
#include "runner/core/error_report.h"
#include "runner/room/path.h"

namespace {

struct PathSlot {
    CPath* path = nullptr;
    std::string name;
};

void Empty(PathSlot& slot);

// The table deletes what it still holds when the program ends.
struct PathSlots : std::vector<PathSlot> {
    ~PathSlots() {
        for (PathSlot& slot : *this) Empty(slot);
    }
};

PathSlots g_paths;

uint32_t ReadWord(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

std::string NewPathName(int index) { return "__newpath" + std::to_string(index); }

void Empty(PathSlot& slot) {
    Path_Delete(slot.path);
    slot.path = nullptr;
    slot.name.clear();
}

int AppendPath(CPath* path) {
    const int index = Path_Count();
    g_paths.push_back({path, NewPathName(index)});
    return index;
}

}  // namespace

void Path_FreeAll() {
    for (PathSlot& slot : g_paths) Empty(slot);
    g_paths.clear();
}

void Path_Forget() { Path_FreeAll(); }

bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    Path_FreeAll();
    if (size < 4) return true;
    uint32_t count = ReadWord(chunk);
    if (count > (size - 4) / 4) count = (size - 4) / 4;
    g_paths.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadWord(chunk + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* record = base + offset;
        CPath* path = new CPath();
        path->LoadFromData(record);
        const uint32_t nameAt = ReadWord(record);
        g_paths[i].path = path;
        g_paths[i].name = nameAt ? reinterpret_cast<const char*>(base + nameAt) : "";
    }
    return true;
}

int Path_Count() { return static_cast<int>(g_paths.size()); }

bool Path_Exists(int index) { return Path_Data(index) != nullptr; }

const char* Path_Name(int index) { return Path_Exists(index) ? g_paths[size_t(index)].name.c_str() : "<undefined>"; }

int Path_Find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < Path_Count(); ++i) {
        if (g_paths[size_t(i)].path && g_paths[size_t(i)].name == name) return i;
    }
    return -1;
}

CPath* Path_Data(int index) { return index >= 0 && index < Path_Count() ? g_paths[size_t(index)].path : nullptr; }

int Path_Add() { return AppendPath(new CPath()); }

bool Path_Remove(int index) {
    if (!Path_Exists(index)) return false;
    Empty(g_paths[size_t(index)]);
    return true;
}

int Path_Duplicate(int index) {
    const CPath* source = Path_Data(index);
    if (!source) return -1;
    CPath* copy = new CPath();
    copy->Assign(source);
    return AppendPath(copy);
}

bool Path_Assign(int target, int source) {
    if (!Path_Exists(source) || target < 0 || target >= Path_Count()) return false;
    if (target == source) {
        Error_ReportScript("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    PathSlot& slot = g_paths[size_t(target)];
    if (!slot.path) {
        slot.path = new CPath();
        slot.name = NewPathName(target);
    }
    slot.path->Assign(Path_Data(source));
    return true;
}

void Path_InstallServices() {
    PathServices& services = Path_Services();
    services.length = [](int index) {
        const CPath* path = Path_Data(index);
        return path ? path->GetLength() : 0.0f;
    };
    services.position = [](int index, float at, float* x, float* y, float* speed) {
        if (const CPath* path = Path_Data(index)) path->GetPosition(at, x, y, speed);
    };
}
