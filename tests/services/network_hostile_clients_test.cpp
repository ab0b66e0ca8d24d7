// A server's clients that do not behave: some take the greeting and never
// answer, some send far more than the answer before their login, some send
// packets that together would hold more than a server may buffer.
#include <cerrno>

#include "services/network_fixture.h"

namespace nettest {
namespace {

class HostileClients : public Network {
protected:
    zzServer* ServerOf(int id) { return Network_Slot(id)->server; }

    // A client that takes the greeting and says nothing more.
    Peer Silent(int server) {
        const int before = ServerOf(server)->m_clientCount;
        Peer p = Peer::Tcp(PortOf(server));
        EXPECT_TRUE(PumpUntil([&] { return ServerOf(server)->m_clientCount > before; }));
        EXPECT_EQ(p.Receive(kGreetingSize), Greeting());
        return p;
    }

    // n bytes from the peer, with the runner polled while they come.
    std::string Read(const Peer& p, size_t n) {
        std::string out;
        PumpUntil([&] {
            char buf[256];
            const ssize_t r = recv(p.fd(), buf, std::min(sizeof buf, n - out.size()), MSG_DONTWAIT);
            if (r > 0) out.append(buf, size_t(r));
            return out.size() >= n || r == 0 || (r < 0 && errno != EAGAIN);
        });
        return out;
    }

    // A client that answers the greeting at once: its id once connected, -1
    // when it was not let in.
    int AnswersAtOnce(int server, Peer* p) {
        *p = Peer::Tcp(PortOf(server));
        if (Read(*p, kGreetingSize) != Greeting()) return -1;
        p->Send(Answer());
        if (!PumpUntil([&] { return !events.empty(); })) return -1;
        EXPECT_EQ(p->Receive(kConfirmationSize), Confirmation());
        std::vector<Event> e = Take();
        return e[0].type == 1 ? e[0].socket : -1;
    }

    // Sends while the runner reads, until all went or the runner closed.
    void Feed(const Peer& p, const std::string& bytes) {
        size_t at = 0;
        PumpUntil([&] {
            const ssize_t r = send(p.fd(), bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (r > 0) at += size_t(r);
            return at == bytes.size() || (r < 0 && errno != EAGAIN);
        });
    }

    // What the receive buffers of the server's clients hold together.
    int64_t Buffered(int server) {
        const zzServer* s = ServerOf(server);
        int64_t total = 0;
        for (const zzSocket* c : s->m_clients->slots) total += c && c != s->m_main ? int64_t(c->m_receive.size()) : 0;
        return total;
    }

    int64_t TimeOut() const { return int64_t(Network_Settings().loginTimeoutMs) * 1000; }
};

TEST_F(HostileClients, AClientSilentPastTheLoginTimeOutIsDroppedWithoutAnEvent) {
    const int server = Server(0, 4);
    const int64_t accepted = s_now;
    Peer silent = Silent(server);
    s_now = accepted + TimeOut();
    Network_Update();
    EXPECT_TRUE(Accepted(server)) << "not at exactly the time-out";
    s_now += 1;
    Network_Update();
    EXPECT_FALSE(Accepted(server));
    EXPECT_TRUE(silent.Ended());
    EXPECT_TRUE(Take().empty()) << "it never connected";
    EXPECT_EQ(Network_SlotsInUse(), 1) << "its entry is free again";
    EXPECT_EQ(Count("Client(" + std::to_string(server + 1) + ") login timed out: 127.0.0.1\n"), 1);

    // One that answers stays however long it then says nothing.
    Peer peer;
    const int client = AnswersAtOnce(server, &peer);
    ASSERT_GE(client, 0);
    s_now += 10 * TimeOut();
    Network_Update();
    EXPECT_NE(Network_SocketOf(client), nullptr);
    EXPECT_TRUE(Accepted(server));
}

// Places taken by silent clients, and entries of the script socket table
// taken by another server's silent clients, give way to a client that
// answers at once: the one that has waited longest goes.
TEST_F(HostileClients, WhenPlacesOrEntriesRunOutTheClientWaitingLongestMakesRoom) {
    {
        SCOPED_TRACE("the server's places");
        const int server = Server(0, 2);
        Peer first = Silent(server);
        s_now += 1000;
        Peer second = Silent(server);
        s_now += 1000;
        Peer peer;
        EXPECT_GE(AnswersAtOnce(server, &peer), 0);
        EXPECT_TRUE(first.Ended());
        EXPECT_EQ(ServerOf(server)->m_clientCount, 2);
        EXPECT_EQ(Count("Client(" + std::to_string(server + 1) + ") dropped awaiting login, to let a new client in: "
                        "127.0.0.1\n"),
                  1);
        EXPECT_EQ(Count("Client Refused"), 0);
    }
    Network_DestroyAllSockets();
    {
        SCOPED_TRACE("the table's entries");
        const int flooded = Server(0, 8);
        const int other = Server(0, 8);
        Peer first = Silent(flooded);
        s_now += 1000;
        Peer second = Silent(flooded);
        while (Network_SlotsInUse() < kNetworkSlotCount) ASSERT_GE(Number("network_create_socket", {Real(0)}), 0);
        Peer peer;
        EXPECT_GE(AnswersAtOnce(other, &peer), 0);
        EXPECT_TRUE(first.Ended());
        EXPECT_EQ(ServerOf(flooded)->m_clientCount, 1);
        EXPECT_EQ(ServerOf(other)->m_clientCount, 1);
    }
}

// Before its login a client may send the answer (behind a frame header at
// most); anything more fails the login, and nothing more is ever held.
TEST_F(HostileClients, BeforeItsLoginAClientIsReadNoFurtherThanTheAnswer) {
    const int server = Server(0, 4);
    const std::string plenty(65536, 'x');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a frame header claiming 16 MiB", Header(kPacketMagic, 12, 16 * 1024 * 1024 - 12) + plenty},
        {"a debugger head claiming 16 MiB", Header(kDebugPacketMagic, 44, 16 * 1024 * 1024) + plenty},
        {"raw bytes", plenty},
        {"the answer and more", Answer() + Framed("too soon")},
    };
    // The most a client awaiting its login has held, watched as it is read.
    static int64_t s_mostBeforeLogin;
    Network_Settings().readObserver = [](const zzSocket* s, int64_t held) {
        if (s->m_state == kSocketLoginAwaited) s_mostBeforeLogin = std::max(s_mostBeforeLogin, held);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer = Silent(server);
        s_mostBeforeLogin = 0;
        peer.Send(c.bytes);
        int64_t most = 0;
        EXPECT_TRUE(PumpUntil([&] {
            most = std::max(most, Buffered(server));
            return !Accepted(server);
        }));
        EXPECT_LE(most, kClientReceiveSize) << "nothing grew";
        EXPECT_GT(s_mostBeforeLogin, 0) << "it was read";
        EXPECT_LE(s_mostBeforeLogin, kPacketHeaderSize + kAnswerSize) << "no further than the answer";
        EXPECT_TRUE(peer.Ended());
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(Network_SlotsInUse(), 1);
    }
    EXPECT_EQ(Count("ERROR: login failed\n"), int(std::size(cases)));
    Peer peer;
    EXPECT_GE(AnswersAtOnce(server, &peer), 0) << "the answer alone still logs in";
}

// The clients of one server share one bound on what they buffer: the one
// whose packet would pass it goes, the others are read on.
TEST_F(HostileClients, TheClientsOfAServerShareABoundOnWhatTheyBuffer) {
    Network_Settings().serverBufferCap = 1024 * 1024;
    const int server = Server(0, 4);
    Peer a, b, c;
    const int idA = AnswersAtOnce(server, &a);
    const int idB = AnswersAtOnce(server, &b);
    const int idC = AnswersAtOnce(server, &c);
    ASSERT_GE(idC, 0);
    const std::string payload(700000, 'p');
    const std::string packet = Framed(payload);
    Feed(a, packet.substr(0, 600000));
    Feed(b, packet.substr(0, 600000));
    ASSERT_TRUE(PumpUntilEvents(1));
    std::vector<Event> e = Take();
    EXPECT_EQ(e[0].type, 2) << "the second is dropped";
    EXPECT_EQ(e[0].socket, idB);
    EXPECT_TRUE(b.Ended());
    EXPECT_EQ(Count("Error: packet of 700012 bytes from 127.0.0.1 refused, connection closed\n"), 1);
    EXPECT_LE(Buffered(server), Network_Settings().serverBufferCap);

    Feed(a, packet.substr(600000));
    c.Send(Framed("still here"));
    ASSERT_TRUE(PumpUntilEvents(2));
    e = Take();
    EXPECT_EQ(e[0].id, idA);
    EXPECT_EQ(e[0].data, payload);
    EXPECT_EQ(e[1].id, idC);
    EXPECT_EQ(e[1].data, "still here");
    EXPECT_EQ(Buffered(server), 2 * kClientReceiveSize) << "what grew for the packet is given back";
}

}  // namespace
}  // namespace nettest
