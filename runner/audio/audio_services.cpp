#include "runner/audio/audio_services.h"

#include "runner/core/console.h"

void Sound_RegisterFunctions() { Console_NotAvailable("Sound_RegisterFunctions"); }
void SND_Init() { Console_NotAvailable("SND_Init"); }
bool Sound_Prepare() {
    Console_NotAvailable("Sound_Prepare");
    return false;
}
void Audio_Prepare() { Console_NotAvailable("Audio_Prepare"); }
void SND_Quit() { Console_NotAvailable("SND_Quit"); }
void Sound_Free() { Console_NotAvailable("Sound_Free"); }
void Audio_SetEnabled(bool enabled) {}
void Audio_SetDebug(bool enabled) {}
void Audio_Tick() {}
void Audio_StopAll() {}
