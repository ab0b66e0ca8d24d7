#include "platform/os/process.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

std::string Platform_ExecutableFile() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string Platform_WorkingFolder() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return std::string();
    return buf;
}

std::string Platform_FullPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = Platform_WorkingFolder();
    if (cwd.empty()) return path;
    if (cwd.back() != '/') cwd += '/';
    return cwd + path;
}

bool Platform_FileReadable(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}
