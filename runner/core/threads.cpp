/*
 * Wraps POSIX threads, recursive locks and thread-local slots. CThread::Start passes the object
 * itself to ThreadProc, which runs the function, stores its exit code and then clears the running
 * flag; the owner polls that flag and joins once. Stopping is cooperative: RequestTerminate only
 * sets a flag that the thread function has to ask for.
 */
#include "runner/core/threads.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

#include "runner/core/memory_manager.h"

Mutex::~Mutex() {
    if (m_section) {
        pthread_mutex_destroy(m_section);
        std::free(m_section);
    }
}

void Mutex::Init(const char* name) {
    (void)name;  // names only document the lock
    // A second Init keeps the existing lock, which a thread may be holding.
    if (m_section) return;
    // From the C runtime directly: the memory manager itself uses a Mutex.
    auto* section = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
    if (!section) MemoryManager::OutOfMemory(sizeof(pthread_mutex_t));
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread may lock again what it already holds; it must unlock as many times.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(section, &attr);
    pthread_mutexattr_destroy(&attr);
    m_section = section;
}

bool Mutex::Lock() {
    if (!m_section) Init(nullptr);
    pthread_mutex_lock(m_section);
    return true;
}

void Mutex::Unlock() {
    if (m_section) pthread_mutex_unlock(m_section);
}

namespace {
std::atomic<uint64_t> g_threadsStarted{0};
}  // namespace

uint64_t Thread_StartedCount() { return g_threadsStarted.load(std::memory_order_relaxed); }

// If this allocation fails the pointer stays null, and the terminate flag is then used without a
// lock.
CThread::CThread() { m_mutex = new (std::nothrow) Mutex("TermMutex"); }

CThread::~CThread() {
    // The running thread still uses this object, so destruction blocks until it ends.
    if (m_started && !m_joined) WaitForExit();
    delete m_mutex;
}

bool CThread::Start(ThreadFunction function, void* argument, int flag) {
    (void)flag;
    m_function = function;
    m_argument = argument;
    // Set before the thread exists: set afterwards, it could overwrite the 0 of a thread that had
    // already finished.
    m_running.store(1, std::memory_order_release);
    m_error = 0;
    int rc = pthread_create(&m_handle, nullptr, &CThread::ThreadProc, this);
    if (rc != 0) {
        // pthread_create returns its error code and does not set errno.
        m_error = static_cast<uint32_t>(rc);
        m_running.store(0, std::memory_order_release);
        m_started = false;
        return false;
    }
    m_started = true;
    m_joined = false;
    g_threadsStarted.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void* CThread::ThreadProc(void* record) {
    auto* thread = static_cast<CThread*>(record);
    // Worker allocations carry no allocation context in the log.
    if (MemoryManager::ContextSlot() >= 0) Tls_SetValue(MemoryManager::ContextSlot(), 0);
    // The exit code may be stored relaxed because the release store after it publishes it;
    // swapping the two would let the owner see 0 before the code.
    thread->m_exitCode.store(thread->m_function(thread), std::memory_order_relaxed);
    thread->m_running.store(0, std::memory_order_release);
    return nullptr;
}

void CThread::WaitForExit() {
    // A thread may be joined only once, so m_joined guards the call.
    if (!m_started || m_joined) return;
    pthread_join(m_handle, nullptr);
    m_joined = true;
}

bool CThread::TryJoin() {
    if (!m_started || m_joined) return true;
    if (pthread_tryjoin_np(m_handle, nullptr) != 0) return false;
    m_joined = true;
    return true;
}

bool CThread::TerminateRequested() {
    if (!m_mutex) return m_terminate != 0;
    MutexLock lock(*m_mutex);
    return m_terminate != 0;
}

void CThread::RequestTerminate() {
    if (!m_mutex) {
        m_terminate = 1;
        return;
    }
    MutexLock lock(*m_mutex);
    m_terminate = 1;
}

void Thread_Sleep(uint32_t milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so a sleep cut short by a signal resumes
    // instead of starting over.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

int Tls_Alloc() {
    pthread_key_t key;
    // No destructor is registered, so a slot's value is not freed when its thread ends.
    if (pthread_key_create(&key, nullptr) != 0) return kTlsInvalid;
    return static_cast<int>(key);
}

void Tls_SetValue(int slot, intptr_t value) {
    if (slot < 0) return;
    pthread_setspecific(static_cast<pthread_key_t>(slot), reinterpret_cast<void*>(value));
}

intptr_t Tls_GetValue(int slot) {
    if (slot < 0) return 0;
    return reinterpret_cast<intptr_t>(pthread_getspecific(static_cast<pthread_key_t>(slot)));
}

size_t Thread_StackRemaining() {
    // The lowest address of this thread's stack, read once per thread.
    thread_local uintptr_t low = 0;
    thread_local bool known = false;
    if (!known) {
        // Set before the query, so a failed one is not repeated on each call; low then stays 0 and
        // the result is SIZE_MAX.
        known = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &base, &size) == 0) low = reinterpret_cast<uintptr_t>(base);
            pthread_attr_destroy(&attributes);
        }
    }
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (low == 0) return SIZE_MAX;
    // The stack grows down, so the free part lies between low and this frame.
    return here > low ? here - low : 0;
}
