// Size-class pages for small blocks, guarded C-runtime blocks for large ones,
// and the optional binary allocation log.
//
// Invariant: every page of a class is listed in PageRanges() (sorted by start)
// and every live large block is in LargeBlocks(); Free and Realloc decide
// ownership from these two tables alone, so no byte outside a block is ever
// read to tell what it is.
#include "runner/core/memory_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runner/core/asan_poison.h"
#include "runner/core/console.h"
#include "runner/core/threads.h"

namespace MemoryManager {
namespace {

struct SizeClass {
    uint32_t cellSize;
    uint32_t payload;
    void* pages = nullptr;     // newest page; its first word links to the previous one
    void* freeList = nullptr;  // first free cell; each free cell's first word links on
};

SizeClass g_classes[5] = {
    {8, 0x20000}, {16, 0x40000}, {32, 0x40000}, {64, 0x80000}, {128, 0x80000},
};

struct PageRange {
    uintptr_t start;  // page address + link word
    uintptr_t end;    // start + payload
    SizeClass* cls;
};
// Made on first use and never destroyed: other static initialisers and
// destructors allocate and free in any order.
std::vector<PageRange>& PageRanges() {
    static auto* ranges = new std::vector<PageRange>();
    return *ranges;
}
// A hash of this file's own: the table's code is instantiated here alone,
// so a fuzz build that leaves this file without coverage (its paths follow
// the blocks' addresses, which differ from run to run) leaves all of it.
struct BlockHash {
    size_t operator()(const void* p) const { return std::hash<const void*>()(p); }
};
using LargeBlockSet = std::unordered_set<const void*, BlockHash>;
LargeBlockSet& LargeBlocks() {
    static auto* blocks = new LargeBlockSet();
    return *blocks;
}

// The manager's lock, taken by every allocation and free: re-entrant (Realloc
// allocates and frees under it), one exchange to take and a plain store to
// give back. Its holds are short (a page of cells at most), so a waiter spins
// a little and then yields. Constant-initialised and trivially destroyed, so
// it serves static initialisers and destructors in any order.
thread_local char t_lockOwner;
class ManagerLock {
public:
    void lock() {
        const void* self = &t_lockOwner;
        // Only this thread ever stores its own address here.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        if (m_held.exchange(true, std::memory_order_acquire)) Wait();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    void unlock() {
        if (--m_depth > 0) return;
        m_owner.store(nullptr, std::memory_order_relaxed);
        m_held.store(false, std::memory_order_release);
    }

private:
    __attribute__((noinline)) void Wait() {
        for (int tries = 0;; ++tries) {
            if (!m_held.load(std::memory_order_relaxed) && !m_held.exchange(true, std::memory_order_acquire)) return;
            if (tries >= 64) std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
            else __builtin_ia32_pause();
#endif
        }
    }

    std::atomic<bool> m_held{false};
    std::atomic<const void*> m_owner{nullptr};
    int m_depth = 0;
};
ManagerLock g_lock;

using ManagerLockScope = std::lock_guard<ManagerLock>;

int64_t g_largeTotal = 0;
uint64_t g_frames = 0;

const char* g_contexts[kContextDepth] = {};
int g_contextDepth = 0;
int g_contextSlot = -1;

RunningNameFn g_runningName = nullptr;
FrameWalkFn g_frameWalker = nullptr;
OutOfMemoryNoticeFn g_outOfMemoryNotice = nullptr;
LogFileOps g_logFile{};

// --- the allocation log -------------------------------------------------------
constexpr size_t kLogBufferSize = 1048576;
constexpr size_t kStageSize = 16384;

struct AllocationLog {
    // Open for the whole run: a regular file, written in order. Until the
    // platform's file comes (a log asked for before main) the path waits
    // and the buffer grows to keep every record.
    int fd = -1;
    std::string pendingPath;
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    size_t fill = 0;
    unsigned char stage[kStageSize];
    size_t stageFill = 0;
    bool composing = false;
    std::unordered_map<uint32_t, int32_t> names;  // Hash_String (top bit clear) -> id
    int32_t nextName = 0;
};
AllocationLog* g_log = nullptr;

ManagerLock& Lock() { return g_lock; }

// A failed C-runtime allocation ends the process, naming the size the caller asked for.
void* RawAlloc(size_t size, size_t requested) {
    void* p = CRuntimeAlloc(size);
    if (!p) OutOfMemory(requested);
    return p;
}

void* RawAllocZeroed(size_t size, size_t requested) {
    void* p = CRuntimeAllocZeroed(size);
    if (!p) OutOfMemory(requested);
    return p;
}

SizeClass* ClassFor(size_t size) {
    if (size == 0 || size > kLargestSmallBlock) return nullptr;
    if (size <= 8) return &g_classes[0];
    if (size <= 16) return &g_classes[1];
    if (size <= 32) return &g_classes[2];
    if (size <= 64) return &g_classes[3];
    return &g_classes[4];
}

void MakePage(SizeClass& cls) {
    const size_t link = sizeof(void*);
    const size_t bytes = link + cls.payload + cls.cellSize;
    unsigned char* page = static_cast<unsigned char*>(RawAlloc(bytes, cls.cellSize));
    std::memset(page + link, 0x78, bytes - link);
    *reinterpret_cast<void**>(page) = cls.pages;
    cls.pages = page;

    const uintptr_t start = reinterpret_cast<uintptr_t>(page) + link;
    const uintptr_t first = (start + cls.cellSize) & ~uintptr_t(cls.cellSize - 1);
    const uint32_t cells = cls.payload / cls.cellSize - 1;
    // Push in address order so the page's highest cell ends at the head.
    for (uint32_t i = 0; i < cells; ++i) {
        void* cell = reinterpret_cast<void*>(first + uintptr_t(i) * cls.cellSize);
        *static_cast<void**>(cell) = cls.freeList;
        cls.freeList = cell;
    }
    // Free cells are poisoned; a cell is opened as it is handed out.
    Asan::Poison(page + link, bytes - link);
    PageRange range{start, start + cls.payload, &cls};
    auto& ranges = PageRanges();
    auto at = std::upper_bound(ranges.begin(), ranges.end(), range,
                               [](const PageRange& a, const PageRange& b) { return a.start < b.start; });
    ranges.insert(at, range);
}

// The page last found for each 128 KB stretch of addresses (the smallest
// payload, so a stretch meets at most two pages): blocks are mostly freed in
// the few pages in use. Pages are never given back, so a copy stays true.
// The caller holds the lock.
constexpr int kStretchShift = 17;
PageRange g_foundPages[64] = {};

SizeClass* SearchPages(uintptr_t a, PageRange& found);

inline SizeClass* OwningClass(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    PageRange& found = g_foundPages[(a >> kStretchShift) % 64];
    if (a - found.start < found.end - found.start) return found.cls;
    return SearchPages(a, found);
}

__attribute__((noinline)) SizeClass* SearchPages(uintptr_t a, PageRange& found) {
    const auto& ranges = PageRanges();
    auto it = std::upper_bound(ranges.begin(), ranges.end(), a,
                               [](uintptr_t v, const PageRange& r) { return v < r.start; });
    if (it == ranges.begin()) return nullptr;
    --it;
    if (a >= it->end) return nullptr;
    found = *it;
    return it->cls;
}

BlockHeader* LargeHeader(const void* p) {
    if (LargeBlocks().find(p) == LargeBlocks().end()) return nullptr;
    BlockHeader* h = reinterpret_cast<BlockHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) - sizeof(BlockHeader));
    return (h->guard1 == kGuard1 && h->guard2 == kGuard2) ? h : nullptr;
}

void* TakeBlock(size_t size, bool clear) {
    if (SizeClass* cls = ClassFor(size)) {
        ManagerLockScope lock(Lock());
        if (!cls->freeList) MakePage(*cls);
        void* cell = cls->freeList;
        Asan::Unpoison(cell, cls->cellSize);
        cls->freeList = *static_cast<void**>(cell);
        if (clear) std::memset(cell, 0, cls->cellSize);
        // The bytes past the size asked for are guard bytes.
        Asan::Poison(static_cast<unsigned char*>(cell) + size, cls->cellSize - size);
        return cell;
    }
    // The header's size field is 32 bits; a size whose header arithmetic
    // overflows is out of memory, not a silently short block.
    if (size > kLargestBlock) OutOfMemory(size);
    // Made and cleared outside the lock: mapping and touching a large block
    // takes time, and other threads (the main one above all) must not wait
    // for it. Only the table entry needs the lock.
    unsigned char* raw = static_cast<unsigned char*>(clear ? RawAllocZeroed(size + sizeof(BlockHeader), size)
                                                           : RawAlloc(size + sizeof(BlockHeader), size));
    BlockHeader* h = reinterpret_cast<BlockHeader*>(raw);
    h->size = static_cast<uint32_t>(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->reserved = 0;
    void* p = raw + sizeof(BlockHeader);
    ManagerLockScope lock(Lock());
    LargeBlocks().insert(p);
    g_largeTotal += static_cast<int64_t>(size);
    return p;
}

// The caller holds the lock.
void* GrowLarge(BlockHeader* h, size_t size, bool clear) {
    if (size > kLargestBlock) OutOfMemory(size);
    const size_t old = h->size;
    void* p = h + 1;
    auto* raw = static_cast<unsigned char*>(CRuntimeRealloc(h, old + sizeof(BlockHeader), size + sizeof(BlockHeader)));
    if (!raw) OutOfMemory(size);
    void* q = raw + sizeof(BlockHeader);
    if (q != p) {
        LargeBlocks().erase(p);
        LargeBlocks().insert(q);
    }
    reinterpret_cast<BlockHeader*>(raw)->size = static_cast<uint32_t>(size);
    if (clear) std::memset(static_cast<unsigned char*>(q) + old, 0, size - old);
    g_largeTotal += static_cast<int64_t>(size - old);
    return q;
}

// --- log writing (callers hold the lock) ------------------------------------------
uint32_t HashName(const char* s) {
    // FNV-1a; only equality of ids matters to the log.
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h & 0x7FFFFFFFu;
}

void AppendFile(const unsigned char* bytes, size_t n) {
    if (g_log->fd >= 0 && n) g_logFile.write(g_log->fd, bytes, n);
}

// Keeps n more bytes in the buffer while the file is still to come.
bool GrowPending(size_t n) {
    if (g_log->fd >= 0) return false;
    size_t capacity = g_log->capacity;
    while (capacity - g_log->fill <= n) capacity *= 2;
    void* grown = CRuntimeRealloc(g_log->buffer, g_log->capacity, capacity);
    if (!grown) OutOfMemory(capacity);
    g_log->buffer = static_cast<unsigned char*>(grown);
    g_log->capacity = capacity;
    return true;
}

void WriteLogBytes(const void* bytes, size_t n) {
    if (g_log->fill + n >= g_log->capacity && !GrowPending(n)) {
        AppendFile(g_log->buffer, g_log->fill);
        g_log->fill = 0;
        if (n >= g_log->capacity) {
            AppendFile(static_cast<const unsigned char*>(bytes), n);
            return;
        }
    }
    std::memcpy(g_log->buffer + g_log->fill, bytes, n);
    g_log->fill += n;
}

void StageBegin() {
    g_log->composing = true;
    g_log->stageFill = 0;
}

void Stage(const void* bytes, size_t n) {
    if (g_log->stageFill + n > kStageSize) {
        dbg_csol->Output("block too big (> 16384 bytes)\n");
        return;
    }
    std::memcpy(g_log->stage + g_log->stageFill, bytes, n);
    g_log->stageFill += n;
}

void StageU32(uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Stage(b, 4);
}

// Pointer-sized address field: the high word, then the low word, so a 32-bit
// address reads as four zero bytes followed by the address.
void StageAddress(const void* p) {
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    StageU32(static_cast<uint32_t>(a >> 32));
    StageU32(static_cast<uint32_t>(a));
}

void StageEnd(const char tag[4]) {
    unsigned char head[8];
    std::memcpy(head, tag, 4);
    const uint32_t n = static_cast<uint32_t>(g_log->stageFill);
    head[4] = uint8_t(n);
    head[5] = uint8_t(n >> 8);
    head[6] = uint8_t(n >> 16);
    head[7] = uint8_t(n >> 24);
    WriteLogBytes(head, 8);
    WriteLogBytes(g_log->stage, g_log->stageFill);
    g_log->composing = false;
}

int32_t NameId(const char* name) {
    if (!name) return -1;
    const uint32_t h = HashName(name);
    auto it = g_log->names.find(h);
    if (it != g_log->names.end()) return it->second;
    const int32_t id = g_log->nextName++;
    g_log->names.emplace(h, id);
    // The NAME record goes out before its user, which is still being staged.
    const size_t len = std::strlen(name);
    unsigned char head[8] = {'N', 'A', 'M', 'E', uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
    WriteLogBytes(head, 8);
    WriteLogBytes(name, len);
    return id;
}

bool ThreadMarked() {
    return g_contextSlot >= 0 && Tls_GetValue(g_contextSlot) == 1;
}

struct FramePairs {
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

void EmitFrame(void* ctx, const char* name, int line) {
    static_cast<FramePairs*>(ctx)->pairs.emplace_back(NameId(name), line);
}

void LogAlloc(const void* p, size_t size) {
    if (!g_log || g_log->composing) return;
    const bool marked = ThreadMarked();
    int32_t context = -1;
    FramePairs frames;
    // Names are resolved before composing: a NAME record must precede its user.
    if (marked) {
        const char* running = g_runningName ? g_runningName() : nullptr;
        if (running) {
            context = NameId(running);
        } else if (g_contextDepth >= 1 && g_contextDepth < kContextDepth && g_contexts[g_contextDepth]) {
            context = NameId(g_contexts[g_contextDepth]);
        }
        if (g_frameWalker) g_frameWalker(&frames, EmitFrame);
    }
    StageBegin();
    StageAddress(p);
    StageU32(static_cast<uint32_t>(size));
    StageU32(static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32));
    StageU32(static_cast<uint32_t>(context));
    StageU32(static_cast<uint32_t>(frames.pairs.size()));
    for (auto& [name, line] : frames.pairs) {
        StageU32(static_cast<uint32_t>(name));
        StageU32(static_cast<uint32_t>(line));
    }
    StageEnd("ALLC");
}

void LogFree(const void* p) {
    if (!g_log || g_log->composing) return;
    StageBegin();
    StageAddress(p);
    StageEnd("FREE");
}

void FlushAtExit() { FlushLog(); }

// Started among the static initialisers, before main: the log may be asked for
// on the command line.
struct StartUp {
    StartUp() {
        Init();
        std::atexit(FlushAtExit);
    }
} g_startUp;

}  // namespace

void* Alloc(size_t size, const char* file, int line, bool clear) {
    (void)file;
    (void)line;
    if (size == 0) return nullptr;
    void* p = TakeBlock(size, clear);
    if (g_log) {
        // Composed under the lock: the staging block is shared by every thread.
        ManagerLockScope lock(Lock());
        LogAlloc(p, size);
    }
    return p;
}

void Free(void* p) {
    if (!p) return;
    void* release = p;
    {
        ManagerLockScope lock(Lock());
        LogFree(p);
        if (SizeClass* cls = OwningClass(p)) {
            // A live cell's first byte is always open: a poisoned one is free already.
            if (Asan::IsPoisoned(p)) Asan::ReportDoubleFree(p);
            Asan::Unpoison(p, cls->cellSize);
            *static_cast<void**>(p) = cls->freeList;
            cls->freeList = p;
            Asan::Poison(p, cls->cellSize);
            return;
        }
        if (BlockHeader* h = LargeHeader(p)) {
            g_largeTotal -= h->size;
            LargeBlocks().erase(p);
            release = h;
        }
    }
    // Outside the lock: giving a large block's pages back takes time, and the
    // block is no longer in the table.
    std::free(release);
}

void* Realloc(void* p, size_t size, const char* file, int line, bool clear) {
    if (!p) return size == 0 ? nullptr : Alloc(size, file, line, clear);
    ManagerLockScope lock(Lock());
    size_t old = 0;
    if (SizeClass* cls = OwningClass(p)) {
        old = cls->cellSize;
        // Guard bytes are copied (and reopened when the cell still fits).
        Asan::Unpoison(p, old);
        if (old >= size && size > 0) Asan::Poison(static_cast<unsigned char*>(p) + size, old - size);
    } else if (BlockHeader* h = LargeHeader(p)) {
        old = h->size;
        // Large to large grows where it lies when the heap allows; the log
        // keeps recording a growth as a new block and the old one freed.
        if (old < size && !g_log) return GrowLarge(h, size, clear);
    } else {
        dbg_csol->Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (old >= size) return p;
    // Only the part past the old bytes may need zeroing.
    auto* q = static_cast<unsigned char*>(Alloc(size, file, line, false));
    const size_t full = CellSizeFor(size) ? CellSizeFor(size) : size;
    Asan::Unpoison(q, full);
    std::memcpy(q, p, old);
    if (clear) std::memset(q + old, 0, full - old);
    Asan::Poison(q + size, full - size);
    Free(p);
    return q;
}

bool IsAllocated(const void* p) {
    if (!p) return false;
    ManagerLockScope lock(Lock());
    return LargeHeader(p) != nullptr;
}

uint32_t CellSizeFor(size_t size) {
    SizeClass* cls = ClassFor(size);
    return cls ? cls->cellSize : 0;
}

size_t BlockSize(const void* p) {
    if (!p) return 0;
    ManagerLockScope lock(Lock());
    if (SizeClass* cls = OwningClass(p)) return cls->cellSize;
    if (BlockHeader* h = LargeHeader(p)) return h->size;
    return 0;
}

void PushContext(const char* name) {
    if (!ThreadMarked()) return;
    ++g_contextDepth;
    if (g_contextDepth >= 0 && g_contextDepth < kContextDepth) g_contexts[g_contextDepth] = name;
}

void PopContext() {
    if (!ThreadMarked()) return;
    if (g_contextDepth >= 0 && g_contextDepth < kContextDepth) g_contexts[g_contextDepth] = nullptr;
    --g_contextDepth;
}

void LogEvent(const char* format, ...) {
    if (!g_log) return;
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    ManagerLockScope lock(Lock());
    if (g_log->composing) return;
    StageBegin();
    Stage(text, std::min<size_t>(static_cast<size_t>(n), 511));
    StageEnd("EVNT");
}

void DumpTotals() {
    const int64_t total = LargeBlockTotal();
    dbg_csol->Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(total), static_cast<unsigned long>(total));
}

void DumpStats() {}

void CountFrame() { ++g_frames; }
uint64_t FrameCount() { return g_frames; }

int64_t LargeBlockTotal() {
    ManagerLockScope lock(Lock());
    return g_largeTotal;
}

// The process's raw command line, read before the entry point has its
// arguments: the manager starts before main.
static std::vector<std::string> RawCommandLine() {
    std::vector<std::string> args;
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return args;
    std::string arg;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c != '\0') {
            arg += static_cast<char>(c);
            continue;
        }
        args.push_back(arg);
        arg.clear();
    }
    if (!arg.empty()) args.push_back(arg);
    std::fclose(f);
    return args;
}

void Init() {
    std::vector<std::string> args = RawCommandLine();
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-memlog") {
            std::string name = args[i + 1].substr(0, 2047);
            StartLog(name.c_str());
            break;
        }
    }
}

// Opens the waiting path through the platform's file; the caller holds the
// lock. False (and the log off) when the path is not a file the log may take.
bool OpenLogFile(const char* path) {
    const int fd = g_logFile.open(path);
    if (fd >= 0) {
        g_log->fd = fd;
        g_log->pendingPath.clear();
        return true;
    }
    if (fd == kLogNotRegular) {
        dbg_csol->Output("The allocation log %s is not a regular file\n", path);
    } else {
        dbg_csol->Output("Unable to create the allocation log %s\n", path);
    }
    return false;
}

void FreeLog(AllocationLog* log) {
    std::free(log->buffer);
    log->~AllocationLog();
    std::free(log);
}

bool StartLog(const char* path) {
    ManagerLockScope lock(Lock());
    if (g_log) return false;
    auto* log = static_cast<AllocationLog*>(RawAlloc(sizeof(AllocationLog), sizeof(AllocationLog)));
    new (log) AllocationLog();
    log->buffer = static_cast<unsigned char*>(RawAlloc(kLogBufferSize, kLogBufferSize));
    log->capacity = kLogBufferSize;
    g_log = log;
    if (!g_logFile.open) {
        log->pendingPath = path;
        return true;
    }
    if (OpenLogFile(path)) return true;
    g_log = nullptr;
    FreeLog(log);
    return false;
}

void FlushLog() {
    ManagerLockScope lock(Lock());
    if (!g_log || g_log->fill == 0 || g_log->fd < 0) return;
    AppendFile(g_log->buffer, g_log->fill);
    g_log->fill = 0;
}

void WriteLogTailFromSignal() {
    AllocationLog* log = g_log;
    if (!log || log->fill == 0) return;
    // Before the file opens there is nowhere to write the tail.
    if (log->fd < 0) return;
    g_logFile.write(log->fd, log->buffer, log->fill);
    log->fill = 0;
}

void StopLog() {
    FlushLog();
    ManagerLockScope lock(Lock());
    if (!g_log) return;
    AllocationLog* log = g_log;
    g_log = nullptr;
    if (log->fd >= 0) g_logFile.close(log->fd);
    FreeLog(log);
}

bool LogEnabled() { return g_log != nullptr; }

void OutOfMemory(uint64_t size) {
    if (!Console_IsHeadless() && g_outOfMemoryNotice) g_outOfMemoryNotice("Fatal Memory Error", "Out of Memory!");
    std::printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(size));
    std::fflush(stdout);
    WriteLogTailFromSignal();  // _Exit skips the atexit flush
    std::_Exit(-1);
}

void SetContextSlot(int slot) { g_contextSlot = slot; }
int ContextSlot() { return g_contextSlot; }
void SetRunningNameSource(RunningNameFn fn) { g_runningName = fn; }
void SetFrameWalker(FrameWalkFn fn) { g_frameWalker = fn; }
void SetOutOfMemoryNotice(OutOfMemoryNoticeFn fn) { g_outOfMemoryNotice = fn; }
void SetLogFile(const LogFileOps& ops) {
    ManagerLockScope lock(Lock());
    g_logFile = ops;
    if (!g_log || g_log->fd >= 0 || !ops.open) return;
    // The log asked for before main opens now, and its records so far go first.
    const std::string path = g_log->pendingPath;
    if (!OpenLogFile(path.c_str())) {
        AllocationLog* log = g_log;
        g_log = nullptr;
        FreeLog(log);
        return;
    }
    AppendFile(g_log->buffer, g_log->fill);
    g_log->fill = 0;
}

}  // namespace MemoryManager
