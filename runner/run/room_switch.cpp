#include "runner/run/room_switch.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "runner/audio/audio_services.h"
#include "runner/collision/spatial_index.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/window.h"
#include "runner/core/run_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_lists.h"
#include "runner/core/variable_list.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/run/command_line.h"
#include "runner/run/entry.h"
#include "runner/run/frame_loop.h"
#include "runner/run/run_services.h"
#include "runner/run/startup.h"
#include "runner/services/debugger_link.h"
#include "runner/services/extensions.h"
#include "runner/services/platform_events.h"
#include "runner/sprite/sprite_services.h"
#include "runner/sprite/text_draw.h"

namespace {

std::vector<CInstance*> g_carried;

void RemoveMarked() {
    if (CRoom* room = Room_Current()) room->RemoveMarkedInstances();
}

// The switch is an event of the allocation log (written only with "-memlog").
void LogSwitch(int room) { MemoryManager::LogEvent("SwitchRoom to %s", Room_Name(room)); }

void RunCode(CCode* code, CInstance* self, CInstance* other) {
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Code_ExecuteOrReport(self, other, code, &result, 0);
    RValue_Free(&result);
}

}  // namespace

namespace {

void MarkList(const CInstanceList& list, uint8_t* marks, int count) {
    for (CInstance* i = list.first; i; i = i->next) i->Mark(marks, count);
}

// Collector roots the room switch holds: every live room's lists (rooms kept
// for a later visit are in no other root), the carried copies and the
// instance camera scripts run on.
void MarkRoomRoots(uint8_t* marks, int count) {
    for (int r = 0; r < Room_LiveCount(); ++r) {
        const CRoom* room = Room_Live(r);
        if (!room) continue;
        MarkList(room->m_active, marks, count);
        MarkList(room->m_deactivated, marks, count);
    }
    for (CInstance* c : g_carried) c->Mark(marks, count);
    if (CInstance* cameraSelf = g_CameraManager.ScriptInstance()) cameraSelf->Mark(marks, count);
}

// Kept rooms and carried copies exist only once a room has started.
void InstallRoomRoots() {
    static bool installed = false;
    if (installed) return;
    ObjectGC_AddRootMarker(MarkRoomRoots);
    installed = true;
}

}  // namespace

void SwitchRoom(int room) {
    LogSwitch(room);
    EndRoom(false);
    StartRoom(room, false);
}

void EndRoom(bool gameEnd) {
    CRoom* current = Room_Current();
    // The camera scripts' instance goes before the room's end events run.
    CLayerManager::CleanRoomLayers(current);
    g_CameraManager.FreeDummyInstance();
    if (!current) return;
    RemoveMarked();
    const int32_t kept = g_RoomRequest;
    g_RoomRequest = -1;
    Instance_PerformEventAll(EVENT_OTHER, OTHER_ROOM_END);
    RemoveMarked();
    if (gameEnd) {
        Instance_PerformEventAll(EVENT_OTHER, OTHER_GAME_END);
        RemoveMarked();
    }
    g_RoomRequest = kept;
    ParticleSystem_RemoveLayerElements();
    // Queued object changes are applied before instances are copied, kept
    // or deleted: an instance must not stay on its old object's lists.
    UpdateActiveLists();
    IO_ClearVirtualKeyStates();
    for (CInstance* c : g_carried) delete c;
    g_carried.clear();
    g_carried.reserve(10);
    for (CInstance* i = current->m_active.first; i; i = i->next) {
        if (i->marked || i->deactivated || !i->persistent) continue;
        // The copy is no one's: off the object lists, the id table and the room.
        CInstance* copy = new CInstance(i->x, i->y, i->id, i->object_index, false);
        Instance_CopyState(copy, i);
        g_carried.push_back(copy);
        i->marked = 1;
        ++g_DestroyCount;
    }
    RemoveMarked();
    // What was read of the room's lists stands for this room only.
    Instance_ListsChanged();
    if (current->m_persistent) {
        for (CInstance* i = current->m_active.first; i; i = i->next) {
            if (i->marked || i->deactivated || i->persistent) continue;
            if (i->object) i->object->RemoveInstance(i);
            Instance_Unregister(i);
            // A room left standing keeps its instances out of the next room's collisions.
            Instance_RemoveSpatial(i);
        }
    } else {
        delete current;
        Room_SetLive(Room_CurrentIndex(), nullptr);
        Room_SetCurrent(nullptr);
    }
    Run_ClearChangeLists();
}

void StartRoom(int index, bool first) {
    InstallRoomRoots();
    g_RoomRequest = -1;
    if (first) IO_Clear();
    Effect_Clear();
    Room_SetCurrentIndex(index);
    // Another room's lists: what was read of the last room's no longer stands.
    Instance_ListsChanged();
    CRoom* room = Room_Live(index);
    const bool fresh = room == nullptr;
    if (!fresh) {
        Room_SetCurrent(room);
        for (CInstance* i = room->m_active.first; i; i = i->next) {
            if (i->object) i->object->AddInstance(i);
            Instance_Register(i);
            Instance_RegisterSpatial(i);
        }
    } else {
        room = new CRoom();
        Room_SetLive(index, room);
        Room_SetCurrent(room);
        room->Assign(Room_Template(index), true);
    }
    g_CameraManager.CreateDummyInstance();
    // A carried instance lands on the room's first instance of its id, so
    // the room's ids are looked up, not searched for each one carried.
    std::unordered_map<int32_t, CInstance*> byId;
    if (!g_carried.empty()) {
        byId.reserve(static_cast<size_t>(room->m_active.count) + g_carried.size());
        for (CInstance* i = room->m_active.first; i; i = i->next) byId.emplace(i->id, i);
    }
    for (CInstance* c : g_carried) {
        CInstance*& target = byId[c->id];
        // The body is made where the carried state puts the instance: a
        // placed instance's body from its template position goes.
        if (!target) {
            target = new CInstance(c->x, c->y, c->id, c->object_index, true);
            Instance_CopyState(target, c);
            target->RebuildPhysicsBody(room);
            CInstanceList::InsertByDepth(&room->m_active, target);
            Instance_Register(target);
            Instance_RegisterSpatial(target);
        } else {
            Instance_CopyState(target, c);
            target->RebuildPhysicsBody(room);
        }
        target->carriedOver = 1;
        delete c;
    }
    g_carried.clear();
    CLayerManager::PrepareRoomLayers(room);
    ParticleSystem_AddLayerElements();
    GR_Room_Prepare(room->m_width, room->m_height);
    if (fresh) {
        const std::vector<int32_t> ids = std::move(room->m_createdIds);
        room->m_createdIds.clear();
        for (int32_t id : ids) {
            CInstance* i = Instance_Lookup(id);
            if (!i) continue;
            if (i->carriedOver) {
                i->carriedOver = 0;
                continue;
            }
            if (i->marked) continue;
            Instance_PerformEvent(i, i, EVENT_CREATE, 0);
            if (i->creationCode) RunCode(i->creationCode, i, i);
            i->created = 1;
        }
    }
    RemoveMarked();
    if (first) {
        Instance_PerformEventAll(EVENT_OTHER, OTHER_GAME_START);
        RemoveMarked();
    }
    if (fresh && room->m_code) {
        if (ScriptObjects_Enabled() && g_pGlobal) {
            // Self and other are the global object, passed where code takes an
            // instance: such code reaches only its variables, never instance fields.
            CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
            RunCode(room->m_code, global, global);
        } else {
            CInstance* placeholder = new CInstance(0, 0, 0, 0, false);
            RunCode(room->m_code, placeholder, placeholder);
            delete placeholder;
        }
        if (g_Launch.headless) Run_EndProcess(0);
    }
    Instance_PerformEventAll(EVENT_OTHER, OTHER_ROOM_START);
    RemoveMarked();
}

void StartFirstRoom() {
    Object_BuildEventLists();
    g_Run.score = 0;
    g_Run.lives = -1;
    g_Run.cursorSprite = -1;
    g_FrameTiming.updateCount = 0;
    g_Run.roomTransitionKind = 0;
    if (!Extension_RunInitFunctions()) return;
    GR_Window_SetCursor(g_Options.showCursor ? 0 : -1);
    GR_State_SetTexFilter(g_D3D.interpolate);
    Room_ResetLive(Room_Count());
    for (CInstance* c : g_carried) delete c;
    g_carried.clear();
    const int first = Room_First();
    if (first < 0 || !Room_Template(first)) {
        // A game with nothing to run is a broken game, not a run that went well:
        // the first frame ends it, with exit code 1.
        const char* text = first < 0 ? "No room to start: the room order is empty"
                                     : "No room to start: the first room of the room order does not exist";
        dbg_csol->Output("%s\n", text);
        Platform_ShowMessage(text);
        Runner_SetExitCode(1);
        g_RoomRequest = -100;
        return;
    }
    // A debugger that holds the start starts the first room when it resumes.
    if (Debug_WaitForDebugger()) return;
    StartFirstRoomNow();
}

void StartFirstRoomNow() {
    const int first = Room_First();
    g_RoomRequest = first;
    StartRoom(first, true);
    if (g_RoomRequest >= 0) {
        const int next = g_RoomRequest;
        LogSwitch(next);
        EndRoom(false);
        StartRoom(next, false);
    }
    MemoryManager::DumpTotals();
}

void Run_GameEnd() {
    EndRoom(true);
    Room_ResetLive(0);
    for (CInstance* c : g_carried) delete c;
    g_carried.clear();
    if (!Extension_RunFinalFunctions()) return;
    GR_Window_SetCursor(0);
    Audio_StopAll(true);
    GR_Text_Reset();
    GR_State_Construct();
    // The construction takes the device to hold the defaults: send them, so it does.
    if (g_D3D.device.Existing()) g_GPUState.MarkAllDirty();
    // Only the global object keeps script objects alive now.
    ObjectGC_Collect(nullptr);
}
