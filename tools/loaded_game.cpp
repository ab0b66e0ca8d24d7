#include "tools/loaded_game.h"

#include "runner/core/code.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/layer_model.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"

namespace qbw {

void UnloadGame() {
    // The layers' scratch instance goes with the room's end, which a test
    // may skip: it must not outlive the objects.
    CLayerManager::CleanRoomLayers(nullptr);
    Room_ResetLive(0);
    Room_FreeAll();
    Instance_DeleteAll();
    EventLists_Free();
    Object_FreeAll();
    Code_FreeCodeObjects();
    Code_SetCompiledEntries(nullptr, -1);
    g_RoomRequest = -1;
    g_Run.running = 0;
}

}  // namespace qbw
