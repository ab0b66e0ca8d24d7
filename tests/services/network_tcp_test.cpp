// Framed and raw TCP on a script socket: reassembly across reads, several
// packets in one read, empty payloads, raw pieces, and peers that claim
// lengths no packet may have.
#include <sys/socket.h>

#include "services/network_fixture.h"

namespace nettest {
namespace {

// Makes bytes whose place can be recognised: Pattern(3, 1) is 1, 8, 15. The sequence repeats after
// 256 bytes, and seeds that differ by less than 256 differ at every position, so lost, swapped or
// mixed pieces show up in a comparison.
std::string Pattern(size_t n, int seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + size_t(seed)) & 0xFF);
    return s;
}

// Offers two ways to a connection: Connect lets a script socket dial the test, AcceptRaw lets the
// test dial a raw server of the runner. Either one leaves the runner's end in id and the test's
// end in peer, and must come before Arrive or SendWhilePumping, which use both.
class Tcp : public Network {
protected:
    // A script socket connected to a listener of the test, and the peer it accepted.
    void Connect() {
        listener = Peer::Listener();
        id = int(Number("network_create_socket", {Real(0)}));
        ASSERT_GE(id, 0);
        // The call returns before the test has accepted anything. The system completes the
        // connection in the listen queue, so one thread can play both ends.
        ASSERT_EQ(Number("network_connect_raw", {Real(id), Str("127.0.0.1"), Real(listener.Port())}), 0);
        peer = listener.Accept();
    }
    // A client of a raw server of the runner (its receive buffer starts at
    // 4,096 bytes), and the test's end of it.
    void AcceptRaw() {
        const int server = Server(0, 4, true);
        ASSERT_GE(server, 0);
        peer = Peer::Tcp(PortOf(server));
        ASSERT_TRUE(PumpUntilEvents(1));
        // The connect event of a raw server comes at accept, and its socket field is the id of the
        // client's entry.
        id = Take()[0].socket;
        ASSERT_EQ(SocketOf(id)->m_receive.size(), size_t(kClientReceiveSize));
    }
    // Sends the bytes and waits until they all wait on the runner's side.
    void Arrive(const std::string& bytes) {
        zzSocket* s = SocketOf(id);
        ASSERT_NE(s, nullptr);
        // Bytes left unread by earlier calls are counted in. With 5 waiting and 7 sent, the wait
        // is for 12. The next poll therefore finds a known number of bytes, which is what makes
        // the split tests repeatable.
        const int64_t before = Net_Available(s->m_handle);
        peer.Send(bytes);
        ASSERT_TRUE(Arrived(s, before + int64_t(bytes.size())));
    }
    // Sends more than the socket buffers hold, reading frames meanwhile.
    void SendWhilePumping(const std::string& bytes, size_t eventsWanted) {
        size_t sent = 0;
        const auto deadline = Deadline();
        while ((sent < bytes.size() || events.size() < eventsWanted) && Before(deadline)) {
            if (sent < bytes.size()) {
                // The sender and the reader share this thread, so a blocking send would hang as
                // soon as the socket buffers were full. When nothing fits, the loop polls the
                // runner to make room and tries again.
                const ssize_t r = send(peer.fd(), bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (r > 0) sent += size_t(r);
            }
            Network_Update();
        }
        // The loop also ends at the deadline, and then this check reports how far the sending got.
        EXPECT_EQ(sent, bytes.size());
    }

    Peer listener, peer;
    int id = -1;
};

TEST_F(Tcp, APacketInPiecesIsDeliveredOnceWholeWhenItsLastByteArrives) {
    Connect();
    const std::string payload = Pattern(100);
    const std::string packet = Framed(payload);
    // The header itself is split: its first read holds 5 of its 12 bytes.
    const size_t cuts[] = {0, 5, 12, 60, packet.size()};
    // The 112 bytes arrive as pieces of 5, 7, 48 and 52, with one poll after each. The second
    // piece completes the header alone, and the last one completes the payload.
    for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
        Arrive(packet.substr(cuts[k], cuts[k + 1] - cuts[k]));
        Network_Update();
        // True for every piece but the last, after which the event is due.
        if (k + 2 < std::size(cuts)) {
            EXPECT_TRUE(events.empty()) << "after piece " << k;
        }
    }
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, 3);
    EXPECT_EQ(e[0].id, id);
    EXPECT_EQ(e[0].size, 100);
    EXPECT_EQ(e[0].data, payload);
    EXPECT_EQ(e[0].ip, "127.0.0.1");
    EXPECT_EQ(e[0].port, listener.Port());
    // The event is raised with async_load set to the runner's event map. The handler's view was
    // recorded while it ran, and the next check looks at the value after it.
    EXPECT_EQ(e[0].asyncLoad, Network_EventMap());
    EXPECT_EQ(g_AsyncLoad, -1) << "async_load is put back after the event";
    EXPECT_EQ(Buffer_Get(e[0].buffer), nullptr) << "the event's buffer lives only while it runs";
    Network_Update();
    EXPECT_TRUE(events.empty()) << "delivered once";
    // A poll run inside another async event (a blocking handshake waits by
    // polling) gives that event its async_load back, not -1.
    g_AsyncLoad = 7;
    // The same packet again, now with async_load holding an outer value. A runner that simply
    // reset it to -1 would break the script of the outer event.
    Arrive(packet);
    Network_Update();
    e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].asyncLoad, Network_EventMap());
    EXPECT_EQ(g_AsyncLoad, 7) << "the outer event's async_load";
    g_AsyncLoad = -1;
}

TEST_F(Tcp, TwoPacketsInOneReadGiveTwoEventsInOrder) {
    Connect();
    // Both packets, 17 and 22 bytes, wait before the one poll. The runner must go on parsing what
    // is left in its buffer after the first packet.
    Arrive(Framed("first") + Framed("the second"));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].data, "first");
    EXPECT_EQ(e[1].data, "the second");
    EXPECT_EQ(e[1].size, 10);
    for (const Event& x : e) EXPECT_EQ(Buffer_Get(x.buffer), nullptr);
}

TEST_F(Tcp, AnEmptyPayloadIsDeliveredWithSizeZero) {
    Connect();
    // A payload of 0 bytes is a complete packet of 12. It must raise its event and must not stop
    // the parsing before the packet behind it.
    Arrive(Framed("") + Framed("x"));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].size, 0);
    EXPECT_EQ(e[0].data, "");
    EXPECT_EQ(e[1].data, "x");
}

TEST_F(Tcp, RawDataIsOnePieceAFrameAndEachFrameLooksForAHeaderAgain) {
    Connect();
    Arrive("hello, raw world");
    Network_Update();
    Arrive("xy");
    Network_Update();
    // The two raw pieces before it do not switch the socket to raw for good: a header at the start
    // of new data is recognised, and the event holds the payload without it.
    Arrive(Framed("framed again"));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].data, "hello, raw world");
    EXPECT_EQ(e[1].data, "xy") << "two bytes that cannot begin a header are not held back";
    EXPECT_EQ(e[2].data, "framed again");
}

TEST_F(Tcp, APacketLargerThanTheReceiveBufferIsDeliveredWhole) {
    Connect();
    const std::string payload = Pattern(300000, 3);
    // Arrive would not do here, since it waits for the whole packet to sit in the system's
    // buffers, which need not hold 300,012 bytes.
    SendWhilePumping(Framed(payload), 1);
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].size, 300000);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 300,000 bytes.
    EXPECT_TRUE(e[0].data == payload);
}

// The buffer grows with the bytes that came, not with the length claimed.
TEST_F(Tcp, AClaimedLengthReservesNothingBeforeTheBytesCome) {
    AcceptRaw();
    const int64_t cap = Network_Settings().packetCap;
    // The header claims cap - 12 bytes of payload, which with its own 12 makes exactly the cap.
    // Only 5,012 bytes really arrive, so the buffer grows from 4,096 to 8,192 and the packet stays
    // incomplete.
    Arrive(Header(kPacketMagic, 12, uint32_t(cap - 12)) + Pattern(5000));
    Network_Update();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(SocketOf(id)->m_receive.size(), 2u * kClientReceiveSize) << "doubled once, for 5,012 bytes";
    EXPECT_EQ(SocketOf(id)->m_expected, cap) << "a packet of exactly the cap is a packet";
}

TEST_F(Tcp, LengthsNoPacketMayHaveCloseTheConnectionWithAMessage) {
    // A small cap keeps the bounds testable with little data. The case one byte over it claims
    // 4,085 bytes of payload, 4,097 in all.
    Network_Settings().packetCap = 4096;
    struct Case {
        const char* what;
        std::string header;
    } cases[] = {
        {"4 GiB", Header(kPacketMagic, 12, 0xFFFFFFFFu)},
        {"12 + length wraps to 0", Header(kPacketMagic, 12, 0xFFFFFFF4u)},
        {"12 + length wraps to 4", Header(kPacketMagic, 12, 0xFFFFFFF8u)},
        {"one byte over the cap", Header(kPacketMagic, 12, 4096 - 12 + 1)},
        {"debugger total 0", Header(kDebugPacketMagic, 44, 0)},
        {"debugger total below its head", Header(kDebugPacketMagic, 44, 15)},
        {"debugger total 4 GiB", Header(kDebugPacketMagic, 44, 0xFFFFFFFFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused length closes the connection, so each case needs a new one, and the destroy at
        // the end of the loop gives the id back.
        Connect();
        Arrive(c.header + Pattern(64));
        Network_Update();
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(SocketOf(id)->m_handle, kNetInvalid);
        // The claimed length must not have made the buffer grow before it was refused.
        EXPECT_LE(SocketOf(id)->m_receive.size(), size_t(kScriptSocketReceiveSize));
        EXPECT_TRUE(peer.Ended()) << "the peer sees the connection end";
        Number("network_destroy", {Real(id)});
    }
    EXPECT_EQ(Count("refused, connection closed\n"), int(std::size(cases)));
    // 12 + 4,294,967,295 is 4,294,967,307. The sum has to be made in more than 32 bits, where it
    // would wrap to 11 and pass as a small packet.
    EXPECT_EQ(Count("Error: packet of 4294967307 bytes from 127.0.0.1 refused"), 1) << DebugLog();

    // The bounds themselves are packets; a debugger head on a script's own
    // socket is plain data.
    Connect();
    const std::string full = Pattern(4096 - 12, 1);
    Arrive(Framed(full));
    Network_Update();
    // The 12 bytes of head and 32 of pattern make up the total of 44 it claims. Impossible
    // debugger totals closed the connection above, but this valid one reaches the script whole,
    // head included.
    const std::string debug = Header(kDebugPacketMagic, 44, 44) + Pattern(32, 2);
    Arrive(debug);
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(e[0].data == full);
    EXPECT_EQ(e[1].data, debug);
}

TEST_F(Tcp, RawDataAtItsBoundIsDeliveredAndTheConnectionStays) {
    // The cap is 8,192 here, twice the size the receive buffer starts with, so the buffer can
    // double once and then has to be emptied.
    Network_Settings().packetCap = 2 * kClientReceiveSize;
    AcceptRaw();
    const std::string data = "raw:" + Pattern(20000 - 4, 5);
    // Raw data claims no length that could be refused, so a full buffer is delivered and reading
    // goes on. The 20,000 bytes become 8,192, 8,192 and 3,616 in one poll.
    Arrive(data);
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 3u) << "two pieces at the bound, then the rest";
    EXPECT_EQ(e[0].size, 8192);
    EXPECT_EQ(e[1].size, 8192);
    EXPECT_TRUE(e[0].data + e[1].data + e[2].data == data);
    EXPECT_EQ(SocketOf(id)->m_receive.size(), size_t(Network_Settings().packetCap));
    Arrive(Framed("still here"));
    Network_Update();
    e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, "still here");
}

TEST_F(Tcp, OneSocketReadsAtMostItsBudgetInAFrame) {
    // Each packet is 76 bytes, 228 in all. At 100 bytes a frame the packets are complete in the
    // first, second and third frame, so a busy peer cannot keep the others waiting.
    Network_Settings().readBudget = 100;
    Connect();
    Arrive(Framed(Pattern(64, 1)) + Framed(Pattern(64, 2)) + Framed(Pattern(64, 3)));
    Network_Update();
    EXPECT_EQ(events.size(), 1u) << "76 bytes, then 24 of the next packet";
    ASSERT_TRUE(PumpUntilEvents(3));
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(e[size_t(k)].data == Pattern(64, k + 1));
}

// A script that destroys the socket in its data event: the packets after it
// in the same read are not delivered, and nothing touches the freed socket.
TEST_F(Tcp, ASocketDestroyedInItsOwnEventReadsNoMore) {
    Connect();
    // The handler runs while the runner is still walking through the buffer of this very socket,
    // with two more whole packets behind the current one.
    onEvent = [&](const Event&) { Number("network_destroy", {Real(id)}); };
    Arrive(Framed("one") + Framed("two") + Framed("three"));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, "one");
    EXPECT_EQ(Network_SocketOf(id), nullptr);
    EXPECT_TRUE(peer.Ended());
}

// A script that deletes the event's buffer and makes a new one at its
// index keeps the new one.
TEST_F(Tcp, TheRunnerDeletesOnlyTheEventsOwnBuffer) {
    Connect();
    int32_t made = -1;
    onEvent = [&](const Event& x) {
        // The new buffer gets the index just freed. The index alone therefore cannot tell the
        // runner whose buffer it is when it cleans up after the event.
        Buffer_Delete(x.buffer);
        made = Buffer_Create(8, BUFFER_FIXED, 1);
        EXPECT_EQ(made, x.buffer);
    };
    Arrive(Framed("p"));
    Network_Update();
    ASSERT_EQ(Take().size(), 1u);
    EXPECT_NE(Buffer_Get(made), nullptr);
    Buffer_Delete(made);
}

// A script that destroys the event map: the next event makes another.
TEST_F(Tcp, TheEventMapIsReusedAndMadeAgainWhenDestroyed) {
    Connect();
    Arrive(Framed("a"));
    Network_Update();
    const int32_t first = Network_EventMap();
    Arrive(Framed("b"));
    Network_Update();
    EXPECT_EQ(Network_EventMap(), first) << "one map for every event";
    // Destroyed between two events, so the runner's stored id is stale when the third packet
    // arrives.
    DsMap_Destroy(first);
    Arrive(Framed("c"));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].data, "c");
    // Asks for a live map, not for an id other than the first, since the freed id may be handed
    // out again.
    EXPECT_NE(DsMap_Get(Network_EventMap()), nullptr);
}

TEST_F(Tcp, SendsAreFramedAndSizesOutsideTheBufferAreRefused) {
    Connect();
    const int32_t b = BufferOf("0123456789");
    // A framed send returns the bytes put on the wire, 12 + 4, while the raw send below returns
    // the 10 of the data alone.
    EXPECT_EQ(Number("network_send_packet", {Real(id), Real(b), Real(4)}), 16);
    EXPECT_EQ(peer.Receive(16), Framed("0123"));
    EXPECT_EQ(Number("network_send_raw", {Real(id), Real(b), Real(10)}), 10);
    EXPECT_EQ(peer.Receive(10), "0123456789");
    // One byte past the buffer's 10, a negative size, and one that does not fit a 32-bit integer.
    // The size comes in as a double and must be checked before it is narrowed.
    for (double size : {11.0, -1.0, 1e12}) {
        EXPECT_EQ(Number("network_send_packet", {Real(id), Real(b), Real(size)}), -1) << size;
        EXPECT_EQ(Number("network_send_raw", {Real(id), Real(b), Real(size)}), -1) << size;
    }
    EXPECT_EQ(Number("network_send_packet", {Real(id), Real(b + 1000), Real(1)}), -1) << "no such buffer";
    EXPECT_EQ(Number("network_send_packet", {Real(id + 1), Real(b), Real(1)}), -1) << "a free id";
    EXPECT_EQ(Number("network_send_raw", {Real(1024), Real(b), Real(1)}), -1);
}

TEST_F(Tcp, NetworkDebugDumpsTheTrafficInHex) {
    const bool saved = g_Launch.networkDebug;
    // The flag is global, so it is put back right after the send and before the checks.
    g_Launch.networkDebug = true;
    Connect();
    // The z after \x01 ends the escape, as a hex digit there would be read as part of it. The
    // string is 18 bytes long, so the dump needs a full row of 16 and a second row of 2.
    const int32_t b = BufferOf("AB\x01zz0123456789xyz");
    Number("network_send_packet", {Real(id), Real(b), Real(18)});
    g_Launch.networkDebug = saved;
    EXPECT_EQ(Count("WRI : "), 1);
    // The row starts with the payload's first byte, 41, without the packet header. The byte 01
    // cannot be printed and shows as a dot.
    EXPECT_EQ(Count("00000000 ::  41 42 01 7a 7a 30 31 32 33 34 35 36 37 38 39 78\t A B . z z 0 1 2 3 4 5 6 7 8 9 x\n"), 1)
        << DebugLog();
    EXPECT_EQ(Count("00000010 ::  79 7a\t y z\n"), 1);
}

}  // namespace
}  // namespace nettest
