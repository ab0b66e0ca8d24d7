#include "runner/library/http_requests.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_builtins.h"

// What one request's thread works on. The fields above the line are set on
// the main thread before the thread starts and only read after; those below
// it are the thread's own until it ends; the atomics are read every frame,
// and the abort is the main thread's way to end the transfer at once.
struct HttpWork {
    std::string url;
    std::string method;
    std::vector<std::string> headerLines;
    std::vector<uint8_t> body;
    bool sendBody = false;
    int32_t sentState = 0;  // 5 or 6, or 0 to leave the state as it is
    int32_t bodyCap = kHttpDefaultBodyCap;
    int32_t connectTimeoutMs = 0;
    int32_t stallTimeoutMs = 0;
    int32_t minBytesPerSecond = 0;
    int32_t rateWindowMs = 0;
    int32_t totalTimeoutMs = 0;
    int64_t (*nowMs)() = nullptr;
    // ----
    // The body received, in a memory-manager block with a zero after it
    // (null until the first byte); it is handed over as it is.
    uint8_t* received = nullptr;
    size_t receivedSize = 0;
    size_t receivedCapacity = 0;
    int64_t firstZero = -1;
    std::vector<std::pair<std::string, std::string>> headers;
    HttpOutcome outcome;
    bool cut = false;
    std::atomic<int32_t> state{ASYNC_CREATED};
    std::atomic<int32_t> receivedCount{0};
    std::atomic<int64_t> contentLength{-1};
    HttpAbort abort;

    HttpWork() = default;
    HttpWork(const HttpWork&) = delete;
    HttpWork& operator=(const HttpWork&) = delete;
    ~HttpWork() { QB_FREE(received); }
};

namespace {

HTTP_REQ_CONTEXT_WIN32* g_threads[kHttpMaxThreads] = {};
int g_threadCount = 0;
// Requests waiting for a thread, oldest first (the same order as walking the
// request list from its tail, without the walk).
std::deque<HTTP_REQ_CONTEXT_WIN32*> g_waiting;
bool g_clientOpen = false;

// The last entry moves into the freed one.
void RemoveThreadEntry(int i) {
    g_threads[i] = g_threads[--g_threadCount];
    g_threads[g_threadCount] = nullptr;
}

bool StartWithCThread(CThread* thread, ThreadFunction function, void* argument) {
    return thread->Start(function, argument);
}

HttpSettings DefaultSettings() {
    HttpSettings s;
    s.startThread = StartWithCThread;
    return s;
}
HttpSettings g_settings = DefaultSettings();

void OnResponseStart(void* context) {
    HttpWork* w = static_cast<HttpWork*>(context);
    // Only the last response's headers and body count (redirects, 100 Continue).
    w->headers.clear();
    w->receivedSize = 0;
    w->firstZero = -1;
    if (w->received) w->received[0] = 0;
    w->receivedCount.store(0, std::memory_order_relaxed);
}

void OnHeaderLine(void* context, const char* line, size_t length) {
    HttpWork* w = static_cast<HttpWork*>(context);
    std::string name, value;
    if (HTTP_SplitHeaderLine(std::string(line, length), &name, &value)) w->headers.emplace_back(name, value);
}

void OnHeadersEnd(void* context, int32_t, int64_t contentLength) {
    HttpWork* w = static_cast<HttpWork*>(context);
    w->contentLength.store(contentLength, std::memory_order_relaxed);
    w->state.store(ASYNC_RECEIVING, std::memory_order_relaxed);
}

// The block grows by half (from 128 KiB) as bytes arrive, never from what
// the server announces.
bool OnBody(void* context, const uint8_t* data, size_t length) {
    HttpWork* w = static_cast<HttpWork*>(context);
    const size_t room = size_t(w->bodyCap) - w->receivedSize;
    const size_t taken = std::min(room, length);
    const size_t need = w->receivedSize + taken + 1;
    if (need > w->receivedCapacity) {
        const size_t grown = std::max({need, w->receivedCapacity + w->receivedCapacity / 2, size_t(0x20000)});
        const size_t capacity = std::min(grown, size_t(w->bodyCap) + 1);
        // A new block and a copy here, not a reallocation, which would copy
        // under the memory manager's lock and hold up the main thread.
        auto* grownBlock = static_cast<uint8_t*>(QB_ALLOC(capacity, false));
        if (w->received) std::memcpy(grownBlock, w->received, w->receivedSize);
        QB_FREE(w->received);
        w->received = grownBlock;
        w->receivedCapacity = capacity;
    }
    if (taken > 0) std::memcpy(w->received + w->receivedSize, data, taken);
    if (w->firstZero < 0) {
        if (const void* zero = std::memchr(data, 0, taken)) {
            w->firstZero = int64_t(w->receivedSize) + (static_cast<const uint8_t*>(zero) - data);
        }
    }
    w->receivedSize += taken;
    w->received[w->receivedSize] = 0;
    w->receivedCount.store(int32_t(w->receivedSize), std::memory_order_relaxed);
    if (taken < length) {
        w->cut = true;
        return false;
    }
    return true;
}

uint32_t HttpThread(CThread* thread) {
    HttpWork* w = static_cast<HttpWork*>(thread->m_argument);
    HttpTransfer t;
    t.url = w->url;
    t.method = w->method;
    t.headerLines = w->headerLines;
    t.body = w->body.data();
    t.bodyLength = w->body.size();
    t.sendBody = w->sendBody;
    t.connectTimeoutMs = w->connectTimeoutMs;
    t.stallTimeoutMs = w->stallTimeoutMs;
    t.minBytesPerSecond = w->minBytesPerSecond;
    t.rateWindowMs = w->rateWindowMs;
    t.totalTimeoutMs = w->totalTimeoutMs;
    t.nowMs = w->nowMs;
    t.abort = &w->abort;
    t.context = w;
    t.onResponseStart = OnResponseStart;
    t.onHeaderLine = OnHeaderLine;
    t.onHeadersEnd = OnHeadersEnd;
    t.onBody = OnBody;
    if (w->sentState) w->state.store(w->sentState, std::memory_order_relaxed);
    w->outcome = Http_Perform(t);
    if (w->cut) {
        w->outcome.completed = false;
        w->outcome.error = "the body passed " + std::to_string(w->bodyCap) + " bytes and was cut there";
    }
    return w->outcome.completed ? 0 : uint32_t(-1);
}

int32_t WaitingState(const HTTP_REQ_CONTEXT_WIN32* r) {
    if (dynamic_cast<const HTTP_REQ_CONTEXT_FULL*>(r)) return ASYNC_REQUEST_WAITING;
    return r->m_work->method == "POST" ? ASYNC_FORM_WAITING : ASYNC_GET_WAITING;
}

// Main thread, once the thread has ended or never ran: the record takes
// over what the thread received; the body's block becomes its buffer.
void Finish(HTTP_REQ_CONTEXT_WIN32* r) {
    HttpWork& w = *r->m_work;
    r->m_status = w.outcome.status;
    r->m_completed = w.outcome.completed;
    r->m_errorText = w.outcome.error;
    r->m_contentLength = int32_t(std::clamp<int64_t>(w.contentLength.load(), -1, INT32_MAX));
    if (!w.received) {
        w.received = static_cast<uint8_t*>(QB_ALLOC(1, false));
        w.received[0] = 0;
        w.receivedCapacity = 1;
    }
    QB_FREE(r->m_buffer);
    r->m_buffer = w.received;
    r->m_bufferSize = int32_t(w.receivedCapacity);
    r->m_received = int32_t(w.receivedSize);
    r->m_textLength = int32_t(w.firstZero >= 0 ? w.firstZero : int64_t(w.receivedSize));
    w.received = nullptr;
    w.receivedSize = w.receivedCapacity = 0;
    // The first of repeated names stays (the map's add keeps what is there).
    if (DsMap_Get(r->m_resultMap)) {
        for (const auto& [name, value] : w.headers) DsMap_AddString(r->m_resultMap, name.c_str(), value.c_str());
    }
    if (!r->m_errorText.empty()) dbg_csol->Output("HttpError:%s\n", r->m_errorText.c_str());
    r->m_state = ASYNC_FINISHED;
}

// False when every thread slot is taken. A thread that cannot be made
// finishes its request as failed.
bool CreateThread(HTTP_REQ_CONTEXT_WIN32* r) {
    if (g_threadCount >= std::min(g_settings.threadLimit, kHttpMaxThreads)) return false;
    if (!g_settings.startThread(&r->m_thread, HttpThread, r->m_work.get())) {
        const uint32_t error = r->m_thread.m_error;
        dbg_csol->Output("Create Http Thread: %s\n", error ? std::strerror(int(error)) : "no thread");
        r->m_work->outcome.error = "the request's thread could not be started";
        r->m_work->outcome.completed = false;
        Finish(r);
        return true;
    }
    g_threads[g_threadCount++] = r;
    return true;
}

// The oldest waiting request.
bool StartPending() {
    while (!g_waiting.empty()) {
        HTTP_REQ_CONTEXT_WIN32* r = g_waiting.front();
        g_waiting.pop_front();
        r->m_queued = false;
        if (!r->m_active) continue;
        if (r->m_state != ASYNC_FORM_WAITING && r->m_state != ASYNC_GET_WAITING && r->m_state != ASYNC_REQUEST_WAITING) {
            continue;
        }
        r->m_state = ASYNC_CREATED;
        CreateThread(r);
        return true;
    }
    return false;
}

bool OpenClient() {
    if (g_clientOpen) return true;
    g_clientOpen = Http_Open("Quorrabel HTTP");
    if (!g_clientOpen) dbg_csol->Output("InternetOpen: the HTTP client could not be set up\n");
    return g_clientOpen;
}

HTTP_REQ_CONTEXT* Start(HTTP_REQ_CONTEXT_WIN32* r) {
    r->m_work->bodyCap = std::clamp<int32_t>(g_settings.bodyCap, 0, INT32_MAX - 1);
    r->m_work->connectTimeoutMs = std::max(g_settings.connectTimeoutMs, 0);
    r->m_work->stallTimeoutMs = std::max(g_settings.stallTimeoutMs, 0);
    r->m_work->minBytesPerSecond = std::max(g_settings.minBytesPerSecond, 0);
    r->m_work->rateWindowMs = std::max(g_settings.rateWindowMs, 0);
    r->m_work->totalTimeoutMs = std::max(g_settings.totalTimeoutMs, 0);
    r->m_work->nowMs = g_settings.nowMs;
    if (!CreateThread(r)) {
        r->m_state = WaitingState(r);
        r->m_queued = true;
        g_waiting.push_back(r);
    }
    return r;
}

}  // namespace

HttpSettings& Http_Settings() { return g_settings; }

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncProcessFn process, AsyncRecordFn cleanup,
                                               void* userData)
    : HTTP_REQ_CONTEXT(url, 0, process, cleanup, userData, false), m_work(std::make_unique<HttpWork>()) {
    m_work->url = url ? url : "";
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
    // Records are deleted once finished, so the thread has been joined; a
    // record deleted by other hands (shut-down) ends its transfer first.
    m_work->abort.Abort();
    m_thread.WaitForExit();
    if (m_queued) g_waiting.erase(std::find(g_waiting.begin(), g_waiting.end(), this));
    for (int i = 0; i < g_threadCount; ++i) {
        if (g_threads[i] != this) continue;
        RemoveThreadEntry(i);
        break;
    }
}

HTTP_REQ_CONTEXT* LoadSave_HttpGet(const char* url, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData) {
    if (!OpenClient()) return nullptr;
    auto* r = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    r->m_work->method = "GET";
    r->m_work->sentState = ASYNC_GET_SENT;
    return Start(r);
}

HTTP_REQ_CONTEXT* LoadSave_HttpPost(const char* url, const char* body, AsyncProcessFn process, AsyncRecordFn cleanup,
                                    void* userData) {
    if (!OpenClient()) return nullptr;
    auto* r = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    HttpWork& w = *r->m_work;
    w.method = "POST";
    w.sentState = ASYNC_POST_SENT;
    w.headerLines.push_back("Content-Type: application/x-www-form-urlencoded");
    if (body) w.body.assign(body, body + std::strlen(body));
    w.sendBody = true;
    r->m_bodyLength = int32_t(w.body.size());
    return Start(r);
}

HTTP_REQ_CONTEXT* LoadSave_HttpRequest(const char* url, const char* method, const std::string& headerBlock,
                                       const uint8_t* body, AsyncProcessFn process, AsyncRecordFn cleanup,
                                       void* userData, int32_t bodyLength) {
    if (!OpenClient()) return nullptr;
    auto* r = new HTTP_REQ_CONTEXT_FULL(url, process, cleanup, userData);
    HttpWork& w = *r->m_work;
    r->m_method = method ? method : "GET";
    r->m_headerBlock = headerBlock;
    w.method = r->m_method;
    w.sentState = w.method == "GET" ? ASYNC_GET_SENT : w.method == "POST" ? ASYNC_POST_SENT : 0;
    // The client sends the body's own length: a "Content-Length" line of the
    // block has already limited the body and must not claim more than is sent.
    size_t at = 0;
    while (at < headerBlock.size()) {
        size_t end = headerBlock.find("\r\n", at);
        if (end == std::string::npos) end = headerBlock.size();
        std::string line = headerBlock.substr(at, end - at);
        std::string name, value;
        if (!line.empty() && !(HTTP_SplitHeaderLine(line, &name, &value) && name == "Content-Length")) {
            w.headerLines.push_back(std::move(line));
        }
        at = end + 2;
    }
    if (body) {
        const size_t n = bodyLength < 0 ? std::strlen(reinterpret_cast<const char*>(body)) : size_t(bodyLength);
        w.body.assign(body, body + n);
        w.sendBody = true;
    }
    r->m_bodyLength = int32_t(w.body.size());
    return Start(r);
}

void LoadSave_HttpPoll() {
    for (int i = 0; i < g_threadCount;) {
        HTTP_REQ_CONTEXT_WIN32* r = g_threads[i];
        HttpWork& w = *r->m_work;
        // The thread's last writes are visible once it reads as ended (acquire).
        const bool ended = r->m_thread.m_running.load(std::memory_order_acquire) == 0;
        const int32_t state = w.state.load(std::memory_order_relaxed);
        if (state != ASYNC_CREATED) r->m_state = state;
        r->m_received = w.receivedCount.load(std::memory_order_relaxed);
        r->m_contentLength = int32_t(std::clamp<int64_t>(w.contentLength.load(std::memory_order_relaxed), -1, INT32_MAX));
        // A thread that has finished its work but not yet wholly ended is
        // taken over in a later frame: the frame never waits for it.
        if (!ended || !r->m_thread.TryJoin()) {
            ++i;
            continue;
        }
        Finish(r);
        RemoveThreadEntry(i);
    }
    while (g_threadCount < std::min(g_settings.threadLimit, kHttpMaxThreads) && StartPending()) {
    }
}

int LoadSave_HttpRunning() { return g_threadCount; }

void LoadSave_HttpShutdown() {
    for (int i = 0; i < g_threadCount; ++i) g_threads[i]->m_work->abort.Abort();
    for (int i = 0; i < g_threadCount; ++i) g_threads[i]->m_thread.WaitForExit();
    for (HTTP_REQ_CONTEXT_WIN32* r : g_waiting) r->m_queued = false;
    g_waiting.clear();
}
