// IPv4 sockets over POSIX: TCP and UDP handles, their options, and waits by
// poll() with time-outs. Errors come back numbered as the runner's error
// table numbers them (10004 interrupted ... 10061 refused); an error outside
// that table keeps its number above kNetOtherError. Knows no runner type.
#pragma once

#include <cstddef>
#include <cstdint>

using NetHandle = int;
constexpr NetHandle kNetInvalid = -1;

enum class NetKind { Tcp, Udp };

// An address and port; the address in host byte order (127.0.0.1 is 0x7F000001).
struct NetAddress {
    uint32_t ip = 0;
    int port = 0;
};

constexpr int kNetWouldBlock = 10035;
constexpr int kNetInProgress = 10036;
constexpr int kNetOtherError = 20000;

// The error of the last failing call on this thread.
int Net_LastError();

// A new socket (kNetInvalid on failure); never raises SIGPIPE.
NetHandle Net_Open(NetKind kind);
// Each 0 on success, -1 on failure.
int Net_SetNoDelay(NetHandle handle, bool on);
int Net_SetLinger(NetHandle handle, bool on, int seconds);
int Net_SetNonBlocking(NetHandle handle, bool on);
int Net_SetReceiveTimeout(NetHandle handle, int milliseconds);
int Net_SetSendTimeout(NetHandle handle, int milliseconds);
int Net_SetReuseAddress(NetHandle handle, bool on);
int Net_SetBroadcast(NetHandle handle, bool on);

int Net_Bind(NetHandle handle, NetAddress address);
int Net_Listen(NetHandle handle, int backlog);
// The next waiting connection, non-blocking like the listening socket;
// kNetInvalid when none (Net_LastError tells why).
NetHandle Net_Accept(NetHandle handle, NetAddress* peer);
// 0 connected, 1 under way (non-blocking), -1 failed.
int Net_Connect(NetHandle handle, NetAddress address);
// The socket's pending error (reading it clears it): 0 when none.
int Net_PendingError(NetHandle handle);
bool Net_PeerAddress(NetHandle handle, NetAddress* peer);
// Where the socket is bound (a port 0 bind gets its port here).
bool Net_LocalAddress(NetHandle handle, NetAddress* local);

// Bytes moved, or -1 (Net_LastError tells why). A receive of 0 is the
// orderly end of a stream or an empty datagram.
int64_t Net_Send(NetHandle handle, const void* bytes, size_t count);
int64_t Net_Receive(NetHandle handle, void* bytes, size_t count);
int64_t Net_SendTo(NetHandle handle, const void* bytes, size_t count, NetAddress to);
int64_t Net_ReceiveFrom(NetHandle handle, void* bytes, size_t count, NetAddress* from);
// Bytes that one receive can take now (a stream's queue, a datagram's size);
// -1 on failure.
int64_t Net_Available(NetHandle handle);

void Net_Shutdown(NetHandle handle);
void Net_Close(NetHandle handle);

// A dotted address is taken as it stands; anything else is looked up.
bool Net_Resolve(const char* host, uint32_t* ip);

struct NetPollEntry {
    NetHandle handle = kNetInvalid;
    bool wantRead = false;
    bool wantWrite = false;
    // Results. Readable: a receive will not wait (data, the end, or an
    // error). Writable: connected and room to send; a failed connect is
    // never writable.
    bool readable = false;
    bool writable = false;
};
// Waits up to timeoutMs (0: a look, no wait) for any entry to be ready;
// the number ready, 0 on time-out, -1 on failure.
int Net_Poll(NetPollEntry* entries, size_t count, int timeoutMs);
