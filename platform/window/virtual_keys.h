// SDL key codes to Windows virtual-key codes.
#pragma once

#include <cstdint>

// The virtual-key code of an SDL key (SDL_Keycode) and scan code, 0 when none.
// Left and right Shift, Ctrl and Alt give VK_SHIFT, VK_CONTROL, VK_MENU with *right set.
int VirtualKey_FromSdl(int32_t keycode, int scancode, bool* right);

// The SDL key (SDL_Keycode) and scan code of a virtual-key code; false when
// the code has no key. Generic Shift, Ctrl and Alt give the left-hand key.
bool VirtualKey_ToSdl(int vk, int32_t* keycode, int* scancode);
