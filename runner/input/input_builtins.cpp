/*
 * Answers the keyboard and mouse builtins from the input state and enters them in the builtin
 * table. The plain checks read the frame state, while numlock, key pushes and the direct check go
 * to the platform keyboard. The clear builtins pump window messages and then wipe flags; the wait
 * builtins reset the last key or button and pump until the window state reports a new one. The
 * exported mouse tests serve the mouse builtins too, through one shared helper.
 */
#include "runner/input/input_builtins.h"

#include <chrono>
#include <thread>

#include "platform/window/keyboard.h"
#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/input/input_frame.h"
#include "runner/input/input_hooks.h"
#include "runner/input/input_state.h"
#include "runner/input/joystick.h"
#include "runner/input/window_input.h"
#include "runner/library/builtin_table.h"
#include "runner/vm/interpreter.h"

namespace {

constexpr int kVkNumLock = 144;

// The instances and the argument count are left unnamed, so a body can use only result and args.
#define QB_INPUT_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

// Does nothing while the hook is empty. The handlers write the window state, not the frame state,
// which is why the waits below test the window side.
void Pump() {
    if (IO_Hooks().pumpMessages) IO_Hooks().pumpMessages();
}

// Pumps until `arrived` holds, sleeping 50 ms between pumps.
template <typename Arrived>
void WaitFor(Arrived arrived) {
    // A refused wait returns before any message is pumped, though the caller has by then reset the
    // last key or button.
    if (VM_RefuseWait()) return;
    // This pump comes before the first test, so input that is already queued ends the wait without
    // a sleep.
    Pump();
    while (!arrived()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Pump();
    }
}

// Calls test once for a single button, or over buttons 1 to 3 for the group codes. With only
// button 2 set, -1 gives true and 0 gives false. Other codes go straight to test, which reads
// false outside 1 to 3.
bool MouseCheck(bool (*test)(int, int), int button, int device) {
    // Must come before the group codes: on a bad device each test reads false, so button 0 would
    // answer true.
    if (device < 0 || device >= kMouseDevices) return false;
    if (button == -1 || button == 0) {
        bool any = false;
        for (int b = 1; b <= kMouseButtons; ++b) any = any || test(b, device);
        return button == -1 ? any : !any;
    }
    return test(button, device);
}

// Keys 0 and 1 (none, any) over a whole flag set, as the down flags have it.
bool KeyCheck(bool (*test)(int), int key) {
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < kInputKeys && !any; ++k) any = test(k);
        return key == 0 ? !any : any;
    }
    return test(key);
}

QB_INPUT_BUILTIN(F_KeyboardGetNumlock) { SetBool(result, Keyboard_NumLockOn()); }

QB_INPUT_BUILTIN(F_KeyboardSetNumlock) {
    // A press and release flips the lock, so pushing them when the state already matches would
    // turn it the wrong way.
    if (ZZGB(args, 0) == Keyboard_NumLockOn()) return;
    Keyboard_Push(kVkNumLock, true);
    Keyboard_Push(kVkNumLock, false);
}

QB_INPUT_BUILTIN(F_KeyboardKeyPress) { Keyboard_Push(ZZGI32(args, 0), true); }
QB_INPUT_BUILTIN(F_KeyboardKeyRelease) { Keyboard_Push(ZZGI32(args, 0), false); }

QB_INPUT_BUILTIN(F_KeyboardSetMap) {
    // Read into a local so that the key is converted before the mapped value; C++ leaves the order
    // of arguments within one call open.
    const int key = ZZGI32(args, 0);
    IO_SetKeyMap(key, ZZGI32(args, 1));
}

QB_INPUT_BUILTIN(F_KeyboardGetMap) { RValue_SetReal(result, IO_GetKeyMap(ZZGI32(args, 0))); }
QB_INPUT_BUILTIN(F_KeyboardUnsetMap) { IO_ResetKeyMap(); }

QB_INPUT_BUILTIN(F_KeyboardCheck) { SetBool(result, IO_KeyboardCheck(ZZGI32(args, 0))); }
// Goes through KeyCheck because IO_GetKeyPressed alone would take 0 and 1 as plain flag indices.
QB_INPUT_BUILTIN(F_KeyboardCheckPressed) { SetBool(result, KeyCheck(IO_GetKeyPressed, ZZGI32(args, 0))); }
QB_INPUT_BUILTIN(F_KeyboardCheckReleased) { SetBool(result, KeyCheck(IO_GetKeyReleased, ZZGI32(args, 0))); }

QB_INPUT_BUILTIN(F_KeyboardCheckDirect) {
    const int key = ZZGI32(args, 0);
    // The range test shields Keyboard_HeldNow from codes outside 0 to 255. Codes 0 and 1 have no
    // group meaning here.
    SetBool(result, key >= 0 && key < kInputKeys && Keyboard_HeldNow(key));
}

QB_INPUT_BUILTIN(F_MouseCheckButton) { SetBool(result, IO_MouseCheckButton(ZZGI32(args, 0), 0)); }
QB_INPUT_BUILTIN(F_MouseCheckButtonPressed) { SetBool(result, IO_MouseCheckButtonPressed(ZZGI32(args, 0), 0)); }
QB_INPUT_BUILTIN(F_MouseCheckButtonReleased) { SetBool(result, IO_MouseButtonReleased(ZZGI32(args, 0), 0)); }
QB_INPUT_BUILTIN(F_MouseWheelUp) { SetBool(result, IO_GetWheelUp(0)); }
QB_INPUT_BUILTIN(F_MouseWheelDown) { SetBool(result, IO_GetWheelDown(0)); }

QB_INPUT_BUILTIN(F_KeyboardClear) {
    const int key = ZZGI32(args, 0);
    // Pumping first lets waiting messages set their flags before the wipe. In the other order they
    // would set the key again at the next pump.
    Pump();
    IO_ClearKey(key);
}

QB_INPUT_BUILTIN(F_MouseClear) {
    const int button = ZZGI32(args, 0);
    Pump();
    // Only -1 is expanded to buttons 1 to 3; 0 falls through to IO_ClearButton, which ignores it.
    if (button == -1) {
        for (int b = 1; b <= kMouseButtons; ++b) IO_ClearButton(b, 0);
    } else {
        IO_ClearButton(button, 0);
    }
}

QB_INPUT_BUILTIN(F_IoClear) {
    Pump();
    IO_Clear();
}

QB_INPUT_BUILTIN(F_IoHandle) { Pump(); }
QB_INPUT_BUILTIN(F_DeviceMouseDbclickEnable) {}

QB_INPUT_BUILTIN(F_KeyboardWait) {
    // Zeroes the last key on both sides; an earlier key left there would end the wait at once.
    IO_SetLastKey(0);
    WaitFor([] { return IO_WindowState().lastKey != 0; });
}

QB_INPUT_BUILTIN(F_MouseWait) {
    // Written directly because IO_SetMouseLastButton refuses button 0 and does not touch the
    // window side.
    IO_FrameState().mouseLastButton[0] = 0;
    IO_WindowState().mouseLastButton = 0;
    WaitFor([] { return IO_WindowState().mouseLastButton != 0; });
}

}  // namespace

bool IO_MouseCheckButton(int button, int device) { return MouseCheck(IO_GetButtonDown, button, device); }
bool IO_MouseCheckButtonPressed(int button, int device) { return MouseCheck(IO_GetButtonPressed, button, device); }
bool IO_MouseButtonReleased(int button, int device) { return MouseCheck(IO_GetButtonReleased, button, device); }

void Input_RegisterFunctions() {
    static const BuiltinTableEntry kKeyboardAndMouse[] = {
        {"keyboard_get_numlock", F_KeyboardGetNumlock, 0, false},
        {"keyboard_set_numlock", F_KeyboardSetNumlock, 1, false},
        {"keyboard_key_press", F_KeyboardKeyPress, 1, false},
        {"keyboard_key_release", F_KeyboardKeyRelease, 1, false},
        {"keyboard_set_map", F_KeyboardSetMap, 2, false},
        {"keyboard_get_map", F_KeyboardGetMap, 1, false},
        {"keyboard_unset_map", F_KeyboardUnsetMap, 0, false},
        {"keyboard_check", F_KeyboardCheck, 1, false},
        {"keyboard_check_pressed", F_KeyboardCheckPressed, 1, false},
        {"keyboard_check_released", F_KeyboardCheckReleased, 1, false},
        {"keyboard_check_direct", F_KeyboardCheckDirect, 1, false},
        {"mouse_check_button", F_MouseCheckButton, 1, false},
        {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1, false},
        {"mouse_check_button_released", F_MouseCheckButtonReleased, 1, false},
        {"mouse_wheel_up", F_MouseWheelUp, 0, false},
        {"mouse_wheel_down", F_MouseWheelDown, 0, false},
    };
    static const BuiltinTableEntry kClearAndWait[] = {
        {"keyboard_clear", F_KeyboardClear, 1, false},
        {"mouse_clear", F_MouseClear, 1, false},
        {"io_clear", F_IoClear, 0, false},
        {"io_handle", F_IoHandle, 0, false},
        {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0, false},
        {"keyboard_wait", F_KeyboardWait, 0, false},
        {"mouse_wait", F_MouseWait, 0, false},
    };
    // The entries are split into two tables so that the joystick builtins can be registered
    // between them, which keeps the registrar's order.
    Builtin_AddTable(kKeyboardAndMouse);
    Joystick_RegisterFunctions();
    Builtin_AddTable(kClearAndWait);
}
