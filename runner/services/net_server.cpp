/*
 * Runs the listening side of script networking: a server opens and binds its main socket, and each
 * Poll() then takes in whatever is waiting without blocking. Over TCP it accepts clients, greets
 * them and awaits their login unless the server is raw, then passes their packets on; over UDP
 * every datagram goes through the main socket. Script clients also hold an entry in the shared
 * network table, and debugger clients belong to their server alone. Events can run script code in
 * the middle of a pass, so sockets are checked again before they are used.
 */
#include "runner/services/net_server.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runner/core/clock.h"
#include "runner/core/console.h"
#include "runner/library/buffer.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"

namespace {

// If the peer address cannot be read, the socket keeps the address text it had.
void PeerText(zzSocket* client) {
    NetAddress peer;
    if (Net_PeerAddress(client->m_handle, &peer)) client->SetAddressText(peer.ip);
}

void LogMadeRoom(const zzSocket* client) {
    dbg_csol->Output("Client(%d) dropped awaiting login, to let a new client in: %s\n", client->m_id, client->m_address);
}

// Accepts null, so callers can pass empty slots. A doomed socket does not count, which keeps a
// client that is already being let go from being chosen again.
bool AwaitsLogin(const zzSocket* s) { return s && !s->m_doomed && s->m_state == kSocketLoginAwaited; }

// Of two clients awaiting their login, the one accepted first.
bool WaitedLonger(const zzSocket* a, const zzSocket* b) { return !b || a->m_acceptTime < b->m_acceptTime; }

// The script socket table is full: the client of any server that has waited
// longest for its login gives its entry up.
bool FreeEntryOfOldestAwaitingLogin() {
    zzSocket* oldest = nullptr;
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        const NetworkSlot* slot = Network_Slot(i);
        // Only entries that a server filled are candidates, so a socket the script made itself is
        // not given up. Debugger clients have no entry and cannot turn up here.
        if (slot->inUse && slot->serverOwned && AwaitsLogin(slot->socket) && WaitedLonger(slot->socket, oldest)) {
            oldest = slot->socket;
        }
    }
    if (!oldest) return false;
    // The entry does not name its server, so the one whose set holds the client is looked up.
    // EndLogin() has to run on that server, because it lowers that server's client count.
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        zzServer* server = Network_Slot(i)->inUse ? Network_Slot(i)->server : nullptr;
        if (server && server->m_clients && server->m_clients->Contains(oldest)) {
            LogMadeRoom(oldest);
            server->EndLogin(oldest);
            return true;
        }
    }
    return false;
}

}  // namespace

// All servers share this one object. A hook may be unset, so each use tests it before the call.
NetworkDebuggerHooks& Network_DebuggerHooks() {
    static NetworkDebuggerHooks hooks;
    return hooks;
}

// Refuses null, a socket already present and a full set. The set only points at sockets and does
// not own them.
bool zzSocketSet::Add(zzSocket* socket) {
    if (!socket || Contains(socket)) return false;
    for (zzSocket*& slot : slots) {
        if (!slot) {
            slot = socket;
            return true;
        }
    }
    return false;
}

bool zzSocketSet::Remove(zzSocket* socket) {
    if (!socket) return false;
    for (zzSocket*& slot : slots) {
        if (slot == socket) {
            // Leaves a hole instead of moving later entries up, so a loop over the slots, such as
            // the one in ExpireLogins(), can go on while sockets are removed.
            slot = nullptr;
            return true;
        }
    }
    return false;
}

bool zzSocketSet::Contains(const zzSocket* socket) const {
    // The null test matters because free slots hold null: without it a search for null would
    // succeed in any set that is not full.
    return socket && std::find(std::begin(slots), std::end(slots), socket) != std::end(slots);
}

zzServer::zzServer(bool raw) : m_raw(raw) {
    // 65536 bytes hold the largest UDP datagram over IPv4. Only PollUdp() reads into this buffer.
    m_receive.assign(65536, 0);
    Winsock_Start();
}

zzServer::~zzServer() { Destroy(); }

// Returns 0 on success, -1 for an unknown type or a socket that does not open, and otherwise the
// code from Bind() or Listen(). The new socket becomes m_main only after every step has worked,
// and until then each failure path deletes it.
int zzServer::Start(int32_t type, int port, int32_t maxClients, bool debugger, uint32_t bindAddress) {
    m_type = type;
    m_maxClients = maxClients;
    if (type != kSocketTcp && type != kSocketUdp) return -1;
    zzSocket* main = new zzSocket(type);
    main->m_debugger = debugger;
    main->Open();
    if (main->m_handle == kNetInvalid) {
        dbg_csol->Output("Error: Can't open main server socket\n");
        delete main;
        return -1;
    }
    if (int r = main->Bind({bindAddress, port}); r != 0) {
        dbg_csol->Output("cannot bind port ");
        delete main;
        return r;
    }
    if (type == kSocketTcp) {
        if (int r = main->Listen(5); r != 0) {
            dbg_csol->Output("cannot listen on selected port");
            delete main;
            return r;
        }
    } else {
        // UDP has no client sockets, so the main socket carries the debugger buffer. TCP clients
        // receive theirs in AcceptClient().
        main->m_debuggerBuffer = new Buffer_Standard(m_debuggerBufferSize, BUFFER_GROW, 1);
    }
    m_main = main;
    // Port 0 asks the system for one: keep the one it gave.
    NetAddress local;
    main->m_port = port == 0 && Net_LocalAddress(main->m_handle, &local) ? local.port : port;
    m_clients = new zzSocketSet();
    // The main socket sits in the set so that one poll covers it and the clients, but
    // m_clientCount leaves it out. Code that walks or empties the set has to treat it separately.
    m_clients->Add(main);
    m_working = new zzSocketSet();
    return 0;
}

void zzServer::SetId(int32_t id) {
    m_id = id;
    if (m_main) m_main->m_id = id;
}

void zzServer::Poll() {
    if (!m_main || m_doomed) return;
    if (m_type == kSocketUdp) {
        PollUdp();
    } else {
        PollTcp();
    }
}

void zzServer::PollTcp() {
    // A pass may run inside an event of an outer one (a blocking connect
    // polls the servers while it waits): each works on its own list of the
    // sockets, and passes over those let go meanwhile.
    const NetworkPollScope scope;
    // Runs before the set is copied, so clients that have just timed out are not in this pass.
    ExpireLogins();
    if (m_main->m_debugger && Network_DebuggerHooks().pollBegins) Network_DebuggerHooks().pollBegins();
    std::copy(std::begin(m_clients->slots), std::end(m_clients->slots), m_working->slots);
    // The two vectors run in parallel: entry k belongs to socket k. They are local because a
    // nested pass overwrites m_working.
    std::vector<NetPollEntry> entries;
    std::vector<zzSocket*> sockets;
    bool held = false;
    for (zzSocket* s : m_working->slots) {
        if (!s) continue;
        NetPollEntry e;
        e.handle = s->m_handle;
        e.wantRead = true;
        entries.push_back(e);
        sockets.push_back(s);
        held = held || s->m_packetsHeld;
    }
    const int ready = Net_Poll(entries.data(), entries.size(), 0);
    // With nothing readable the pass ends, unless some socket still holds packets from an earlier
    // poll, which have to run without new bytes.
    if (ready == 0 && !held) return;
    if (ready < 0) Winsock_ReportError(Net_LastError());
    // An event may doom the server itself, which ends the loop. The checks inside read m_doomed of
    // sockets that may have been let go, so those objects have to outlive the pass.
    for (size_t k = 0; k < entries.size() && !m_doomed; ++k) {
        zzSocket* s = sockets[k];
        if (!entries[k].readable) {
            // Requests an earlier poll had no time for run now, new bytes or not.
            if (!s->m_packetsHeld || s->m_doomed || !m_clients->Contains(s)) continue;
            // A false return means the client is finished, but handling its packets may already
            // have let it go. The second check keeps it from being dropped twice.
            if (!s->TakePackets(this) && !s->m_doomed && m_clients->Contains(s)) DropClient(s, true);
            continue;
        }
        if (s == m_main) {
            // One connection is accepted per pass; others stay in the system's queue until the
            // next poll.
            AcceptClient();
            continue;
        }
        // Let go by an earlier event of this pass.
        if (s->m_doomed || !m_clients->Contains(s)) continue;
        if (!s->ReadPackets(this) && !s->m_doomed && m_clients->Contains(s)) DropClient(s, true);
    }
}

void zzServer::AcceptClient() {
    NetAddress peer;
    const NetHandle handle = m_main->Accept(&peer);
    if (handle == kNetInvalid) return;
    zzSocket* client = new zzSocket(m_type);
    client->m_handle = handle;
    client->SetReceiveBuffer(kClientReceiveSize);
    // The accept time drives both the login timeout and the choice of who gives way when places
    // run out.
    client->m_acceptTime = Timing_Now();
    // Places held by clients that never answer give way, so that one that
    // answers at once always gets in.
    if (m_clientCount >= m_maxClients && !DropOldestAwaitingLogin()) return Refuse(client);
    int slot = -1;
    if (m_main->m_debugger) {
        // A debugger client takes no entry in the script table, hence the id -1, and no script
        // connect event is fired for it.
        client->m_debugger = true;
        client->m_id = -1;
    } else {
        slot = Network_AllocSlot();
        if (slot < 0 && FreeEntryOfOldestAwaitingLogin()) slot = Network_AllocSlot();
        if (slot < 0) return Refuse(client);
        NetworkSlot* entry = Network_Slot(slot);
        entry->serverOwned = true;
        entry->socket = client;
        client->m_id = slot;
    }
    // From here on the client is counted and in the set, so it must leave through DropClient() or
    // EndLogin() and no longer through Refuse().
    ++m_clientCount;
    m_clients->Add(client);
    PeerText(client);
    dbg_csol->Output("Client(%d) Connected: %s\n", slot, client->m_address);
    client->m_port = m_main->m_port;
    if (!m_raw) {
        client->m_state = kSocketLoginAwaited;
        if (client->Send(kNetGreeting, kGreetingSize) < kGreetingSize) {
            dbg_csol->Output("send error");
            // Never read again, it would hold its place and its entry for good.
            DropClient(client, false);
            return;
        }
    }
    if (client->m_debugger) client->m_debuggerBuffer = new Buffer_Standard(m_debuggerBufferSize, BUFFER_GROW, 1);
    // A raw server has no login, so the client counts as connected at once and the script hears of
    // it now. Otherwise the event waits until HandlePacket() has seen the right answer.
    if (m_raw) {
        client->m_state = kSocketConnected;
        if (!client->m_debugger) Network_FireConnectEvent(m_id, client->m_id, client->m_port, client->m_address, true);
    }
}

// For a client that is in neither the set nor the script table yet, which is why it can simply be
// closed and deleted.
void zzServer::Refuse(zzSocket* client) {
    PeerText(client);
    dbg_csol->Output("Client Refused: %s\n", client->m_address);
    if (client->Send(kNetRefusal, kNetRefusalSize) < kNetRefusalSize) dbg_csol->Output("send error");
    client->Close();
    delete client;
}

void zzServer::DropClient(zzSocket* client, bool announce) {
    // State, port and address are copied first: the state is overwritten below, and the socket
    // object may be gone by the time the event needs the other two.
    const int32_t before = client->m_state;
    const int32_t port = client->m_port;
    char address[16];
    std::memcpy(address, client->m_address, sizeof address);
    if (announce) dbg_csol->Output("Client(%d) Disconnected: %s\n", client->m_id, address);
    const bool debugger = client->m_debugger;
    if (debugger && Network_DebuggerHooks().disconnected) Network_DebuggerHooks().disconnected();
    // The count falls only if the client was really in the set, so it stays in step with the set.
    if (m_clients->Remove(client)) --m_clientCount;
    client->Close();
    client->m_state = kSocketClosed;
    if (debugger) {
        Network_Discard(client);
        return;
    }
    const int index = Network_DestroySocketObject(client);
    // Fired last, when the client is already out of the set and the table. A client that never
    // finished its login gives no event, because the script was never told that it connected.
    if (announce && before == kSocketConnected && index >= 0) Network_FireConnectEvent(m_id, index, port, address, false);
}

// Lets a client go without a disconnect event. Script clients give back their table entry, while
// debugger clients have none and are discarded directly.
void zzServer::EndLogin(zzSocket* client) {
    RemoveClient(client);
    client->Close();
    if (client->m_debugger) {
        Network_Discard(client);
    } else {
        Network_DestroySocketObject(client);
    }
}

void zzServer::FailLogin(zzSocket* client) {
    dbg_csol->Output("ERROR: login failed\n");
    EndLogin(client);
}

// Ignores null, the main socket, a doomed client and one that belongs to another server, so a
// caller need not check first.
void zzServer::EndClient(zzSocket* client) {
    if (client && client != m_main && !client->m_doomed && m_clients && m_clients->Contains(client)) {
        DropClient(client, true);
    }
}

void zzServer::ExpireLogins() {
    // Milliseconds become the microseconds of Timing_Now(), in 64 bits so the product cannot
    // overflow. A timeout of 5000 gives 5000000: a client accepted at 1000000 stays through
    // 6000000 and goes at 6000001.
    const int64_t limit = int64_t(Network_Settings().loginTimeoutMs) * 1000;
    int64_t now = -1;  // read only when a client waits
    for (zzSocket* s : m_clients->slots) {
        if (!AwaitsLogin(s)) continue;
        if (now < 0) now = Timing_Now();
        if (now - s->m_acceptTime <= limit) continue;
        dbg_csol->Output("Client(%d) login timed out: %s\n", s->m_id, s->m_address);
        EndLogin(s);
    }
}

// Makes room on this server only. With a maximum of 2 and two clients, one of them awaiting login,
// that one goes, the count falls to 1 and the newcomer brings it back to 2. False means nobody was
// waiting and the newcomer is refused.
bool zzServer::DropOldestAwaitingLogin() {
    zzSocket* oldest = nullptr;
    for (zzSocket* s : m_clients->slots) {
        if (s != m_main && AwaitsLogin(s) && WaitedLonger(s, oldest)) oldest = s;
    }
    if (!oldest) return false;
    LogMadeRoom(oldest);
    EndLogin(oldest);
    return true;
}

int64_t zzServer::BufferedBytes() const {
    // The server's own buffer counts only for UDP, since TCP clients read into their own.
    int64_t total = m_type == kSocketUdp ? int64_t(m_receive.size()) : 0;
    if (!m_clients) return total;
    for (const zzSocket* s : m_clients->slots) {
        if (s && s != m_main) total += int64_t(s->m_receive.size());
    }
    return total;
}

// Only a debugger server with the hook set can answer no; every other case is true.
bool zzServer::TakesDebugRequest() const {
    return !m_main || !m_main->m_debugger || !Network_DebuggerHooks().takesRequest ||
           Network_DebuggerHooks().takesRequest();
}

void zzServer::HandlePacket(zzSocket* client, const uint8_t* bytes, int32_t count) {
    if (client->m_state == kSocketLoginAwaited) {
        // The length is compared first, so the three words are read only when the packet holds
        // them all.
        const bool answer = count == kAnswerSize && Network_Word(bytes) == kCheckWordA &&
                            Network_Word(bytes + 4) == kCheckWordB && Network_Word(bytes + 8) == uint32_t(kAnswerSize);
        if (!answer) return FailLogin(client);
        uint8_t confirmation[kConfirmationSize];
        Network_PutWord(confirmation, kCheckWordC);
        Network_PutWord(confirmation + 4, kCheckWordD);
        Network_PutWord(confirmation + 8, uint32_t(kConfirmationSize));
        // Sent before the connect event, so anything the script sends from that event follows the
        // confirmation.
        client->Send(confirmation, kConfirmationSize);
        if (client->m_debugger) {
            if (Network_DebuggerHooks().connected) Network_DebuggerHooks().connected();
        } else {
            Network_FireConnectEvent(m_id, client->m_id, client->m_port, client->m_address, true);
        }
        client->m_state = kSocketConnected;
        return;
    }
    // Over UDP the main socket does not go through a login, so its state is not asked for.
    if (client->m_state != kSocketConnected && m_type != kSocketUdp) return;
    // At least 8 bytes are needed before the two header words can be read. A packet that matches
    // ends here even with no hook set and does not reach the script.
    const bool debugPacket = client->m_debugger && count >= 8 && Network_Word(bytes) == kDebugPacketMagic &&
                             Network_Word(bytes + 4) == uint32_t(kDebugPacketHeaderSize);
    if (debugPacket) {
        if (client->m_debuggerBuffer) client->m_debuggerBuffer->Seek(0, 0);
        if (Network_DebuggerHooks().processPacket) {
            Network_DebuggerHooks().processPacket(client, client->m_debuggerBuffer, bytes, count);
        }
        return;
    }
    client->Deliver(count, bytes);
}

void zzServer::PollUdp() {
    const NetworkPollScope scope;
    NetPollEntry e;
    e.handle = m_main->m_handle;
    e.wantRead = true;
    if (Net_Poll(&e, 1, 0) < 1 || !e.readable) return;
    const NetworkSettings& settings = Network_Settings();
    int64_t budget = settings.readBudget;
    // Three limits end the loop: the datagram count, the byte budget and a doomed server. The
    // budget is tested before each read, so the last datagram may overrun it: with 1000 left, one
    // of 1500 bytes is still taken.
    for (int32_t n = 0; n < settings.datagramBudget && budget > 0 && !m_doomed; ++n) {
        const int64_t waiting = m_main->Available();
        if (waiting < 0) break;
        // An empty datagram reads as nothing waiting: take it off the queue
        // all the same, or it holds up the rest (the first one was seen readable).
        if (waiting == 0 && n > 0 && (Net_Poll(&e, 1, 0) < 1 || !e.readable)) break;
        // Within the bound of the server's buffers: a longer datagram is cut
        // to what the buffer holds, as the system cuts it.
        while (waiting > int64_t(m_receive.size()) &&
               int64_t(m_receive.size()) + 32768 <= settings.serverBufferCap) {
            // Grows in steps of 32768 while the cap allows: for 70000 waiting bytes a buffer of
            // 65536 becomes 98304, but under a cap of 80000 it stays at 65536.
            m_receive.resize(m_receive.size() + 32768);
        }
        NetAddress from;
        const int64_t r = m_main->ReceiveFrom(m_receive.data(), int64_t(m_receive.size()), &from);
        if (r <= 0) break;
        budget -= r;
        // The main socket takes on the sender's address and port before the packet is handled, so
        // after a datagram m_port is no longer the bound port.
        m_main->SetAddressText(from.ip);
        m_main->m_port = from.port;
        HandlePacket(m_main, m_receive.data(), int32_t(r));
    }
}

// Takes the client out of the set and the count but neither closes nor frees it. The main socket
// is refused because it was never counted.
bool zzServer::RemoveClient(zzSocket* socket) {
    if (!m_clients || socket == m_main || !m_clients->Remove(socket)) return false;
    --m_clientCount;
    return true;
}

// Can run again without harm, since each pointer is null after its delete. Poll() then returns at
// once because m_main is null.
void zzServer::Destroy() {
    // Debugger clients belong to the server alone; the others are script
    // sockets and stay.
    if (m_clients) {
        for (zzSocket*& s : m_clients->slots) {
            if (s && s != m_main && s->m_debugger) Network_Discard(s);
            s = nullptr;
        }
    }
    delete m_main;
    m_main = nullptr;
    delete m_clients;
    m_clients = nullptr;
    delete m_working;
    m_working = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<uint8_t>().swap(m_receive);
}
