/*
 * Keeps the rooms by index in an asset table and, separately, the order in which they follow one
 * another. Room_Init empties both; Room_Load and Room_LoadOrder then fill them independently.
 * First, last, previous and next go by the order list, so a room can exist in the table and have
 * no neighbours. The tile id counter is also held here, and Room_Init leaves it alone.
 */
#include "runner/room/room_table.h"

#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"
#include "runner/graphics/app_surface.h"

namespace {

AssetTable g_rooms;
std::vector<int32_t> g_roomOrder;
int32_t g_lastTileId = 0;

}  // namespace

AssetTable& Room_Table() { return g_rooms; }

// The GUI layer's size and mapping start again with the room module.
void Room_Init() {
    g_rooms.Clear();
    g_roomOrder.clear();
    GR_Gui_Reset();
}

bool Room_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    g_rooms.Load(chunk, base);
    return true;
}

int Room_Count() { return g_rooms.Count(); }
bool Room_Exists(int index) { return g_rooms.Exists(index); }
const char* Room_Name(int index) { return g_rooms.Name(index); }
int Room_Find(const char* name) { return g_rooms.Find(name); }
const uint8_t* Room_Data(int index) { return g_rooms.Data(index); }

// A negative count leaves the order empty and returns 0, as a count of 0 does.
int32_t Room_LoadOrder(const uint8_t* countAt) {
    const int32_t count = DataFile_Int(countAt);
    g_roomOrder.clear();
    for (int32_t i = 0; i < count; ++i) g_roomOrder.push_back(DataFile_Int(countAt + 4 + 4 * uint32_t(i)));
    return count < 1 ? 0 : count;
}

const std::vector<int32_t>& Room_Order() { return g_roomOrder; }
void Room_SetLastTileID(int32_t id) { g_lastTileId = id; }
int32_t Room_LastTileID() { return g_lastTileId; }

int32_t Room_TakeNextTileId() {
    if (g_lastTileId == INT32_MAX) {
        // Wrapping would hand out negative ids below every tile's.
        Error_Runtime("No tile id is left: the last id %d has been given out", g_lastTileId);
        return -1;
    }
    // Moves on before returning: after a last id of 500 the caller gets 501.
    return ++g_lastTileId;
}
int Room_First() { return g_roomOrder.empty() ? -1 : g_roomOrder.front(); }
int Room_Last() { return g_roomOrder.empty() ? -1 : g_roomOrder.back(); }

// With the order 3, 0, 7 the room before 0 is 3. The search starts at the second place, so the
// first room gives -1, as does a room not in the order.
int Room_Previous(int room) {
    if (g_roomOrder.size() < 2) return -1;
    for (size_t i = 1; i < g_roomOrder.size(); ++i) {
        if (g_roomOrder[i] == room) return g_roomOrder[i - 1];
    }
    return -1;
}

// Stops one short of the end, so the last room gives -1.
int Room_Next(int room) {
    if (g_roomOrder.size() < 2) return -1;
    for (size_t i = 0; i + 1 < g_roomOrder.size(); ++i) {
        if (g_roomOrder[i] == room) return g_roomOrder[i + 1];
    }
    return -1;
}
