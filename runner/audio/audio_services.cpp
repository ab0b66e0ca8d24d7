#include "runner/audio/audio_services.h"


// "-audiodebug" shows the audio overlay through the overlay flags; nothing else here.
void Audio_SetDebug(bool) {}
