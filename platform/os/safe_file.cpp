#include "platform/os/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <list>
#include <mutex>
#include <random>
#include <unordered_map>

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

// Case-blind lookups of names a folder does not hold exactly: the folder's
// names by their lower-case form, kept for a few folders and trusted while
// the folder is the same one with the same modification time. A change made
// through this file is written into the listing it started from, so a run of
// new files in one folder reads that folder once, not once per file.
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    bool operator==(const FolderStamp& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

bool StampOf(int fd, FolderStamp* out) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    *out = FolderStamp{st.st_dev, st.st_ino, st.st_mtim};
    return true;
}

std::string LowerAscii(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
}

class FolderListings {
public:
    static constexpr size_t kFolders = 8;
    static constexpr size_t kNamesPerFolder = 1 << 20;  // a larger folder is read at each lookup

    // The folder's entry matching name ignoring ASCII case; "" when none.
    std::string Find(const std::string& folder, const std::string& name) {
        const int fd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::string();
        FolderStamp stamp;
        const bool stamped = StampOf(fd, &stamp);
        std::lock_guard<std::mutex> lock(m_mutex);
        Listing* listing = stamped ? Fresh(folder, stamp) : nullptr;
        std::string found;
        if (listing) {
            const auto it = listing->names.find(LowerAscii(name));
            if (it != listing->names.end()) found = it->second;
            close(fd);
            return found;
        }
        // Read the folder (the descriptor's own listing); kept when the stamp was read.
        ++m_reads;
        DIR* d = fdopendir(fd);
        if (!d) {
            close(fd);
            return std::string();
        }
        Listing read{folder, stamp, {}};
        bool whole = true;
        while (dirent* e = readdir(d)) {
            if (found.empty() && strcasecmp(e->d_name, name.c_str()) == 0) found = e->d_name;
            if (read.names.size() >= kNamesPerFolder) whole = false;
            if (whole) read.names.emplace(LowerAscii(e->d_name), e->d_name);
        }
        closedir(d);
        if (stamped && whole) Keep(std::move(read));
        return found;
    }

    // A folder about to change through this file: its stamp before.
    bool Before(int fd, FolderStamp* stamp) { return StampOf(fd, stamp); }
    // The change made: a name added, or "" for any other change. The listing
    // that was fresh before takes the added name in, with the folder's new
    // stamp; after any other change (a name removed may have had a spelling
    // the listing does not hold) the folder is read again at its next lookup.
    void After(const std::string& folder, int fd, const FolderStamp& before, bool stamped, const std::string& added) {
        FolderStamp now;
        const bool nowStamped = StampOf(fd, &now);
        std::lock_guard<std::mutex> lock(m_mutex);
        Listing* listing = stamped ? Fresh(folder, before) : nullptr;
        if (!listing || !nowStamped || added.empty()) {
            Forget(folder);
            return;
        }
        listing->names.emplace(LowerAscii(added), added);
        listing->stamp = now;
    }

    size_t Reads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reads;
    }

private:
    struct Listing {
        std::string folder;
        FolderStamp stamp;
        std::unordered_map<std::string, std::string> names;  // lower-case form -> the first name found
    };

    Listing* Fresh(const std::string& folder, const FolderStamp& stamp) {
        for (auto it = m_listings.begin(); it != m_listings.end(); ++it) {
            if (it->folder != folder) continue;
            if (!(it->stamp == stamp)) {
                m_listings.erase(it);
                return nullptr;
            }
            m_listings.splice(m_listings.begin(), m_listings, it);  // most recently used first
            return &m_listings.front();
        }
        return nullptr;
    }
    void Forget(const std::string& folder) {
        m_listings.remove_if([&](const Listing& l) { return l.folder == folder; });
    }
    void Keep(Listing&& listing) {
        Forget(listing.folder);
        m_listings.push_front(std::move(listing));
        if (m_listings.size() > kFolders) m_listings.pop_back();
    }

    std::mutex m_mutex;
    std::list<Listing> m_listings;
    size_t m_reads = 0;
};

FolderListings& Listings() {
    static FolderListings listings;
    return listings;
}

// The path of the folder OpenParent opens for these names, as lookups spell it.
std::string ParentPath(const std::string& base, const std::vector<std::string>& names) {
    std::string path = base;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (size_t i = 0; i + 1 < names.size(); ++i) path += (path == "/" ? "" : "/") + names[i];
    return path;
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
    FolderStamp before;
    const bool stamped = Listings().Before(dir, &before);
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
    Listings().After(ParentPath(base, names), dir, before, stamped, ok ? name : std::string());
    close(dir);
    return ok;
}

bool Platform_DeleteFileUnder(const std::string& root, const std::string& relative) {
    std::string base;
    std::vector<std::string> names;
    if (!SplitTarget(root, relative, &base, &names)) return false;
    const int dir = OpenParent(base, names, false);
    if (dir < 0) return false;
    FolderStamp before;
    const bool stamped = Listings().Before(dir, &before);
    const bool ok = unlinkat(dir, names.back().c_str(), 0) == 0;
    Listings().After(ParentPath(base, names), dir, before, stamped, std::string());
    close(dir);
    return ok;
}

bool Platform_RenameUnder(const std::string& root, const std::string& from, const std::string& to) {
    std::string fromBase, toBase;
    std::vector<std::string> fromNames, toNames;
    if (!SplitTarget(root, from, &fromBase, &fromNames) || !SplitTarget(root, to, &toBase, &toNames)) return false;
    const int a = OpenParent(fromBase, fromNames, false);
    const int b = a < 0 ? -1 : OpenParent(toBase, toNames, true);
    FolderStamp fromBefore, toBefore;
    const bool fromStamped = a >= 0 && Listings().Before(a, &fromBefore);
    const bool toStamped = b >= 0 && Listings().Before(b, &toBefore);
    const bool ok = b >= 0 && renameat(a, fromNames.back().c_str(), b, toNames.back().c_str()) == 0;
    if (b >= 0) {
        const std::string from = ParentPath(fromBase, fromNames), to = ParentPath(toBase, toNames);
        Listings().After(from, a, fromBefore, fromStamped, std::string());
        if (to != from) Listings().After(to, b, toBefore, toStamped, ok ? toNames.back() : std::string());
    }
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
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const std::string& name : SplitNames(relative)) {
        const std::string exact = (path == "/" ? "" : path) + "/" + name;
        struct stat st;
        if (lstat(exact.c_str(), &st) == 0) {
            path = exact;
            continue;
        }
        const std::string found = Listings().Find(path, name);
        if (found.empty()) return std::string();
        path = (path == "/" ? "" : path) + "/" + found;
    }
    return path;
}

size_t Platform_FolderReads() { return Listings().Reads(); }
