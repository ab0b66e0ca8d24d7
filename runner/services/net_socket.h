// zzSocket: one OS socket (TCP or UDP) of the script socket table, of a
// server's client or of a server itself. TCP traffic is framed into packets
// behind a 12-byte header, reassembled and handed on as data events; the
// client side of the connection handshake runs blocking or a step a frame.
//
// Invariant: the bytes held (received of them, from start) lie inside the
// receive buffer. Between packets expected is 0 and fewer than 12 bytes are
// held, all of which could still begin a header; inside a framed packet
// 12 <= expected <= the packet cap; while raw data is collected expected is
// -1. A peer's lengths are checked in 64 bits before anything is sized from
// them, and the receive buffer grows only with bytes that have arrived.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/net/net.h"

class IBuffer;
class zzServer;
class TConsole;
class zzSocket;
struct DebugReplyQueue;

constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
constexpr int32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DEu;
constexpr int32_t kDebugPacketHeaderSize = 44;  // the second word of a debugger packet
// The smallest debugger packet: magic, 44, total length and command (a
// status request is 24 bytes, so the 44 is a mark, not the head's size).
constexpr int32_t kDebugPacketMinimum = 16;

// The handshake: an 18-byte greeting (17 characters and a zero), the
// client's 16-byte answer, the server's 12-byte confirmation, or the refusal.
constexpr int32_t kGreetingSize = 18;
constexpr int32_t kAnswerSize = 16;
constexpr int32_t kConfirmationSize = 12;
// The most a client may send before its login is confirmed: the answer,
// behind a frame header at most.
constexpr int32_t kLoginBytes = kPacketHeaderSize + kAnswerSize;
extern const char kNetGreeting[kGreetingSize];
constexpr uint32_t kCheckWordA = 0x51524231u;
constexpr uint32_t kCheckWordB = 0x0B1EC7EDu;
constexpr uint32_t kCheckWordC = 0x5EA7ED01u;
constexpr uint32_t kCheckWordD = 0x00C0FFEEu;
constexpr char kNetRefusal[] = "QB:BYE";  // sent without its zero
constexpr int32_t kNetRefusalSize = 6;

enum : int32_t { kSocketTcp = 0, kSocketUdp = 1, kSocketBluetooth = 2 };
enum : int32_t { kSocketNew = 0, kSocketLoginAwaited = 1, kSocketConnected = 2, kSocketClosed = 3 };

constexpr int32_t kScriptSocketReceiveSize = 65536;
constexpr int32_t kClientReceiveSize = 4096;
constexpr int32_t kDebuggerBufferSize = 131072;

// Settings every socket shares. The first two are the scripts'
// (network_set_config); the bounds keep what one peer can make the runner
// hold or do; the addresses and the observer are for tests.
struct NetworkSettings {
    int32_t connectTimeoutMs = 50000;
    bool nonBlockingConnect = false;
    // A framed packet's total length (header included) and the raw data held
    // before it is delivered are at most this.
    int64_t packetCap = 16 * 1024 * 1024;
    // What one socket reads in one poll; the rest waits for the next frame.
    int64_t readBudget = 16 * 1024 * 1024;
    int32_t datagramBudget = 4096;
    // A server's client that has not logged in within this is dropped as a
    // failed login; when places or entries run out, the one waiting longest
    // makes room for a newcomer.
    int32_t loginTimeoutMs = 5000;
    // The receive buffers of all the clients of one server together (and a
    // UDP server's own) hold at most this.
    int64_t serverBufferCap = 64 * 1024 * 1024;
    // Where servers and sockets made with a port bind (0: every address).
    uint32_t bindAddress = 0;
    uint32_t broadcastAddress = 0xFFFFFFFFu;
    // Called for every network event while async_load names its map.
    void (*eventObserver)(int32_t map) = nullptr;
    // Called after every read of a stream socket with the bytes it then
    // holds unframed (tests watch how far a client is read before its login).
    void (*readObserver)(const zzSocket* socket, int64_t held) = nullptr;
};
NetworkSettings& Network_Settings();

class zzSocket {
public:
    explicit zzSocket(int32_t type);
    ~zzSocket();
    zzSocket(const zzSocket&) = delete;
    zzSocket& operator=(const zzSocket&) = delete;

    int Open();
    int CreateHandle();
    void SetReceiveBuffer(int32_t capacity);
    int SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int Bind(NetAddress address);
    int Listen(int backlog);
    NetHandle Accept(NetAddress* peer);
    int Connect(const char* host, int port);
    int ConnectWithHandshake(const char* host, int port);
    void PollConnect();
    // 0 failed (closed), 1 go on next frame, 2 connected.
    int HandshakeStep();

    int64_t Send(const void* bytes, int64_t count);
    int64_t SendPacket(const void* payload, int32_t count);
    int32_t SendTo(const char* host, int port, const void* payload, int32_t count, bool withHeader);
    int32_t SendToAddress(const char* host, int port, const void* bytes, int32_t count);
    int32_t SendBroadcast(int port, const void* bytes, int32_t count);

    int64_t Receive(void* buffer, int64_t count);
    int64_t ReceiveFrom(void* buffer, int64_t count, NetAddress* from);
    int64_t Available();

    // True when anything was read (a closed or refused peer reads nothing).
    bool ReadPackets(zzServer* server);
    void ReceiveDatagrams();
    // Null bytes: the receive buffer.
    void Deliver(int32_t count, const uint8_t* bytes);
    void Close();
    void Destroy();

    void SetAddressText(uint32_t ip);
    bool Doomed() const { return m_doomed; }

    NetHandle m_handle = kNetInvalid;
    NetHandle m_broadcastHandle = kNetInvalid;
    int32_t m_type = 0;
    int32_t m_flags = 0;
    NetAddress m_acceptAddress;
    int32_t m_state = kSocketNew;
    bool m_debugger = false;
    bool m_connecting = false;
    bool m_handshakeWanted = false;
    bool m_handshaking = false;
    bool m_reliable = false;
    int32_t m_handshakeStep = 0;
    int64_t m_handshakeTime = 0;
    int64_t m_connectTime = 0;
    // When a server accepted it (the login time-out counts from here).
    int64_t m_acceptTime = 0;
    IBuffer* m_debuggerBuffer = nullptr;
    // A debugger client's replies its socket has not taken yet (made when needed).
    DebugReplyQueue* m_debuggerQueue = nullptr;
    std::vector<uint8_t> m_receive;  // its size is the capacity
    std::vector<uint8_t> m_send;
    int32_t m_id = 0;
    char m_address[16] = {};
    int32_t m_port = 0;
    int32_t m_receiveTimeout = 120;
    int32_t m_sendTimeout = 120;
    int32_t m_expected = 0;
    int32_t m_received = 0;
    // Where the bytes of the current packet begin in the receive buffer.
    int32_t m_start = 0;
    // Set when its owner has let it go during a poll: it is closed, read no
    // more, and deleted once the outermost poll ends.
    bool m_doomed = false;
    // A debugger client whose whole requests wait for the next poll's time:
    // nothing more is read from it until they have run.
    bool m_packetsHeld = false;

private:
    friend class zzServer;
    int32_t ReadAvailable(int32_t maximum);
    int32_t WaitForData(int32_t milliseconds, int32_t maximum);
    // Hands on every whole packet held; false when a length no packet may
    // have has ended the connection.
    bool TakePackets(zzServer* server);
    // Room behind the bytes held for one more read; false when the socket
    // was let go meanwhile.
    bool MakeRoom(zzServer* server);
    // Ends the connection after a length no packet may have.
    void RefusePacket(uint64_t total);
    // A server's client whose login answer has not come yet.
    bool LoginAwaited(const zzServer* server) const;
    void FlushRaw(zzServer* server);
    void Dispatch(zzServer* server, const uint8_t* bytes, int32_t count);
    bool m_inRead = false;
};

// A new text of the dotted address ("localhost" is 127.0.0.1), or false.
bool Network_ResolveAddress(const char* host, uint32_t* ip);
bool Network_ResolveToText(const char* host, char out[16]);
void Network_FormatAddress(uint32_t ip, char out[16]);

void Winsock_Start();
// Logs the error's line of the error table ("Error (NAME): text"); others log nothing.
void Winsock_ReportError(int error);
void Network_HexDump(TConsole* console, const uint8_t* bytes, int32_t count);

// Reads a little-endian word (the wire's order whatever the host's).
uint32_t Network_Word(const uint8_t* bytes);
void Network_PutWord(uint8_t* bytes, uint32_t word);
