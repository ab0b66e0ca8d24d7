// Debugger clients that do not behave: one asks for a reply past the bound,
// one stops reading, one reads a little every few seconds, one lets its
// replies pile up, and silent ones hold the server's places. Replies go out
// as the client reads them, from the tick, the wait loop and the keep-alive
// thread, while the game runs on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "debugger/debugger_fixture.h"
#include "runner/core/clock.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/vm/interpreter.h"
#include "support/test_support.h"

namespace dbgtest {
namespace {

// A clock the test moves by hand (the keep-alive thread reads it too).
std::atomic<int64_t> g_now{1'000'000};

// Until the step says done (the deadline only guards against a hang).
template <typename Step>
bool Until(Step step) {
    const auto deadline = nettest::Deadline();
    while (nettest::Before(deadline)) {
        if (step()) return true;
        usleep(500);
    }
    return false;
}

class SlowClients : public Debugger {
protected:
    void SetUp() override {
        Debugger::SetUp();
        Timing_SetClock([] { return g_now.load(); });
        data = Buffer_Create(kPage * 64, BUFFER_FIXED, 1);
        IBuffer* b = Buffer_Get(data);
        for (int32_t i = 0; i < b->m_size; ++i) b->m_pData[i] = uint8_t(i * 13 + i / kPage);
    }
    void TearDown() override {
        Buffer_Delete(data);
        Debug_Settings() = DebugSettings();
        Network_Settings() = NetworkSettings();
        Timing_SetClock(nullptr);
        Debugger::TearDown();
    }

    static constexpr int32_t kPage = 1024;
    // Pages of a reply longer than the small sockets hold.
    static constexpr int kBig = 200;
    // A read of n pages of the test's buffer: a reply of about n KiB.
    std::string Pages(int n) const {
        Fields f;
        f.S32(n);
        for (int k = 0; k < n; ++k) f.S32(data).U32(uint32_t(k % 64));
        return Packet(16, f);
    }
    static size_t PagesReplySize(int n) { return 16 + size_t(n) * (28 + kPage); }

    // Logs in with small socket buffers on both sides, so that a reply of a
    // few hundred KiB is more than the sockets hold.
    void LoginSmall(Peer* peer) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const int size = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        const sockaddr_in a = Peer::Loopback(Debug_Port());
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        *peer = Peer(fd);
        ASSERT_EQ(Pump(*peer, kGreetingSize), nettest::Greeting());
        peer->Send(nettest::Answer());
        ASSERT_EQ(Pump(*peer, kConfirmationSize), nettest::Confirmation());
        ASSERT_TRUE(Debug_IsConnected());
        zzSocket* runnerSide = RunnerSide(*peer);
        ASSERT_NE(runnerSide, nullptr);
        setsockopt(int(runnerSide->m_handle), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    void LoginSmall() { LoginSmall(&client); }
    // The runner's side of a logged-in client.
    static zzSocket* RunnerSide(const Peer& peer) {
        sockaddr_in mine{}, theirs{};
        socklen_t n = sizeof mine;
        getsockname(peer.fd(), reinterpret_cast<sockaddr*>(&mine), &n);
        for (zzSocket* s : Debug_Link().server->m_clients->slots) {
            if (!s || s == Debug_Link().server->m_main || s->m_state != kSocketConnected) continue;
            n = sizeof theirs;
            getpeername(int(s->m_handle), reinterpret_cast<sockaddr*>(&theirs), &n);
            if (theirs.sin_port == mine.sin_port) return s;
        }
        return nullptr;
    }
    // Polls until the reply has begun to arrive (without taking any of it).
    bool ReplyBegun(const Peer& peer) {
        return Until([&] {
            Poll();
            char head[12];
            return recv(peer.fd(), head, sizeof head, MSG_PEEK | MSG_DONTWAIT) == ssize_t(sizeof head);
        });
    }
    bool ReplyBegun() { return ReplyBegun(client); }
    // Everything the client has until the runner ends it (polled meanwhile).
    std::string ReadToEnd() {
        std::string out;
        const auto deadline = nettest::Deadline();
        while (nettest::Before(deadline)) {
            Poll();
            char buf[65536];
            const ssize_t r = recv(client.fd(), buf, sizeof buf, MSG_DONTWAIT);
            if (r == 0) break;
            if (r > 0) out.append(buf, size_t(r));
        }
        return out;
    }
    // Whether the reply to Pages(n) came whole and right.
    void ExpectPages(const std::string& reply, int n) {
        ASSERT_EQ(reply.size(), PagesReplySize(n));
        Reply r(reply);
        EXPECT_TRUE(r.Whole());
        EXPECT_EQ(r.U32(), uint32_t(n));
        for (int k = 0; k < n; ++k) {
            for (int f = 0; f < 7; ++f) r.U32();
            const std::string page = reply.substr(16 + size_t(k) * (28 + kPage) + 28, kPage);
            EXPECT_EQ(page, std::string(reinterpret_cast<const char*>(Buffer_Get(data)->m_pData) + (k % 64) * kPage,
                                        kPage))
                << k;
            for (int w = 0; w < kPage / 4; ++w) r.U32();
            ASSERT_EQ(r.Left(), int32_t(PagesReplySize(n) - 16 - size_t(k + 1) * (28 + kPage)));
        }
    }
    int Count(const std::string& line) const {
        const std::string log = DebugLog();
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
    int64_t Window() const { return int64_t(Debug_Settings().readWindowMs) * 1000; }

    int32_t data = -1;
};

// A reply that would pass the bound is not sent: the client is ended with
// the disconnect handling (the pause lifted, the breakpoints gone).
TEST_F(SlowClients, AReplyThatWouldPassTheBoundEndsTheClient) {
    CCode* code = Bytecode("push.d 1\npush.d 2\nadd.d.d\nret.d");
    Login();
    const std::string request = Pages(8);
    const size_t length = AskRaw(request).Whole() ? PagesReplySize(8) : 0;
    ASSERT_GT(length, 0u);
    Debug_Settings().replyCap = int64_t(length);
    EXPECT_TRUE(AskRaw(request).Whole()) << "a reply of the bound's length goes";
    Tell(9, Fields().U32(1).U64(Debug_CodeHandle(code) + 12).U32(1));
    Tell(3);
    ASSERT_TRUE(Debug_Paused());

    Debug_Settings().replyCap = int64_t(length) - 1;
    client.Send(request);
    EXPECT_EQ(ReadToEnd(), "") << "no reply, then the end";
    EXPECT_EQ(Count("Debugger reply would pass " + std::to_string(length - 1) + " bytes; connection closed\n"), 1);
    EXPECT_EQ(Count("Client(-1) Disconnected: 127.0.0.1\n"), 1);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(Debug_Paused());
    EXPECT_EQ(VM_BreakpointCount(), 0);
    Login();
    EXPECT_TRUE(Ask(1, Fields().U32(7).S32(0)).Whole()) << "a new debugger is answered";
}

// A client that stops reading holds up nothing: its reply waits, the game
// runs on, and after a window in which it read too little it is ended.
TEST_F(SlowClients, AClientThatStopsReadingIsEndedAfterAWindow) {
    LoginSmall();
    client.Send(Pages(kBig));
    ASSERT_TRUE(ReplyBegun());
    const int64_t begun = g_now;
    g_now = begun + Window();
    Poll();
    Debug_Tick();
    EXPECT_TRUE(Debug_IsConnected()) << "not at exactly the window";
    g_now += 1;
    Poll();
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_EQ(Count(" bytes in 10000 ms; connection closed\n"), 1);
    const std::string got = ReadToEnd();
    EXPECT_LT(got.size(), PagesReplySize(kBig)) << "a part, then the end";
    EXPECT_EQ(got.substr(0, 4), nettest::Word(kDebugMagic));
}

// Reading a little every few seconds does not keep a client: over a window
// it must read the minimum (or all that waited).
TEST_F(SlowClients, AClientThatReadsALittleEveryFewSecondsIsEndedAfterAWindow) {
    LoginSmall();
    client.Send(Pages(kBig));
    ASSERT_TRUE(ReplyBegun());
    std::string got;
    for (int step = 1; step <= 4; ++step) {
        char buf[1024];
        const ssize_t r = recv(client.fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) got.append(buf, size_t(r));
        g_now += 3'000'000;
        Poll();
        EXPECT_EQ(Debug_IsConnected(), step < 4) << "at " << 3 * step << " s";
    }
    EXPECT_EQ(Count(" bytes in 10000 ms; connection closed\n"), 1);
    got += ReadToEnd();
    EXPECT_LT(got.size(), PagesReplySize(kBig));
}

// Replies left unread pile up to the bound, no further: a client's own, and
// those of all the clients together.
TEST_F(SlowClients, RepliesLeftUnreadPastTheBoundEndTheClient) {
    Debug_Settings().replyCap = int64_t(PagesReplySize(kBig)) * 3 / 2;
    const std::string line =
        "Debugger replies waiting would pass " + std::to_string(Debug_Settings().replyCap) + " bytes; connection closed\n";
    {
        SCOPED_TRACE("one client's replies");
        LoginSmall();
        client.Send(Pages(kBig) + Pages(kBig));
        EXPECT_TRUE(Until([&] {
            Poll();
            return !Debug_IsConnected();
        }));
        EXPECT_EQ(Count(line), 1);
        EXPECT_LT(ReadToEnd().size(), PagesReplySize(kBig));
    }
    {
        SCOPED_TRACE("two clients' replies");
        Peer first;
        LoginSmall(&first);
        LoginSmall();
        first.Send(Pages(kBig));
        ASSERT_TRUE(ReplyBegun(first));
        client.Send(Pages(kBig));
        EXPECT_LT(ReadToEnd().size(), PagesReplySize(kBig)) << "the second goes";
        EXPECT_EQ(Count(line), 2);
        ExpectPages(Pump(first, PagesReplySize(kBig)), kBig);
    }
}

// A client that reads gets every reply whole, sent from the tick, from the
// wait loop while the game is paused, and from the keep-alive thread while
// a dialog holds the frame, however long the reply.
TEST_F(SlowClients, AClientThatReadsGetsEveryReplyWholeFromEachPoller) {
    LoginSmall();
    {
        SCOPED_TRACE("the tick");
        client.Send(Pages(kBig));
        ExpectPages(Pump(client, PagesReplySize(kBig), [] { Debug_Tick(); }), kBig);
    }
    {
        SCOPED_TRACE("the keep-alive thread");
        Debug_StartBackgroundPoll();
        client.Send(Pages(kBig));
        ExpectPages(client.Receive(PagesReplySize(kBig)), kBig);
        Debug_StopBackgroundPoll();
    }
    // Without a debugger the wait loop would wait for good.
    ASSERT_TRUE(Debug_IsConnected());
    {
        SCOPED_TRACE("the wait loop");
        std::string reply;
        std::thread debugger = qbtest::StartThread([&] {
            client.Send(Pages(kBig));
            reply = client.Receive(PagesReplySize(kBig));
            client.Send(Packet(4));
        });
        EXPECT_FALSE(Debug_WaitWhilePaused()) << "resumed, not stepped";
        debugger.join();
        ExpectPages(reply, kBig);
    }
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_EQ(Count("connection closed"), 0);
}

// The debugger's server is a server like the others: silent clients give
// way to a debugger that answers at once, and go after the login time-out.
TEST_F(SlowClients, SilentClientsGiveWayToADebuggerThatAnswersAndTimeOut) {
    std::vector<Peer> silent;
    for (int k = 0; k < 8; ++k) {
        silent.push_back(Peer::Tcp(Debug_Port()));
        ASSERT_EQ(Pump(silent.back(), kGreetingSize), nettest::Greeting());
        g_now += 1000;
    }
    ASSERT_NO_FATAL_FAILURE(Login());
    EXPECT_TRUE(silent[0].Ended()) << "the one waiting longest made room";
    EXPECT_EQ(Count("Client(-1) dropped awaiting login, to let a new client in: 127.0.0.1\n"), 1);
    g_now += int64_t(Network_Settings().loginTimeoutMs) * 1000 + 1;
    Poll();
    for (size_t k = 1; k < silent.size(); ++k) EXPECT_TRUE(silent[k].Ended()) << k;
    EXPECT_EQ(Count("Client(-1) login timed out: 127.0.0.1\n"), 7);
    EXPECT_TRUE(Debug_IsConnected()) << "the debugger that answered stays";
    EXPECT_TRUE(Ask(1, Fields().U32(7).S32(0)).Whole());
}

}  // namespace
}  // namespace dbgtest
