// UDP sockets: datagrams with and without the header, the sender's address
// in the event, datagrams that are short or claim more than they hold,
// empty datagrams, broadcasts, and the frame's bound on datagrams read.
#include "services/network_fixture.h"

namespace nettest {
namespace {

// Gives each test a UDP socket of the runner in id and a plain one of the test in peer. gtest
// makes a new fixture object for every test, so no datagram is left over from the one before.
class Udp : public Network {
protected:
    void SetUp() override {
        Network::SetUp();
        // Port 0 lets the system choose a free port, so tests do not collide. The number really
        // bound is read back into port.
        id = int(Number("network_create_socket_ext", {Real(1), Real(0)}));
        ASSERT_GE(id, 0);
        port = PortOf(id);
    }
    // Sends from the peer and waits until the runner's socket holds it.
    void Arrive(const std::string& datagram) {
        peer.SendTo(port, datagram);
        // Without the wait a single Network_Update could run before the datagram is there and find
        // nothing.
        ASSERT_TRUE(DatagramArrived(SocketOf(id)));
    }
    Peer peer = Peer::Udp();
    int id = -1;
    int port = 0;
};

TEST_F(Udp, ADatagramWithTheHeaderArrivesWithoutItFromItsSender) {
    const int32_t b = BufferOf("payload!");
    // The result counts the header too: 12 + 8 = 20. The raw variant below sends the 3 bytes bare
    // and returns 3.
    EXPECT_EQ(Number("network_send_udp", {Real(id), Str("127.0.0.1"), Real(peer.Port()), Real(b), Real(8)}), 20);
    int from = 0;
    EXPECT_EQ(peer.ReceiveFrom(&from), Framed("payload!"));
    // The datagram leaves from the port the socket was created with, so the receiver can answer to
    // its source.
    EXPECT_EQ(from, port);
    EXPECT_EQ(Number("network_send_udp_raw", {Real(id), Str("localhost"), Real(peer.Port()), Real(b), Real(3)}), 3);
    EXPECT_EQ(peer.ReceiveFrom(), "pay");

    Arrive(Framed("back"));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, 3);
    EXPECT_EQ(e[0].id, id);
    EXPECT_EQ(e[0].data, "back");
    EXPECT_EQ(e[0].ip, "127.0.0.1");
    EXPECT_EQ(e[0].port, peer.Port());
}

// Nothing is read beyond the datagram, whatever it claims.
TEST_F(Udp, DatagramsAreReadNoFurtherThanTheyReach) {
    struct Case {
        const char* what;
        std::string datagram;
        std::string delivered;
    } cases[] = {
        {"5 bytes", "\xDE\xC0\xAD\xDE\x0C", "\xDE\xC0\xAD\xDE\x0C"},
        {"a header claiming 4 GiB", Header(kPacketMagic, 12, 0xFFFFFFFFu) + "abc", "abc"},
        {"a header claiming 10, holding 4", Header(kPacketMagic, 12, 10) + "four", "four"},
        {"a header alone", Header(kPacketMagic, 12, 0), ""},
        {"11 bytes", Header(kPacketMagic, 12, 0).substr(0, 11), Header(kPacketMagic, 12, 0).substr(0, 11)},
    };
    // A datagram shorter than the 12 header bytes is delivered as it is. With a whole header, the
    // payload is what really follows it: 4 bytes where 10 are claimed. TCP would wait for the
    // rest, but a datagram has none to come.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arrive(c.datagram);
        Network_Update();
        std::vector<Event> e = Take();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].data, c.delivered);
        EXPECT_EQ(e[0].size, int(c.delivered.size()));
    }
}

// An empty datagram reads as nothing waiting; left on the queue it would
// hold up every datagram behind it.
TEST_F(Udp, AnEmptyDatagramDoesNotHoldUpTheOthers) {
    // The empty datagram is at the head of the queue before the second one is sent, so the second
    // can arrive only if the first was removed.
    Arrive("");
    peer.SendTo(port, "after");
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(Take()[0].data, "after");
}

TEST_F(Udp, OneSocketReadsAtMostItsDatagramBudgetInAFrame) {
    // Three datagrams wait and two may be read in a frame. The third stays in the system's queue,
    // and the second poll fetches it without anything new being sent.
    Network_Settings().datagramBudget = 2;
    for (const char* d : {"1", "2", "3"}) Arrive(d);
    Network_Update();
    EXPECT_EQ(events.size(), 2u);
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].data, "3");
}

TEST_F(Udp, SendsOutsideTheBufferAreRefused) {
    const int32_t b = BufferOf("abc");
    // The buffer holds 3 bytes, so 4 is one too many. The sizes are tried on the framed, raw and
    // broadcast sends alike.
    for (double size : {4.0, -1.0}) {
        EXPECT_EQ(Number("network_send_udp", {Real(id), Str("127.0.0.1"), Real(peer.Port()), Real(b), Real(size)}), -1);
        EXPECT_EQ(Number("network_send_udp_raw", {Real(id), Str("127.0.0.1"), Real(peer.Port()), Real(b), Real(size)}), -1);
        EXPECT_EQ(Number("network_send_broadcast", {Real(id), Real(peer.Port()), Real(b), Real(size)}), -1);
    }
    // A refused send must put nothing on the wire, not even a shortened datagram or a header.
    EXPECT_FALSE(peer.DatagramWaiting());
    EXPECT_EQ(Number("network_send_broadcast", {Real(id), Real(peer.Port()), Real(b + 99), Real(1)}), -1);
    EXPECT_NE(LastError().find("Illegal Buffer ID"), std::string::npos);
    EXPECT_EQ(Number("network_send_udp", {Real(id + 1), Str("127.0.0.1"), Real(peer.Port()), Real(b), Real(1)}), -1);
}

// The test's broadcast address is loopback: the second socket is made once.
TEST_F(Udp, ABroadcastGoesOutOnASecondSocket) {
    const int32_t b = BufferOf("to all");
    // A broadcast carries no header: 6 bytes are sent, 6 are returned, and the peer receives the
    // bare text.
    EXPECT_EQ(Number("network_send_broadcast", {Real(id), Real(peer.Port()), Real(b), Real(6)}), 6);
    EXPECT_EQ(peer.ReceiveFrom(), "to all");
    // The handle is kept to compare after the second broadcast. Making a new socket for each send
    // would use up descriptors.
    const NetHandle second = SocketOf(id)->m_broadcastHandle;
    EXPECT_NE(second, kNetInvalid);
    EXPECT_EQ(Number("network_send_broadcast", {Real(id), Real(peer.Port()), Real(b), Real(2)}), 2);
    EXPECT_EQ(peer.ReceiveFrom(), "to");
    EXPECT_EQ(SocketOf(id)->m_broadcastHandle, second);
}

TEST_F(Udp, TwoSocketsOfTheRunnerTalk) {
    const int other = int(Number("network_create_socket", {Real(1)}));
    const int32_t b = BufferOf("hello");
    // Returns 12 + 5 = 17. The sending socket was created without a port given by the script.
    EXPECT_EQ(Number("network_send_udp", {Real(other), Str("127.0.0.1"), Real(port), Real(b), Real(5)}), 17);
    ASSERT_TRUE(DatagramArrived(SocketOf(id)));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, "hello");
    // The event names the port the other socket really has, so a script can reply to a sender that
    // never chose one.
    EXPECT_EQ(e[0].port, PortOf(other));
}

}  // namespace
}  // namespace nettest
