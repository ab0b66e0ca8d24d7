// Room and game state: the current room, the room order, score, lives and
// health, the game's identity and folders, and the room's instances. With no
// current room the room variables read 0 (instance_id reads noone) and
// assignments to them change nothing.
#include <cstdio>

#include "platform/os/process.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/library/load_save.h"
#include "runner/library/file_paths.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/object.h"
#include "runner/room/builtin_variable_support.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_commands.h"
#include "runner/room/room_table.h"

using namespace bvar;

namespace {

constexpr int32_t kNoone = -4;

// For values that need neither an instance nor a room. expr is evaluated afresh on each read, so
// nothing is cached here.
#define QB_GLOBAL_GET(Name, expr) \
    bool GV_##Name(CInstance*, int32_t, RValue* result) { return SetReal(result, static_cast<double>(expr)); }
// expr refers to the local named room and is evaluated only when that pointer is set, so it needs
// no null test of its own.
#define QB_ROOM_GET(Name, expr)                                      \
    bool GV_##Name(CInstance*, int32_t, RValue* result) {            \
        const CRoom* room = Room_Current();                          \
        return SetReal(result, room ? static_cast<double>(expr) : 0); \
    }
// stmt becomes the body of the if, so it has to be a single statement. The accessor returns true
// without a room too, so the assignment is ignored and not reported as failed.
#define QB_ROOM_SET(Name, stmt)                           \
    bool SV_##Name(CInstance*, int32_t, RValue* value) {  \
        if (CRoom* room = Room_Current()) stmt;           \
        return true;                                      \
    }
// expr is evaluated inside the call, so a temporary string behind c_str() lasts until SetText
// returns.
#define QB_TEXT_GET(Name, expr) \
    bool GV_##Name(CInstance*, int32_t, RValue* result) { return SetText(result, expr); }

QB_GLOBAL_GET(Room, Room_CurrentIndex())
bool SV_Room(CInstance*, int32_t, RValue* value) {
    // The index is not written here. Assigning room takes the same route as room_goto, since both
    // hand the number to Command_GotoRoom.
    Command_GotoRoom(Int(value));
    return true;
}
QB_GLOBAL_GET(RoomFirst, Room_First())
QB_GLOBAL_GET(RoomLast, Room_Last())
QB_GLOBAL_GET(TransitionKind, g_Run.roomTransitionKind)
// Room transitions are not drawn: the kind always falls back to 0.
bool SV_TransitionKind(CInstance*, int32_t, RValue* value) {
    g_Run.roomTransitionKind = Int(value);
    // Printed on every assignment, even of 0, because the value is not tested first.
    dbg_csol->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_Run.roomTransitionKind = 0;
    return true;
}
// Reads 0 at all times. The setter accepts any value and drops it, so a script that assigns it
// carries on.
QB_GLOBAL_GET(TransitionSteps, 0)
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

QB_GLOBAL_GET(Score, g_Run.score)
bool SV_Score(CInstance*, int32_t, RValue* value) {
    // A plain store, with no event attached, unlike lives and health below.
    g_Run.score = Int(value);
    return true;
}
QB_GLOBAL_GET(Lives, g_Run.lives)
bool SV_Lives(CInstance*, int32_t, RValue* value) {
    // Goes through the helper so that storing and firing stay together; a direct write to
    // g_Run.lives from here would bypass the event.
    StoreAndFireOnCrossing(g_Run.lives, Int(value), 6);
    return true;
}
QB_GLOBAL_GET(Health, g_Run.health)
bool SV_Health(CInstance*, int32_t, RValue* value) {
    // Converted with Real where lives uses Int, so a health of 12.5 is passed on with its
    // fraction.
    StoreAndFireOnCrossing(g_Run.health, Real(value), 9);
    return true;
}
QB_GLOBAL_GET(GameId, g_Run.gameId)  // the header's, or a loaded saved game's
QB_TEXT_GET(GameGuid, "")
QB_TEXT_GET(GameDisplayName, g_Header.displayName.c_str())
QB_TEXT_GET(GameProjectName, g_Header.gameName.c_str())
QB_TEXT_GET(GameSaveId, LoadSave_SaveArea().c_str())
QB_TEXT_GET(WorkingDirectory, ProgramDirectory().c_str())
QB_TEXT_GET(TempDirectory, File_GetTempDirectory().c_str())
QB_TEXT_GET(ProgramDirectory, File_GetDirectory(Platform_GetExecutablePath()).c_str())

QB_ROOM_GET(InstanceCount, room->m_active.count)

}  // namespace

// Finds the instance by walking the active list from its head, so the cost of a read grows with
// the index and a script looping over all instances walks the list again each time.
bool GV_InstanceId(CInstance*, int32_t index, RValue* result) {
    const CRoom* room = Room_Current();
    const CInstance* found = nullptr;
    // Without the lower bound an index of -1 would skip the loop and answer with the first
    // instance.
    if (room && index >= 0 && index < room->m_active.count) {
        found = room->m_active.first;
        // Index 2 follows next twice and ends on the third instance. The test of found also stops
        // the walk if the chain ends before the count does.
        for (int32_t i = 0; i < index && found; ++i) found = found->next;
    }
    return SetReal(result, found ? found->id : kNoone);
}

namespace {

QB_ROOM_GET(RoomWidth, room->m_width)
QB_ROOM_SET(RoomWidth, room->m_width = Int(value))
QB_ROOM_GET(RoomHeight, room->m_height)
QB_ROOM_SET(RoomHeight, room->m_height = Int(value))
bool GV_RoomCaption(CInstance*, int32_t, RValue* result) {
    // A text variable, so with no room it reads as an empty string and not as 0.
    const CRoom* room = Room_Current();
    return SetText(result, room ? room->m_caption : "");
}
bool SV_RoomCaption(CInstance*, int32_t, RValue* value) {
    CRoom* room = Room_Current();
    if (!room) return true;
    // The room owns its caption: the old text is released here and a duplicate of the new one is
    // stored, so the caption does not depend on the life of the assigned value.
    QB_FREE(room->m_caption);
    // A number is not turned into text: assigning 5 clears the caption to null.
    room->m_caption = RValue_Kind(value) == VALUE_STRING ? String_Duplicate(RValue_GetStringText(value)) : nullptr;
    return true;
}
bool GV_RoomSpeed(CInstance*, int32_t, RValue* result) {
    // With version2 set the speed belongs to the game clock, so it can be read without a room.
    if (g_Header.version2) return SetReal(result, g_GameSpeedClock.GetFPS());
    const CRoom* room = Room_Current();
    return SetReal(result, room ? room->m_speed : 0);
}
bool SV_RoomSpeed(CInstance*, int32_t, RValue* value) {
    const double v = Real(value);
    // The test uses the rounded value, so 0.4 is refused although it is above 0.
    if (RoundInt(v) <= 0) {
        Error_ReportScript("Trying to set the room speed to a value <= 0.", false);
        // Nothing has been stored at this point, so the former speed stays in force.
        return false;
    }
    if (g_Header.version2) {
        // Receives the value before rounding, so 29.97 reaches the clock with its fraction.
        g_GameSpeedClock.SetFPS(v);
    } else if (CRoom* room = Room_Current()) {
        // The room's own speed is a whole number: 29.97 is stored as 29.
        room->m_speed = Real_TruncInt32(v);
    }
    return true;
}
QB_ROOM_GET(RoomPersistent, room->m_persistent)
QB_ROOM_SET(RoomPersistent, room->m_persistent = Flag(value))

#undef QB_TEXT_GET
#undef QB_ROOM_SET
#undef QB_ROOM_GET
#undef QB_GLOBAL_GET

}  // namespace

namespace bvar {

// Names added with two arguments have no setter, such as room_first and instance_count. The
// accessors registered here ignore self, so they work outside any instance.
void RegisterRoomAndGame() {
    Add("room", GV_Room, SV_Room);
    Add("room_first", GV_RoomFirst);
    Add("room_last", GV_RoomLast);
    Add("transition_kind", GV_TransitionKind, SV_TransitionKind);
    Add("transition_steps", GV_TransitionSteps, SV_TransitionSteps);
    Add("score", GV_Score, SV_Score);
    Add("lives", GV_Lives, SV_Lives);
    Add("health", GV_Health, SV_Health);
    Add("game_id", GV_GameId);
    Add("game_guid", GV_GameGuid);
    Add("game_display_name", GV_GameDisplayName);
    Add("game_project_name", GV_GameProjectName);
    Add("game_save_id", GV_GameSaveId);
    Add("working_directory", GV_WorkingDirectory);
    Add("temp_directory", GV_TempDirectory);
    Add("program_directory", GV_ProgramDirectory);
    Add("instance_count", GV_InstanceCount);
    // The only variable in this list whose getter uses its index.
    Add("instance_id", GV_InstanceId);
    Add("room_width", GV_RoomWidth, SV_RoomWidth);
    Add("room_height", GV_RoomHeight, SV_RoomHeight);
    Add("room_caption", GV_RoomCaption, SV_RoomCaption);
    Add("room_speed", GV_RoomSpeed, SV_RoomSpeed);
    Add("room_persistent", GV_RoomPersistent, SV_RoomPersistent);
}

}  // namespace bvar
