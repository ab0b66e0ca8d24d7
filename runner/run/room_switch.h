// Leaving one room and entering another, starting the first room, restarting
// and ending the game, with the persistent instances carried between rooms
// (the live rooms themselves are the room layer's).
#pragma once

#include <cstdint>

#include "runner/room/live_rooms.h"

void SwitchRoom(int room);
void StartRoom(int room, bool first);
void EndRoom(bool gameEnd);
void StartFirstRoom();
// The first room of the room order as a fresh start (the end of a debugger's start wait).
void StartFirstRoomNow();
void Run_GameEnd();
