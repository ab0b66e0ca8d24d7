/*
 * Lists the working folder's movable files and moves one of them down a chain of folders, making
 * those that are missing. The walk holds the working folder and the folder reached so far as open
 * descriptors, and the final rename uses those two instead of paths. Folders already made stay
 * when a later step fails.
 */
#include "platform/os/folder_moves.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read-only is the mode, not access(): root may write to anything.
bool IsMovable(int folder, const std::string& name) {
    if (name.empty() || name[0] == '.') return false;  // hidden
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;  // folders, devices, links
    // One write bit of the three is enough: mode 0464 passes, 0444 does not.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Sole owner of a descriptor, with -1 for none. Copying is barred because two owners would close
// the same number twice.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : m_fd(fd) {}
    ~FolderHandle() {
        if (m_fd >= 0) close(m_fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return m_fd; }
    void Reset(int fd) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Returned without a copy, which C++17 guarantees for a temporary. A failed open shows as a
// negative fd.
FolderHandle OpenWorkingFolder() { return FolderHandle(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

}  // namespace

std::vector<std::string> Platform_MovableWorkingFiles() {
    std::vector<std::string> names;
    DIR* dir = opendir(".");
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        // The answer can go stale, so Platform_MoveIntoFolders tests the name again.
        if (IsMovable(dirfd(dir), e->d_name)) names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
}

FolderMove Platform_MoveIntoFolders(const std::string& name, const std::vector<std::string>& folders,
                                    const std::string& leaf, std::string* badFolder) {
    const FolderHandle base = OpenWorkingFolder();
    if (base.fd() < 0 || !IsMovable(base.fd(), name)) return FolderMove::NotMovable;
    // A duplicate, because Reset closes the folder being left while base must stay open for the
    // rename. With no folders given, the file is renamed within the working folder.
    FolderHandle folder(dup(base.fd()));
    for (const std::string& part : folders) {
        mkdirat(folder.fd(), part.c_str(), 0777);  // it may exist; a link or a file fails below
        const int next = openat(folder.fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (badFolder) *badFolder = part;
            return FolderMove::NotAFolder;
        }
        // Only after the open, which needed the old descriptor: for "a", "b" the second part is
        // opened inside "a".
        folder.Reset(next);
    }
    // RENAME_NOREPLACE makes the check and the move one step, so a target created meanwhile is not
    // overwritten.
    if (renameat2(base.fd(), name.c_str(), folder.fd(), leaf.c_str(), RENAME_NOREPLACE) == 0) return FolderMove::Moved;
    return errno == EEXIST ? FolderMove::TargetExists : FolderMove::Failed;
}
