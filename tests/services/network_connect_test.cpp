// Connecting: blocking and non-blocking, with and without the handshake,
// under a clock the test moves, so that time-outs need no real waiting.
#include <thread>

#include "services/network_fixture.h"
#include "support/test_support.h"

namespace nettest {
namespace {

// Drives the connect builtins from the caller's side, against a listener that the test opens
// itself. The blocking tests check the returned value; the non-blocking ones get 0 back and read
// the outcome from events gathered while Network_Update runs. Handshakes adds a server played by
// hand: Start() brings the client to the step where it awaits the greeting, Arrive() delivers
// bytes, and Outcome() tells what they led to.
class Connects : public Network {
protected:
    int Socket() { return int(Number("network_create_socket", {Real(0)})); }
    void NonBlocking() { ASSERT_EQ(Number("network_set_config", {Real(1), Real(1)}), 0); }
    // Waits until the connect's outcome is known on the runner's side.
    static void Settled(const zzSocket* s) {
        // poll also returns for an error on the socket, so a refused connect counts as settled
        // too.
        pollfd p{s->m_handle, POLLOUT, 0};
        ASSERT_EQ(poll(&p, 1, 20000), 1);
    }
    // The setting is in milliseconds and s_now in microseconds: 2000 becomes 2,000,000.
    int64_t TimeoutMicros() const { return int64_t(Network_Settings().connectTimeoutMs) * 1000; }
};

TEST_F(Connects, ABlockingConnectSucceedsOrFailsAtOnce) {
    Peer listener = Peer::Listener();
    const int id = Socket();
    // The kernel completes the connection into the listener's backlog, so this returns before
    // Accept() below is called and one thread is enough.
    EXPECT_EQ(Number("network_connect_raw", {Real(id), Str("127.0.0.1"), Real(listener.Port())}), 0);
    EXPECT_EQ(SocketOf(id)->m_address, std::string("127.0.0.1"));
    Peer accepted = listener.Accept();
    EXPECT_GE(accepted.fd(), 0);
    // Refused: reported as the failure it is.
    const int other = Socket();
    EXPECT_EQ(Number("network_connect_raw", {Real(other), Str("127.0.0.1"), Real(Peer::FreePort())}), -1);
    EXPECT_EQ(SocketOf(other)->m_handle, kNetInvalid);
    EXPECT_TRUE(Take().empty()) << "a blocking connect raises no event";
}

TEST_F(Connects, ANonBlockingConnectEndsInAnEvent) {
    NonBlocking();
    Peer listener = Peer::Listener();
    const int id = Socket();
    EXPECT_EQ(Number("network_connect_raw", {Real(id), Str("localhost"), Real(listener.Port())}), 0);
    ASSERT_TRUE(PumpUntilEvents(1));
    std::vector<Event> e = Take();
    EXPECT_EQ(e[0].type, 4);
    EXPECT_EQ(e[0].id, id);
    EXPECT_EQ(e[0].socket, id);
    EXPECT_EQ(e[0].succeeded, 1);
    EXPECT_EQ(e[0].ip, "127.0.0.1");
    EXPECT_EQ(e[0].port, listener.Port());
    Peer accepted = listener.Accept();
    accepted.Send(Framed("now read"));
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(Take()[0].data, "now read");
}

TEST_F(Connects, ARefusedNonBlockingConnectIsReportedAfterTheTimeOut) {
    NonBlocking();
    ASSERT_EQ(Number("network_set_config", {Real(0), Real(2000)}), 0);
    const int id = Socket();
    EXPECT_EQ(Number("network_connect_raw", {Real(id), Str("127.0.0.1"), Real(Peer::FreePort())}), 0);
    // The refusal is known to the system from here on, so the empty frames that follow show the
    // runner holding the report back, not a refusal still on its way.
    Settled(SocketOf(id));
    const int64_t start = s_now;
    for (int frame = 0; frame < 3; ++frame) Network_Update();
    s_now = start + TimeoutMicros();
    Network_Update();
    EXPECT_TRUE(events.empty()) << "not at exactly the time-out";
    // One microsecond past the limit is the first moment that counts as late.
    s_now += 1;
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, 4);
    EXPECT_EQ(e[0].succeeded, 0);
    EXPECT_EQ(SocketOf(id)->m_handle, kNetInvalid);
    Network_Update();
    EXPECT_TRUE(events.empty()) << "once";
}

// A server of the test's own, speaking the handshake step by step.
class Handshakes : public Connects {
protected:
    // Assigning a new listener and peer closes those of the case before; start is taken anew
    // because earlier cases may have moved the clock.
    void Start() {
        NonBlocking();
        listener = Peer::Listener();
        id = Socket();
        ASSERT_EQ(Number("network_connect", {Real(id), Str("127.0.0.1"), Real(listener.Port())}), 0);
        peer = listener.Accept();
        // The connect completes; the handshake's first step takes its time.
        ASSERT_TRUE(PumpUntil([&] { return SocketOf(id)->m_handshaking && SocketOf(id)->m_handshakeStep == 1; }));
        start = s_now;
    }
    void Arrive(const std::string& bytes) {
        // Counting what already waits lets this be used on top of unread bytes. Waiting for the
        // full sum means that the next Network_Update finds the whole message, not a part of it.
        const int64_t before = Net_Available(SocketOf(id)->m_handle);
        peer.Send(bytes);
        ASSERT_TRUE(Arrived(SocketOf(id), before + int64_t(bytes.size())));
    }
    // The one connect-result event so far: succeeded, or -1 when none.
    int Outcome() {
        std::vector<Event> e = Take();
        EXPECT_LE(e.size(), 1u);
        return e.empty() ? -1 : e[0].succeeded;
    }
    Peer listener, peer;
    int id = -1;
    int64_t start = 0;
};

TEST_F(Handshakes, TheStepwiseHandshakeConnects) {
    Start();
    Arrive(Greeting());
    Network_Update();
    EXPECT_EQ(peer.Receive(kAnswerSize).substr(0, 12), Answer().substr(0, 12));
    EXPECT_EQ(Outcome(), -1);
    Arrive(Confirmation());
    Network_Update();
    EXPECT_EQ(Outcome(), 1);
    EXPECT_EQ(Count("handshake start"), 1);
    EXPECT_EQ(Count("handshake wait1 read 18\n"), 1);
    EXPECT_EQ(Count("Socket Connected.\n"), 1);
    Arrive(Framed("connected"));
    Network_Update();
    EXPECT_EQ(Take()[0].data, "connected");
}

TEST_F(Handshakes, AGreetingOfTheWrongLengthOrTextFails) {
    // The second text has 17 characters, and the length of 18 takes in the closing null, so it
    // differs from the greeting in content and not in size. Too short a greeting could still be
    // completed, so those cases end by the time-out.
    struct Case {
        const char* what;
        std::string bytes;
        bool waitsForTheTimeOut;
    } cases[] = {
        {"19 bytes", Greeting() + "x", false},
        {"another text", std::string("Quorrabel-Net-9.9", 18), false},
        {"17 bytes", Greeting().substr(0, 17), true},
        {"nothing", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        if (!c.bytes.empty()) Arrive(c.bytes);
        Network_Update();
        if (c.waitsForTheTimeOut) {
            EXPECT_EQ(Outcome(), -1) << "waits while the time lasts";
            s_now = start + TimeoutMicros() + 1;
            Network_Update();
        }
        EXPECT_EQ(Outcome(), 0);
        EXPECT_EQ(SocketOf(id)->m_handle, kNetInvalid);
        Number("network_destroy", {Real(id)});
    }
    EXPECT_EQ(Count("handshake wait1 time_expired"), 1) << "for the one that saw nothing";
}

TEST_F(Handshakes, AConfirmationThatCanNeverBeRightFails) {
    // The wrong words fill all 12 bytes, with kCheckWordC where kCheckWordD belongs, and can be
    // judged at once. Five bytes could still grow into the confirmation, so the client waits.
    struct Case {
        const char* what;
        std::string bytes;
        bool waitsForTheTimeOut;
    } cases[] = {
        {"wrong words", Word(kCheckWordC) + Word(kCheckWordC) + Word(12), false},
        {"5 bytes", Confirmation().substr(0, 5), true},
        {"nothing", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        Arrive(Greeting());
        Network_Update();
        ASSERT_EQ(peer.Receive(kAnswerSize).size(), size_t(kAnswerSize));
        const int64_t answered = s_now;
        if (!c.bytes.empty()) Arrive(c.bytes);
        Network_Update();
        if (c.waitsForTheTimeOut) {
            EXPECT_EQ(Outcome(), -1);
            s_now = answered + TimeoutMicros() + 1;
            Network_Update();
        }
        EXPECT_EQ(Outcome(), 0);
        Number("network_destroy", {Real(id)});
    }
}

// A server that sends data right behind the confirmation (from its connect
// event, say): the client connects and reads it as its first packet.
TEST_F(Handshakes, DataRightBehindTheConfirmationIsTheFirstPacket) {
    Start();
    Arrive(Greeting());
    Network_Update();
    ASSERT_EQ(peer.Receive(kAnswerSize).size(), size_t(kAnswerSize));
    // Sent as one piece of 12 + 12 + 7 = 31 bytes, so the client must take just the 12 of the
    // confirmation and leave the rest to be read as a packet.
    Arrive(Confirmation() + Framed("welcome"));
    Network_Update();
    std::vector<Event> e = Take();
    ASSERT_EQ(e.size(), 2u) << "connected, then read in the same frame";
    EXPECT_EQ(e[0].succeeded, 1);
    EXPECT_EQ(e[1].data, "welcome");
}

// The blocking handshake waits on the runner's clock: a server that never
// greets is given up after 5 s of it.
TEST_F(Connects, TheBlockingHandshakeGivesUpAfterFiveSeconds) {
    // Each reading moves the clock by a quarter of a second, so 20 readings make up the 5 s.
    Timing_SetClock([] { return s_now += 250000; });
    Peer listener = Peer::Listener();
    const int id = Socket();
    EXPECT_EQ(Number("network_connect", {Real(id), Str("127.0.0.1"), Real(listener.Port())}), -1);
    EXPECT_EQ(SocketOf(id)->m_handle, kNetInvalid);
}

TEST_F(Connects, TheBlockingHandshakeWantsExactlyTheGreeting) {
    Peer listener = Peer::Listener();
    for (const std::string& greeting : {Greeting().substr(0, 17), Greeting()}) {
        const bool whole = greeting.size() == size_t(kGreetingSize);
        // The blocking connect holds the test's thread, so the server side needs its own. It
        // captures the loop's variables by reference, which the join at the end of the round keeps
        // valid.
        std::thread server = qbtest::StartThread([&] {
            Peer p = listener.Accept();
            p.Send(greeting);
            // Returning destroys p and closes the connection. The clock stands still in this test,
            // so the short greeting ends by that close and not by a time-out.
            if (!whole) return;
            EXPECT_EQ(p.Receive(12), Answer().substr(0, 12));
            p.Send(Confirmation());
            // Keeps p open until the client is destroyed, which is why network_destroy comes
            // before the join; the other way round this would wait out its 20 s deadline.
            p.Ended();
        });
        const int id = Socket();
        EXPECT_EQ(Number("network_connect", {Real(id), Str("127.0.0.1"), Real(listener.Port())}), whole ? 0 : -1);
        Number("network_destroy", {Real(id)});
        server.join();
    }
    EXPECT_EQ(Count("Socket Connected.\n"), 1);
}

TEST_F(Connects, ConnectsNeedASocketEntryAndArgumentsOfTheirKinds) {
    const int server = Server(0, 2);
    const int id = Socket();
    // Among these, id + 1 has no socket yet, and server is in use but is not a socket that can
    // connect. The last error is cleared before both calls, so the text found comes from the call
    // just made.
    for (double bad : {-1.0, 1024.0, double(id + 1), double(server)}) {
        ErrorReport_SetLastError("");
        EXPECT_EQ(Number("network_connect", {Real(bad), Str("127.0.0.1"), Real(1)}), -1) << bad;
        EXPECT_NE(LastError().find("Illegal socket index"), std::string::npos) << bad;
        ErrorReport_SetLastError("");
        EXPECT_EQ(Number("network_connect_raw", {Real(bad), Str("127.0.0.1"), Real(1)}), -1) << bad;
        EXPECT_NE(LastError().find("Illegal socket index"), std::string::npos) << bad;
    }
    EXPECT_EQ(Number("network_connect", {Real(id), Real(127), Real(1)}), -1);
    EXPECT_NE(LastError().find("Illegal argument type"), std::string::npos);
    EXPECT_EQ(Number("network_connect", {Str("0"), Str("127.0.0.1"), Real(1)}), -1);
}

}  // namespace
}  // namespace nettest
