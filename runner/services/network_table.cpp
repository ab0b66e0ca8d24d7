/*
 * Keeps the table of script sockets and servers, polls them and turns what they report into the
 * script's network event. Network_Update walks the slots, drives pending connects, polls servers
 * and reads script sockets; what happens there comes back through the Network_Fire functions,
 * which fill one shared map and run the event before they return. Because that event can destroy
 * the very object being polled, one let go inside a NetworkPollScope is only closed and marked,
 * and is deleted when the outermost scope ends.
 */
#include "runner/services/network_table.h"

#include <vector>

#include "runner/library/async_requests.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_walk.h"
#include "runner/object/object.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/services/platform_services.h"
#include "runner/services/reliable_udp.h"

namespace {

NetworkSlot g_slots[kNetworkSlotCount];
int g_pollDepth = 0;
std::vector<zzSocket*> g_discardedSockets;
std::vector<zzServer*> g_discardedServers;

int32_t g_eventMap = -1;

void DeleteDiscarded() {
    // Deleting may not discard more, but take the lists first all the same.
    std::vector<zzServer*> servers;
    servers.swap(g_discardedServers);
    std::vector<zzSocket*> sockets;
    sockets.swap(g_discardedSockets);
    for (zzServer* s : servers) delete s;
    for (zzSocket* s : sockets) delete s;
}

enum : int { kEventConnected = 1, kEventDisconnected = 2, kEventData = 3, kEventConnectResult = 4 };

// The event map, emptied; made again when a script has destroyed it.
CDS_Map* EventMap() {
    CDS_Map* map = g_eventMap >= 0 ? DsMap_Get(g_eventMap) : nullptr;
    if (!map) {
        g_eventMap = DsMap_Create();
        map = DsMap_Get(g_eventMap);
    }
    // The map is reused for each event, so without this a key such as "buffer" from a data event
    // would still be there in a later connect event.
    map->Clear();
    return map;
}

template <typename Fill>
void Raise(int type, Fill fill) {
    CDS_Map* map = EventMap();
    map->AddKeyValue("type", type, nullptr);
    fill(map);
    // Events can nest when a script polls again from inside one, so the previous async_load index
    // is kept and put back after the walk.
    const int32_t outer = g_AsyncLoad;
    g_AsyncLoad = g_eventMap;
    if (Network_Settings().eventObserver) Network_Settings().eventObserver(g_eventMap);
    // Data reaches every instance; the others obey the room-change rule.
    Event_WalkListWith(EVENT_OTHER, kNetworkEvent, [type](CInstance* i) {
        if (type == kEventData) {
            PerformEvent(i, i, i->object_index, EVENT_OTHER, kNetworkEvent);
        } else {
            Instance_PerformEventObject(i, i, i->object_index, EVENT_OTHER, kNetworkEvent);
        }
    });
    g_AsyncLoad = outer;
}

}  // namespace

NetworkPollScope::NetworkPollScope() { ++g_pollDepth; }

NetworkPollScope::~NetworkPollScope() {
    if (--g_pollDepth == 0) DeleteDiscarded();
}

void Network_Discard(zzSocket* socket) {
    if (!socket || socket->m_doomed) return;
    // Marked before anything else, so that a second discard of the same socket returns at once and
    // it can never be deleted twice. Read loops also stop on this mark.
    socket->m_doomed = true;
    socket->Close();
    if (g_pollDepth > 0) {
        g_discardedSockets.push_back(socket);
    } else {
        delete socket;
    }
}

void Network_Discard(zzServer* server) {
    if (!server || server->m_doomed) return;
    server->m_doomed = true;
    if (server->m_main) {
        // The main socket is marked and closed with its server but not queued by itself; marking
        // it ends a datagram loop that may be running on it further up the stack.
        server->m_main->m_doomed = true;
        server->m_main->Close();
    }
    if (g_pollDepth > 0) {
        g_discardedServers.push_back(server);
    } else {
        delete server;
    }
}

NetworkSlot* Network_Slot(int id) { return id >= 0 && id < kNetworkSlotCount ? &g_slots[id] : nullptr; }

zzSocket* Network_SocketOf(int id) {
    const NetworkSlot* slot = Network_Slot(id);
    if (!slot || !slot->inUse) return nullptr;
    if (slot->socket) return slot->socket;
    return slot->server ? slot->server->m_main : nullptr;
}

// Hands out the lowest free index, so an id is soon reused: with 0 to 4 in use, destroying 2 makes
// the next socket 2 again. Returns -1 when the table is full.
int Network_AllocSlot() {
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        if (!g_slots[i].inUse) {
            g_slots[i] = NetworkSlot{};
            g_slots[i].inUse = true;
            return i;
        }
    }
    return -1;
}

int Network_SlotsInUse() {
    int n = 0;
    for (const NetworkSlot& s : g_slots) n += s.inUse ? 1 : 0;
    return n;
}

int Network_DestroySocketObject(zzSocket* socket) {
    if (!socket) return -1;
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        NetworkSlot& slot = g_slots[i];
        if (!slot.inUse || slot.socket != socket) continue;
        zzServer* server = slot.server;
        // The slot is emptied before the discards, so lookups by id no longer find the objects
        // while they are being closed. The server pointer was saved above for that reason.
        slot = NetworkSlot{};
        Rely_ForgetSocket(i);
        Network_Discard(socket);
        Network_Discard(server);
        return i;
    }
    return -1;
}

void Network_DestroySlot(int id) {
    NetworkSlot* slot = Network_Slot(id);
    if (!slot || !slot->inUse) return;
    // From here Network_SocketOf finds nothing under this id, and a nested call for it returns
    // early.
    slot->inUse = false;
    // Its reliable packets and peers end with it: the id's next socket
    // would send them from its own port and take their acknowledgements.
    Rely_ForgetSocket(id);
    slot->serverOwned = false;
    if (zzServer* server = slot->server) {
        for (NetworkSlot& other : g_slots) {
            // Its clients stay, as script sockets of their own.
            if (other.serverOwned && server->RemoveClient(other.socket)) other.serverOwned = false;
        }
        Network_Discard(server);
    }
    if (zzSocket* socket = slot->socket) {
        // The socket may be a client of some server; it is taken out of each one before the
        // discard, which outside a poll deletes it at once.
        for (NetworkSlot& other : g_slots) {
            if (other.inUse && other.server) other.server->RemoveClient(socket);
        }
        socket->Close();
        socket->m_state = kSocketClosed;
        Network_Discard(socket);
    }
    slot->socket = nullptr;
    slot->server = nullptr;
}

void Network_DestroyAllSockets() {
    for (int id = 0; id < kNetworkSlotCount; ++id) Network_DestroySlot(id);
    if (g_pollDepth == 0) DeleteDiscarded();
    Rely_Reset();
}

void Network_PollServers() {
    for (NetworkSlot& slot : g_slots) {
        if (slot.inUse && slot.server) slot.server->Poll();
    }
}

void Network_Update() {
    const NetworkPollScope scope;
    for (NetworkSlot& slot : g_slots) {
        if (!slot.inUse) continue;
        if (slot.socket && !slot.socket->m_doomed) slot.socket->PollConnect();
        if (slot.server) {
            slot.server->Poll();
            continue;
        }
        // Read the entry again: the connect's event may have changed it.
        zzSocket* s = slot.inUse ? slot.socket : nullptr;
        // Clients still owned by a server are left to that server's poll, and while a connect or
        // handshake is running the incoming bytes belong to it, not to the packet reader.
        if (!s || s->m_doomed || s->m_receive.empty() || slot.serverOwned || s->m_connecting || s->m_handshaking) continue;
        if (s->m_type == kSocketTcp) {
            s->ReadPackets(nullptr);
        } else if (s->m_type == kSocketUdp) {
            s->ReceiveDatagrams();
        }
    }
    // Runs after the reads, so datagrams that came in this time have already been through
    // Rely_Receive.
    Rely_Update();
}

void Network_FireConnectEvent(int serverId, int clientId, int port, const char* address, bool connected) {
    Raise(connected ? kEventConnected : kEventDisconnected, [&](CDS_Map* map) {
        map->AddKeyValue("id", serverId, nullptr);
        map->AddKeyValue("socket", clientId, nullptr);
        map->AddKeyValue("ip", 0, address ? address : "");
        map->AddKeyValue("port", port, nullptr);
    });
}

void Network_FireConnectResultEvent(const zzSocket* socket, bool succeeded) {
    Raise(kEventConnectResult, [&](CDS_Map* map) {
        map->AddKeyValue("socket", socket->m_id, nullptr);
        map->AddKeyValue("id", socket->m_id, nullptr);
        map->AddKeyValue("succeeded", succeeded ? 1 : 0, nullptr);
        map->AddKeyValue("ip", 0, socket->m_address);
        map->AddKeyValue("port", socket->m_port, nullptr);
    });
}

// The caller keeps the buffer: the event has finished when this returns, and zzSocket::Deliver
// then deletes the buffer unless a script already has.
void Network_FireDataEvent(int id, int32_t buffer, int32_t size, const char* ip, int port) {
    Raise(kEventData, [&](CDS_Map* map) {
        map->AddKeyValue("id", id, nullptr);
        map->AddKeyValue("buffer", buffer, nullptr);
        map->AddKeyValue("size", size, nullptr);
        map->AddKeyValue("ip", 0, ip ? ip : "");
        map->AddKeyValue("port", port, nullptr);
    });
}

int32_t Network_EventMap() { return g_eventMap; }

void Network_ClearTable() {
    for (int id = 0; id < kNetworkSlotCount; ++id) Network_DestroySlot(id);
    if (g_pollDepth == 0) DeleteDiscarded();
    for (NetworkSlot& slot : g_slots) slot = NetworkSlot{};
}
