// The leak check of sanitizer builds and the system's GL driver. Mesa's
// driver (loaded by EGL behind SDL) is unloaded at exit before the leak check
// runs, and the state it still holds, no longer reachable from its unmapped
// data, would be reported as leaked. Sanitizer builds pin the driver so that
// its state stays reachable; other builds do nothing.
#pragma once

// gcc names an AddressSanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define QB_PIN_GL_DRIVERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_PIN_GL_DRIVERS 1
#endif
#endif

#ifdef QB_PIN_GL_DRIVERS
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Marks every loaded GL driver module (a path with "/dri/") as never unloaded.
inline void ThirdParty_PinGlDrivers() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/")) {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}
#else
inline void ThirdParty_PinGlDrivers() {}
#endif
