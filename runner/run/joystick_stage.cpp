/*
 * Turns the state of two joysticks into object events. Joystick_Poll decides on its first full
 * call whether the game has such events, keeps that answer in the shared stage state, and then
 * fires for each stick marked present.
 */
#include "runner/run/joystick_stage.h"

#include "runner/core/launch_options.h"
#include "runner/input/joystick.h"
#include "runner/object/event_lists.h"
#include "runner/object/object.h"
#include "runner/run/event_stages.h"

namespace {

// The joystick events objects can have: 16 to 19, 21 to 28, 31 to 34, 36 to 43.
bool AnyObjectHasJoystickEvents() {
    int count = 0;
    for (int first : {16, 21, 31, 36}) {
        const int last = first == 16 || first == 31 ? first + 3 : first + 7;
        for (int n = first; n <= last; ++n) count += EventList_Get(EVENT_MOUSE, n).count;
    }
    return count > 0;
}

// Events base .. base + 3 for left, right, up and down; base + 4 + n for button n.
void FireFor(int which, int base) {
    JoystickPosition p;
    if (!Joystick_Read(which, &p)) return;
    // Values from 20000 to 44000 fire nothing on that axis, and a diagonal fires two events.
    if (p.x < 20000) HandleJoystickEvent(base);
    if (p.x > 44000) HandleJoystickEvent(base + 1);
    if (p.y < 20000) HandleJoystickEvent(base + 2);
    if (p.y > 44000) HandleJoystickEvent(base + 3);
    for (int n = 1; n <= 8; ++n) {
        // Button 3 is bit 2 and, with base 16, fires event 16 + 4 + 3 = 23.
        if (p.buttons & (1u << (n - 1))) HandleJoystickEvent(base + 4 + n);
    }
}

}  // namespace

void Joystick_Poll() {
    if (g_Launch.noDirectInput) return;
    JoystickStageState& s = Joystick_StageState();
    if (!s.decided) {
        s.decided = true;
        s.inUse = AnyObjectHasJoystickEvents();
    }
    if (!s.inUse) return;
    if (s.present & 0x10000) {
        // Cleared before the refresh, so bits the refresh sets are not wiped.
        s.present &= ~0x10000u;
        Joystick_UpdatePresent();
    }
    if (s.present == 0) return;
    if (s.present & 1) FireFor(0, 16);
    if (s.present & 2) FireFor(1, 31);
}
