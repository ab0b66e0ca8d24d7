// Runner-core steps of start-up, the frame loop and shut-down whose owners are not in this build yet.
#pragma once

#include <cstddef>
#include <cstdint>

bool Script_Prepare();
bool TimeLine_Prepare();
bool Object_Prepare();
bool Room_Prepare();
void StartFirstRoom();
void Run_Frame();
void Run_GameEnd();
void IO_Init();
void IO_Shutdown();
void Run_ClearChangeLists();
void Room_FreeAll();
void Instance_DeleteAll();
void Run_DeleteLiveRooms();
void EventLists_Free();
void Object_FreeAll();
void Sprite_FreeTable();
void Background_FreeTable();
void Font_FreeAll();
void TimeLine_FreeAll();
void Interaction_RegisterFunctions();
void Gamepad_RegisterFunctions();
void Frame_ResetTiming(int64_t now);
void Frame_SetUpdateStamp(int64_t now);
