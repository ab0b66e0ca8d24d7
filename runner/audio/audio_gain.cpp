// Gains, fades and pitch. A source plays at voice gain x sound gain x emitter
// gain (the last only on an emitter); OpenAL multiplies that by the
// listener's gain, the master gain. Fades run one step a frame in the tick.
#include <AL/al.h>

#include <algorithm>

#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"

namespace {

// Bounds for Audio_SoundPitch: 256 is eight octaves up and 0.0039, about 1/256, eight down. The
// lower one keeps the value given to OpenAL above zero.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

// Starts a fade of gain towards target, or sets it at once without a time.
// True when the gain was set at once and must reach OpenAL.
template <typename T>
bool SetGain(T& fading, float target, int32_t milliseconds) {
    const int32_t frames = Audio_FadeFrames(milliseconds);
    if (milliseconds != 0) {
        // The gain itself stays as it is here; only the step is stored. From 1.0 to 0.0 in 1000 ms
        // at rate 30: frame time 33 ms, 30 frames, a step of about -0.033. Audio_FadeFrames
        // returns at least 1, so the division is sound.
        fading.gainStep = (target - fading.gain) / static_cast<float>(frames);
        fading.fadeFrames = frames;
        // Never below 1: a fade starting at 2.5 stores 2.5, one starting at 0.2 stores 1.
        fading.fadeMax = std::max(1.0f, float(fading.gain));
        return false;
    }
    // With a fade still running this falls through even when the gain already equals the target,
    // so that the fade is cancelled below.
    if (fading.gain == target && fading.fadeFrames == 0) return false;
    fading.gain = target;
    fading.fadeFrames = 0;
    return true;
}

// Recomputes the whole product from the stored factors, so a change to one of them needs only this
// call: voice 0.5, sound 0.8 and emitter 0.5 give the source 0.2.
void ApplyGain(const CAudioVoice& v) {
    float gain = v.gain * Audio_GetSoundGain(v.soundId);
    if (v.emitter) gain *= v.emitter->gain;
    alSourcef(Audio_SourceName(v.source), AL_GAIN, gain);
}

bool Audible(const CAudioVoice* v) { return v && v->active && v->stopCounter == 0 && Audio_SourceName(v->source) != 0; }

}  // namespace

int32_t Audio_FadeFrames(int32_t milliseconds) {
    const AudioHooks& hooks = Audio_Hooks();
    int rate = hooks.fadeRate ? hooks.fadeRate() : 30;
    if (rate < 1) rate = 30;  // a room speed of 0 would give no frame time
    // Whole milliseconds, so the count can run a little over: rate 60 gives 16 ms, and 500 ms
    // becomes 31 frames. A rate above 1000 would divide to 0, hence the minimum of 1.
    const int32_t frameTime = std::max(1, 1000 / rate);
    return std::max(1, milliseconds / frameTime);
}

void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds) {
    if (!Audio_Running()) return;
    if (gain < 0) gain = 0;
    if (Audio_IsVoiceId(id)) {
        Audio_VoiceSetGain(Audio_GetVoice(id), gain, milliseconds);
        return;
    }
    CAudioSound* s = Audio_GetSound(id);
    if (s && SetGain(*s, gain, milliseconds)) Audio_SoundApplyGain(id);
}

void Audio_VoiceSetGain(CAudioVoice* voice, float gain, int32_t milliseconds) {
    if (!voice) return;
    if (gain < 0) gain = 0;
    if (SetGain(*voice, gain, milliseconds)) Audio_VoiceApplyGain(voice);
}

void Audio_VoiceApplyGain(CAudioVoice* voice) {
    if (Audible(voice)) ApplyGain(*voice);
}

// The sound's gain is a factor in each of its voices, so all its audible ones are sent again.
void Audio_SoundApplyGain(int32_t soundId) {
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        const CAudioVoice* v = g_Audio.voices.Get(i);
        if (Audible(v) && v->soundId == soundId) ApplyGain(*v);
    }
}

float Audio_SoundGetGain(int32_t id) {
    if (!g_Audio.newSystem) return 0.0f;
    if (Audio_IsVoiceId(id)) {
        const CAudioVoice* v = Audio_GetVoice(id);
        return v ? v->gain : 0.0f;
    }
    const CAudioSound* s = Audio_GetSound(id);
    return s ? float(s->gain) : 0.0f;
}

// Answers the neutral factor 1 for a missing sound, where Audio_SoundGetGain answers 0: this value
// is multiplied into a voice's gain.
float Audio_GetSoundGain(int32_t soundId) {
    if (g_Audio.noAudio) return 1.0f;
    const CAudioSound* s = Audio_GetSound(soundId);
    return s ? float(s->gain) : 1.0f;
}

void Audio_SoundPitch(int32_t id, float pitch) {
    if (!Audio_Running()) return;
    pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    if (Audio_IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        if (!v) return;
        v->pitch = pitch;
        if (const uint32_t src = Audio_SourceName(v->source)) alSourcef(src, AL_PITCH, pitch);
        return;
    }
    if (CAudioSound* s = Audio_GetSound(id)) s->pitch = pitch;
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        const CAudioVoice* v = g_Audio.voices.Get(i);
        if (!Audible(v) || v->soundId != id) continue;
        // An emitter scales the sound's pitch: 2.0 on an emitter of 0.5 plays at 1.0.
        alSourcef(Audio_SourceName(v->source), AL_PITCH, v->emitter ? pitch * v->emitter->pitch : pitch);
    }
}

float Audio_SoundGetPitch(int32_t id) {
    if (!g_Audio.newSystem) return 1.0f;
    if (Audio_IsVoiceId(id)) {
        const CAudioVoice* v = Audio_GetVoice(id);
        return v ? v->pitch : 1.0f;
    }
    const CAudioSound* s = Audio_GetSound(id);
    return s ? s->pitch : 1.0f;
}

void Audio_SetMasterGain(int32_t listenerIndex, double gain) {
    if (!Audio_Running()) return;
    if (gain < 0) gain = 0;
    if (listenerIndex == 0 && g_Audio.listener) g_Audio.listener->SetGain(static_cast<float>(gain));
}

double Audio_GetMasterGain(int32_t listenerIndex) {
    return listenerIndex == 0 && g_Audio.listener ? g_Audio.listener->gain : 0.0;
}
