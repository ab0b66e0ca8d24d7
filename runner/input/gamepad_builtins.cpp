/*
 * Exposes the pad table to scripts as gamepad builtins. Each builtin that takes a pad number looks
 * the pad up from argument 0 and sets a default result first, so a bad number gives 0, or an empty
 * text for the description. Script constants go through the mapping functions together with the
 * pad number before they reach CGamepad's methods, because the same constant has different codes
 * on different kinds of pad. The registration function at the end adds the table of names and then
 * starts the device layer.
 */
#include <cstdint>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_builtins.h"
#include "runner/library/builtin_table.h"

namespace {

// Gives each builtin the one signature the function table needs; templates below use it too, so
// one body can serve several entries.
#define QB_PAD_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

// The pad argument 0 names; null (and a result of 0) for a bad pad number.
CGamepad* PadOf(RValue* result, RValue* args) {
    // Set before the lookup, so a builtin that finds no pad can simply return and still leave a
    // number behind.
    RValue_SetReal(result, 0.0);
    return Gamepad_Get(ZZGI32(args, 0));
}

// The same for the builtins that read buttons or axes or drive the pad.
CGamepad* InputPadOf(RValue* result, RValue* args) {
    Gamepad_WarnNoXInput();
    return PadOf(result, args);
}

QB_PAD_BUILTIN(F_GamepadIsSupported) { RValue_SetReal(result, Gamepad_IsXInputLoaded() ? 1.0 : 0.0); }
QB_PAD_BUILTIN(F_GamepadGetDeviceCount) { RValue_SetReal(result, Gamepad_Count()); }

QB_PAD_BUILTIN(F_GamepadIsConnected) {
    if (CGamepad* pad = PadOf(result, args)) RValue_SetReal(result, pad->m_connected ? 1.0 : 0.0);
}

QB_PAD_BUILTIN(F_GamepadGetDescription) {
    // Looks the pad up directly because the result here is a string, not the 0 that PadOf writes.
    CGamepad* pad = Gamepad_Get(ZZGI32(args, 0));
    RValue_SetString(result, pad ? pad->m_description : "");
}

// The field is a template argument, so each setting becomes a plain function that fits the table
// without extra data.
template <float CGamepad::*Field>
QB_PAD_BUILTIN(F_GamepadGetSetting) {
    if (CGamepad* pad = PadOf(result, args)) RValue_SetReal(result, pad->*Field);
}

template <float CGamepad::*Field>
void SetSetting(RValue* result, RValue* args, const char* outOfRange) {
    CGamepad* pad = PadOf(result, args);
    // The value is fetched before the pad is tested, so argument 1 is read even for a bad pad
    // number. The builtins below follow the same order.
    const float value = ZZGF(args, 1);
    if (!pad) return;
    // Written as a negated range test so that not-a-number, for which both comparisons are false,
    // is refused as well. 0 and 1 themselves are accepted, and a refused value leaves the old
    // setting in place.
    if (!(value >= 0.0f && value <= 1.0f)) {
        Error_ReportScript(outOfRange, false);
        return;
    }
    pad->*Field = value;
}

QB_PAD_BUILTIN(F_GamepadSetButtonThreshold) {
    SetSetting<&CGamepad::m_threshold>(result, args, "Button threshold is outside the accepted range");
}
QB_PAD_BUILTIN(F_GamepadSetAxisDeadzone) {
    SetSetting<&CGamepad::m_deadZone>(result, args, "Axis dead zone is outside the accepted range");
}

template <int (CGamepad::*Count)() const>
QB_PAD_BUILTIN(F_GamepadCount) {
    if (CGamepad* pad = PadOf(result, args)) RValue_SetReal(result, (pad->*Count)());
}

// The three button checks differ only in the method called. The pad number goes into the mapping:
// gp_face1 is button 12 on pad 2 but button 0 on pad 5.
template <bool (CGamepad::*Test)(int) const>
QB_PAD_BUILTIN(F_GamepadButtonTest) {
    CGamepad* pad = InputPadOf(result, args);
    const int constant = ZZGI32(args, 1);
    if (pad) RValue_SetReal(result, (pad->*Test)(Gamepad_MapButton(ZZGI32(args, 0), constant)) ? 1.0 : 0.0);
}

QB_PAD_BUILTIN(F_GamepadButtonValue) {
    CGamepad* pad = InputPadOf(result, args);
    const int constant = ZZGI32(args, 1);
    if (pad) RValue_SetReal(result, pad->ButtonValue(Gamepad_MapButton(ZZGI32(args, 0), constant)));
}

QB_PAD_BUILTIN(F_GamepadAxisValue) {
    CGamepad* pad = InputPadOf(result, args);
    const int constant = ZZGI32(args, 1);
    // The code may carry the negate bit: gp_axislv on pad 0 maps to 0x8001, and AxisValue then
    // reads axis 1 with its sign flipped.
    if (pad) RValue_SetReal(result, pad->AxisValue(Gamepad_MapAxis(ZZGI32(args, 0), constant)));
}

QB_PAD_BUILTIN(F_GamepadSetVibration) {
    CGamepad* pad = InputPadOf(result, args);
    const float left = ZZGF(args, 1);
    const float right = ZZGF(args, 2);
    // Out-of-range speeds are clamped by SetVibration, not reported as the threshold and dead zone
    // are.
    if (pad) pad->SetVibration(left, right);
}

QB_PAD_BUILTIN(F_GamepadSetColour) {
    CGamepad* pad = InputPadOf(result, args);
    const uint32_t colour = ZZGU32(args, 1);
    if (!pad) return;
    // The script's colour has red in its low byte and the printed one has blue there, so the bytes
    // are swapped: 0x0000FF, pure red, prints as 0x1ff0000.
    const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    dbg_csol->Output("setting pad color to 0x%x\n", 0x01000000u | (red << 16) | (green << 8) | blue);
}

}  // namespace

void Gamepad_RegisterFunctions() {
    // The number in each entry is its argument count and must cover the highest index its function
    // reads: gamepad_set_vibration reads arguments 0 to 2, so 3.
    static const BuiltinTableEntry kEntries[] = {
        {"gamepad_is_supported", F_GamepadIsSupported, 0, true},
        {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0, true},
        {"gamepad_is_connected", F_GamepadIsConnected, 1, true},
        {"gamepad_get_description", F_GamepadGetDescription, 1, true},
        {"gamepad_get_button_threshold", F_GamepadGetSetting<&CGamepad::m_threshold>, 1, true},
        {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2, true},
        {"gamepad_get_axis_deadzone", F_GamepadGetSetting<&CGamepad::m_deadZone>, 1, true},
        {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2, true},
        {"gamepad_button_count", F_GamepadCount<&CGamepad::ButtonCount>, 1, true},
        {"gamepad_button_check", F_GamepadButtonTest<&CGamepad::ButtonDown>, 2, true},
        {"gamepad_button_check_pressed", F_GamepadButtonTest<&CGamepad::ButtonPressed>, 2, true},
        {"gamepad_button_check_released", F_GamepadButtonTest<&CGamepad::ButtonReleased>, 2, true},
        {"gamepad_button_value", F_GamepadButtonValue, 2, true},
        {"gamepad_axis_count", F_GamepadCount<&CGamepad::AxisCount>, 1, true},
        {"gamepad_axis_value", F_GamepadAxisValue, 2, true},
        {"gamepad_set_vibration", F_GamepadSetVibration, 3, true},
        {"gamepad_set_color", F_GamepadSetColour, 2, true},
        {"gamepad_set_colour", F_GamepadSetColour, 2, true},
    };
    Builtin_AddTable(kEntries);
    // Settles early whether standard-mapping controllers are available, which gamepad_is_supported
    // reports. Gamepad_InitDirectInput repeats the call only while the device layer is not up.
    Gamepad_LoadXInput();
}
