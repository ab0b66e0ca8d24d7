#include "runner/audio/sound_hardware.h"
#include "runner/audio/sound_open.h"

#include <AL/al.h>
#include <AL/alut.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "runner/audio/audio_system.h"
#include "runner/audio/media.h"
#include "runner/audio/recording.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/threads.h"
#include "runner/library/stream.h"

SoundHardware* g_SoundHardware = nullptr;

namespace {

bool g_initialised = false;

bool OpenDefault(std::string* why) {
    if (alutInit(nullptr, nullptr)) return true;
    *why = alutGetErrorString(alutGetError());
    return false;
}

void CloseDefault() { alutExit(); }

const AudioOutput kDefaultOutput{OpenDefault, CloseDefault};
const AudioOutput* g_output = &kDefaultOutput;

// The device opened on a thread of its own, beside the data file's load,
// whose result the start of the sound systems takes. One that did not end in
// time is given up on: it closes what it opens itself, and no other opening
// starts while it runs.
struct PendingOpen {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, ok = false, abandoned = false;
    std::string why;
    const AudioOutput* output = nullptr;
    CThread thread;
};
PendingOpen* g_pending = nullptr;    // started, its result not yet taken
PendingOpen* g_abandoned = nullptr;  // given up on; freed once its thread has ended
int g_openTimeOutMs = 10000;

uint32_t OpenOnThread(CThread* thread) {
    auto* p = static_cast<PendingOpen*>(thread->m_argument);
    std::string why;
    const bool ok = p->output->open(&why);
    std::unique_lock<std::mutex> lock(p->mutex);
    p->done = true;
    p->ok = ok;
    p->why = why;
    if (p->abandoned && ok) {
        lock.unlock();
        p->output->close();
        return 0;
    }
    p->ended.notify_all();
    return 0;
}

// True when no abandoned opening is still running (one that ended is freed).
bool NoAbandonedOpening() {
    if (!g_abandoned) return true;
    if (!g_abandoned->thread.TryJoin()) return false;
    delete g_abandoned;
    g_abandoned = nullptr;
    return true;
}

// The pending opening's result, waited for at most the time-out; false with
// the reason in *why when it failed or did not end in time.
bool TakePendingOpen(std::string* why) {
    PendingOpen* p = g_pending;
    g_pending = nullptr;
    std::unique_lock<std::mutex> lock(p->mutex);
    if (!p->ended.wait_for(lock, std::chrono::milliseconds(g_openTimeOutMs), [p] { return p->done; })) {
        p->abandoned = true;
        g_abandoned = p;
        *why = "the device did not open within " + std::to_string(g_openTimeOutMs) + " ms";
        return false;
    }
    const bool ok = p->ok;
    *why = p->why;
    lock.unlock();
    p->thread.WaitForExit();
    delete p;
    return ok;
}

std::vector<SoundEntry> g_entries;
// The music the SND layer last started, compared with the names it is asked
// to stop; a copy, since the sound that named it may be deleted meanwhile.
std::string g_sndMusic;

void DeleteHardware(HardwareSound* h) {
    if (!h) return;
    if (g_Audio.deviceOpen) {
        for (uint32_t& s : h->sources) {
            if (s != 0) alSourceStop(s);
        }
        alDeleteSources(4, h->sources);
        alDeleteBuffers(1, &h->buffer);
        alGetError();
    }
    delete h;
}

void FreeEntries() {
    for (SoundEntry& e : g_entries) DeleteHardware(e.hardware);
    g_entries.clear();
}

bool EndsWith(const char* text, const char* ending) {
    const size_t n = std::strlen(text), m = std::strlen(ending);
    return n >= m && std::strcmp(text + n - m, ending) == 0;
}

// The entry's hardware sound; null when the index names none.
HardwareSound* HardwareOf(int32_t index) {
    const SoundEntry* e = SND_Entry(index);
    return e ? e->hardware : nullptr;
}

bool SourcePlaying(uint32_t source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Remembers a music name if it fits; false (with a message) when it does not.
bool TakeMusicName(const char* name) {
    if (std::strlen(name) > kMaxMusicName) {
        dbg_csol->Output("music file name longer than %d characters: not played\n", int(kMaxMusicName));
        return false;
    }
    if (!g_Music.currentName.empty()) g_SoundHardware->StopMusic();
    g_Music.currentName = name;
    return true;
}

}  // namespace

void SoundHardware_SetOutput(const AudioOutput* output) { g_output = output ? output : &kDefaultOutput; }

void SoundHardware::Init() {
    if (g_Audio.noAudio) return;
    g_initialised = true;
    g_Music.currentName.clear();
    std::string why;
    bool opened;
    if (g_pending) {
        opened = TakePendingOpen(&why);
    } else if (!NoAbandonedOpening()) {
        opened = false;
        why = "an earlier opening of the device has not ended";
    } else {
        opened = g_output->open(&why);
    }
    if (!opened) {
        // A machine without a sound device plays the game silent.
        dbg_csol->Output("No audio output device could be opened (%s): running without sound\n", why.c_str());
        g_Audio.noAudio = true;
        return;
    }
    g_Audio.deviceOpen = true;
    CheckError();
}

void SoundHardware::Quit() {
    if (g_Audio.noAudio || !g_initialised) return;
    Audio_Quit();
    // The legacy sounds' buffers and sources go while their context is current.
    FreeEntries();
    Audio_StopAllRecordings();
    g_output->close();
    g_Audio.deviceOpen = false;
    g_initialised = false;
    MCI_Quit();
}

void SoundHardware::CheckError() {
    if (g_Audio.deviceOpen) {
        if (const ALenum e = alGetError()) dbg_csol->Output("AL Error : %08x(%d)\n", e, e);
    }
    if (const ALenum e = alutGetError()) dbg_csol->Output("ALUT Error : %s\n", alutGetErrorString(e));
}

HardwareSound* SoundHardware::Load(const uint8_t* bytes, int32_t length) {
    if (g_Audio.noAudio || !bytes || length <= 0) return nullptr;
    alutGetError();
    const ALuint buffer = alutCreateBufferFromFileImage(bytes, length);
    if (const ALenum e = alutGetError(); e != ALUT_ERROR_NO_ERROR) {
        dbg_csol->Output("ALUT error on load %08x(%d) : %s\n", e, e, alutGetErrorString(e));
        return nullptr;
    }
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
        dbg_csol->Output("AL error on load %08x(%d)\n", e, e);
        return nullptr;
    }
    HardwareSound* h = new HardwareSound;
    h->buffer = buffer;
    alGenSources(4, h->sources);
    CheckError();
    for (uint32_t s : h->sources) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        CheckError();
    }
    return h;
}

void SoundHardware::Play(HardwareSound* sound, bool loop) {
    if (!sound) return;
    const uint32_t src = sound->sources[sound->nextSource];
    sound->nextSource = (sound->nextSource + 1) % 4;
    alSourcef(src, AL_GAIN, sound->volume * masterVolume);
    alSourcei(src, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(src);
    CheckError();
}

void SoundHardware::Stop(HardwareSound* sound) {
    if (!sound) return;
    for (uint32_t s : sound->sources) alSourceStop(s);
    CheckError();
}

bool SoundHardware::Playing(HardwareSound* sound) {
    if (!sound) return false;
    for (uint32_t s : sound->sources) {
        if (SourcePlaying(s)) return true;
    }
    return false;
}

void SoundHardware::SetVolume(HardwareSound* sound, float volume, int32_t time) {
    const AudioHooks& hooks = Audio_Hooks();
    int32_t fps = hooks.fadeRate ? hooks.fadeRate() : 30;
    // A rate of 0 would divide by zero: fades then count at 30 frames a second.
    if (fps <= 0) fps = 30;
    int32_t msPerFrame = 1000 / fps;
    if (msPerFrame < 1) msPerFrame = 1;
    int32_t steps = time / msPerFrame;
    if (steps < 1) steps = 1;
    if (!sound) {
        g_Music.volumeStep = (volume - g_Music.volume) / float(steps);
        g_Music.stepsLeft = steps;
        return;
    }
    sound->volumeStep = (volume - sound->volume) / float(steps);
    sound->stepsLeft = steps;
}

void SoundHardware::SetMasterVolume(float volume) { masterVolume = volume; }

void SoundHardware::Tick() {
    if (g_Audio.noAudio) return;
    Audio_CheckError("SoundHardware::Tick");
    for (SoundEntry& e : g_entries) {
        HardwareSound* h = e.hardware;
        if (!e.inUse || !h || h->stepsLeft <= 0) continue;
        h->volume += h->volumeStep;
        if (h->volume < 0.0f) h->volume = 0.0f;
        if (h->volume > 1.0f) h->volume = 1.0f;
        --h->stepsLeft;
        for (uint32_t s : h->sources) {
            if (SourcePlaying(s)) alSourcef(s, AL_GAIN, h->volume * masterVolume);
        }
    }
    if (g_Music.stepsLeft > 0) {
        --g_Music.stepsLeft;
        g_Music.volume += g_Music.volumeStep;
        MCI_SetVolume(g_Music.volume);
    }
}

void SoundHardware::PlayMP3(const char* name, bool loop) {
    if (g_Audio.noAudio || !TakeMusicName(name)) return;
    MCI_Play(g_Music.currentName.c_str(), loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop) {
    if (g_Audio.noAudio || !TakeMusicName(name)) return;
    // MIDI is played from the MP3 file of the same name: the last three
    // characters become "mp3" (so ".midi" becomes ".mmp3").
    std::string& n = g_Music.currentName;
    if (n.size() >= 3) n.replace(n.size() - 3, 3, "mp3");
    MCI_Play(n.c_str(), loop);
}

void SoundHardware::StopMusic() {
    if (g_Audio.noAudio) return;
    g_Music.currentName.clear();
    MCI_Stop();
}

bool SoundHardware::PlayingMP3() { return !g_Audio.noAudio && MCI_IsPlaying(); }

void SND_Init() {
    delete g_SoundHardware;
    g_SoundHardware = new SoundHardware;
    g_SoundHardware->Init();
    FreeEntries();
    g_sndMusic.clear();
    Audio_Init();
}

// The device an opening made, closed when nothing took it (a run that ends
// before its sound systems start); one still opening after the time-out
// closes itself.
static void CloseUntakenOpening() {
    if (!g_pending) return;
    const AudioOutput* output = g_pending->output;
    std::string why;
    if (TakePendingOpen(&why)) output->close();
}

void SND_BeginOpen() {
    if (g_Audio.noAudio || g_pending || !NoAbandonedOpening()) return;
    // A run that exits at once (no data file) must not unload the audio
    // library under the opening thread: exit waits for it as SND_Quit does.
    static const bool atExit = std::atexit(CloseUntakenOpening) == 0;
    (void)atExit;
    auto* p = new PendingOpen;
    p->output = g_output;
    g_pending = p;
    if (!p->thread.Start(OpenOnThread, p)) {
        // Without a thread the start of the sound systems opens the device itself.
        g_pending = nullptr;
        delete p;
    }
}

void SoundHardware_SetOpenTimeOut(int milliseconds) { g_openTimeOutMs = milliseconds; }

bool SND_OpeningUnderWay() { return g_pending || !NoAbandonedOpening(); }

void SND_Quit() {
    CloseUntakenOpening();
    if (!g_SoundHardware) return;
    g_SoundHardware->Quit();
    delete g_SoundHardware;
    g_SoundHardware = nullptr;
    // Without a device there is nothing to delete in OpenAL: only the records go.
    FreeEntries();
}

void SoundTick() {
    if (g_Audio.noAudio) return;
    const AudioHooks& hooks = Audio_Hooks();
    const bool marked = hooks.profileBegin && hooks.profileBegin();
    if (g_SoundHardware) g_SoundHardware->Tick();
    Audio_Tick();
    if (marked && hooks.profileEnd) hooks.profileEnd();
}

int32_t SND_AllocEntry(int32_t kind) {
    // In-use is never cleared once set, so the first free entry is always a new one.
    const size_t i = g_entries.size();
    g_entries.emplace_back();
    SoundEntry& e = g_entries[i];
    e.inUse = true;
    e.kind = kind == 3 ? 1 : kind;
    e.hardware = nullptr;
    return static_cast<int32_t>(i);
}

int32_t SND_LoadFromMemory(const uint8_t* audoEntry, int32_t kind) {
    if (g_Audio.noAudio) return -1;
    const int32_t index = SND_AllocEntry(kind);
    if (g_entries[size_t(index)].kind == 1 || !audoEntry || !g_SoundHardware) return index;
    g_entries[size_t(index)].hardware =
        g_SoundHardware->Load(audoEntry + 4, static_cast<int32_t>(DataFile_Word(audoEntry)));
    return index;
}

int32_t SND_LoadFromFile(CStream* stream, int32_t kind) {
    if (g_Audio.noAudio) return -1;
    const int32_t index = SND_AllocEntry(kind);
    if (stream && g_SoundHardware && stream->GetSize() <= INT32_MAX) {
        g_entries[size_t(index)].hardware =
            g_SoundHardware->Load(stream->GetBuffer(), static_cast<int32_t>(stream->GetSize()));
    }
    return index;
}

SoundEntry* SND_Entry(int32_t index) {
    return index >= 0 && size_t(index) < g_entries.size() ? &g_entries[size_t(index)] : nullptr;
}

int32_t SND_EntryCount() { return static_cast<int32_t>(g_entries.size()); }

void SND_Play(const char* fileName, int32_t index, bool loop) {
    if (g_Audio.noAudio || !g_SoundHardware) return;
    if (EndsWith(fileName, ".mp3")) {
        g_sndMusic = fileName;
        g_SoundHardware->PlayMP3(fileName, loop);
    } else if (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi")) {
        g_sndMusic = fileName;
        g_SoundHardware->PlayMIDI(fileName, loop);
    } else {
        g_SoundHardware->Play(HardwareOf(index), loop);
    }
}

void SND_Stop(const char* fileName, int32_t index) {
    if (g_Audio.noAudio || !g_SoundHardware) return;
    if (!g_sndMusic.empty() && g_sndMusic == fileName) {
        g_SoundHardware->StopMusic();
        g_sndMusic.clear();
    } else {
        g_SoundHardware->Stop(HardwareOf(index));
    }
}

bool SND_IsPlaying(const char* fileName, int32_t index) {
    if (g_Audio.noAudio || !g_SoundHardware) return false;
    if (!g_sndMusic.empty() && g_sndMusic == fileName) return g_SoundHardware->PlayingMP3();
    return g_SoundHardware->Playing(HardwareOf(index));
}

void SND_StopAll() {
    if (g_Audio.noAudio || !g_SoundHardware) return;
    for (SoundEntry& e : g_entries) g_SoundHardware->Stop(e.hardware);
    g_SoundHardware->StopMusic();
}

void SND_SetVolume(int32_t index, double volume, int32_t time) {
    if (g_Audio.noAudio || !g_SoundHardware) return;
    const SoundEntry* e = SND_Entry(index);
    if (!e) return;
    if (e->kind == 1) {
        g_SoundHardware->SetVolume(nullptr, float(volume), time);
    } else if (e->hardware) {
        g_SoundHardware->SetVolume(e->hardware, float(volume), time);
    }
}

void SND_SetMasterVolume(double volume) {
    if (g_Audio.noAudio || !g_SoundHardware) return;
    g_SoundHardware->SetMasterVolume(float(volume));
}
