// Recording as the audio tick meets it: delivering what the capture devices
// recorded since the last frame. Recording from scripts is not in this build
// yet, so nothing records and nothing is delivered.
#pragma once

void Audio_DeliverRecordings();
