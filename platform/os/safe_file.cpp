#include "platform/os/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace {

std::vector<std::string> SplitNames(const std::string& relative) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end > start) names.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool IsDotName(const std::string& n) { return n == "." || n == ".."; }

// Opens root, then each folder of names but the last without following links
// (made when missing). The descriptor of the last folder, or -1.
int OpenParent(const std::string& root, const std::vector<std::string>& names, bool create) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && create && errno == ENOENT) {
        std::string partial;
        for (const std::string& n : SplitNames(root)) {
            partial += "/" + n;
            mkdir(partial.c_str(), 0755);
        }
        fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    for (size_t i = 0; fd >= 0 && i + 1 < names.size(); ++i) {
        int next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create && mkdirat(fd, names[i].c_str(), 0755) == 0) {
            next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        close(fd);
        fd = next;
    }
    return fd;
}

bool SplitTarget(const std::string& root, const std::string& relative, std::string* base,
                 std::vector<std::string>* names) {
    if (root.empty()) {
        const size_t cut = relative.rfind('/');
        if (cut == std::string::npos || cut + 1 == relative.size()) return false;
        *base = cut == 0 ? "/" : relative.substr(0, cut);
        *names = {relative.substr(cut + 1)};
        return true;
    }
    *base = root;
    *names = SplitNames(relative);
    if (names->empty()) return false;
    for (const std::string& n : *names) {
        if (IsDotName(n)) return false;
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* p, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool Platform_WriteFileAtomic(const std::string& root, const std::string& relative, const void* data,
                              size_t size) {
    std::string base;
    std::vector<std::string> names;
    if (!SplitTarget(root, relative, &base, &names)) return false;
    if (root.empty()) {
        std::string partial;
        for (const std::string& n : SplitNames(base)) {
            partial += "/" + n;
            mkdir(partial.c_str(), 0755);
        }
    }
    const int dir = OpenParent(base, names, true);
    if (dir < 0) return false;
    const std::string& name = names.back();
    static std::mt19937 rng(std::random_device{}());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(rng()));
        temp = "." + name.substr(0, 200) + suffix + ".tmp";
        fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, static_cast<const unsigned char*>(data), size) && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        // rename replaces a link at the target name itself, never what it points to.
        ok = ok && renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
        if (!ok) unlinkat(dir, temp.c_str(), 0);
    }
    close(dir);
    return ok;
}

bool Platform_DeleteFileUnder(const std::string& root, const std::string& relative) {
    std::string base;
    std::vector<std::string> names;
    if (!SplitTarget(root, relative, &base, &names)) return false;
    const int dir = OpenParent(base, names, false);
    if (dir < 0) return false;
    const bool ok = unlinkat(dir, names.back().c_str(), 0) == 0;
    close(dir);
    return ok;
}

bool Platform_RenameUnder(const std::string& root, const std::string& from, const std::string& to) {
    std::string fromBase, toBase;
    std::vector<std::string> fromNames, toNames;
    if (!SplitTarget(root, from, &fromBase, &fromNames) || !SplitTarget(root, to, &toBase, &toNames)) return false;
    const int a = OpenParent(fromBase, fromNames, false);
    const int b = a < 0 ? -1 : OpenParent(toBase, toNames, true);
    const bool ok = b >= 0 && renameat(a, fromNames.back().c_str(), b, toNames.back().c_str()) == 0;
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    return ok;
}

bool Platform_ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    out->clear();
    unsigned char chunk[32768];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out->insert(out->end(), chunk, chunk + n);
    }
    close(fd);
    return true;
}

std::string Platform_FindIgnoringCase(const std::string& root, const std::string& relative) {
    std::string path = root;
    if (!path.empty() && path.back() == '/') path.pop_back();
    for (const std::string& name : SplitNames(relative)) {
        struct stat st;
        if (lstat((path + "/" + name).c_str(), &st) == 0) {
            path += "/" + name;
            continue;
        }
        DIR* d = opendir(path.empty() ? "/" : path.c_str());
        if (!d) return std::string();
        std::string found;
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
        if (found.empty()) return std::string();
        path += "/" + found;
    }
    return path;
}
