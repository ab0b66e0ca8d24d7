/*
 * Owns the frame input state, the key map and both sets of pointer records, and gives
 * range-checked access to keys, buttons and devices. The flag getters share small helpers that
 * turn a bad index into false. Functions that clear keys or set text, last key or last character
 * write the window state as well, so that the next copy from the window does not bring the old
 * value back. Other setters change the frame side alone.
 */
#include "runner/input/input_state.h"

#include <cstring>

#include "runner/core/utf8.h"
#include "runner/input/window_input.h"

PointerRecord g_WindowPointers[kPointerRecords];
PointerRecord g_FramePointers[kPointerRecords];

namespace {

FrameInputState g_frame;
uint32_t g_keyMap[kInputKeys];
// Up to 1,024 characters of at most three bytes each, and the terminator.
char g_keyboardUtf8[1024 * 3 + 1];

// Its constructor runs during static initialisation, so lookups made before IO_Init find each key
// mapped to itself and not to 0.
struct KeyMapInit {
    KeyMapInit() { IO_ResetKeyMap(); }
} g_keyMapInit;

bool KeyIn(int key) { return key >= 0 && key < kInputKeys; }
bool DeviceIn(int device) { return device >= 0 && device < kMouseDevices; }
bool ButtonIn(int button, int device) { return button >= 1 && button <= kMouseButtons && DeviceIn(device); }
// Does no check, so ButtonIn must hold first. Device 2, button 3 gives 2 * 3 + 3 - 1 = 8; the
// highest slot is 29.
int ButtonSlot(int button, int device) { return device * kMouseButtons + button - 1; }

bool Key(const uint8_t* flags, int key) { return KeyIn(key) && flags[key]; }
// The range test runs before the flag is indexed, so bad scripts' arguments cannot read outside
// the array.
bool Button(const uint8_t* flags, int button, int device) {
    return ButtonIn(button, device) && flags[ButtonSlot(button, device)] != 0;
}
bool Device(const uint8_t* flags, int device) { return DeviceIn(device) && flags[device]; }

}  // namespace

FrameInputState& IO_FrameState() { return g_frame; }

void IO_CopyWindowPointers() { std::memcpy(g_FramePointers, g_WindowPointers, sizeof g_FramePointers); }

bool IO_GetKeyDown(int key) { return Key(g_frame.keyDown, key); }
bool IO_GetKeyPressed(int key) { return Key(g_frame.keyPressed, key); }
bool IO_GetKeyReleased(int key) { return Key(g_frame.keyReleased, key); }
bool IO_GetButtonDown(int button, int device) { return Button(g_frame.buttonDown, button, device); }
bool IO_GetButtonPressed(int button, int device) { return Button(g_frame.buttonPressed, button, device); }
bool IO_GetButtonReleased(int button, int device) { return Button(g_frame.buttonReleased, button, device); }
bool IO_GetWheelUp(int device) { return Device(g_frame.wheelUp, device); }
bool IO_GetWheelDown(int device) { return Device(g_frame.wheelDown, device); }

bool IO_KeyboardCheck(int key) {
    if (key == 0 || key == 1) {
        bool any = false;
        // The scan covers flags 0 and 1 as well, although this function cannot ask for either of
        // them singly.
        for (int k = 0; k < kInputKeys && !any; ++k) any = g_frame.keyDown[k] != 0;
        return key == 0 ? !any : any;
    }
    return IO_GetKeyDown(key);
}

// Clears both sides, as a down flag left on the window side would return with the next copy. The
// last and current key are not changed.
void IO_ClearKey(int key) {
    if (!KeyIn(key)) return;
    WindowInputState& w = IO_WindowState();
    g_frame.keyDown[key] = g_frame.keyPressed[key] = g_frame.keyReleased[key] = 0;
    w.keyDown[key] = w.keyPressed[key] = w.keyReleased[key] = 0;
}

void IO_ClearButton(int button, int device) {
    if (!ButtonIn(button, device)) return;
    const int slot = ButtonSlot(button, device);
    g_frame.buttonDown[slot] = g_frame.buttonPressed[slot] = g_frame.buttonReleased[slot] = 0;
    // The window state holds the buttons of device 0 only, so its slots are 0 to 2; other devices
    // have nothing there to clear.
    if (device == 0) {
        WindowInputState& w = IO_WindowState();
        w.buttonDown[slot] = w.buttonPressed[slot] = w.buttonReleased[slot] = 0;
    }
}

int IO_GetLastChar() { return g_frame.lastChar; }
void IO_SetLastChar(int code) {
    // The cast keeps the low 16 bits: 65601 is stored as 65.
    g_frame.lastChar = static_cast<uint16_t>(code);
    IO_WindowState().lastChar = static_cast<uint16_t>(code);
}

const char* IO_GetKeyboardString() {
    char* out = g_keyboardUtf8;
    // Stops at the terminator or after 1,024 units. UTF8_PutChar moves out forward, so the final
    // zero lands right behind the last character.
    for (int i = 0; i < kTypedTextUnits - 1 && g_frame.typedText[i]; ++i) UTF8_PutChar(&out, g_frame.typedText[i]);
    *out = '\0';
    return g_keyboardUtf8;
}

void IO_SetKeyboardString(const char* utf8) {
    int length = 0;
    if (utf8) {
        const char* p = utf8;
        while (*p && length < kTypedTextUnits - 1) g_frame.typedText[length++] = UTF8_NextChar(&p);
    }
    // The length is at most 1,024 here, so the terminator fits in the last unit. It must be
    // written before the copy below, which carries it to the window side.
    g_frame.typedText[length] = 0;
    WindowInputState& w = IO_WindowState();
    w.typedLength = length;
    std::memcpy(w.typedText, g_frame.typedText, sizeof w.typedText);
}

int IO_GetLastKey() { return g_frame.lastKey; }
// Sets both sides but zeroes the current key on the window side only; the frame's current key
// stays as it was.
void IO_SetLastKey(int key) {
    WindowInputState& w = IO_WindowState();
    g_frame.lastKey = w.lastKey = key;
    w.currentKey = 0;
}

int IO_GetCurrentKey() { return g_frame.currentKey; }
void IO_SetCurrentKey(int key) {
    // Frame only: the next frame's copy from the window replaces it.
    if (key < kInputKeys) g_frame.currentKey = key;
}

int IO_GetMouseLastButton(int device) { return DeviceIn(device) ? g_frame.mouseLastButton[device] : 0; }
int IO_GetMouseButton(int device) { return DeviceIn(device) ? g_frame.mouseButton[device] : 0; }
// Button 0 counts as out of range, so neither this nor IO_SetMouseButton can empty an entry.
void IO_SetMouseLastButton(int button, int device) {
    if (ButtonIn(button, device)) g_frame.mouseLastButton[device] = button;
}
void IO_SetMouseButton(int button, int device) {
    if (ButtonIn(button, device)) g_frame.mouseButton[device] = button;
}

// A key outside the table maps to itself. Negative mapped values survive the unsigned storage: -1
// goes in and comes back as -1.
int IO_GetKeyMap(int key) { return KeyIn(key) ? int(g_keyMap[key]) : key; }
void IO_SetKeyMap(int key, int mapped) {
    if (KeyIn(key)) g_keyMap[key] = uint32_t(mapped);
}
void IO_ResetKeyMap() {
    for (int k = 0; k < kInputKeys; ++k) g_keyMap[k] = uint32_t(k);
}
