// The sound systems' start at the game's preparation. When the audio device is
// still opening on its thread then, the start waits for its first use instead
// (an audio builtin, a sound played, loaded or asked about) or for the first
// frame after the opening has ended, so that start-up never waits on the
// device. Until then nothing can sound, and every answer is taken after the
// start, so the game sees the same as with the start at preparation.
#pragma once

// At the preparation: starts the sound systems (the device, the legacy
// sounds' loading, the current system's sounds) unless an opening is still
// under way, then leaves that to the first use. False when the legacy
// sounds could not be prepared.
bool Sound_StartOrDefer();
// Whether the start waits for a first use.
bool Sound_StartDeferred();
// Before a use: the deferred start, waiting for the opening at most its time-out.
void Sound_StartNow();
inline void Sound_BeforeUse() {
    if (Sound_StartDeferred()) Sound_StartNow();
}
// At a frame: the deferred start once the opening has ended, without waiting.
void Sound_StartIfOpened();
// Drops a deferred start (shut-down); the opening is closed by SND_Quit.
void Sound_ForgetDeferredStart();
