// The runner's allocator for raw blocks (texts, array rows, tables, value storage).
//
// Invariant: a block of up to 128 bytes is a cell of one of five size classes
// (8, 16, 32, 64, 128) and lies inside exactly one page of its class; every
// larger block is a C-runtime allocation preceded by a 16-byte header whose
// guard words are 0xDEADC0DE and 0xBAADB00B. Blocks never shrink. Objects made
// with `new` stay on the C++ heap; a pointer Free does not own goes to free().
#pragma once

#include <cstddef>
#include <cstdint>

namespace MemoryManager {

constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr uint32_t kLargestSmallBlock = 128;
constexpr int kContextDepth = 32;

struct BlockHeader {
    uint32_t size;
    uint32_t guard1;
    uint32_t guard2;
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == 16);
// The largest block the manager gives: a larger size with its header would
// not fit the header's 32-bit size field, and is out of memory.
constexpr uint64_t kLargestBlock = 0xFFFFFFFFull - sizeof(BlockHeader) - 1;

void* Alloc(size_t size, const char* file, int line, bool clear);
void Free(void* p);
// The bytes past the old size read as cleared, or are left as they come
// when clear is false (for callers that fill them).
void* Realloc(void* p, size_t size, const char* file, int line, bool clear = true);
template <typename T>
inline void ReallocPtr(T*& p, size_t size, const char* file, int line) {
    p = static_cast<T*>(Realloc(p, size, file, line));
}
bool IsAllocated(const void* p);

// Cell size serving a request, 0 for a large block or a size of 0.
uint32_t CellSizeFor(size_t size);
// Size the manager recorded for a block it owns (cell size or header size), 0 otherwise.
size_t BlockSize(const void* p);

void PushContext(const char* name);
void PopContext();
void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DumpTotals();
void DumpStats();
void CountFrame();
uint64_t FrameCount();
int64_t LargeBlockTotal();

// Allocation log ("-memlog FILE"). Init reads the process's own command line;
// tests call StartLog directly, which opens the file once for the run and
// refuses (false) a path that is not a regular file, such as a FIFO or a
// device (before SetLogFile, the path waits for it). FlushLog writes the
// buffered tail (also run at exit).
void Init();
bool StartLog(const char* path);
void FlushLog();
// Writes the buffered tail through the signal-safe append, taking no lock,
// for the exits that skip atexit (out of memory, crash and signal handlers).
void WriteLogTailFromSignal();
void StopLog();
bool LogEnabled();

// Out-of-memory path: message box unless headless, the text on stdout, exit -1.
[[noreturn]] void OutOfMemory(uint64_t size);

// Which threads carry allocation contexts: the thread-local slot the start
// sequence sets to 1 on the main thread.
void SetContextSlot(int slot);
int ContextSlot();

// Source of the running builtin's name for the log's context ids (null when none).
using RunningNameFn = const char* (*)();
void SetRunningNameSource(RunningNameFn fn);

// Walks the interpreter's frames innermost first, calling emit(name, line) for each.
using FrameEmitFn = void (*)(void* ctx, const char* name, int line);
using FrameWalkFn = void (*)(void* ctx, FrameEmitFn emit);
void SetFrameWalker(FrameWalkFn fn);

// The message box of the out-of-memory exit, filled by the run at start-up
// (none before it, and none when headless).
using OutOfMemoryNoticeFn = void (*)(const char* title, const char* text);
void SetOutOfMemoryNotice(OutOfMemoryNoticeFn fn);

// The log's file, from the platform layer (the run gives it at start-up).
// open takes only a regular file, without waiting for a FIFO's reader, and
// empties it: a handle, or kLogNotRegular / kLogCannotCreate. write writes
// every byte with async-signal-safe calls, keeping errno. A log started
// before these come keeps its records in memory and opens its file then.
constexpr int kLogCannotCreate = -1;
constexpr int kLogNotRegular = -2;
struct LogFileOps {
    int (*open)(const char* path) = nullptr;
    void (*write)(int handle, const void* bytes, size_t size) = nullptr;
    void (*close)(int handle) = nullptr;
};
void SetLogFile(const LogFileOps& ops);

// A C-runtime allocation (pages, large blocks, objects made with new); null on failure.
void* CRuntimeAlloc(size_t size);
// The same, zeroed (fresh pages of a large block are not written twice).
void* CRuntimeAllocZeroed(size_t size);
// Resizes a C-runtime allocation of oldSize bytes, in place when the heap can;
// null on failure, when p is still valid.
void* CRuntimeRealloc(void* p, size_t oldSize, size_t size);
// Faults in the whole pages of bytes at p, which the caller is about to fill,
// in one call to the kernel rather than one fault a page (dear on a virtual
// machine). Small pages only; a system that cannot leaves them to fault.
void Prefault(void* p, size_t bytes);
// Test hook: the C-runtime allocation the manager uses (null restores malloc).
using RawAllocFn = void* (*)(size_t);
void SetRawAllocator(RawAllocFn fn);

}  // namespace MemoryManager

#define QB_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define QB_REALLOC(p, size) MemoryManager::Realloc((p), (size), __FILE__, __LINE__)
#define QB_FREE(p) MemoryManager::Free(p)
