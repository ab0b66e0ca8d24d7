#include "runner/input/input_state.h"

namespace {

FrameInputState g_frame;

bool Key(const uint8_t* flags, int key) { return key >= 0 && key < kInputKeys && flags[key]; }

bool Button(const uint8_t* flags, int button, int device) {
    if (button < 1 || button > kMouseButtons || device < 0 || device >= kMouseDevices) return false;
    return flags[device * kMouseButtons + button - 1] != 0;
}

bool Device(const uint8_t* flags, int device) { return device >= 0 && device < kMouseDevices && flags[device]; }

}  // namespace

FrameInputState& IO_FrameState() { return g_frame; }

bool IO_GetKeyDown(int key) { return Key(g_frame.keyDown, key); }
bool IO_GetKeyPressed(int key) { return Key(g_frame.keyPressed, key); }
bool IO_GetKeyReleased(int key) { return Key(g_frame.keyReleased, key); }
bool IO_GetButtonDown(int button, int device) { return Button(g_frame.buttonDown, button, device); }
bool IO_GetButtonPressed(int button, int device) { return Button(g_frame.buttonPressed, button, device); }
bool IO_GetButtonReleased(int button, int device) { return Button(g_frame.buttonReleased, button, device); }
bool IO_GetWheelUp(int device) { return Device(g_frame.wheelUp, device); }
bool IO_GetWheelDown(int device) { return Device(g_frame.wheelDown, device); }
