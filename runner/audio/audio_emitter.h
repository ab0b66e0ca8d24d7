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
