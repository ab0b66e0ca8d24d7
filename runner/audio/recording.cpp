#include "runner/audio/recording.h"

// No recorder exists until recording can be started: nothing to deliver.
void Audio_DeliverRecordings() {}
