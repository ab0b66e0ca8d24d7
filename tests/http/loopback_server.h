// A small HTTP server for the tests, on 127.0.0.1 and an ephemeral port:
// one thread accepts, one thread per connection reads the request and hands
// it to the test's handler, which writes the response on the socket.
// Requests are recorded in arrival order; gates let a handler wait for the
// test before it answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace httptest {

struct Request {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;
    // Names are compared byte for byte, so a test must ask with the case the client sent. When a
    // header is repeated, the first one in the order sent is returned.
    std::string Header(const std::string& name) const {
        for (const auto& [n, v] : headers) {
            if (n == name) return v;
        }
        // A marker rather than an empty string, so a header sent with an empty value can be told
        // from one that is absent. HasHeader compares with the same text, so the two must change
        // together.
        return "<none>";
    }
    bool HasHeader(const std::string& name) const { return Header(name) != "<none>"; }
};

// False once the peer has gone.
inline bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // send may take just part of the data, so the loop goes on from the bytes already sent.
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and end the whole test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Each line in extraHeaders must bring its own "\r\n", because the blank line that ends the head
// is added straight after it. The length is taken from the body in bytes: "hi" gives
// Content-Length: 2.
inline std::string Response(int status, const std::string& reason, const std::string& body,
                             const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

class LoopbackServer {
public:
    using Handler = std::function<void(const Request&, int fd, LoopbackServer& server)>;

    // Once this returns, the socket is listening and the port is known, so a client may connect
    // even before the accept thread first runs. If bind or listen fails, the port stays 0 and no
    // thread is started.
    explicit LoopbackServer(Handler handler) : m_handler(std::move(handler)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 64) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_accept = qbtest::StartThread([this] { AcceptLoop(); });
    }
    ~LoopbackServer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            // Releases handlers that wait at a gate nobody opened; without it the joins below
            // could last as long as their 60 second timeout.
            m_gates.insert(m_openAll);
        }
        m_changed.notify_all();
        ::shutdown(m_listen, SHUT_RDWR);
        // The shutdown above makes a blocked accept return, which ends the loop. Joining before
        // the close keeps the descriptor valid while that thread may still use it, and after the
        // join no new connection threads can be added. The thread isn't joinable if the
        // constructor gave up early.
        if (m_accept.joinable()) m_accept.join();
        ::close(m_listen);
        std::vector<std::thread> connections;
        {
            // The threads are moved out under the lock but joined without it, since a connection
            // still needs the mutex to record its request or to leave WaitAt.
            std::lock_guard<std::mutex> lock(m_mutex);
            connections.swap(m_connections);
        }
        for (std::thread& t : connections) t.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> out;
        for (const Request& r : Requests()) out.push_back(r.path);
        return out;
    }
    // Waits until n requests have arrived; false after a generous safety time.
    bool WaitForRequests(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts the requests since the server started, not since the last call: after two
        // requests, waiting for 2 returns at once.
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_requests.size() >= n; });
    }

    // A handler waits at a gate until the test opens it (or the server stops).
    void Open(const std::string& gate) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A gate stays open once opened, so it doesn't matter whether the test opens it before
            // or after the handler reaches it.
            m_gates.insert(gate);
        }
        m_changed.notify_all();
    }
    bool WaitAt(const std::string& gate) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return m_gates.count(gate) || m_gates.count(m_openAll); });
    }

private:
    void AcceptLoop() {
        for (;;) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard<std::mutex> lock(m_mutex);
            // The flag is read under the same lock that guards m_connections, so a connection
            // accepted during shutdown is closed rather than given a thread.
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        Request r;
        if (Read(fd, &r)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Recorded before the handler runs, so WaitForRequests can succeed while the
                // handler is still held at a gate. A request that breaks off before its blank line
                // isn't recorded.
                m_requests.push_back(r);
            }
            m_changed.notify_all();
            // Called without the lock, so the handler may use Requests or WaitAt. Serve closes the
            // descriptor afterwards, so the handler must not.
            m_handler(r, fd, *this);
        }
        ::close(fd);
    }

    static bool Read(int fd, Request* r) {
        std::string data;
        char chunk[4096];
        size_t end = std::string::npos;
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            data.append(chunk, size_t(n));
        }
        const std::string head = data.substr(0, end);
        // The last recv may have brought part of the body along with the head; those bytes are
        // kept as its start.
        std::string rest = data.substr(end + 4);
        size_t line = head.find("\r\n");
        const std::string first = head.substr(0, line);
        const size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
        r->method = first.substr(0, sp1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from
        // index 4.
        r->path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t length = 0;
        // line stands on the "\r\n" in front of the next header. The head was cut before its final
        // blank line, so the last header has no "\r\n" after it and runs to the end.
        while (line != std::string::npos) {
            const size_t next = head.find("\r\n", line + 2);
            const std::string h = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            const size_t colon = h.find(": ");
            if (colon != std::string::npos) {
                r->headers.emplace_back(h.substr(0, colon), h.substr(colon + 2));
                if (h.substr(0, colon) == "Content-Length") length = std::stoul(h.substr(colon + 2));
            }
            line = next;
        }
        while (rest.size() < length) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // If the peer closes early, the request is still accepted with the shorter body.
            if (n <= 0) break;
            rest.append(chunk, size_t(n));
        }
        r->body = rest;
        return true;
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_accept;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_connections;
    std::vector<Request> m_requests;
    std::set<std::string> m_gates;
    bool m_stopping = false;
    const std::string m_openAll = "\n all";
};

// A port nothing listens on: bound, then closed again.
inline int RefusingPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace httptest
