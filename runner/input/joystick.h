// The two classic joysticks (1 and 2): the first two attached devices, read
// as positions 0..65535 per axis (32768 centred), a button word and a
// point-of-view reading in hundredths of a degree (65535 centred).
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kJoystickPovCentred = 65535;

struct JoystickPosition {
    uint32_t x = 32768, y = 32768, z = 32768, r = 32768, u = 32768, v = 32768;
    uint32_t buttons = 0;  // bit n - 1: button n
    uint32_t pov = kJoystickPovCentred;
};

struct JoystickCaps {
    std::string name;
    uint32_t axes = 0;
    uint32_t buttons = 0;
    bool hasPov = false;
};

// which: 0 for joystick 1, 1 for joystick 2; false when it cannot be read.
bool Joystick_Read(int which, JoystickPosition* out);
bool Joystick_Caps(int which, JoystickCaps* out);
// A script's joystick id: 2 names joystick 2, every other id joystick 1.
inline int Joystick_FromId(int id) { return id == 2 ? 1 : 0; }
// The keypad code of the stick's direction: 101 centred or unreadable.
int Joystick_Direction(int which);

// The joystick-events stage's state: whether joysticks are in use (decided
// at its first run) and which are present (bit 16: look again).
struct JoystickStageState {
    bool decided = false;
    bool inUse = false;
    uint32_t present = 0x10000;
};
JoystickStageState& Joystick_StageState();
// Looks again which of the two joysticks can be read (while they are in use).
void Joystick_UpdatePresent();

void Joystick_RegisterFunctions();
