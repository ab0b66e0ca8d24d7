// Opening, connecting, the client handshake and sending.
#include "runner/services/net_socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runner/core/clock.h"
#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/library/buffer.h"
#include "runner/services/debugger_wire.h"
#include "runner/services/network_table.h"
#include "runner/services/reliable_udp.h"

// Opens TCP and UDP sockets, connects them, lets a client through the greeting, answer and
// confirmation exchange, and frames outgoing packets. A connect either blocks inside Connect and
// ConnectWithHandshake, or merely starts there and is carried on by repeated PollConnect calls,
// which run HandshakeStep and fire the connect result event. The connect time-out and the choice
// between the two ways come from the shared network settings, and times are in microseconds of the
// runner's clock. Incoming bytes pass through m_receive, which has to be sized before a handshake,
// and framed packets are built in m_send.
const char kNetGreeting[kGreetingSize] = "Quorrabel-Net-1.0";
static_assert(sizeof "Quorrabel-Net-1.0" == kGreetingSize, "17 characters and a zero");

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
bool g_winsockStarted = false;

// The longest single wait of a blocking connect or handshake, so that the
// clock (which tests drive) is read often.
constexpr int kWaitSliceMs = 10;

// Widened to 64 bits before the multiplication, as the product can pass the 32-bit range. The
// setting is read at each call, so a change also applies to a connect already under way.
int64_t TimeoutMicros() { return int64_t(Network_Settings().connectTimeoutMs) * 1000; }

// Waits until the handle is readable or writable as asked, or the time-out
// (microseconds of the runner's clock) has passed; true when it is ready.
bool WaitReady(NetHandle handle, bool read, bool write, int64_t timeoutMicros) {
    // The handle is polled before the time is checked, so even a time-out of zero gets one look at
    // it.
    const int64_t start = Timing_Now();
    for (;;) {
        NetPollEntry e;
        e.handle = handle;
        e.wantRead = read;
        e.wantWrite = write;
        const int64_t left = timeoutMicros - (Timing_Now() - start);
        // Whole milliseconds, capped at the slice: 25000 microseconds left waits 10, 3500 left
        // waits 3. Under one millisecond the slice is 0 and the loop polls without sleeping until
        // the time is up; the lower clamp keeps a time already overrun from becoming a negative
        // wait.
        const int slice = int(std::clamp<int64_t>(left / 1000, 0, kWaitSliceMs));
        if (Net_Poll(&e, 1, slice) > 0 && (e.readable || e.writable)) return true;
        if (Timing_Now() - start >= timeoutMicros) return false;
    }
}

// Three words: the magic, the header's own size, and the payload's size without the header. A
// payload of 5 bytes is therefore written as 5, although more bytes go out.
void PutHeader(uint8_t* bytes, uint32_t payload) {
    Network_PutWord(bytes, kPacketMagic);
    Network_PutWord(bytes + 4, uint32_t(kPacketHeaderSize));
    Network_PutWord(bytes + 8, payload);
}

}  // namespace

// The one settings object, built at the first call and handed out by reference, so a change made
// through it is seen by every later caller.
NetworkSettings& Network_Settings() {
    static NetworkSettings settings;
    return settings;
}

// Lowest byte first whatever the machine's own order, and with no alignment needed: bytes 01 02 00
// 00 give 513. Each byte is made unsigned before its shift, since a top byte of 0x80 or more would
// otherwise reach the sign bit of an int.
uint32_t Network_Word(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The inverse of Network_Word: 18 is stored as the hex bytes 12 00 00 00.
void Network_PutWord(uint8_t* b, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(w >> (8 * i));
}

void Winsock_Start() {
    // Nothing to start on this system; the flag is kept all the same.
    g_winsockStarted = true;
}

void Winsock_ReportError(int error) {
    struct Entry {
        int code;
        const char* name;
        const char* text;
    };
    static const Entry kTable[] = {
        {10004, "WSAEINTR", "interrupted system call"},
        {10009, "WSAEBADF", "bad file number"},
        {10013, "WSAEACCES", "permission denied"},
        {10014, "WSAEFAULT", "bad address"},
        {10022, "WSAEINVAL", "invalid argument"},
        {10024, "WSAEMFILE", "too many open files"},
        {10035, "WSAEWOULDBLOCK", "operation would block"},
        {10036, "WSAEINPROGRESS", "operation now in progress"},
        {10037, "WSAEALREADY", "operation already in progress"},
        {10038, "WSAENOTSOCK", "socket operation on non-socket"},
        {10039, "WSAEDESTADDRREQ", "destination address required"},
        {10040, "WSAEMSGSIZE", "message too long"},
        {10041, "WSAEPROTOTYPE", "protocol wrong type for socket"},
        {10042, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
        {10043, "WSAEPROTONOSUPPORT", "protocol not suppported"},
        {10045, "WSAEOPNOTSUPP", "operation not supported on socket"},
        {10060, "WSAETIMEDOUT", "Connection timed out."},
        {10061, "WSAECONNREFUSED", "Connection refused."},
        {10108, "WSASERVICE_NOT_FOUND", "(Winsock2)"},
    };
    // A code that is not in the table prints nothing.
    for (const Entry& e : kTable) {
        if (e.code == error) {
            dbg_csol->Output("Error (%s): %s\n", e.name, e.text);
            return;
        }
    }
}

// The address is in host order with the first number in the top byte: 0x7F000001 becomes
// 127.0.0.1. The longest text has 15 characters, which with its closing zero fills the 16 bytes
// exactly.
void Network_FormatAddress(uint32_t ip, char out[16]) {
    std::snprintf(out, 16, "%d.%d.%d.%d", int(ip >> 24), int((ip >> 16) & 0xFF), int((ip >> 8) & 0xFF), int(ip & 0xFF));
}

bool Network_ResolveAddress(const char* host, uint32_t* ip) {
    if (!host) return false;
    // Answered here without a lookup. The comparison is exact, so another spelling such as
    // "LOCALHOST" goes to the resolver.
    if (std::strcmp(host, "localhost") == 0) {
        *ip = kLoopback;
        return true;
    }
    return Net_Resolve(host, ip);
}

// On failure out is left as it was, so the caller must test the result before reading it.
bool Network_ResolveToText(const char* host, char out[16]) {
    uint32_t ip = 0;
    if (!Network_ResolveAddress(host, &ip)) return false;
    Network_FormatAddress(ip, out);
    return true;
}

zzSocket::zzSocket(int32_t type) : m_type(type) {}

zzSocket::~zzSocket() { Destroy(); }

void zzSocket::SetAddressText(uint32_t ip) { Network_FormatAddress(ip, m_address); }

// Overwrites m_handle without closing what it held, so callers first check that there is no
// handle; otherwise the old one would leak.
int zzSocket::CreateHandle() {
    if (m_type != kSocketTcp && m_type != kSocketUdp) return -1;
    m_handle = Net_Open(m_type == kSocketTcp ? NetKind::Tcp : NetKind::Udp);
    return m_handle == kNetInvalid ? -1 : 0;
}

// A handle the socket already has is kept and only gets its options set. When an option fails the
// handle stays open, and Close or the destructor releases it.
int zzSocket::Open() {
    if (m_type != kSocketTcp && m_type != kSocketUdp) return -1;
    if (m_handle == kNetInvalid && CreateHandle() != 0) {
        dbg_csol->Output("Error: Can't create socket\n");
        return -1;
    }
    if (m_type == kSocketTcp) {
        // Without this the system may hold back small packets to join them with later ones, which
        // delays short messages.
        if (int r = Net_SetNoDelay(m_handle, true); r != 0) {
            dbg_csol->Output("Error (0x%8x): Could not set socket option\n", unsigned(Net_LastError()));
            return r;
        }
        // With lingering off, closing returns at once while the system still tries to deliver what
        // is queued.
        if (int r = Net_SetLinger(m_handle, false, 0); r != 0) {
            dbg_csol->Output("Error (0x%08x): Could not set socket option\n", unsigned(Net_LastError()));
            return r;
        }
    }
    // Failure here is logged but does not fail the opening; the result comes from setting the
    // time-outs.
    if (Net_SetNonBlocking(m_handle, true) != 0) dbg_csol->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(m_receiveTimeout, m_sendTimeout);
}

// Replaces the old contents with zeros. A capacity of zero or less leaves the buffer empty, and
// ReadAvailable then reads nothing.
void zzSocket::SetReceiveBuffer(int32_t capacity) { m_receive.assign(size_t(std::max(capacity, 0)), 0); }

// The values are remembered because Open applies them again. Both are tried even if the first
// fails, and the receive error wins when both do.
int zzSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
    m_receiveTimeout = receiveMs;
    m_sendTimeout = sendMs;
    const int r = Net_SetReceiveTimeout(m_handle, receiveMs);
    const int s = Net_SetSendTimeout(m_handle, sendMs);
    return r != 0 ? r : s;
}

// The port is first tried without address reuse, so that a port in use is noticed and logged. The
// second try settles the result, typically succeeding when only remains of earlier connections
// held the port.
int zzSocket::Bind(NetAddress address) {
    int r = Net_Bind(m_handle, address);
    if (r == 0) return 0;
    dbg_csol->Output("Error (0x%8x): Can't bind port\n", unsigned(Net_LastError()));
    dbg_csol->Output("Setting SO_REUSEADDR and retrying...");
    Net_SetReuseAddress(m_handle, true);
    r = Net_Bind(m_handle, address);
    if (r != 0) dbg_csol->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", unsigned(Net_LastError()));
    return r;
}

int zzSocket::Listen(int backlog) {
    const int r = Net_Listen(m_handle, backlog);
    if (r != 0) dbg_csol->Output("Error: Can't listen to socket\n");
    return r;
}

// The new handle belongs to the caller; this socket keeps nothing but the peer's address, and that
// only when the caller asked for it and the accept succeeded.
NetHandle zzSocket::Accept(NetAddress* peer) {
    const NetHandle h = Net_Accept(m_handle, peer);
    if (h == kNetInvalid) {
        Winsock_ReportError(Net_LastError());
    } else if (peer) {
        m_acceptAddress = *peer;
    }
    return h;
}

// A result of 0 means connected in blocking mode, but merely started when nonBlockingConnect is
// set; PollConnect then finds the outcome. A socket without a handle becomes a TCP one, whatever
// type it had.
int zzSocket::Connect(const char* host, int port) {
    uint32_t ip = 0;
    if (!Network_ResolveAddress(host, &ip)) return -1;
    SetAddressText(ip);
    m_port = port;
    if (m_handle == kNetInvalid) {
        m_type = kSocketTcp;
        if (CreateHandle() != 0) return -1;
        Net_SetNoDelay(m_handle, true);
    }
    // Set in both modes: a blocking handle would keep Net_Connect waiting for as long as the
    // system likes, past the runner's own time-out.
    if (Net_SetNonBlocking(m_handle, true) != 0) dbg_csol->Output("ioctlsocket failed with error: %ld\n", -1L);
    if (Net_Connect(m_handle, {ip, port}) < 0) {
        dbg_csol->Output("Error (0x%08x): Can't connect\n", unsigned(Net_LastError()));
        Close();
        return -1;
    }
    if (Network_Settings().nonBlockingConnect) {
        // m_state is left alone here; it becomes connected later, in PollConnect or at the end of
        // the handshake.
        m_connecting = true;
        m_connectTime = Timing_Now();
        return 0;
    }
    if (!WaitReady(m_handle, true, true, TimeoutMicros())) {
        dbg_csol->Output("Socket timeout connecting\n");
        Close();
        return -1;
    }
    // A refused or failed connect is ready too, with its error pending.
    if (const int error = Net_PendingError(m_handle); error != 0) {
        dbg_csol->Output("Error (0x%08x): Can't connect\n", unsigned(error));
        Close();
        return -1;
    }
    // The wait is over, so the handle goes back to blocking for the reads and sends that follow.
    Net_SetNonBlocking(m_handle, false);
    m_state = kSocketConnected;
    return 0;
}

// Reads what has already arrived, up to maximum, and returns the count, 0 when there is nothing.
// An empty buffer means none was set up, or Destroy has run, and is not grown.
int32_t zzSocket::ReadAvailable(int32_t maximum) {
    if (m_receive.empty()) return 0;
    // Grown with room to spare so that repeated calls seldom reallocate: a 10-byte buffer asked
    // for 18 becomes 16402 bytes. This may move the data, so pointers into m_receive do not
    // survive the call.
    if (int32_t(m_receive.size()) < maximum) m_receive.resize(size_t(maximum) + 16384);
    int32_t total = 0;
    while (total < maximum && Available() > 0) {
        const int64_t r = Receive(m_receive.data() + total, maximum - total);
        if (r <= 0) break;
        total += int32_t(r);
    }
    return total;
}

// Returns as soon as anything has come, which can be less than maximum, so the caller must compare
// the count. Reading comes before the time check, so bytes already there are taken even with a
// wait of 0.
int32_t zzSocket::WaitForData(int32_t milliseconds, int32_t maximum) {
    const int64_t start = Timing_Now();
    for (;;) {
        const int32_t n = ReadAvailable(maximum);
        if (n > 0) return n;
        if (Timing_Now() - start > int64_t(milliseconds) * 1000) return 0;
        // The server may be ours, in this process: it answers only when polled.
        Network_PollServers();
        NetPollEntry e;
        e.handle = m_handle;
        e.wantRead = true;
        // Sleeps for at most a millisecond, so that a server in this process is polled again soon,
        // yet wakes early when data comes.
        Net_Poll(&e, 1, 1);
    }
}

// In non-blocking mode this only notes that a handshake is wanted, and PollConnect runs it after
// the connect. Otherwise the whole exchange happens here, with up to 5 seconds for each of the two
// waits.
int zzSocket::ConnectWithHandshake(const char* host, int port) {
    if (int r = Connect(host, port); r != 0) return r;
    if (Network_Settings().nonBlockingConnect) {
        m_handshakeWanted = true;
        return 0;
    }
    // Connect has already marked the socket connected, but it does not count as such until the
    // confirmation has been checked.
    m_state = kSocketNew;
    // The length is tested first, so the comparison never looks at bytes that were not received.
    // All 18 bytes count, the closing zero included.
    if (WaitForData(5000, kGreetingSize) != kGreetingSize ||
        std::memcmp(m_receive.data(), kNetGreeting, size_t(kGreetingSize)) != 0) {
        Close();
        return -1;
    }
    uint8_t answer[kAnswerSize];
    Network_PutWord(answer, kCheckWordA);
    Network_PutWord(answer + 4, kCheckWordB);
    // The third word is the answer's own length in bytes, just as the confirmation carries its own
    // length in that place.
    Network_PutWord(answer + 8, uint32_t(kAnswerSize));
    Network_PutWord(answer + 12, 0);
    Send(answer, kAnswerSize);
    // No more than the confirmation is read, so packets the server sends right behind it stay in
    // the socket for later reads.
    if (WaitForData(5000, kConfirmationSize) != kConfirmationSize || Network_Word(m_receive.data()) != kCheckWordC ||
        Network_Word(m_receive.data() + 4) != kCheckWordD ||
        Network_Word(m_receive.data() + 8) != uint32_t(kConfirmationSize)) {
        Close();
        return -1;
    }
    dbg_csol->Output("Socket Connected.\n");
    m_state = kSocketConnected;
    return 0;
}

// Advances the handshake without waiting: 0 means it failed and the handle is closed, 1 call
// again, 2 connected. The steps run 0, 1, 3, and the caller fires the event.
int zzSocket::HandshakeStep() {
    const int64_t now = Timing_Now();
    const bool expired = now - m_handshakeTime > TimeoutMicros();
    switch (m_handshakeStep) {
        case 0:
            m_handshakeTime = now;
            dbg_csol->Output("handshake start %lld\n", static_cast<long long>(m_handshakeTime));
            m_handshakeStep = 1;
            return 1;
        case 1: {
            const int n = int(Available());
            dbg_csol->Output("handshake wait1 peek %d\n", n);
            if (expired && n == 0) {
                dbg_csol->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(m_handshakeTime),
                                 static_cast<long long>(now));
                Close();
                return 0;
            }
            // Part of a greeting may still grow: with 10 of 18 bytes the step waits, but once the
            // time is up the same 10 fall through to the next test and close the socket. A
            // complete greeting is accepted even when found late.
            if (!expired && n >= 0 && n < kGreetingSize) {
                dbg_csol->Output("handshake wait1 %d < %d\n", n, kGreetingSize);
                return 1;
            }
            // Also catches a failed peek, which is negative, and more than 18 bytes, as nothing
            // may follow the greeting before the answer is sent. The size test protects the read
            // into m_receive.
            if (n != kGreetingSize || m_receive.size() < size_t(kGreetingSize)) {
                Close();
                return 0;
            }
            const int64_t r = Receive(m_receive.data(), kGreetingSize);
            dbg_csol->Output("handshake wait1 read %d\n", int(r));
            if (r < kGreetingSize || std::memcmp(m_receive.data(), kNetGreeting, size_t(kGreetingSize)) != 0) {
                Close();
                return 0;
            }
            uint8_t answer[kAnswerSize];
            Network_PutWord(answer, kCheckWordA);
            Network_PutWord(answer + 4, kCheckWordB);
            Network_PutWord(answer + 8, uint32_t(kAnswerSize));
            Network_PutWord(answer + 12, 0);
            Send(answer, kAnswerSize);
            // The clock starts afresh, so the confirmation gets a full time-out of its own.
            m_handshakeTime = now;
            m_handshakeStep = 3;
            return 1;
        }
        case 3: {
            const int n = int(Available());
            dbg_csol->Output("handshake wait2 peek %d\n", n);
            if (expired && n == 0) {
                Close();
                return 0;
            }
            // A short confirmation once the time is up can never become one:
            // waiting on would never end. Bytes behind a whole one are the
            // server's first data, read as packets once connected.
            if (n < 0 || (expired && n < kConfirmationSize)) {
                Close();
                return 0;
            }
            if (n < kConfirmationSize) return 1;
            const int64_t r = Receive(m_receive.data(), kConfirmationSize);
            if (r < kConfirmationSize || Network_Word(m_receive.data()) != kCheckWordC ||
                Network_Word(m_receive.data() + 4) != kCheckWordD ||
                Network_Word(m_receive.data() + 8) != uint32_t(kConfirmationSize)) {
                Close();
                return 0;
            }
            dbg_csol->Output("Socket Connected.\n");
            m_state = kSocketConnected;
            return 2;
        }
        default: return 1;
    }
}

// Meant to be called repeatedly, as it never waits. When the connect completes and a handshake is
// wanted, the first handshake step runs in the same call. Each event is fired last, after flags
// and handle are settled, and the socket's members are not touched after it.
void zzSocket::PollConnect() {
    if (m_connecting) {
        NetPollEntry e;
        e.handle = m_handle;
        e.wantWrite = true;
        Net_Poll(&e, 1, 0);
        if (!e.writable) {
            if (Timing_Now() - m_connectTime > TimeoutMicros()) {
                m_connectTime = 0;
                m_connecting = false;
                Close();
                Rely_ForgetSocket(m_id);
                Network_FireConnectResultEvent(this, false);
                return;
            }
        } else if (Net_PendingError(m_handle) == 0) {
            m_connectTime = 0;
            m_connecting = false;
            // With a handshake wanted, a finished connect is not yet a success: the event waits
            // until the confirmation has been accepted.
            if (m_handshakeWanted) {
                m_handshakeStep = 0;
                m_handshaking = true;
            } else {
                m_state = kSocketConnected;
                Network_FireConnectResultEvent(this, true);
                return;
            }
        }
    }
    if (m_handshaking && !m_doomed) {
        const int r = HandshakeStep();
        if (r == 0) {
            m_connectTime = 0;
            m_connecting = m_handshaking = false;
            Close();
            Rely_ForgetSocket(m_id);
            Network_FireConnectResultEvent(this, false);
        } else if (r == 2) {
            m_handshaking = false;
            Network_FireConnectResultEvent(this, true);
        }
    }
}

int64_t zzSocket::Send(const void* bytes, int64_t count) {
    if (m_handle == kNetInvalid || count < 0) return -1;
    return Net_Send(m_handle, bytes, size_t(count));
}

// Header and payload are joined in m_send and go out in one call, so the result counts the header
// too. m_send grows but does not shrink between packets; payload must not point into it, since
// growing may move it.
int64_t zzSocket::SendPacket(const void* payload, int32_t count) {
    if (count < 0) return -1;
    if (g_Launch.networkDebug) {
        dbg_csol->Output("WRI : ");
        Network_HexDump(dbg_csol, static_cast<const uint8_t*>(payload), count);
    }
    const size_t total = size_t(count) + kPacketHeaderSize;
    if (m_send.size() < total) m_send.resize(total);
    PutHeader(m_send.data(), uint32_t(count));
    if (count > 0) std::memcpy(m_send.data() + kPacketHeaderSize, payload, size_t(count));
    return Send(m_send.data(), int64_t(total));
}

// Returns the bytes sent, header included, or a negative code: -1 for a bad count or host, -2 for
// a failed send, -3 for one cut short.
int32_t zzSocket::SendTo(const char* host, int port, const void* payload, int32_t count, bool withHeader) {
    if (count < 0) return -1;
    const int32_t header = withHeader ? kPacketHeaderSize : 0;
    const size_t total = size_t(count) + size_t(header);
    if (m_send.size() < total) m_send.resize(total);
    if (withHeader) PutHeader(m_send.data(), uint32_t(count));
    if (count > 0) std::memcpy(m_send.data() + header, payload, size_t(count));
    const int32_t r = SendToAddress(host, port, m_send.data(), int32_t(total));
    return r == 0 ? int32_t(total) : r;
}

int32_t zzSocket::SendToAddress(const char* host, int port, const void* bytes, int32_t count) {
    uint32_t ip = 0;
    if (!Network_ResolveAddress(host, &ip)) return -1;
    const int64_t sent = Net_SendTo(m_handle, bytes, size_t(std::max(count, 0)), {ip, port});
    if (sent < 0) return -2;
    return sent < count ? -3 : 0;
}

// Uses a UDP handle of its own, opened at the first broadcast and kept until Destroy, so the
// socket's main handle and type do not matter.
int32_t zzSocket::SendBroadcast(int port, const void* bytes, int32_t count) {
    if (m_broadcastHandle == kNetInvalid) {
        m_broadcastHandle = Net_Open(NetKind::Udp);
        if (m_broadcastHandle == kNetInvalid) return -1;
        // The system refuses broadcasts on a handle without this option. On failure the handle is
        // given up, so the next call starts again from the opening.
        if (Net_SetBroadcast(m_broadcastHandle, true) != 0) {
            Net_Close(m_broadcastHandle);
            m_broadcastHandle = kNetInvalid;
            return -1;
        }
    }
    const int64_t sent =
        Net_SendTo(m_broadcastHandle, bytes, size_t(std::max(count, 0)), {Network_Settings().broadcastAddress, port});
    if (sent < 0) return -2;
    return sent < count ? -3 : 0;
}

int64_t zzSocket::Receive(void* buffer, int64_t count) {
    if (m_handle == kNetInvalid || count < 0) return -1;
    return Net_Receive(m_handle, buffer, size_t(count));
}

int64_t zzSocket::ReceiveFrom(void* buffer, int64_t count, NetAddress* from) {
    if (m_handle == kNetInvalid || count < 0) return -1;
    return Net_ReceiveFrom(m_handle, buffer, size_t(count), from);
}

// The -1 for a missing handle matters to HandshakeStep, which tells it apart from 0, where the
// connection is there but nothing has come yet.
int64_t zzSocket::Available() { return m_handle == kNetInvalid ? -1 : Net_Available(m_handle); }

// Does nothing on a second call. Neither m_state nor the connecting flags change, so callers that
// need them reset do it themselves, and the broadcast handle stays open.
void zzSocket::Close() {
    if (m_handle == kNetInvalid) return;
    Net_Shutdown(m_handle);
    Net_Close(m_handle);
    m_handle = kNetInvalid;
}

void zzSocket::Destroy() {
    // Swapping with an empty vector gives the memory back, whereas clear() would keep it.
    std::vector<uint8_t>().swap(m_receive);
    std::vector<uint8_t>().swap(m_send);
    // The socket owns both debugger objects. Setting the pointers to null lets Destroy be called
    // by hand and then again by the destructor without freeing them twice.
    delete m_debuggerBuffer;
    m_debuggerBuffer = nullptr;
    delete m_debuggerQueue;
    m_debuggerQueue = nullptr;
    Close();
    if (m_broadcastHandle != kNetInvalid) {
        Net_Close(m_broadcastHandle);
        m_broadcastHandle = kNetInvalid;
    }
}
