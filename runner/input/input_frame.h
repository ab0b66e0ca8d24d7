// The input life cycle: start-up, the input stage at the start of every
// frame's update, clearing, and shut-down.
#pragma once

void IO_Init();
// Clears the one-frame flags, then copies the window state (or reads the
// playback file), polls the pads and applies the virtual keys; then records.
void IO_StartFrame();
// Empties all keyboard input and device 0's mouse input, on both sides.
void IO_Clear();
void IO_Shutdown();
