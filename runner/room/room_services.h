// What start-up and shut-down ask of rooms and instance behaviour.
#pragma once

#include "runner/room/builtin_variables.h"

void Game_RegisterFunctions();
void Action_RegisterFunctions();
void Resource_RegisterFunctions();
void Layer_RegisterFunctions();
void MPGrid_DeleteAll();
// Per-frame room work whose owners come later; each says once on the debug
// console that it has nothing to run.
class CRoom;
void Room_UpdateLayers(CRoom* room);  // version-2 model only
