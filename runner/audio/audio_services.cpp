#include "runner/audio/audio_services.h"

#include "runner/core/console.h"

// The audio builtins are not in this build yet.
void Sound_RegisterFunctions() { Console_NotAvailable("Sound_RegisterFunctions"); }
// "-audiodebug" shows the audio overlay through the overlay flags; nothing else here.
void Audio_SetDebug(bool) {}
