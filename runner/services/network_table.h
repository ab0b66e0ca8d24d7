// The script socket table: 1,024 entries, each free or holding a socket (a
// script's own or a server's client) or a server; a script socket id is an
// index into it. Also the network events (other event 68) and the per-frame
// poll.
//
// Invariant: an entry in use holds exactly one of a socket and a server; a
// server-owned entry holds a client that one live server reads. Sockets and
// servers let go while a poll runs (by an event's script, a failed login, a
// disconnect) are closed at once and deleted only when the outermost poll
// ends, so no loop below holds a pointer to freed memory.
#pragma once

#include <cstdint>

class zzSocket;
class zzServer;

constexpr int kNetworkSlotCount = 1024;
constexpr int kNetworkEvent = 68;

struct NetworkSlot {
    bool inUse = false;
    bool serverOwned = false;
    zzSocket* socket = nullptr;
    zzServer* server = nullptr;
};

// Null outside 0..1023.
NetworkSlot* Network_Slot(int id);
// The entry's socket, or its server's main socket; null when the id is out
// of range or free.
zzSocket* Network_SocketOf(int id);
// The first free entry, taken and empty; -1 when none.
int Network_AllocSlot();
// Frees the entry holding the socket (deleting the socket and any server of
// the entry); its index, -1 when no entry holds it.
int Network_DestroySocketObject(zzSocket* socket);
// network_destroy: an unused id does nothing.
void Network_DestroySlot(int id);
void Network_Update();
void Network_PollServers();
// Empties every entry, destroying what they hold (the builtins' registration).
void Network_ClearTable();
// Entries in use (tests).
int Network_SlotsInUse();

// Closes now and deletes once no poll runs.
void Network_Discard(zzSocket* socket);
void Network_Discard(zzServer* server);
// Held by every poll: deletions wait until the outermost one ends.
class NetworkPollScope {
public:
    NetworkPollScope();
    ~NetworkPollScope();
    NetworkPollScope(const NetworkPollScope&) = delete;
    NetworkPollScope& operator=(const NetworkPollScope&) = delete;
};

// The events (async_load names the one reused map while each runs).
void Network_FireConnectEvent(int serverId, int clientId, int port, const char* address, bool connected);
void Network_FireConnectResultEvent(const zzSocket* socket, bool succeeded);
void Network_FireDataEvent(int id, int32_t buffer, int32_t size, const char* ip, int port);
// The event map, -1 before the first event.
int32_t Network_EventMap();
