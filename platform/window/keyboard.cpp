/*
 * Reads held keys from SDL's keyboard state array and puts made-up key events on SDL's queue, with
 * VirtualKey_ToSdl turning virtual-key codes into scancodes for both.
 */
#include "platform/window/keyboard.h"

#include <SDL.h>

#include "platform/window/virtual_keys.h"

namespace {

constexpr int kVkNumLock = 0x90;

// The array is indexed by scancode and count bounds it, so an unknown or out-of-range scancode
// reads as not held.
bool ScanHeld(SDL_Scancode sc) {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return keys && sc > SDL_SCANCODE_UNKNOWN && int(sc) < count && keys[sc] != 0;
}

}  // namespace

bool Keyboard_HeldNow(int vk) {
    switch (vk) {
        case 0x10: return ScanHeld(SDL_SCANCODE_LSHIFT) || ScanHeld(SDL_SCANCODE_RSHIFT);
        case 0x11: return ScanHeld(SDL_SCANCODE_LCTRL) || ScanHeld(SDL_SCANCODE_RCTRL);
        case 0x12: return ScanHeld(SDL_SCANCODE_LALT) || ScanHeld(SDL_SCANCODE_RALT);
        default: break;
    }
    int32_t key = 0;
    int scancode = 0;
    return VirtualKey_ToSdl(vk, &key, &scancode) && ScanHeld(SDL_Scancode(scancode));
}

bool Keyboard_NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0 && !ScanHeld(SDL_SCANCODE_NUMLOCKCLEAR); }

bool Keyboard_Push(int vk, bool down) {
    int32_t key = 0;
    int scancode = 0;
    if (!VirtualKey_ToSdl(vk, &key, &scancode)) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    e.key.keysym.sym = key;
    if (SDL_Window* w = SDL_GetKeyboardFocus()) e.key.windowID = SDL_GetWindowID(w);
    // Pushing an event leaves SDL's modifier state alone, so the flip is done here, on the press
    // only: a press and its release flip it once.
    if (vk == kVkNumLock && down) SDL_SetModState(SDL_Keymod(SDL_GetModState() ^ KMOD_NUM));
    return SDL_PushEvent(&e) == 1;
}
