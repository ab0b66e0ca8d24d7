// Voices: one playing instance of a sound on one OpenAL source. Finding a
// voice for a play (reuse, a new one, or stealing by priority), the three
// plays, stopping softly and at once, pause and resume, the playing queries,
// the track position and the length of a sound.
#pragma once

#include <cstdint>

struct CAudioEmitter;
struct CAudioSound;

struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopCounter = 0;  // soft stop: ticks counted since it, 0 for none
    bool viaOgg = false;      // owned by the Ogg layer's channel until its tick lets go
    bool stopped = false;     // a stop at once was asked for
    int32_t source = -1;      // index in the source pool; voice i plays on source i
    int32_t id = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t fadeFrames = 0;
    float fadeMax = 1.0f;  // the ceiling of the running fade, as for sounds
    uint32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

// The plays: a voice id, 0 for a sound that does not exist (or, at a position
// and on an emitter, one whose group is not loaded), -1 when nothing plays.
// A play whose start fails gives -1 and uses no voice id.
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double falloffReference,
                          double falloffMaximum, double falloffFactor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority);

CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice);
CAudioVoice* Audio_GetVoice(int32_t voiceId);
// The first voice not being stopped softly that plays the queue.
CAudioVoice* Audio_FindQueueVoice(int32_t queueId);

void Audio_StopVoice(CAudioVoice* voice, bool atOnce);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool atOnce);
void Audio_ReleaseVoice(CAudioVoice* voice);

void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();

bool Audio_VoiceIsPlaying(const CAudioVoice* voice);
bool Audio_VoiceIsPaused(const CAudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);

void Audio_SoundSetTrackPosition(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
float Audio_SoundLength(int32_t id);
