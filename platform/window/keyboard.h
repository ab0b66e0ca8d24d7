// The keyboard as the system sees it now, apart from the window's messages:
// keys held at this moment, Num Lock, and key messages made up by the program.
#pragma once

// Whether the key (a virtual-key code) is held now; generic Shift, Ctrl and
// Alt are held when either side is.
bool Keyboard_HeldNow(int vk);
// Num Lock toggled on and its key not held at this moment.
bool Keyboard_NumLockOn();
// Queues a key-down or key-up message for the key, delivered by the next
// message pump; a made-up Num Lock press also toggles the Num Lock state.
// False when the key has no SDL key or the message could not be queued.
bool Keyboard_Push(int vk, bool down);
