/*
 * Answers separate questions about the machine and the process through libc and kernel calls,
 * keeping no state between them. Platform_SetThreadNice is the one that changes something: when
 * permission is refused, it works out the nearest value the limits allow and tries once more.
 */
#include "platform/os/system_info.h"

#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int Platform_OSVersion() {
    utsname u;
    if (uname(&u) != 0) return -1;
    int major = 0, minor = 0;
    if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return -1;
    // Release "6.8.0" gives 6 * 65536 + 8 = 393224, so versions compare as plain integers while
    // minor stays below 65536.
    return major * 65536 + minor;
}

std::string Platform_UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return std::string();
}

bool Platform_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        connected = a->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

bool Platform_SetThreadNice(int nice, int* applied) {
    // On Linux the process-scope call with id 0 acts on the calling thread.
    if (setpriority(PRIO_PROCESS, 0, nice) == 0) {
        *applied = nice;
        return true;
    }
    if (errno != EACCES && errno != EPERM) return false;
    rlimit limit{};
    // RLIMIT_NICE holds 20 minus the lowest nice value allowed: a limit of 25 gives a floor of -5,
    // and 0 gives 20.
    const int floor = getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= 40
                          ? 20 - int(limit.rlim_cur)
                          : 20;
    // -1 is also a valid nice value, so errno is what tells a failure apart.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return false;
    // Never above what was asked for, never below what is allowed or already held.
    int clamped = floor > nice ? floor : nice;
    // With limit 0, current 0 and a request of -5, the floor of 20 would make the thread slower
    // than it is now; it stays at 0 instead.
    if (clamped > current && nice <= current) clamped = current;
    if (clamped > 19) clamped = 19;
    if (setpriority(PRIO_PROCESS, 0, clamped) != 0) {
        *applied = current;
        return false;
    }
    *applied = clamped;
    return true;
}

std::string Platform_MachineId(const char* file) {
    std::string id;
    if (FILE* f = file ? std::fopen(file, "rb") : nullptr) {
        char line[1024];
        if (std::fgets(line, sizeof line, f)) id = line;
        std::fclose(f);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id.empty() ? std::string("NOT SUPPORTED") : id;
}

int64_t Platform_HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Blocks mapped on their own are not part of the arena count, so the two are added.
    return int64_t(info.uordblks) + int64_t(info.hblkhd);
}
