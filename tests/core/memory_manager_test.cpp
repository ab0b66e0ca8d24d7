#include "runner/core/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runner/core/asan_poison.h"
#include "runner/core/console.h"
#include "platform/os/log_file.h"
#include "runner/core/threads.h"
#include "support/allocation_log.h"
#include "support/test_support.h"

namespace {

const MemoryManager::LogFileOps kPlatformLogFile{Platform_OpenLogFile, Platform_WriteLogFile, Platform_CloseLogFile};

// The log's file comes from the platform layer, as the run gives it.
const bool g_logFileGiven = [] {
    MemoryManager::SetLogFile(kPlatformLogFile);
    return true;
}();

using Record = qbtest::LogRecord;
std::vector<Record> ParseLog(const std::string& bytes) { return qbtest::ParseAllocationLog(bytes); }

const Record* FindAlloc(const std::vector<Record>& records, const void* p) {
    for (const Record& r : records) {
        if (r.tag == "ALLC" && r.Address() == reinterpret_cast<uintptr_t>(p)) return &r;
    }
    return nullptr;
}

void MarkThisThread() {
    static int slot = [] {
        int s = Tls_Alloc();
        MemoryManager::SetContextSlot(s);
        return s;
    }();
    Tls_SetValue(slot, 1);
}

TEST(MemoryManager, SizeClassesServeTheSmallestCellThatFits) {
    struct Case {
        size_t request;
        uint32_t cell;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {64, 64}, {65, 128}, {128, 128}, {129, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MemoryManager::CellSizeFor(c.request), c.cell) << c.request;
        void* p = QB_ALLOC(c.request, false);
        ASSERT_NE(p, nullptr);
        if (c.cell) {
            EXPECT_EQ(MemoryManager::BlockSize(p), c.cell) << c.request;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.cell, 0u) << "cells are aligned to their size";
            EXPECT_FALSE(MemoryManager::IsAllocated(p)) << "a small cell has no header";
        }
        QB_FREE(p);
    }
    EXPECT_EQ(QB_ALLOC(0, true), nullptr);
}

TEST(MemoryManager, FreshCellsCarryTheFillAndClearZeroesTheWholeCell) {
    // Past whatever earlier tests freed: the last of many cells comes from a fresh page.
    std::vector<void*> cells;
    for (int i = 0; i < 40000; ++i) cells.push_back(QB_ALLOC(24, false));
    auto* fresh = static_cast<uint8_t*>(cells.back());
    auto* cleared = static_cast<uint8_t*>(QB_ALLOC(24, true));
    // The whole cell is looked at on purpose: past the 24 bytes are guard bytes.
    Asan::Unpoison(fresh, 32);
    Asan::Unpoison(cleared, 32);
    for (int i = 8; i < 32; ++i) EXPECT_EQ(fresh[i], 0x78) << i;  // the first word held the free link
    for (int i = 0; i < 32; ++i) EXPECT_EQ(cleared[i], 0) << i;
    for (void* p : cells) QB_FREE(p);
    QB_FREE(cleared);
}

TEST(MemoryManager, LargeBlocksCarryAGuardedHeader) {
    const int64_t before = MemoryManager::LargeBlockTotal();
    auto* p = static_cast<uint8_t*>(QB_ALLOC(129, true));
    ASSERT_NE(p, nullptr);
    MemoryManager::BlockHeader h;
    std::memcpy(&h, p - 16, sizeof h);
    EXPECT_EQ(h.size, 129u);
    EXPECT_EQ(h.guard1, MemoryManager::kGuard1);
    EXPECT_EQ(h.guard2, MemoryManager::kGuard2);
    EXPECT_EQ(h.reserved, 0u);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), before + 129);
    QB_FREE(p);
    EXPECT_EQ(MemoryManager::LargeBlockTotal(), before);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
}

TEST(MemoryManager, AFreedCellIsTheNextOneHandedOut) {
    void* a = QB_ALLOC(40, false);
    void* b = QB_ALLOC(40, false);
    QB_FREE(a);
    EXPECT_EQ(QB_ALLOC(40, false), a);
    QB_FREE(b);
    EXPECT_EQ(QB_ALLOC(33, false), b);
}

TEST(MemoryManager, FreedCellsOfManyPagesReturnToTheirOwnClass) {
    // Cells of two classes over several pages each, freed in an order that
    // hops between pages and classes: each must go back to its own class, so
    // the next takes of each size hand out exactly the cells freed of it.
    // Past two pages of the 8-byte class, and over 8 MB of the 128-byte one.
    constexpr int kCells = 80000;
    const size_t sizes[] = {8, 128};
    std::vector<void*> cells[2];
    for (int i = 0; i < kCells; ++i) {
        for (int c = 0; c < 2; ++c) cells[c].push_back(QB_ALLOC(sizes[c], false));
    }
    for (int i = 0; i < kCells; ++i) {
        // Oldest and newest cells alternately.
        const int at = i % 2 ? i / 2 : kCells - 1 - i / 2;
        QB_FREE(cells[i % 4 < 2 ? 0 : 1][size_t(at)]);
        QB_FREE(cells[i % 4 < 2 ? 1 : 0][size_t(at)]);
    }
    for (int c = 0; c < 2; ++c) {
        std::vector<void*> again;
        for (int i = 0; i < kCells; ++i) again.push_back(QB_ALLOC(sizes[c], false));
        std::sort(cells[c].begin(), cells[c].end());
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, cells[c]) << "cells of " << sizes[c] << " bytes";
        for (void* p : again) QB_FREE(p);
    }
}

TEST(MemoryManager, ForeignBlocksGoBackToTheCRuntime) {
    void* foreign = std::calloc(1, 64);
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
    EXPECT_EQ(MemoryManager::BlockSize(foreign), 0u);
    EXPECT_EQ(QB_REALLOC(foreign, 128), nullptr) << "a block the manager never handed out is not reallocated";
    std::memset(foreign, 1, 64);  // still usable
    QB_FREE(foreign);             // handed to free(); ASan would flag a wrong path
}

TEST(MemoryManager, ReallocNeverShrinksOrMovesWithinTheBlock) {
    struct Case {
        size_t from, to;
        bool same;
    } cases[] = {{100, 50, true}, {100, 100, true}, {100, 0, true}, {10, 16, true}, {10, 17, false}, {200, 150, true}};
    for (const Case& c : cases) {
        void* p = QB_ALLOC(c.from, true);
        void* q = QB_REALLOC(p, c.to);
        EXPECT_EQ(q == p, c.same) << c.from << " -> " << c.to;
        QB_FREE(q);
    }
    EXPECT_EQ(QB_REALLOC(nullptr, 0), nullptr);
}

TEST(MemoryManager, ReallocGrowsIntoAClearedBlockAndFreesTheOldCell) {
    auto* p = static_cast<uint8_t*>(QB_ALLOC(100, false));
    Asan::Unpoison(p, 128);  // the whole cell is filled on purpose
    for (int i = 0; i < 128; ++i) p[i] = static_cast<uint8_t>(i + 1);
    auto* q = static_cast<uint8_t*>(QB_REALLOC(p, 200));
    ASSERT_NE(q, p);
    EXPECT_TRUE(MemoryManager::IsAllocated(q));
    for (int i = 0; i < 128; ++i) ASSERT_EQ(q[i], i + 1) << i;
    for (int i = 128; i < 200; ++i) ASSERT_EQ(q[i], 0) << i;
    EXPECT_EQ(QB_ALLOC(100, false), p) << "the old cell is back at the head of its free list";
    QB_FREE(q);
    auto* fromNull = static_cast<uint8_t*>(QB_REALLOC(nullptr, 20));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fromNull[i], 0);
    QB_FREE(fromNull);
}

// A large block grows where it lies when the heap allows, else moves; either
// way it keeps its bytes, header and bookkeeping.
TEST(MemoryManager, GrowingALargeBlockKeepsItsBytesAndItsBookkeeping) {
    for (bool clear : {true, false}) {
        const int64_t before = MemoryManager::LargeBlockTotal();
        auto* p = static_cast<uint8_t*>(QB_ALLOC(200, false));
        for (int i = 0; i < 200; ++i) p[i] = static_cast<uint8_t>(i + 1);
        // A neighbour pinned after it, so that some growths must move.
        void* neighbour = QB_ALLOC(300, false);
        uint8_t* q = p;
        for (size_t size : {300u, 5000u, 70000u, 300000u}) {
            q = static_cast<uint8_t*>(MemoryManager::Realloc(q, size, __FILE__, __LINE__, clear));
            EXPECT_TRUE(MemoryManager::IsAllocated(q)) << size;
            EXPECT_EQ(MemoryManager::BlockSize(q), size);
            EXPECT_EQ(MemoryManager::LargeBlockTotal(), before + 300 + int64_t(size));
            MemoryManager::BlockHeader h;
            std::memcpy(&h, q - 16, sizeof h);
            EXPECT_EQ(h.guard1, MemoryManager::kGuard1);
            EXPECT_EQ(h.guard2, MemoryManager::kGuard2);
        }
        for (int i = 0; i < 200; ++i) ASSERT_EQ(q[i], i + 1) << i;
        if (clear) {
            for (size_t i = 200; i < 300000; ++i) ASSERT_EQ(q[i], 0) << i;
        }
        QB_FREE(q);
        QB_FREE(neighbour);
        EXPECT_EQ(MemoryManager::LargeBlockTotal(), before);
    }
}

// The log records a growth as a new block and the old one freed, in that order.
TEST(MemoryManagerLog, AGrownLargeBlockIsLoggedAsANewBlockThenAFree) {
    qbtest::TempDir dir;
    const std::string path = dir.file("grow.log");
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str()));
    void* p = QB_ALLOC(200, false);
    void* q = QB_REALLOC(p, 400);
    MemoryManager::StopLog();
    ASSERT_NE(q, p);
    QB_FREE(q);
    const std::vector<Record> records = ParseLog(qbtest::ReadFile(path));
    std::vector<std::string> seen;
    for (const Record& r : records) {
        if (r.Address() == reinterpret_cast<uintptr_t>(p)) seen.push_back(r.tag + "p");
        if (r.Address() == reinterpret_cast<uintptr_t>(q)) seen.push_back(r.tag + "q");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ALLCp", "ALLCq", "FREEp"}));
}

// Only a regular file becomes the log: a FIFO (with or without a reader), a
// device or a folder is refused at once, and the log stays off.
TEST(MemoryManagerLog, OnlyARegularFileIsTaken) {
    qbtest::TempDir dir;
    const std::string fifo = dir.file("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        // With a reader a plain open would succeed, and the writes would
        // block once the pipe is full.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const bool taken = MemoryManager::StartLog(fifo.c_str());
        close(reader);
        ASSERT_FALSE(taken) << "a FIFO with a reader";
        ASSERT_FALSE(MemoryManager::LogEnabled());
    }
    ASSERT_FALSE(MemoryManager::StartLog(fifo.c_str())) << "a FIFO without a reader, refused without waiting for one";
    EXPECT_FALSE(MemoryManager::StartLog("/dev/null")) << "a device";
    EXPECT_FALSE(MemoryManager::StartLog(dir.path().c_str())) << "a folder";
    EXPECT_FALSE(MemoryManager::LogEnabled());
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";

    // A regular file that already holds bytes is emptied and taken.
    const std::string plain = dir.file("mem.log");
    if (FILE* f = std::fopen(plain.c_str(), "wb")) {
        std::fputs("old bytes", f);
        std::fclose(f);
    }
    ASSERT_TRUE(MemoryManager::StartLog(plain.c_str()));
    EXPECT_TRUE(MemoryManager::LogEnabled());
    MemoryManager::StopLog();
    EXPECT_EQ(qbtest::ReadFile(plain), "");
}

// The file is opened once: records written after the file was moved follow
// it, and nothing is made anew at the old name.
TEST(MemoryManagerLog, TheFileIsOpenedOnceForTheRun) {
    qbtest::TempDir dir;
    const std::string path = dir.file("mem.log"), moved = dir.file("moved.log");
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str()));
    MemoryManager::LogEvent("first");
    MemoryManager::FlushLog();
    ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
    MemoryManager::LogEvent("second");
    MemoryManager::StopLog();
    EXPECT_FALSE(qbtest::FileExists(path));
    std::vector<std::string> events;
    for (const Record& r : ParseLog(qbtest::ReadFile(moved))) {
        if (r.tag == "EVNT") events.push_back(r.Text());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second"}));
}

// A log asked for before the platform's file is given keeps its records and
// writes them first once the file comes; a waiting path that is no regular
// file is refused then, and the log goes off.
TEST(MemoryManagerLog, ALogStartedBeforeItsFileKeepsItsRecords) {
    qbtest::TempDir dir;
    const std::string path = dir.file("early.log");
    MemoryManager::SetLogFile({});
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str()));
    // More than the 1 MiB buffer holds, so nothing may be dropped while it waits.
    const std::string filler(400, 'x');
    constexpr int kEarly = 3000;
    MemoryManager::LogEvent("early");
    for (int i = 0; i < kEarly; ++i) MemoryManager::LogEvent("%s", filler.c_str());
    MemoryManager::FlushLog();
    EXPECT_FALSE(qbtest::FileExists(path)) << "no file before the platform's";
    MemoryManager::SetLogFile(kPlatformLogFile);
    MemoryManager::LogEvent("late");
    MemoryManager::StopLog();
    std::vector<std::string> events;
    int fillers = 0;
    for (const Record& r : ParseLog(qbtest::ReadFile(path))) {
        if (r.tag != "EVNT") continue;
        if (r.Text() == filler) {
            ++fillers;
        } else {
            events.push_back(r.Text());
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(fillers, kEarly);

    const std::string fifo = dir.file("early.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    MemoryManager::SetLogFile({});
    ASSERT_TRUE(MemoryManager::StartLog(fifo.c_str()));
    MemoryManager::SetLogFile(kPlatformLogFile);
    EXPECT_FALSE(MemoryManager::LogEnabled());
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str())) << "a later log may start";
    MemoryManager::StopLog();
}

TEST(MemoryManager, CellsSurviveManyPagesAndThreads) {
    // More than one page of the 8-byte class, from two threads at once.
    auto work = [](CThread*) -> uint32_t {
        std::vector<void*> blocks;
        for (int i = 0; i < 40000; ++i) {
            auto* p = static_cast<uint32_t*>(QB_ALLOC(8, false));
            *p = static_cast<uint32_t>(i);
            blocks.push_back(p);
        }
        uint32_t bad = 0;
        for (size_t i = 0; i < blocks.size(); ++i) bad += *static_cast<uint32_t*>(blocks[i]) != i;
        for (void* p : blocks) QB_FREE(p);
        return bad;
    };
    CThread a, b;
    ASSERT_TRUE(a.Start(work, nullptr));
    ASSERT_TRUE(b.Start(work, nullptr));
    a.WaitForExit();
    b.WaitForExit();
    EXPECT_EQ(a.m_exitCode.load(), 0u);
    EXPECT_EQ(b.m_exitCode.load(), 0u);
}

TEST(MemoryManagerLog, RecordsParseBackWithNamesBeforeTheirUsers) {
    qbtest::TempDir dir;
    const std::string path = dir.file("mem.log");
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str()));
    MarkThisThread();

    void* plain = QB_ALLOC(40, false);
    MemoryManager::PushContext("string copy");
    void* inContext = QB_ALLOC(20, false);
    MemoryManager::PopContext();
    QB_FREE(plain);
    MemoryManager::LogEvent("SwitchRoom to %s", "room_first");
    MemoryManager::StopLog();

    std::vector<Record> records = ParseLog(qbtest::ReadFile(path));
    const Record* a = FindAlloc(records, plain);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->payload.size(), 24u);
    EXPECT_EQ(a->U32(8), 40u);
    EXPECT_EQ(a->U32(12), 0u);
    EXPECT_EQ(static_cast<int32_t>(a->U32(16)), -1);
    EXPECT_EQ(a->U32(20), 0u);

    const Record* b = FindAlloc(records, inContext);
    ASSERT_NE(b, nullptr);
    const int32_t id = static_cast<int32_t>(b->U32(16));
    bool nameSeen = false;
    for (const Record& r : records) {
        if (&r == b) break;
        if (r.tag == "NAME" && std::string(r.payload.begin(), r.payload.end()) == "string copy") nameSeen = true;
    }
    EXPECT_TRUE(nameSeen) << "the NAME record stands before its first user";
    EXPECT_EQ(id, 0) << "first name gets id 0";

    bool freed = false, event = false;
    for (const Record& r : records) {
        if (r.tag == "FREE" && r.payload.size() == 8 && r.Address() == reinterpret_cast<uintptr_t>(plain)) freed = true;
        if (r.tag == "EVNT" && std::string(r.payload.begin(), r.payload.end()) == "SwitchRoom to room_first") event = true;
    }
    EXPECT_TRUE(freed);
    EXPECT_TRUE(event);
    QB_FREE(inContext);
}

TEST(MemoryManagerLog, EventTextIsCutTo511AndDeepContextsCarryNone) {
    qbtest::TempDir dir;
    const std::string path = dir.file("mem.log");
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str()));
    MarkThisThread();
    MemoryManager::LogEvent("%s", std::string(700, 'e').c_str());
    for (int i = 0; i < 33; ++i) MemoryManager::PushContext("deep");
    void* deep = QB_ALLOC(12, false);
    for (int i = 0; i < 33; ++i) MemoryManager::PopContext();
    MemoryManager::StopLog();

    std::vector<Record> records = ParseLog(qbtest::ReadFile(path));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].tag, "EVNT");
    EXPECT_EQ(records[0].payload.size(), 511u);
    const Record* r = FindAlloc(records, deep);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<int32_t>(r->U32(16)), -1);
    QB_FREE(deep);
}

TEST(MemoryManagerLog, WorkerThreadsCarryNoContext) {
    qbtest::TempDir dir;
    const std::string path = dir.file("mem.log");
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str()));
    MarkThisThread();
    MemoryManager::PushContext("Array Set Value");
    struct Shared {
        void* block;
        intptr_t slot;
    } shared{};
    CThread worker;
    worker.Start(
        [](CThread* t) -> uint32_t {
            auto* s = static_cast<Shared*>(t->m_argument);
            s->slot = Tls_GetValue(MemoryManager::ContextSlot());
            s->block = QB_ALLOC(50, false);
            return 0;
        },
        &shared);
    worker.WaitForExit();
    MemoryManager::PopContext();
    MemoryManager::StopLog();
    EXPECT_EQ(shared.slot, 0);
    const std::vector<Record> records = ParseLog(qbtest::ReadFile(path));
    const Record* r = FindAlloc(records, shared.block);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<int32_t>(r->U32(16)), -1);
    QB_FREE(shared.block);
}

// Threads allocating and freeing at once: every record reads back whole and
// each block's ALLC precedes its FREE.
TEST(MemoryManagerLog, RecordsFromSeveralThreadsReadBackWhole) {
    qbtest::TempDir dir;
    const std::string path = dir.file("mem.log");
    ASSERT_TRUE(MemoryManager::StartLog(path.c_str()));
    constexpr int kThreads = 4, kBlocks = 2000;
    struct Work {
        std::vector<void*> kept;
    } work[kThreads];
    auto body = [](CThread* t) -> uint32_t {
        auto* w = static_cast<Work*>(t->m_argument);
        for (int i = 0; i < kBlocks; ++i) {
            void* p = QB_ALLOC(size_t(8 + (i % 300)), false);
            if (i % 2) {
                QB_FREE(p);
            } else {
                w->kept.push_back(p);
            }
        }
        return 0;
    };
    CThread threads[kThreads];
    for (int i = 0; i < kThreads; ++i) ASSERT_TRUE(threads[i].Start(body, &work[i]));
    for (CThread& t : threads) t.WaitForExit();
    MemoryManager::StopLog();

    const std::vector<Record> records = ParseLog(qbtest::ReadFile(path));
    EXPECT_EQ(qbtest::CountRecords(records, "ALLC"), size_t(kThreads * kBlocks));
    EXPECT_EQ(qbtest::CountRecords(records, "FREE"), size_t(kThreads * kBlocks / 2));
    std::unordered_map<uint64_t, int> live;  // address -> ALLC records not yet freed
    for (const Record& r : records) {
        if (r.tag == "ALLC") {
            ASSERT_EQ(r.payload.size(), 24u);
            EXPECT_EQ(static_cast<int32_t>(r.U32(16)), -1) << "worker threads carry no context";
            ++live[r.Address()];
        } else if (r.tag == "FREE") {
            EXPECT_GT(live[r.Address()]--, 0) << "a FREE before its ALLC";
        }
    }
    for (Work& w : work) {
        for (void* p : w.kept) QB_FREE(p);
    }
}

void* FailingAllocator(size_t) { return nullptr; }

TEST(MemoryManagerDeathTest, OutOfMemoryEndsTheProcessWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the text goes to stdout; the matcher reads stderr
            Console_SetHeadless(true);
            MemoryManager::SetRawAllocator(FailingAllocator);
            QB_ALLOC(4096, false);
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 4096 bytes");
}

TEST(MemoryManagerDeathTest, AFailedNewNamesTheSizeItAskedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Console_SetHeadless(true);
            MemoryManager::SetRawAllocator(FailingAllocator);
            volatile char* object = new char[12345];
            object[0] = 1;
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 12345 bytes");
}

// _Exit skips atexit: the buffered tail is written before the out-of-memory exit.
TEST(MemoryManagerDeathTest, TheLogTailIsWrittenBeforeTheOutOfMemoryExit) {
    qbtest::TempDir dir;
    const std::string path = dir.file("mem.log");
    const std::string saved = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes where this process reads
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Console_SetHeadless(true);
            MemoryManager::StartLog(path.c_str());
            QB_ALLOC(40, false);
            MemoryManager::LogEvent("before the end");
            MemoryManager::SetRawAllocator(FailingAllocator);
            QB_ALLOC(4096, false);
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 4096 bytes");
    GTEST_FLAG_SET(death_test_style, saved);
    const std::vector<Record> records = ParseLog(qbtest::ReadFile(path));
    EXPECT_EQ(qbtest::CountRecords(records, "ALLC"), 1u);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().tag, "EVNT");
    EXPECT_EQ(records.back().Text(), "before the end");
}

TEST(MemoryManagerDeathTest, AHeaderOverflowIsOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Console_SetHeadless(true);
            QB_ALLOC(0xFFFFFFF8ull, false);
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 4294967288 bytes");
}

}  // namespace

#ifdef QB_ASAN
// The sanitizer build poisons free cells and the guard bytes of live ones, so
// faults inside the manager's own pages are reported as on the C heap.
TEST(MemoryManagerDeathTest, TheSanitizerSeesFreedAndOverrunSmallCells) {
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(QB_ALLOC(24, false));
            QB_FREE(const_cast<char*>(p));
            (void)p[0];
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(QB_ALLOC(24, false));
            p[24] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = QB_ALLOC(24, false);
            QB_FREE(p);
            QB_FREE(p);
        },
        "double-free of the pool cell");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile char*>(QB_REALLOC(QB_ALLOC(100, false), 40));
            p[40] = 1;
        },
        "use-after-poison");
}
#endif
