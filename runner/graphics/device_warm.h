// Compiling the device's drawing states ahead of the frames that use them.
#pragma once

// Once a device, at the end of its first scene: draws nothing in every state
// combination the 2-D path makes, so that the device has them ready. The
// number of draws made: 0 when the device was warmed already, records
// instead of drawing, or the game has no texture pages.
int GR_D3D_WarmStates();
