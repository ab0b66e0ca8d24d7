// The frame input state: the keys and mouse buttons as scripts and the event
// stages see them for a whole frame. The window handlers write a window-side
// state between frames; the frame's input stage copies it here (or reads it
// from a playback file), so this state stays constant for the whole frame.
//
// Invariant: the one-frame flags (pressed, released, wheel) describe the
// current frame only; button entries are indexed device * 3 + button - 1;
// the typed text is always zero-terminated within its 1,025 units.
#pragma once

#include <cstdint>

constexpr int kInputKeys = 256;
constexpr int kMouseDevices = 10;
constexpr int kMouseButtons = 3;
constexpr int kTypedTextUnits = 1025;  // 1,024 characters and the terminator
constexpr int kPointerRecords = 128;

// The fields in the order of the record file's frame block.
struct FrameInputState {
    uint16_t lastChar = 0;
    uint16_t typedText[kTypedTextUnits] = {};
    int32_t lastKey = 0;
    int32_t currentKey = 0;
    uint8_t keyDown[kInputKeys] = {};
    uint8_t keyReleased[kInputKeys] = {};
    uint8_t keyPressed[kInputKeys] = {};
    int32_t mouseLastButton[kMouseDevices] = {};
    int32_t mouseButton[kMouseDevices] = {};
    uint8_t buttonDown[kMouseDevices * kMouseButtons] = {};
    uint8_t buttonReleased[kMouseDevices * kMouseButtons] = {};
    uint8_t buttonPressed[kMouseDevices * kMouseButtons] = {};
    uint8_t wheelUp[kMouseDevices] = {};
    uint8_t wheelDown[kMouseDevices] = {};
    int32_t cursorX = 0, cursorY = 0;  // the system cursor, screen coordinates
    int32_t mouseX = 0, mouseY = 0;    // window client pixels
    // Not recorded: the positions the device-mouse reads see (device 0 from the window).
    int32_t deviceMouseX[kMouseDevices] = {};
    int32_t deviceMouseY[kMouseDevices] = {};
};

// One pointer (record 0 is the mouse); the window side is copied over the
// frame side before every frame.
struct PointerRecord {
    uint32_t state;  // bit 31 while the pointer is active
    int32_t x;
    int32_t y;
    uint32_t extra[2];  // extra[1] is zeroed whenever record 0 is written
};
static_assert(sizeof(PointerRecord) == 20);

extern PointerRecord g_WindowPointers[kPointerRecords];
extern PointerRecord g_FramePointers[kPointerRecords];
// The entry point's copy of the window pointers before each frame.
void IO_CopyWindowPointers();

FrameInputState& IO_FrameState();

// Keys above 255, buttons outside 1 to 3 and devices above 9 read as false
// (or 0) and are ignored by setters.
bool IO_GetKeyDown(int key);
bool IO_GetKeyPressed(int key);
bool IO_GetKeyReleased(int key);
bool IO_GetButtonDown(int button, int device);
bool IO_GetButtonPressed(int button, int device);
bool IO_GetButtonReleased(int button, int device);
bool IO_GetWheelUp(int device);
bool IO_GetWheelDown(int device);
// Key 0 (no key) is true when no key is down, key 1 (any key) when one is.
bool IO_KeyboardCheck(int key);

void IO_ClearKey(int key);
void IO_ClearButton(int button, int device);
int IO_GetLastChar();
void IO_SetLastChar(int code);
// The typed text as UTF-8, valid until the next call.
const char* IO_GetKeyboardString();
// At most 1,024 characters are kept; null empties the text.
void IO_SetKeyboardString(const char* utf8);
int IO_GetLastKey();
void IO_SetLastKey(int key);
int IO_GetCurrentKey();
void IO_SetCurrentKey(int key);
int IO_GetMouseLastButton(int device);
int IO_GetMouseButton(int device);
void IO_SetMouseLastButton(int button, int device);
void IO_SetMouseButton(int button, int device);
int IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int mapped);
void IO_ResetKeyMap();
