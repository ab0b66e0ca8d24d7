// Feeds damaged saved games to game_load_buffer's load: every input is read
// whole and checked before the game changes, so a refused input leaves the
// running game exactly as it was, and nothing is read outside the buffer.
// The first byte chooses the form: odd, the rest is a whole file; even, the
// rest is edits (offset, byte pairs, then a length to cut at) on a valid
// saved game of the running game, which reaches the deep parts of the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/data_file/data_file.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/object/instance.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/saved_game.h"
#include "runner/run/entry.h"
#include "runner/run/room_switch.h"
#include "tools/game_data.h"

namespace {

std::vector<uint8_t> g_data;
std::vector<uint8_t> g_valid;

struct Snapshot {
    int score;
    int32_t lastInstance, lastTile, room;
    std::vector<int32_t> ids;
    int tiles;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
    Snapshot s{g_Run.score, Room_LastInstanceID(), Room_LastTileID(), Room_CurrentIndex(), {}, 0};
    if (CRoom* r = Room_Current()) {
        s.tiles = r->m_tileCount;
        for (CInstance* i = r->m_active.first; i; i = i->next) s.ids.push_back(i->id);
    }
    return s;
}

std::vector<uint8_t> SaveNow() {
    const int b = Buffer_Create(64, BUFFER_GROW, 1);
    Game_SaveToBuffer(b);
    IBuffer* buffer = Buffer_Get(b);
    std::vector<uint8_t> bytes(buffer->m_pData, buffer->m_pData + buffer->m_position);
    Buffer_Delete(b);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_SetHeadless(true);
    g_Launch.headless = true;
    Runner_InstallHooks();
    g_Chain.chained = true;  // a fatal error (another game's globals) reports and returns
    qbw::GameData g;
    const int a = g.AddObject("obj_a");
    const int b = g.AddObject("obj_b", a);
    const int r0 = g.AddRoom("room_a");
    g.AddInstance(r0, a, 10, 20);
    g.AddInstance(r0, b, 30, 40);
    const int r1 = g.AddRoom("room_b");
    g.rooms[size_t(r1)].persistent = true;
    g.AddInstance(r1, b, 1, 2);
    g_data = qbw::WriteGameData(g);
    DataFileError error;
    if (!DataFile_LoadFromMemory(g_data.data(), g_data.size(), &error)) std::abort();
    Instance_SetSlotCount(4);
    StartFirstRoom();
    CRoom* room = Room_Current();
    RoomTile tile{1, 2, 0, 0, 0, 16, 16, 100, 0, 1, 1, 0xFFFFFF, 1, 1};
    room->AddTile(tile);
    RValue_SetString(&room->m_active.first->GetSlotRef(1), "text");
    g_valid = SaveNow();
    // The rooms own what the loads made: freed before the leak check at exit.
    std::atexit([] {
        Room_ResetLive(0);
        Instance_DeleteAll();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> input;
    if (data[0] & 1) {
        input.assign(data + 1, data + size);
    } else {
        input = g_valid;
        size_t at = 1;
        for (; at + 3 <= size && input.size() > 0; at += 3) {
            const size_t offset = (size_t(data[at]) << 8 | data[at + 1]) % input.size();
            input[offset] = data[at + 2];
        }
        if (at + 2 <= size) input.resize(std::min(input.size(), size_t(data[at]) << 8 | data[at + 1]));
    }
    const Snapshot before = Take();
    // An exactly sized buffer, so a read past its end is caught.
    const int index = Buffer_Create(int32_t(input.size()) + 1, BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!input.empty()) std::memcpy(buffer->m_pData, input.data(), input.size());
    buffer->Resize(int32_t(input.size()));
    Game_QueueLoadBuffer(index);
    const bool loaded = Game_RunQueuedLoad();
    Buffer_Delete(index);
    if (!loaded && !(Take() == before)) std::abort();
    if (loaded) {
        g_RoomRequest = -1;
        // Back to the valid game, so every input starts from the same state.
        const int again = Buffer_Create(int32_t(g_valid.size()), BUFFER_FIXED, 1);
        std::memcpy(Buffer_Get(again)->m_pData, g_valid.data(), g_valid.size());
        Game_QueueLoadBuffer(again);
        if (!Game_RunQueuedLoad()) std::abort();
        Buffer_DeleteAll();
    }
    return 0;
}
