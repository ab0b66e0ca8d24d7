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

// The file the user picks in the open or save dialog, as the runner holds
// text; an empty text when the dialog is cancelled.
RValue PickIniFile(const Scope& q, const CompiledFunctionRef& dialog) {
    RValue args[] = {TextValue("INI File|*.ini"), TextValue("")};
    RValue file = CallBuiltinValue(q.self, q.other, dialog, 2, args);
    for (RValue& a : args) RValue_Free(&a);
    return file;
}

bool IsEmptyText(const RValue& v) {
    const char* text = RValue_GetStringText(&v);
    return !text || *text == '\0';
}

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

// The editor's gain table from a file the user picks; the sounds themselves
// take a row's gain when the editor next applies it.
QBL_SCRIPT(scrSFXOpen) {
    RValue file = PickIniFile(q, f::get_open_filename);
    if (!IsEmptyText(file)) {
        q.callv(f::ini_open, file);
        for (q[v::i] = 0; lt(q[v::i], q[v::sfxCount]); q[v::i] += 1) {
            const int row = static_cast<int>(q[v::i]);
            RValue key = GetElementValue(q.self, v::sfxIndex, row);
            SetAt(q.self, v::sfxVol, row, q.callv(f::ini_read_real, "SFX", key, kDefaultGain));
            RValue_Free(&key);
        }
        q.call(f::ini_close);
    }
    RValue_Free(&file);
}

// The editor's gain table to a file the user names.
QBL_SCRIPT(scrSFXSave) {
    RValue file = PickIniFile(q, f::get_save_filename);
    if (!IsEmptyText(file)) {
        q.callv(f::ini_open, file);
        for (q[v::i] = 0; lt(q[v::i], q[v::sfxCount]); q[v::i] += 1) {
            const int row = static_cast<int>(q[v::i]);
            RValue key = GetElementValue(q.self, v::sfxIndex, row);
            q.callv(f::ini_write_real, "SFX", key, GetAt(q.self, v::sfxVol, row));
            RValue_Free(&key);
        }
        q.call(f::ini_close);
    }
    RValue_Free(&file);
}
