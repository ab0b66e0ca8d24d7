// The audio builtins: thin wrappers that read their arguments, test the
// switches and call the back ends of the current audio system, the legacy
// sound layer and the media player of music and CD audio.
#include <cstring>

#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_services.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_sync_group.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/media.h"
#include "runner/audio/play_queue.h"
#include "runner/audio/recording.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"

namespace {

// The arguments a builtin reads; those past the ones given read as undefined
// (registered counts are not enforced, and some rows read more than they register).
class Args {
public:
    // A call that gives enough arguments is read straight from the caller's array; a short one
    // goes through the pad. For example, sound_fade reads 3: called with 1 argument, m_pad[0]
    // takes the caller's bits and m_pad[1] to m_pad[8] stay undefined. m_args may then point into
    // this same object, so an Args must not be copied.
    Args(RValue* args, int argc, int reads) : m_args(args) {
        // reads has to be the highest index the row asks for plus one. With a smaller number a
        // short call could pass this test, and the getters would run past the end of the caller's
        // array.
        if (argc >= reads) return;
        if (argc < 0) argc = 0;
        // The whole pad is set before the copy, which then overwrites the first argc entries. With
        // a count of 0 the caller's array is not touched, so args may be null in that case.
        for (int i = 0; i < kMax; ++i) RValue_SetUndefined(&m_pad[i]);
        // Borrowed bit for bit: the pad is never freed.
        if (argc > 0) std::memcpy(static_cast<void*>(m_pad), args, sizeof(RValue) * size_t(argc < kMax ? argc : kMax));
        // From here the getters cannot tell a missing argument from one the script passed as
        // undefined.
        m_args = m_pad;
    }
    // n counts from 0 and is not checked against reads or argc here. The four readers differ only
    // in the type they ask for: a 32-bit integer, a double, a float or a C string.
    int I(int n) { return ZZGI32(m_args, n); }
    double R(int n) { return ZZGR(m_args, n); }
    float F(int n) { return ZZGF(m_args, n); }
    const char* S(int n) { return ZZGS(m_args, n); }

private:
    // A row with a tenth argument has to raise this first: the copy clips at kMax, and index 9
    // would lie beyond the pad. audio_play_sound_at, with its 9 reads, sets the present size.
    static constexpr int kMax = 9;  // the most any row reads
    RValue* m_args;
    RValue m_pad[kMax] = {};  // zeroed: setting one undefined must not free stack garbage
};

// "-noaudio": every audio_* builtin but one does nothing and leaves its result undefined.
bool Off() { return g_Audio.noAudio; }

// Integer, float and bool results widen to double on the way in, so the rows can hand over what
// their back end returns without a cast.
void SetReal(RValue* result, double value) { RValue_SetReal(result, value); }

// Legacy rows act only while the legacy layer is chosen (and audio is on).
bool LegacyOff() { return g_Audio.noAudio || g_Audio.newSystem; }

// The legacy sound an index names; "Sound does not exist." when none.
CSound* LegacySound(int32_t index) {
    // The report does not replace the null: it is still returned, so each caller has to test the
    // pointer before using it.
    CSound* s = Sound_Data(index);
    if (!s) Error_ReportScript("Sound does not exist.", false);
    return s;
}
// A sound without a file name gives an empty string, so that the SND_ calls get a valid pointer.
const char* FileNameOf(const CSound* s) { return s->fileName ? s->fileName : ""; }

// Shared by sound_play and sound_loop, which differ only in the loop flag. The callers test
// LegacyOff() themselves; this function does not.
void PlayLegacy(int32_t index, bool loop) {
    CSound* s = LegacySound(index);
    if (!s) return;
    // The id is fetched through GetSoundId(), which loads the sound if need be, and not read from
    // hardwareId as in the stop and volume rows. It has to come before SND_Play, which takes the
    // id.
    const int32_t id = s->GetSoundId();
    SND_Play(FileNameOf(s), id, loop);
    // Playing is followed by the sound's stored volume, so a level set with sound_volume before
    // the sound was started takes effect now. The last argument is a time in milliseconds, as
    // sound_fade passes it; 1 makes the change all but immediate.
    SND_SetVolume(id, s->volume, 1);
}

// Rows that read their arguments with the getters the pattern names (I or
// R, the sound index first), resolve the sound (loading it) and do no more.
void ResolveOnly(const char* pattern, bool legacyOnly, int argc, RValue* args) {
    // When the switch is off nothing below happens: no argument is read, no sound is loaded and a
    // bad index is not reported.
    if (legacyOnly ? LegacyOff() : Off()) return;
    // The pattern's length is the number of reads: "IRR" makes 3, so arguments 0 to 2 are padded
    // when missing.
    Args a(args, argc, int(std::strlen(pattern)));
    const int32_t index = a.I(0);
    // The values are dropped, but the getters still run on each argument. The casts to void give
    // both branches of the conditional the same type. Anything other than 'I' is read as a real.
    for (int i = 1; pattern[i]; ++i) pattern[i] == 'I' ? void(a.I(i)) : void(a.R(i));
    // The id is not used; the call is made for the loading alone. A missing sound is reported by
    // LegacySound, after the other arguments have been read.
    if (CSound* s = LegacySound(index)) s->GetSoundId();
}
// Makes a function of the builtin signature for the table. The result parameter has no name
// because these rows never set it.
#define RESOLVE_ONLY(fn, pattern, legacyOnly)                                   \
    void fn(RValue*, CInstance*, CInstance*, int argc, RValue* args) { ResolveOnly(pattern, legacyOnly, argc, args); }

// name has to be a string literal, since it is joined to the message at compile time. The
// arguments are not read and the result is not set; with audio off the message is not printed
// either.
#define DEPRECATED(fn, name)                                                    \
    void fn(RValue*, CInstance*, CInstance*, int, RValue*) {                    \
        if (!Off()) dbg_csol->Output(name " :: deprecated function\n");         \
    }

// Legacy sound layer.
void F_SoundPlay(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    // The argument is read before the switch is tested, so its getter runs even while the legacy
    // layer is off. sound_loop tests first and reads nothing in that case.
    Args a(args, argc, 1);
    const int32_t index = a.I(0);
    if (!LegacyOff()) PlayLegacy(index, false);
}
void F_SoundLoop(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (LegacyOff()) return;
    Args a(args, argc, 1);
    PlayLegacy(a.I(0), true);
}
void F_SoundStop(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    Args a(args, argc, 1);
    const int32_t index = a.I(0);
    if (LegacyOff()) return;
    // hardwareId is read as it stands, without GetSoundId(), so stopping a sound does not load it.
    if (const CSound* s = LegacySound(index)) SND_Stop(FileNameOf(s), s->hardwareId);
}
void F_SoundStopAll(RValue*, CInstance*, CInstance*, int, RValue*) {
    if (!LegacyOff()) SND_StopAll();
}
void F_SoundIsplaying(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (LegacyOff()) return;
    Args a(args, argc, 1);
    // Asks Sound_Data directly and not LegacySound: an index without a sound answers 0 here and
    // raises no error. While the legacy layer is off the function has already returned, and the
    // result is not set at all.
    const CSound* s = Sound_Data(a.I(0));
    SetReal(result, s && SND_IsPlaying(FileNameOf(s), s->hardwareId) ? 1 : 0);
}
void F_SoundVolume(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (LegacyOff()) return;
    Args a(args, argc, 2);
    const int32_t index = a.I(0);
    const double volume = a.R(1);
    CSound* s = LegacySound(index);
    if (!s) return;
    // The volume is kept in the sound as well as sent on, so that PlayLegacy can apply it again at
    // the next start. Without this line a replay would go back to the earlier level.
    s->volume = volume;
    SND_SetVolume(s->hardwareId, volume, 1);
}
void F_SoundFade(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (LegacyOff()) return;
    Args a(args, argc, 3);
    const int32_t index = a.I(0);
    const double volume = a.R(1);
    const int32_t ms = a.I(2);
    // Unlike sound_volume, a fade leaves s->volume alone. After sound_volume(s, 0.5) and a fade to
    // 0 over 1000 ms, the next sound_play starts at 0.5 again.
    if (const CSound* s = LegacySound(index)) SND_SetVolume(s->hardwareId, volume, ms);
}
void F_SoundBackgroundTempo(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (LegacyOff()) return;
    Args a(args, argc, 1);
    // Only the getter runs; the tempo goes nowhere. sound_set_search_directory below treats its
    // string the same way.
    a.R(0);
}
void F_SoundGlobalVolume(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (LegacyOff()) return;
    Args a(args, argc, 1);
    // Applies to the legacy layer as a whole: no sound index is read and no CSound is changed.
    SND_SetMasterVolume(a.F(0));
}
void F_SoundSetSearchDirectory(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (LegacyOff()) return;
    Args a(args, argc, 1);
    a.S(0);
}
// Each pattern has as many letters as its row registers in the table below: "IRRRRIRI" has 8, and
// sound_effect_chorus registers 8. Change the two together. The true at the end makes the row idle
// under the current audio system as well as with audio off.
RESOLVE_ONLY(F_SoundPan, "IR", true)
RESOLVE_ONLY(F_SoundEffectSet, "II", true)
RESOLVE_ONLY(F_SoundEffectChorus, "IRRRRIRI", true)
RESOLVE_ONLY(F_SoundEffectCompressor, "IRRRRRR", true)
RESOLVE_ONLY(F_SoundEffectEcho, "IRRRRI", true)
RESOLVE_ONLY(F_SoundEffectFlanger, "IRRRRIRI", true)
RESOLVE_ONLY(F_SoundEffectGargle, "III", true)
RESOLVE_ONLY(F_SoundEffectEqualizer, "IRRR", true)
RESOLVE_ONLY(F_SoundEffectReverb, "IRRRR", true)
RESOLVE_ONLY(F_Sound3dSetSoundPosition, "IRRR", true)
// These three also run with the current system; only audio off stops them.
RESOLVE_ONLY(F_Sound3dSetSoundVelocity, "IRRR", false)
RESOLVE_ONLY(F_Sound3dSetSoundDistance, "IRR", false)
RESOLVE_ONLY(F_Sound3dSetSoundCone, "IRRRIIR", false)

// CD audio and MCI: never switched off.
template <void (*backEnd)()>
void CdAction(RValue*, CInstance*, CInstance*, int, RValue*) {
    // The back end is a template argument, so each one gives a separate function with the builtin
    // signature, and the table needs no extra field to say what to call.
    backEnd();
}
// auto lets the back ends have different return types, as long as each converts to double. A bool
// true thus reaches the script as 1.
template <auto backEnd>
void CdQuery(RValue* result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, double(backEnd()));
}
template <void (*backEnd)(int32_t)>
void CdActionOf(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    // Like the other rows of this group it has no Off() test: the argument is read and the back
    // end called under "-noaudio" too.
    Args a(args, argc, 1);
    backEnd(a.I(0));
}
// These names are constant function pointers, so the table can list them exactly as it lists the
// functions written out by hand.
constexpr auto F_CdInit = CdAction<CD_Init>;
constexpr auto F_CdPresent = CdQuery<CD_Present>;
constexpr auto F_CdNumber = CdQuery<CD_Number>;
constexpr auto F_CdPlaying = CdQuery<CD_IsPlaying>;
constexpr auto F_CdPaused = CdQuery<CD_IsPaused>;
constexpr auto F_CdTrack = CdQuery<CD_Track>;
constexpr auto F_CdLength = CdQuery<CD_Length>;
void F_CdTrackLength(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Args a(args, argc, 1);
    // Written out because CdQuery passes no argument to its back end; the track number has to be
    // read here.
    SetReal(result, CD_TrackLength(a.I(0)));
}
constexpr auto F_CdPosition = CdQuery<CD_Position>;
constexpr auto F_CdTrackPosition = CdQuery<CD_TrackPosition>;
void F_CdPlay(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    Args a(args, argc, 2);
    // C++ leaves open in which order the arguments of a call are evaluated. Reading into a local
    // first makes the getters run from left to right; many rows below do the same.
    const int32_t first = a.I(0);
    CD_Play(first, a.I(1));
}
constexpr auto F_CdStop = CdAction<CD_Stop>;
constexpr auto F_CdPause = CdAction<CD_Pause>;
constexpr auto F_CdResume = CdAction<CD_Resume>;
constexpr auto F_CdSetPosition = CdActionOf<CD_SetPosition>;
constexpr auto F_CdSetTrackPosition = CdActionOf<CD_SetTrackPosition>;
constexpr auto F_CdOpenDoor = CdAction<CD_OpenDoor>;
constexpr auto F_CdCloseDoor = CdAction<CD_CloseDoor>;
void F_MCICommand(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Args a(args, argc, 1);
    // The one row of the CD and MCI group that answers with a string; the queries above answer
    // reals.
    RValue_SetString(result, MCI_Command(a.S(0)).c_str());
}

// Listener.
void F_AudioListenerPosition(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 3);
    // The short form always moves listener 0. audio_listener_set_position calls the same back end
    // with the listener from argument 0, so its coordinates start at argument 1.
    Audio_ListenerPosition(0, float(a.R(0)), float(a.R(1)), float(a.R(2)));
}
void F_AudioListenerVelocity(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 3);
    Audio_ListenerVelocity(0, float(a.R(0)), float(a.R(1)), float(a.R(2)));
}
void F_AudioListenerOrientation(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 6);
    // Six reals are passed on in the script's order, again for listener 0; the form with a
    // listener index reads 7 and shifts them by one.
    Audio_ListenerOrientation(0, float(a.R(0)), float(a.R(1)), float(a.R(2)), float(a.R(3)), float(a.R(4)),
                              float(a.R(5)));
}
void F_AudioListenerSetPosition(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 4);
    Audio_ListenerPosition(a.I(0), float(a.R(1)), float(a.R(2)), float(a.R(3)));
}
void F_AudioListenerSetVelocity(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 4);
    Audio_ListenerVelocity(a.I(0), float(a.R(1)), float(a.R(2)), float(a.R(3)));
}
void F_AudioListenerSetOrientation(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 7);
    Audio_ListenerOrientation(a.I(0), float(a.R(1)), float(a.R(2)), float(a.R(3)), float(a.R(4)), float(a.R(5)),
                              float(a.R(6)));
}
void F_AudioListenerGetData(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The back end's value is handed to the script as a plain real, whatever it stands for there.
    SetReal(result, Audio_ListenerGetData(a.I(0)));
}

// Emitters.
void F_AudioEmitterCreate(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // No Args object is needed, as nothing is read. With audio off the script gets no emitter
    // number: the result is left as it was.
    if (!Off()) SetReal(result, Audio_EmitterCreate());
}
void F_AudioEmitterFree(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    Audio_EmitterFree(a.I(0));
}
void F_AudioEmitterPosition(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 4);
    // Coordinates are read as doubles and then narrowed to float, while gain, pitch and falloff
    // below use the float getter directly.
    Audio_EmitterPosition(a.I(0), float(a.R(1)), float(a.R(2)), float(a.R(3)));
}
void F_AudioEmitterVelocity(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 4);
    Audio_EmitterVelocity(a.I(0), float(a.R(1)), float(a.R(2)), float(a.R(3)));
}
void F_AudioEmitterGain(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    Audio_EmitterGain(a.I(0), a.F(1));
}
void F_AudioEmitterPitch(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    Audio_EmitterPitch(a.I(0), a.F(1));
}
void F_AudioEmitterFalloff(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 4);
    // The emitter comes first, then three floats in the script's own order. No value is clamped or
    // checked here; that is left to the back end.
    Audio_EmitterFalloff(a.I(0), a.F(1), a.F(2), a.F(3));
}
void F_AudioEmitterGetGain(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    SetReal(result, Audio_EmitterGetGain(a.I(0)));
}
void F_AudioEmitterGetPitch(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    SetReal(result, Audio_EmitterGetPitch(a.I(0)));
}

// One component of an emitter's position (velocity false) or velocity.
template <int Component, bool Velocity>
void F_AudioEmitterGetComponent(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The back end hands out three components at a time, so they are all fetched and one is kept.
    // A script that wants x, y and z makes three such calls.
    float v[3];
    if (Velocity) {
        Audio_EmitterGetVelocity(a.I(0), &v[0], &v[1], &v[2]);
    } else {
        Audio_EmitterGetPosition(a.I(0), &v[0], &v[1], &v[2]);
    }
    // Component has to be 0, 1 or 2. audio_emitter_get_vy is <1, true> in the table: it fetches
    // the velocity and answers v[1].
    SetReal(result, v[Component]);
}

void F_AudioFalloffSetModel(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    Audio_FalloffSetModel(a.I(0));
}

// System and playing.
void F_AudioSystem(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // Answers the back end's value only while audio is on. With "-noaudio" the script sees an
    // undefined result and not a number that means "off".
    if (!Off()) SetReal(result, Audio_System());
}
void F_AudioPlaySound(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 3);
    const int32_t sound = a.I(0);
    const double priority = a.R(1);
    // The third argument can be read inside the call, since the first two are already in locals
    // and so have been read before it.
    SetReal(result, Audio_PlaySimpleSound(sound, priority, a.I(2)));
}
void F_AudioPlaySoundOn(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 4);
    // The emitter comes first here, ahead of the sound, and the loop value ahead of the real.
    // audio_play_sound has its real second and its integer last, so the two rows cannot share
    // their reads.
    const int32_t emitter = a.I(0), sound = a.I(1), loop = a.I(2);
    SetReal(result, Audio_PlaySound(emitter, sound, loop, a.R(3)));
}
void F_AudioPlaySoundAt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 9);
    const int32_t sound = a.I(0);
    // The declarators of one statement are initialised in sequence, so the six getters run from
    // argument 1 to argument 6. The values stay doubles up to the back end.
    const double x = a.R(1), y = a.R(2), z = a.R(3), reference = a.R(4), maximum = a.R(5), factor = a.R(6);
    const int32_t loop = a.I(7);
    SetReal(result, Audio_PlaySoundAt(sound, x, y, z, reference, maximum, factor, loop, a.R(8)));
}

// The rows that take one id and call a back end without a result.
#define ID_ACTION(fn, backEnd)                                                  \
    void fn(RValue*, CInstance*, CInstance*, int argc, RValue* args) {          \
        if (Off()) return;                                                      \
        Args a(args, argc, 1);                                                  \
        backEnd(a.I(0));                                                        \
    }
// The rows that take one id and answer the back end's result as a real.
#define ID_QUERY(fn, backEnd)                                                   \
    void fn(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {   \
        if (Off()) return;                                                      \
        Args a(args, argc, 1);                                                  \
        SetReal(result, backEnd(a.I(0)));                                       \
    }

// Each line below becomes a whole function, so none needs a semicolon. Choose ID_ACTION when the
// back end returns nothing and ID_QUERY when the script should get its value; some ID_QUERY rows,
// such as the group load and unload, do work and then answer with the outcome. With audio off
// neither kind reads its argument or sets a result.
ID_ACTION(F_AudioStopSound, Audio_StopSound)
ID_ACTION(F_AudioPauseSound, Audio_PauseSound)
ID_ACTION(F_AudioResumeSound, Audio_ResumeSound)
ID_ACTION(F_AudioChannelNum, Audio_SetChannelNum)
ID_ACTION(F_AudioGroupStopAll, Audio_GroupStopAll)
ID_QUERY(F_AudioIsPlaying, Audio_IsPlaying)
ID_QUERY(F_AudioIsPaused, Audio_IsPaused)
ID_QUERY(F_AudioExists, Audio_Exists)
ID_QUERY(F_AudioEmitterExists, Audio_EmitterExists)
ID_QUERY(F_AudioGetType, Audio_GetType)
ID_QUERY(F_AudioSoundLength, Audio_SoundLength)
ID_QUERY(F_AudioGetMasterGain, Audio_GetMasterGain)
ID_QUERY(F_AudioSoundGetGain, Audio_SoundGetGain)
ID_QUERY(F_AudioSoundGetPitch, Audio_SoundGetPitch)
ID_QUERY(F_AudioSoundGetTrackPosition, Audio_GetTrackPos)
ID_QUERY(F_AudioGroupLoad, AudioGroup_LoadGroup)
ID_QUERY(F_AudioGroupUnload, AudioGroup_Unload)
ID_QUERY(F_AudioGroupLoadProgress, AudioGroup_LoadProgress)
ID_QUERY(F_AudioSoundGetListenerMask, Audio_SoundGetListenerMask)
ID_QUERY(F_AudioEmitterGetListenerMask, Audio_EmitterGetListenerMask)
ID_QUERY(F_AudioGetListenerInfo, Audio_GetListenerInfo)
ID_QUERY(F_AudioDestroyStream, Audio_DestroyStream)

void F_AudioPauseAll(RValue*, CInstance*, CInstance*, int, RValue*) {
    if (!Off()) Audio_PauseAll();
}
void F_AudioResumeAll(RValue*, CInstance*, CInstance*, int, RValue*) {
    if (!Off()) Audio_ResumeAll();
}
void F_AudioStopAll(RValue*, CInstance*, CInstance*, int, RValue*) {
    // Unlike the pause and resume rows, the back end takes a flag; scripts have no say in it, as
    // this row reads no arguments.
    if (!Off()) Audio_StopAll(false);
}

// Gains, pitch, track position.
void F_AudioMasterGain(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The older one-argument form sets the gain of listener 0. audio_set_master_gain reaches the
    // same back end with a listener of the script's choice, so audio_master_gain(0.5) equals
    // audio_set_master_gain(0, 0.5).
    Audio_SetMasterGain(0, a.R(0));
}
void F_AudioSetMasterGain(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    const int32_t listener = a.I(0);
    Audio_SetMasterGain(listener, a.R(1));
}
void F_AudioSoundGain(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 3);
    const int32_t id = a.I(0);
    const float gain = a.F(1);
    // The gain is read as a float and the last argument as an integer. A call that leaves the last
    // one out reads it as undefined, through the pad.
    Audio_SoundGain(id, gain, a.I(2));
}
void F_AudioSoundPitch(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    const int32_t id = a.I(0);
    Audio_SoundPitch(id, a.F(1));
}
void F_AudioSoundSetTrackPosition(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    const int32_t id = a.I(0);
    // The position is narrowed to a float before it reaches the back end, so very large positions
    // lose precision.
    Audio_SoundSetTrackPosition(id, a.F(1));
}
void F_AudioGetName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The name goes to the script as a string. Nothing here checks that the id names a sound; that
    // is up to Audio_GetName.
    RValue_SetString(result, Audio_GetName(a.I(0)));
}

// Audio groups.
void F_AudioGroupIsLoaded(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // With audio off every group counts as loaded: the game waits for its
    // group before it leaves its set-up room.
    if (Off()) {
        // The result is set before any argument is read, so it is 1 for a group that does not
        // exist, too.
        SetReal(result, 1);
        return;
    }
    Args a(args, argc, 1);
    SetReal(result, AudioGroup_IsLoaded(a.I(0)));
}
void F_AudioGroupName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    RValue_SetString(result, AudioGroup_GetName(a.I(0)));
}
void F_AudioGroupSetGain(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 3);
    const int32_t group = a.I(0);
    const float gain = a.F(1);
    // Has the same shape as audio_sound_gain: an id, a float gain and an integer, but the id names
    // a group.
    Audio_GroupSetGain(group, gain, a.I(2));
}

// Listener masks.
void F_AudioSoundSetListenerMask(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    const int32_t id = a.I(0);
    // The getter gives a signed integer and the mask is unsigned; the cast keeps the bits. A
    // script that passes -1 sets all 32 bits, 0xFFFFFFFF.
    Audio_SoundSetListenerMask(id, uint32_t(a.I(1)));
}
void F_AudioEmitterSetListenerMask(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    const int32_t id = a.I(0);
    Audio_EmitterSetListenerMask(id, uint32_t(a.I(1)));
}
void F_AudioGetListenerMask(RValue* result, CInstance*, CInstance*, int, RValue*) {
    if (!Off()) SetReal(result, Audio_GetListenerMask());
}
void F_AudioSetListenerMask(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // Takes no id: this is the mask of the audio system itself, where the two rows above set that
    // of one sound or one emitter.
    Audio_SetListenerMask(uint32_t(a.I(0)));
}
void F_AudioGetListenerCount(RValue* result, CInstance*, CInstance*, int, RValue*) {
    if (!Off()) SetReal(result, Audio_GetListenerCount());
}

// Streams.
void F_AudioCreateStream(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The string is passed on as it is read, without a check for an empty one. The real that comes
    // back is what audio_destroy_stream takes.
    SetReal(result, Audio_CreateStream(a.S(0)));
}

// Deprecated music rows.
DEPRECATED(F_AudioPlayMusic, "audio_play_music")
DEPRECATED(F_AudioStopMusic, "audio_stop_music")
DEPRECATED(F_AudioPauseMusic, "audio_pause_music")
DEPRECATED(F_AudioResumeMusic, "audio_resume_music")
DEPRECATED(F_AudioMusicGain, "audio_music_gain")
void F_AudioMusicIsPlaying(RValue* result, CInstance*, CInstance*, int, RValue*) {
    if (Off()) return;
    // Not made with DEPRECATED, because a script that asks expects an answer: it prints the same
    // kind of message and then sets 0, "not playing". With audio off it does neither.
    dbg_csol->Output("audio_music_is_playing :: deprecated function\n");
    SetReal(result, 0);
}

// Buffer sounds, play queues and recording.
void F_AudioCreateBufferSound(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 6);
    // Five of the six integers are read here in order, and the sixth within the call. Offset and
    // length are not compared with the buffer's size at this level.
    const int32_t buffer = a.I(0), type = a.I(1), rate = a.I(2), offset = a.I(3), length = a.I(4);
    SetReal(result, Audio_CreateBufferSound(buffer, type, rate, offset, length, a.I(5)));
}
void F_AudioCreatePlayQueue(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 3);
    const int32_t type = a.I(0), rate = a.I(1);
    // The three integers are passed on unchanged, and the back end's value is what the script
    // keeps for audio_queue_sound and audio_free_play_queue.
    SetReal(result, Audio_CreatePlayQueue(type, rate, a.I(2)));
}
void F_AudioQueueSound(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 4);
    const int32_t queue = a.I(0), buffer = a.I(1), offset = a.I(2);
    // Queue and buffer come as plain numbers; whether they exist is for the back end to decide,
    // and its answer goes back to the script.
    SetReal(result, Audio_QueueSound(queue, buffer, offset, a.I(3)));
}
// audio_free_play_queue registers no arguments in the table but reads one. Called without any, it
// reads undefined from the pad and not whatever lies past the caller's array.
ID_QUERY(F_AudioFreeBufferSound, Audio_FreeBufferSound)
ID_QUERY(F_AudioFreePlayQueue, Audio_FreePlayQueue)
ID_QUERY(F_AudioStartRecording, Audio_StartRecording)
ID_QUERY(F_AudioGetRecorderInfo, Audio_GetRecorderInfo)
void F_AudioStopRecording(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // There is no Off() test here, unlike in the row that starts a recording: the argument is
    // read, the back end called and the result set under "-noaudio" as well.
    Args a(args, argc, 1);
    SetReal(result, Audio_StopRecording(a.I(0)));
}
void F_AudioGetRecorderCount(RValue* result, CInstance*, CInstance*, int, RValue*) {
    if (!Off()) SetReal(result, Audio_GetRecorderCount());
}
// Sync groups and the debug overlay: only audio off stops them.
void F_AudioCreateSyncGroup(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The script's number becomes a flag: 1 and above give true, 0 and negative numbers false.
    SetReal(result, Audio_CreateSyncGroup(a.I(0) >= 1));
}
void F_AudioPlayInSyncGroup(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 2);
    const int32_t group = a.I(0);
    // The table registers 4 arguments for this row, but only the group and the sound are read; a
    // third and a fourth are ignored.
    SetReal(result, Audio_PlayInSyncGroup(group, a.I(1)));
}
void F_AudioSyncGroupGetTrackPos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    SetReal(result, Audio_SyncGroupGetTrackPos(a.I(0)));
}
void F_AudioSyncGroupIsPlaying(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The answer is reduced to exactly 1 or 0, whatever type the back end returns.
    SetReal(result, Audio_SyncGroupIsPlaying(a.I(0)) ? 1 : 0);
}
// Rows whose back end gives nothing: their result is a real of 0.
template <void (*backEnd)(int32_t)>
void GroupCall(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (Off()) return;
    Args a(args, argc, 1);
    // The back end must be void and take one int32_t, or the template does not accept it. Because
    // 0 is set afterwards, a script cannot learn from the result whether the group existed; with
    // audio off the result is left unset.
    backEnd(a.I(0));
    SetReal(result, 0);
}
// Gives Audio_Debug the signature GroupCall needs and turns the script's number into a flag, with
// the same rule as audio_create_sync_group: 1 or more is on.
void DebugSwitch(int32_t on) { Audio_Debug(on >= 1); }

// A row holds the script's name for the builtin, its function and the registered argument count.
// The count need not match what the function reads: audio_get_listener_info registers 0 and reads
// 1, audio_play_in_sync_group registers 4 and reads 2. The reads given to Args, not this count,
// decide the padding, so a new row has to get that number right in its function.
const BuiltinTableEntry kAudioBuiltins[] = {
    {"sound_play", F_SoundPlay, 1, false},
    {"sound_loop", F_SoundLoop, 1, false},
    {"sound_stop", F_SoundStop, 1, false},
    {"sound_stop_all", F_SoundStopAll, 0, false},
    {"sound_isplaying", F_SoundIsplaying, 1, false},
    {"sound_volume", F_SoundVolume, 2, false},
    {"sound_fade", F_SoundFade, 3, false},
    {"sound_pan", F_SoundPan, 2, false},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1, false},
    {"sound_global_volume", F_SoundGlobalVolume, 1, false},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1, false},
    {"sound_effect_set", F_SoundEffectSet, 2, true},
    {"sound_effect_chorus", F_SoundEffectChorus, 8, true},
    {"sound_effect_compressor", F_SoundEffectCompressor, 7, true},
    {"sound_effect_echo", F_SoundEffectEcho, 6, true},
    {"sound_effect_flanger", F_SoundEffectFlanger, 8, true},
    {"sound_effect_gargle", F_SoundEffectGargle, 3, true},
    {"sound_effect_equalizer", F_SoundEffectEqualizer, 4, true},
    {"sound_effect_reverb", F_SoundEffectReverb, 5, true},
    {"sound_3d_set_sound_position", F_Sound3dSetSoundPosition, 4, true},
    {"sound_3d_set_sound_velocity", F_Sound3dSetSoundVelocity, 4, true},
    {"sound_3d_set_sound_distance", F_Sound3dSetSoundDistance, 3, true},
    {"sound_3d_set_sound_cone", F_Sound3dSetSoundCone, 7, true},
    {"cd_init", F_CdInit, 0, true},
    {"cd_present", F_CdPresent, 0, true},
    {"cd_number", F_CdNumber, 0, true},
    {"cd_playing", F_CdPlaying, 0, true},
    {"cd_paused", F_CdPaused, 0, true},
    {"cd_track", F_CdTrack, 0, true},
    {"cd_length", F_CdLength, 0, true},
    {"cd_track_length", F_CdTrackLength, 1, true},
    {"cd_position", F_CdPosition, 0, true},
    {"cd_track_position", F_CdTrackPosition, 0, true},
    {"cd_play", F_CdPlay, 2, true},
    {"cd_stop", F_CdStop, 0, true},
    {"cd_pause", F_CdPause, 0, true},
    {"cd_resume", F_CdResume, 0, true},
    {"cd_set_position", F_CdSetPosition, 1, true},
    {"cd_set_track_position", F_CdSetTrackPosition, 1, true},
    {"cd_open_door", F_CdOpenDoor, 0, true},
    {"cd_close_door", F_CdCloseDoor, 0, true},
    {"MCI_command", F_MCICommand, 1, true},
    {"audio_listener_position", F_AudioListenerPosition, 3, true},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3, true},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6, true},
    {"audio_emitter_position", F_AudioEmitterPosition, 4, true},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4, true},
    {"audio_system", F_AudioSystem, 0, true},
    {"audio_emitter_create", F_AudioEmitterCreate, 0, true},
    {"audio_emitter_free", F_AudioEmitterFree, 1, true},
    {"audio_play_sound", F_AudioPlaySound, 3, true},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4, true},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9, true},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1, true},
    {"audio_stop_sound", F_AudioStopSound, 1, true},
    {"audio_pause_sound", F_AudioPauseSound, 1, true},
    {"audio_resume_sound", F_AudioResumeSound, 1, true},
    {"audio_pause_all", F_AudioPauseAll, 0, true},
    {"audio_resume_all", F_AudioResumeAll, 0, true},
    {"audio_is_playing", F_AudioIsPlaying, 1, true},
    {"audio_is_paused", F_AudioIsPaused, 1, true},
    {"audio_exists", F_AudioExists, 1, true},
    {"audio_master_gain", F_AudioMasterGain, 1, true},
    {"audio_emitter_exists", F_AudioEmitterExists, 1, true},
    {"audio_get_type", F_AudioGetType, 1, true},
    {"audio_emitter_gain", F_AudioEmitterGain, 2, true},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2, true},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4, true},
    {"audio_channel_num", F_AudioChannelNum, 1, true},
    {"audio_play_music", F_AudioPlayMusic, 2, false},
    {"audio_stop_music", F_AudioStopMusic, 0, true},
    {"audio_pause_music", F_AudioPauseMusic, 0, true},
    {"audio_resume_music", F_AudioResumeMusic, 0, true},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0, true},
    {"audio_music_gain", F_AudioMusicGain, 2, true},
    {"audio_sound_gain", F_AudioSoundGain, 3, true},
    {"audio_sound_pitch", F_AudioSoundPitch, 2, true},
    {"audio_stop_all", F_AudioStopAll, 0, true},
    {"audio_sound_length", F_AudioSoundLength, 1, true},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1, true},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1, true},
    {"audio_emitter_get_x", F_AudioEmitterGetComponent<0, false>, 1, true},
    {"audio_emitter_get_y", F_AudioEmitterGetComponent<1, false>, 1, true},
    {"audio_emitter_get_z", F_AudioEmitterGetComponent<2, false>, 1, true},
    {"audio_emitter_get_vx", F_AudioEmitterGetComponent<0, true>, 1, true},
    {"audio_emitter_get_vy", F_AudioEmitterGetComponent<1, true>, 1, true},
    {"audio_emitter_get_vz", F_AudioEmitterGetComponent<2, true>, 1, true},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4, true},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4, true},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7, true},
    {"audio_listener_get_data", F_AudioListenerGetData, 1, true},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2, true},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1, true},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1, true},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, true},
    {"audio_get_name", F_AudioGetName, 1, true},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, true},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, true},
    {"audio_group_load", F_AudioGroupLoad, 1, false},
    {"audio_group_unload", F_AudioGroupUnload, 1, false},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1, false},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1, false},
    {"audio_group_name", F_AudioGroupName, 1, false},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1, false},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3, false},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6, false},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1, false},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3, false},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 0, false},
    {"audio_queue_sound", F_AudioQueueSound, 4, false},
    {"audio_start_recording", F_AudioStartRecording, 1, false},
    {"audio_stop_recording", F_AudioStopRecording, 1, false},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0, false},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1, false},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, true},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, true},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, true},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, true},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0, true},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1, true},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 0, true},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0, true},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1, false},
    {"audio_destroy_sync_group", GroupCall<Audio_DestroySyncGroup>, 1, false},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4, false},
    {"audio_start_sync_group", GroupCall<Audio_StartSyncGroup>, 1, false},
    {"audio_pause_sync_group", GroupCall<Audio_PauseSyncGroup>, 1, false},
    {"audio_resume_sync_group", GroupCall<Audio_ResumeSyncGroup>, 1, false},
    {"audio_stop_sync_group", GroupCall<Audio_StopSyncGroup>, 1, false},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1, false},
    {"audio_sync_group_debug", GroupCall<Audio_SyncGroupDebug>, 1, false},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1, false},
    {"audio_create_stream", F_AudioCreateStream, 1, false},
    {"audio_destroy_stream", F_AudioDestroyStream, 1, false},
    {"audio_debug", GroupCall<DebugSwitch>, 1, false},
};

}  // namespace

// The one function here with external linkage; the builtins themselves are reached only through
// the table. A new builtin that is not listed there stays unknown to scripts, however complete its
// code is.
void Sound_RegisterFunctions() {
    Builtin_AddTable(kAudioBuiltins);
    AudioDebug_InstallHooks();
}
