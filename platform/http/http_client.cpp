#include "platform/http/http_client.h"

// Calls go through the table loaded at the first request.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

// libcurl is loaded at the first request, never at start-up: linked, it and
// the TLS, LDAP and Kerberos libraries under it cost every run a fifth of its
// start. It stays loaded to the end, as a linked library would.
struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_free) free = nullptr;
};
CurlApi g_curl;

bool LoadCurl() {
    static const bool loaded = [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
#define QB_CURL_LOAD(name)                                                               \
        g_curl.name = reinterpret_cast<decltype(g_curl.name)>(dlsym(library, "curl_" #name)); \
        if (!g_curl.name) return false;
        QB_CURL_LOAD(global_init)
        QB_CURL_LOAD(easy_init)
        QB_CURL_LOAD(easy_setopt)
        QB_CURL_LOAD(easy_getinfo)
        QB_CURL_LOAD(easy_cleanup)
        QB_CURL_LOAD(easy_strerror)
        QB_CURL_LOAD(multi_init)
        QB_CURL_LOAD(multi_add_handle)
        QB_CURL_LOAD(multi_remove_handle)
        QB_CURL_LOAD(multi_perform)
        QB_CURL_LOAD(multi_poll)
        QB_CURL_LOAD(multi_wakeup)
        QB_CURL_LOAD(multi_info_read)
        QB_CURL_LOAD(multi_cleanup)
        QB_CURL_LOAD(slist_append)
        QB_CURL_LOAD(slist_free_all)
        QB_CURL_LOAD(url_cleanup)
        QB_CURL_LOAD(url_set)
        QB_CURL_LOAD(url_get)
        QB_CURL_LOAD(url)
        QB_CURL_LOAD(free)
#undef QB_CURL_LOAD
        return true;
    }();
    return loaded;
}

// Kept for the whole run: a worker may still start a transfer while the process ends.
const char* g_userAgent = "";
bool g_open = false;

struct Session {
    const HttpTransfer* transfer;
    CURL* curl;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    const size_t n = size * count;
    Session* s = static_cast<Session*>(user);
    const HttpTransfer& t = *s->transfer;
    size_t length = n;
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) --length;
    if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0 && t.onResponseStart) t.onResponseStart(t.context);
    if (length == 0) {
        long status = 0;
        curl_off_t announced = -1;
        g_curl.easy_getinfo(s->curl, CURLINFO_RESPONSE_CODE, &status);
        g_curl.easy_getinfo(s->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (t.onHeadersEnd) t.onHeadersEnd(t.context, int32_t(status), announced < 0 ? -1 : int64_t(announced));
    } else if (t.onHeaderLine) {
        t.onHeaderLine(t.context, data, length);
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    const size_t n = size * count;
    const HttpTransfer& t = *static_cast<Session*>(user)->transfer;
    if (t.onBody && !t.onBody(t.context, reinterpret_cast<const uint8_t*>(data), n)) return 0;
    return n;
}

struct CurlDeleter {
    void operator()(CURL* c) const { g_curl.easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { g_curl.slist_free_all(l); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { g_curl.multi_cleanup(m); }
};

using Clock = std::chrono::steady_clock;

// Bytes moved either way so far, headers included: any change is progress.
curl_off_t BytesMoved(CURL* c) {
    curl_off_t down = 0, up = 0;
    long headers = 0;
    g_curl.easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
    g_curl.easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
    g_curl.easy_getinfo(c, CURLINFO_HEADER_SIZE, &headers);
    return down + up + headers;
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The time limits of one transfer, measured on its clock: each call to
// Check sees the bytes moved so far and says why the transfer must end ("" to
// go on) and how long it may wait before the next look.
class Limits {
public:
    explicit Limits(const HttpTransfer& t) : m_t(t), m_now(t.nowMs ? t.nowMs : SteadyMs) {
        m_start = m_lastProgress = m_windowStart = m_now();
    }

    std::string Check(curl_off_t moved, int* waitMs) {
        const int64_t now = m_now();
        if (moved != m_moved) {
            m_moved = moved;
            m_lastProgress = now;
        }
        int64_t wait = 1000;
        const auto until = [&](int64_t deadline) { wait = std::min(wait, std::max<int64_t>(deadline - now, 1)); };
        if (m_t.stallTimeoutMs > 0) {
            if (now - m_lastProgress >= m_t.stallTimeoutMs) {
                return "nothing arrived for " + std::to_string(m_t.stallTimeoutMs) + " ms";
            }
            until(m_lastProgress + m_t.stallTimeoutMs);
        }
        if (m_t.minBytesPerSecond > 0 && m_t.rateWindowMs > 0) {
            // The rate over the whole span since the window began, however late this look.
            const int64_t span = now - m_windowStart;
            if (span >= m_t.rateWindowMs) {
                if ((m_moved - m_movedAtWindowStart) * 1000 < int64_t(m_t.minBytesPerSecond) * span) {
                    return "fewer than " + std::to_string(m_t.minBytesPerSecond) + " bytes a second moved over " +
                           std::to_string(span) + " ms";
                }
                m_windowStart = now;
                m_movedAtWindowStart = m_moved;
            }
            until(m_windowStart + m_t.rateWindowMs);
        }
        if (m_t.totalTimeoutMs > 0) {
            if (now - m_start >= m_t.totalTimeoutMs) {
                return "the request ran for " + std::to_string(m_t.totalTimeoutMs) + " ms";
            }
            until(m_start + m_t.totalTimeoutMs);
        }
        *waitMs = int(wait);
        return std::string();
    }

private:
    const HttpTransfer& m_t;
    int64_t (*m_now)();
    int64_t m_start = 0, m_lastProgress = 0, m_windowStart = 0;
    curl_off_t m_moved = 0, m_movedAtWindowStart = 0;
};

// Drives the transfer until it ends, passes a limit or is aborted. The wait
// is on the transfer's sockets and the abort's wake-up together, never on one alone.
CURLcode Drive(CURLM* multi, CURL* c, const HttpTransfer& t, std::string* why) {
    if (t.abort && !t.abort->Attach(multi)) {
        *why = "the transfer was aborted";
        return CURLE_ABORTED_BY_CALLBACK;
    }
    CURLcode result = CURLE_OK;
    Limits limits(t);
    for (;;) {
        int running = 0;
        if (g_curl.multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            *why = "the transfer could not go on";
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* m = g_curl.multi_info_read(multi, &left)) {
                if (m->msg == CURLMSG_DONE) result = m->data.result;
            }
            break;
        }
        if (t.abort && t.abort->Aborted()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            *why = "the transfer was aborted";
            break;
        }
        int waitMs = 1000;
        *why = limits.Check(BytesMoved(c), &waitMs);
        if (!why->empty()) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        g_curl.multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    if (t.abort) t.abort->Detach();
    return result;
}

}  // namespace

bool HttpAbort::Attach(void* waiter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_aborted.load(std::memory_order_relaxed)) return false;
    m_waiter = waiter;
    return true;
}

void HttpAbort::Detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiter = nullptr;
}

void HttpAbort::Abort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted.store(true, std::memory_order_release);
    // Held under the lock, so the transfer cannot free the handle meanwhile.
    if (m_waiter) g_curl.multi_wakeup(static_cast<CURLM*>(m_waiter));
}

bool Http_Open(const char* userAgent) {
    if (g_open) return true;
    if (!LoadCurl()) return false;
    if (g_curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    g_userAgent = strdup(userAgent ? userAgent : "");
    g_open = true;
    return true;
}

std::string Http_EffectiveUrl(const std::string& url) {
    if (!LoadCurl()) return url;
    CURLU* u = g_curl.url();
    if (!u) return url;
    std::string result = url;
    char* scheme = nullptr;
    char* port = nullptr;
    if (g_curl.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        g_curl.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        g_curl.url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK && std::strcmp(scheme, "http") == 0 &&
        std::strcmp(port, "443") == 0) {
        result = "https://" + url.substr(std::strlen("http://"));
    }
    g_curl.free(scheme);
    g_curl.free(port);
    g_curl.url_cleanup(u);
    return result;
}

HttpOutcome Http_Perform(const HttpTransfer& t) {
    HttpOutcome out;
    std::unique_ptr<CURL, CurlDeleter> curl(g_curl.easy_init());
    if (!curl) {
        out.error = "the transfer could not be made";
        return out;
    }
    CURL* c = curl.get();
    Session session{&t, c};
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url = Http_EffectiveUrl(t.url);
    g_curl.easy_setopt(c, CURLOPT_URL, url.c_str());
    g_curl.easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Worker threads: no signals for time-outs.
    g_curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An unfinished name look-up is left to end on its own: ending the
    // transfer never waits for it.
    g_curl.easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    g_curl.easy_setopt(c, CURLOPT_USERAGENT, g_userAgent);
    g_curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    g_curl.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Always from the server, never from a cache; certificates are checked (libcurl's default).
    g_curl.easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    g_curl.easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    g_curl.easy_setopt(c, CURLOPT_HEADERDATA, &session);
    g_curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    g_curl.easy_setopt(c, CURLOPT_WRITEDATA, &session);

    // A failed append leaves the list as it was: that line is not sent.
    curl_slist* list = nullptr;
    auto append = [&list](const char* line) {
        if (curl_slist* grown = g_curl.slist_append(list, line)) list = grown;
    };
    for (const std::string& line : t.headerLines) append(line.c_str());
    // A body of our own: no "Expect: 100-continue" round trip.
    append("Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headers(list);
    g_curl.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (t.sendBody) {
        g_curl.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.bodyLength));
        g_curl.easy_setopt(c, CURLOPT_POSTFIELDS, t.bodyLength ? reinterpret_cast<const char*>(t.body) : "");
    }
    if (t.method == "HEAD") {
        g_curl.easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (t.method != (t.sendBody ? "POST" : "GET")) {
        g_curl.easy_setopt(c, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    }

    if (t.connectTimeoutMs > 0) g_curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(t.connectTimeoutMs));

    std::unique_ptr<CURLM, MultiDeleter> multi(g_curl.multi_init());
    if (!multi || g_curl.multi_add_handle(multi.get(), c) != CURLM_OK) {
        out.error = "the transfer could not be made";
        return out;
    }
    std::string why;
    const CURLcode rc = Drive(multi.get(), c, t, &why);
    g_curl.multi_remove_handle(multi.get(), c);
    long status = 0;
    g_curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    out.status = int32_t(status);
    out.completed = rc == CURLE_OK;
    if (!out.completed) out.error = !why.empty() ? why : errorText[0] ? errorText : g_curl.easy_strerror(rc);
    return out;
}
