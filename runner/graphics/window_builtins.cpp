// The display_ and window_ builtins: the window's operations, the desktop
// display and its modes, and the switches that reach the device at its next
// reset.
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/script_arrays.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/window.h"
#include "runner/library/builtin_table.h"

// Gives scripts thin adapters over the window and display functions: a handler reads its arguments
// by index, calls the GR_ function and writes the answer to result. GR_Window_RegisterBuiltins
// ties each script name to its handler and argument count through two tables. Display mode changes
// reset the device at once through ModeChanged, whereas display_reset and the alternate sync
// switch only set the resize countdown to 1 and leave the work for later. The macro fixes the
// signature that the tables expect; the instance parameters stay unnamed because no handler here
// uses them.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

// A mode change answers for itself; the device is reset whatever it answered.
void ModeChanged(RValue* result, bool changed) {
    // The mode change has already run, since its answer is an argument of this call, so the reset
    // meets the display in its new mode.
    GR_D3D_Reset();
    RValue_SetReal(result, changed ? 1 : 0);
}

QB_BUILTIN(F_DisplayGetWidth) { RValue_SetReal(result, GR_Display_GetWidth()); }
QB_BUILTIN(F_DisplayGetHeight) { RValue_SetReal(result, GR_Display_GetHeight()); }
QB_BUILTIN(F_DisplayGetColourDepth) { RValue_SetReal(result, GR_Display_GetColourDepth()); }
QB_BUILTIN(F_DisplayGetFrequency) { RValue_SetReal(result, GR_Display_GetFrequency()); }
QB_BUILTIN(F_DisplayGetOrientation) { RValue_SetReal(result, 0); }
QB_BUILTIN(F_DisplaySetSize) { ModeChanged(result, GR_Display_SetSize(ZZGI32(args, 0), ZZGI32(args, 1))); }
QB_BUILTIN(F_DisplaySetColourDepth) { ModeChanged(result, GR_Display_SetColourDepth(ZZGI32(args, 0))); }
QB_BUILTIN(F_DisplaySetFrequency) { ModeChanged(result, GR_Display_SetFrequency(ZZGI32(args, 0))); }
QB_BUILTIN(F_DisplaySetAll) {
    ModeChanged(result, GR_Display_ChangeMode(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3)));
}
// The arguments are width, height, frequency and bits, in the order GR_Display_TestMode declares.
// It only asks about the mode, so unlike display_set_all it does not go through ModeChanged and
// causes no reset.
QB_BUILTIN(F_DisplayTestAll) {
    RValue_SetReal(result, GR_Display_TestMode(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3)) ? 1 : 0);
}
// Registered with one argument; the vertical-sync flag is read only when a second is given.
QB_BUILTIN(F_DisplayReset) {
    // Only the low byte of the level counts: 4 stays 4, 260 also becomes 4, and 256 becomes 0.
    GR_Display_Reset(ZZGI32(args, 0) & 0xFF);
    if (argc > 1) GR_Display_SetVSync(ZZGB(args, 1));
    // The countdown starts after both settings are stored, so the coming reset finds them in
    // place.
    g_D3D.resizeCountdown = 1;
}
QB_BUILTIN(F_DisplayMouseGetX) { RValue_SetReal(result, GR_Display_MouseGetX()); }
QB_BUILTIN(F_DisplayMouseGetY) { RValue_SetReal(result, GR_Display_MouseGetY()); }
QB_BUILTIN(F_DisplayMouseSet) { GR_Display_MouseSet(ZZGI32(args, 0), ZZGI32(args, 1)); }
QB_BUILTIN(F_DisplayGetVertexBufferMethod) { RValue_SetReal(result, g_Batch.method); }
QB_BUILTIN(F_DisplaySetVertexBufferMethod) {
    // Vertices already batched must go out under the method they were collected with, so the flush
    // comes before any switch. It also runs when the new method is then refused.
    GraphicsFlush();
    const int method = ZZGI32(args, 0);
    // Values outside 0 to 2 keep the current method. The script gets 0 either way, so it has to
    // read the method back to learn whether the change was taken.
    if (method >= 0 && method <= 2) GR_Batch_SetMethod(method);
    RValue_SetReal(result, 0);
}
QB_BUILTIN(F_DisplayGetAlternateSync) { RValue_SetReal(result, g_D3D.manualVSync ? 1 : 0); }
QB_BUILTIN(F_DisplaySetAlternateSync) {
    // Any true value is stored as plain 1. The flag alone changes nothing on the device, hence the
    // countdown that follows it.
    g_D3D.manualVSync = ZZGB(args, 0) ? 1 : 0;
    g_D3D.resizeCountdown = 1;
    RValue_SetReal(result, 0);
}
// These three handlers serve script functions that have no effect here. One handler can stand
// under many names because none of them looks at its arguments.
QB_BUILTIN(F_ReturnZero) { RValue_SetReal(result, 0); }
QB_BUILTIN(F_ReturnOne) { RValue_SetReal(result, 1); }
// Leaves result untouched, unlike F_ReturnZero, which writes a real 0.
QB_BUILTIN(F_Nothing) {}

// Writes no result, like most of the window setters below; a script sees the effect through the
// matching getter.
QB_BUILTIN(F_WindowSetFullscreen) { GR_Window_SetFullscreen(ZZGB(args, 0)); }
QB_BUILTIN(F_WindowGetFullscreen) { RValue_SetReal(result, GR_Window_GetFullscreen() ? 1 : 0); }
QB_BUILTIN(F_WindowSetCaption) { GR_Window_SetCaption(ZZGS(args, 0)); }
QB_BUILTIN(F_WindowGetCaption) { RValue_SetString(result, GR_Window_GetCaption().c_str()); }
QB_BUILTIN(F_WindowSetCursor) { GR_Window_SetCursor(ZZGI32(args, 0)); }
QB_BUILTIN(F_WindowGetCursor) { RValue_SetReal(result, GR_Window_GetCursor()); }
QB_BUILTIN(F_WindowSetColour) { GR_Window_SetColour(ZZGU32(args, 0)); }
QB_BUILTIN(F_WindowGetColour) { RValue_SetReal(result, GR_Window_GetColour()); }
QB_BUILTIN(F_WindowSetMinWidth) { GR_Window_SetMinWidth(ZZGI32(args, 0)); }
QB_BUILTIN(F_WindowSetMaxWidth) { GR_Window_SetMaxWidth(ZZGI32(args, 0)); }
QB_BUILTIN(F_WindowSetMinHeight) { GR_Window_SetMinHeight(ZZGI32(args, 0)); }
QB_BUILTIN(F_WindowSetMaxHeight) { GR_Window_SetMaxHeight(ZZGI32(args, 0)); }
QB_BUILTIN(F_WindowSetPosition) { GR_Window_SetPosition(ZZGI32(args, 0), ZZGI32(args, 1)); }
// The new size is only pending after this call, so a script that reads window_get_width straight
// afterwards still gets the old client width.
QB_BUILTIN(F_WindowSetSize) { GR_Window_SetSize(ZZGI32(args, 0), ZZGI32(args, 1)); }
QB_BUILTIN(F_WindowSetRectangle) { GR_Window_SetRectangle(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3)); }
QB_BUILTIN(F_WindowCenter) { GR_Window_Center(); }
QB_BUILTIN(F_WindowGetX) { RValue_SetReal(result, GR_Window_GetX()); }
QB_BUILTIN(F_WindowGetY) { RValue_SetReal(result, GR_Window_GetY()); }
// Reports the client area as it is now, without the frame and without a pending size.
QB_BUILTIN(F_WindowGetWidth) { RValue_SetReal(result, GR_Window_GetClientWidth()); }
QB_BUILTIN(F_WindowGetHeight) { RValue_SetReal(result, GR_Window_GetClientHeight()); }
QB_BUILTIN(F_WindowGetVisibleRects) {
    const std::vector<double> rects = GR_Window_GetVisibleRects(ZZGR(args, 0), ZZGR(args, 1), ZZGR(args, 2), ZZGR(args, 3));
    // The script receives one flat array, eight numbers for each adapter: two adapters give 16
    // entries, and an empty adapter list gives an array of length 0.
    RValue_SetRealArray(result, rects.data(), int(rects.size()));
}
// Reads the pointer position in the window, before any view mapping is applied to it.
QB_BUILTIN(F_WindowMouseGetX) { RValue_SetReal(result, GR_Window_MouseGetX()); }
QB_BUILTIN(F_WindowMouseGetY) { RValue_SetReal(result, GR_Window_MouseGetY()); }
// Has no effect while the window lacks the focus, because GR_Window_MouseSet then returns early.
QB_BUILTIN(F_WindowMouseSet) { GR_Window_MouseSet(ZZGI32(args, 0), ZZGI32(args, 1)); }

}  // namespace

// Constant, in step with window_get_visible, which is registered with F_ReturnOne, and with
// window_set_visible, which does nothing. If a window can ever be hidden by a script, all three
// have to change together, since the mouse stage depends on this answer.
bool GR_Window_GetVisible() { return true; }

// The argument count in each entry has to cover the highest index its handler reads without
// checking argc: window_set_rectangle reads up to args 3 and is registered with 4. The flag is
// also set for display_test_all, which changes no mode, and for display_reset. Both tables are
// static, so their entries stay valid for the whole run.
void GR_Window_RegisterBuiltins() {
    // The mode changes carry the flag 1, the rest 0.
    static const BuiltinTableEntry kDisplay[] = {
        {"display_get_width", F_DisplayGetWidth, 0, false},
        {"display_get_height", F_DisplayGetHeight, 0, false},
        {"display_get_colordepth", F_DisplayGetColourDepth, 0, false},
        {"display_get_frequency", F_DisplayGetFrequency, 0, false},
        {"display_get_orientation", F_DisplayGetOrientation, 0, false},
        {"display_set_size", F_DisplaySetSize, 2, true},
        {"display_set_colordepth", F_DisplaySetColourDepth, 1, true},
        {"display_set_frequency", F_DisplaySetFrequency, 1, true},
        {"display_set_all", F_DisplaySetAll, 4, true},
        {"display_test_all", F_DisplayTestAll, 4, true},
        {"display_reset", F_DisplayReset, 1, true},
        {"display_mouse_get_x", F_DisplayMouseGetX, 0, false},
        {"display_mouse_get_y", F_DisplayMouseGetY, 0, false},
        {"display_mouse_set", F_DisplayMouseSet, 2, false},
        {"display_get_windows_vertex_buffer_method", F_DisplayGetVertexBufferMethod, 0, false},
        {"display_set_windows_vertex_buffer_method", F_DisplaySetVertexBufferMethod, 1, false},
        {"display_get_windows_alternate_sync", F_DisplayGetAlternateSync, 0, false},
        {"display_set_windows_alternate_sync", F_DisplaySetAlternateSync, 1, false},
        {"display_set_ui_visibility", F_ReturnZero, 1, false},
    };
    // The first entries accept the older window switches and ignore them, and their getters answer
    // with fixed values: visible is 1, while border, icons, staying on top and sizeable are 0. The
    // color and colour spellings share one handler each, so a change to a handler reaches both
    // names.
    static const BuiltinTableEntry kWindow[] = {
        {"window_set_visible", F_Nothing, 1, false},
        {"window_set_showborder", F_Nothing, 1, false},
        {"window_set_showicons", F_Nothing, 1, false},
        {"window_set_stayontop", F_Nothing, 1, false},
        {"window_set_sizeable", F_Nothing, 1, false},
        {"window_default", F_Nothing, 0, false},
        {"window_get_visible", F_ReturnOne, 0, false},
        {"window_get_showborder", F_ReturnZero, 0, false},
        {"window_get_showicons", F_ReturnZero, 0, false},
        {"window_get_stayontop", F_ReturnZero, 0, false},
        {"window_get_sizeable", F_ReturnZero, 0, false},
        {"window_set_fullscreen", F_WindowSetFullscreen, 1, false},
        {"window_get_fullscreen", F_WindowGetFullscreen, 0, false},
        {"window_set_caption", F_WindowSetCaption, 1, false},
        {"window_get_caption", F_WindowGetCaption, 0, false},
        {"window_set_cursor", F_WindowSetCursor, 1, false},
        {"window_get_cursor", F_WindowGetCursor, 0, false},
        {"window_set_color", F_WindowSetColour, 1, false},
        {"window_set_colour", F_WindowSetColour, 1, false},
        {"window_get_color", F_WindowGetColour, 0, false},
        {"window_get_colour", F_WindowGetColour, 0, false},
        {"window_set_min_width", F_WindowSetMinWidth, 1, false},
        {"window_set_max_width", F_WindowSetMaxWidth, 1, false},
        {"window_set_min_height", F_WindowSetMinHeight, 1, false},
        {"window_set_max_height", F_WindowSetMaxHeight, 1, false},
        {"window_set_position", F_WindowSetPosition, 2, false},
        {"window_set_size", F_WindowSetSize, 2, false},
        {"window_set_rectangle", F_WindowSetRectangle, 4, false},
        {"window_center", F_WindowCenter, 0, false},
        {"window_get_x", F_WindowGetX, 0, false},
        {"window_get_y", F_WindowGetY, 0, false},
        {"window_get_width", F_WindowGetWidth, 0, false},
        {"window_get_height", F_WindowGetHeight, 0, false},
        {"window_get_visible_rects", F_WindowGetVisibleRects, 4, false},
        {"window_mouse_get_x", F_WindowMouseGetX, 0, false},
        {"window_mouse_get_y", F_WindowMouseGetY, 0, false},
        {"window_mouse_set", F_WindowMouseSet, 2, false},
    };
    Builtin_AddTable(kDisplay);
    Builtin_AddTable(kWindow);
}
