/*
 * Translates between SDL keys and virtual-key codes in both directions. Keys that keep their code
 * on every layout go by scancode, through kFixed and the function-key ranges; letters, digits and
 * punctuation go by the character the layout gives, with position as a fallback. Both directions
 * read kFixed and PunctuationVk, so a change to either affects both.
 */
#include "platform/window/virtual_keys.h"

#include <SDL.h>

namespace {

// Two scancodes may share a code, as Return and keypad Enter share 0x0D; VirtualKey_ToSdl then
// gives back the earlier row, so row order matters.
struct ScanToVk {
    SDL_Scancode scancode;
    int vk;
};

// Keys whose virtual-key code does not depend on the keyboard layout.
const ScanToVk kFixed[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14}, {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_PAGEUP, 0x21}, {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24}, {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27}, {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_SELECT, 0x29},
    {SDL_SCANCODE_EXECUTE, 0x2B}, {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E}, {SDL_SCANCODE_HELP, 0x2F}, {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C}, {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_SLEEP, 0x5F},
    {SDL_SCANCODE_KP_0, 0x60}, {SDL_SCANCODE_KP_1, 0x61}, {SDL_SCANCODE_KP_2, 0x62},
    {SDL_SCANCODE_KP_3, 0x63}, {SDL_SCANCODE_KP_4, 0x64}, {SDL_SCANCODE_KP_5, 0x65},
    {SDL_SCANCODE_KP_6, 0x66}, {SDL_SCANCODE_KP_7, 0x67}, {SDL_SCANCODE_KP_8, 0x68},
    {SDL_SCANCODE_KP_9, 0x69}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D}, {SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
};

// Punctuation by the character the key produces (the US layout's OEM codes).
int PunctuationVk(int32_t keycode) {
    switch (keycode) {
        case ';': return 0xBA;
        case '=': return 0xBB;
        case ',': return 0xBC;
        case '-': return 0xBD;
        case '.': return 0xBE;
        case '/': return 0xBF;
        case '`': return 0xC0;
        case '[': return 0xDB;
        case '\\': return 0xDC;
        case ']': return 0xDD;
        case '\'': return 0xDE;
        default: return 0;
    }
}

}  // namespace

// right is set only for the right Shift, Ctrl and Alt, which return the same code as the left
// ones. A result of 0 means no rule matched.
int VirtualKey_FromSdl(int32_t keycode, int scancode, bool* right) {
    *right = false;
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT: return 0x10;
        case SDL_SCANCODE_RSHIFT: *right = true; return 0x10;
        case SDL_SCANCODE_LCTRL: return 0x11;
        case SDL_SCANCODE_RCTRL: *right = true; return 0x11;
        case SDL_SCANCODE_LALT: return 0x12;
        case SDL_SCANCODE_RALT: *right = true; return 0x12;
        default: break;
    }
    // SDL numbers F1-F12 and F13-F24 in two separate runs, while the codes run on from 0x70 to
    // 0x87: F5 gives 0x70 + 4 = 0x74.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 0x70 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return 0x7C + (scancode - SDL_SCANCODE_F13);
    for (const ScanToVk& k : kFixed) {
        if (k.scancode == scancode) return k.vk;
    }
    // Letters and digits follow the layout, as virtual keys do.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
    if (keycode >= '0' && keycode <= '9') return keycode;
    if (const int vk = PunctuationVk(keycode)) return vk;
    // Keys of other layouts: fall back on the key's position.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    // A top-row key that yields '&', as on a French layout, matches nothing above and gets '1'
    // from its position. SDL places 0 after 9, hence its own test.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    return 0;
}

// The outputs are written only on success. Generic codes 0x10 to 0x12 pick the left key; reaching
// the right one takes 0xA1, 0xA3 or 0xA5.
bool VirtualKey_ToSdl(int vk, int32_t* keycode, int* scancode) {
    SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
    switch (vk) {
        case 0x10: case 0xA0: sc = SDL_SCANCODE_LSHIFT; break;
        case 0xA1: sc = SDL_SCANCODE_RSHIFT; break;
        case 0x11: case 0xA2: sc = SDL_SCANCODE_LCTRL; break;
        case 0xA3: sc = SDL_SCANCODE_RCTRL; break;
        case 0x12: case 0xA4: sc = SDL_SCANCODE_LALT; break;
        case 0xA5: sc = SDL_SCANCODE_RALT; break;
        default: break;
    }
    if (vk >= 0x70 && vk <= 0x7B) sc = SDL_Scancode(SDL_SCANCODE_F1 + (vk - 0x70));
    if (vk >= 0x7C && vk <= 0x87) sc = SDL_Scancode(SDL_SCANCODE_F13 + (vk - 0x7C));
    for (const ScanToVk& k : kFixed) {
        if (sc == SDL_SCANCODE_UNKNOWN && k.vk == vk) sc = k.scancode;
    }
    SDL_Keycode key = SDLK_UNKNOWN;
    if (sc == SDL_SCANCODE_UNKNOWN) {
        if (vk >= 'A' && vk <= 'Z') key = vk - 'A' + 'a';
        if (vk >= '0' && vk <= '9') key = vk;
        // Runs PunctuationVk backwards by trying printable characters: 0xBF stops at '/'. A letter
        // or digit found above skips the loop.
        for (int c = 32; c < 127 && key == SDLK_UNKNOWN; ++c) {
            if (PunctuationVk(c) == vk) key = c;
        }
        if (key == SDLK_UNKNOWN) return false;
        // A digit or punctuation mark that the layout puts on no key keeps an unknown scancode
        // though the call succeeds; ScanHeld reads that as not held.
        sc = SDL_GetScancodeFromKey(key);
        // Without a keyboard map the key's place on a US keyboard stands in.
        if (sc == SDL_SCANCODE_UNKNOWN && vk >= 'A' && vk <= 'Z') sc = SDL_Scancode(SDL_SCANCODE_A + (vk - 'A'));
    } else {
        key = SDL_GetKeyFromScancode(sc);
    }
    *keycode = key;
    *scancode = sc;
    return true;
}
