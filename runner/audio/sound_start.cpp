/*
 * Calls three start steps in sequence; Audio_Prepare runs even when Sound_Prepare returned false.
 */
#include "runner/audio/sound_start.h"

#include "runner/audio/audio_sound.h"
#include "runner/audio/legacy_sound.h"
#include "runner/audio/sound_hardware.h"

bool Sound_Start() {
    SND_Init();
    const bool prepared = Sound_Prepare();
    Audio_Prepare();
    return prepared;
}
