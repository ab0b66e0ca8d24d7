#include "runner/library/load_save.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "platform/os/file_system.h"
#include "platform/os/safe_file.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/file_paths.h"

namespace {

struct AllowedPath {
    std::string path;
    bool prefix;
};
std::vector<AllowedPath> g_lists[2];  // newest last; order does not change a match

std::string Root(const std::string& (*hook)());

}  // namespace

std::string LoadSave_SaveArea() { return Root(LoadSave_FolderHooks().saveArea); }

// Backslashes become '/', relative names go under the working folder, "."
// and ".." are resolved on the text.
std::string LoadSave_FullPath(const char* name) {
    std::string raw = name;
    for (char& c : raw) {
        if (c == '\\') c = '/';
    }
    if (raw.empty() || raw[0] != '/') raw = File_GetCurrentDirectory() + "/" + raw;
    return File_NormalisePath(raw);
}

namespace {

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A folder the run gives, absolute and normalised and ending in '/' ("" when
// unknown): paths are compared as text, so a doubled separator, a ".." or a
// relative form in the folder's name must not hide that a path lies in it.
std::string Root(const std::string& (*hook)()) {
    if (!hook || hook().empty()) return std::string();
    return WithSeparator(LoadSave_FullPath(hook().c_str()));
}

// Whether path lies in folder (which ends in '/'): a match only at a separator.
bool InFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    return path.compare(0, folder.size(), folder) == 0 || path + "/" == folder;
}

std::string RestAfter(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() ? path.substr(folder.size()) : std::string();
}

bool EntryMatches(const AllowedPath& e, const std::string& path) {
    if (!e.prefix) return strcasecmp(e.path.c_str(), path.c_str()) == 0;
    if (path.compare(0, e.path.size(), e.path) != 0) return false;
    return e.path.empty() || e.path.back() == '/' || path.size() == e.path.size() || path[e.path.size()] == '/';
}

unsigned char* ReadMapped(const std::string& mapped, int32_t* outSize) {
    if (outSize) *outSize = 0;
    const std::string path = LoadSave_FindExisting(mapped);
    std::vector<unsigned char> bytes;
    if (path.empty() || !Platform_ReadWholeFile(path, &bytes) || bytes.size() > size_t(INT32_MAX) - 1) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    if (outSize) *outSize = int32_t(bytes.size());
    return block;
}

// The root a save-mapped path is written under: the save area when it lies
// there (links below it refused), else none (a whitelisted path).
void SplitSaveTarget(const std::string& mapped, std::string* root, std::string* relative) {
    const std::string save = Root(LoadSave_FolderHooks().saveArea);
    if (InFolder(mapped, save)) {
        *root = save;
        *relative = RestAfter(mapped, save);
    } else {
        root->clear();
        *relative = mapped;
    }
}

}  // namespace

LoadSaveFolderHooks& LoadSave_FolderHooks() {
    static LoadSaveFolderHooks hooks;
    return hooks;
}

void LoadSave_AddAllowedPath(LoadSaveList list, const std::string& path, bool prefix) {
    g_lists[list].push_back({path, prefix});
}

bool LoadSave_IsPathAllowed(LoadSaveList list, const std::string& path) {
    for (const AllowedPath& e : g_lists[list]) {
        if (EntryMatches(e, path)) return true;
    }
    return false;
}

bool LoadSave_HasPrefixEntry(LoadSaveList list, const std::string& path) {
    for (const AllowedPath& e : g_lists[list]) {
        if (e.prefix && EntryMatches(e, path)) return true;
    }
    return false;
}

void LoadSave_ClearAllowedPaths() {
    g_lists[0].clear();
    g_lists[1].clear();
}

std::string LoadSave_MapReadName(const char* name) {
    if (!name) return std::string();
    const LoadSaveFolderHooks& h = LoadSave_FolderHooks();
    const std::string work = WithSeparator(File_GetCurrentDirectory());
    const std::string game = Root(h.gameFolder);
    const std::string program = Root(h.programFolder);
    const std::string full = LoadSave_FullPath(name);
    if (game.empty()) return LoadSave_IsPathAllowed(LOADSAVE_READ_LIST, full) ? full : std::string();
    // Under the working folder: a path already in the game folder stays as it
    // is (so a working folder inside the game folder reads its own files);
    // anything else is re-rooted into the game folder.
    if (InFolder(full, work)) return InFolder(full, game) ? full : game + RestAfter(full, work);
    if (InFolder(full, program)) return game + RestAfter(full, program);
    return LoadSave_IsPathAllowed(LOADSAVE_READ_LIST, full) ? full : std::string();
}

std::string LoadSave_MapSaveName(const char* name) {
    if (!name) return std::string();
    const LoadSaveFolderHooks& h = LoadSave_FolderHooks();
    const std::string full = LoadSave_FullPath(name);
    const bool allowed = LoadSave_IsPathAllowed(LOADSAVE_SAVE_LIST, full);
    const std::string save = Root(h.saveArea);
    if (save.empty()) {
        // Without a save area nothing may be written but a path the player chose.
        if (allowed) return full;
        dbg_csol->Output("Error! not allowing save with filename '%s'\n", full.c_str());
        return std::string();
    }
    const std::string work = WithSeparator(File_GetCurrentDirectory());
    const std::string program = Root(h.programFolder);
    // A full path already in the save area maps to itself wherever that lies
    // (the working folder may hold the save area, or be "/"): files are mapped
    // at open and again at close, and the second mapping must not move them.
    // A relative name always goes below the save area itself, also from a
    // working folder inside it.
    const bool inSave = InFolder(full, save);
    const bool keep = inSave && (name[0] == '/' || name[0] == '\\');
    std::string result;
    if (InFolder(full, work)) {
        result = keep ? full : save + RestAfter(full, work);
    } else if (InFolder(full, program)) {
        result = keep ? full : save + RestAfter(full, program);
    } else if (inSave) {
        result = full;
    } else if (allowed) {
        return full;
    } else {
        dbg_csol->Output("Error! not allowing save with filename '%s'\n", full.c_str());
        return std::string();
    }
    if (allowed) dbg_csol->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
    return result;
}

std::string LoadSave_FindExisting(const std::string& mapped) {
    if (mapped.empty()) return std::string();
    if (Platform_IsFile(mapped)) return mapped;
    const LoadSaveFolderHooks& h = LoadSave_FolderHooks();
    for (const std::string& root : {Root(h.saveArea), Root(h.gameFolder)}) {
        if (!InFolder(mapped, root)) continue;
        const std::string found = Platform_FindIgnoringCase(root, RestAfter(mapped, root));
        if (!found.empty() && Platform_IsFile(found)) return found;
    }
    return std::string();
}

unsigned char* LoadSave_ReadFileBySaveName(const char* name, int32_t* outSize) {
    return ReadMapped(LoadSave_MapSaveName(name), outSize);
}

unsigned char* LoadSave_ReadFileByReadName(const char* name, int32_t* outSize) {
    return ReadMapped(LoadSave_MapReadName(name), outSize);
}

std::string LoadSave_FindBySaveName(const char* name) { return LoadSave_FindExisting(LoadSave_MapSaveName(name)); }

std::string LoadSave_FindByReadName(const char* name) { return LoadSave_FindExisting(LoadSave_MapReadName(name)); }

bool LoadSave_FileExistsBySaveName(const char* name) { return !LoadSave_FindBySaveName(name).empty(); }

bool LoadSave_FileExistsByReadName(const char* name) { return !LoadSave_FindByReadName(name).empty(); }

bool LoadSave_WriteWholeFile(const char* name, const void* data, int32_t size) {
    const std::string mapped = LoadSave_MapSaveName(name);
    if (mapped.empty() || size < 0) return false;
    std::string root, relative;
    SplitSaveTarget(mapped, &root, &relative);
    // An existing file under another letter case is replaced, not doubled.
    const std::string existing = LoadSave_FindExisting(mapped);
    if (!existing.empty() && !root.empty() && InFolder(existing, root)) relative = RestAfter(existing, root);
    return Platform_WriteFileAtomic(root, relative, data, size_t(size));
}

bool LoadSave_DeleteFile(const char* name) {
    const std::string mapped = LoadSave_FindExisting(LoadSave_MapSaveName(name));
    if (mapped.empty()) return false;
    std::string root, relative;
    SplitSaveTarget(mapped, &root, &relative);
    return Platform_DeleteFileUnder(root, relative);
}

bool LoadSave_RenameFile(const char* from, const char* to) {
    const std::string a = LoadSave_FindExisting(LoadSave_MapSaveName(from));
    const std::string b = LoadSave_MapSaveName(to);
    if (a.empty() || b.empty()) return false;
    // A rename never replaces a file, as on the file system the game was made
    // for; the name under another letter case is the same name (a change of
    // case alone is a rename).
    const std::string taken = LoadSave_FindExisting(b);
    if (!taken.empty() && taken != a) return false;
    std::string rootA, relA, rootB, relB;
    SplitSaveTarget(a, &rootA, &relA);
    SplitSaveTarget(b, &rootB, &relB);
    if (rootA != rootB) return false;  // a move between the save area and a chosen path is not offered
    return Platform_RenameUnder(rootA, relA, relB);
}
