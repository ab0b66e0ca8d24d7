// What start-up and shut-down ask of rooms and instance behaviour.
#pragma once

void Variable_BuiltIn_Init();
void Game_RegisterFunctions();
void Action_RegisterFunctions();
void Resource_RegisterFunctions();
void Layer_RegisterFunctions();
void MPGrid_DeleteAll();
