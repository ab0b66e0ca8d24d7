// Runner-core steps of start-up, the frame loop and shut-down whose owners are not in this build yet.
#pragma once

#include <cstddef>
#include <cstdint>

void IO_Init();
void IO_Shutdown();
void Font_FreeAll();
void Interaction_RegisterFunctions();
void Gamepad_RegisterFunctions();
// Per-frame stages and input steps whose owners are not in this build yet.
void IO_StartFrame();
void IO_DrawVirtualKeys();
void IO_Clear();
void IO_ClearVirtualKeyStates();
void Joystick_Poll();
void HandleCollision();
void Gamepad_AnnounceAll();
bool Run_OtherGameRequested();
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
class CInstance;
// Friction, gravity and path advance of one instance; true when its path ended.
bool Instance_AdvanceMotion(CInstance* instance);
