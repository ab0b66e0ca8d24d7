// The sound systems' start at the game's preparation.
#pragma once

// Starts the sound systems: the device (taking an opening begun beside the
// data file's load, waiting for it at most its time-out), the legacy sounds'
// loading, then the current system's sounds. False when the legacy sounds
// could not be prepared.
bool Sound_Start();
