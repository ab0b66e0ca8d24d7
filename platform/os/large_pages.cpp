#include "platform/os/large_pages.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <sys/mman.h>

// gcc names an AddressSanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define QB_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_LEAK_CHECKED 1
#endif
#endif

#ifdef QB_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
// The leak checker scans the heap, not our own mappings: spans are roots, so
// that what pool records point at is not reported lost.
#define QB_LSAN_ROOT(p, n) __lsan_register_root_region((p), (n))
#define QB_LSAN_UNROOT(p, n) __lsan_unregister_root_region((p), (n))
#else
#define QB_LSAN_ROOT(p, n) ((void)(p), (void)(n))
#define QB_LSAN_UNROOT(p, n) ((void)(p), (void)(n))
#endif

// Invariant: every span is 2 MB-aligned and a whole number of 2 MB; `live`
// counts the pieces of it handed out; the filling span hands out from `used`
// upwards and is never unmapped while it is the filling one.
namespace {

constexpr size_t kSpan = size_t{2} << 20;

struct Span {
    size_t bytes;
    size_t used;
    int live;
};

std::mutex g_lock;
std::map<uintptr_t, Span> g_spans;  // by start address
uintptr_t g_filling = 0;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A new span of bytes (a multiple of 2 MB), aligned to 2 MB, or 0.
uintptr_t MapSpan(size_t bytes) {
    void* raw = mmap(nullptr, bytes + kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return 0;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(start, kSpan);
    // Trim the slack on both sides, so the span alone stays mapped.
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + bytes + kSpan;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    QB_LSAN_ROOT(reinterpret_cast<void*>(aligned), bytes);
    g_spans[aligned] = Span{bytes, 0, 0};
    return aligned;
}

void UnmapSpan(uintptr_t start, size_t bytes) {
    QB_LSAN_UNROOT(reinterpret_cast<void*>(start), bytes);
    munmap(reinterpret_cast<void*>(start), bytes);
}

}  // namespace

void* LargePages_Take(size_t bytes) {
    // Past this the rounding up to whole spans, and the slack mapped for the
    // alignment, would wrap round to a small size.
    constexpr size_t kLargest = std::numeric_limits<size_t>::max() - 2 * kSpan;
    if (bytes == 0 || bytes > kLargest) return nullptr;
    const size_t want = RoundUp(bytes, 64);
    std::lock_guard<std::mutex> hold(g_lock);
    if (want > kSpan / 2) {
        const uintptr_t own = MapSpan(RoundUp(want, kSpan));
        if (!own) return nullptr;
        Span& s = g_spans[own];
        s.used = s.bytes;
        s.live = 1;
        return reinterpret_cast<void*>(own);
    }
    if (!g_filling || g_spans[g_filling].used + want > g_spans[g_filling].bytes) {
        const uintptr_t previous = g_filling;
        g_filling = MapSpan(kSpan);
        if (previous && g_spans[previous].live == 0) {
            UnmapSpan(previous, g_spans[previous].bytes);
            g_spans.erase(previous);
        }
        if (!g_filling) return nullptr;
    }
    Span& s = g_spans[g_filling];
    void* piece = reinterpret_cast<void*>(g_filling + s.used);
    s.used += want;
    ++s.live;
    return piece;
}

void LargePages_Give(void* memory, size_t bytes) {
    if (!memory) return;
    (void)bytes;
    std::lock_guard<std::mutex> hold(g_lock);
    const uintptr_t p = reinterpret_cast<uintptr_t>(memory);
    auto at = g_spans.upper_bound(p);
    if (at == g_spans.begin()) return;
    --at;
    Span& s = at->second;
    if (p >= at->first + s.bytes || s.live == 0) return;
    if (--s.live == 0 && at->first != g_filling) {
        UnmapSpan(at->first, s.bytes);
        g_spans.erase(at);
    }
}
