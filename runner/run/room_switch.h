// Leaving one room and entering another, starting the first room, restarting
// and ending the game; the live-room table and the persistent instances
// carried between rooms.
#pragma once

#include <cstdint>

class CRoom;

CRoom* Room_Current();
int Room_CurrentIndex();
void Room_SetCurrent(CRoom* room);
// The live room of an index (null until first entered, or after it was left
// when not persistent).
CRoom* Room_Live(int index);

class CInstance;
// Fields and variables of src into dest; list links, the object binding and
// the id stay (persistent instances carried over, instance_copy).
void Instance_CopyState(CInstance* dest, const CInstance* src);

void SwitchRoom(int room);
void StartRoom(int room, bool first);
void EndRoom(bool gameEnd);
void StartFirstRoom();
void Run_GameEnd();
void Run_DeleteLiveRooms();
