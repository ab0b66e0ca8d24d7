/*
 * Answers questions about paths and creates, lists and deletes entries through direct POSIX calls,
 * with no state shared between them. The tests and attribute bits follow symbolic links, while the
 * deletes look at the link itself. Tree deletion opens the top folder once and then works relative
 * to open folders, so deeper names are not resolved again from the full path.
 */
#include "platform/os/file_system.h"

#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>

namespace {

// Empties the folder open at fd and closes it; false at the first failure.
bool DeleteEntries(int fd) {
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (ok) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            // The entry may have been swapped for a link since fstatat, and O_NOFOLLOW then makes
            // the open fail instead of leaving the tree. Each level of nesting holds one
            // descriptor open.
            const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The order matters: a folder can be removed only once it is empty. The recursive call
            // closes child on every path.
            ok = child >= 0 && DeleteEntries(child) && unlinkat(dirfd(dir), name, AT_REMOVEDIR) == 0;
        } else {
            ok = unlinkat(dirfd(dir), name, 0) == 0;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool Platform_IsFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Platform_IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Platform_MakeDirectory(const std::string& path) {
    if (path.empty()) return false;
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // EEXIST also comes up for a plain file, so the type is checked. Parents are not made: "a/b"
    // fails while "a" is missing.
    return errno == EEXIST && Platform_IsDirectory(path);
}

bool Platform_DeleteTree(const std::string& given) {
    // A trailing slash would make the system resolve a link named by the path.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    // O_NOFOLLOW guards only the last part of the path; links in earlier parts are still followed.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    return DeleteEntries(fd) && rmdir(path.c_str()) == 0;
}

bool Platform_DeleteFile(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone can still be deleted.
    if (path.empty() || lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(path.c_str()) == 0;
}

int Platform_FileAttributes(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    int bits = S_ISDIR(st.st_mode) ? FILE_ATTR_DIRECTORY : FILE_ATTR_ARCHIVE;
    if (access(path.c_str(), W_OK) != 0) bits |= FILE_ATTR_READONLY;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // "." and ".." are not hidden. A writable folder "/a/.cfg/" loses its slash, leaves the base
    // ".cfg" and gives 16 + 2 = 18.
    if (base.size() > 1 && base[0] == '.' && base != "..") bits |= FILE_ATTR_HIDDEN;
    return bits;
}

std::string Platform_TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? std::string(tmp) : std::string("/tmp");
}

std::vector<std::string> Platform_ListFolder(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // The wildcard matches a leading dot too, as a mask "*" lists every file.
        if (fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0) names.emplace_back(name);
    }
    closedir(dir);
    // Byte order, although matching ignores case: "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}
