#include "runner/room/room_services.h"

#include "runner/core/console.h"

void Variable_BuiltIn_Init() { Console_NotAvailable("Variable_BuiltIn_Init"); }
void Game_RegisterFunctions() { Console_NotAvailable("Game_RegisterFunctions"); }
void Action_RegisterFunctions() { Console_NotAvailable("Action_RegisterFunctions"); }
void Resource_RegisterFunctions() { Console_NotAvailable("Resource_RegisterFunctions"); }
void Layer_RegisterFunctions() { Console_NotAvailable("Layer_RegisterFunctions"); }
void MPGrid_DeleteAll() { Console_NotAvailable("MPGrid_DeleteAll"); }

void Game_RunQueuedLoad() { Console_NothingToRun("Game_RunQueuedLoad"); }
void Room_UpdateLayers(CRoom*) { Console_NothingToRun("Room_UpdateLayers"); }
