#include "platform/os/process.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

std::string Platform_ExecutableFile() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

const std::string& Platform_GetExecutablePath() {
    static std::string path;
    if (path.empty()) path = Platform_ExecutableFile();
    return path;
}

std::string Platform_ExecutableFolder() {
    const std::string& exe = Platform_GetExecutablePath();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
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
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

extern char** environ;

bool Platform_LaunchDetached(const char* program, const std::string& argument) {
    pid_t child = 0;
    std::string name = program;
    std::string arg = argument;
    char* argv[] = {name.data(), arg.data(), nullptr};
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The launcher hands the address on and ends; waiting for it elsewhere keeps the frame going.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
