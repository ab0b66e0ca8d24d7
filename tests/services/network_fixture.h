// The network tests' fixture: the builtins registered, servers bound to
// loopback only, every network event recorded as it is raised, a clock the
// test moves by hand, and peers of the test's own (plain POSIX sockets on
// 127.0.0.1). Waits for bytes in flight on loopback end on the bytes'
// arrival; their deadline is only a guard against a test that would hang.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/clock.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"
#include "runner/services/platform_services.h"
#include "runner/services/reliable_udp.h"
#include "services/service_values.h"
#include "support/test_support.h"

namespace nettest {

using servicetest::Real;
using servicetest::Str;
using servicetest::Value;

// One network event as scripts would have seen it.
struct Event {
    // In the tests, 1 is a client connecting to a server, 2 its going, 3 data and 4 the outcome of
    // a connect.
    int type = 0;
    int id = -1;
    int socket = -1;
    int succeeded = -1;
    int size = -1;
    int port = -1;
    int buffer = -1;
    std::string ip;
    std::string data;  // the buffer's bytes
    int asyncLoad = -2;
};

// An absent key and a value of another kind both give missing, so a -1 in an Event can also mean
// that the map had no such number.
inline double MapNumber(CDS_Map* m, const char* key, double missing = -1) {
    RValue k{};
    RValue_InitString(&k, key);
    const MapElement* e = m->Find(&k);
    RValue_Free(&k);
    return e && RValue_Kind(&e->value) == VALUE_REAL ? e->value.val : missing;
}

inline std::string MapText(CDS_Map* m, const char* key) {
    RValue k{};
    RValue_InitString(&k, key);
    const MapElement* e = m->Find(&k);
    RValue_Free(&k);
    const char* t = e ? RValue_GetStringText(&e->value) : nullptr;
    return t ? t : "";
}

// Real time, for the guards against a hang only.
inline bool Before(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() < deadline; }
// Taken from the system's clock, as s_now stands still while a loop waits and a deadline on it
// would not pass.
inline std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(20);
}

// A peer of the test: a plain socket on 127.0.0.1.
class Peer {
public:
    Peer() = default;
    explicit Peer(int fd) : m_fd(fd) {}
    ~Peer() { Close(); }
    // The source gives up its descriptor, so just one Peer closes it; declaring the moves also
    // rules out copies.
    Peer(Peer&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Peer& operator=(Peer&& o) noexcept {
        if (this != &o) {
            Close();
            m_fd = o.m_fd;
            o.m_fd = -1;
        }
        return *this;
    }

    // Port 0 leaves the choice to bind; Port() then tells what was chosen.
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static Peer Tcp(int port) {
        Peer p(socket(AF_INET, SOCK_STREAM, 0));
        const int on = 1;
        // Small writes go out at once instead of being held back to be joined with later ones.
        setsockopt(p.m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const sockaddr_in a = Loopback(port);
        // The system completes the connection in the listener's queue, so this returns although
        // the runner, on the same thread, has yet to accept it.
        EXPECT_EQ(connect(p.m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << "connect to " << port;
        return p;
    }
    static Peer Listener() {
        Peer p(socket(AF_INET, SOCK_STREAM, 0));
        const sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(p.m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(p.m_fd, 8), 0);
        return p;
    }
    static Peer Udp() {
        Peer p(socket(AF_INET, SOCK_DGRAM, 0));
        const sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(p.m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        return p;
    }
    // A port nothing listens on (bound for a moment, then let go).
    static int FreePort() {
        Peer p = Listener();
        return p.Port();
    }

    int fd() const { return m_fd; }
    int Port() const {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }
    Peer Accept() const {
        pollfd p{m_fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 20000), 1) << "a connection to accept";
        return Peer(accept(m_fd, nullptr, nullptr));
    }
    void Send(const std::string& bytes) const {
        // Without MSG_NOSIGNAL a write to a closed connection would end the whole test program by
        // SIGPIPE; with it, send returns -1 and the check fails.
        EXPECT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void SendTo(int port, const std::string& bytes) const {
        const sockaddr_in a = Loopback(port);
        EXPECT_EQ(sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a),
                  ssize_t(bytes.size()));
    }
    // Exactly n bytes (fewer when the stream ends first).
    std::string Receive(size_t n) const {
        std::string out;
        const auto deadline = Deadline();
        while (out.size() < n && Before(deadline)) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[65536];
            // Asks for no more than is still wanted, so bytes behind the first n stay in the
            // socket for the next read.
            const ssize_t r = recv(m_fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) break;
            out.append(buf, size_t(r));
        }
        return out;
    }
    // One datagram, with the sender's port; empty when none comes.
    std::string ReceiveFrom(int* port = nullptr) const {
        pollfd p{m_fd, POLLIN, 0};
        // A time-out leaves *port as it was. A datagram of no bytes also gives an empty string,
        // but sets *port.
        if (poll(&p, 1, 20000) <= 0) return {};
        char buf[65536];
        sockaddr_in a{};
        socklen_t n = sizeof a;
        const ssize_t r = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &n);
        if (port) *port = ntohs(a.sin_port);
        return r > 0 ? std::string(buf, size_t(r)) : std::string();
    }
    // A datagram waiting now, without waiting for one.
    bool DatagramWaiting() const {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    // True once the other side has closed: the stream ends (after any bytes).
    bool Ended() const {
        const auto deadline = Deadline();
        while (Before(deadline)) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            // Whatever still comes is thrown away, so a test must first Receive what it wants to
            // see. An error such as a reset counts as closed, like an orderly end.
            const ssize_t r = recv(m_fd, buf, sizeof buf, 0);
            if (r <= 0) return true;
        }
        return false;
    }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    // Closes with a reset rather than an orderly end.
    void Reset() {
        // Lingering switched on with a time of 0 makes close drop unsent data and send a reset.
        linger l{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }

private:
    int m_fd = -1;
};

// Lowest byte first, whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
inline std::string Word(uint32_t w) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(w >> (8 * i));
    return s;
}
inline uint32_t WordAt(const std::string& s, size_t at) {
    uint32_t w = 0;
    // Goes through uint8_t, since a plain char of 0xFF may be -1 and would set all the higher bits
    // too. The caller sees to it that s holds four bytes from at on.
    for (int i = 0; i < 4; ++i) w |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return w;
}
// The last header word counts the payload alone: "now read" gives 8 there and 12 + 8 = 20 bytes in
// all.
inline std::string Framed(const std::string& payload) {
    return Word(kPacketMagic) + Word(12) + Word(uint32_t(payload.size())) + payload;
}
// Takes the words as given, so a test can claim a length that no payload matches.
inline std::string Header(uint32_t magic, uint32_t second, uint32_t third) { return Word(magic) + Word(second) + Word(third); }
inline std::string Answer(uint32_t a = kCheckWordA, uint32_t b = kCheckWordB) { return Word(a) + Word(b) + Word(16) + Word(0); }
inline std::string Confirmation() { return Word(kCheckWordC) + Word(kCheckWordD) + Word(12); }
inline std::string Greeting() { return std::string(kNetGreeting, kGreetingSize); }

// The clock and the observer are lambdas without captures and reach the running test through s_now
// and s_current, so one test at a time can use them. Builtins are called by name through Number(),
// and the events they lead to pass through Record() into events, where Take() fetches them.
class Network : public ::testing::Test {
protected:
    void SetUp() override {
        s_current = this;
        s_now = 1'000'000;
        Timing_SetClock([] { return s_now; });
        // Emptied before Network_RegisterFunctions fills it below, so nothing registered earlier
        // is found by name.
        Function_Free();
        // The defaults come first; assigned later, they would wipe out the addresses and the
        // observer set below.
        Network_Settings() = NetworkSettings{};
        Network_Settings().bindAddress = 0x7F000001u;  // tests keep to loopback
        Network_Settings().broadcastAddress = 0x7F000001u;
        Network_Settings().eventObserver = [](int32_t map) { s_current->Record(map); };
        Rely_Settings() = RelySettings{};
        Network_RegisterFunctions();
        ErrorReport_SetOccurred(false);
        ErrorReport_SetLastError("");
        Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    }
    void TearDown() override {
        // Comes first, while the clock, the observer and s_current are still in place, so an event
        // raised by the closing still has somewhere to go.
        Network_DestroyAllSockets();
        for (int32_t b : buffers) Buffer_Delete(b);
        // Ends the logging before dir, a member, goes with the fixture.
        Console_SetDebugOutputFile(nullptr);
        Network_Settings() = NetworkSettings{};
        Rely_Settings() = RelySettings{};
        Timing_SetClock(nullptr);
        Function_Free();
        ErrorReport_SetOccurred(false);
        s_current = nullptr;
    }

    void Record(int32_t map) {
        CDS_Map* m = DsMap_Get(map);
        ASSERT_NE(m, nullptr);
        Event e;
        e.type = int(MapNumber(m, "type"));
        e.id = int(MapNumber(m, "id"));
        e.socket = int(MapNumber(m, "socket"));
        e.succeeded = int(MapNumber(m, "succeeded"));
        e.size = int(MapNumber(m, "size"));
        e.port = int(MapNumber(m, "port"));
        e.buffer = int(MapNumber(m, "buffer"));
        e.ip = MapText(m, "ip");
        e.asyncLoad = g_AsyncLoad;
        if (IBuffer* b = Buffer_Get(e.buffer); b && e.type == 3) {
            // A missing size arrives as -1, which as a size_t would be a huge length.
            e.data.assign(reinterpret_cast<const char*>(b->m_pData), size_t(std::max(e.size, 0)));
            EXPECT_EQ(b->m_size, e.size) << "the buffer holds the payload exactly";
        }
        events.push_back(e);
        // Called last, so the callback finds the event already in the list. It gets the local
        // copy, which stays valid even if the callback calls Take().
        if (onEvent) onEvent(e);
    }

    std::vector<Event> Take() {
        std::vector<Event> out;
        out.swap(events);
        return out;
    }

    // Calls a builtin with the arguments (which it consumes).
    void Call(Value& out, const char* name, std::vector<RValue> args = {}) {
        int index = -1;
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        const char* n = nullptr;
        BuiltinFunction f = nullptr;
        int count = 0;
        bool flag = false;
        Function_GetInfo(index, &n, &f, &count, &flag);
        EXPECT_EQ(count, int(args.size())) << name;
        // A builtin that sets no result leaves undefined, which Number() turns into -999.
        RValue_SetUndefined(&out.v);
        f(&out.v, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
    }
    double Number(const char* name, std::vector<RValue> args = {}) {
        Value out;
        Call(out, name, std::move(args));
        return RValue_Kind(&out.v) == VALUE_REAL ? out.v.val : -999;
    }
    std::string LastError() const {
        const RefCountedString* e = ErrorReport_LastError();
        return e && e->m_thing ? e->m_thing : "";
    }
    std::string DebugLog() const { return qbtest::ReadFile(dir.file("debug.txt")); }
    int Count(const std::string& line) const {
        const std::string log = DebugLog();
        int n = 0;
        // Finds the text anywhere in a line, so a closing line break in it matters: with one,
        // "read 18" does not match a line that says 180.
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    // A script buffer holding the bytes (fixed, alignment 1).
    int32_t BufferOf(const std::string& bytes) {
        const int32_t b = Buffer_Create(int32_t(bytes.size()), BUFFER_FIXED, 1);
        if (!bytes.empty()) std::memcpy(Buffer_Get(b)->m_pData, bytes.data(), bytes.size());
        buffers.push_back(b);
        return b;
    }

    int Server(int type, int maximum, bool raw = false) {
        // Port 0 lets the system pick a free one; PortOf() asks the bound socket for it.
        return int(Number(raw ? "network_create_server_raw" : "network_create_server", {Real(type), Real(0), Real(maximum)}));
    }
    int PortOf(int id) {
        zzSocket* s = Network_SocketOf(id);
        if (!s) return -1;
        NetAddress a;
        return Net_LocalAddress(s->m_handle, &a) ? a.port : -1;
    }
    zzSocket* SocketOf(int id) { return Network_SocketOf(id); }

    // Frames until the predicate holds (the deadline only guards against a hang).
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = Deadline();
        while (Before(deadline)) {
            // At least one frame runs, even if the predicate holds already. The loop itself does
            // not move s_now, so the runner's time-outs do not run out however long the wait
            // takes.
            Network_Update();
            if (done()) return true;
            poll(nullptr, 0, 1);
        }
        return false;
    }
    bool PumpUntilEvents(size_t n) {
        return PumpUntil([&] { return events.size() >= n; });
    }
    // Waits until at least n bytes wait on the runner's side of a socket.
    static bool Arrived(const zzSocket* s, int64_t n) {
        const auto deadline = Deadline();
        while (Before(deadline)) {
            // No frame is run here, so the runner has not read the bytes and the next
            // Network_Update meets them together.
            if (s && s->m_handle >= 0 && Net_Available(s->m_handle) >= n) return true;
            poll(nullptr, 0, 1);
        }
        return false;
    }
    // Waits until a datagram waits on the runner's side of a socket.
    static bool DatagramArrived(const zzSocket* s) {
        // poll skips a descriptor of -1, so without a socket this waits its 20 s and returns
        // false.
        pollfd p{s ? s->m_handle : -1, POLLIN, 0};
        return poll(&p, 1, 20000) == 1;
    }

    // A server of the runner and a peer that has passed its handshake; the
    // connect event is taken. Returns the client's id.
    int HandshakenClient(int server, Peer* peer) {
        *peer = Peer::Tcp(PortOf(server));
        EXPECT_TRUE(PumpUntil([&] { return Accepted(server); }));
        EXPECT_EQ(peer->Receive(kGreetingSize), Greeting());
        peer->Send(Answer());
        // The event list must be empty on entry: an older event would satisfy this wait and be
        // taken for the connect.
        EXPECT_TRUE(PumpUntilEvents(1));
        EXPECT_EQ(peer->Receive(kConfirmationSize), Confirmation());
        std::vector<Event> e = Take();
        return e.empty() ? -1 : e[0].socket;
    }
    bool Accepted(int server) {
        const NetworkSlot* slot = Network_Slot(server);
        // True from the accepting on, before the client has answered the greeting.
        return slot && slot->server && slot->server->m_clientCount > 0;
    }

    qbtest::TempDir dir;
    std::vector<Event> events;
    std::vector<int32_t> buffers;
    // Optional; runs inside the call that raised the event.
    std::function<void(const Event&)> onEvent;
    // In microseconds; it stands still until a test moves it.
    static inline int64_t s_now = 0;
    static inline Network* s_current = nullptr;
};

}  // namespace nettest
