/*
 * Answers the joystick builtins from the first two pad devices. Each builtin turns its id argument
 * into a device index and then reads the device anew, so two calls in one frame can differ, unlike
 * the frame input state. A failed read gives a fixed answer: 0, an empty name, -1 for the hat or
 * 101 for the direction. Separately, a small stage state keeps one presence bit per device,
 * refreshed only while it is marked as in use.
 */
#include "runner/input/joystick.h"

#include "platform/gamepad/gamepad.h"
#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"

namespace {

JoystickStageState g_stage;

// Indices other than 0 and 1 give null without asking the pad layer, and ReadState reports that as
// a failed read.
const PadDevice* DeviceOf(int which) { return which == 0 || which == 1 ? Pad_Device(which) : nullptr; }

bool ReadState(int which, PadJoystickState* s) {
    const PadDevice* d = DeviceOf(which);
    return d && Pad_ReadJoystick(d->id, s);
}

// Moves the signed axis range up to start at zero: -32768 becomes 0, 0 becomes 32768 and 32767
// becomes 65535.
uint32_t Position(int16_t axis) { return uint32_t(int32_t(axis) + 32768); }

#define QB_JOY_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

int Which(RValue* args) { return Joystick_FromId(ZZGI32(args, 0)); }

QB_JOY_BUILTIN(F_JoystickExists) {
    JoystickPosition p;
    RValue_SetReal(result, Joystick_Read(Which(args), &p) ? 1.0 : 0.0);
}

QB_JOY_BUILTIN(F_JoystickDirection) { RValue_SetReal(result, Joystick_Direction(Which(args))); }

QB_JOY_BUILTIN(F_JoystickName) {
    JoystickCaps c;
    RValue_SetString(result, Joystick_Caps(Which(args), &c) ? c.name.c_str() : "");
}

// The member pointer picks the field at compile time, so the axis and button counts share one
// body.
template <uint32_t JoystickCaps::*Field>
QB_JOY_BUILTIN(F_JoystickCount) {
    JoystickCaps c;
    RValue_SetReal(result, Joystick_Caps(Which(args), &c) ? double(c.*Field) : 0.0);
}

QB_JOY_BUILTIN(F_JoystickHasPov) {
    JoystickCaps c;
    RValue_SetReal(result, Joystick_Caps(Which(args), &c) && c.hasPov ? 1.0 : 0.0);
}

QB_JOY_BUILTIN(F_JoystickCheckButton) {
    const int which = Which(args);
    const int n = ZZGI32(args, 1);
    JoystickPosition p;
    // The range test guards the shift, which is undefined for negative counts or counts of 32 and
    // more. Buttons count from 1, so button 3 tests bit 2.
    const bool down = n >= 1 && n <= 32 && Joystick_Read(which, &p) && ((p.buttons >> (n - 1)) & 1u) != 0;
    RValue_SetReal(result, down ? 1.0 : 0.0);
}

template <uint32_t JoystickPosition::*Field>
QB_JOY_BUILTIN(F_JoystickPos) {
    JoystickPosition p;
    // Maps 0 to -1, 32767 to 0 and 65534 to 1. A resting axis at 32768 therefore gives about
    // 0.00003, and 65535 slightly more than 1, so scripts should not expect an exact 0.
    RValue_SetReal(result, Joystick_Read(Which(args), &p) ? double(float(p.*Field) / 32767.0f - 1.0f) : 0.0);
}

QB_JOY_BUILTIN(F_JoystickPov) {
    JoystickPosition p;
    double degrees = -1.0;
    if (Joystick_Read(Which(args), &p)) {
        // The hat is held in hundredths of a degree, so 9000 gives 90. Anything above 36000 is
        // taken as no direction and answers -1.
        degrees = p.pov / 100.0;
        if (degrees > 360.0) degrees = -1.0;
    }
    RValue_SetReal(result, degrees);
}

}  // namespace

// Builds the position in a local and copies it at the end, so out is untouched when the read
// fails.
bool Joystick_Read(int which, JoystickPosition* out) {
    PadJoystickState s;
    if (!ReadState(which, &s)) return false;
    JoystickPosition p;
    p.x = Position(s.axes[0]);
    p.y = Position(s.axes[1]);
    p.z = Position(s.axes[2]);
    p.r = Position(s.axes[3]);
    p.u = Position(s.axes[4]);
    p.v = Position(s.axes[5]);
    // Bounded by the 32 bits of the mask as well as by the device's own count; further buttons are
    // dropped.
    for (int b = 0; b < 32 && b < s.buttonCount; ++b) {
        if (s.buttons[b]) p.buttons |= 1u << b;
    }
    p.pov = s.hats[0] == kPadHatCentred ? kJoystickPovCentred : s.hats[0];
    *out = p;
    return true;
}

bool Joystick_Caps(int which, JoystickCaps* out) {
    PadJoystickState s;
    if (!ReadState(which, &s)) return false;
    // DeviceOf cannot be null at this point, because ReadState has just succeeded for the same
    // index.
    out->name = DeviceOf(which)->name;
    out->axes = uint32_t(s.axisCount < 6 ? s.axisCount : 6);
    out->buttons = uint32_t(s.buttonCount < 32 ? s.buttonCount : 32);
    out->hasPov = s.hatCount > 0;
    return true;
}

// Adds a column of 0 to 2 and a row of 0, 3 or 6 to 97. Both axes at 0 give 97 + 0 + 6 = 103; both
// at 32768 give 97 + 1 + 3 = 101, the same answer as for an unreadable device.
int Joystick_Direction(int which) {
    JoystickPosition p;
    if (!Joystick_Read(which, &p)) return 101;
    // The two axes word their limits differently but agree: 20000 to 44000 is the middle on both.
    const int column = p.x < 20000 ? 0 : (p.x < 44001 ? 1 : 2);
    const int row = p.y < 20000 ? 6 : (p.y > 44000 ? 0 : 3);
    return 97 + column + row;
}

JoystickStageState& Joystick_StageState() { return g_stage; }

void Joystick_UpdatePresent() {
    if (!g_stage.inUse) return;
    JoystickPosition p;
    for (int which = 0; which < 2; ++which) {
        const uint32_t bit = 1u << which;
        // Changes only this device's bit, so the other device's result is kept.
        g_stage.present = Joystick_Read(which, &p) ? (g_stage.present | bit) : (g_stage.present & ~bit);
    }
}

void Joystick_RegisterFunctions() {
    // The number in each entry matches the arguments its body reads: 2 for joystick_check_button,
    // 1 for the rest. The bodies do not check the count themselves.
    static const BuiltinTableEntry kEntries[] = {
        {"joystick_exists", F_JoystickExists, 1, false},
        {"joystick_direction", F_JoystickDirection, 1, false},
        {"joystick_name", F_JoystickName, 1, false},
        {"joystick_axes", F_JoystickCount<&JoystickCaps::axes>, 1, false},
        {"joystick_buttons", F_JoystickCount<&JoystickCaps::buttons>, 1, false},
        {"joystick_has_pov", F_JoystickHasPov, 1, false},
        {"joystick_check_button", F_JoystickCheckButton, 2, false},
        {"joystick_xpos", F_JoystickPos<&JoystickPosition::x>, 1, false},
        {"joystick_ypos", F_JoystickPos<&JoystickPosition::y>, 1, false},
        {"joystick_zpos", F_JoystickPos<&JoystickPosition::z>, 1, false},
        {"joystick_rpos", F_JoystickPos<&JoystickPosition::r>, 1, false},
        {"joystick_upos", F_JoystickPos<&JoystickPosition::u>, 1, false},
        {"joystick_vpos", F_JoystickPos<&JoystickPosition::v>, 1, false},
        {"joystick_pov", F_JoystickPov, 1, false},
    };
    Builtin_AddTable(kEntries);
}
