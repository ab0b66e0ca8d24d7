// Opening the audio device ahead of the sound systems' start.
#pragma once

// Starts opening the device on a thread (unless audio is off or an opening
// is under way), so that it opens while the data file loads; SND_Init takes
// its result, waiting for it at most the time-out (then it runs silent), and
// opens the device itself when none was started.
void SND_BeginOpen();
// The longest SND_Init or SND_Quit waits for a started opening (10 s; tests lower it).
void SoundHardware_SetOpenTimeOut(int milliseconds);
// Whether an opening started by SND_BeginOpen has not yet been taken, or was
// given up on and its thread has not yet ended.
bool SND_OpeningUnderWay();
