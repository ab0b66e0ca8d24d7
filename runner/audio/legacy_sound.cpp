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

// Until the legacy layer is built its table stays empty.
int Sound_Number() { return 0; }
bool Sound_Exists(int) { return false; }
const char* Sound_GetName(int) { return "<undefined>"; }
int Sound_GetKind(int) { return -1; }
bool Sound_GetPreload(int) { return false; }
int Sound_Add(const char*, int, bool) {
    Console_NotAvailable("Sound_Add");
    return -1;
}
bool Sound_Replace(int, const char*, int, bool) { return false; }
bool Sound_Delete(int) { return false; }
void Sound_Discard(int) {}
void Sound_Restore(int) {}
