/*
 * Keeps a table of rooms by index, and beside it a current room and a current index that are set
 * separately. Selecting a room points the instance layer's globals at members inside that room, so
 * they hold only while it lives.
 */
#include "runner/room/live_rooms.h"

#include <vector>

#include "runner/object/instance.h"
#include "runner/physics/physics_world.h"
#include "runner/room/room.h"

namespace {

std::vector<CRoom*> g_live;
CRoom* g_current = nullptr;
int g_currentIndex = -1;

}  // namespace

CRoom* Room_Current() { return g_current; }
int Room_CurrentIndex() { return g_currentIndex; }

void Room_SetCurrent(CRoom* room) {
    g_current = room;
    g_RoomActiveList = room ? &room->m_active : nullptr;
    g_RoomDeactivatedList = room ? &room->m_deactivated : nullptr;
    g_RoomPersistent = room ? &room->m_persistent : nullptr;
    g_PhysicsRoom = room ? PhysicsRoomLink{&room->m_physicsWorld, &room->m_speed} : PhysicsRoomLink{};
}

void Room_SetCurrentIndex(int index) { g_currentIndex = index; }

CRoom* Room_Live(int index) {
    return index >= 0 && size_t(index) < g_live.size() ? g_live[size_t(index)] : nullptr;
}

int Room_LiveCount() { return static_cast<int>(g_live.size()); }

// A null past the end is dropped instead of growing the table. Storing at 5 in a table of 2 grows
// it to 6, with nulls at 2 to 4. The pointer overwritten is not deleted.
void Room_SetLive(int index, CRoom* room) {
    if (index < 0 || (!room && size_t(index) >= g_live.size())) return;
    if (size_t(index) >= g_live.size()) g_live.resize(size_t(index) + 1, nullptr);
    g_live[size_t(index)] = room;
}

void Room_ResetLive(int count) {
    for (CRoom*& r : g_live) {
        delete r;
        r = nullptr;
    }
    g_live.assign(size_t(count > 0 ? count : 0), nullptr);
    // Drops the globals that still point into the rooms just deleted.
    Room_SetCurrent(nullptr);
    g_currentIndex = -1;
}
