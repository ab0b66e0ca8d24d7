// "@" file names of the working folder become folders: "a@b@c.txt" moves to
// a/b/c.txt. The walk goes part by part through folder handles that never
// follow a link, and the move refuses to replace anything, so a link or a
// name swapped in meanwhile cannot carry the file out of the working folder.
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runner/core/console.h"
#include "runner/run/entry.h"

namespace {

// Read-only is the mode, not access(): root may write to anything.
bool IsMovable(int folder, const std::string& name) {
    if (name.empty() || name[0] == '.') return false;  // hidden
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;  // folders, devices, links
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::vector<std::string> SplitAtParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool IsPlainPart(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\\') == std::string::npos;
}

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

}  // namespace

bool Platform_MoveAtFile(const std::string& name) {
    if (name.find('@') == std::string::npos) return false;
    // Every part must be a plain name: no empty, "." or ".." part and no
    // separator inside one, so the target stays under the working folder.
    const std::vector<std::string> parts = SplitAtParts(name);
    for (const std::string& part : parts) {
        if (!IsPlainPart(part)) {
            dbg_csol->Output("Not moving \"%s\": the name does not make a folder path\n", name.c_str());
            return false;
        }
    }
    FolderHandle base(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd() < 0 || !IsMovable(base.fd(), name)) return false;
    FolderHandle folder(dup(base.fd()));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        mkdirat(folder.fd(), parts[i].c_str(), 0777);  // it may exist; a link or a file fails below
        const int next = openat(folder.fd(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            dbg_csol->Output("Not moving \"%s\": \"%s\" is not a folder of its own\n", name.c_str(), parts[i].c_str());
            return false;
        }
        folder.Reset(next);
    }
    if (renameat2(base.fd(), name.c_str(), folder.fd(), parts.back().c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        dbg_csol->Output("Not moving \"%s\": the target exists already\n", name.c_str());
    } else {
        dbg_csol->Output("Not moving \"%s\": the move failed\n", name.c_str());
    }
    return false;
}

void Platform_ExpandAtFileNames() {
    DIR* dir = opendir(".");
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.find('@') != std::string::npos && IsMovable(dirfd(dir), name)) names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) Platform_MoveAtFile(name);
}
