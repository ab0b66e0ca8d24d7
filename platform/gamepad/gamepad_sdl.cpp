/*
 * Holds a list of opened SDL devices and answers reads from it. Pad_Init fills the list;
 * Pad_Update pumps SDL, compares the list with SDL's present devices and rebuilds it on a
 * difference. Reads and rumble find their device by instance id and see the input of the latest
 * pump, so a caller updates first and reads afterwards. The list is global and has no lock, so
 * calls must not overlap between threads.
 */
#include "platform/gamepad/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One attached device, open for as long as it is attached.
struct OpenDevice {
    PadDevice info;
    SDL_Joystick* joystick = nullptr;         // always set (owned by `controller` when that is set)
    SDL_GameController* controller = nullptr;
    // The speeds asked for last, which Pad_SetRumble compares with a new request.
    uint16_t rumbleLow = 0, rumbleHigh = 0;
};

bool g_up = false;
bool g_controllers = false;
std::vector<OpenDevice> g_devices;  // in SDL's device order

PadType TypeOf(SDL_JoystickType t) {
    switch (t) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return PadType::GameController;
        case SDL_JOYSTICK_TYPE_WHEEL: return PadType::Wheel;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return PadType::ArcadeStick;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return PadType::FlightStick;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return PadType::DancePad;
        case SDL_JOYSTICK_TYPE_GUITAR: return PadType::Guitar;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return PadType::DrumKit;
        case SDL_JOYSTICK_TYPE_ARCADE_PAD: return PadType::ArcadePad;
        case SDL_JOYSTICK_TYPE_THROTTLE: return PadType::Throttle;
        default: return PadType::Unknown;
    }
}

// A controller owns its joystick, so just one of the two is closed; closing both would release the
// joystick twice. The cleared pointers make a second call do nothing.
void Close(OpenDevice& d) {
    if (d.controller) {
        SDL_GameControllerClose(d.controller);
    } else if (d.joystick) {
        SDL_JoystickClose(d.joystick);
    }
    d.controller = nullptr;
    d.joystick = nullptr;
}

// The index is a place in SDL's current list and may shift when devices come or go, so the lasting
// instance id is taken from the opened joystick. A device without a controller mapping, or whose
// controller will not open, falls back to a plain joystick. False leaves nothing open.
bool Open(int index, OpenDevice* d) {
    if (g_controllers && SDL_IsGameController(index)) {
        d->controller = SDL_GameControllerOpen(index);
        d->joystick = d->controller ? SDL_GameControllerGetJoystick(d->controller) : nullptr;
    }
    if (!d->joystick) {
        if (d->controller) SDL_GameControllerClose(d->controller);
        d->controller = nullptr;
        d->joystick = SDL_JoystickOpen(index);
    }
    if (!d->joystick) return false;
    d->info.id = SDL_JoystickInstanceID(d->joystick);
    d->info.controller = d->controller != nullptr;
    d->info.type = TypeOf(SDL_JoystickGetType(d->joystick));
    const char* name = SDL_JoystickName(d->joystick);
    SDL_strlcpy(d->info.name, name ? name : "", sizeof d->info.name);
    return true;
}

// The pointer goes into g_devices, so it holds only until the list is next rebuilt or cleared.
OpenDevice* Find(int32_t id) {
    for (OpenDevice& d : g_devices) {
        if (d.info.id == id) return &d;
    }
    return nullptr;
}

// Rebuilds the list in SDL's order, keeping devices that stay open.
void Rebuild() {
    std::vector<OpenDevice> next;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (OpenDevice* old = Find(id)) {
            // The copy takes over the handles and the rumble speeds. The old entry's pointers are
            // then cleared, or the closing loop below would close a device that is still in use.
            next.push_back(*old);
            old->joystick = nullptr;
            old->controller = nullptr;
            continue;
        }
        OpenDevice d;
        if (Open(i, &d)) next.push_back(d);
    }
    // What still has handles here is no longer in SDL's list.
    for (OpenDevice& d : g_devices) Close(d);
    g_devices.swap(next);
}

// Order counts as well as membership: the same ids in another order are a difference, because
// Pad_Device's indices follow SDL's order.
bool SameDevices() {
    const int n = SDL_NumJoysticks();
    if (n != int(g_devices.size())) return false;
    for (int i = 0; i < n; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) != g_devices[size_t(i)].info.id) return false;
    }
    return true;
}

// Hundredths of a degree clockwise: right and down together give 13500, which is 135 degrees.
// Combinations that are no direction, such as left with right, count as centred.
uint32_t HatAngle(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return kPadHatCentred;
    }
}

// SDL's y axes grow downward; the controller state's grow upward.
int16_t Up(Sint16 v) { return v == -32768 ? int16_t(32767) : int16_t(-v); }

}  // namespace

bool Pad_Init(bool* controllers) {
    if (!g_up) {
        // Input counts without the keyboard focus: the runner decides which
        // pads the focus matters to.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Devices are followed by comparing the device list on every update,
        // so SDL needs to queue no events for them.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            *controllers = false;
            return false;
        }
        // Failure here is not fatal: devices are then opened as plain joysticks.
        g_controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        SDL_JoystickEventState(SDL_IGNORE);
        if (g_controllers) SDL_GameControllerEventState(SDL_IGNORE);
        g_up = true;
        // Devices attached already are opened now, so they can be listed before the first
        // Pad_Update.
        Rebuild();
    }
    *controllers = g_controllers;
    return true;
}

void Pad_Shutdown() {
    if (!g_up) return;
    // Handles are closed while SDL's subsystems still run; those then stop in the reverse of their
    // starting order.
    for (OpenDevice& d : g_devices) Close(d);
    g_devices.clear();
    if (g_controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_up = false;
    g_controllers = false;
}

bool Pad_IsUp() { return g_up; }

bool Pad_Update() {
    if (!g_up) return false;
    // With events ignored, this call is what brings in new input and lets SDL notice devices
    // coming and going, so it has to precede the comparison.
    SDL_JoystickUpdate();
    if (SameDevices()) return false;
    Rebuild();
    return true;
}

int Pad_DeviceCount() { return int(g_devices.size()); }

const PadDevice* Pad_Device(int index) {
    return index >= 0 && index < int(g_devices.size()) ? &g_devices[size_t(index)].info : nullptr;
}

bool Pad_ReadController(int32_t id, PadControllerState* out) {
    OpenDevice* d = Find(id);
    // A device pulled out since the last rebuild may still be listed, hence the attached test. On
    // false, *out is left as it was.
    if (!d || !d->controller || !SDL_GameControllerGetAttached(d->controller)) return false;
    SDL_GameController* c = d->controller;
    static const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDpadUp}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDpadLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight},
        {SDL_CONTROLLER_BUTTON_START, kPadStart}, {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftStick}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightStick},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kPadA}, {SDL_CONTROLLER_BUTTON_B, kPadB},
        {SDL_CONTROLLER_BUTTON_X, kPadX}, {SDL_CONTROLLER_BUTTON_Y, kPadY},
    };
    PadControllerState s;
    for (const auto& b : kButtons) {
        if (SDL_GameControllerGetButton(c, b.button)) s.buttons |= b.bit;
    }
    const auto trigger = [c](SDL_GameControllerAxis a) {
        // The clamp stops a negative reading from wrapping in the byte. 32767 gives 255 and 16384
        // gives 128.
        return uint8_t(std::clamp<int>(SDL_GameControllerGetAxis(c, a), 0, 32767) >> 7);
    };
    s.leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    s.rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    s.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // A stick pushed fully up reads -32768, whose negation does not fit 16 bits, so Up gives
    // 32767. Other values just change sign: 20000 becomes -20000.
    s.thumbLY = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    s.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.thumbRY = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    *out = s;
    return true;
}

bool Pad_ReadJoystick(int32_t id, PadJoystickState* out) {
    OpenDevice* d = Find(id);
    if (!d || !SDL_JoystickGetAttached(d->joystick)) return false;
    SDL_Joystick* j = d->joystick;
    PadJoystickState s;
    // SDL gives a negative count on error, taken as 0 here. The counts are the device's own and
    // may exceed the arrays: with 10 axes, axisCount is 10 but only 8 are filled, so readers must
    // bound their loops by the array sizes too.
    s.axisCount = std::max(0, SDL_JoystickNumAxes(j));
    s.buttonCount = std::max(0, SDL_JoystickNumButtons(j));
    s.hatCount = std::max(0, SDL_JoystickNumHats(j));
    for (int i = 0; i < std::min(s.axisCount, kPadJoystickAxes); ++i) s.axes[i] = SDL_JoystickGetAxis(j, i);
    for (int i = 0; i < std::min(s.buttonCount, kPadJoystickButtons); ++i) s.buttons[i] = SDL_JoystickGetButton(j, i) ? 1 : 0;
    for (int i = 0; i < std::min(s.hatCount, kPadJoystickHats); ++i) s.hats[i] = HatAngle(SDL_JoystickGetHat(j, i));
    *out = s;
    return true;
}

bool Pad_SetRumble(int32_t id, uint16_t low, uint16_t high) {
    OpenDevice* d = Find(id);
    if (!d) return false;
    // Unchanged speeds end here without a call to SDL.
    if (d->rumbleLow == low && d->rumbleHigh == high) return true;
    d->rumbleLow = low;
    d->rumbleHigh = high;
    // SDL stops a rumble after its duration: the longest it takes.
    return SDL_JoystickRumble(d->joystick, low, high, 0xFFFF) == 0;
}
