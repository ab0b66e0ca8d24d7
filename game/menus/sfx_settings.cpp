// "sfx.ini": every sound's own gain under its asset name, applied to the
// sounds times the player's master volumes.
#include <string_view>

#include "game/qbl.h"

#include "runner/core/value.h"

using namespace qbl;

namespace {

// Sound indices scaled by the music volume: musPianoTheme .. musMainMenu.
constexpr double kFirstMusic = 205;
constexpr double kLastMusic = 214;
constexpr double kDefaultGain = 0.3;
// The loop's bound, not the number of sounds: the last sound keeps its gain.
constexpr double kSoundsHandled = 256;

bool IsNoSound(const RValue& name) {
    const char* text = RValue_GetStringText(&name);
    return text && std::string_view(text) == "<undefined>";
}

}  // namespace

QBL_SCRIPT(scLoadAudioSettings) {
    int n = 0;
    q.callv(f::ini_open, "sfx.ini");
    for (q[v::i] = 0; lt(q[v::i], kSoundsHandled); q[v::i] += 1) {
        RValue index[] = {RealValue(q[v::i])};
        RValue name = CallBuiltinValue(q.self, q.other, f::audio_get_name, 1, index);
        const bool none = IsNoSound(name);
        if (!none) SetElement(q.self, v::sfxIndex, n, name);
        RValue_Free(&name);
        if (none) continue;
        const int k = n++;
        RValue key = GetElementValue(q.self, v::sfxIndex, k);
        const double gain = q.callv(f::ini_read_real, "SFX", key, kDefaultGain);
        RValue_Free(&key);
        const double i = q[v::i];
        const bool music = ge(i, kFirstMusic) && le(i, kLastMusic);
        q.call(f::audio_sound_gain, i, gain * global(music ? v::MUSgain : v::SFXgain), 0);
    }
    q.call(f::ini_close);
}
