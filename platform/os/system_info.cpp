#include "platform/os/system_info.h"

#include <sys/utsname.h>

#include <cstdio>

int Platform_OSVersion() {
    utsname u;
    if (uname(&u) != 0) return -1;
    int major = 0, minor = 0;
    if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return -1;
    return major * 65536 + minor;
}
