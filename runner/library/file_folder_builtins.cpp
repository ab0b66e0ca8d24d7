// Folder builtins, file search and the file-name builtins. Folders and
// searches go through the sandbox; the file-name builtins work on the text
// alone, except where a bare name's folder must be found.
#include "runner/library/file_folder_builtins.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/os/file_system.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"

namespace {

// The names of the last search, from file_find_first to file_find_close.
struct FileFindList {
    // Index into names of the name last handed to the script; file_find_next moves it on before
    // reading.
    int32_t current = 0;
    std::vector<std::string> names;
    bool active = false;
};
// There is one search at a time: a second file_find_first drops the names of the first, so
// searches cannot be nested.
FileFindList g_find;

enum : int {
    kAttrReadOnly = 1,
    kAttrHidden = 2,
    kAttrSystem = 4,
    kAttrFolder = 16,
    kAttrArchive = 32,
};

// Before the last backslash, else the last slash; npos when neither.
size_t FolderCut(const std::string& path) {
    const size_t backslash = path.rfind('\\');
    // A backslash wins even when a slash stands after it: a\b/c is cut at index 1, which makes b/c
    // the name.
    return backslash != std::string::npos ? backslash : path.rfind('/');
}

std::string TextArg(RValue* args, int argc, int n) {
    const char* text = n < argc ? ZZGS(args, n) : nullptr;
    return text ? text : "";
}

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// Adds the matches of one mapped mask that the attribute filter takes and
// that are not in seen yet.
void FindIn(const std::string& mappedMask, int a, std::vector<std::string>* names, std::unordered_set<std::string>* seen) {
    if (mappedMask.empty()) return;
    const size_t cut = mappedMask.rfind('/');
    // The mask /s/lvl*.txt splits into folder /s/ and pattern lvl*.txt; the slash stays with the
    // folder because names are appended straight to it.
    const std::string folder = cut == std::string::npos ? std::string(".") : mappedMask.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? mappedMask : mappedMask.substr(cut + 1);
    for (const std::string& name : Platform_ListFolder(folder, pattern)) {
        const int bits = Platform_FileAttributes(folder + name);
        // Worked cases: a = 0 takes files only, a = 16 takes files and folders, a = 2 takes hidden
        // files only, and a = 18 takes folders and hidden files.
        const bool taken = (bits & kAttrFolder) ? (a & kAttrFolder) != 0
                                                : (a & ~kAttrFolder) == 0 ||
                                                      (bits & a & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive)) != 0;
        // The filter is tested before the name is marked as seen, so a save-area folder that was
        // refused does not hide a file of the same name found later in the read area.
        if (taken && seen->insert(name).second) names->push_back(name);
    }
}

void F_DirectoryExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string name = TextArg(args, argc, 0);
    const bool found = File_DirectoryExists(LoadSave_MapSaveName(name.c_str())) ||
                       File_DirectoryExists(LoadSave_MapReadName(name.c_str()));
    RValue_SetReal(result, found ? 1 : 0);
}

void F_DirectoryCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string path = LoadSave_MapSaveName(TextArg(args, argc, 0).c_str());
    // File_CreateDirectory also returns true for very short paths it does not create, so only the
    // folder test afterwards proves the result.
    RValue_SetReal(result, !path.empty() && File_CreateDirectory(path) && File_DirectoryExists(path) ? 1 : 0);
}

// Deletes the folder's tree without following a symbolic link inside it.
// "", "." or "sub/.." map to the save area itself: never delete the whole
// area, and with it every save, or a folder that holds it.
void F_DirectoryDestroy(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    std::string path = LoadSave_MapSaveName(TextArg(args, argc, 0).c_str());
    if (path.empty()) return;
    // The closing slash makes the comparison below stop at a folder boundary: without it /s/ga
    // would count as holding /s/game/.
    if (path.back() != '/') path += '/';
    const std::string save = LoadSave_SaveArea();
    // True when path is the save area or one of its parents. With the area /s/game/, both /s/game/
    // and /s/ are refused while /s/game/old/ goes on to be deleted. The area's own path must end
    // in a slash for the equal case to match.
    if (!save.empty() && save.compare(0, path.size(), path) == 0) {
        dbg_csol->Output("directory_destroy: refusing to delete the save area '%s'\n", save.c_str());
        return;
    }
    path.pop_back();
    File_DeleteDirectory(path);
}

void F_FileFindFirst(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string mask = TextArg(args, argc, 0);
    const double attributes = argc > 1 ? ZZGR(args, 1) : 0.0;
    // Must come first: File_FindAll appends to the list and skips names already in it, so
    // leftovers of an earlier search would stay and hide matches.
    g_find = FileFindList();
    File_FindAll(&g_find.names, LoadSave_MapSaveName(mask.c_str()), LoadSave_MapReadName(mask.c_str()), attributes);
    g_find.active = !g_find.names.empty();
    SetText(result, g_find.active ? g_find.names[0] : std::string());
}

void F_FileFindNext(RValue* result, CInstance*, CInstance*, int, RValue*) {
    std::string name;
    // The index moves before the read, since file_find_first already gave names[0]. With three
    // names two calls return names[1] and names[2]; later calls return "" and leave the index on
    // the last one.
    if (g_find.active && size_t(g_find.current) + 1 < g_find.names.size()) name = g_find.names[size_t(++g_find.current)];
    SetText(result, name);
}

void F_FileFindClose(RValue*, CInstance*, CInstance*, int, RValue*) { g_find = FileFindList(); }

// The file or folder a mapped path names, or "".
std::string ExistingEntry(const std::string& mapped) {
    if (!mapped.empty() && File_DirectoryExists(mapped)) return mapped;
    return LoadSave_FindExisting(mapped);
}

void F_FileAttributes(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string name = TextArg(args, argc, 0);
    std::string path = ExistingEntry(LoadSave_MapSaveName(name.c_str()));
    if (path.empty()) path = ExistingEntry(LoadSave_MapReadName(name.c_str()));
    RValue_SetReal(result, path.empty() ? 0 : File_GetAttributes(path));
}

void F_FilenameName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string path = TextArg(args, argc, 0);
    const size_t cut = FolderCut(path);
    SetText(result, cut == std::string::npos ? path : path.substr(cut + 1));
}

void F_FilenamePath(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // Anything but a string is an error here, unlike in filename_name, where TextArg decides;
    // result is then left unset.
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_STRING) {
        Error_Runtime("null string passed to filename_path");
        return;
    }
    SetText(result, File_FilenamePath(TextArg(args, argc, 0)));
}

void F_FilenameDir(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_STRING) {
        Error_Runtime("null string passed to filename_dir");
        return;
    }
    std::string dir = File_FilenamePath(TextArg(args, argc, 0));
    // Drops one separator only, so a/b.txt gives a, and a file directly under the root gives "".
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    SetText(result, dir);
}

void F_FilenameDrive(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    SetText(result, File_GetDrive(TextArg(args, argc, 0)));
}

void F_FilenameExt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    SetText(result, File_GetExtension(TextArg(args, argc, 0)));
}

void F_FilenameChangeExt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    SetText(result, File_ChangeExtension(TextArg(args, argc, 0), TextArg(args, argc, 1)));
}

}  // namespace

void File_FindAll(std::vector<std::string>* names, const std::string& saveMask, const std::string& readMask,
                  double attributes) {
    // A value that is not finite or does not fit an int counts as 0, which asks for plain files;
    // converting it would have no dependable result. 16.4 becomes 16.
    const int a = std::isfinite(attributes) && std::fabs(attributes) < 2147483647.0 ? int(std::lround(attributes)) : 0;
    std::unordered_set<std::string> seen(names->begin(), names->end());
    FindIn(saveMask, a, names, &seen);
    FindIn(readMask, a, names, &seen);
}

std::string File_FilenamePath(const std::string& path) {
    const size_t cut = FolderCut(path);
    if (cut != std::string::npos) return path.substr(0, cut) + path[cut];
    // A bare name: the folder the sandbox finds it in.
    std::string found = LoadSave_FindExisting(LoadSave_MapSaveName(path.c_str()));
    if (found.empty()) found = LoadSave_FindExisting(LoadSave_MapReadName(path.c_str()));
    if (found.empty()) return std::string();
    // With no slash in found, rfind gives npos and npos + 1 wraps to 0, so the result is "".
    return found.substr(0, found.rfind('/') + 1);
}

std::string File_ChangeExtension(const std::string& path, const std::string& extension) {
    // Only a dot in the name itself starts an extension: "dir.d/file" has none.
    const size_t cut = FolderCut(path);
    const size_t dot = path.rfind('.');
    // The last dot decides: a.b.txt with .md gives a.b.md, and with "" gives a.b.
    if (dot != std::string::npos && (cut == std::string::npos || dot > cut)) return path.substr(0, dot) + extension;
    // For a name without an extension the missing dot is supplied: file with md or .md gives
    // file.md.
    if (!extension.empty() && extension[0] != '.') return path + "." + extension;
    return path + extension;
}

void File_RegisterFolderBuiltins() {
    g_find = FileFindList();
    static const BuiltinTableEntry kEntries[] = {
        {"directory_exists", F_DirectoryExists, 1, false},
        {"directory_create", F_DirectoryCreate, 1, false},
        {"directory_destroy", F_DirectoryDestroy, 1, false},
        {"file_find_first", F_FileFindFirst, 2, false},
        {"file_find_next", F_FileFindNext, 0, false},
        {"file_find_close", F_FileFindClose, 0, false},
        {"file_attributes", F_FileAttributes, 2, false},
        {"filename_name", F_FilenameName, 1, false},
        {"filename_path", F_FilenamePath, 1, false},
        {"filename_dir", F_FilenameDir, 1, false},
        {"filename_drive", F_FilenameDrive, 1, false},
        {"filename_ext", F_FilenameExt, 1, false},
        {"filename_change_ext", F_FilenameChangeExt, 2, false},
    };
    Builtin_AddTable(kEntries);
}
