// The spine of the current audio system: its module state, the switches that
// decide whether it runs, start-up with the pool of OpenAL sources, the tick
// with its fixed order of work, the change of the channel count, shut-down,
// and the gains, pitches and fades every voice plays with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/audio/audio_group.h"
#include "runner/audio/audio_table.h"

struct CAudioEmitter;
struct CAudioListener;
struct CAudioSound;
struct CAudioVoice;

// One instance, process-wide.
struct AudioModule {
    bool noAudio = false;    // "-noaudio", or no output device could be opened
    bool newSystem = false;  // the data file chose this system; cleared when audio is off
    bool deviceOpen = false; // an OpenAL context is current
    std::vector<uint32_t> sources;  // the source pool; empty when there is none
    int32_t sourceCount = 128;
    int32_t voiceLimit = 128;
    CAudioListener* listener = nullptr;
    uint32_t defaultListenerMask = 1;
    int32_t nextVoiceId = 400001;
    float defaultMaxDistance = 100000.0f;
    AudioTable<CAudioSound> sounds;
    std::vector<std::string> soundNames;  // same index as sounds
    AudioTable<CAudioSound> bufferSounds;
    AudioTable<CAudioSound> queues;
    AudioTable<CAudioSound> streams;
    AudioTable<CAudioVoice> voices;
    AudioTable<CAudioEmitter> emitters;
    AudioGroupTable groups;
};
extern AudioModule g_Audio;

// What audio asks of the layers above it, filled at start-up.
struct AudioHooks {
    // The frame rate fades count in: the game-speed clock's rate in the
    // version-2 model, else the current room's speed (30 without a room).
    int (*fadeRate)() = nullptr;
    // The profiler's marker around the sound tick: begin says whether it
    // opened one, and end is called only then.
    bool (*profileBegin)() = nullptr;
    void (*profileEnd)() = nullptr;
};
AudioHooks& Audio_Hooks();

// Audio on (not "-noaudio", a device open) and this system chosen: most
// operations do nothing else.
inline bool Audio_Running() { return !g_Audio.noAudio && g_Audio.newSystem; }
// The OpenAL name of source index i; 0 when the pool has none there.
uint32_t Audio_SourceName(int32_t index);

void Audio_SetEnabled(bool enabled);
void Audio_Init();
void Audio_CreateSources(int32_t count);
void Audio_SetChannelNum(int32_t count);
// OpenAL Soft's default number of sources: the channel count's ceiling when
// the device does not say how many it gives.
constexpr int32_t kAudioUnknownDeviceSources = 256;
// Test seam: what asks the device how many sources it gives, 0 when it does
// not say (null: the current context's device).
void Audio_SetSourceLimitQuery(int32_t (*query)());
void Audio_Tick();
void Audio_Quit();
bool Audio_System();
// Reads and clears the pending OpenAL error and says which call it followed.
void Audio_CheckError(const char* caller);

// Gains, pitch and fades.
int32_t Audio_FadeFrames(int32_t milliseconds);
void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds);
void Audio_VoiceSetGain(CAudioVoice* voice, float gain, int32_t milliseconds);
void Audio_VoiceApplyGain(CAudioVoice* voice);
void Audio_SoundApplyGain(int32_t soundId);
float Audio_SoundGetGain(int32_t id);
float Audio_GetSoundGain(int32_t soundId);
void Audio_SoundPitch(int32_t id, float pitch);
float Audio_SoundGetPitch(int32_t id);
void Audio_SetMasterGain(int32_t listenerIndex, double gain);
double Audio_GetMasterGain(int32_t listenerIndex);
