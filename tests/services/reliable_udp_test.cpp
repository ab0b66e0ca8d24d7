// Reliable UDP: sequenced packets and their CRC, resends after 3 s one a
// frame, acknowledgement lists once a second (themselves acknowledged),
// damaged, duplicate, short and unknown packets, and the bounds that keep
// a flood of senders from growing the runner without end.
#include <zlib.h>

#include "services/network_fixture.h"

namespace nettest {
namespace {

// The CRC of the wire, computed apart from the runner's: CRC-32 started at
// 0xFFFFFFFF and not inverted at the end.
uint32_t WireCrc(const std::string& bytes) {
    return ~uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

std::string Reliable(uint32_t type, uint32_t sequence, const std::string& body) {
    const std::string rest = Word(type) + Word(sequence) + body;
    return Word(WireCrc(rest)) + rest;
}

std::string Numbers(std::initializer_list<uint32_t> list) {
    std::string s;
    for (uint32_t n : list) s += Word(n);
    return s;
}

class Rely : public Network {
protected:
    void SetUp() override {
        Network::SetUp();
        id = int(Number("network_create_socket_ext", {Real(1), Real(0)}));
        port = PortOf(id);
        ASSERT_EQ(Number("network_set_config", {Real(2), Real(id)}), 0);
        ASSERT_TRUE(SocketOf(id)->m_reliable);
    }
    void Arrive(const Peer& from, const std::string& datagram) {
        from.SendTo(port, datagram);
        ASSERT_TRUE(DatagramArrived(SocketOf(id)));
        Network_Update();
    }
    // Sends a payload to the peer through network_send_udp; the result.
    double Send(const std::string& payload, const char* host = "127.0.0.1") {
        const int32_t b = BufferOf(payload);
        return Number("network_send_udp", {Real(id), Str(host), Real(peer.Port()), Real(b), Real(int(payload.size()))});
    }
    static void ExpectWellFormed(const std::string& d) {
        ASSERT_GE(d.size(), 12u);
        EXPECT_EQ(WordAt(d, 0), WireCrc(d.substr(4)));
    }
    std::string PeerPort() const { return std::to_string(peer.Port()); }
    // Senders that have each sent one packet, a second ago: a list is owed to each.
    std::vector<Peer> SendersOwedAList(int n) {
        std::vector<Peer> senders;
        for (int k = 0; k < n; ++k) {
            senders.push_back(Peer::Udp());
            Arrive(senders.back(), Reliable(1, 5, "s"));
        }
        s_now += 1'000'001;
        Network_Update();
        return senders;
    }

    Peer peer = Peer::Udp();
    int id = -1;
    int port = 0;
};

TEST_F(Rely, APacketIsSequencedAndResentAfterMoreThanThreeSeconds) {
    const uint32_t sequence = Rely_NextSequence();
    const int64_t sent = s_now;
    EXPECT_EQ(Send("hello"), 5) << "the payload's size";
    const std::string d = peer.ReceiveFrom();
    ExpectWellFormed(d);
    EXPECT_EQ(d, Reliable(1, sequence, "hello"));
    s_now = sent + 3'000'000;
    Network_Update();
    EXPECT_FALSE(peer.DatagramWaiting()) << "not at exactly 3.0 s";
    s_now += 1;
    Network_Update();
    EXPECT_EQ(peer.ReceiveFrom(), d) << "the same datagram again";
    Network_Update();
    EXPECT_FALSE(peer.DatagramWaiting()) << "its clock starts again";
    s_now += 3'000'001;
    Network_Update();
    EXPECT_EQ(peer.ReceiveFrom(), d) << "and again, until acknowledged";
}

TEST_F(Rely, OverduePacketsAreResentOneAFrameOldestFirst) {
    const uint32_t first = Rely_NextSequence();
    for (const char* p : {"a", "b", "c"}) Send(p);
    for (int k = 0; k < 3; ++k) peer.ReceiveFrom();
    s_now += 3'000'001;
    for (uint32_t k = 0; k < 3; ++k) {
        Network_Update();
        const std::string d = peer.ReceiveFrom();
        EXPECT_EQ(WordAt(d, 8), first + k);
        EXPECT_FALSE(peer.DatagramWaiting()) << "one a frame";
    }
    Network_Update();
    EXPECT_FALSE(peer.DatagramWaiting());
}

TEST_F(Rely, AnAcknowledgementEndsTheResendsAndIsAcknowledgedInTurn) {
    const uint32_t data = Rely_NextSequence();
    Send("x");
    peer.ReceiveFrom();
    EXPECT_EQ(Rely_PendingCount(), 1);
    Arrive(peer, Reliable(2, 900, Numbers({data})));
    EXPECT_EQ(Rely_PendingCount(), 0);
    EXPECT_TRUE(Take().empty()) << "an acknowledgement is not data";
    // The list's own number goes back in the runner's next list.
    s_now += 1'000'001;
    Network_Update();
    const std::string list = peer.ReceiveFrom();
    ExpectWellFormed(list);
    EXPECT_EQ(WordAt(list, 4), 2u);
    EXPECT_EQ(list.substr(12), Numbers({900}));
    EXPECT_EQ(Rely_PendingCount(), 1) << "that list is kept until acknowledged";
    s_now += 3'000'001;
    Network_Update();
    EXPECT_EQ(peer.ReceiveFrom(), list) << "and resent";
}

// Sequence numbers come from one counter anyone can guess: a list removes
// only the packets that went to the address, port and socket it comes from.
// Anyone else's list leaves them pending, and they are resent.
TEST_F(Rely, OnlyThePeerAPacketWentToAcknowledgesIt) {
    const int other = int(Number("network_create_socket_ext", {Real(1), Real(0)}));
    ASSERT_EQ(Number("network_set_config", {Real(2), Real(other)}), 0);
    Peer stranger = Peer::Udp();
    enum From { kStranger, kOtherAddress, kOtherSocket, kThePeer };
    const struct {
        const char* what;
        const char* host;  // where the game sends
        From from;
        bool cleared;
    } rows[] = {
        {"another port of the peer's address", "127.0.0.1", kStranger, false},
        {"the peer's port at another address", "127.0.0.1", kOtherAddress, false},
        {"the peer, at another socket of the game", "127.0.0.1", kOtherSocket, false},
        {"the peer itself", "127.0.0.1", kThePeer, true},
        {"the peer itself, the game having sent to localhost", "localhost", kThePeer, true},
    };
    uint32_t listNumber = 900;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rely_Reset();
        const uint32_t first = Rely_NextSequence();
        for (const char* p : {"a", "b", "c"}) ASSERT_EQ(Send(p, row.host), 1);
        std::string sent;
        for (int k = 0; k < 3; ++k) sent = peer.ReceiveFrom();
        ASSERT_EQ(WordAt(sent, 8), first + 2);
        const std::string list = Reliable(2, ++listNumber, Numbers({first, first + 1, first + 2}));
        switch (row.from) {
            case kStranger: Arrive(stranger, list); break;
            case kOtherAddress:
                Rely_Receive(id, reinterpret_cast<const uint8_t*>(list.data()), int32_t(list.size()), "127.0.0.2", peer.Port());
                break;
            case kOtherSocket:
                peer.SendTo(PortOf(other), list);
                ASSERT_TRUE(DatagramArrived(SocketOf(other)));
                Network_Update();
                break;
            case kThePeer: Arrive(peer, list); break;
        }
        EXPECT_EQ(Rely_PendingCount(), row.cleared ? 0 : 3);
        // Past the resend interval: besides the lists the game owes, the
        // oldest packet goes again unless it was acknowledged.
        s_now += 3'000'001;
        Network_Update();
        std::vector<std::string> data;
        while (peer.DatagramWaiting()) {
            const std::string d = peer.ReceiveFrom();
            if (WordAt(d, 4) == 1) data.push_back(d);
        }
        EXPECT_EQ(data, row.cleared ? std::vector<std::string>{} : std::vector<std::string>{Reliable(1, first, "a")});
        while (stranger.DatagramWaiting()) stranger.ReceiveFrom();
    }
}

TEST_F(Rely, ReceivedPacketsAreDeliveredOnceAndAcknowledgedEverySecond) {
    const int64_t first = s_now;
    Arrive(peer, Reliable(1, 100, "one"));
    Arrive(peer, Reliable(1, 101, "two"));
    Arrive(peer, Reliable(1, 100, "one"));
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].data, "one");
    EXPECT_EQ(e[1].data, "two");
    EXPECT_EQ(e[1].port, peer.Port());
    EXPECT_EQ(Count("Already received packet 100 from 127.0.0.1:" + PeerPort() + "\n"), 1);

    s_now = first + 1'000'000;
    Network_Update();
    EXPECT_FALSE(peer.DatagramWaiting()) << "not at exactly 1.0 s";
    s_now += 1;
    Network_Update();
    const std::string list = peer.ReceiveFrom();
    ExpectWellFormed(list);
    EXPECT_EQ(WordAt(list, 4), 2u);
    EXPECT_EQ(list.substr(12), Numbers({100, 101}));
    s_now += 1'000'001;
    Network_Update();
    EXPECT_FALSE(peer.DatagramWaiting()) << "nothing new, no list";
}

TEST_F(Rely, DamagedShortAndUnknownPacketsAreDroppedWithTheirLines) {
    std::string damaged = Reliable(1, 7, "payload");
    damaged[14] = char(damaged[14] ^ 0x10);
    Arrive(peer, damaged);
    Arrive(peer, Reliable(7, 8, "?"));
    Arrive(peer, Reliable(1, 9, "").substr(0, 11));
    Arrive(peer, "12345");
    EXPECT_TRUE(Take().empty());
    const std::string from = "127.0.0.1:" + PeerPort();
    EXPECT_EQ(Count("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"), 1);
    EXPECT_EQ(Count("RELY: malformed packet from " + from + " (unknown type).  discarding!\n"), 1);
    EXPECT_EQ(Count("RELY: short packet from " + from + ", discarding!\n"), 2);
    // The sender's copy of the damaged one comes whole later, and counts.
    Arrive(peer, Reliable(1, 7, "payload"));
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, "payload");
}

TEST_F(Rely, UnsequencedDataAndEmptyListsCarryWhatTheyHold) {
    Send("kept");
    peer.ReceiveFrom();
    Arrive(peer, Reliable(2, 50, ""));
    EXPECT_EQ(Rely_PendingCount(), 1) << "a list of no numbers acknowledges nothing";
    Arrive(peer, Reliable(0, 0x64636261u, "tail"));
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, "abcdtail") << "type 0 carries its payload from offset 8";
}

TEST_F(Rely, WithReliableOffTheSendIsAPlainHeaderedDatagram) {
    ASSERT_EQ(Number("network_set_config", {Real(3), Real(id)}), 0);
    EXPECT_EQ(Send("plain"), 17);
    EXPECT_EQ(peer.ReceiveFrom(), Framed("plain"));
    EXPECT_EQ(Rely_PendingCount(), 0);
    for (double bad : {1024.0, -1.0, 77.0}) EXPECT_EQ(Number("network_set_config", {Real(2), Real(bad)}), 0);
}

TEST_F(Rely, TwoReliableSocketsOfTheRunnerAcknowledgeEachOther) {
    const int other = int(Number("network_create_socket_ext", {Real(1), Real(0)}));
    Number("network_set_config", {Real(2), Real(other)});
    const uint32_t data = Rely_NextSequence();
    const int32_t b = BufferOf("across");
    EXPECT_EQ(Number("network_send_udp", {Real(other), Str("127.0.0.1"), Real(port), Real(b), Real(6)}), 6);
    ASSERT_TRUE(DatagramArrived(SocketOf(id)));
    Network_Update();
    ASSERT_EQ(Take().size(), 1u);
    s_now += 1'000'001;
    Network_Update();  // the list goes out
    ASSERT_TRUE(DatagramArrived(SocketOf(other)));
    Network_Update();  // and comes in
    EXPECT_TRUE(Take().empty());
    // Only the list is left, and the other side acknowledges it next.
    EXPECT_EQ(Rely_PendingCount(), 1);
    EXPECT_GT(Rely_NextSequence(), data + 1);
    s_now += 1'000'001;
    Network_Update();
    ASSERT_TRUE(DatagramArrived(SocketOf(id)));
    Network_Update();
    // The first list is acknowledged; the second waits, and so does the list
    // acknowledging it, sent at once: that side's second had long passed.
    EXPECT_EQ(Rely_PendingCount(), 2);
}

TEST_F(Rely, AtThePendingBoundNewPacketsAreRefused) {
    Rely_Settings().maxPending = 3;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Send("ok"), 2);
    const uint32_t next = Rely_NextSequence();
    EXPECT_EQ(Send("refused"), -4);
    EXPECT_EQ(Rely_NextSequence(), next) << "a refused packet takes no number";
    EXPECT_EQ(Count("RELY: 3 packets await acknowledgement, packet to 127.0.0.1:" + PeerPort() + " refused\n"), 1);
    for (int k = 0; k < 3; ++k) peer.ReceiveFrom();
    EXPECT_FALSE(peer.DatagramWaiting());

    Rely_Settings().maxPending = 100;
    Rely_Settings().maxPendingBytes = 3 * 14 + 100;
    EXPECT_EQ(Send(std::string(88, 'y')), 88);
    EXPECT_EQ(Send("z"), -4) << "the bytes held are bounded too";
}

TEST_F(Rely, AtThePeerBoundTheOldestPeerIsForgotten) {
    Rely_Settings().maxPeers = 3;
    std::vector<Peer> senders;
    for (int k = 0; k < 4; ++k) {
        senders.push_back(Peer::Udp());
        Arrive(senders.back(), Reliable(1, 5, "p" + std::to_string(k)));
    }
    EXPECT_EQ(Rely_PeerCount(), 3);
    EXPECT_EQ(Take().size(), 4u);
    Arrive(senders[3], Reliable(1, 5, "again"));
    EXPECT_TRUE(Take().empty()) << "a peer still known";
    Arrive(senders[0], Reliable(1, 5, "again"));
    EXPECT_EQ(Take().size(), 1u) << "the oldest was forgotten";
    EXPECT_EQ(Rely_PeerCount(), 3);
}

// 254 numbers fill a peer's ring: it is acknowledged at once, before the
// next number would wrap over them.
TEST_F(Rely, AFullRingIsAcknowledgedBeforeItWraps) {
    for (uint32_t k = 0; k < 254; ++k) peer.SendTo(port, Reliable(1, 1000 + k, "n"));
    ASSERT_TRUE(PumpUntilEvents(254));
    EXPECT_EQ(Take().size(), 254u);
    const std::string list = peer.ReceiveFrom();
    ASSERT_EQ(list.size(), 12u + 254 * 4);
    EXPECT_EQ(WordAt(list, 12), 1000u);
    EXPECT_EQ(WordAt(list, 12 + 253 * 4), 1253u);
    Arrive(peer, Reliable(1, 1000, "n"));
    EXPECT_TRUE(Take().empty()) << "still remembered as received";
}

// A flood of senders, each new: the peers and the lists owed to them stay
// within their bounds. (The datagrams are handed over as the socket would;
// their replies go to a socket id that holds no socket, so nothing leaves.)
TEST_F(Rely, AFloodOfNewSendersStaysWithinItsBounds) {
    constexpr int kNowhere = 999;
    int delivered = 0;
    for (uint32_t k = 0; k < 1'000'000; ++k) {
        const std::string d = Reliable(1, k + 1, "flood");
        const int port = 1 + int(k % 65535);
        delivered += Rely_Receive(kNowhere, reinterpret_cast<const uint8_t*>(d.data()), int32_t(d.size()), "127.0.0.1", port) == 12;
        if (k % 100'000 == 0) {
            s_now += 1'000'001;
            Rely_Update();
        }
    }
    EXPECT_EQ(delivered, 1'000'000);
    EXPECT_EQ(Rely_PeerCount(), Rely_Settings().maxPeers);
    s_now += 1'000'001;
    Rely_Update();
    EXPECT_LE(Rely_PendingCount(), Rely_Settings().maxPending);

    // And through the socket: senders on new ports of the test's own.
    Rely_Reset();
    Rely_Settings().maxPeers = 16;
    std::vector<Peer> senders;
    for (int k = 0; k < 100; ++k) {
        senders.push_back(Peer::Udp());
        senders.back().SendTo(port, Reliable(1, 1, "new port"));
    }
    ASSERT_TRUE(PumpUntilEvents(100));
    EXPECT_EQ(Rely_PeerCount(), 16);
}

// Senders on 6,000 new ports (1,000 a second) that never acknowledge the
// lists owed to them: a legitimate peer is still acknowledged a second
// after it sends, and the game's own packets are still taken.
TEST_F(Rely, AFloodThatNeverAcknowledgesLeavesRoomForALegitimatePeer) {
    constexpr int kNowhere = 999;  // the lists owed go nowhere, as to senders that never answer
    for (int round = 0; round < 6; ++round) {
        for (int k = 0; k < 1000; ++k) {
            const std::string d = Reliable(1, 1, "flood");
            Rely_Receive(kNowhere, reinterpret_cast<const uint8_t*>(d.data()), int32_t(d.size()), "127.0.0.1",
                         10000 + round * 1000 + k);
        }
        s_now += 1'000'001;
        Rely_Update();
        EXPECT_LE(Rely_PendingCount(), Rely_Settings().maxPending);
    }
    EXPECT_EQ(Send("mine"), 4) << "the game's packet is taken";
    EXPECT_EQ(peer.ReceiveFrom(), Reliable(1, Rely_NextSequence() - 1, "mine"));
    Arrive(peer, Reliable(1, 77, "legitimate"));
    EXPECT_EQ(Take().size(), 1u);
    s_now += 1'000'001;
    Network_Update();
    ASSERT_TRUE(peer.DatagramWaiting()) << "acknowledged within a second";
    const std::string list = peer.ReceiveFrom();
    EXPECT_EQ(WordAt(list, 4), 2u);
    EXPECT_EQ(list.substr(12), Numbers({77}));
    EXPECT_LE(Rely_PendingCount(), Rely_Settings().maxPending);
}

// A list its peer never acknowledges is sent again a bounded number of
// times and then given up; the game's data keeps being resent.
TEST_F(Rely, AnUnansweredListGivesUpAfterItsResendsWhileDataIsResentWithoutEnd) {
    Rely_Settings().ackListResends = 3;
    Arrive(peer, Reliable(1, 5, "x"));
    s_now += 1'000'001;
    Network_Update();
    ASSERT_EQ(WordAt(peer.ReceiveFrom(), 4), 2u);
    EXPECT_EQ(Send("data"), 4);
    peer.ReceiveFrom();
    int lists = 0, data = 0;
    for (int round = 0; round < 10; ++round) {
        s_now += 3'000'001;
        // Two frames: at most one resend a frame.
        for (int frame = 0; frame < 2; ++frame) Network_Update();
        while (peer.DatagramWaiting()) (WordAt(peer.ReceiveFrom(), 4) == 2 ? lists : data)++;
    }
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(data, 10);
    EXPECT_EQ(Rely_PendingCount(), 1) << "only the data waits";
}

// At the pending bound the lists owed to senders give way, oldest first,
// before the game's packet is refused; the game's own packets never do.
TEST_F(Rely, AtThePendingBoundListsGiveWayBeforeDataIsRefused) {
    Rely_Settings().maxPending = 3;
    const std::vector<Peer> senders = SendersOwedAList(3);
    EXPECT_EQ(Rely_PendingCount(), 3) << "a list owed to each sender";
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Send("mine"), 4) << k;
    EXPECT_EQ(Rely_PendingCount(), 3);
    EXPECT_EQ(Send("over"), -4) << "only data left: refused";
    // Every list went: no more resends reach the senders.
    for (const Peer& p : senders) ASSERT_EQ(WordAt(p.ReceiveFrom(), 4), 2u);
    s_now += 3'000'001;
    for (int frame = 0; frame < 3; ++frame) Network_Update();
    for (const Peer& p : senders) EXPECT_FALSE(p.DatagramWaiting());
}

// A sender forgotten at the peer bound takes the lists owed to it along.
TEST_F(Rely, AForgottenPeerTakesItsListsAlong) {
    Rely_Settings().maxPeers = 2;
    std::vector<Peer> senders = SendersOwedAList(2);
    EXPECT_EQ(Rely_PendingCount(), 2);
    senders.push_back(Peer::Udp());
    Arrive(senders.back(), Reliable(1, 5, "s"));
    EXPECT_EQ(Rely_PeerCount(), 2);
    EXPECT_EQ(Rely_PendingCount(), 1) << "the first sender's list went with it";
    ASSERT_EQ(WordAt(senders[0].ReceiveFrom(), 4), 2u);
    s_now += 3'000'001;
    for (int frame = 0; frame < 3; ++frame) Network_Update();
    EXPECT_FALSE(senders[0].DatagramWaiting()) << "never resent";
}

// A socket's end ends its pending packets and the peers heard at it, on
// every route that ends one: the socket that takes its id next sends none
// of the old packets from its own port nor the list owed to the old peer,
// and the pending bound counts only what the new socket owes.
TEST_F(Rely, ASocketsEndForgetsItsPacketsAndPeers) {
    Number("network_destroy", {Real(id)});  // each row makes its own
    Rely_Settings().maxPending = 3;
    enum Route { kDestroyed, kBlockingHandshakeFails, kStepwiseHandshakeFails, kServerDropsItsClient };
    const struct {
        const char* what;
        Route route;
    } rows[] = {
        {"network_destroy", kDestroyed},
        {"a blocking connect that fails", kBlockingHandshakeFails},
        {"a non-blocking connect that fails", kStepwiseHandshakeFails},
        {"a server's client dropped", kServerDropsItsClient},
    };
    const auto sendFrom = [&](int socket, const std::string& payload) {
        const int32_t b = BufferOf(payload);
        return Number("network_send_udp", {Real(socket), Str("127.0.0.1"), Real(peer.Port()), Real(b), Real(int(payload.size()))});
    };
    const auto reliable = [&](int socket) { ASSERT_EQ(Number("network_set_config", {Real(2), Real(socket)}), 0); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rely_Reset();
        events.clear();
        int server = -1;
        Peer client;
        int ended = -1;
        if (row.route == kServerDropsItsClient) {
            server = Server(0, 4, true);
            client = Peer::Tcp(PortOf(server));
            ASSERT_TRUE(PumpUntilEvents(1));
            ended = Take()[0].socket;
        } else {
            ended = int(Number("network_create_socket_ext", {Real(1), Real(0)}));
            // The peer is heard there: a list is owed to it.
            peer.SendTo(PortOf(ended), Reliable(1, 7, "in"));
            ASSERT_TRUE(DatagramArrived(SocketOf(ended)));
            Network_Update();
        }
        reliable(ended);
        for (const char* p : {"a", "b", "c"}) sendFrom(ended, p);
        ASSERT_EQ(Rely_PendingCount(), 3);
        while (peer.DatagramWaiting()) peer.ReceiveFrom();
        events.clear();

        switch (row.route) {
            case kDestroyed: Number("network_destroy", {Real(ended)}); break;
            case kBlockingHandshakeFails:
                // No greeting comes: given up after 5 s of the runner's clock.
                Timing_SetClock([] { return s_now += 250000; });
                EXPECT_EQ(Number("network_connect", {Real(ended), Str("127.0.0.1"), Real(peer.Port())}), -1);
                Timing_SetClock([] { return s_now; });
                break;
            case kStepwiseHandshakeFails:
                ASSERT_EQ(Number("network_set_config", {Real(1), Real(1)}), 0);
                ASSERT_EQ(Number("network_connect", {Real(ended), Str("127.0.0.1"), Real(peer.Port())}), 0);
                for (int frame = 0; frame < 4 && events.empty(); ++frame) {
                    Network_Update();
                    s_now += int64_t(Network_Settings().connectTimeoutMs) * 1000 + 1;
                }
                ASSERT_EQ(events.size(), 1u);
                EXPECT_EQ(events[0].succeeded, 0);
                ASSERT_EQ(Number("network_set_config", {Real(1), Real(0)}), 0);
                break;
            case kServerDropsItsClient:
                client.Close();
                ASSERT_TRUE(PumpUntil([&] { return !Network_Slot(ended)->inUse; }));
                break;
        }
        EXPECT_EQ(Rely_PendingCount(), 0);
        EXPECT_EQ(Rely_PeerCount(), 0);
        if (Network_Slot(ended)->inUse) {
            // Closed, not destroyed: nothing more is kept for it.
            EXPECT_EQ(sendFrom(ended, "late"), -1);
            EXPECT_EQ(Rely_PendingCount(), 0);
            Number("network_destroy", {Real(ended)});
        }

        const int next = int(Number("network_create_socket_ext", {Real(1), Real(0)}));
        ASSERT_EQ(next, ended) << "the id is given again";
        reliable(next);
        s_now += 3'000'001;
        for (int frame = 0; frame < 3; ++frame) Network_Update();
        EXPECT_FALSE(peer.DatagramWaiting()) << "nothing old goes from the new socket";
        const uint32_t first = Rely_NextSequence();
        for (const char* p : {"x", "y", "z"}) EXPECT_EQ(sendFrom(next, p), 1) << "the bound holds the new packets";
        int from = 0;
        EXPECT_EQ(peer.ReceiveFrom(&from), Reliable(1, first, "x"));
        EXPECT_EQ(from, PortOf(next));
        while (peer.DatagramWaiting()) peer.ReceiveFrom();
        Number("network_destroy", {Real(next)});
        if (server >= 0) Number("network_destroy", {Real(server)});
    }
}

}  // namespace
}  // namespace nettest
