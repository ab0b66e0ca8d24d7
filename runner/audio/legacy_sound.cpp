#include "runner/audio/legacy_sound.h"

#include "runner/audio/audio_sound.h"
#include "runner/core/console.h"

bool Sound_Init(uint8_t*, uint32_t, uint8_t*) {
    Console_NotAvailable("Sound_Init");
    return true;
}

bool Wave_Init(uint8_t*, uint32_t, uint8_t*) {
    Console_NotAvailable("Wave_Init");
    return true;
}

// The legacy table is empty: nothing to prepare.
bool Sound_Prepare() { return true; }

void Sound_Reset() {
    // The current system's sounds point into the data file about to be replaced.
    Audio_ResetSounds();
}

void Sound_Free() {}
