/*
 * Splits, resolves and tests paths as text, hands the disk work to the platform layer, and
 * remembers which temporary entries must be deleted at shut-down. File_InitTempDirectory has to
 * run before File_NoteTempEntry, because a note is kept only when its resolved path lies below the
 * stored folder. File_DeleteTempDirectory then works through those notes from newest to oldest.
 * Folder creation climbs to the first existing parent by recursion and makes the missing levels on
 * the way back.
 */
#include "runner/library/file_paths.h"

#include <vector>

#include "platform/os/file_system.h"
#include "platform/os/process.h"

namespace {

std::string g_tempDirectory;
std::vector<std::string> g_tempEntries;

size_t LastSeparator(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t backslash = path.rfind('\\');
    if (slash == std::string::npos) return backslash;
    if (backslash == std::string::npos) return slash;
    return slash > backslash ? slash : backslash;
}

// Before the last backslash, else the last slash (separators in UTF-8 are
// single bytes, so a backward byte search is exact).
size_t DirectoryCut(const std::string& path) {
    const size_t backslash = path.rfind('\\');
    return backslash != std::string::npos ? backslash : path.rfind('/');
}

// Strictly below the temporary folder, both taken as resolved paths.
bool InsideTemp(const std::string& path) {
    // File_NormalisePath would turn a relative tmp into /tmp, a different folder, so a relative or
    // unset one matches nothing.
    if (g_tempDirectory.empty() || g_tempDirectory[0] != '/') return false;
    std::string temp = File_NormalisePath(g_tempDirectory);
    if (temp.back() != '/') temp += '/';
    // The slash added above keeps /tmpx/a out of /tmp, and the size test keeps out the folder
    // itself.
    return path.size() > temp.size() && path.compare(0, temp.size(), temp) == 0;
}

}  // namespace

void File_InitTempDirectory() {
    g_tempDirectory = Platform_TempFolder();
    g_tempEntries.clear();
}

const std::string& File_GetTempDirectory() { return g_tempDirectory; }

void File_NoteTempEntry(const std::string& path) {
    // "<tmp>/x/.." names the folder itself: the test is made on the resolved path.
    if (path.empty() || path[0] != '/') return;
    const std::string resolved = File_NormalisePath(path);
    if (InsideTemp(resolved)) g_tempEntries.push_back(resolved);
}

void File_DeleteTempDirectory() {
    // Newest first, so a file noted after its folder is deleted before that folder.
    for (auto it = g_tempEntries.rbegin(); it != g_tempEntries.rend(); ++it) {
        if (!Platform_DeleteFile(*it)) Platform_DeleteTree(*it);
    }
    g_tempEntries.clear();
}

// Works as a stack of parts: /a/./b//../c pushes a and b, pops b at "..", pushes c and gives /a/c.
// A relative path comes out absolute and an empty one as "/".
std::string File_NormalisePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& p : parts) resolved += "/" + p;
    return resolved.empty() ? "/" : resolved;
}

std::string File_GetCurrentDirectory() { return Platform_WorkingFolder(); }
bool File_Exists(const std::string& path) { return Platform_IsFile(path); }
bool File_DirectoryExists(const std::string& path) { return Platform_IsDirectory(path); }

std::string File_GetDirectory(const std::string& path) {
    const size_t cut = DirectoryCut(path);
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string File_GetName(const std::string& path) {
    // Cuts at whichever separator comes last, while File_GetDirectory prefers a backslash: for
    // a\b/c the name is c and the directory is a.
    const size_t cut = LastSeparator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string File_GetExtension(const std::string& path) {
    const std::string name = File_GetName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string File_GetDrive(const std::string& path) {
    const bool letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' ? path.substr(0, 2) : std::string();
}

bool File_CreateDirectory(const std::string& given) {
    if (given.empty()) return false;
    std::string path = given;
    // With the separator left on, the parent of a/b/ would come out as a/b itself.
    if (path.back() == '\\' || path.back() == '/') path.pop_back();
    // Ends the recursion at short paths such as / or C: and at folders that exist; true here does
    // not prove that the folder is there.
    if (path.size() < 3 || Platform_IsDirectory(path)) return true;
    const std::string parent = File_GetDirectory(path);
    if (parent == path) return true;
    if (!parent.empty()) File_CreateDirectory(parent);
    return Platform_MakeDirectory(path);
}

void File_CreateDirectoriesFor(const std::string& path) {
    const size_t cut = DirectoryCut(path);
    if (cut != std::string::npos) File_CreateDirectory(path.substr(0, cut));
}

bool File_DeleteDirectory(const std::string& path) { return Platform_DeleteTree(path); }
bool File_DeleteTree(const std::string& path) { return Platform_DeleteTree(path); }
int File_GetAttributes(const std::string& path) { return Platform_FileAttributes(path); }
