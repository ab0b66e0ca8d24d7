// HTTP requests on worker threads: at most kHttpMaxThreads run at once, each
// on its own record of the request list; the others wait there (states 8, 9
// and 10) and start oldest first as threads end. Every transfer has a
// connect time-out and a stall time-out, and can be aborted from the main
// thread at once, so no wait of the runner depends on the server.
//
// Invariant: a worker thread writes only the storage of its own request
// (what it parses, the body, the status) and a few atomic counters; the
// record itself, its result map and the thread table belong to the main
// thread, which copies the counters into the record every frame and takes
// the rest over once the thread has ended. A record reaches state 7 only
// after its thread has been joined (or never started). The body is received
// into a memory-manager block that becomes the record's buffer, and a text
// result's string, without being copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runner/core/threads.h"
#include "runner/library/async_requests.h"

constexpr int kHttpMaxThreads = 8;
constexpr int kHttpEvent = 62;
// Response bodies beyond this are cut off (the request ends there, with what
// it received): the announced length is the server's to choose.
constexpr int32_t kHttpDefaultBodyCap = 64 * 1024 * 1024;
// A request ends as failed when its connection is not made within the first,
// or when nothing arrives (or leaves) for the second.
constexpr int32_t kHttpDefaultConnectTimeoutMs = 30000;
constexpr int32_t kHttpDefaultStallTimeoutMs = 30000;
// It also ends when fewer than 64 bytes a second move over a 30-second
// window (a server trickling a byte now and then, which the stall never
// ends), far below any real link. The whole request has no time limit by
// default, so that no large download is cut.
constexpr int32_t kHttpDefaultMinBytesPerSecond = 64;
constexpr int32_t kHttpDefaultRateWindowMs = 30000;
constexpr int32_t kHttpDefaultTotalTimeoutMs = 0;

struct HttpWork;

// A GET or form POST; its thread runs the transfer.
class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
public:
    HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    CThread m_thread;
    int32_t m_bodyLength = 0;
    std::string m_errorText;
    // The whole response arrived (the transfer ended without an error).
    bool m_completed = false;
    // On the queue of requests waiting for a thread.
    bool m_queued = false;
    // Bytes of the body before its first zero byte: the length of a text result.
    int32_t m_textLength = 0;
    std::unique_ptr<HttpWork> m_work;
};

// A request with its own method and header block.
class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
public:
    using HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32;
    std::string m_method;
    std::string m_headerBlock;
};

// Each starts the request or leaves it waiting; null when the HTTP client
// cannot be set up (no record is made). A request whose thread cannot start
// is finished at once and reports its failure at the next async stage.
HTTP_REQ_CONTEXT* LoadSave_HttpGet(const char* url, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData);
HTTP_REQ_CONTEXT* LoadSave_HttpPost(const char* url, const char* body, AsyncProcessFn process, AsyncRecordFn cleanup,
                                    void* userData);
// bodyLength -1: the body up to its terminating zero.
HTTP_REQ_CONTEXT* LoadSave_HttpRequest(const char* url, const char* method, const std::string& headerBlock,
                                       const uint8_t* body, AsyncProcessFn process, AsyncRecordFn cleanup,
                                       void* userData, int32_t bodyLength);
// Every frame, before the request list is walked.
void LoadSave_HttpPoll();
// Threads running now.
int LoadSave_HttpRunning();
// Shut-down: every running transfer is aborted, all before any is joined,
// and every thread joined; nothing waits for a server. Waiting requests
// never start. The records stay on the request list.
void LoadSave_HttpShutdown();

// "Name: value\r\n" per entry with a string name and value, in map order;
// entries holding CR or LF are left out. contentLength: the value of a
// "Content-Length" entry, else -1.
std::string HTTP_BuildHeaderBlock(int32_t map, int32_t* contentLength);
// Name and value of a header line at its first ": "; false when it has none.
bool HTTP_SplitHeaderLine(const std::string& line, std::string* name, std::string* value);

int HTTP_ProcessStringResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
int HTTP_ProcessBufferResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
int HTTP_ProcessFileResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);

struct HttpSettings {
    int32_t bodyCap = kHttpDefaultBodyCap;
    // 0: no limit.
    int32_t connectTimeoutMs = kHttpDefaultConnectTimeoutMs;
    int32_t stallTimeoutMs = kHttpDefaultStallTimeoutMs;
    int32_t minBytesPerSecond = kHttpDefaultMinBytesPerSecond;
    int32_t rateWindowMs = kHttpDefaultRateWindowMs;
    int32_t totalTimeoutMs = kHttpDefaultTotalTimeoutMs;
    // The clock the time limits are measured on, in milliseconds (tests drive
    // one); null: the steady clock.
    int64_t (*nowMs)() = nullptr;
    // Threads that may run at once; tests that only look at the records set 0,
    // so that every request waits and nothing reaches the network.
    int threadLimit = kHttpMaxThreads;
    // How a request's thread is started (tests make it fail).
    bool (*startThread)(CThread* thread, ThreadFunction function, void* argument) = nullptr;
};
HttpSettings& Http_Settings();
