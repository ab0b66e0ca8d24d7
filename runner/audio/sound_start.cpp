#include "runner/audio/sound_start.h"

#include "runner/audio/audio_sound.h"
#include "runner/audio/legacy_sound.h"
#include "runner/audio/sound_hardware.h"
#include "runner/audio/sound_open.h"

namespace {

bool g_deferred = false;

bool StartAll() {
    SND_Init();
    const bool prepared = Sound_Prepare();
    Audio_Prepare();
    return prepared;
}

}  // namespace

bool Sound_StartOrDefer() {
    g_deferred = SND_OpeningStillRunning();
    return g_deferred || StartAll();
}

bool Sound_StartDeferred() { return g_deferred; }

void Sound_StartNow() {
    if (!g_deferred) return;
    g_deferred = false;
    StartAll();
}

void Sound_StartIfOpened() {
    if (g_deferred && !SND_OpeningStillRunning()) Sound_StartNow();
}

void Sound_ForgetDeferredStart() { g_deferred = false; }
