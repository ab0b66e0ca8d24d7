#include "runner/audio/audio_emitter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/core/console.h"

CAudioEmitter::CAudioEmitter() { Reset(); }

void CAudioEmitter::Reset() {
    x = y = z = 0;
    vx = vy = vz = 0;
    active = false;
    referenceDistance = 100.0f;
    maxDistance = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = g_Audio.defaultListenerMask;
    ClearVoices();
}

void CAudioEmitter::AddVoice(CAudioVoice* voice) {
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (CAudioVoice*& slot : voices) {
        if (!slot || !slot->active) {
            if (slot && slot->emitter == this) slot->emitter = nullptr;
            slot = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CAudioEmitter::RemoveVoice(CAudioVoice* voice) {
    for (CAudioVoice*& slot : voices) {
        if (slot == voice) {
            slot = nullptr;
            voice->emitter = nullptr;
            return;
        }
    }
}

void CAudioEmitter::ClearVoices() {
    for (CAudioVoice*& slot : voices) {
        if (slot && slot->emitter == this) slot->emitter = nullptr;
        slot = nullptr;
    }
}

CAudioEmitter* Audio_GetEmitter(int32_t id) { return g_Audio.emitters.Get(id); }

void CAudioListener::Update() {
    if (!alcGetCurrentContext()) return;
    alListener3f(AL_POSITION, x, y, z);
    if (const ALenum e = alGetError()) dbg_csol->Output("Error setting listener position %d\n", e);
    alListener3f(AL_VELOCITY, vx, vy, vz);
    if (const ALenum e = alGetError()) dbg_csol->Output("Error setting listener velocity %d\n", e);
    const float orientation[6] = {lookAtX, lookAtY, lookAtZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    if (const ALenum e = alGetError()) dbg_csol->Output("Error setting listener orientation %d\n", e);
}

void CAudioListener::SetGain(float value) {
    gain = value;
    alListenerf(AL_GAIN, value);
}
