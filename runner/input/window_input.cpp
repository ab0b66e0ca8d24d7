/*
 * Gathers what the window's messages report between frames and hands it to the frame state once
 * per frame. The handlers write g_window, and the left button also writes pointer record 0.
 * IO_UpdateFromWindow copies held keys, buttons, text and mouse position over the frame's values,
 * merges in the press and release flags, then clears those and the wheel flags on the window side.
 * The first update copies the other way beforehand, so values already in the frame state survive.
 */
#include "runner/input/window_input.h"

#include <cstring>

#include "runner/input/input_hooks.h"

namespace {

WindowInputState g_window;

constexpr uint32_t kPointerDown = 0x80000003;

// A null code maps to kInputKeys, one past the last key, so the callers' range check drops it.
int MappedKey(const int* code) { return code ? IO_GetKeyMap(*code) : kInputKeys; }

bool WindowButton(int button) { return button >= 1 && button <= kMouseButtons; }

void SetMousePointer(int x, int y, uint32_t state) {
    PointerRecord& p = g_WindowPointers[0];
    p.x = x;
    p.y = y;
    p.extra[1] = 0;
    p.state = state;
}

}  // namespace

WindowInputState& IO_WindowState() { return g_window; }

void IO_OnKeyDown(int* key, int, bool repeat) {
    const int k = MappedKey(key);
    if (k < 0 || k >= kInputKeys) return;
    g_window.previousCurrentKey = g_window.currentKey;
    g_window.lastKey = g_window.currentKey = k;
    // Tested before keyDown is set, since a press is the change from up to down. A repeat for a
    // key not yet down marks it held without a press.
    if (g_window.keyDown[k] != 1 && !repeat) g_window.keyPressed[k] = 1;
    g_window.keyDown[k] = 1;
}

void IO_OnKeyUp(int* key) {
    const int k = MappedKey(key);
    if (k < 0 || k >= kInputKeys) return;
    if (k == g_window.currentKey) {
        // Releasing the newest key gives back the one held before it.
        const int previous = g_window.previousCurrentKey;
        // With 65 held, then 66 pressed and released, currentKey goes back to 65. After a repeat
        // of k the previous key is k itself, and currentKey becomes 0.
        const bool held = previous >= 0 && previous < kInputKeys && g_window.keyDown[previous] == 1;
        g_window.currentKey = held && previous != k ? previous : 0;
    }
    g_window.keyDown[k] = 0;
    g_window.keyReleased[k] = 1;
}

void IO_OnChar(uint16_t* utf16) {
    const uint16_t c = *utf16;
    uint16_t* text = g_window.typedText;
    int& length = g_window.typedLength;
    g_window.lastChar = c;
    if (length >= kTypedTextUnits - 2) {
        // A full text keeps only its last character.
        text[0] = text[length - 1];
        // The units after the first are stale now, but each path below writes a terminator at the
        // new length.
        length = 1;
    }
    // Backspace on an empty text falls through to the control characters, which change lastChar
    // but add nothing to the text.
    if (c == 8 && text[0] != 0) {
        if (length > 0) --length;
        text[length] = 0;
        return;
    }
    if (c < 32) {
        text[length] = 0;
        return;
    }
    text[length++] = c;
    text[length] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
    if (!WindowButton(button)) return;
    g_window.mouseLastButton = g_window.mouseButton = button;
    // Must precede the line that sets buttonDown: a second down without an up between adds no
    // press.
    if (g_window.buttonDown[button - 1] == 0) g_window.buttonPressed[button - 1] = 1;
    g_window.buttonDown[button - 1] = 1;
    if (button == 1) SetMousePointer(x, y, kPointerDown);
}

void IO_OnMouseUp(int button, int x, int y) {
    if (!WindowButton(button)) return;
    g_window.mouseButton = 0;
    // The press stays: a click between two frames shows both, as keys do.
    g_window.buttonDown[button - 1] = 0;
    g_window.buttonReleased[button - 1] = 1;
    if (button == 1) SetMousePointer(x, y, 0);
}

void IO_OnMouseWheelUp(int, int, int, int* handled) {
    // A flag, not a count: several notches between two frames read as one.
    g_window.wheelUp = 1;
    *handled = 1;
}

void IO_OnMouseWheelDown(int, int, int, int* handled) {
    g_window.wheelDown = 1;
    *handled = 1;
}

void IO_OnMouseMove(int x, int y) {
    g_window.mouseX = x;
    g_window.mouseY = y;
}

void IO_UpdateFromWindow() {
    FrameInputState& f = IO_FrameState();
    WindowInputState& w = g_window;
    if (w.firstCopy) {
        std::memcpy(w.typedText, f.typedText, sizeof w.typedText);
        // The counter follows the copied text, so typing goes on at its end.
        w.typedLength = 0;
        while (w.typedLength < kTypedTextUnits - 1 && w.typedText[w.typedLength]) ++w.typedLength;
        w.lastKey = f.lastKey;
        w.lastChar = f.lastChar;
        std::memcpy(w.keyDown, f.keyDown, sizeof w.keyDown);
        std::memcpy(w.keyReleased, f.keyReleased, sizeof w.keyReleased);
        std::memcpy(w.keyPressed, f.keyPressed, sizeof w.keyPressed);
        w.mouseLastButton = f.mouseLastButton[0];
        w.currentKey = f.currentKey;
        w.mouseButton = f.mouseButton[0];
        std::memcpy(w.buttonDown, f.buttonDown, sizeof w.buttonDown);
        std::memcpy(w.buttonPressed, f.buttonPressed, sizeof w.buttonPressed);
        std::memcpy(w.buttonReleased, f.buttonReleased, sizeof w.buttonReleased);
        w.wheelUp = f.wheelUp[0];
        w.wheelDown = f.wheelDown[0];
        w.firstCopy = false;
    }
    int cx, cy;
    // Without the hook, or when it returns false, the frame keeps its last cursor position.
    if (IO_Hooks().cursorPosition && IO_Hooks().cursorPosition(&cx, &cy)) {
        f.cursorX = cx;
        f.cursorY = cy;
    }
    f.mouseX = f.deviceMouseX[0] = g_WindowPointers[0].x = w.mouseX;
    f.mouseY = f.deviceMouseY[0] = g_WindowPointers[0].y = w.mouseY;
    g_WindowPointers[0].extra[1] = 0;

    f.lastChar = w.lastChar;
    std::memcpy(f.typedText, w.typedText, sizeof f.typedText);
    f.currentKey = w.currentKey;
    // Overwrites the whole array, so the down flags IO_ApplyVirtualKeys sets must come after this
    // copy.
    std::memcpy(f.keyDown, w.keyDown, sizeof f.keyDown);
    f.lastKey = w.lastKey;
    for (int k = 0; k < kInputKeys; ++k) {
        f.keyPressed[k] |= w.keyPressed[k];
        f.keyReleased[k] |= w.keyReleased[k];
    }

    f.mouseButton[0] = w.mouseButton;
    f.mouseLastButton[0] = w.mouseLastButton;
    for (int b = 0; b < kMouseButtons; ++b) {
        f.buttonDown[b] = w.buttonDown[b];
        f.buttonPressed[b] |= w.buttonPressed[b];
        f.buttonReleased[b] |= w.buttonReleased[b];
    }
    f.wheelDown[0] = w.wheelDown;
    f.wheelUp[0] = w.wheelUp;

    // These have been handed over and must not show again next frame; keyDown and buttonDown stay.
    // A key tapped between two frames has reached the frame as pressed and released, with keyDown
    // 0.
    std::memset(w.keyPressed, 0, sizeof w.keyPressed);
    std::memset(w.keyReleased, 0, sizeof w.keyReleased);
    w.wheelUp = w.wheelDown = 0;
    std::memset(w.buttonPressed, 0, sizeof w.buttonPressed);
    std::memset(w.buttonReleased, 0, sizeof w.buttonReleased);
}
