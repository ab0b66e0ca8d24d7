// The window procedure: the platform's messages turned into the runner's
// input calls, activation, resizing by the user and the Alt+Enter and Alt+F4 keys.
#include <cstdint>

#include "runner/core/game_options.h"
#include "runner/core/run_control.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/window.h"
#include "runner/graphics/window_state.h"

namespace {

// Any callback in this set may be unset, so each function below that passes a message on tests its
// callback first.
GR_InputHandlers g_input;

enum : int {
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkF4 = 0x73,
    kVkLShift = 0xA0,
    kVkRShift = 0xA1,
    kVkLControl = 0xA2,
    kVkRControl = 0xA3,
    kVkLMenu = 0xA4,
    kVkRMenu = 0xA5,
};

// The side-specific key that follows a generic Shift, Ctrl or Alt message; 0 for other keys.
int SidedKey(int vk, bool right) {
    switch (vk) {
        case kVkShift: return right ? kVkRShift : kVkLShift;
        case kVkControl: return right ? kVkRControl : kVkLControl;
        case kVkMenu: return right ? kVkRMenu : kVkLMenu;
        default: return 0;
    }
}

// The callback gets the address of a local copy, so a write through it cannot change the vk that
// OnKeyDown goes on to use for the sided key and the Alt+Enter test.
void SendKeyDown(int vk, int modifiers, bool repeat) {
    if (!g_input.onKeyDown) return;
    int key = vk;
    g_input.onKeyDown(&key, modifiers, repeat);
}

void SendKeyUp(int vk) {
    if (!g_input.onKeyUp) return;
    int key = vk;
    g_input.onKeyUp(&key);
}

void OnKeyDown(int vk, bool right, bool repeat, uint32_t modifiers) {
    const bool alt = (modifiers & kWindowModAlt) != 0;
    if (vk == kVkF4 && alt) {
        // Alt+F4 closes the window, unless this run was launched by another game.
        if (!RunControl_IsChained()) {
            // Returning here keeps this F4 press from the key-down callback; its release still
            // arrives through OnKeyUp.
            GR_Window_Close();
            return;
        }
        // No return here: a chained run asks for the game to end and then reports F4 like any
        // other key.
        if (g_input.onGameEndRequest) g_input.onGameEndRequest();
    }
    SendKeyDown(vk, int(modifiers), repeat);
    // The generic code goes first, then the sided one: the right Shift sends 0x10 and then 0xA1.
    // OnKeyUp keeps the same order, so both codes are also released.
    if (const int sided = SidedKey(vk, right)) SendKeyDown(sided, int(modifiers), repeat);
    // Excluding repeats makes a held Alt+Enter switch once instead of flickering between the
    // modes. The Enter press has already been reported by then.
    if (vk == kVkReturn && alt && !repeat && g_Options.altEnter) {
        GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
    }
}

void OnKeyUp(int vk, bool right) {
    SendKeyUp(vk);
    if (const int sided = SidedKey(vk, right)) SendKeyUp(sided);
}

void OnCharacter(uint16_t c) {
    if (g_input.onChar) g_input.onChar(&c);
}

void OnMouseMove(int x, int y) {
    if (g_input.onMouseMove) g_input.onMouseMove(x, y);
}

void OnMouseDown(int button, int x, int y) {
    // Only the first button held takes the capture. With two buttons pressed the count goes 1, 2,
    // and the capture lasts until the second release brings it back to 0.
    if (++g_Window.captureCount == 1) Window_CaptureMouse(true);
    if (g_input.onMouseDown) g_input.onMouseDown(button, x, y);
}

void OnMouseUp(int button, int x, int y) {
    if (--g_Window.captureCount <= 0) {
        // A release with no matching press would leave -1 here; the next press would then count to
        // 0 and never capture the mouse.
        g_Window.captureCount = 0;
        Window_CaptureMouse(false);
    }
    if (g_input.onMouseUp) g_input.onMouseUp(button, x, y);
}

void OnMouseWheel(int delta, uint32_t modifiers, int x, int y) {
    int handled = 0;
    auto handler = delta > 0 ? g_input.onMouseWheelUp : g_input.onMouseWheelDown;
    if (handler) handler(int(modifiers), x, y, &handled);
}

// A size change by the user or the window manager: applied ten frames later.
void OnResized(int width, int height) {
    // This test comes before the skip flag, so a message ignored here does not use up
    // skipNextSize.
    if (g_Window.sizing || g_D3D.fullScreen) return;
    if (g_Window.skipNextSize) {
        g_Window.skipNextSize = false;
        return;
    }
    g_Window.userResize = true;
    // One zero side makes the whole size empty: 0 by 300 is stored as -1 by -1, not as a
    // half-valid size.
    const bool empty = width == 0 || height == 0;
    g_D3D.pendingWidth = empty ? -1 : width;
    g_D3D.pendingHeight = empty ? -1 : height;
    // Each further message replaces the pending size and sets the count back to 10, so a
    // continuous drag keeps putting the resize off.
    g_D3D.resizeCountdown = 10;
}

void OnFocus(bool gained) {
    // The flag changes before the callback runs, so onDeactivate already sees an inactive window.
    g_Window.active = gained;
    if (!gained && g_input.onDeactivate) g_input.onDeactivate();
}

void OnDeviceChange() {
    if (g_input.onDeviceChange) g_input.onDeviceChange();
}

}  // namespace

void GR_Window_SetInputHandlers(const GR_InputHandlers& handlers) { g_input = handlers; }
const GR_InputHandlers& GR_Window_GetInputHandlers() { return g_input; }

void GR_Window_ProcInstall() {
    WindowHandlers h;
    h.keyDown = OnKeyDown;
    h.keyUp = OnKeyUp;
    h.character = OnCharacter;
    h.mouseMove = OnMouseMove;
    h.mouseDown = OnMouseDown;
    h.mouseUp = OnMouseUp;
    h.mouseWheel = OnMouseWheel;
    h.resized = OnResized;
    h.focus = OnFocus;
    h.closeRequested = GR_Window_Close;
    h.deviceChange = OnDeviceChange;
    Window_SetHandlers(h);
}
