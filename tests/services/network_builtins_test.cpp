// The script socket table and the builtins around it: ids reused lowest
// first, a full table, the settings, resolving and binding.
#include "services/network_fixture.h"

namespace nettest {
namespace {

using NetworkBuiltins = Network;

// With ids 0, 1 and 2 taken and 1 and 0 released, the next socket gets 0 although 1 was released
// first. The server then gets 1, as servers and sockets share one table.
TEST_F(NetworkBuiltins, IdsAreReusedLowestFirst) {
    EXPECT_EQ(Number("network_create_socket", {Real(0)}), 0);
    EXPECT_EQ(Number("network_create_socket", {Real(1)}), 1);
    EXPECT_EQ(Number("network_create_socket", {Real(0)}), 2);
    Number("network_destroy", {Real(1)});
    Number("network_destroy", {Real(0)});
    Number("network_destroy", {Real(0)});  // an unused id does nothing
    Number("network_destroy", {Real(-5)});
    EXPECT_EQ(Number("network_create_socket", {Real(1)}), 0);
    EXPECT_EQ(Server(0, 2), 1);
    EXPECT_EQ(Network_SlotsInUse(), 3);
}

// Fills the table to its last slot, then asks for a socket, a bound socket and a server. Sockets
// and servers report the full table in slightly different words, "any more" and "anymore", so the
// two texts are matched separately.
TEST_F(NetworkBuiltins, AFullTableRefusesSocketsAndServersWithTheirTexts) {
    for (int k = 0; k < kNetworkSlotCount; ++k) ASSERT_EQ(Number("network_create_socket", {Real(0)}), k);
    EXPECT_EQ(Number("network_create_socket", {Real(0)}), -1);
    EXPECT_NE(LastError().find("Cannot allocate any more sockets"), std::string::npos) << LastError();
    EXPECT_EQ(Number("network_create_socket_ext", {Real(1), Real(0)}), -1);
    EXPECT_EQ(Server(0, 4), -1);
    EXPECT_NE(LastError().find("Cannot allocate anymore sockets"), std::string::npos) << LastError();
    Network_DestroyAllSockets();
    EXPECT_EQ(Network_SlotsInUse(), 0);
}

// The type decides when the system socket is made: at the first connect for TCP, at once for UDP.
// Type 2 reports an error and still takes an entry; the unknown type 9 takes none, which leaves
// three in use.
TEST_F(NetworkBuiltins, SocketsOfEachType) {
    const int tcp = int(Number("network_create_socket", {Real(0)}));
    EXPECT_EQ(SocketOf(tcp)->m_handle, kNetInvalid) << "made by the first connect";
    EXPECT_EQ(SocketOf(tcp)->m_receive.size(), size_t(kScriptSocketReceiveSize));
    const int udp = int(Number("network_create_socket", {Real(1)}));
    EXPECT_NE(SocketOf(udp)->m_handle, kNetInvalid) << "made now";
    const int bluetooth = int(Number("network_create_socket", {Real(2)}));
    EXPECT_GE(bluetooth, 0) << "an entry all the same";
    EXPECT_NE(LastError().find("Error: Bluetooth not yet implemented"), std::string::npos);
    EXPECT_EQ(SocketOf(bluetooth)->m_handle, kNetInvalid);
    EXPECT_EQ(Number("network_create_socket", {Real(9)}), -1);
    EXPECT_EQ(Network_SlotsInUse(), 3);
}

TEST_F(NetworkBuiltins, ABindThatFailsFreesTheEntry) {
    // A listener holds the port, so the first bind and the retry with SO_REUSEADDR both fail, and
    // one line is expected for each step.
    Peer taken = Peer::Listener();
    EXPECT_EQ(Number("network_create_socket_ext", {Real(0), Real(taken.Port())}), -1);
    EXPECT_EQ(Network_SlotsInUse(), 0);
    EXPECT_EQ(Count("Can't bind port\n"), 1);
    EXPECT_EQ(Count("Setting SO_REUSEADDR and retrying..."), 1);
    EXPECT_EQ(Count("Can't bind port even with SO_REUSEADDR\n"), 1);
    // Port 0 lets the system pick a free port. Getting id 0 again shows that the failed bind gave
    // its entry back.
    const int bound = int(Number("network_create_socket_ext", {Real(0), Real(0)}));
    EXPECT_EQ(bound, 0);
    EXPECT_GT(PortOf(bound), 0);
}

TEST_F(NetworkBuiltins, TheSettings) {
    EXPECT_EQ(Number("network_set_config", {Real(7), Real(0)}), -1);
    EXPECT_NE(LastError().find("network_set_config : unknown parameter"), std::string::npos);
    EXPECT_EQ(Number("network_set_config", {Real(0), Real(1234)}), 0);
    EXPECT_EQ(Network_Settings().connectTimeoutMs, 1234);
    EXPECT_EQ(Number("network_set_config", {Real(1), Real(1)}), 0);
    EXPECT_TRUE(Network_Settings().nonBlockingConnect);
    const int server = Server(1, 2);
    // Parameter 2 acts on the socket whose id is given. For a server the call still returns 0 but
    // must leave m_reliable unset.
    EXPECT_EQ(Number("network_set_config", {Real(2), Real(server)}), 0);
    EXPECT_FALSE(SocketOf(server)->m_reliable) << "a server's id is passed over";

    const int udp = int(Number("network_create_socket", {Real(1)}));
    // Different times for receiving and sending, so swapped arguments would be noticed.
    EXPECT_EQ(Number("network_set_timeout", {Real(udp), Real(250), Real(300)}), 0);
    EXPECT_EQ(SocketOf(udp)->m_receiveTimeout, 250);
    EXPECT_EQ(SocketOf(udp)->m_sendTimeout, 300);
    EXPECT_EQ(Number("network_set_timeout", {Real(1000), Real(1), Real(1)}), 0) << "a bad id";
}

// A host name must come back as a dotted IPv4 address, and text that already is one must come back
// unchanged.
TEST_F(NetworkBuiltins, Resolve) {
    Value out;
    Call(out, "network_resolve", {Str("localhost")});
    EXPECT_EQ(out.text(), "127.0.0.1");
    Call(out, "network_resolve", {Str("127.0.0.1")});
    EXPECT_EQ(out.text(), "127.0.0.1");
}

}  // namespace
}  // namespace nettest
