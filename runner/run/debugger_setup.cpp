// What the remote debugger's link asks of the layers above it: the first
// room, the window's messages, rooms and the debug file's names.
#include <algorithm>

#include "runner/core/code.h"
#include "runner/core/data_file_words.h"
#include "runner/core/launch_options.h"
#include "runner/data_file/data_file.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/views.h"
#include "runner/run/entry.h"
#include "runner/run/room_switch.h"
#include "runner/run/startup.h"
#include "runner/services/debugger_link.h"

namespace {

// An index without a room returns false and leaves out untouched. Records and code slots are
// paired by position, so the shorter of the two lists bounds the loop and neither is read past its
// end.
bool RoomCodes(int index, DebugRoomCodes* out) {
    const CRoom* room = Room_Template(index);
    if (!room) return false;
    out->name = room->m_name;
    out->creationCode = room->m_code;
    const size_t n = std::min(room->m_instanceRecords.size(), room->m_instanceCodeSlots.size());
    for (size_t k = 0; k < n; ++k) {
        const int32_t object = DataFile_Int(room->m_instanceRecords[k] + 8);
        CCode* code = Code_GetCodeObject(room->m_instanceCodeSlots[k]);
        // Only a pair with a non-negative object and a code whose index is not -1 is handed on, so
        // the list can be shorter than the room's records.
        if (object >= 0 && code && code->m_index != -1) out->instanceCodes.emplace_back(code, object);
    }
    return true;
}

}  // namespace

// All hooks are set before Debug_Init runs, so whatever it calls through them is already in place.
bool Run_StartDebugger() {
    DebuggerHooks& hooks = Debug_Hooks();
    hooks.startFirstRoom = StartFirstRoomNow;
    hooks.processMessages = ProcessMessages;
    hooks.windowToRoom = GR_Mouse_WindowToRoom;
    hooks.roomCount = Room_Count;
    hooks.roomCodes = RoomCodes;
    hooks.instanceCodeName = DebugFile_InstanceName;
    return Debug_Init(g_Launch.debuggerPort, g_Launch.debuggerWait);
}
