// The actions on rooms, timing, time lines and the game, resources,
// questions, and score, lives and health.
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/os/file_system.h"
#include "runner/audio/legacy_sound.h"
#include "runner/collision/instance_queries.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/random.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window.h"
#include "runner/input/input_frame.h"
#include "runner/input/input_state.h"
#include "runner/library/dialogs.h"
#include "runner/object/instance.h"
#include "runner/room/action_builtins.h"
#include "runner/room/builtin_variable_support.h"
#include "runner/room/game_builtins.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_commands.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_table.h"
#include "runner/room/saved_game.h"
#include "runner/services/platform_events.h"
#include "runner/services/url_open.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"
#include "runner/vm/interpreter.h"

using action::IntFlag;
using action::Place;
using action::Relative;
using action::SetFlag;

// Implements the drag-and-drop style actions that change rooms, alarms, time lines, saved games,
// dialogs, resources and the score, and the questions that test them. A handler decodes its
// arguments from args, then works on self, on the global g_Run state or through a call into
// another module; questions write their answer through SetFlag. Several setters ask Relative()
// whether to add to the present value or replace it. kGameRows ties script names to handlers and
// Action_GameRows hands that table out. The flags returned here are one static object, which
// A_ShowVideo writes and other callers of this function share.
ActionVideoFlags& Action_VideoFlags() {
    static ActionVideoFlags flags;
    return flags;
}

namespace {

// ---- Rooms, timing, time lines and the game ----

QB_ACTION(A_PreviousRoom, 0) { Command_GotoPreviousRoom(); }
QB_ACTION(A_NextRoom, 0) { Command_GotoNextRoom(); }
QB_ACTION(A_CurrentRoom, 0) { Command_RestartRoom(); }
QB_ACTION(A_AnotherRoom, 1) { Command_GotoRoom(ZZGI32(args, 0)); }
// True unless the current room is the first one, so a script can ask this before going back a
// room.
QB_ACTION(A_IfPreviousRoom, 0) { SetFlag(result, Room_CurrentIndex() != Room_First()); }
QB_ACTION(A_IfNextRoom, 0) { SetFlag(result, Room_CurrentIndex() != Room_Last()); }

// A relative add of 32-bit integers, wrapping at the ends of their range.
int32_t AddWrapping(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// A relative set adds only to an alarm whose value is not negative; otherwise steps replaces it.
// With steps 30, an alarm at 10 becomes 40, while one at -1 becomes 30 and not 29.
QB_ACTION(A_SetAlarm, 2) {
    const int steps = ZZGI32(args, 0), alarm = ZZGI32(args, 1);
    if (!self) return;
    const int32_t now = self->GetAlarm(alarm);
    self->SetAlarm(alarm, Relative() && now >= 0 ? AddWrapping(now, steps) : steps);
}

// The refusal check stands before the redraw as well as the wait, so a refused sleep has no effect
// at all.
QB_ACTION(A_Sleep, 2) {
    if (VM_RefuseWait()) return;
    const double ms = ZZGR(args, 0);
    // The optional redraw shows what the running event has changed so far before the game stands
    // still. End_Frame closes the current frame and Start_Frame opens the next, so code after this
    // action still runs inside a frame.
    if (ZZGB(args, 1)) {
        DrawRoom();
        End_Frame(true);
        Start_Frame();
    }
    // Milliseconds become whole microseconds: 1.5 gives 1500.
    const double micros = std::nearbyint(ms * 1000);
    // The bounds keep the cast to int64_t defined, since its largest value is about 9.22e18. NaN
    // fails the comparison too, so negative, NaN and huge times all become a wait of 0.
    Timing_Wait(micros > 0 && micros < 9.2e18 ? int64_t(micros) : 0);
}

// Always starts the time line, and leaves its speed and loop settings as they were; A_TimelineSet
// is the variant that chooses both running and looping.
QB_ACTION(A_SetTimeline, 2) {
    const int line = ZZGI32(args, 0);
    const float position = ZZGF(args, 1);
    if (!self) return;
    self->timeline_index = line;
    self->timeline_position = position;
    self->timeline_running = 1;
}

QB_ACTION(A_TimelineSet, 4) {
    const int line = ZZGI32(args, 0);
    const float position = ZZGF(args, 1);
    const int start = ZZGI32(args, 2), loop = ZZGI32(args, 3);
    if (!self) return;
    self->timeline_index = line;
    self->timeline_position = position;
    // The start argument is inverted: 0 sets the time line running, and any other value leaves it
    // stopped.
    self->timeline_running = start == 0 ? 1 : 0;
    // Looping needs exactly 1; every other value turns it off.
    self->timeline_loop = loop == 1 ? 1 : 0;
}

// The arguments are read even without an instance, but nothing is stored then. A relative position
// is a plain float add, with no clamp to the time line's length here.
QB_ACTION(A_SetTimelinePosition, 1) {
    const float v = ZZGF(args, 0);
    if (self) self->timeline_position = Relative() ? self->timeline_position + v : v;
}
QB_ACTION(A_SetTimelineSpeed, 1) {
    const float v = ZZGF(args, 0);
    if (self) self->timeline_speed = Relative() ? self->timeline_speed + v : v;
}
QB_ACTION(A_TimelineStart, 0) {
    if (self) self->timeline_running = 1;
}
// Pausing keeps the position, so A_TimelineStart resumes where it left off; A_TimelineStop rewinds
// to 0 as well.
QB_ACTION(A_TimelinePause, 0) {
    if (self) self->timeline_running = 0;
}
QB_ACTION(A_TimelineStop, 0) {
    if (!self) return;
    self->timeline_position = 0;
    self->timeline_running = 0;
}

QB_ACTION(A_EndGame, 0) { Command_EndGame(); }
QB_ACTION(A_RestartGame, 0) { Command_RestartGame(); }
QB_ACTION(A_SaveGame, 1) { Game_SaveToFile(ZZGS(args, 0)); }
QB_ACTION(A_LoadGame, 1) { Game_LoadFromFile(ZZGS(args, 0)); }

QB_ACTION(A_Fullscreen, 1) {
    const int kind = ZZGI32(args, 0);
    // Kind 1 asks for a window, 2 for fullscreen, and any other value toggles the present state.
    GR_Window_SetFullscreen(kind == 1 ? false : kind == 2 ? true : !GR_Window_GetFullscreen());
}

// The screen grab of screen_save, whose owner lies above the actions.
QB_ACTION(A_Snapshot, 1) {
    // The same args and result are passed on, so a script sees whatever screen_save answers. A
    // false return means the call could not be made, and the console says so.
    if (!action::CallByName("screen_save", self, other, result, 1, args)) Console_NotAvailable("action_snapshot");
}

QB_ACTION(A_SetCaption, 6) {
    // All three captions are marked as set together, even those whose show argument is false.
    g_Run.captionScoreSet = g_Run.captionLivesSet = g_Run.captionHealthSet = true;
    g_Run.showScore = ZZGB(args, 0);
    g_Run.captionScore = bvar::TextOf(&args[1]);
    g_Run.showLives = ZZGB(args, 2);
    g_Run.captionLives = bvar::TextOf(&args[3]);
    g_Run.showHealth = ZZGB(args, 4);
    g_Run.captionHealth = bvar::TextOf(&args[5]);
}

QB_ACTION(A_Message, 1) {
    // Checked before the text is built, so a refusal leaves nothing to free.
    if (VM_RefuseWait()) return;
    // This function owns the returned text and must release it with QB_FREE, but only after the
    // dialog has finished with it.
    char* text = action::TextForm(&args[0], true);
    Platform_ShowMessage(text);
    QB_FREE(text);
    // The dialog blocks the game, so the input state is reset afterwards to keep keys and buttons
    // used around it from reaching the game.
    IO_Clear();
}

QB_ACTION(A_ShowInfo, 0) { IO_Clear(); }

QB_ACTION(A_ShowVideo, 3) {
    const char* file = ZZGS(args, 0);
    const bool full = ZZGB(args, 1), loop = ZZGB(args, 2);
    // Stored before the platform call, so code that runs during playback already sees the flags of
    // this video. The second flag is the opposite of full.
    Action_VideoFlags() = {full, !full};
    if (!Platform_ShowVideo(file, full, loop)) Error_ReportScript("Video file not found (or name too long).", false);
    IO_Clear();
}

// The shell's "open" of execute_shell, whose owner registers it by name.
// The shell opens local files as readily as pages: only an address url_open
// would launch goes to it, in the form url_open launches.
QB_ACTION(A_Webpage, 1) {
    // Anything but a string gives null here, then an empty address, and so ends in the same error
    // as an address that cannot be launched.
    const char* given = RValue_Kind(&args[0]) == VALUE_STRING ? RValue_GetStringText(&args[0]) : nullptr;
    const std::string address = given ? Url_Launchable(given, nullptr) : std::string();
    if (address.empty()) {
        Error_ReportScript("Failed to open the webpage.", false);
        return;
    }
    // Both strings belong to this function from here on; there is no return before the frees at
    // the end, and a new early exit would have to release them too.
    RValue shell[2] = {};
    RValue_SetString(&shell[0], address.c_str());
    RValue_SetString(&shell[1], "");
    RValue answer{};
    // Starting as undefined makes a callee that writes no result count as a failure, because only
    // a real 0 means success below.
    answer.kind = VALUE_UNDEFINED;
    if (!action::CallByName("execute_shell", self, other, &answer, 2, shell)) {
        Console_NotAvailable("action_webpage");
    } else if (RValue_Kind(&answer) != VALUE_REAL || answer.val != 0) {
        Error_ReportScript("Failed to open the webpage.", false);
    }
    RValue_Free(&answer);
    RValue_Free(&shell[0]);
    RValue_Free(&shell[1]);
}

QB_ACTION(A_SetCursor, 2) {
    const int sprite = ZZGI32(args, 0), show = ZZGI32(args, 1);
    // The sprite is recorded even when the pointer is to be hidden; show, which must be above 0,
    // governs only the window's own cursor.
    g_Run.cursorSprite = sprite;
    g_Options.showCursor = show > 0;
    GR_Window_SetCursor(show > 0 ? 0 : -1);
}

// ---- Resources: the replacement keeps the asset's settings ----

bool Replaceable(bool exists, const char* file) {
    // The asset is tested before the file, so a call that is wrong in both ways reports one error.
    // Callers read the asset's record right after a true answer, so the existence test must stay
    // part of this check.
    if (!exists) {
        Error_ReportScript("Trying to replace non-existing resource.", false);
        return false;
    }
    if (!file || !Platform_IsFile(file)) {
        Error_ReportScript("File does not exist.", false);
        return false;
    }
    return true;
}

QB_ACTION(A_ReplaceSprite, 3) {
    const int index = ZZGI32(args, 0);
    const char* file = ZZGS(args, 1);
    const int frames = ZZGI32(args, 2);
    if (!Replaceable(Sprite_Exists(index), file)) return;
    const CSprite* s = Sprite_Data(index);
    SpriteLoadSettings settings;
    // Only the frame count comes from the script; the remaining settings are taken from the sprite
    // being replaced.
    settings.images = frames;
    settings.flags[0] = s->m_precise != 0;
    settings.flags[1] = s->m_transparent;
    settings.flags[2] = s->m_smooth;
    settings.flags[3] = s->m_preload;
    settings.xOrigin = s->m_xOrigin;
    settings.yOrigin = s->m_yOrigin;
    // The file's alpha is kept just when the old sprite was not flagged transparent.
    settings.keepAlpha = !s->m_transparent;
    Sprite_Replace(index, file, settings);
}

QB_ACTION(A_ReplaceSound, 2) {
    const int index = ZZGI32(args, 0);
    const char* file = ZZGS(args, 1);
    if (!Replaceable(Sound_Exists(index), file)) return;
    const CSound* s = Sound_Data(index);
    // Kind and preload come from the existing sound, so the script needs to supply no more than an
    // index and a file.
    Sound_Replace(index, file, s->kind, s->preload);
}

QB_ACTION(A_ReplaceBackground, 2) {
    const int index = ZZGI32(args, 0);
    const char* file = ZZGS(args, 1);
    if (!Replaceable(Background_Exists(index), file)) return;
    const CBackground* b = Background_Data(index);
    Background_Replace(index, file, b->m_transparent, b->m_smooth, b->m_preload);
}

// ---- Questions ----

QB_ACTION(A_IfEmpty, 3) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const int objects = ZZGI32(args, 2);
    // Place may rewrite both coordinates, so it has to run before the query uses them.
    Place(self, &x, &y);
    if (!self) return SetFlag(result, false);
    // An objects value of 0 asks Command_PlaceFree; any other value asks Command_PlaceEmpty.
    SetFlag(result, objects == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y));
}

QB_ACTION(A_IfCollision, 3) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const int objects = ZZGI32(args, 2);
    Place(self, &x, &y);
    // Without an instance this answers false, as A_IfEmpty does, so the two questions are not
    // opposites in that case.
    if (!self) return SetFlag(result, false);
    SetFlag(result, objects == 0 ? !Command_PlaceEmpty(self, x, y) : !Command_PlaceFree(self, x, y));
}

QB_ACTION(A_IfObject, 3) {
    const int object = ZZGI32(args, 0);
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    Place(self, &x, &y);
    // The && keeps a null self from reaching Command_PlaceMeeting and makes the answer false.
    SetFlag(result, self && Command_PlaceMeeting(self, object, x, y));
}

QB_ACTION(A_IfNumber, 3) {
    const int object = ZZGI32(args, 0);
    const double number = ZZGR(args, 1);
    SetFlag(result, action::Compare(Command_InstanceNumber(object), number, ZZGI32(args, 2)));
}

// One chance in `sides`: a draw below sides x 1000 that is at most 1000. The
// bound is clamped to the largest draw the generator takes, so a huge or
// non-finite number of sides never overflows.
QB_ACTION(A_IfDice, 1) {
    const double sides = ZZGR(args, 0);
    // One side or fewer is certain, and returns without drawing, so the random sequence does not
    // advance.
    if (sides <= 1) return SetFlag(result, true);
    // Six sides give a bound of 6000, and 2.5 sides give 2500, so fractions of a side still count.
    double n = std::nearbyint(sides * 1000);
    // Written as a negated test so that NaN, which fails every comparison, is also replaced by the
    // bound.
    if (!(n <= double(INT32_MAX))) n = double(INT32_MAX);
    SetFlag(result, Random_Int(int32_t(n)) <= 1000);
}

QB_ACTION(A_IfQuestion, 1) {
    // A refused question returns before SetFlag, so result keeps whatever the caller put there.
    if (VM_RefuseWait()) return;
    char* text = action::TextForm(&args[0], true);
    SetFlag(result, Dialog_Question("", text));
    QB_FREE(text);
    IO_Clear();
}

QB_ACTION(A_IfMouse, 1) {
    const int button = ZZGI32(args, 0);
    if (button >= 1 && button <= 3) {
        // Buttons 1 to 3 count while held and also when their release is reported, so letting go
        // still answers true.
        SetFlag(result, IO_GetButtonDown(button, 0) || IO_GetButtonReleased(button, 0));
    } else {
        // Any other number asks the reverse: whether no button is pressed.
        SetFlag(result, IO_GetMouseButton(0) == 0);
    }
}

QB_ACTION(A_IfAligned, 2) { SetFlag(result, Instance_IsSnapped(self, ZZGR(args, 0), ZZGR(args, 1))); }

QB_ACTION(A_IfScore, 2) { SetFlag(result, action::Compare(g_Run.score, ZZGR(args, 0), ZZGI32(args, 1))); }
// Lives are compared with an integer argument, while score and health are compared with a real
// one.
QB_ACTION(A_IfLife, 2) { SetFlag(result, action::Compare(g_Run.lives, ZZGI32(args, 0), ZZGI32(args, 1))); }
QB_ACTION(A_IfHealth, 2) { SetFlag(result, action::Compare(g_Run.health, ZZGR(args, 0), ZZGI32(args, 1))); }

// -1, 0 or 1; kinds that differ cannot be compared.
bool CompareValues(RValue* a, RValue* b, double* d) {
    // The kind fields must match exactly. On a mismatch d is left alone and the false return tells
    // the caller not to use it.
    if (a->kind != b->kind) {
        Error_ReportScript("Cannot compare arguments.", false);
        return false;
    }
    if (RValue_Kind(a) == VALUE_STRING) {
        const char* ta = RValue_GetStringText(a);
        const char* tb = RValue_GetStringText(b);
        // Values that share one string object are equal without looking at the bytes. If they
        // differ and either text is missing, the result is 1, so they are never taken as equal.
        if (a->pRefString == b->pRefString) *d = 0;
        else if (!ta || !tb) *d = 1;
        else {
            const int c = std::strcmp(ta, tb);  // bytes compare as unsigned
            *d = c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        return true;
    }
    *d = RValue_ToReal(a) - RValue_ToReal(b);
    return true;
}

QB_ACTION(A_IfVariable, 3) {
    double d = 0;
    if (!CompareValues(&args[0], &args[1], &d)) return SetFlag(result, false);
    // Only the sign of d matters: comparing 3 with 5 gives -2, so codes 1 and 3 are true. Codes
    // outside 1 to 4 test equality, and a NaN difference makes every case false.
    switch (ZZGI32(args, 2)) {
        case 1: return SetFlag(result, d < 0);
        case 2: return SetFlag(result, d > 0);
        case 3: return SetFlag(result, d <= 0);
        case 4: return SetFlag(result, d >= 0);
        default: return SetFlag(result, d == 0);
    }
}

// The value is assigned as it is, not reduced to 0 or 1, so the code that receives it decides what
// counts as true.
QB_ACTION(A_If, 1) { RValue_Assign(result, &args[0]); }

// ---- Score, lives and health ----

QB_ACTION(A_SetScore, 1) {
    const int v = ZZGI32(args, 0);
    // Score is stored directly, whereas lives and health go through StoreAndFireOnCrossing; a
    // plain assignment to those two would skip that step.
    g_Run.score = Relative() ? AddWrapping(g_Run.score, v) : v;
}
QB_ACTION(A_SetLife, 1) {
    const int v = ZZGI32(args, 0);
    bvar::StoreAndFireOnCrossing(g_Run.lives, Relative() ? AddWrapping(g_Run.lives, v) : v, 6);
}
QB_ACTION(A_SetHealth, 1) {
    const double v = ZZGR(args, 0);
    // Health is a real number, so the relative add needs no integer wrapping as score and lives
    // do.
    bvar::StoreAndFireOnCrossing(g_Run.health, Relative() ? g_Run.health + v : v, 9);
}

// A handler can be reached by name only through its row here, so a new action needs both the
// function and a row.
const ActionRow kGameRows[] = {
    QB_ACTION_ROW("action_previous_room", A_PreviousRoom),
    QB_ACTION_ROW("action_next_room", A_NextRoom),
    QB_ACTION_ROW("action_current_room", A_CurrentRoom),
    QB_ACTION_ROW("action_another_room", A_AnotherRoom),
    QB_ACTION_ROW("action_if_previous_room", A_IfPreviousRoom),
    QB_ACTION_ROW("action_if_next_room", A_IfNextRoom),
    QB_ACTION_ROW("action_set_alarm", A_SetAlarm),
    QB_ACTION_ROW("action_sleep", A_Sleep),
    QB_ACTION_ROW("action_set_timeline", A_SetTimeline),
    QB_ACTION_ROW("action_timeline_set", A_TimelineSet),
    QB_ACTION_ROW("action_set_timeline_position", A_SetTimelinePosition),
    QB_ACTION_ROW("action_set_timeline_speed", A_SetTimelineSpeed),
    QB_ACTION_ROW("action_timeline_start", A_TimelineStart),
    QB_ACTION_ROW("action_timeline_pause", A_TimelinePause),
    QB_ACTION_ROW("action_timeline_stop", A_TimelineStop),
    QB_ACTION_ROW("action_end_game", A_EndGame),
    QB_ACTION_ROW("action_restart_game", A_RestartGame),
    QB_ACTION_ROW("action_save_game", A_SaveGame),
    QB_ACTION_ROW("action_load_game", A_LoadGame),
    QB_ACTION_ROW("action_fullscreen", A_Fullscreen),
    QB_ACTION_ROW("action_snapshot", A_Snapshot),
    QB_ACTION_ROW("action_set_caption", A_SetCaption),
    QB_ACTION_ROW("action_message", A_Message),
    QB_ACTION_ROW("action_show_info", A_ShowInfo),
    QB_ACTION_ROW("action_show_video", A_ShowVideo),
    QB_ACTION_ROW("action_webpage", A_Webpage),
    QB_ACTION_ROW("action_set_cursor", A_SetCursor),
    QB_ACTION_ROW("action_replace_sprite", A_ReplaceSprite),
    QB_ACTION_ROW("action_replace_sound", A_ReplaceSound),
    QB_ACTION_ROW("action_replace_background", A_ReplaceBackground),
    QB_ACTION_ROW("action_if_empty", A_IfEmpty),
    QB_ACTION_ROW("action_if_collision", A_IfCollision),
    QB_ACTION_ROW("action_if_object", A_IfObject),
    QB_ACTION_ROW("action_if_number", A_IfNumber),
    QB_ACTION_ROW("action_if_dice", A_IfDice),
    QB_ACTION_ROW("action_if_question", A_IfQuestion),
    QB_ACTION_ROW("action_if_mouse", A_IfMouse),
    QB_ACTION_ROW("action_if_aligned", A_IfAligned),
    QB_ACTION_ROW("action_if_score", A_IfScore),
    QB_ACTION_ROW("action_if_life", A_IfLife),
    QB_ACTION_ROW("action_if_health", A_IfHealth),
    QB_ACTION_ROW("action_if_variable", A_IfVariable),
    QB_ACTION_ROW("action_if", A_If),
    QB_ACTION_ROW("action_set_score", A_SetScore),
    QB_ACTION_ROW("action_set_life", A_SetLife),
    QB_ACTION_ROW("action_set_health", A_SetHealth),
};

}  // namespace

// The count is derived from the array, so adding a row needs no other change. The table is static
// and stays owned by this module.
const ActionRow* Action_GameRows(int* count) {
    *count = int(sizeof kGameRows / sizeof kGameRows[0]);
    return kGameRows;
}
