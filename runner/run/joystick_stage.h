// The joystick-events stage of the frame's update: mouse-type events 16 to
// 43 from the stick positions and buttons of joysticks 1 and 2.
#pragma once

void Joystick_Poll();
