// The input record every steerable instance keeps (fifteen variables), its
// gathering for play from the keyboard or gamepad 0 by inputMethod, the
// menus' gathering from both at once, and the scripts that read a PS4 pad as
// a joystick.
#include "game/qbl.h"

using namespace qbl;

namespace {

// Key and gamepad codes the gathering reads.
constexpr double vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr double vk_space = 32, vk_enter = 13, vk_backspace = 8, key_X = 88, key_C = 67;
constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_face3 = 32771;
constexpr double gp_padu = 32781, gp_padd = 32782, gp_padl = 32783, gp_padr = 32784;
constexpr double gp_axislh = 32785, gp_axislv = 32786;
// The sticks' dead zone, fixed by the gathering itself.
constexpr double kDeadZone = 0.5;

struct Held {
    const CompiledVariableRef& value;
    const CompiledVariableRef& counter;
};
const Held kHeld[] = {{v::cLeft, v::cLeftT}, {v::cRight, v::cRightT}, {v::cUp, v::cUpT},
                      {v::cDown, v::cDownT}, {v::cBut1, v::cBut1T}, {v::cBut2, v::cBut2T}};

// A counter goes up while its value from the previous step is held, before
// the new value is read.
void AdvanceCounters(const Scope& q) {
    for (const Held& h : kHeld) {
        if (gt(q[h.value], 0.5)) {
            q[h.counter] += 1;
        } else {
            q[h.counter] = 0;
        }
    }
}

double Key(const Scope& q, double key) { return q.call(f::keyboard_check, key); }
double Button(const Scope& q, double button) { return q.call(f::gamepad_button_check, 0, button); }

// A direction of pad 0: the stick beyond the dead zone, or else the d-pad.
double PadDirection(const Scope& q, double axis, double sign, double padButton) {
    const double a = q.call(f::gamepad_axis_value, 0, axis);
    if (sign < 0 ? lt(a, -kDeadZone) : gt(a, kDeadZone)) return 1;
    return b2r(truth(Button(q, padButton)));
}

// cAnyDir, cDeltaX and cDeltaY from the four directions.
void Derive(const Scope& q) {
    q[v::cAnyDir] = b2r(lor(lor(q[v::cLeft], q[v::cRight]), lor(q[v::cUp], q[v::cDown])));
    q[v::cDeltaX] = q[v::cRight] - q[v::cLeft];
    q[v::cDeltaY] = q[v::cDown] - q[v::cUp];
}

void ReadPad(const Scope& q) {
    q[v::cLeft] = PadDirection(q, gp_axislh, -1, gp_padl);
    q[v::cRight] = PadDirection(q, gp_axislh, 1, gp_padr);
    q[v::cUp] = PadDirection(q, gp_axislv, -1, gp_padu);
    q[v::cDown] = PadDirection(q, gp_axislv, 1, gp_padd);
    q[v::cBut1] = Button(q, gp_face1);
    q[v::cBut2] = Button(q, gp_face3);
}

// A PS4 pad read as a joystick: nothing without joystick 1, whatever id is given.
double Ps4(const Scope& q, const CompiledFunctionRef& fn, double id) {
    if (!truth(q.call(f::joystick_exists, 1))) return 0;
    return q.call(fn, id);
}

}  // namespace

QBL_SCRIPT(scSetupClearInput) {
    for (const Held& h : kHeld) {
        q[h.value] = 0;
        q[h.counter] = 0;
    }
    q[v::cAnyDir] = 0;
    q[v::cDeltaX] = 0;
    q[v::cDeltaY] = 0;
}

QBL_SCRIPT(scGetInput) {
    AdvanceCounters(q);
    const double method = global(v::inputMethod);
    // Three separate tests: another method reads nothing and the values stay.
    if (eq(method, 0)) {
        q[v::cLeft] = Key(q, vk_left);
        q[v::cRight] = Key(q, vk_right);
        q[v::cUp] = Key(q, vk_up);
        q[v::cDown] = Key(q, vk_down);
        q[v::cBut1] = Key(q, key_X);
        q[v::cBut2] = Key(q, key_C);
    }
    if (eq(method, 1)) ReadPad(q);
    if (eq(method, 2)) ReadPad(q);
    Derive(q);
}

QBL_SCRIPT(scGetMenuInput) {
    AdvanceCounters(q);
    q[v::cLeft] = q.call(f::max, Key(q, vk_left), PadDirection(q, gp_axislh, -1, gp_padl));
    q[v::cRight] = q.call(f::max, Key(q, vk_right), PadDirection(q, gp_axislh, 1, gp_padr));
    q[v::cUp] = q.call(f::max, Key(q, vk_up), PadDirection(q, gp_axislv, -1, gp_padu));
    q[v::cDown] = q.call(f::max, Key(q, vk_down), PadDirection(q, gp_axislv, 1, gp_padd));
    q[v::cBut1] = q.call(f::max, Key(q, key_X), Key(q, vk_space), Key(q, vk_enter), Button(q, gp_face1));
    q[v::cBut2] = q.call(f::max, Key(q, key_C), Key(q, vk_backspace), Button(q, gp_face3), Button(q, gp_face2));
    Derive(q);
}

QBL_SCRIPT(gamepad_PS4_button_check) {
    if (!truth(q.call(f::joystick_exists, 1))) return Return(result, 0);
    Return(result, q.call(f::joystick_check_button, Arg(argc, argv, 0), Arg(argc, argv, 1)));
}
QBL_SCRIPT(gamepad_PS4_dpad_check) { Return(result, Ps4(q, f::joystick_pov, Arg(argc, argv, 0))); }
QBL_SCRIPT(gamepad_PS4_ls_x) { Return(result, Ps4(q, f::joystick_xpos, Arg(argc, argv, 0))); }
QBL_SCRIPT(gamepad_PS4_ls_y) { Return(result, Ps4(q, f::joystick_ypos, Arg(argc, argv, 0))); }
QBL_SCRIPT(gamepad_PS4_rs_x) { Return(result, Ps4(q, f::joystick_zpos, Arg(argc, argv, 0))); }
QBL_SCRIPT(gamepad_PS4_rs_y) { Return(result, Ps4(q, f::joystick_rpos, Arg(argc, argv, 0))); }
