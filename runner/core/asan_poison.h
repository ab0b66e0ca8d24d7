// Manual poisoning for AddressSanitizer builds: allocators that cut cells out
// of their own pages mark free cells and the unused tail of a live cell, so
// a use after free or an overflow inside a page is reported like one on the
// C heap. In other builds every call is empty.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_ASAN 1
#endif
#endif

#ifdef QB_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Asan {

inline void Poison(const void* p, size_t n) {
#ifdef QB_ASAN
    if (n) ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

inline void Unpoison(const void* p, size_t n) {
#ifdef QB_ASAN
    if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// True when the byte at p is poisoned (always false without the sanitizer).
inline bool IsPoisoned(const void* p) {
#ifdef QB_ASAN
    return __asan_address_is_poisoned(p) != 0;
#else
    (void)p;
    return false;
#endif
}

// Reports a free of a cell that is already free and ends the process.
[[noreturn]] inline void ReportDoubleFree(const void* p) {
#ifdef QB_ASAN
    __asan_describe_address(const_cast<void*>(p));
#endif
    std::fprintf(stderr, "ERROR: attempting double-free of the pool cell %p\n", p);
    std::abort();
}

}  // namespace Asan
