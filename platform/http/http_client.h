// The HTTP client the runner's requests run on: one blocking transfer per
// call, made on the calling (worker) thread, reporting what arrives through
// callbacks. Knows no runner type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HttpTransfer {
    std::string url;
    std::string method;                    // "GET", "POST", or any other verb
    std::vector<std::string> headerLines;  // "Name: value", no line breaks
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    bool sendBody = false;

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
