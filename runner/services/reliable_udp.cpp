#include "runner/services/reliable_udp.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/core/clock.h"
#include "runner/core/console.h"
#include "runner/core/crc32.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"

namespace {

enum : uint8_t { kUnsequenced = 0, kSequenced = 1, kAckList = 2 };

struct RelyPending {
    uint32_t sequence = 0;
    std::vector<uint8_t> packet;
    std::string host;
    int port = 0;
    int socketId = -1;
    int64_t sendTime = 0;
    // An acknowledgement list (not the game's data): it gives up after a
    // bounded number of resends and goes with its peer.
    bool ackList = false;
    int32_t resends = 0;
    std::string peerKey;
    // Where the packet last went, as its host resolved then: only an
    // acknowledgement from there (that port, that socket) removes it.
    uint32_t ip = 0;
    bool resolved = false;
};

struct RelyPeer {
    std::string key;
    std::string address;
    int port = 0;
    int socketId = -1;
    uint32_t ring[kRelyRing] = {};
    uint8_t acknowledgedFrom = 0;
    uint8_t nextWrite = 0;
    int64_t lastAcknowledgement = 0;
    // Its acknowledgement lists still pending, oldest first.
    std::vector<uint32_t> ackLists;
};

using PendingList = std::list<RelyPending>;
using PeerList = std::list<RelyPeer>;

PendingList g_pending;
std::unordered_map<uint32_t, PendingList::iterator> g_pendingIndex;
int64_t g_pendingBytes = 0;
// The pending acknowledgement lists by the order they were made: the first
// is the one to give way.
std::map<uint64_t, uint32_t> g_ackOrder;
std::unordered_map<uint32_t, uint64_t> g_ackOrderOf;
uint64_t g_ackMade = 0;
PeerList g_peers;
std::unordered_map<std::string, PeerList::iterator> g_peerIndex;
uint32_t g_sequence = 1;

std::string PeerKey(const char* address, int port, int socketId) {
    std::string key = address ? address : "";
    key += '|';
    key += std::to_string(port);
    key += '|';
    key += std::to_string(socketId);
    return key;
}

int PendingNumbers(const RelyPeer& p) {
    const int n = int(p.nextWrite) - int(p.acknowledgedFrom);
    return n < 0 ? n + kRelyRing : n;
}

std::vector<uint8_t> MakePacket(uint8_t type, uint32_t sequence, const uint8_t* body, size_t size) {
    std::vector<uint8_t> packet(size_t(kRelyHeaderSize) + size);
    Network_PutWord(packet.data() + 4, type);
    Network_PutWord(packet.data() + 8, sequence);
    if (size > 0) std::memcpy(packet.data() + kRelyHeaderSize, body, size);
    Network_PutWord(packet.data(), CRC32_Bytes(packet.data() + 4, packet.size() - 4));
    return packet;
}

// Where a packet to the host goes: the address its host resolves to now.
struct Destination {
    uint32_t ip = 0;
    bool resolved = false;
};

// Through network_send_udp_raw's path: the bytes sent, or its negative code.
// The host is resolved once, here; *to learns where the packet went.
int32_t SendRaw(int socketId, const std::string& host, int port, const std::vector<uint8_t>& packet, Destination* to) {
    zzSocket* socket = Network_SocketOf(socketId);
    if (!socket) return -1;
    Destination d;
    d.resolved = Network_ResolveAddress(host.c_str(), &d.ip);
    if (!d.resolved) return -1;
    *to = d;
    char dotted[16];
    Network_FormatAddress(d.ip, dotted);
    return socket->SendTo(dotted, port, packet.data(), int32_t(packet.size()), false);
}

// Unlinks a pending record from the list and every index.
void RemovePending(PendingList::iterator record) {
    if (record->ackList) {
        if (const auto order = g_ackOrderOf.find(record->sequence); order != g_ackOrderOf.end()) {
            g_ackOrder.erase(order->second);
            g_ackOrderOf.erase(order);
        }
        if (const auto peer = g_peerIndex.find(record->peerKey); peer != g_peerIndex.end()) {
            std::vector<uint32_t>& lists = peer->second->ackLists;
            lists.erase(std::remove(lists.begin(), lists.end(), record->sequence), lists.end());
        }
    }
    g_pendingBytes -= int64_t(record->packet.size());
    g_pendingIndex.erase(record->sequence);
    g_pending.erase(record);
}

bool Fits(size_t bytes) {
    const RelySettings& s = Rely_Settings();
    return int64_t(g_pending.size()) < s.maxPending && g_pendingBytes + int64_t(bytes) <= s.maxPendingBytes;
}

// False (with the refusal logged) when one more packet of that size would
// pass a bound of the pending list even once every acknowledgement list
// has given way (oldest first): they are only owed, the game's data is its own.
bool RoomFor(size_t bytes, const std::string& host, int port) {
    while (!Fits(bytes) && !g_ackOrder.empty()) RemovePending(g_pendingIndex.at(g_ackOrder.begin()->second));
    if (Fits(bytes)) return true;
    dbg_csol->Output("RELY: %d packets await acknowledgement, packet to %s:%d refused\n", int(g_pending.size()),
                     host.c_str(), port);
    return false;
}

void AddPending(uint32_t sequence, std::vector<uint8_t> packet, const std::string& host, int port, int socketId,
                const Destination& to) {
    g_pendingBytes += int64_t(packet.size());
    g_pending.push_back({sequence, std::move(packet), host, port, socketId, Timing_Now(), false, 0, {}, to.ip, to.resolved});
    g_pendingIndex[sequence] = std::prev(g_pending.end());
}

void AddPendingAckList(uint32_t sequence, std::vector<uint8_t> packet, RelyPeer& peer, const Destination& to) {
    AddPending(sequence, std::move(packet), peer.address, peer.port, peer.socketId, to);
    RelyPending& record = g_pending.back();
    record.ackList = true;
    record.peerKey = peer.key;
    peer.ackLists.push_back(sequence);
    g_ackOrder.emplace(g_ackMade, sequence);
    g_ackOrderOf.emplace(sequence, g_ackMade);
    ++g_ackMade;
}

void Forget(uint32_t sequence) {
    const auto found = g_pendingIndex.find(sequence);
    if (found != g_pendingIndex.end()) RemovePending(found->second);
}

// A number from an acknowledgement list: sequence numbers come from one
// counter, so anyone could name them; the list counts only for packets sent
// to the address, port and socket it came from.
void Acknowledge(uint32_t sequence, int socketId, uint32_t ip, int port) {
    const auto found = g_pendingIndex.find(sequence);
    if (found == g_pendingIndex.end()) return;
    const RelyPending& record = *found->second;
    if (record.socketId != socketId || record.port != port || !record.resolved || record.ip != ip) return;
    RemovePending(found->second);
}

// A peer forgotten takes its pending acknowledgement lists with it; the
// next peer on the list.
PeerList::iterator ForgetPeer(PeerList::iterator peer) {
    const std::vector<uint32_t> lists = peer->ackLists;
    for (uint32_t sequence : lists) Forget(sequence);
    g_peerIndex.erase(peer->key);
    return g_peers.erase(peer);
}

void ForgetOldestPeer() { ForgetPeer(g_peers.begin()); }

// Sends the peer the numbers received since its last list, kept pending
// like data so that the list is acknowledged in turn.
void FlushAcknowledgements(RelyPeer& peer, int64_t now) {
    const int count = PendingNumbers(peer);
    if (count <= 0) return;
    const size_t size = size_t(count) * 4;
    if (!RoomFor(size + kRelyHeaderSize, peer.address, peer.port)) {
        // Tried again after the next interval; the numbers stay in the ring.
        peer.lastAcknowledgement = now;
        return;
    }
    std::vector<uint8_t> numbers(size);
    for (int k = 0, i = peer.acknowledgedFrom; k < count; ++k, i = (i + 1) % kRelyRing) {
        Network_PutWord(numbers.data() + 4 * k, peer.ring[i]);
    }
    const uint32_t sequence = g_sequence++;
    std::vector<uint8_t> packet = MakePacket(kAckList, sequence, numbers.data(), size);
    Destination to;
    SendRaw(peer.socketId, peer.address, peer.port, packet, &to);
    AddPendingAckList(sequence, std::move(packet), peer, to);
    peer.acknowledgedFrom = peer.nextWrite;
    peer.lastAcknowledgement = now;
}

// False for a number already in the sender's ring (logged).
bool RecordReceived(int socketId, const char* address, int port, uint32_t sequence) {
    std::string key = PeerKey(address, port, socketId);
    auto found = g_peerIndex.find(key);
    if (found != g_peerIndex.end()) {
        const RelyPeer& p = *found->second;
        if (std::find(std::begin(p.ring), std::end(p.ring), sequence) != std::end(p.ring)) {
            dbg_csol->Output("Already received packet %d from %s:%d\n", int(sequence), address, port);
            return false;
        }
    } else {
        if (int32_t(g_peers.size()) >= std::max(Rely_Settings().maxPeers, 1)) ForgetOldestPeer();
        RelyPeer p;
        p.key = key;
        p.address = address ? address : "";
        p.port = port;
        p.socketId = socketId;
        p.lastAcknowledgement = Timing_Now();
        g_peers.push_back(std::move(p));
        found = g_peerIndex.emplace(std::move(key), std::prev(g_peers.end())).first;
    }
    RelyPeer& p = *found->second;
    p.ring[p.nextWrite] = sequence;
    p.nextWrite = uint8_t((p.nextWrite + 1) % kRelyRing);
    // One more would wrap the ring over numbers not yet acknowledged.
    if (PendingNumbers(p) >= kRelyRing - 1) FlushAcknowledgements(p, Timing_Now());
    return true;
}

double Seconds(int64_t micros) { return double(micros) / 1000000.0; }

}  // namespace

RelySettings& Rely_Settings() {
    static RelySettings settings;
    return settings;
}

int32_t Rely_Send(int socketId, const char* host, int port, const uint8_t* bytes, int32_t size) {
    const zzSocket* socket = Network_SocketOf(socketId);
    if (!socket || socket->m_handle == kNetInvalid) return -1;
    const std::string target = host ? host : "";
    if (size < 0 || !RoomFor(size_t(size) + kRelyHeaderSize, target, port)) return -4;
    const uint32_t sequence = g_sequence++;
    std::vector<uint8_t> packet = MakePacket(kSequenced, sequence, bytes, size_t(size));
    Destination to;
    const int32_t sent = SendRaw(socketId, target, port, packet, &to);
    AddPending(sequence, std::move(packet), target, port, socketId, to);
    if (sent > kRelyHeaderSize) return sent - kRelyHeaderSize;
    return sent >= 0 ? -4 : sent;
}

int32_t Rely_Receive(int socketId, const uint8_t* datagram, int32_t length, const char* address, int port) {
    if (!datagram || length < kRelyHeaderSize) {
        dbg_csol->Output("RELY: short packet from %s:%d, discarding!\n", address, port);
        return -1;
    }
    if (CRC32_Bytes(datagram + 4, size_t(length) - 4) != Network_Word(datagram)) {
        dbg_csol->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return -1;
    }
    const uint32_t sequence = Network_Word(datagram + 8);
    switch (datagram[4]) {
        case kUnsequenced: return 8;
        case kSequenced: return RecordReceived(socketId, address, port, sequence) ? kRelyHeaderSize : -1;
        case kAckList: {
            if (!RecordReceived(socketId, address, port, sequence) || length < kRelyHeaderSize + 4) return -1;
            uint32_t from = 0;
            if (!Network_ResolveAddress(address, &from)) return -1;
            for (int32_t at = kRelyHeaderSize; at + 4 <= length; at += 4) {
                Acknowledge(Network_Word(datagram + at), socketId, from, port);
            }
            return -1;
        }
        default:
            dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
            return -1;
    }
}

void Rely_Update() {
    // The clock is read only when there is something to time.
    if (!g_peers.empty()) {
        const int64_t now = Timing_Now();
        for (RelyPeer& peer : g_peers) {
            if (Seconds(now - peer.lastAcknowledgement) > 1.0) FlushAcknowledgements(peer, now);
        }
    }
    if (g_pending.empty()) return;
    const int64_t start = Timing_Now();
    // Acknowledgement lists that have used their resends give up; they send
    // nothing, so the frame's one resend goes to the next that is due.
    const int32_t ackResends = Rely_Settings().ackListResends;
    while (!g_pending.empty() && g_pending.front().ackList && g_pending.front().resends >= ackResends &&
           Seconds(start - g_pending.front().sendTime) > 3.0) {
        RemovePending(g_pending.begin());
    }
    if (g_pending.empty()) return;
    const PendingList::iterator oldest = g_pending.begin();
    if (Seconds(start - oldest->sendTime) <= 3.0) return;
    // To the back of the list: the next resend is the next oldest.
    g_pending.splice(g_pending.end(), g_pending, oldest);
    Destination to{oldest->ip, oldest->resolved};
    SendRaw(oldest->socketId, oldest->host, oldest->port, oldest->packet, &to);
    oldest->ip = to.ip;
    oldest->resolved = to.resolved;
    oldest->sendTime = start;
    ++oldest->resends;
}

void Rely_Reset() {
    g_pending.clear();
    g_pendingIndex.clear();
    g_pendingBytes = 0;
    g_ackOrder.clear();
    g_ackOrderOf.clear();
    g_peers.clear();
    g_peerIndex.clear();
}

void Rely_ForgetSocket(int socketId) {
    // Peers first: each takes its acknowledgement lists with it.
    for (auto peer = g_peers.begin(); peer != g_peers.end();) {
        peer = peer->socketId == socketId ? ForgetPeer(peer) : std::next(peer);
    }
    for (auto record = g_pending.begin(); record != g_pending.end();) {
        const auto next = std::next(record);
        if (record->socketId == socketId) RemovePending(record);
        record = next;
    }
}

int32_t Rely_PendingCount() { return int32_t(g_pending.size()); }
int32_t Rely_PeerCount() { return int32_t(g_peers.size()); }
uint32_t Rely_NextSequence() { return g_sequence; }
