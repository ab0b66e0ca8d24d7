// Voices: finding one for a play, the three plays, stops, pause and resume.
#include "runner/audio/audio_voice.h"

#include <AL/al.h>

#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/ogg_audio.h"
#include "runner/audio/play_queue.h"
#include "runner/core/console.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"

namespace {

ALint SourceState(const CAudioVoice& v) {
    ALint state = AL_STOPPED;
    alGetSourcei(Audio_SourceName(v.source), AL_SOURCE_STATE, &state);
    return state;
}

// What the three plays share before the voice's source is set up: the
// checks, the voice and its fields. False with the play's result in *result.
struct PlayStart {
    CAudioSound* sound = nullptr;
    CAudioVoice* voice = nullptr;
    uint32_t src = 0;
};

// *result becomes 0 for an unknown sound, groupNotLoaded for an unloaded group, and -1 when no
// voice is to be had or a playing queue is refused. On success it is left unset, so callers read
// it only after false.
bool BeginPlay(int32_t soundId, double priority, int32_t loop, int32_t groupNotLoaded, bool refusePlayingQueue,
               PlayStart* p, int32_t* result) {
    p->sound = Audio_GetSound(soundId);
    if (!p->sound) {
        dbg_csol->Output("Error: no sound exists for soundid %d\n", soundId);
        *result = 0;
        return false;
    }
    if (!AudioGroup_IsLoaded(p->sound->group)) {
        dbg_csol->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), p->sound->group);
        *result = groupNotLoaded;
        return false;
    }
    p->voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    // Audio_AllocVoice hands back the voice a queue already has, so the state read here is that of
    // the queue itself. Only the simple play refuses a queue that is still playing; the other two
    // pass false.
    if (!p->voice || (refusePlayingQueue && p->sound->isQueue && SourceState(*p->voice) == AL_PLAYING)) {
        *result = -1;
        return false;
    }
    CAudioVoice& v = *p->voice;
    v.id = g_Audio.nextVoiceId++;
    v.soundId = soundId;
    v.loop = loop > 0;
    v.priority = static_cast<float>(priority);
    v.gain = 1.0f;
    v.fadeFrames = 0;
    // A reused voice keeps no pitch of its last play: the source takes the sound's.
    v.pitch = 1.0f;
    v.listenerMask = g_Audio.defaultListenerMask;
    // A reused voice may still hang on the emitter of its last play. It leaves that one here, so
    // Audio_PlaySound must attach it to the new emitter after this call, not before.
    if (v.emitter) v.emitter->RemoveVoice(&v);
    p->src = Audio_SourceName(v.source);
    return true;
}

// Starts the voice; its id is the play's answer whether or not it started.
int32_t FinishPlay(PlayStart& p) {
    if (!Audio_StartVoice(p.sound, p.voice)) {
        // A voice still streaming its last sound stays the Ogg layer's.
        if (!p.voice->active && p.voice->emitter) p.voice->emitter->RemoveVoice(p.voice);
    }
    return p.voice->id;
}

// alGetError returns the pending error and clears it, so a call before the setup also keeps older
// errors from being blamed on the play. The format must hold one integer.
void ReportPending(const char* format) {
    if (const ALenum e = alGetError()) dbg_csol->Output(format, e);
}

}  // namespace

// Finds only active voices that are not stopping softly. From the moment of a soft stop the id
// resolves to null, so later stops, pauses and queries by that id do nothing or answer false.
CAudioVoice* Audio_GetVoice(int32_t voiceId) {
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (v && v->active && v->stopCounter == 0 && v->id == voiceId) return v;
    }
    return nullptr;
}

CAudioVoice* Audio_FindQueueVoice(int32_t queueId) {
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (v && v->stopCounter == 0 && v->soundId == queueId) return v;
    }
    return nullptr;
}

// Tries in order the queue's own voice, an idle or finished one, a new one while the limit allows,
// then the weakest one of lower priority. Null means the play gets no voice.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    if (g_Audio.noAudio) return nullptr;
    const CAudioSound* sound = Audio_GetSound(soundId);
    const bool ogg = sound && sound->IsOgg();
    if (sound && sound->isQueue) {
        if (CAudioVoice* v = Audio_FindQueueVoice(soundId)) return v;
    }
    const int count = g_Audio.voices.Count();
    for (int i = 0; i < count; ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (!v) continue;
        // Buffers still queued on a source belong to that queue, so the voice is not given away
        // even when inactive or stopped.
        if (Audio_IsQueueId(v->soundId)) {
            ALint queued = 0;
            alGetSourcei(Audio_SourceName(v->source), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!v->active) return v;
        if (!v->viaOgg) {
            const ALint state = SourceState(*v);
            if (state == AL_STOPPED || state == AL_INITIAL) {
                Audio_ReleaseVoice(v);
                return v;
            }
            continue;
        }
        // A voice of the Ogg layer can be taken over while active only by another Ogg sound, and
        // only after a stop at once; one that is stopping softly is passed over.
        if (v->stopped && v->stopCounter == 0 && ogg) {
            // Still active: the channel on its source takes the new request.
            if (v->emitter) v->emitter->RemoveVoice(v);
            return v;
        }
    }
    // The new voice is appended at index count and takes source count, which keeps voice i on
    // source i. With 3 voices and a limit of 4 it becomes voice 3 on source 3; with 4 voices the
    // search goes on to stealing.
    if (count < g_Audio.voiceLimit) {
        CAudioVoice* v = new CAudioVoice;
        v->source = count;
        v->listenerMask = g_Audio.defaultListenerMask;
        g_Audio.voices.Append(v);
        return v;
    }
    // Steal the first voice of the lowest priority strictly below the new one.
    CAudioVoice* victim = nullptr;
    for (int i = 0; i < count; ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (!v || (v->viaOgg && !ogg)) continue;
        // With priorities 5, 2 and 2, a new play of 3 takes the first 2, since an equal one does
        // not replace the victim. A new play of 2 finds none and gets null. Softly stopped voices
        // carry a hugely negative priority and so go first.
        if (v->priority < priority && (!victim || v->priority < victim->priority)) victim = v;
    }
    if (victim) Audio_StopVoice(victim, true);
    return victim;
}

// A queue plays the buffers already on its source, an Ogg sound goes to the Ogg layer, and a sound
// with a buffer is bound and played directly. Anything else returns false with the voice's flags
// unchanged.
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice) {
    if (g_Audio.noAudio || !sound || !voice) return false;
    const uint32_t src = Audio_SourceName(voice->source);
    if (src == 0) return false;  // the pool has no source there
    bool started = false;
    if (sound->isQueue) {
        alSourcePlay(src);
        started = true;
    } else if (sound->IsOgg()) {
        if (sound->streamed && sound->filePath.empty()) {
            const std::string mapped = LoadSave_MapReadName(sound->name.c_str());
            if (File_Exists(mapped)) sound->filePath = mapped;
        }
        started = Audio_Ogg().PlaySound(voice->source, sound, voice->loop, sound->startOffset, voice->listenerMask, -1) != -1;
    } else if (sound->HasBuffer()) {
        alSourcei(src, AL_BUFFER, static_cast<ALint>(sound->alBuffer));
        if (alGetError() != AL_NO_ERROR) dbg_csol->Output("Error setting sample buffer\n");
        alSourcei(src, AL_LOOPING, voice->loop ? AL_TRUE : AL_FALSE);
        if (sound->startOffset > 0) {
            alSourcef(src, AL_SEC_OFFSET, sound->startOffset);
            Audio_CheckError("set track position offset failed");
        }
        alSourcePlay(src);
        started = true;
    }
    // viaOgg records which layer owns the voice now; Audio_StopVoice and Audio_VoiceIsPlaying rely
    // on it even when the sound itself no longer resolves.
    if (started) {
        voice->stopped = false;
        voice->viaOgg = sound->IsOgg();
        voice->active = true;
    }
    return started;
}

// Plays at the listener: the source is relative with a zero position, so moving the listener does
// not change what is heard.
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
    if (!Audio_Running()) return -1;
    PlayStart p;
    int32_t result;
    if (!BeginPlay(soundId, priority, loop, -1, true, &p, &result)) return result;
    ReportPending("Error before playing sample %d\n");
    alSourcei(p.src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(p.src, AL_GAIN, p.sound->gain);
    alSourcef(p.src, AL_PITCH, p.sound->pitch);
    alSourcef(p.src, AL_MAX_DISTANCE, g_Audio.defaultMaxDistance);
    alSource3f(p.src, AL_POSITION, 0, 0, 0);
    alSource3f(p.src, AL_VELOCITY, 0, 0, 0);
    const int32_t id = FinishPlay(p);
    ReportPending("Error playing simple sound %d\n");
    return id;
}

int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double falloffReference,
                          double falloffMaximum, double falloffFactor, int32_t loop, double priority) {
    if (!Audio_Running()) return -1;
    PlayStart p;
    int32_t result;
    if (!BeginPlay(soundId, priority, loop, 0, false, &p, &result)) return result;
    if (alGetError() != AL_NO_ERROR) dbg_csol->Output("Error prior to playing sample\n");
    alSourcei(p.src, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(p.src, AL_GAIN, p.sound->gain);
    alSourcef(p.src, AL_PITCH, p.sound->pitch);
    if (alGetError() != AL_NO_ERROR) dbg_csol->Output("Error setting sample buffer\n");
    alSourcef(p.src, AL_MAX_DISTANCE, static_cast<float>(falloffMaximum));
    if (alGetError() != AL_NO_ERROR) dbg_csol->Output("Error playing sample\n");
    alSourcef(p.src, AL_REFERENCE_DISTANCE, static_cast<float>(falloffReference));
    alSourcef(p.src, AL_ROLLOFF_FACTOR, static_cast<float>(falloffFactor));
    alSource3f(p.src, AL_POSITION, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    alSource3f(p.src, AL_VELOCITY, 0, 0, 0);
    if (alGetError() != AL_NO_ERROR) dbg_csol->Output("Error updating sample position\n");
    return FinishPlay(p);
}

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority) {
    if (!Audio_Running()) return -1;
    ReportPending("Error prior to playing sample 2 %d\n");
    if (emitterIndex < 0 || emitterIndex >= g_Audio.emitters.Count()) return -1;
    CAudioEmitter* e = Audio_GetEmitter(emitterIndex);
    if (!e || !e->active) {
        dbg_csol->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    PlayStart p;
    int32_t result;
    if (!BeginPlay(soundId, priority, loop, 0, false, &p, &result)) return result;
    // Must follow BeginPlay, which takes the voice off its earlier emitter.
    e->AddVoice(p.voice);
    ReportPending("Error prior to playing sample %d\n");
    alSourcei(p.src, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(p.src, AL_GAIN, p.sound->gain * e->gain);
    alSourcef(p.src, AL_PITCH, e->pitch * p.sound->pitch);
    alSourcef(p.src, AL_MAX_DISTANCE, e->maxDistance);
    alSourcef(p.src, AL_REFERENCE_DISTANCE, e->referenceDistance);
    alSourcef(p.src, AL_ROLLOFF_FACTOR, e->falloffFactor);
    alSource3f(p.src, AL_POSITION, e->x, e->y, e->z);
    alSource3f(p.src, AL_VELOCITY, e->vx, e->vy, e->vz);
    const int32_t id = FinishPlay(p);
    ReportPending("Error playing sample %d\n");
    return id;
}

// Frees the voice for the next play. The source must be stopped first, as OpenAL rejects an
// AL_BUFFER change on a playing or paused one: Audio_StopVoice stops it, and Audio_AllocVoice
// calls this only for stopped or initial sources.
void Audio_ReleaseVoice(CAudioVoice* voice) {
    voice->active = false;
    voice->stopCounter = 0;
    voice->stopped = false;
    if (voice->emitter) voice->emitter->RemoveVoice(voice);
    // Queue buffers are dealt with before AL_BUFFER is set to 0, since that empties the source's
    // queue.
    Audio_ProcessQueueBuffers(voice, voice->soundId, true);
    alSourcei(Audio_SourceName(voice->source), AL_BUFFER, 0);
}

// At once, the source is stopped and the voice released, or the Ogg layer is told to stop. Softly,
// the voice is muted and its count begins, but it stays active and its source is not stopped here.
void Audio_StopVoice(CAudioVoice* voice, bool atOnce) {
    if (g_Audio.noAudio || !voice) return;
    // An inactive voice has nothing to stop, except a queue's, whose source may still hold
    // buffers.
    if (!voice->active && !Audio_IsQueueId(voice->soundId)) return;
    const uint32_t src = Audio_SourceName(voice->source);
    if (atOnce) {
        voice->stopped = true;
        const CAudioSound* sound = Audio_GetSound(voice->soundId);
        // A voice of the Ogg layer stays its own until the layer's tick lets
        // it go, also when its stream has been destroyed.
        if (voice->viaOgg || (sound && sound->IsOgg())) {
            Audio_Ogg().StopSound(voice->source);
            return;
        }
        alSourceStop(src);
        if (const ALenum e = alGetError()) dbg_csol->Output("Error stopping sound %d error code %d\n", voice->soundId, e);
        Audio_ReleaseVoice(voice);
        return;
    }
    // A second soft stop must not restart the count. The low priority set below makes the muted
    // voice the first to be stolen.
    if (voice->stopCounter != 0) return;
    voice->stopCounter = 1;
    voice->gain = 0.0f;
    voice->priority = -1e9f;
    alSourcef(src, AL_GAIN, 0.0f);
}

// The id names either one voice or a sound, of which all voices are stopped; both softly. An id
// that resolves to no voice passes null, which Audio_StopVoice ignores.
void Audio_StopSound(int32_t id) {
    if (!Audio_Running()) return;
    if (Audio_IsVoiceId(id)) {
        Audio_StopVoice(Audio_GetVoice(id), false);
        return;
    }
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (v && v->soundId == id && !v->stopped) Audio_StopVoice(v, false);
    }
}

void Audio_StopAll(bool atOnce) {
    for (int i = 0; i < g_Audio.voices.Count(); ++i) Audio_StopVoice(g_Audio.voices.Get(i), atOnce);
}

namespace {

// Pauses or resumes an active voice whose sound resolves: through the Ogg
// layer, or the source when it is in the state the change starts from.
void SetPaused(CAudioVoice* voice, bool pause) {
    if (g_Audio.noAudio || !voice || !voice->active) return;
    const CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (!sound) return;
    if (sound->IsOgg()) {
        pause ? Audio_Ogg().PauseSound(voice->source) : Audio_Ogg().ResumeSound(voice->source);
        return;
    }
    // alSourcePlay on a playing source restarts it and on a stopped one starts it anew, so a
    // resume acts only on a paused source and a pause only on a playing one.
    if (SourceState(*voice) != (pause ? AL_PLAYING : AL_PAUSED)) return;
    const uint32_t src = Audio_SourceName(voice->source);
    pause ? alSourcePause(src) : alSourcePlay(src);
    if (const ALenum e = alGetError()) {
        dbg_csol->Output(pause ? "Error pausing sound %d error code %d\n" : "Error resuming sound %d error code %d\n",
                         voice->soundId, e);
    }
}

}  // namespace

void Audio_PauseVoice(CAudioVoice* voice) { SetPaused(voice, true); }
void Audio_ResumeVoice(CAudioVoice* voice) { SetPaused(voice, false); }

namespace {

// Applies the operation to the voice an id names, or to every voice of a
// sound (every active voice for all).
template <typename Op>
void ForVoices(int32_t id, bool all, Op op) {
    if (!Audio_Running()) return;
    if (!all && Audio_IsVoiceId(id)) {
        op(Audio_GetVoice(id));
        return;
    }
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (!v) continue;
        if (all ? v->active : v->soundId == id) op(v);
    }
}

// True as soon as one voice of the sound satisfies the query. For a voice id the query may get
// null and must answer false for it.
template <typename Query>
bool AnyVoice(int32_t id, Query query) {
    if (!Audio_Running()) return false;
    if (Audio_IsVoiceId(id)) return query(Audio_GetVoice(id));
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        const CAudioVoice* v = g_Audio.voices.Get(i);
        if (v && v->soundId == id && query(v)) return true;
    }
    return false;
}

}  // namespace

void Audio_PauseSound(int32_t id) { ForVoices(id, false, Audio_PauseVoice); }
void Audio_ResumeSound(int32_t id) { ForVoices(id, false, Audio_ResumeVoice); }
void Audio_PauseAll() { ForVoices(0, true, Audio_PauseVoice); }
void Audio_ResumeAll() { ForVoices(0, true, Audio_ResumeVoice); }

// A paused sound still counts as playing. An Ogg voice counts for as long as it is active, without
// asking the source.
bool Audio_VoiceIsPlaying(const CAudioVoice* voice) {
    if (!Audio_Running() || !voice || !voice->active) return false;
    const CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound && sound->IsOgg()) return true;
    // An Ogg voice whose stream was destroyed is on its way out.
    if (voice->viaOgg) return false;
    const ALint state = SourceState(*voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_VoiceIsPaused(const CAudioVoice* voice) {
    if (!Audio_Running() || !voice || !voice->active) return false;
    return SourceState(*voice) == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) { return AnyVoice(id, Audio_VoiceIsPlaying); }
bool Audio_IsPaused(int32_t id) { return AnyVoice(id, Audio_VoiceIsPaused); }
