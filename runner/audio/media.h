// The media player of music files and CD audio, as the audio device's
// shut-down meets it. Music and CD audio are not in this build yet, so there
// is nothing to close.
#pragma once

void MCI_Quit();
