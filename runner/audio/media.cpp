#include "runner/audio/media.h"

// Nothing is ever opened on the media player in this build.
void MCI_Quit() {}
