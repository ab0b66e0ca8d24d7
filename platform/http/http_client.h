// The HTTP client the runner's requests run on: one blocking transfer per
// call, made on the calling (worker) thread, reporting what arrives through
// callbacks. Knows no runner type.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Lets another thread end a running transfer at once: the transfer waits on
// its sockets and on this, so an abort never waits for the peer.
class HttpAbort {
public:
    void Abort();
    bool Aborted() const { return m_aborted.load(std::memory_order_acquire); }

    // The transfer's side: what Abort wakes, while the transfer runs.
    // Attach is false when the abort came first.
    bool Attach(void* waiter);
    void Detach();

private:
    std::mutex m_mutex;
    void* m_waiter = nullptr;
    std::atomic<bool> m_aborted{false};
};

struct HttpTransfer {
    std::string url;
    std::string method;                    // "GET", "POST", or any other verb
    std::vector<std::string> headerLines;  // "Name: value", no line breaks
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    bool sendBody = false;

    // 0: no limit. The connection (name look-up, connect and TLS handshake)
    // must be made within connectTimeoutMs; the transfer ends when nothing
    // is sent or received for stallTimeoutMs, when fewer than
    // minBytesPerSecond move on average over a window of rateWindowMs (the
    // windows follow each other from the start: what ends a trickle), or
    // when it has run for totalTimeoutMs.
    int32_t connectTimeoutMs = 0;
    int32_t stallTimeoutMs = 0;
    int32_t minBytesPerSecond = 0;
    int32_t rateWindowMs = 0;
    int32_t totalTimeoutMs = 0;
    // The clock the limits above are measured on, in milliseconds (tests
    // drive one); null: the steady clock.
    int64_t (*nowMs)() = nullptr;
    // When set, aborting it ends the transfer as failed.
    HttpAbort* abort = nullptr;

    void* context = nullptr;
    // A new response begins (the first, or the next after a redirect or a 100).
    void (*onResponseStart)(void* context) = nullptr;
    // One response header line, line break removed (the status line too).
    void (*onHeaderLine)(void* context, const char* line, size_t length) = nullptr;
    // The headers of a response are complete; content length -1 when not announced.
    void (*onHeadersEnd)(void* context, int32_t status, int64_t contentLength) = nullptr;
    // Body bytes; false stops the transfer.
    bool (*onBody)(void* context, const uint8_t* data, size_t length) = nullptr;
};

struct HttpOutcome {
    bool completed = false;  // the whole response arrived
    int32_t status = 0;      // 0 when no status line arrived
    std::string error;       // why it did not complete
};

// Once, on the main thread, before the first transfer; false when the client
// cannot be set up.
bool Http_Open(const char* userAgent);
HttpOutcome Http_Perform(const HttpTransfer& transfer);
// The url as it is fetched: "http://" on port 443 speaks TLS, as the runner
// always has, so it becomes "https://"; anything else is unchanged.
std::string Http_EffectiveUrl(const std::string& url);
