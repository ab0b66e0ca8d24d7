// Start-up, the source pool, the tick and shut-down of the current audio system.
#include "runner/audio/audio_system.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdint>

#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/ogg_audio.h"
#include "runner/audio/play_queue.h"
#include "runner/audio/recording.h"
#include "runner/core/console.h"
#include "runner/core/game_options.h"

AudioModule g_Audio;

AudioHooks& Audio_Hooks() {
    static AudioHooks hooks;
    return hooks;
}

uint32_t Audio_SourceName(int32_t index) {
    return index >= 0 && size_t(index) < g_Audio.sources.size() ? g_Audio.sources[size_t(index)] : 0;
}

void Audio_SetEnabled(bool enabled) { g_Audio.noAudio = !enabled; }

bool Audio_System() { return g_Audio.newSystem; }

void Audio_CheckError(const char* caller) {
    if (!g_Audio.deviceOpen) return;  // without a context OpenAL has no error to give
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    if (caller) {
        dbg_csol->Output("OpenAL error: %d (%s)\n", error, caller);
    } else {
        dbg_csol->Output("OpenAL error: %d\n", error);
    }
}

void Audio_Init() {
    if (g_Audio.noAudio) {
        g_Audio.newSystem = false;
        return;
    }
    g_Audio.newSystem = g_Options.newAudio;
    if (!g_Audio.newSystem) return;
    if (!g_Audio.listener) g_Audio.listener = new CAudioListener;
    Audio_CreateSources(128);
    alDistanceModel(AL_INVERSE_DISTANCE);
    CAudioListener& l = *g_Audio.listener;
    l.x = l.y = l.z = 0;
    l.lookAtX = 0, l.lookAtY = 0, l.lookAtZ = 1;
    l.upX = 0, l.upY = 1, l.upZ = 0;
    Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
    if (count < 0) count = 0;
    g_Audio.sourceCount = count;
    // A failed creation leaves names of 0, which no call takes for a source:
    // OpenAL may have written names it took back.
    g_Audio.sources.assign(size_t(count), 0);
    alGenSources(count, g_Audio.sources.data());
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        dbg_csol->Output("Error creating audio sources %d\n", error);
        g_Audio.sources.assign(size_t(count), 0);
    }
    Audio_Ogg().Init(4, count);
    g_Audio.voiceLimit = count;
    Audio_CheckError("Audio_CreateSources");
}

namespace {

void EmptyEmitterLists() {
    for (int i = 0; i < g_Audio.emitters.Count(); ++i) {
        if (CAudioEmitter* e = g_Audio.emitters.Get(i)) e->ClearVoices();
    }
}

void DeleteSources() {
    if (g_Audio.sources.empty()) return;
    std::vector<uint32_t> made;
    for (uint32_t s : g_Audio.sources) {
        if (s == 0) continue;
        alSourcei(s, AL_BUFFER, 0);
        made.push_back(s);
    }
    if (!made.empty()) alDeleteSources(static_cast<ALsizei>(made.size()), made.data());
    g_Audio.sources.clear();
}

// The most sources the current context's device gives (its mono and stereo
// sources together), or 0 when it does not say.
int32_t AskDevice() {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!device) return 0;
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
    if (alcGetError(device) != ALC_NO_ERROR || mono < 0 || stereo < 0) return 0;
    return int32_t(std::min<int64_t>(int64_t(mono) + stereo, INT32_MAX));
}

int32_t (*g_sourceLimitQuery)() = nullptr;

int32_t DeviceSourceLimit() { return g_sourceLimitQuery ? g_sourceLimitQuery() : AskDevice(); }

// Whether the voice's source still sounds (playing or paused).
bool SourceSounds(const CAudioVoice& v) {
    ALint state = AL_STOPPED;
    alGetSourcei(Audio_SourceName(v.source), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

template <typename T>
void FadeStep(T& fading) {
    fading.gain += fading.gainStep;
    if (fading.gain < 0.0f) fading.gain = 0.0f;
    if (fading.gain > fading.fadeMax) fading.gain = fading.fadeMax;
    --fading.fadeFrames;
}

void FadeSounds(AudioTable<CAudioSound>& table) {
    for (int i = 0; i < table.Count(); ++i) {
        CAudioSound* s = table.Get(i);
        if (s && s->fadeFrames > 0) FadeStep(*s);
    }
}

void TickVoices() {
    const int count = g_Audio.voices.Count();
    for (int i = 0; i < count; ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (!v || !v->active) continue;
        if (v->stopCounter != 0) {
            ++v->stopCounter;
            if (v->stopCounter > 2) {
                v->stopCounter = 0;
            } else if (v->stopCounter == 2) {
                Audio_StopVoice(v, true);
            }
            continue;
        }
        if (v->fadeFrames > 0) FadeStep(*v);
        Audio_VoiceApplyGain(v);
    }
}

void TickEmitters() {
    const int count = g_Audio.emitters.Count();
    for (int i = 0; i < count; ++i) {
        CAudioEmitter* e = g_Audio.emitters.Get(i);
        if (!e || !e->active) continue;
        for (CAudioVoice*& slot : e->voices) {
            CAudioVoice* v = slot;
            if (!v) continue;
            // An Ogg voice belongs to its channel until the Ogg layer lets it
            // go, also when its stream was destroyed meanwhile.
            if (v->active && (v->viaOgg || SourceSounds(*v))) {
                const uint32_t src = Audio_SourceName(v->source);
                alSource3f(src, AL_POSITION, e->x, e->y, e->z);
                alSource3f(src, AL_VELOCITY, e->vx, e->vy, e->vz);
                if (alGetError() != AL_NO_ERROR) dbg_csol->Output("Error updating emitter\n");
            } else {
                v->active = false;
                v->stopCounter = 0;
                v->stopped = false;
                v->emitter = nullptr;
                slot = nullptr;
            }
        }
    }
}

void TickQueues() {
    for (int i = 0; i < g_Audio.queues.Count(); ++i) {
        if (!g_Audio.queues.Get(i)) continue;
        const int32_t id = kQueueIdBase + i;
        if (CAudioVoice* v = Audio_FindQueueVoice(id)) Audio_ProcessQueueBuffers(v, id, false);
    }
}

}  // namespace

void Audio_SetChannelNum(int32_t count) {
    if (!Audio_Running()) return;
    int64_t n = count < 2 ? 2 : count;
    n += n % 4;
    // The Ogg layer gives each of its four threads a quarter of the sources.
    n = (n + 3) / 4 * 4;
    // Sources past what the device gives would fail every play: the count
    // stops at the device's limit, kept a multiple of four, or at OpenAL
    // Soft's default when the device does not say.
    const int32_t limit = DeviceSourceLimit() / 4 * 4;
    if (limit >= 4 && n > limit) {
        dbg_csol->Output("audio_channel_num: %d channels asked for, the device gives %d\n", count, limit);
        n = limit;
    } else if (limit < 4 && n > kAudioUnknownDeviceSources) {
        dbg_csol->Output("audio_channel_num: %d channels asked for, the device's limit is unknown; using %d\n", count,
                         kAudioUnknownDeviceSources);
        n = kAudioUnknownDeviceSources;
    }
    if (n == g_Audio.sourceCount) return;
    dbg_csol->Output("Audio setting channel count to %d\n", static_cast<int32_t>(n));
    Audio_StopAll(true);
    Audio_Ogg().StopAll();
    // An Ogg voice outlives its hard stop: emitters may still list it.
    EmptyEmitterLists();
    DeleteSources();
    g_Audio.voices.Clear();
    Audio_CreateSources(static_cast<int32_t>(n));
}

void Audio_SetSourceLimitQuery(int32_t (*query)()) { g_sourceLimitQuery = query; }

void Audio_Tick() {
    if (!Audio_Running()) return;
    AudioGroup_Tick();
    if (g_Audio.listener) g_Audio.listener->Update();
    Audio_CheckError("Audio_Tick Start");
    Audio_Ogg().Tick(g_Audio.voices);
    FadeSounds(g_Audio.sounds);
    FadeSounds(g_Audio.bufferSounds);
    FadeSounds(g_Audio.queues);
    TickVoices();
    TickEmitters();
    Audio_DeliverRecordings();
    TickQueues();
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) dbg_csol->Output("OpenAL error: %d (%s)\n", error, "Audio_Tick End");
}

void Audio_Quit() {
    if (!Audio_Running()) return;
    Audio_StopAll(true);
    Audio_Ogg().StopAll();
    g_Audio.groups.Destroy();
    EmptyEmitterLists();
    DeleteSources();
    g_Audio.sounds.Clear();
    g_Audio.voices.Clear();
    g_Audio.soundNames.clear();
    Audio_FreeBufferSoundsAndQueues();
    g_Audio.streams.Clear();
    // Shut down: every entry point answers its neutral value from here on.
    g_Audio.newSystem = false;
}
