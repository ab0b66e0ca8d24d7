// Network events reach the instances of a loaded game as other event 68,
// with async_load naming the event's map: data events always, the others
// only to persistent instances while a room change is pending. A frame of
// the game reads its sockets in the begin-step stage.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "run/room_run_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"
#include "runner/services/platform_services.h"

namespace roomtest {
namespace {

// Gives the other event 68 to kPlain and kKeeper alone. The keeper is persistent and the plain
// instance is not, so the pair shows which kinds of instance an event reached.
qbw::GameData WithNetworkEvents() {
    qbw::GameData g = Game::Make();
    for (int object : {kPlain, kKeeper}) {
        g.AddEvent(object, 7, 68, qbw::ObjectEntryName(g.objects[size_t(object)].name, "7", 68));
    }
    return g;
}

class NetworkEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        // Drops what the room start traced, so a test sees only its own events.
        game.Take();
        // The function table is process-wide: it is emptied before the network functions go in,
        // and again in TearDown so they do not stay for later tests.
        Function_Free();
        Network_Settings().bindAddress = 0x7F000001u;
        Network_RegisterFunctions();
    }
    void TearDown() override {
        Network_DestroyAllSockets();
        Network_Settings() = NetworkSettings{};
        Function_Free();
        // -1 means no room change is pending. A value left here would change which instances the
        // next test's events reach.
        g_RoomRequest = -1;
    }
    // Take empties the trace, so each call returns only the events since the previous one. The
    // rfind at position 0 is a prefix test.
    std::vector<std::string> NetworkTrace() {
        std::vector<std::string> out;
        for (const std::string& line : game.Take()) {
            if (line.rfind("7.68", 0) == 0) out.push_back(line);
        }
        return out;
    }
    // Declared before the game, so it is constructed first and destroyed last.
    FakeTime time;
    Game game{WithNetworkEvents()};
};

TEST_F(NetworkEvents, DataReachesEveryInstanceWithAsyncLoadSet) {
    int32_t buffer = -1;
    std::string seen;
    // Only the plain instance is hooked. The map has to be read inside the event, as g_AsyncLoad
    // is back to -1 once the fire call returns.
    game.hooks[{kPlain, 7, 68}] = [&](CInstance*) {
        EXPECT_EQ(g_AsyncLoad, Network_EventMap());
        CDS_Map* m = DsMap_Get(g_AsyncLoad);
        ASSERT_NE(m, nullptr);
        RValue key{};
        RValue_InitString(&key, "buffer");
        buffer = int32_t(m->Find(&key)->value.val);
        RValue_Free(&key);
        // Copies the bytes out during the event, because the comparison comes after Buffer_Delete.
        if (IBuffer* b = Buffer_Get(buffer)) seen.assign(reinterpret_cast<const char*>(b->m_pData), size_t(b->m_size));
    };
    const int32_t b = Buffer_Create(4, BUFFER_FIXED, 1);
    std::memcpy(Buffer_Get(b)->m_pData, "data", 4);
    Network_FireDataEvent(3, b, 4, "127.0.0.1", 6510);
    Buffer_Delete(b);
    EXPECT_EQ(NetworkTrace(), (std::vector<std::string>{"7.68 obj_plain obj_plain 100002", "7.68 obj_keeper obj_keeper 100004"}));
    EXPECT_EQ(seen, "data");
    EXPECT_EQ(g_AsyncLoad, -1);

    // While a room change is pending: data to every instance, a connect to
    // the persistent ones only.
    g_RoomRequest = 1;
    // No buffer this time, so only the count matters: 2 is the plain instance and the keeper.
    Network_FireDataEvent(3, -1, 0, "127.0.0.1", 6510);
    EXPECT_EQ(NetworkTrace().size(), 2u);
    Network_FireConnectEvent(0, 1, 6510, "127.0.0.1", true);
    EXPECT_EQ(NetworkTrace(), (std::vector<std::string>{"7.68 obj_keeper obj_keeper 100004"}));
    g_RoomRequest = -1;
}

TEST_F(NetworkEvents, AFrameReadsTheSocketsAfterTheBeginStep) {
    const int udp = Network_AllocSlot();
    zzSocket* s = new zzSocket(kSocketUdp);
    s->m_id = udp;
    s->SetReceiveBuffer(kScriptSocketReceiveSize);
    // The socket is put into the table by hand under its own slot number, which is where the frame
    // looks for sockets to read.
    Network_Slot(udp)->socket = s;
    ASSERT_EQ(s->Open(), 0);
    // Port 0 lets the system pick a free port; Net_LocalAddress then tells the peer where to send.
    ASSERT_EQ(s->Bind({0x7F000001u, 0}), 0);
    NetAddress local;
    ASSERT_TRUE(Net_LocalAddress(s->m_handle, &local));
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(local.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(peer, "frame", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 5);
    close(peer);
    pollfd p{s->m_handle, POLLIN, 0};
    // Waits up to 20 seconds for the datagram to be readable, so the single frame below is sure to
    // find it.
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    Run_Frame();
    std::vector<std::string> trace = game.Take();
    // A line that is absent gives trace.size(), which is why the ASSERT_LT below proves the event
    // ran at all.
    const auto at = [&](const std::string& line) { return std::find(trace.begin(), trace.end(), line) - trace.begin(); };
    const auto network = at("7.68 obj_plain obj_plain 100002");
    ASSERT_LT(size_t(network), trace.size());
    EXPECT_LT(at("3.1 obj_grand obj_grand 100003"), network) << "after the begin step";
    EXPECT_GT(at("3.0 obj_grand obj_grand 100003"), network) << "before the step";
}

}  // namespace
}  // namespace roomtest
