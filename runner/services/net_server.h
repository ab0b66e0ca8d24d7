// zzServer: a listening (TCP) or receiving (UDP) main socket, the clients it
// has accepted and the handshake that lets each in. Every client but a
// debugger's is a script socket of its own in the script socket table.
//
// Invariant: the client set holds the main socket and every accepted
// client not yet gone, each once; the client count is the number of
// clients in it (the main socket aside) and never exceeds the maximum. A
// client awaiting its login holds at most the answer's bytes and goes after
// the login time-out; the receive buffers of all clients together stay
// within the server's bound.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/net/net.h"

class IBuffer;
class zzSocket;

constexpr int32_t kServerMaxClients = 1014;

// The socket slots select() was given in the original layout, with no
// descriptor set: readiness comes from poll(), which has no bound on a
// descriptor's number.
class zzSocketSet {
public:
    static constexpr int kCapacity = 1024;
    // Into the first empty slot; false when the set is full or already holds it.
    bool Add(zzSocket* socket);
    // False when the socket was in no slot.
    bool Remove(zzSocket* socket);
    bool Contains(const zzSocket* socket) const;
    zzSocket* slots[kCapacity] = {};
};

// What a debugger server hands to the remote debugger: filled by the
// debugger when it exists; empty hooks do nothing.
struct NetworkDebuggerHooks {
    // A complete debugger packet (head included); the reply goes into buffer.
    void (*processPacket)(zzSocket* socket, IBuffer* buffer, const uint8_t* bytes, int32_t count) = nullptr;
    // A debugger client passed the login.
    void (*connected)() = nullptr;
    // A debugger client has gone.
    void (*disconnected)() = nullptr;
    // A poll of the debugger's server begins; whether the poll has time left
    // for one more request (the rest wait in their client's bytes, in order,
    // for the next poll, which runs them even when no new bytes come).
    void (*pollBegins)() = nullptr;
    bool (*takesRequest)() = nullptr;
};
NetworkDebuggerHooks& Network_DebuggerHooks();

class zzServer {
public:
    explicit zzServer(bool raw);
    ~zzServer();
    zzServer(const zzServer&) = delete;
    zzServer& operator=(const zzServer&) = delete;

    // bindAddress: where the main socket binds (host order; 0 every
    // address, 0x7F000001 loopback only). 0 on success, -1 for a bad type
    // or a socket that cannot be opened, else the failing bind or listen.
    int Start(int32_t type, int port, int32_t maxClients, bool debugger, uint32_t bindAddress);
    void SetId(int32_t id);
    void Poll();
    void HandlePacket(zzSocket* client, const uint8_t* bytes, int32_t count);
    // Whether this poll has time for one more debugger request (always for other servers).
    bool TakesDebugRequest() const;
    bool RemoveClient(zzSocket* socket);
    void Destroy();
    // Ends a client awaiting its login without an event: out of the set,
    // closed, its entry freed. FailLogin logs "ERROR: login failed" first.
    void EndLogin(zzSocket* client);
    void FailLogin(zzSocket* client);
    // Ends a client as if it had gone (its line, the debugger's disconnect
    // handling, the disconnect event of a connected one).
    void EndClient(zzSocket* client);
    // The receive buffers of its clients together.
    int64_t BufferedBytes() const;

    zzSocket* m_main = nullptr;
    zzSocketSet* m_clients = nullptr;
    zzSocketSet* m_working = nullptr;
    std::vector<uint8_t> m_receive;
    int32_t m_debuggerBufferSize = 131072;
    int32_t m_id = 0;
    bool m_raw = false;
    int32_t m_type = 0;
    int32_t m_maxClients = kServerMaxClients;
    int32_t m_clientCount = 0;
    bool m_doomed = false;

private:
    void PollTcp();
    void PollUdp();
    void AcceptClient();
    void Refuse(zzSocket* client);
    // Drops the clients whose login has timed out.
    void ExpireLogins();
    // Drops the client of this server awaiting its login longest; false when none waits.
    bool DropOldestAwaitingLogin();
    // A client that has gone (or was let go): out of the set, closed, freed.
    void DropClient(zzSocket* client, bool announce);
};
