#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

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
        curl_easy_getinfo(s->curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(s->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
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
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

using Clock = std::chrono::steady_clock;

// Bytes moved either way so far, headers included: any change is progress.
curl_off_t BytesMoved(CURL* c) {
    curl_off_t down = 0, up = 0;
    long headers = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(c, CURLINFO_HEADER_SIZE, &headers);
    return down + up + headers;
}

// Drives the transfer until it ends, stalls or is aborted. The wait is on the
// transfer's sockets and the abort's wake-up together, never on one alone.
CURLcode Drive(CURLM* multi, CURL* c, const HttpTransfer& t, std::string* why) {
    if (t.abort && !t.abort->Attach(multi)) {
        *why = "the transfer was aborted";
        return CURLE_ABORTED_BY_CALLBACK;
    }
    CURLcode result = CURLE_OK;
    curl_off_t moved = -1;
    Clock::time_point lastProgress = Clock::now();
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            *why = "the transfer could not go on";
            break;
        }
        const Clock::time_point now = Clock::now();
        const curl_off_t movedNow = BytesMoved(c);
        if (movedNow != moved) {
            moved = movedNow;
            lastProgress = now;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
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
        if (t.stallTimeoutMs > 0) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProgress).count();
            if (idle >= t.stallTimeoutMs) {
                result = CURLE_OPERATION_TIMEDOUT;
                *why = "nothing arrived for " + std::to_string(t.stallTimeoutMs) + " ms";
                break;
            }
            waitMs = int(std::min<int64_t>(waitMs, t.stallTimeoutMs - idle));
        }
        curl_multi_poll(multi, nullptr, 0, std::max(waitMs, 1), nullptr);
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
    if (m_waiter) curl_multi_wakeup(static_cast<CURLM*>(m_waiter));
}

bool Http_Open(const char* userAgent) {
    if (g_open) return true;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    g_userAgent = strdup(userAgent ? userAgent : "");
    g_open = true;
    return true;
}

std::string Http_EffectiveUrl(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return url;
    std::string result = url;
    char* scheme = nullptr;
    char* port = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK && std::strcmp(scheme, "http") == 0 &&
        std::strcmp(port, "443") == 0) {
        result = "https://" + url.substr(std::strlen("http://"));
    }
    curl_free(scheme);
    curl_free(port);
    curl_url_cleanup(u);
    return result;
}

HttpOutcome Http_Perform(const HttpTransfer& t) {
    HttpOutcome out;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        out.error = "the transfer could not be made";
        return out;
    }
    CURL* c = curl.get();
    Session session{&t, c};
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url = Http_EffectiveUrl(t.url);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Worker threads: no signals for time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An unfinished name look-up is left to end on its own: ending the
    // transfer never waits for it.
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, g_userAgent);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Always from the server, never from a cache; certificates are checked (libcurl's default).
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &session);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &session);

    // A failed append leaves the list as it was: that line is not sent.
    curl_slist* list = nullptr;
    auto append = [&list](const char* line) {
        if (curl_slist* grown = curl_slist_append(list, line)) list = grown;
    };
    for (const std::string& line : t.headerLines) append(line.c_str());
    // A body of our own: no "Expect: 100-continue" round trip.
    append("Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headers(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (t.sendBody) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.bodyLength));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.bodyLength ? reinterpret_cast<const char*>(t.body) : "");
    }
    if (t.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (t.method != (t.sendBody ? "POST" : "GET")) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, t.method.c_str());
    }

    if (t.connectTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(t.connectTimeoutMs));

    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
        out.error = "the transfer could not be made";
        return out;
    }
    std::string why;
    const CURLcode rc = Drive(multi.get(), c, t, &why);
    curl_multi_remove_handle(multi.get(), c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    out.status = int32_t(status);
    out.completed = rc == CURLE_OK;
    if (!out.completed) out.error = !why.empty() ? why : errorText[0] ? errorText : curl_easy_strerror(rc);
    return out;
}
