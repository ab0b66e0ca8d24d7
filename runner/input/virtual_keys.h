// Virtual keys: on-screen rectangles that act as a key or a mouse button
// while an active pointer (the mouse while its left button is held) is inside.
//
// Invariant: the table always has kVirtualKeys entries, of which the first
// count are in use by the walks; flags 0 means free. Entry i has index i and
// right = left + width, bottom = top + height (each clamped to the i32
// range), unless a saved game's record loaded other values.
#pragma once

#include <cstdint>

class IniFile;

constexpr int kVirtualKeys = 128;

enum : uint16_t {
    kVirtualKeyActive = 1,  // in use and active
    kVirtualKeyShown = 2,
};

struct VirtualKey {
    uint16_t flags;
    uint16_t index;
    int32_t left, top, right, bottom;  // GUI units; right and bottom exclusive
    int32_t width, height;
    int32_t u, v;    // a texture position from options.ini, not drawn
    int32_t key;     // the key code it produces, 0 for none
    int32_t button;  // the mouse button 1 to 3 of device 0 it produces when key is 0
};

VirtualKey* IO_VirtualKeyTable();
int IO_VirtualKeyCount();
void IO_SetVirtualKeyCount(int count);
// Frees every entry, numbers them and forgets which were hit (start-up and shut-down).
void IO_ResetVirtualKeys();
// The first free entry, or null.
VirtualKey* IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int index);
// Frees every entry (every room end).
void IO_ClearVirtualKeyStates();
// The "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_%d" sections of options.ini.
void IO_ReadVirtualButtons(const IniFile& ini);
void IO_ApplyVirtualKeys();
// The shown keys as white rectangles over the finished frame.
void IO_DrawVirtualKeys();
