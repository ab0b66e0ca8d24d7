// The emitter and listener records that voices, gains and the tick read:
// an emitter's position, velocity, falloff, gain, pitch, mask and voice list,
// and the one listener. Making, freeing and setting emitters from scripts,
// the listener's setters and the distance models are built on these.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioVoice;

struct CAudioEmitter {
    CAudioEmitter();
    // Back to the values of a new emitter (inactive, no voices).
    void Reset();
    // Puts the voice on the emitter: its emitter and listener mask, and the
    // first list slot that is empty or holds an inactive voice, else a new one.
    void AddVoice(CAudioVoice* voice);
    // Empties the first slot holding the voice and clears its emitter.
    void RemoveVoice(CAudioVoice* voice);
    // Empties every slot (the voices belong to the voice table).
    void ClearVoices();

    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // not owned; a slot may be empty
};

// The emitter with that id; null outside the table or for an empty slot.
CAudioEmitter* Audio_GetEmitter(int32_t id);

struct CAudioListener {
    // Sends position, velocity and orientation to OpenAL when a context is current.
    void Update();
    // The master gain: stored and given to OpenAL at once.
    void SetGain(float value);

    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float lookAtX = 0, lookAtY = 0, lookAtZ = -1;
    float upX = 0, upY = 0, upZ = 1;
    float gain = 1.0f;
};

// Emitters from scripts. An id outside the table or a slot without an emitter
// answers as the neutral results do.
int32_t Audio_EmitterCreate();
void Audio_EmitterFree(int32_t id);
bool Audio_EmitterExists(int32_t id);
void Audio_EmitterPosition(int32_t id, float x, float y, float z);
void Audio_EmitterVelocity(int32_t id, float vx, float vy, float vz);
void Audio_EmitterGetPosition(int32_t id, float* x, float* y, float* z);
void Audio_EmitterGetVelocity(int32_t id, float* vx, float* vy, float* vz);
void Audio_EmitterGain(int32_t id, float gain);
float Audio_EmitterGetGain(int32_t id);
void Audio_EmitterPitch(int32_t id, float pitch);
float Audio_EmitterGetPitch(int32_t id);
void Audio_EmitterFalloff(int32_t id, float reference, float maximum, float factor);
uint32_t Audio_EmitterGetListenerMask(int32_t id);
void Audio_EmitterSetListenerMask(int32_t id, uint32_t mask);

// The one listener (index 0).
void Audio_ListenerPosition(int32_t listener, float x, float y, float z);
void Audio_ListenerVelocity(int32_t listener, float vx, float vy, float vz);
void Audio_ListenerOrientation(int32_t listener, float lookX, float lookY, float lookZ, float upX, float upY,
                               float upZ);
// A new ds_map of the listener's values; -1 for any other index.
int32_t Audio_ListenerGetData(int32_t listener);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerCount();
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
uint32_t Audio_SoundGetListenerMask(int32_t id);
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);

// The distance model, 0 (none) to 6; any other value is refused with a message.
void Audio_FalloffSetModel(int32_t model);
