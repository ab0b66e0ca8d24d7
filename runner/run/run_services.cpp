#include "runner/run/run_services.h"

#include "runner/core/console.h"

bool Script_Prepare() {
    Console_NotAvailable("Script_Prepare");
    return true;
}
bool TimeLine_Prepare() {
    Console_NotAvailable("TimeLine_Prepare");
    return true;
}
bool Object_Prepare() {
    Console_NotAvailable("Object_Prepare");
    return true;
}
bool Room_Prepare() {
    Console_NotAvailable("Room_Prepare");
    return true;
}
void StartFirstRoom() { Console_NotAvailable("StartFirstRoom"); }
void Run_Frame() {}
void Run_GameEnd() {}
void IO_Init() {}
void IO_Shutdown() {}
void Run_ClearChangeLists() {}
void Room_FreeAll() {}
void Run_DeleteLiveRooms() {}
void EventLists_Free() {}
void Sprite_FreeTable() {}
void Background_FreeTable() {}
void Font_FreeAll() {}
void TimeLine_FreeAll() {}
void Interaction_RegisterFunctions() { Console_NotAvailable("Interaction_RegisterFunctions"); }
void Gamepad_RegisterFunctions() { Console_NotAvailable("Gamepad_RegisterFunctions"); }
void Frame_ResetTiming(int64_t) {}
void Frame_SetUpdateStamp(int64_t) {}
