// The window side of input: what the window's messages write between frames,
// and the handlers that write it. Only the frame's input stage reads it.
//
// Invariant: typedText holds typedLength units followed by a terminator;
// device 0's button flags are indexed button - 1.
#pragma once

#include <cstdint>

#include "runner/input/input_state.h"

struct WindowInputState {
    uint16_t lastChar = 0;
    uint16_t typedText[kTypedTextUnits] = {};
    int32_t typedLength = 0;  // shared with the frame state's text setter
    int32_t lastKey = 0;
    int32_t currentKey = 0;
    int32_t previousCurrentKey = 0;
    uint8_t keyDown[kInputKeys] = {};
    uint8_t keyPressed[kInputKeys] = {};
    uint8_t keyReleased[kInputKeys] = {};
    int32_t mouseLastButton = 0;
    int32_t mouseButton = 0;
    uint8_t buttonDown[kMouseButtons] = {};
    uint8_t buttonPressed[kMouseButtons] = {};
    uint8_t buttonReleased[kMouseButtons] = {};
    uint8_t wheelUp = 0, wheelDown = 0;
    int32_t mouseX = 0, mouseY = 0;
    bool firstCopy = true;  // only the process's very first frame copies frame to window
};

WindowInputState& IO_WindowState();

// The handlers the window procedure calls, on the main thread between frames.
void IO_OnKeyDown(int* key, int modifiers, bool repeat);
void IO_OnKeyUp(int* key);
void IO_OnChar(uint16_t* utf16);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp(int modifiers, int x, int y, int* handled);
void IO_OnMouseWheelDown(int modifiers, int x, int y, int* handled);
// The window mouse position, client coordinates, on every move.
void IO_OnMouseMove(int x, int y);

// The window-to-frame copy of the frame's input stage.
void IO_UpdateFromWindow();
