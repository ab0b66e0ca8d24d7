// The audio device, which both sound systems play on: opened by SND_Init
// before the current system starts on it, closed by SND_Quit after it, and
// the frame's sound tick. When no device opens the runner goes on as with
// "-noaudio".
#pragma once

#include <string>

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

class SoundHardware {
public:
    void Init();
    void Quit();
    void CheckError();
    void Tick();

    float masterVolume = 1.0f;
};
extern SoundHardware* g_SoundHardware;

void SND_Init();
void SND_Quit();
// Once a frame, unless audio is off: the device's tick, then the current system's.
void SoundTick();
