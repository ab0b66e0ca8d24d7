#include "runner/audio/sound_hardware.h"

#include <AL/al.h>
#include <AL/alut.h>

#include "runner/audio/audio_system.h"
#include "runner/audio/media.h"
#include "runner/core/console.h"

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

}  // namespace

void SoundHardware_SetOutput(const AudioOutput* output) { g_output = output ? output : &kDefaultOutput; }

void SoundHardware::Init() {
    if (g_Audio.noAudio) return;
    g_initialised = true;
    std::string why;
    if (!g_output->open(&why)) {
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

void SoundHardware::Tick() {
    if (g_Audio.noAudio) return;
    Audio_CheckError("SoundHardware::Tick");
}

void SND_Init() {
    delete g_SoundHardware;
    g_SoundHardware = new SoundHardware;
    g_SoundHardware->Init();
    Audio_Init();
}

void SND_Quit() {
    if (!g_SoundHardware) return;
    g_SoundHardware->Quit();
    delete g_SoundHardware;
    g_SoundHardware = nullptr;
}

void SoundTick() {
    if (g_Audio.noAudio) return;
    const AudioHooks& hooks = Audio_Hooks();
    const bool marked = hooks.profileBegin && hooks.profileBegin();
    if (g_SoundHardware) g_SoundHardware->Tick();
    Audio_Tick();
    if (marked && hooks.profileEnd) hooks.profileEnd();
}
