// The C runtime's heap as the runner takes from it: the memory manager's pages
// and large blocks, and every object made with new. A failed new ends the
// process through the out-of-memory exit with the size that was asked for (a
// new-handler never learns it). Every form of new and delete is replaced
// together, so each block is released by the allocator that made it. The
// manager calls CRuntimeAlloc, which also keeps this file in every link.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runner/core/memory_manager.h"

namespace {
// A test's counting allocator, swapped in while worker threads allocate.
std::atomic<MemoryManager::RawAllocFn> g_rawAlloc{nullptr};

// Freed memory stays with the heap until 64 MB of it lies at the top: a script
// that fills and drops a large array each frame would otherwise give its
// pages back and fault them in anew. Blocks below 32 MB come from the heap,
// which grows 16 MB at a time, so that a growing array or map is not mapped,
// copied and unmapped at each step; larger blocks are mapped apart. The heap
// is not advised for large pages: where the kernel compacts memory for
// advised faults, a fast-growing map stalled for seconds in that compaction,
// while small-page faults cost a few microseconds each. Fixing the trim threshold
// alone would also fix the mapping threshold at 128 KB, and the software
// renderer's per-draw blocks of a few megabytes would then be mapped, zeroed,
// faulted in and unmapped on every draw.
struct HeapTuning {
    HeapTuning() {
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
    }
} g_heapTuning;

}  // namespace

void* MemoryManager::CRuntimeAlloc(size_t size) {
    const RawAllocFn alloc = g_rawAlloc.load(std::memory_order_relaxed);
    return alloc ? alloc(size) : std::malloc(size);
}
void* MemoryManager::CRuntimeAllocZeroed(size_t size) {
    const RawAllocFn alloc = g_rawAlloc.load(std::memory_order_relaxed);
    if (!alloc) return std::calloc(1, size);
    void* p = alloc(size);
    if (p) std::memset(p, 0, size);
    return p;
}
void* MemoryManager::CRuntimeRealloc(void* p, size_t oldSize, size_t size) {
    const RawAllocFn alloc = g_rawAlloc.load(std::memory_order_relaxed);
    if (!alloc) return std::realloc(p, size);
    // A test allocator sees every growth as the allocation it is.
    void* q = alloc(size);
    if (!q) return nullptr;
    std::memcpy(q, p, oldSize < size ? oldSize : size);
    std::free(p);
    return q;
}
void MemoryManager::Prefault(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}
void MemoryManager::SetRawAllocator(RawAllocFn fn) { g_rawAlloc.store(fn, std::memory_order_relaxed); }

namespace {

void* NewBlock(std::size_t size) {
    void* p = MemoryManager::CRuntimeAlloc(size ? size : 1);
    if (!p) MemoryManager::OutOfMemory(size);
    return p;
}

void* NewAlignedBlock(std::size_t size, std::align_val_t align, bool nothrow) {
    void* p = nullptr;
    const std::size_t alignment = static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*) : static_cast<std::size_t>(align);
    if (posix_memalign(&p, alignment, size ? size : 1) != 0) p = nullptr;
    if (!p && !nothrow) MemoryManager::OutOfMemory(size);
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return MemoryManager::CRuntimeAlloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return MemoryManager::CRuntimeAlloc(size ? size : 1); }
void* operator new(std::size_t size, std::align_val_t align) { return NewAlignedBlock(size, align, false); }
void* operator new[](std::size_t size, std::align_val_t align) { return NewAlignedBlock(size, align, false); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return NewAlignedBlock(size, align, true);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return NewAlignedBlock(size, align, true);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
