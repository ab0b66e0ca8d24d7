// The frame input state: the keys and mouse buttons as scripts and the event
// stages see them for a whole frame. The window side and the copy into this
// state come with window input; this is the read side, which the frame's
// input stage (and tests) fill.
//
// Invariant: the one-frame flags (pressed, released, wheel) describe the
// current frame only; button entries are indexed device * 3 + button - 1.
#pragma once

#include <cstdint>

constexpr int kInputKeys = 256;
constexpr int kMouseDevices = 10;
constexpr int kMouseButtons = 3;

struct FrameInputState {
    uint8_t keyDown[kInputKeys] = {};
    uint8_t keyReleased[kInputKeys] = {};
    uint8_t keyPressed[kInputKeys] = {};
    uint8_t buttonDown[kMouseDevices * kMouseButtons] = {};
    uint8_t buttonReleased[kMouseDevices * kMouseButtons] = {};
    uint8_t buttonPressed[kMouseDevices * kMouseButtons] = {};
    uint8_t wheelUp[kMouseDevices] = {};
    uint8_t wheelDown[kMouseDevices] = {};
    int32_t mouseX = 0, mouseY = 0;  // window client pixels
};

FrameInputState& IO_FrameState();

// Keys above 255, buttons outside 1 to 3 and devices above 9 read as false.
bool IO_GetKeyDown(int key);
bool IO_GetKeyPressed(int key);
bool IO_GetKeyReleased(int key);
bool IO_GetButtonDown(int button, int device);
bool IO_GetButtonPressed(int button, int device);
bool IO_GetButtonReleased(int button, int device);
bool IO_GetWheelUp(int device);
bool IO_GetWheelDown(int device);
