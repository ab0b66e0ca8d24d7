/*
 * Keeps positional emitters and the one listener for the runner's audio, on top of OpenAL.
 * Emitters sit in a slot table in g_Audio, and the index handed out at creation is the id that the
 * other emitter calls take. Each emitter holds a list of attached voices, and each attached voice
 * points back to its emitter, so the two sides are changed together. Setters store values, and
 * those for pitch and falloff also push them to the sources of voices in play. Listener position,
 * velocity and orientation are only stored until Update sends them to OpenAL.
 */
#include "runner/audio/audio_emitter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <utility>

#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/audio_sound.h"
#include "runner/core/console.h"
#include "runner/library/ds_builtins.h"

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
    // The default is copied here, so a later change of the default mask reaches only emitters that
    // are reset after it.
    listenerMask = g_Audio.defaultListenerMask;
    ClearVoices();
}

// The voice takes over the emitter's mask at this moment. It goes into the first slot that is
// empty or holds a voice no longer active, so the list grows only when each slot holds an active
// voice.
void CAudioEmitter::AddVoice(CAudioVoice* voice) {
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (CAudioVoice*& slot : voices) {
        if (!slot || !slot->active) {
            // The outgoing voice may point to another emitter by now, so its back pointer is
            // cleared only if it still names this one.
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
            // The slot is emptied rather than erased, so the vector keeps its size and order.
            // Loops over voices must therefore expect null, and AddVoice fills the gap later.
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

namespace {

// The emitter of that slot while the current system runs; null otherwise.
CAudioEmitter* Running(int32_t id) { return g_Audio.newSystem ? g_Audio.emitters.Get(id) : nullptr; }

}  // namespace

// Returns the lowest slot whose emitter is missing or inactive, or -1 when the new system is off.
// Emitter objects are made only when their slot is first needed.
int32_t Audio_EmitterCreate() {
    if (!g_Audio.newSystem) return -1;
    for (int i = 0; i < g_Audio.emitters.Count(); ++i) {
        CAudioEmitter* e = g_Audio.emitters.Get(i);
        if (!e) {
            e = new CAudioEmitter;
            g_Audio.emitters.Set(i, e);
        }
        // A freed emitter comes back with the settings it had.
        if (!e->active) {
            e->active = true;
            return i;
        }
    }
    const int slot = g_Audio.emitters.Count();
    // Growing by eight leaves spare slots for later calls: with 8 active emitters in 8 slots, this
    // one gets id 8 and the table becomes 16 long.
    g_Audio.emitters.Resize(slot + 8);
    CAudioEmitter* e = new CAudioEmitter;
    e->active = true;
    g_Audio.emitters.Set(slot, e);
    return slot;
}

// Stops what the emitter is playing and marks it inactive. The object stays in its slot, which is
// what lets Audio_EmitterCreate hand it out again.
void Audio_EmitterFree(int32_t id) {
    CAudioEmitter* e = Running(id);
    if (!e) return;
    for (CAudioVoice* v : e->voices) {
        // Voices that already have a nonzero stopCounter, or that have no source, are passed over.
        if (v && v->active && v->stopCounter == 0 && Audio_SourceName(v->source)) Audio_StopSound(v->id);
    }
    e->active = false;
}

bool Audio_EmitterExists(int32_t id) {
    const CAudioEmitter* e = Running(id);
    return e && e->active;
}

void Audio_EmitterPosition(int32_t id, float x, float y, float z) {
    if (CAudioEmitter* e = Running(id)) e->x = x, e->y = y, e->z = z;
}

void Audio_EmitterVelocity(int32_t id, float vx, float vy, float vz) {
    if (CAudioEmitter* e = Running(id)) e->vx = vx, e->vy = vy, e->vz = vz;
}

void Audio_EmitterGetPosition(int32_t id, float* x, float* y, float* z) {
    const CAudioEmitter* e = Running(id);
    *x = e ? e->x : 0, *y = e ? e->y : 0, *z = e ? e->z : 0;
}

void Audio_EmitterGetVelocity(int32_t id, float* vx, float* vy, float* vz) {
    const CAudioEmitter* e = Running(id);
    *vx = e ? e->vx : 0, *vy = e ? e->vy : 0, *vz = e ? e->vz : 0;
}

void Audio_EmitterGain(int32_t id, float gain) {
    CAudioEmitter* e = Running(id);
    // A negative gain is ignored and the old one stays. The value is only stored here; no source
    // is touched, unlike with pitch.
    if (e && gain >= 0) e->gain = gain;
}

float Audio_EmitterGetGain(int32_t id) {
    const CAudioEmitter* e = Running(id);
    return e ? e->gain : 0.0f;
}

void Audio_EmitterPitch(int32_t id, float pitch) {
    CAudioEmitter* e = Running(id);
    if (!e || pitch < 0) return;
    e->pitch = pitch;
    for (const CAudioVoice* v : e->voices) {
        if (!v || !v->active || v->stopCounter != 0) continue;
        const uint32_t src = Audio_SourceName(v->source);
        const CAudioSound* sound = Audio_GetSound(v->soundId);
        // The source pitch is the product of both settings, so a sound at 1.5 on an emitter at 2
        // plays at 3. The sound's own pitch has to be looked up again because the source holds
        // only the product.
        if (src && sound) alSourcef(src, AL_PITCH, sound->pitch * pitch);
    }
}

float Audio_EmitterGetPitch(int32_t id) {
    const CAudioEmitter* e = Running(id);
    // An id without an emitter reads as the neutral pitch 1, whereas the gain getter answers 0.
    return e ? e->pitch : 1.0f;
}

void Audio_EmitterFalloff(int32_t id, float reference, float maximum, float factor) {
    CAudioEmitter* e = Running(id);
    if (!e) return;
    e->referenceDistance = reference;
    e->maxDistance = maximum;
    e->falloffFactor = factor;
    for (const CAudioVoice* v : e->voices) {
        if (!v || !Audio_VoiceIsPlaying(v)) continue;
        const uint32_t src = Audio_SourceName(v->source);
        alSourcef(src, AL_MAX_DISTANCE, maximum);
        alSourcef(src, AL_REFERENCE_DISTANCE, reference);
        alSourcef(src, AL_ROLLOFF_FACTOR, factor);
        // alGetError reports and clears a pending error, so one check after the three calls covers
        // them all, without telling which one failed.
        if (alGetError() != AL_NO_ERROR) dbg_csol->Output("Error updating emitter\n");
    }
}

uint32_t Audio_EmitterGetListenerMask(int32_t id) {
    const CAudioEmitter* e = Running(id);
    return e ? e->listenerMask : 1u;
}

void Audio_EmitterSetListenerMask(int32_t id, uint32_t mask) {
    // Voices already attached keep their mask; AddVoice copies the new one to those attached
    // later.
    if (CAudioEmitter* e = Running(id)) e->listenerMask = mask;
}

namespace {

// Index 0 is the only listener. Other indices, or audio that is not running, give null, which
// makes the setters do nothing and Audio_ListenerGetData return -1.
CAudioListener* Listener(int32_t index) { return index == 0 && Audio_Running() ? g_Audio.listener : nullptr; }

}  // namespace

void Audio_ListenerPosition(int32_t listener, float x, float y, float z) {
    if (CAudioListener* l = Listener(listener)) l->x = x, l->y = y, l->z = z;
}

void Audio_ListenerVelocity(int32_t listener, float vx, float vy, float vz) {
    if (CAudioListener* l = Listener(listener)) l->vx = vx, l->vy = vy, l->vz = vz;
}

void Audio_ListenerOrientation(int32_t listener, float lookX, float lookY, float lookZ, float upX, float upY,
                               float upZ) {
    CAudioListener* l = Listener(listener);
    if (!l) return;
    l->lookAtX = lookX, l->lookAtY = lookY, l->lookAtZ = lookZ;
    l->upX = upX, l->upY = upY, l->upZ = upZ;
}

int32_t Audio_ListenerGetData(int32_t listener) {
    const CAudioListener* l = Listener(listener);
    if (!l) return -1;
    // The map is a snapshot: later listener changes don't reach it. Its id goes to the caller, and
    // nothing is kept here.
    const int32_t map = DsMap_Create();
    const std::pair<const char*, float> values[] = {
        {"x", l->x},          {"y", l->y},          {"z", l->z},          {"vx", l->vx},
        {"vy", l->vy},        {"vz", l->vz},        {"lookat_x", l->lookAtX}, {"lookat_y", l->lookAtY},
        {"lookat_z", l->lookAtZ}, {"up_x", l->upX}, {"up_y", l->upY},    {"up_z", l->upZ},
    };
    for (const auto& [key, value] : values) DsMap_AddReal(map, key, value);
    return map;
}

int32_t Audio_GetListenerInfo(int32_t index) {
    // The one listener answers under either audio system.
    if (index != 0) return -1;
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "name", "default");
    // The mask is the bit of the listener's index, so index 0 gives 1.
    DsMap_AddInt(map, "mask", 1 << index);
    DsMap_AddInt(map, "index", index);
    return map;
}

int32_t Audio_GetListenerCount() { return 1; }

uint32_t Audio_GetListenerMask() { return g_Audio.defaultListenerMask; }

void Audio_SetListenerMask(uint32_t mask) { g_Audio.defaultListenerMask = mask; }

uint32_t Audio_SoundGetListenerMask(int32_t id) {
    // 1, the bit of listener 0, is also the answer for ids that name no voice.
    if (!Audio_Running() || !Audio_IsVoiceId(id)) return 1;
    const CAudioVoice* v = Audio_GetVoice(id);
    return v ? v->listenerMask : 1u;
}

void Audio_SoundSetListenerMask(int32_t id, uint32_t mask) {
    if (!Audio_Running() || !Audio_IsVoiceId(id)) return;
    if (CAudioVoice* v = Audio_GetVoice(id)) v->listenerMask = mask;
}

void Audio_FalloffSetModel(int32_t model) {
    if (g_Audio.noAudio) return;
    // The model number is the index into this table, so the order is part of the interface: 0
    // turns attenuation off and 4 is clamped linear.
    static const ALenum kModels[] = {AL_NONE,
                                     AL_INVERSE_DISTANCE,
                                     AL_INVERSE_DISTANCE_CLAMPED,
                                     AL_LINEAR_DISTANCE,
                                     AL_LINEAR_DISTANCE_CLAMPED,
                                     AL_EXPONENT_DISTANCE,
                                     AL_EXPONENT_DISTANCE_CLAMPED};
    // The bounds must match the table's seven entries.
    if (model < 0 || model > 6) {
        dbg_csol->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    // The distance model belongs to the current context, so it affects all its sources and not one
    // emitter.
    alDistanceModel(kModels[model]);
}

void CAudioListener::Update() {
    // OpenAL calls need a current context to act on.
    if (!alcGetCurrentContext()) return;
    alListener3f(AL_POSITION, x, y, z);
    // Reading the error after each call clears it, so a failure here isn't blamed on the velocity
    // or orientation call below.
    if (const ALenum e = alGetError()) dbg_csol->Output("Error setting listener position %d\n", e);
    alListener3f(AL_VELOCITY, vx, vy, vz);
    if (const ALenum e = alGetError()) dbg_csol->Output("Error setting listener velocity %d\n", e);
    // AL_ORIENTATION takes six floats in one array, the look direction first and then the up
    // vector.
    const float orientation[6] = {lookAtX, lookAtY, lookAtZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    if (const ALenum e = alGetError()) dbg_csol->Output("Error setting listener orientation %d\n", e);
}

// Unlike the position, the gain goes to OpenAL at once, and Update does not send it again.
void CAudioListener::SetGain(float value) {
    gain = value;
    alListenerf(AL_GAIN, value);
}
