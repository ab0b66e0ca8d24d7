// Reading: TCP reassembly into framed packets or raw pieces, UDP datagrams,
// and delivery as data events.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"
#include "runner/services/reliable_udp.h"

namespace {

// Whether the bytes held so far can still become a header (of either kind):
// a short read of a header waits for the rest instead of turning the
// stream into raw data.
bool MayBecomeHeader(const uint8_t* bytes, int32_t count) {
    uint8_t framed[8], debug[8];
    Network_PutWord(framed, kPacketMagic);
    Network_PutWord(framed + 4, uint32_t(kPacketHeaderSize));
    Network_PutWord(debug, kDebugPacketMagic);
    Network_PutWord(debug + 4, uint32_t(kDebugPacketHeaderSize));
    const size_t n = size_t(std::min(count, 8));
    return std::memcmp(bytes, framed, n) == 0 || std::memcmp(bytes, debug, n) == 0;
}

// Clears the flag however the read ends.
struct ReadGuard {
    bool& flag;
    explicit ReadGuard(bool& f) : flag(f) { flag = true; }
    ~ReadGuard() { flag = false; }
};

}  // namespace

void Network_HexDump(TConsole* console, const uint8_t* bytes, int32_t count) {
    if (!console || !bytes) return;
    for (int32_t row = 0; row < count; row += 16) {
        const int32_t end = std::min(count, row + 16);
        char piece[16];
        std::snprintf(piece, sizeof piece, "%08x", unsigned(row));
        std::string line = std::string(piece) + " :: ";
        for (int32_t i = row; i < end; ++i) {
            std::snprintf(piece, sizeof piece, " %02x", bytes[i]);
            line += piece;
        }
        line += "\t";
        for (int32_t i = row; i < end; ++i) {
            line += ' ';
            line += std::isalnum(bytes[i]) ? char(bytes[i]) : '.';
        }
        console->Output("%s\n", line.c_str());
    }
}

void zzSocket::RefusePacket(uint64_t total) {
    dbg_csol->Output("Error: packet of %llu bytes from %s refused, connection closed\n",
                     static_cast<unsigned long long>(total), m_address);
    Close();
    m_expected = m_received = m_start = 0;
}

void zzSocket::Dispatch(zzServer* server, const uint8_t* bytes, int32_t count) {
    if (server) {
        server->HandlePacket(this, bytes, count);
    } else {
        Deliver(count, bytes);
    }
}

void zzSocket::FlushRaw(zzServer* server) {
    const int32_t count = m_received;
    const int32_t start = m_start;
    m_expected = m_received = m_start = 0;
    Dispatch(server, m_receive.data() + start, count);
}

bool zzSocket::TakePackets(zzServer* server) {
    const int64_t cap = Network_Settings().packetCap;
    m_packetsHeld = false;
    while (!m_doomed) {
        const uint8_t* at = m_receive.data() + m_start;
        if (m_expected == 0) {
            if (m_received == 0) {
                m_start = 0;
                return true;
            }
            if (m_received < kPacketHeaderSize) {
                if (!MayBecomeHeader(at, m_received)) m_expected = -1;
                return true;
            }
            if (Network_Word(at) == kPacketMagic && Network_Word(at + 4) == uint32_t(kPacketHeaderSize)) {
                const uint64_t total = uint64_t(Network_Word(at + 8)) + uint64_t(kPacketHeaderSize);
                if (LoginAwaited(server) && total > uint64_t(kLoginBytes)) return server->FailLogin(this), false;
                if (total > uint64_t(cap)) return RefusePacket(total), false;
                m_expected = int32_t(total);
            } else if (Network_Word(at) == kDebugPacketMagic && Network_Word(at + 4) == uint32_t(kDebugPacketHeaderSize)) {
                const uint64_t total = Network_Word(at + 8);
                if (LoginAwaited(server) && total > uint64_t(kLoginBytes)) return server->FailLogin(this), false;
                if (total < uint64_t(kDebugPacketMinimum) || total > uint64_t(cap)) return RefusePacket(total), false;
                m_expected = int32_t(total);
            } else {
                m_expected = -1;
            }
        }
        // Raw data is collected until the read ends; a packet goes once whole.
        if (m_expected < 0 || m_received < m_expected) return true;
        if (server && m_debugger && m_state == kSocketConnected && !server->TakesDebugRequest()) {
            m_packetsHeld = true;
            return true;
        }
        const int32_t count = m_expected;
        m_start += count;
        m_received -= count;
        m_expected = 0;
        Dispatch(server, at, count);
    }
    return true;
}

bool zzSocket::MakeRoom(zzServer* server) {
    if (m_start > 0) {
        std::memmove(m_receive.data(), m_receive.data() + m_start, size_t(m_received));
        m_start = 0;
    }
    const int64_t capacity = int64_t(m_receive.size());
    if (m_received < capacity) return true;
    const NetworkSettings& settings = Network_Settings();
    const int64_t cap = settings.packetCap;
    // Doubling toward a packet's length as its bytes come (the length a
    // peer claims reserves nothing by itself), or toward the bound of raw data.
    int64_t grown = 0;
    if (m_expected > 0) {
        grown = std::min<int64_t>(capacity * 2, m_expected);
    } else if (capacity < cap) {
        grown = std::min<int64_t>(capacity * 2, cap);
    } else {
        // The bound of raw data: what is held goes now; the stream stays.
        FlushRaw(server);
        return !m_doomed && m_handle != kNetInvalid;
    }
    // The clients of one server share a bound: the one that would pass it goes.
    if (server && server->BufferedBytes() - capacity + grown > settings.serverBufferCap) {
        RefusePacket(uint64_t(m_expected > 0 ? m_expected : grown));
        return false;
    }
    m_receive.resize(size_t(grown));
    return !m_doomed && m_handle != kNetInvalid;
}

bool zzSocket::LoginAwaited(const zzServer* server) const { return server && m_state == kSocketLoginAwaited; }

bool zzSocket::ReadPackets(zzServer* server) {
    // Polled again from inside one of its own events (a blocking connect
    // waits by polling the servers): the outer read goes on with it.
    if (m_inRead) return true;
    const ReadGuard guard(m_inRead);
    bool any = false;
    int64_t budget = Network_Settings().readBudget;
    // Reads take what is waiting in one go; the packets are framed from the
    // bytes held, and bytes beyond the last whole packet wait for the rest.
    for (;;) {
        if (!TakePackets(server)) return false;
        // The held requests bound what this client makes the runner hold.
        if (m_packetsHeld) return true;
        if (m_doomed || m_handle == kNetInvalid || m_receive.empty() || budget <= 0) break;
        const int64_t waiting = Available();
        if (waiting <= 0) break;
        // Refused (closed) or let go: a server drops a closed client.
        if (!MakeRoom(server)) return false;
        int64_t room = int64_t(m_receive.size()) - m_received;
        if (LoginAwaited(server)) {
            // Only what the answer needs: more before the login fails it.
            room = std::min<int64_t>(room, kLoginBytes - m_received);
            if (room <= 0) {
                server->FailLogin(this);
                return false;
            }
        }
        const int64_t r = Receive(m_receive.data() + m_received, std::min({room, waiting, budget}));
        if (r <= 0) break;
        any = true;
        m_received += int32_t(r);
        budget -= r;
        if (Network_Settings().readObserver) Network_Settings().readObserver(this, m_received);
    }
    if (!m_doomed && m_expected < 0 && m_received > 0) FlushRaw(server);
    // A server's clients share one bound: what grew for a large packet is
    // given back once the packet has gone.
    if (server && !m_doomed && m_received == 0 && m_receive.size() > size_t(kScriptSocketReceiveSize)) {
        std::vector<uint8_t>(size_t(kClientReceiveSize)).swap(m_receive);
        m_start = 0;
    }
    return any;
}

void zzSocket::ReceiveDatagrams() {
    const NetworkSettings& settings = Network_Settings();
    int64_t budget = settings.readBudget;
    for (int32_t n = 0; n < settings.datagramBudget && budget > 0 && !m_doomed && !m_receive.empty(); ++n) {
        const int64_t waiting = Available();
        if (waiting < 0) break;
        if (waiting == 0) {
            // An empty datagram reads as nothing waiting, yet it would hold up
            // every datagram behind it: take it off the queue.
            NetPollEntry e;
            e.handle = m_handle;
            e.wantRead = true;
            if (Net_Poll(&e, 1, 0) <= 0 || !e.readable) break;
        }
        while (waiting > int64_t(m_receive.size()) && int64_t(m_receive.size()) + 32768 <= settings.packetCap) {
            m_receive.resize(m_receive.size() + 32768);
        }
        NetAddress from;
        const int64_t r = ReceiveFrom(m_receive.data(), int64_t(m_receive.size()), &from);
        if (r <= 0) break;
        budget -= r;
        SetAddressText(from.ip);
        m_port = from.port;
        if (m_reliable) {
            const int32_t start = Rely_Receive(m_id, m_receive.data(), int32_t(r), m_address, m_port);
            if (start >= 0) Deliver(int32_t(r) - start, m_receive.data() + start);
        } else {
            Deliver(int32_t(r), m_receive.data());
        }
    }
}

void zzSocket::Deliver(int32_t count, const uint8_t* bytes) {
    if (!bytes) bytes = m_receive.data();
    if (count < 0 || (!bytes && count > 0)) return;
    if (g_Launch.networkDebug) {
        dbg_csol->Output("RCV : ");
        Network_HexDump(dbg_csol, bytes, count);
    }
    const uint8_t* payload = bytes;
    int32_t size = count;
    if (count >= kPacketHeaderSize && Network_Word(bytes) == kPacketMagic &&
        Network_Word(bytes + 4) == uint32_t(kPacketHeaderSize)) {
        payload = bytes + kPacketHeaderSize;
        // No further than what arrived, whatever the header claims.
        size = int32_t(std::min<uint64_t>(Network_Word(bytes + 8), uint64_t(count - kPacketHeaderSize)));
    }
    const int32_t buffer = Buffer_Create(size, BUFFER_FIXED, 1);
    IBuffer* b = Buffer_Get(buffer);
    if (!b) return;
    if (size > 0) std::memcpy(b->m_pData, payload, size_t(size));
    // The event's script may delete the buffer, and a new one may take its index.
    const BufferRef ref = Buffer_Ref(buffer);
    Network_FireDataEvent(m_id, buffer, size, m_address, m_port);
    if (Buffer_Resolve(ref)) Buffer_Delete(buffer);
}
