#include "runner/audio/audio_services.h"

#include "runner/core/console.h"

void Sound_RegisterFunctions() { Console_NotAvailable("Sound_RegisterFunctions"); }
void SND_Init() { Console_NotAvailable("SND_Init"); }
bool Sound_Prepare() {
    // Nothing to prepare without the audio subsystem: the game runs silent.
    Console_NotAvailable("Sound_Prepare");
    return true;
}
void Audio_Prepare() { Console_NotAvailable("Audio_Prepare"); }
void SND_Quit() { Console_NotAvailable("SND_Quit"); }
void Sound_Free() { Console_NotAvailable("Sound_Free"); }
void Audio_SetEnabled(bool enabled) {}
void Audio_SetDebug(bool enabled) {}
void Audio_Tick() {}
void Audio_StopAll() {}
