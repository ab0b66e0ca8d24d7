#include "runner/run/window_input.h"

#include "runner/graphics/app_surface.h"
#include "runner/core/run_state.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"
#include "runner/input/input_hooks.h"
#include "runner/room/room.h"
#include "runner/room/room_commands.h"
#include "runner/run/entry.h"
#include "runner/run/room_switch.h"
#include "runner/services/platform_events.h"

namespace {

bool CursorPosition(int* x, int* y) {
    *x = GR_Display_MouseGetX();
    *y = GR_Display_MouseGetY();
    return true;
}

// A quit that arrives while a builtin waits for input clears the running flag.
void PumpMessages() { ProcessMessages(); }
bool WindowFocused() { return g_Window.active; }

void WindowSize(int* width, int* height) {
    *width = GR_Window_GetClientWidth();
    *height = GR_Window_GetClientHeight();
}

// The virtual keys' quads go untextured into the vertex batch.
OverlayVertex* OverlayAlloc(int primitive, int, int vertexSize, int count) {
    if (count <= 0) return nullptr;
    return static_cast<OverlayVertex*>(GR_Batch_Alloc(primitive, nullptr, uint32_t(vertexSize), uint32_t(count)));
}

// The debug panel maps the pointer into the port of view 0 when the room
// shows it, else into the room.
bool PanelSpace(int* width, int* height) {
    const CRoom* room = Room_Current();
    if (!room) return false;
    if (room->m_viewsEnabled && room->m_views[0].visible) {
        *width = room->m_views[0].portW;
        *height = room->m_views[0].portH;
    } else {
        *width = room->m_width;
        *height = room->m_height;
    }
    return true;
}

}  // namespace

void Run_InstallWindowInput() {
    GR_InputHandlers h;
    h.onKeyDown = IO_OnKeyDown;
    h.onKeyUp = IO_OnKeyUp;
    h.onChar = IO_OnChar;
    h.onMouseDown = IO_OnMouseDown;
    h.onMouseUp = IO_OnMouseUp;
    h.onMouseWheelUp = IO_OnMouseWheelUp;
    h.onMouseWheelDown = IO_OnMouseWheelDown;
    h.onMouseMove = IO_OnMouseMove;
    // No device-change handler: the pads' own poll notices devices that come or go.
    // Alt+F4 in a run launched by another game ends this game, not the program.
    h.onGameEndRequest = Command_EndGame;
    h.onDeactivate = Platform_RequestPauseEvent;
    GR_Window_SetInputHandlers(h);
    InputHooks& io = IO_Hooks();
    io.guiTransform = GR_Gui_InverseTransform;
    io.guiSize = GR_Gui_GetSize;
    io.appSurfaceRect = GR_AppSurface_GetPlace;
    io.cursorPosition = CursorPosition;
    io.backBufferSize = GR_D3D_GetBackBufferSize;
    io.windowSize = WindowSize;
    io.pumpMessages = PumpMessages;
    io.windowFocused = WindowFocused;
    io.beginOverlay = GR_Debug_BeginOverlay;
    io.endOverlay = GR_Debug_EndOverlay;
    io.batchAlloc = OverlayAlloc;
    // The audio overlay and listing are the audio subsystem's to fill.
    DebugOverlayHooks& overlay = GR_Debug_Hooks();
    overlay.debuggerPaused = [] { return g_Run.debuggerPaused != 0; };
    overlay.panelSpace = PanelSpace;
}
