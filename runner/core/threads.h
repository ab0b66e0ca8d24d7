// The runner's thin layer over threads, re-entrant locks and thread-local slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

class Mutex {
public:
    Mutex() = default;
    explicit Mutex(const char* name) { Init(name); }
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Makes the lock for an existing object (the memory manager makes its own lazily).
    void Init(const char* name);
    bool IsInitialised() const { return m_section != nullptr; }
    bool Lock();
    void Unlock();

private:
    pthread_mutex_t* m_section = nullptr;  // re-entrant; allocated from the C runtime
};

// Holds a Mutex for a scope, so an early return or an unwind releases it.
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

class CThread;
using ThreadFunction = uint32_t (*)(CThread* thread);

class CThread {
public:
    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    bool Start(ThreadFunction function, void* argument, int flag = 1);
    void WaitForExit();
    // Joins the thread only when it has wholly ended, without waiting; true
    // once it is joined (or when none was started).
    bool TryJoin();

    // Read and written by the owner and the thread function under m_mutex.
    bool TerminateRequested();
    void RequestTerminate();

    bool m_started = false;     // the thread exists (joinable)
    uint32_t m_error = 0;       // the system's error code when the start failed
    uint8_t m_terminate = 0;
    // Written by the thread as it ends (release) and polled by the owner
    // (acquire): once running reads 0, the exit code and all the function
    // wrote are visible.
    std::atomic<uint8_t> m_running{0};
    void* m_argument = nullptr;
    ThreadFunction m_function = nullptr;
    Mutex* m_mutex = nullptr;   // "TermMutex"
    std::atomic<uint32_t> m_exitCode{0};

private:
    static void* ThreadProc(void* record);
    pthread_t m_handle{};
    bool m_joined = false;
};

void Thread_Sleep(uint32_t milliseconds);

// Threads CThread has started in this process: the test suite reads it to
// find the tests that start threads (which the thread sanitizer run covers).
uint64_t Thread_StartedCount();

// Bytes of the calling thread's native stack still free below the caller
// (SIZE_MAX when its bounds cannot be read): native recursion that scripts
// drive checks it, so a script recursing without end is refused, not a crash.
size_t Thread_StackRemaining();

constexpr int kTlsInvalid = -1;
int Tls_Alloc();
void Tls_SetValue(int slot, intptr_t value);
intptr_t Tls_GetValue(int slot);
