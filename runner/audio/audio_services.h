// What start-up, the frame loop and shut-down ask of audio.
#pragma once

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/legacy_sound.h"
#include "runner/audio/sound_hardware.h"

// The audio builtins' registrar.
void Sound_RegisterFunctions();
void Audio_SetDebug(bool enabled);
