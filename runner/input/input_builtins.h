// The keyboard, mouse and joystick builtins with io_clear and io_handle, in
// the interaction registrar's order, and the gamepad builtins.
#pragma once

void Input_RegisterFunctions();
void Gamepad_RegisterFunctions();

// The mouse-button tests of any mouse device: button -1 any of 1 to 3, 0 none.
bool IO_MouseCheckButton(int button, int device);
bool IO_MouseCheckButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
