/*
 * Supplies an audio output whose sound is mixed only on request. OpenLoopback and CloseLoopback
 * are handed out as a pair through LoopbackOutput and share the device and context held in two
 * globals. RenderAudio pulls frames from that same device, so it has an effect only between the
 * two calls.
 */
#include "support/audio_loopback.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <cmath>
#include <vector>

namespace qbtest {

namespace {

ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;

bool OpenLoopback(std::string* why) {
    if (!alutInitWithoutContext(nullptr, nullptr)) {
        *why = alutGetErrorString(alutGetError());
        return false;
    }
    // The entry point belongs to an extension and is looked up at run time. If it is absent,
    // device and context stay null and the check below reports it.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_device = open ? open(nullptr) : nullptr;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kLoopbackRate, 0};
    g_context = g_device ? alcCreateContext(g_device, attributes) : nullptr;
    if (!g_context || !alcMakeContextCurrent(g_context)) {
        *why = "no loopback device";
        return false;
    }
    return true;
}

void CloseLoopback() {
    // The context must stop being current before it is destroyed, and must be gone before its
    // device closes.
    alcMakeContextCurrent(nullptr);
    if (g_context) alcDestroyContext(g_context);
    if (g_device) alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
    alutExit();
}

const AudioOutput kLoopback{OpenLoopback, CloseLoopback};

}  // namespace

const AudioOutput& LoopbackOutput() { return kLoopback; }

void RenderAudio(int frames) {
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!g_device || !render) return;
    std::vector<float> out(4096 * 2);
    // Renders in blocks that fit the buffer, overwriting it each time: 10000 frames go as 4096,
    // 4096 and 1808.
    while (frames > 0) {
        const int n = frames < 4096 ? frames : 4096;
        render(g_device, out.data(), n);
        frames -= n;
    }
}

void RenderAudioSeconds(double seconds) { RenderAudio(static_cast<int>(std::ceil(seconds * kLoopbackRate))); }

}  // namespace qbtest
