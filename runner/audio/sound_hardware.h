// The audio device, which both sound systems play on: opened by SND_Init
// before the current system starts on it, closed by SND_Quit after it, and
// the frame's sound tick. Beside it the legacy layer's hardware: one entry per
// loaded legacy sound, each an OpenAL buffer on four sources, with MP3 and
// MIDI files routed to the music player. When no device opens the runner
// goes on as with "-noaudio".
#pragma once

#include <cstdint>
#include <string>

class CStream;

// How the output device is opened and closed. The default opens the system's
// default device through ALUT and makes its context current; tests put an
// OpenAL loopback device in its place.
struct AudioOutput {
    // True with a context current; false with the reason in *why.
    bool (*open)(std::string* why) = nullptr;
    void (*close)() = nullptr;
};
// Null restores the default device.
void SoundHardware_SetOutput(const AudioOutput* output);

// One loaded legacy sound: its buffer on four sources, so that it can sound
// four times at once, and its volume with the fade toward a new one.
struct HardwareSound {
    uint32_t buffer = 0;
    uint32_t sources[4] = {};
    int32_t nextSource = 0;
    float volume = 1.0f;
    float volumeStep = 0.0f;
    int32_t stepsLeft = 0;
};

struct SoundEntry {
    bool inUse = false;
    int32_t kind = 0;  // 3 is stored as 1: both are music
    HardwareSound* hardware = nullptr;  // none for music and failed loads
};

class SoundHardware {
public:
    void Init();
    void Quit();
    void CheckError();
    void Tick();

    // A new hardware sound from an in-memory sound file, or null.
    HardwareSound* Load(const uint8_t* bytes, int32_t length);
    void Play(HardwareSound* sound, bool loop);
    void Stop(HardwareSound* sound);
    bool Playing(HardwareSound* sound);
    // Toward volume over time milliseconds, one step a frame; the music's
    // volume when sound is null.
    void SetVolume(HardwareSound* sound, float volume, int32_t time);
    void SetMasterVolume(float volume);

    void PlayMP3(const char* name, bool loop);
    void PlayMIDI(const char* name, bool loop);
    void StopMusic();
    bool PlayingMP3();

    float masterVolume = 1.0f;
};
extern SoundHardware* g_SoundHardware;

void SND_Init();
void SND_Quit();
// Once a frame, unless audio is off: the device's tick, then the current system's.
void SoundTick();

// The SND entry table. Entries are only ever added.
int32_t SND_AllocEntry(int32_t kind);
int32_t SND_LoadFromMemory(const uint8_t* audoEntry, int32_t kind);
int32_t SND_LoadFromFile(CStream* stream, int32_t kind);
// Null outside the table.
SoundEntry* SND_Entry(int32_t index);
int32_t SND_EntryCount();
void SND_Play(const char* fileName, int32_t index, bool loop);
void SND_Stop(const char* fileName, int32_t index);
bool SND_IsPlaying(const char* fileName, int32_t index);
void SND_StopAll();
void SND_SetVolume(int32_t index, double volume, int32_t time);
void SND_SetMasterVolume(double volume);
