// What start-up and shut-down ask of rooms and instance behaviour.
#pragma once

#include "runner/room/builtin_variables.h"

void Game_RegisterFunctions();
void Action_RegisterFunctions();
void Resource_RegisterFunctions();
void Layer_RegisterFunctions();
void MPGrid_DeleteAll();
class CRoom;
// Moves and animates the room's layers, once per frame (version-2 model only).
void Room_UpdateLayers(CRoom* room);
