// OpenAL Soft's loopback device as the audio output: nothing is mixed until a
// test renders, so sources end exactly when their samples have been rendered,
// never by the clock.
#pragma once

#include "runner/audio/sound_hardware.h"

namespace qbtest {

// Stereo float at this many frames a second.
constexpr int kLoopbackRate = 44100;
const AudioOutput& LoopbackOutput();
// Mixes this many frames (nothing without an open loopback device).
void RenderAudio(int frames);
// Mixes the time in seconds, rounded up to a frame.
void RenderAudioSeconds(double seconds);

}  // namespace qbtest
