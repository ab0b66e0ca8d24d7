// Input, display state and captions; clocks, the running event and errors.
#include <ctime>

#include "runner/core/clock.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/core/utf8.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/surface.h"
#include "runner/input/input_state.h"
#include "runner/library/date.h"
#include "runner/object/event_dispatch.h"
#include "runner/room/builtin_variable_support.h"
#include "runner/room/views.h"

using namespace bvar;

namespace {

// The expression is evaluated at each read and converted to double; the macro itself caches
// nothing and ignores the instance and index.
#define QB_GLOBAL_GET(Name, expr) \
    bool GV_##Name(CInstance*, int32_t, RValue* result) { return SetReal(result, static_cast<double>(expr)); }
// The statement refers to the parameter as value and may be several statements parted by
// semicolons, as in ShowScore. A comma outside parentheses would be taken as the start of another
// macro argument.
#define QB_GLOBAL_SET(Name, stmt)                         \
    bool SV_##Name(CInstance*, int32_t, RValue* value) {  \
        stmt;                                             \
        return true;                                      \
    }

// Device 0 in room units, through the views as they were last drawn.
QB_GLOBAL_GET(MouseX, GR_Mouse_GetRoomX(0))
QB_GLOBAL_GET(MouseY, GR_Mouse_GetRoomY(0))
QB_GLOBAL_GET(MouseButton, IO_GetMouseButton(0))
QB_GLOBAL_SET(MouseButton, IO_SetMouseButton(Int(value), 0))
QB_GLOBAL_GET(MouseLastbutton, IO_GetMouseLastButton(0))
QB_GLOBAL_SET(MouseLastbutton, IO_SetMouseLastButton(Int(value), 0))
QB_GLOBAL_GET(KeyboardKey, IO_GetCurrentKey())
QB_GLOBAL_SET(KeyboardKey, IO_SetCurrentKey(Int(value)))
QB_GLOBAL_GET(KeyboardLastkey, IO_GetLastKey())
QB_GLOBAL_SET(KeyboardLastkey, IO_SetLastKey(Int(value)))

bool GV_KeyboardLastchar(CInstance*, int32_t, RValue* result) {
    // Room for the longest case: a 16-bit code takes at most three UTF-8 bytes, as 0x20AC gives E2
    // 82 AC, plus the terminator.
    char text[4] = {};
    char* end = text;
    const uint16_t c = static_cast<uint16_t>(IO_GetLastChar());
    // Code 0 writes nothing, so end still points at the start of text and the result is an empty
    // string.
    if (c != 0) UTF8_PutChar(&end, c);
    *end = '\0';
    return SetText(result, text);
}
// The first byte of a string, sign-extended from 8 to 16 bits; other kinds are ignored.
bool SV_KeyboardLastchar(CInstance*, int32_t, RValue* value) {
    if (RValue_Kind(value) != VALUE_STRING) return true;
    const char* text = RValue_GetStringText(value);
    // An empty string gives 0. The letter A gives 65, while a first byte of 0xE9 becomes -23 and
    // is stored as 0xFFE9.
    const int8_t first = static_cast<int8_t>(text ? text[0] : 0);
    IO_SetLastChar(static_cast<uint16_t>(static_cast<int16_t>(first)));
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, RValue* result) { return SetText(result, IO_GetKeyboardString()); }
// A non-string is not ignored as it is for keyboard_lastchar: the call is still made, with a null
// pointer.
QB_GLOBAL_SET(KeyboardString,
              IO_SetKeyboardString(RValue_Kind(value) == VALUE_STRING ? RValue_GetStringText(value) : nullptr))

QB_GLOBAL_GET(CursorSprite, g_Run.cursorSprite)
QB_GLOBAL_SET(CursorSprite, g_Run.cursorSprite = Int(value))
QB_GLOBAL_GET(ShowScore, g_Run.showScore)
QB_GLOBAL_SET(ShowScore, g_Run.showScore = Flag(value); g_Run.captionScoreSet = true)
QB_GLOBAL_GET(ShowLives, g_Run.showLives)
QB_GLOBAL_SET(ShowLives, g_Run.showLives = Flag(value))
QB_GLOBAL_GET(ShowHealth, g_Run.showHealth)
QB_GLOBAL_SET(ShowHealth, g_Run.showHealth = Flag(value))
// Captions take the text form of whatever is assigned.
bool GV_CaptionScore(CInstance*, int32_t, RValue* result) { return SetText(result, g_Run.captionScore.c_str()); }
// Changes only the text; captionScoreSet is left to the show_score setter.
QB_GLOBAL_SET(CaptionScore, g_Run.captionScore = TextOf(value))
bool GV_CaptionLives(CInstance*, int32_t, RValue* result) { return SetText(result, g_Run.captionLives.c_str()); }
QB_GLOBAL_SET(CaptionLives, g_Run.captionLives = TextOf(value))
bool GV_CaptionHealth(CInstance*, int32_t, RValue* result) { return SetText(result, g_Run.captionHealth.c_str()); }
QB_GLOBAL_SET(CaptionHealth, g_Run.captionHealth = TextOf(value))
QB_GLOBAL_GET(Fps, g_FrameTiming.fps)
// The rate the debug overlay measures from the frame's own time.
QB_GLOBAL_GET(FpsReal, GR_Debug_FpsReal())

QB_GLOBAL_GET(CurrentTime, Timing_Now() / 1000)
QB_GLOBAL_GET(CurrentYear, Date_GetCurrentTm().tm_year + 1900)
QB_GLOBAL_GET(CurrentMonth, Date_GetCurrentTm().tm_mon + 1)
QB_GLOBAL_GET(CurrentDay, Date_GetCurrentTm().tm_mday)
QB_GLOBAL_GET(CurrentWeekday, Date_GetCurrentTm().tm_wday)
QB_GLOBAL_GET(CurrentHour, Date_GetCurrentTm().tm_hour)
QB_GLOBAL_GET(CurrentMinute, Date_GetCurrentTm().tm_min)
QB_GLOBAL_GET(CurrentSecond, Date_GetCurrentTm().tm_sec)
QB_GLOBAL_GET(EventType, g_EventType)
QB_GLOBAL_GET(EventNumber, g_EventNumber)
QB_GLOBAL_GET(EventObject, g_EventObject)
QB_GLOBAL_GET(EventAction, g_EventAction)
QB_GLOBAL_GET(SecureMode, 0)
QB_GLOBAL_GET(ErrorOccurred, ErrorReport_Occurred())
QB_GLOBAL_SET(ErrorOccurred, ErrorReport_SetOccurred(Real(value) >= 0.5))
bool GV_ErrorLast(CInstance*, int32_t, RValue* result) {
    // A null pointer here reads as an empty string.
    const RefCountedString* last = ErrorReport_LastError();
    return SetText(result, last ? last->m_thing : "");
}
// The converted text is a temporary that lasts until the call has returned, so the pointer is good
// only for that long.
QB_GLOBAL_SET(ErrorLast, ErrorReport_SetLastError(TextOf(value).c_str()))
QB_GLOBAL_GET(ApplicationSurface, g_AppSurface.id)

#undef QB_GLOBAL_SET
#undef QB_GLOBAL_GET

}  // namespace

namespace bvar {

// Names added without a setter, here the mouse position and the two frame rates, get the null
// default from Add's declaration.
void RegisterInputAndCaptions() {
    Add("mouse_x", GV_MouseX);
    Add("mouse_y", GV_MouseY);
    // Assigned numbers go through Int, which rounds halves to even: 2.5 becomes 2 and 3.5 becomes
    // 4. NaN fails the range test and becomes INT32_MIN.
    Add("mouse_button", GV_MouseButton, SV_MouseButton);
    Add("mouse_lastbutton", GV_MouseLastbutton, SV_MouseLastbutton);
    Add("keyboard_key", GV_KeyboardKey, SV_KeyboardKey);
    Add("keyboard_lastkey", GV_KeyboardLastkey, SV_KeyboardLastkey);
    Add("keyboard_lastchar", GV_KeyboardLastchar, SV_KeyboardLastchar);
    Add("keyboard_string", GV_KeyboardString, SV_KeyboardString);
    Add("cursor_sprite", GV_CursorSprite, SV_CursorSprite);
    // Flag rounds before it tests, so 0.5 becomes 0 and means off, 0.6 becomes 1 and means on, and
    // negative numbers are off. An assignment also sets captionScoreSet, even when it turns the
    // score off.
    Add("show_score", GV_ShowScore, SV_ShowScore);
    Add("show_lives", GV_ShowLives, SV_ShowLives);
    Add("show_health", GV_ShowHealth, SV_ShowHealth);
    Add("caption_score", GV_CaptionScore, SV_CaptionScore);
    Add("caption_lives", GV_CaptionLives, SV_CaptionLives);
    Add("caption_health", GV_CaptionHealth, SV_CaptionHealth);
    Add("fps", GV_Fps);
    Add("fps_real", GV_FpsReal);
}

void RegisterTimeAndErrors() {
    Add("current_time", GV_CurrentTime);
    // tm_year counts from 1900, so 124 reads as 2024.
    Add("current_year", GV_CurrentYear);
    // tm_mon runs from 0 to 11, so the getter adds 1 to make January 1.
    Add("current_month", GV_CurrentMonth);
    Add("current_day", GV_CurrentDay);
    // Passed on without a shift, so Sunday is 0 and Saturday 6.
    Add("current_weekday", GV_CurrentWeekday);
    Add("current_hour", GV_CurrentHour);
    Add("current_minute", GV_CurrentMinute);
    Add("current_second", GV_CurrentSecond);
    // The four event names read globals at the moment of access, so a script that needs the values
    // later has to copy them.
    Add("event_type", GV_EventType);
    Add("event_number", GV_EventNumber);
    Add("event_object", GV_EventObject);
    Add("event_action", GV_EventAction);
    Add("secure_mode", GV_SecureMode);
    // The setter compares the unrounded number with 0.5, so exactly 0.5 turns this on, where Flag
    // would round it to 0 and turn it off.
    Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
    Add("error_last", GV_ErrorLast, SV_ErrorLast);
    Add("application_surface", GV_ApplicationSurface);
}

}  // namespace bvar
