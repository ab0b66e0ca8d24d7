// Game controllers and joysticks on SDL2. The layer keeps every attached
// device open, in SDL's device order, and reads them on request; it never
// calls up into the runner. Devices are named by SDL's instance id, which
// stays the same while a device is attached and is never reused.
#pragma once

#include <cstdint>

constexpr int kPadNameMax = 128;
constexpr int kPadJoystickAxes = 8;
constexpr int kPadJoystickButtons = 128;
constexpr int kPadJoystickHats = 4;
constexpr uint32_t kPadHatCentred = 0xFFFFFFFFu;

// What kind of device SDL reports (its joystick type).
enum class PadType { Unknown, GameController, Wheel, ArcadeStick, FlightStick, DancePad, Guitar, DrumKit, ArcadePad, Throttle };

struct PadDevice {
    int32_t id = -1;
    bool controller = false;  // opened as a game controller in the standard mapping
    PadType type = PadType::Unknown;
    char name[kPadNameMax] = {};
};

// Bits of PadControllerState::buttons, in the order of the classic
// controller's button word.
enum : uint16_t {
    kPadDpadUp = 0x0001, kPadDpadDown = 0x0002, kPadDpadLeft = 0x0004, kPadDpadRight = 0x0008,
    kPadStart = 0x0010, kPadBack = 0x0020, kPadLeftStick = 0x0040, kPadRightStick = 0x0080,
    kPadLeftShoulder = 0x0100, kPadRightShoulder = 0x0200,
    kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000,
};

// A game controller's state: triggers 0..255 (SDL's 0..32767 shifted right
// by 7), sticks -32768..32767 with y positive upward.
struct PadControllerState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// Any device read as a plain joystick: axes -32768..32767 as SDL gives them
// (missing ones 0), buttons 0 or 1, hats in hundredths of a degree clockwise
// from up, kPadHatCentred when centred or missing.
struct PadJoystickState {
    int axisCount = 0, buttonCount = 0, hatCount = 0;
    int16_t axes[kPadJoystickAxes] = {};
    uint8_t buttons[kPadJoystickButtons] = {};
    uint32_t hats[kPadJoystickHats] = {kPadHatCentred, kPadHatCentred, kPadHatCentred, kPadHatCentred};
};

// Starts SDL's joystick support; false when it is not there. *controllers
// tells whether game controllers (the standard mapping) are available too.
bool Pad_Init(bool* controllers);
// Closes every device; Pad_Init may start the layer again.
void Pad_Shutdown();
bool Pad_IsUp();
// Takes the devices' new input and follows devices that came or went;
// true when the set of attached devices changed since the last call.
bool Pad_Update();
int Pad_DeviceCount();
// Null outside 0 .. count - 1.
const PadDevice* Pad_Device(int index);
// False when the device is gone or is not a game controller.
bool Pad_ReadController(int32_t id, PadControllerState* out);
// False when the device is gone.
bool Pad_ReadJoystick(int32_t id, PadJoystickState* out);
// Motor speeds 0..65535 until the next call; false when the device cannot rumble.
bool Pad_SetRumble(int32_t id, uint16_t low, uint16_t high);
