// The remote debugger's tests: the two-room test game loaded and running its
// first room, the debugger listening on a loopback port the system picks,
// and a debugger client of the test's own (a plain socket) whose requests
// are answered by polling the debugger's server between reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run/room_run_fixture.h"
#include "runner/core/code.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/object/interpreter_hooks.h"
#include "runner/run/startup.h"
#include "runner/services/debugger_handles.h"
#include "runner/services/debugger_link.h"
#include "runner/services/debugger_wire.h"
#include "runner/services/net_server.h"
#include "services/network_fixture.h"
#include "tools/bytecode_assembler.h"

namespace dbgtest {

using nettest::Peer;
using nettest::Word;
using nettest::WordAt;

// A request's payload, field by field.
class Fields {
public:
    Fields& U32(uint32_t v) {
        m_bytes += Word(v);
        return *this;
    }
    Fields& S32(int32_t v) { return U32(uint32_t(v)); }
    Fields& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    Fields& F64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return U64(bits);
    }
    // The received-string form: u32 length with the zero, the text, the zero.
    Fields& Str(const std::string& text) {
        U32(uint32_t(text.size() + 1));
        m_bytes += text;
        m_bytes += '\0';
        return *this;
    }
    Fields& Raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A whole debugger packet: the 16-byte head, then the payload.
inline std::string Packet(uint32_t command, const Fields& payload = Fields()) {
    return Word(kDebugMagic) + Word(44) + Word(uint32_t(16 + payload.Bytes().size())) + Word(command) +
           payload.Bytes();
}

// A reply's fields after its 12-byte head (copies read on from where they were).
class Reply {
public:
    explicit Reply(std::string bytes)
        : m_bytes(std::make_shared<const std::string>(std::move(bytes))), m_reader(Data(), Size()) {
        for (int i = 0; i < 3; ++i) m_reader.U32();
    }
    uint32_t Command() const { return m_bytes->size() >= 12 ? WordAt(*m_bytes, 8) : 0; }
    uint32_t U32() { return m_reader.U32(); }
    int32_t S32() { return m_reader.S32(); }
    uint64_t U64() { return m_reader.U64(); }
    double F64() { return m_reader.F64(); }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::string Str() { return m_reader.String(); }
    int32_t Left() const { return m_reader.Left(); }
    bool Whole() const { return m_bytes->size() >= 12 && WordAt(*m_bytes, 4) == m_bytes->size(); }

private:
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_bytes->data()); }
    int32_t Size() const { return int32_t(m_bytes->size()); }
    std::shared_ptr<const std::string> m_bytes;
    DebugReader m_reader;
};

class Debugger : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        // What the runner's start installs: watches read and write instances through them.
        Object_InstallInterpreterHooks();
        StartFirstRoom();
        game.Take();
        g_Launch.debuggerPort = 0;
        Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
        ASSERT_TRUE(Run_StartDebugger());
        ASSERT_TRUE(Debug_InUse());
        ASSERT_GT(Debug_Port(), 0);
    }
    void TearDown() override {
        client.Close();
        Debug_Shutdown();
        for (CCode* c : codes) delete c;
        g_Launch.debuggerPort = -1;
        g_Run.debuggerPaused = 0;
        Debug_Settings() = DebugSettings();
        Console_SetDebugOutputFile(nullptr);
    }

    // One poll of the debugger's server (what the tick does, without counting a frame).
    static void Poll() {
        if (!Debug_Link().server) return;
        Debug_SendWaitingReplies(Debug_Link().server);
        Debug_Link().server->Poll();
    }
    // Reads n bytes from the peer, polling the server while none come; fewer
    // when the stream ends or the guard deadline passes.
    static std::string Pump(const Peer& peer, size_t n, void (*step)() = Poll) {
        std::string out;
        const auto deadline = nettest::Deadline();
        while (out.size() < n && nettest::Before(deadline)) {
            step();
            pollfd p{peer.fd(), POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            char buf[65536];
            const ssize_t r = recv(peer.fd(), buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) break;
            out.append(buf, size_t(r));
        }
        return out;
    }
    // Connects and passes the login.
    void Login() {
        client = Peer::Tcp(Debug_Port());
        ASSERT_EQ(Pump(client, kGreetingSize), nettest::Greeting());
        client.Send(nettest::Answer());
        ASSERT_EQ(Pump(client, kConfirmationSize), nettest::Confirmation());
        ASSERT_TRUE(Debug_IsConnected());
    }
    // Sends a request and reads its whole reply.
    Reply Ask(uint32_t command, const Fields& payload = Fields()) { return AskRaw(Packet(command, payload)); }
    Reply AskRaw(const std::string& packet) {
        client.Send(packet);
        std::string head = Pump(client, 12);
        if (head.size() < 12) return Reply(head);
        return Reply(head + Pump(client, WordAt(head, 4) - 12));
    }
    // The same from a thread of its own while the game waits at a break:
    // the paused server answers by itself, so nothing is pumped here.
    Reply AskWhilePaused(uint32_t command, const Fields& payload = Fields()) {
        client.Send(Packet(command, payload));
        const std::string head = client.Receive(12);
        if (head.size() < 12) return Reply(head);
        return Reply(head + client.Receive(WordAt(head, 4) - 12));
    }
    // Sends a request that has no reply and lets the server act on it.
    void Tell(uint32_t command, const Fields& payload = Fields()) { TellRaw(Packet(command, payload)); }
    void TellRaw(const std::string& packet) {
        client.Send(packet);
        // A status request behind it: its reply shows the first was read.
        client.Send(Packet(1, Fields().U32(0xD00D).S32(0)));
        std::string head = Pump(client, 12);
        ASSERT_EQ(head.size(), 12u);
        Pump(client, WordAt(head, 4) - 12);
    }

    // A code object of assembled text with bytecode of its own (index 900 on).
    CCode* Bytecode(const std::string& text) {
        const qbw::AssembledCode a = qbw::Assemble(text);
        EXPECT_TRUE(a.ok) << a.error;
        words.push_back(std::make_unique<std::vector<uint32_t>>(a.words));
        auto* code = new CCode(900 + int32_t(codes.size()), 0);
        auto* buffer = new VMBuffer();
        buffer->m_words = words.back()->data();
        buffer->m_size = int32_t(words.back()->size() * 4);
        code->m_code = buffer;
        code->m_name = "qbl_debugger_test";
        code->m_ownsBuffers = true;
        codes.push_back(code);
        return code;
    }

    std::string DebugLog() const { return qbtest::ReadFile(dir.file("debug.txt")); }

    qbtest::TempDir dir;
    roomtest::FakeTime time;
    roomtest::Game game;
    Peer client;
    std::vector<CCode*> codes;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> words;
};

}  // namespace dbgtest
