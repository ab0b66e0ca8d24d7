// Servers: the handshake, refused logins and clients over the limit, raw
// servers, disconnects, destroying a server under its clients, UDP servers,
// and a client of the runner talking to a server of the same runner.
#include <fcntl.h>
#include <sys/resource.h>

#include "services/network_fixture.h"

namespace nettest {
namespace {

using Servers = Network;

// The test plays the remote end by hand. The greeting goes out at accept, the client stays silent
// towards the script until its answer arrives, and only then do the confirmation and the connect
// event follow.
TEST_F(Servers, AClientThatAnswersTheGreetingIsConnected) {
    const int server = Server(0, 4);
    ASSERT_GE(server, 0);
    const int port = PortOf(server);
    Peer peer = Peer::Tcp(port);
    // Waits for the accept alone. The peer has not answered yet, so an event found after this
    // point would mean a login was reported too early.
    ASSERT_TRUE(PumpUntil([&] { return Accepted(server); }));
    EXPECT_TRUE(events.empty()) << "not before the answer";
    EXPECT_EQ(peer.Receive(kGreetingSize), Greeting());
    peer.Send(Answer());
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(peer.Receive(kConfirmationSize), Confirmation());
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, 1);
    EXPECT_EQ(e[0].id, server);
    // The event carries two ids: the server's own in id and the new client's in socket. Nothing
    // else was opened, so the client gets the entry right after the server's.
    EXPECT_EQ(e[0].socket, server + 1) << "the lowest free id";
    EXPECT_EQ(e[0].ip, "127.0.0.1");
    EXPECT_EQ(e[0].port, port) << "a client's port is the server's";
    EXPECT_EQ(Count("Client(" + std::to_string(server + 1) + ") Connected: 127.0.0.1\n"), 1);

    // Its packets are data events of its own id; it can be sent to.
    const int client = e[0].socket;
    peer.Send(Framed("hi"));
    ASSERT_TRUE(PumpUntilEvents(1));
    e = Take();
    EXPECT_EQ(e[0].id, client);
    EXPECT_EQ(e[0].data, "hi");
    const int32_t b = BufferOf("back");
    // The result counts the 12 header bytes as well as the 4 of payload, hence 16.
    EXPECT_EQ(Number("network_send_packet", {Real(client), Real(b), Real(4)}), 16);
    EXPECT_EQ(peer.Receive(16), Framed("back"));
}

// Each case spoils the answer in another way, and the server has to end the connection, free the
// entry and raise neither a connect nor a disconnect event.
TEST_F(Servers, AWrongAnswerEndsTheClientWithoutAnEvent) {
    const int server = Server(0, 4);
    struct Case {
        const char* what;
        std::string answer;
    } cases[] = {
        {"check word A", Answer(kCheckWordA ^ 1)},
        {"check word B", Answer(kCheckWordA, 0)},
        {"short", Answer().substr(0, 15)},
        {"a framed packet", Framed("letmein")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer = Peer::Tcp(PortOf(server));
        ASSERT_TRUE(PumpUntil([&] { return Accepted(server); }));
        EXPECT_EQ(peer.Receive(kGreetingSize), Greeting());
        peer.Send(c.answer);
        // The peer does not close first. The wait ends when the server itself has dropped the
        // client, and the lines below then look at what that left behind.
        ASSERT_TRUE(PumpUntil([&] { return !Accepted(server); }));
        EXPECT_TRUE(peer.Ended());
        EXPECT_TRUE(Take().empty());
        // The one entry still in use is the server's. A client entry left over from one case would
        // make the count 2 here.
        EXPECT_EQ(Network_SlotsInUse(), 1) << "the client's entry is free again";
    }
    // The log is not emptied between the cases, so four wrong answers must add up to four
    // messages.
    EXPECT_EQ(Count("ERROR: login failed\n"), int(std::size(cases)));
}

TEST_F(Servers, ClientsOverTheLimitAreRefusedUntilOneGoes) {
    const int server = Server(0, 1);
    Peer first;
    // With a limit of 1 this login takes the only place, so whoever connects next is over the
    // limit.
    const int client = HandshakenClient(server, &first);
    ASSERT_GE(client, 0);

    Peer second = Peer::Tcp(PortOf(server));
    EXPECT_TRUE(PumpUntil([&] { return Count("Client Refused: 127.0.0.1\n") == 1; }));
    EXPECT_EQ(second.Receive(16), "QB:BYE") << "six bytes, then the end";
    // A refused client must not be counted. If it were, the place would not come free when the
    // first client leaves.
    EXPECT_EQ(Network_Slot(server)->server->m_clientCount, 1);
    EXPECT_TRUE(Take().empty());

    first.Close();
    ASSERT_TRUE(PumpUntilEvents(1));
    std::vector<Event> e = Take();
    // Type 2 is the disconnect. It is raised under the server's id, with the client's id in
    // socket, like the connect event of type 1.
    EXPECT_EQ(e[0].type, 2);
    EXPECT_EQ(e[0].id, server);
    EXPECT_EQ(e[0].socket, client);
    EXPECT_EQ(e[0].ip, "127.0.0.1");
    EXPECT_EQ(e[0].port, PortOf(server));
    // Once the event has been delivered the client's entry is empty, which is what lets the third
    // peer get the same id below.
    EXPECT_EQ(Network_SocketOf(client), nullptr);

    Peer third;
    EXPECT_EQ(HandshakenClient(server, &third), client) << "accepted again, at the freed id";
}

TEST_F(Servers, ARawServerConnectsAtAcceptAndReadsRawData) {
    const int server = Server(0, 4, true);
    Peer peer = Peer::Tcp(PortOf(server));
    // The peer has sent nothing and read nothing so far. On a raw server the accept itself raises
    // the connect event, as there is no login to wait for.
    ASSERT_TRUE(PumpUntilEvents(1));
    std::vector<Event> e = Take();
    EXPECT_EQ(e[0].type, 1);
    EXPECT_EQ(e[0].socket, server + 1);
    peer.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(PumpUntilEvents(1));
    e = Take();
    // Data without a packet header is handed over as it came, all 18 bytes of it.
    EXPECT_EQ(e[0].data, "GET / HTTP/1.0\r\n\r\n");
}

TEST_F(Servers, OnlyConnectedClientsRaiseADisconnect) {
    const int server = Server(0, 4);
    Peer early = Peer::Tcp(PortOf(server));
    ASSERT_TRUE(PumpUntil([&] { return Accepted(server); }));
    // The peer leaves after the accept but before answering the greeting, so the script has never
    // heard of this client.
    early.Close();
    ASSERT_TRUE(PumpUntil([&] { return !Accepted(server); }));
    // The log line is written for a client that never logged in too. The event is what depends on
    // a finished handshake.
    EXPECT_EQ(Count("Client(" + std::to_string(server + 1) + ") Disconnected: 127.0.0.1\n"), 1);
    EXPECT_TRUE(Take().empty()) << "it never connected";

    Peer late;
    const int client = HandshakenClient(server, &late);
    // This client ends by a reset, not an orderly close. The script must get the same disconnect
    // event either way.
    late.Reset();
    ASSERT_TRUE(PumpUntilEvents(1));
    std::vector<Event> e = Take();
    EXPECT_EQ(e[0].type, 2);
    EXPECT_EQ(e[0].socket, client);
}

TEST_F(Servers, DestroyingAServerLeavesItsClientsAsSockets) {
    const int server = Server(0, 4);
    const int port = PortOf(server);
    Peer peer;
    const int client = HandshakenClient(server, &peer);
    // Destroying the server frees its own entry and clears serverOwned on the client, which keeps
    // its id and its connection.
    Number("network_destroy", {Real(server)});
    EXPECT_EQ(Network_Slot(server)->inUse, false);
    EXPECT_FALSE(Network_Slot(client)->serverOwned);
    // The packet is sent after the server is gone, so its arrival shows that the client is still
    // polled, now in its own right.
    peer.Send(Framed("after"));
    ASSERT_TRUE(PumpUntilEvents(1));
    std::vector<Event> e = Take();
    EXPECT_EQ(e[0].id, client);
    EXPECT_EQ(e[0].data, "after");
    // Nothing listens there any more.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Peer::Loopback(port);
    EXPECT_NE(connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    close(fd);
}

// A script that destroys the server in its connect event.
TEST_F(Servers, AServerDestroyedInItsOwnEventIsLeftAlone) {
    // A raw server raises the connect event at accept, in the middle of handling the server. The
    // handler therefore destroys the server while the poll is still working on it.
    const int server = Server(0, 4, true);
    onEvent = [&](const Event&) { Number("network_destroy", {Real(server)}); };
    Peer a = Peer::Tcp(PortOf(server));
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(Network_Slot(server)->inUse, false);
    EXPECT_TRUE(Network_Slot(server + 1)->inUse) << "the client stays a socket";
}

// A UDP server has no client sockets. Its data events carry the server's id, and the sender is
// told apart by ip and port, which here are the sender's and not the server's.
TEST_F(Servers, AUdpServerDeliversEachDatagramWithItsSender) {
    const int server = Server(1, 4);
    ASSERT_GE(server, 0);
    Peer one = Peer::Udp(), two = Peer::Udp();
    one.SendTo(PortOf(server), "");  // read as nothing waiting, yet taken off the queue
    one.SendTo(PortOf(server), Framed("with header"));
    // Waiting before the second peer sends fixes the order of the events. They are not taken in
    // between, so the next wait asks for 2 in total.
    ASSERT_TRUE(PumpUntilEvents(1));
    two.SendTo(PortOf(server), "no header");
    ASSERT_TRUE(PumpUntilEvents(2));
    std::vector<Event> e = Take();
    EXPECT_EQ(e[0].id, server);
    EXPECT_EQ(e[0].data, "with header");
    EXPECT_EQ(e[0].port, one.Port());
    EXPECT_EQ(e[0].ip, "127.0.0.1");
    EXPECT_EQ(e[1].data, "no header");
    EXPECT_EQ(e[1].port, two.Port());
}

TEST_F(Servers, TheClientLimitAndTheTableBoundTheServer) {
    EXPECT_GE(Server(0, 1014), 0) << "1,014 clients are allowed";
    EXPECT_EQ(Server(0, 1015), -1);
    EXPECT_EQ(LastError().find("Maximum number of clients for server must be less than 1014 on this platform") !=
                  std::string::npos,
              true)
        << LastError();
    EXPECT_EQ(Server(0, 0), -1);
    EXPECT_NE(LastError().find("Maximum number of clients for server cannot be less than 1"), std::string::npos);
    EXPECT_EQ(Server(7, 4), -1) << "no such type";
    EXPECT_EQ(Server(2, 4), -1);
    EXPECT_NE(LastError().find("Error: Bluetooth not yet implemented"), std::string::npos);
    // Of the five calls above only the first succeeded. The four that returned -1 must not hold on
    // to an entry.
    EXPECT_EQ(Network_SlotsInUse(), 1) << "failed starts free their entries";
}

// The runner's own client and server in one process: the blocking
// handshake polls the servers while it waits.
TEST_F(Servers, AClientOfTheRunnerLogsIntoAServerOfTheSameRunner) {
    const int server = Server(0, 4);
    const int client = int(Number("network_create_socket", {Real(0)}));
    // The call returns when the login is over. The server side has been polled meanwhile, so the
    // connect event is already there for Take without another pump.
    EXPECT_EQ(Number("network_connect", {Real(client), Str("localhost"), Real(PortOf(server))}), 0);
    EXPECT_EQ(Count("Socket Connected.\n"), 1);
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, 1);
    // One connection has two ids in this process: client is the end that dialled, accepted is the
    // server's end. What is sent on the first arrives as data on the second.
    const int accepted = e[0].socket;
    const int32_t b = BufferOf("ping");
    EXPECT_EQ(Number("network_send_packet", {Real(client), Real(b), Real(4)}), 16);
    ASSERT_TRUE(PumpUntilEvents(1));
    e = Take();
    EXPECT_EQ(e[0].id, accepted);
    EXPECT_EQ(e[0].data, "ping");
}

// A script that, in a data event of a server's client, connects to that
// same server: the blocking handshake polls the server from inside its own
// pass, and the pass goes on afterwards.
TEST_F(Servers, AConnectFromInsideAServersEventReachesThatServer) {
    const int server = Server(0, 4);
    Peer peer;
    const int client = HandshakenClient(server, &peer);
    // The start value differs from the expected 0, so a handler that never ran fails the check
    // below.
    double connected = -2;
    int inner = -1;
    bool once = false;
    onEvent = [&](const Event& e) {
        // The handler also sees the connect event it causes and the second packet. Without the
        // guard, the second packet would open yet another connection.
        if (e.type != 3 || once) return;
        once = true;
        inner = int(Number("network_create_socket", {Real(0)}));
        connected = Number("network_connect", {Real(inner), Str("127.0.0.1"), Real(PortOf(server))});
    };
    // Both packets go out in one send, so the second can already be waiting in the client's buffer
    // while the handler for the first polls the server again.
    peer.Send(Framed("first") + Framed("second"));
    ASSERT_TRUE(PumpUntil([&] { return events.size() >= 3; }));
    EXPECT_EQ(connected, 0);
    std::vector<Event> e = Take();
    EXPECT_EQ(e[0].data, "first");
    EXPECT_EQ(e[1].type, 1) << "the inner client's connect, raised inside the outer event";
    EXPECT_EQ(e[2].data, "second") << "the outer read goes on";
    EXPECT_EQ(e[2].id, client);
    EXPECT_EQ(Network_Slot(server)->server->m_clientCount, 2);
}

// Descriptors of 1,024 and above are waited on like any other.
TEST_F(Servers, SocketsWithDescriptorsBeyond1023AreServed) {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit wider = saved;
    // Raises the soft limit as far as the hard limit allows, up to 4,096. An unprivileged process
    // may not go above the hard limit.
    wider.rlim_cur = std::min<rlim_t>(saved.rlim_max, 4096);
    if (wider.rlim_cur < 1200 || setrlimit(RLIMIT_NOFILE, &wider) != 0) GTEST_SKIP() << "too few descriptors allowed";
    std::vector<int> filler;
    // open returns the lowest free descriptor. Filling the low numbers up to 1,100 pushes the
    // sockets made afterwards past 1,023, the highest descriptor an fd_set usually holds.
    for (int fd = open("/dev/null", O_RDONLY); fd >= 0 && fd < 1100; fd = open("/dev/null", O_RDONLY)) filler.push_back(fd);
    const int server = Server(0, 4);
    ASSERT_GE(SocketOf(server)->m_handle, 1024);
    Peer peer;
    const int client = HandshakenClient(server, &peer);
    EXPECT_GE(SocketOf(client)->m_handle, 1024);
    peer.Send(Framed("high"));
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(Take()[0].data, "high");
    // The sockets and the fillers are closed before the saved limit returns. The limit belongs to
    // the whole process, so later tests would otherwise run under the wider one.
    Network_DestroyAllSockets();
    for (int fd : filler) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

// A server of 1,014 clients takes 1,014 clients, each through the handshake,
// and refuses the next.
TEST_F(Servers, AServerOf1014ClientsTakesThemAll) {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit wider = saved;
    wider.rlim_cur = std::min<rlim_t>(saved.rlim_max, 4096);
    // Both ends of a connection live in this process, so 1,014 clients cost 2,028 descriptors, and
    // the server, the refused client and whatever was already open come on top.
    if (wider.rlim_cur < 2200 || setrlimit(RLIMIT_NOFILE, &wider) != 0) GTEST_SKIP() << "too few descriptors allowed";
    const int server = Server(0, kServerMaxClients);
    ASSERT_GE(server, 0);
    {
        std::vector<Peer> peers(kServerMaxClients);
        for (Peer& p : peers) {
            p = Peer::Tcp(PortOf(server));
            const int before = Network_Slot(server)->server->m_clientCount;
            // The count rises at accept, before this client has answered, so a place is taken by a
            // connection and not by a login. Waiting for it also keeps the connections from piling
            // up in the listen queue.
            ASSERT_TRUE(PumpUntil([&] { return Network_Slot(server)->server->m_clientCount > before; }));
            ASSERT_EQ(p.Receive(kGreetingSize), Greeting());
            p.Send(Answer());
        }
        // The answers are handled while later clients are pumped, so the connect events are
        // collected here in one go.
        ASSERT_TRUE(PumpUntilEvents(size_t(kServerMaxClients)));
        for (Peer& p : peers) EXPECT_EQ(p.Receive(kConfirmationSize), Confirmation());
        // One entry for the server and 1,014 for its clients give 1,015.
        EXPECT_EQ(Network_SlotsInUse(), 1 + kServerMaxClients);
        Peer over = Peer::Tcp(PortOf(server));
        EXPECT_TRUE(PumpUntil([&] { return Count("Client Refused: 127.0.0.1\n") == 1; }));
        EXPECT_EQ(over.Receive(16), "QB:BYE");
    }
    Network_DestroyAllSockets();
    setrlimit(RLIMIT_NOFILE, &saved);
}

// A client that resets its connection before the greeting goes out is
// dropped: it would otherwise hold its place and its entry for good.
TEST_F(Servers, AClientTheGreetingCannotReachIsDropped) {
    const int server = Server(0, 1);
    // The limit is 1, so a place that was not given back in one round would get the peer of the
    // next round refused.
    for (int round = 0; round < 3; ++round) {
        Peer gone = Peer::Tcp(PortOf(server));
        // The reset comes before any poll, so the server meets a connection that is already dead
        // when it accepts it.
        gone.Reset();
        // The failure may show when the greeting is sent or as a disconnect afterwards, and either
        // message will do. The log adds up over the rounds: round 2 needs at least three messages.
        ASSERT_TRUE(PumpUntil([&] { return Count("send error") + Count("Disconnected") > round; }));
        EXPECT_FALSE(Accepted(server));
    }
    Peer peer;
    EXPECT_GE(HandshakenClient(server, &peer), 0) << "the limit of one is free";
}

}  // namespace
}  // namespace nettest
