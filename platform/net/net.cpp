/*
 * Wraps IPv4 socket calls so that callers see host byte order and one table of error numbers.
 * SocketAddress and FromSocketAddress convert addresses on the way in and out, while Failed turns
 * errno into a table number that Net_LastError hands back on the same thread. Success does not
 * reset that number, so it has meaning only straight after a failure. A non-blocking connect takes
 * three steps: Net_Connect answers 1, Net_Poll waits for the entry, and Net_PendingError tells how
 * the attempt ended.
 */
#include "platform/net/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// One per thread, so a failure on one thread cannot overwrite the number another is about to read.
thread_local int t_lastError = 0;

// An errno without a case keeps its value above the base: EPIPE, 32 on Linux, becomes 20000 + 32 =
// 20032.
int Numbered(int error) {
    switch (error) {
        case 0: return 0;
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: return 10024;
        case EAGAIN: return kNetWouldBlock;
#if EWOULDBLOCK != EAGAIN
        // Where both names have one value, as on Linux, a second case label would not compile,
        // hence the guard.
        case EWOULDBLOCK: return kNetWouldBlock;
#endif
        case EINPROGRESS: return kNetInProgress;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case EOPNOTSUPP: return 10045;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETUNREACH: return 10051;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOTCONN: return 10057;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTUNREACH: return 10065;
        default: return kNetOtherError + error;
    }
}

// Must run straight after the failing call, before another call can change errno. The fixed -1
// lets a caller record the error and return in one expression.
int Failed() {
    t_lastError = Numbered(errno);
    return -1;
}

sockaddr_in SocketAddress(NetAddress a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(static_cast<uint16_t>(a.port));
    s.sin_addr.s_addr = htonl(a.ip);
    return s;
}

NetAddress FromSocketAddress(const sockaddr_in& s) { return {ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)}; }

int SetOption(NetHandle handle, int level, int name, const void* value, socklen_t size) {
    return setsockopt(handle, level, name, value, size) == 0 ? 0 : Failed();
}

// These options are read as an int, so the bool is widened first and its address is not passed
// directly.
int SetFlag(NetHandle handle, int level, int name, bool on) {
    const int value = on ? 1 : 0;
    return SetOption(handle, level, name, &value, sizeof value);
}

// Zero or less leaves the timeval at zero, which the socket takes as no time-out: the call may
// wait for ever. 1500 ms becomes 1 s and 500000 us, keeping tv_usec below one million.
int SetTimeout(NetHandle handle, int name, int milliseconds) {
    timeval t{};
    if (milliseconds > 0) {
        t.tv_sec = milliseconds / 1000;
        t.tv_usec = (milliseconds % 1000) * 1000;
    }
    return SetOption(handle, SOL_SOCKET, name, &t, sizeof t);
}

}  // namespace

int Net_LastError() { return t_lastError; }

NetHandle Net_Open(NetKind kind) {
    // Close-on-exec is set in the same call that makes the socket, so a process started by another
    // thread cannot inherit it in between.
    const int handle = kind == NetKind::Tcp ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                                            : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0) {
        Failed();
        return kNetInvalid;
    }
    return handle;
}

int Net_SetNoDelay(NetHandle handle, bool on) { return SetFlag(handle, IPPROTO_TCP, TCP_NODELAY, on); }

// On with 0 seconds makes closing a TCP connection reset it and discard unsent data, instead of
// ending it in order.
int Net_SetLinger(NetHandle handle, bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    return SetOption(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int Net_SetNonBlocking(NetHandle handle, bool on) {
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
    // O_NONBLOCK is changed.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return Failed();
    const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(handle, F_SETFL, wanted) == 0 ? 0 : Failed();
}

int Net_SetReceiveTimeout(NetHandle handle, int milliseconds) { return SetTimeout(handle, SO_RCVTIMEO, milliseconds); }
int Net_SetSendTimeout(NetHandle handle, int milliseconds) { return SetTimeout(handle, SO_SNDTIMEO, milliseconds); }
int Net_SetReuseAddress(NetHandle handle, bool on) { return SetFlag(handle, SOL_SOCKET, SO_REUSEADDR, on); }
int Net_SetBroadcast(NetHandle handle, bool on) { return SetFlag(handle, SOL_SOCKET, SO_BROADCAST, on); }

int Net_Bind(NetHandle handle, NetAddress address) {
    const sockaddr_in s = SocketAddress(address);
    return bind(handle, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0 ? 0 : Failed();
}

int Net_Listen(NetHandle handle, int backlog) { return listen(handle, backlog) == 0 ? 0 : Failed(); }

NetHandle Net_Accept(NetHandle handle, NetAddress* peer) {
    sockaddr_in s{};
    socklen_t size = sizeof s;
    // The listening socket's non-blocking mode carries over to the new one.
    const int flags = fcntl(handle, F_GETFL, 0);
    // On Linux accept4 gives the new socket only the flags passed to it, so the mode is copied by
    // hand. The sign test matters because -1 has every bit set and would look non-blocking; a bad
    // handle is then reported by accept4 itself.
    const int extra = flags >= 0 && (flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0;
    const int client = accept4(handle, reinterpret_cast<sockaddr*>(&s), &size, SOCK_CLOEXEC | extra);
    if (client < 0) {
        Failed();
        return kNetInvalid;
    }
    if (peer) *peer = FromSocketAddress(s);
    return client;
}

int Net_Connect(NetHandle handle, NetAddress address) {
    const sockaddr_in s = SocketAddress(address);
    if (connect(handle, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0) return 0;
    // Tested before Failed, because Numbered would store EINPROGRESS as kNetInProgress, while an
    // attempt under way is reported as kNetWouldBlock. A blocking socket whose send time-out runs
    // out while connecting also ends here.
    if (errno == EINPROGRESS || errno == EAGAIN) {
        t_lastError = kNetWouldBlock;
        return 1;
    }
    return Failed();
}

// The number is returned and not stored, so Net_LastError keeps its earlier value. A failure of
// the query itself comes back the same way: a closed handle gives 10009.
int Net_PendingError(NetHandle handle) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Numbered(errno);
    return Numbered(error);
}

bool Net_PeerAddress(NetHandle handle, NetAddress* peer) {
    sockaddr_in s{};
    socklen_t size = sizeof s;
    // The comma records the error and then yields false. The caller's address is written only on
    // success.
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&s), &size) != 0) return Failed(), false;
    *peer = FromSocketAddress(s);
    return true;
}

bool Net_LocalAddress(NetHandle handle, NetAddress* local) {
    sockaddr_in s{};
    socklen_t size = sizeof s;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&s), &size) != 0) return Failed(), false;
    *local = FromSocketAddress(s);
    return true;
}

int64_t Net_Send(NetHandle handle, const void* bytes, size_t count) {
    // Without MSG_NOSIGNAL, writing to a stream the peer has closed would raise SIGPIPE and by
    // default end the process; now it is an ordinary error. A stream may take fewer than count
    // bytes, so the caller sends the rest from the returned offset.
    const ssize_t n = send(handle, bytes, count, MSG_NOSIGNAL);
    return n < 0 ? Failed() : n;
}

int64_t Net_Receive(NetHandle handle, void* bytes, size_t count) {
    const ssize_t n = recv(handle, bytes, count, 0);
    // A receive time-out that runs out gives kNetWouldBlock, just as an empty non-blocking socket
    // does.
    return n < 0 ? Failed() : n;
}

int64_t Net_SendTo(NetHandle handle, const void* bytes, size_t count, NetAddress to) {
    const sockaddr_in s = SocketAddress(to);
    const ssize_t n = sendto(handle, bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s), sizeof s);
    return n < 0 ? Failed() : n;
}

int64_t Net_ReceiveFrom(NetHandle handle, void* bytes, size_t count, NetAddress* from) {
    sockaddr_in s{};
    socklen_t size = sizeof s;
    const ssize_t n = recvfrom(handle, bytes, count, 0, reinterpret_cast<sockaddr*>(&s), &size);
    if (n < 0) return Failed();
    // The structure starts zeroed, so when the system supplies no sender the result is address 0,
    // port 0.
    if (from) *from = FromSocketAddress(s);
    return n;
}

int64_t Net_Available(NetHandle handle) {
    int n = 0;
    if (ioctl(handle, FIONREAD, &n) != 0) return Failed();
    return n;
}

// Ends both directions but keeps the descriptor; Net_Close must still release it. A negative
// handle is ignored, so kNetInvalid may be passed.
void Net_Shutdown(NetHandle handle) {
    if (handle >= 0) shutdown(handle, SHUT_RDWR);
}

void Net_Close(NetHandle handle) {
    if (handle >= 0) close(handle);
}

// Writes *ip only on success. Failures here are not stored for Net_LastError, since getaddrinfo
// has its own error codes.
bool Net_Resolve(const char* host, uint32_t* ip) {
    if (!host) return false;
    in_addr dotted{};
    // Accepts only the full four-part decimal form; a short form such as "127.1" goes on to the
    // lookup.
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        *ip = ntohl(dotted.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    // The first IPv4 result wins. Its address is copied out before the list is freed.
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            ok = true;
        }
    }
    freeaddrinfo(found);
    return ok;
}

// The count returned is poll's own: entries with any event, even one that sets neither result. A
// refused connect watched only for writing counts as 1 while readable and writable both stay
// false; Net_PendingError then gives the reason.
int Net_Poll(NetPollEntry* entries, size_t count, int timeoutMs) {
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].handle;  // a negative handle is passed over by poll()
        fds[i].events = short((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
        // Cleared before the wait, so a failed poll does not leave results from an earlier call.
        entries[i].readable = entries[i].writable = false;
    }
    const int ready = poll(fds.data(), nfds_t(count), timeoutMs);
    if (ready < 0) return Failed();
    for (size_t i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        // poll reports these three whether or not they were asked for. An error or hang-up can
        // come together with POLLOUT, so writable has to exclude them explicitly.
        const bool failed = r & (POLLERR | POLLHUP | POLLNVAL);
        entries[i].readable = entries[i].wantRead && (r & (POLLIN | POLLERR | POLLHUP));
        entries[i].writable = entries[i].wantWrite && (r & POLLOUT) && !failed;
    }
    return ready;
}
