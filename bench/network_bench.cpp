// 100,000 framed packets of 64 bytes sent by a client over loopback TCP to a
// server of the runner (after the handshake), delivered as other event 68
// to an instance of a loaded room whose event reads async_load's "size" and
// every byte of the event's buffer. Timed end to end, from the client's
// first send to the 100,000th event, with the frame loop running: once with
// frames back to back, once paced at 60 frames a second as a game runs.
// The goal: all of them delivered within one second.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/object/object.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"
#include "runner/services/platform_services.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

constexpr int kPackets = 100000;
constexpr int kPayload = 64;

int64_t g_events = 0;
uint64_t g_checksum = 0;

// Looks up a number in a map by name. A missing map or key gives -1, and the temporary key is
// released before the value is read from the map's own element.
double MapNumber(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Get(map);
    RValue k{};
    RValue_InitString(&k, key);
    const MapElement* e = m ? m->Find(&k) : nullptr;
    RValue_Free(&k);
    return e ? e->value.val : -1;
}

// The instance's networking event: what a script does with a packet.
void OnNetwork(CInstance*, CInstance*) {
    // Events of another type are left out of g_events, so the total compared with kPackets holds
    // only those of type 3.
    if (MapNumber(g_AsyncLoad, "type") != 3) return;
    const int size = int(MapNumber(g_AsyncLoad, "size"));
    IBuffer* b = Buffer_Get(int32_t(MapNumber(g_AsyncLoad, "buffer")));
    if (!b) return;
    for (int i = 0; i < size; ++i) g_checksum += b->m_pData[i];
    ++g_events;
}

// Builds a one-object, one-room game in memory, loads it and starts its room. The caller owns
// entries and must keep the vector alive and unchanged while the game is loaded, since its storage
// is registered by pointer. False means the load failed and no room was started.
bool StartRoom(std::vector<CompiledEntry>& entries) {
    Runner_InstallHooks();
    qbw::GameData g;
    const int o = g.AddObject("obj_listener");
    g.AddEvent(o, EVENT_OTHER, kNetworkEvent, qbw::ObjectEntryName("obj_listener", "7", kNetworkEvent));
    const int r = g.AddRoom("room_net");
    g.AddInstance(r, o, 0, 0);
    entries.clear();
    for (const std::string& name : g.codeNames) entries.push_back({name.c_str(), OnNetwork, nullptr});
    Code_SetCompiledEntries(entries.data(), int(entries.size()));
    // Static, so the bytes outlive this call; a later call replaces them.
    static std::vector<uint8_t> data;
    data = qbw::WriteGameData(g);
    DataFileError error;
    if (!DataFile_LoadFromMemory(data.data(), data.size(), &error)) return false;
    g_Launch.manualVSync = true;
    g_Run.running = 1;
    StartFirstRoom();
    return true;
}

// Four bytes, lowest first, whatever the machine's byte order: Word(12) gives 0C 00 00 00.
std::string Word(uint32_t w) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(w >> (8 * i));
    return s;
}

// The client: connects, answers the greeting, waits for the go, then sends
// the whole stream as fast as the socket takes it.
void Client(int port, const std::string* stream, std::atomic<int>* stage) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Turns off the delay that gathers small writes, so the short handshake answer leaves at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // Any value but 0 ends the frame loop's wait for the handshake, so a failed connect cannot
        // leave it waiting for ever.
        stage->store(-1);
        close(fd);
        return;
    }
    char greeting[kGreetingSize + kConfirmationSize];
    size_t got = 0;
    // TCP may hand over the greeting in pieces, so this reads on until it is whole; 0 or less
    // means the connection closed or failed.
    while (got < size_t(kGreetingSize)) {
        const ssize_t r = recv(fd, greeting + got, size_t(kGreetingSize) - got, 0);
        if (r <= 0) break;
        got += size_t(r);
    }
    const std::string answer = Word(kCheckWordA) + Word(kCheckWordB) + Word(16) + Word(0);
    // With MSG_NOSIGNAL a connection closed by the other side gives an error return instead of a
    // signal that would end the process.
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    recv(fd, greeting, kConfirmationSize, MSG_WAITALL);
    stage->store(1);
    while (stage->load() == 1) std::this_thread::yield();
    // A send may take only part of what is left, so the next one starts where it stopped, even in
    // the middle of a packet.
    for (size_t sent = 0; sent < stream->size();) {
        const ssize_t r = send(fd, stream->data() + sent, stream->size() - sent, MSG_NOSIGNAL);
        if (r <= 0) break;
        sent += size_t(r);
    }
    while (stage->load() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached only after stage has left 2, when the clock has stopped, so the disconnect is not
    // part of the measured time.
    close(fd);
}

void BM_FramedPacketsToEvents(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    Console_SetHeadless(true);
    std::vector<CompiledEntry> entries;
    if (!StartRoom(entries)) {
        state.SkipWithError("the data file did not load");
        return;
    }
    Network_Settings().bindAddress = 0x7F000001u;
    Network_RegisterFunctions();
    std::string stream;
    // Each packet takes 12 + 64 = 76 bytes, 7,600,000 in all, reserved at once so that the string
    // does not regrow.
    stream.reserve(size_t(kPackets) * (kPayload + 12));
    for (int p = 0; p < kPackets; ++p) {
        // The header is three words, 12 bytes, which is also the value of its second word; the
        // third is the payload's length.
        stream += Word(kPacketMagic) + Word(12) + Word(kPayload);
        // Neighbouring packets differ: packet 250 starts with 250 and wraps to 0 at its seventh
        // byte.
        for (int i = 0; i < kPayload; ++i) stream += char((p + i) & 0xFF);
    }
    double worst = 0;
    for (auto _ : state) {
        zzServer* server = new zzServer(false);
        const int id = Network_AllocSlot();
        Network_Slot(id)->server = server;
        if (server->Start(kSocketTcp, 0, 4, false, 0x7F000001u) != 0) {
            state.SkipWithError("the server did not start");
            break;
        }
        server->SetId(id);
        // The handoff between the two threads: 0 while connecting, 1 once the client has finished
        // the handshake, 2 to send, 3 to close, -1 when connecting failed. The client sets 1 and
        // -1, this thread 2 and 3.
        std::atomic<int> stage{0};
        // The port is read from the running server, so Start must come first. The stream and stage
        // are shared by pointer and outlive the thread, which is joined below.
        std::thread client(Client, server->m_main->m_port, &stream, &stage);
        while (stage.load() == 0) Run_Frame();
        // Cleared after the handshake and before the go, so nothing from an earlier iteration
        // counts.
        g_events = 0;
        g_checksum = 0;
        // Taken before the go is given, so the client's first send cannot come before the start of
        // the clock.
        const auto start = std::chrono::steady_clock::now();
        stage.store(2);
        auto next = start;
        // The 30 second limit ends a run in which packets went missing; the count is looked at
        // between frames, not within one.
        while (g_events < kPackets && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            Run_Frame();
            if (paced) {
                // The deadline moves on from the previous deadline, not from now, so a late frame
                // is made up for: after a 40 ms first frame the deadlines at 16.667 and 33.334 ms
                // have passed and neither sleep waits. The sleep after the last frame is part of
                // the measured time.
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        // Must come before the join, as the client holds its socket open for as long as stage is
        // 2.
        stage.store(3);
        client.join();
        if (g_events != kPackets) state.SkipWithError("not every packet arrived");
        Network_DestroySlot(id);
        // Empties the remaining slots too, so the next iteration starts with a clear table.
        for (int k = 0; k < kNetworkSlotCount; ++k) Network_DestroySlot(k);
    }
    state.counters["worst_s"] = worst;
    // The rate uses the manual times: five iterations of 0.5 s each give 500,000 / 2.5 = 200,000 a
    // second.
    state.counters["packets_per_s"] = benchmark::Counter(double(kPackets) * double(state.iterations()), benchmark::Counter::kIsRate);
    Network_DestroyAllSockets();
    Run_GameEnd();
    qbw::UnloadGame();
}
// Manual time keeps server start, handshake and teardown out of the result. The iteration count is
// fixed because one pass already carries the whole stream.
BENCHMARK(BM_FramedPacketsToEvents)->Arg(0)->Arg(1)->ArgName("paced60")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
