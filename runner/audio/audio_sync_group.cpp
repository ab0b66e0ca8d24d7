/*
 * Puts the audio system's own checks in front of the Ogg layer's sync groups and draws the audio
 * debug overlay. Most group calls go straight to the object Audio_Ogg() returns, and no group
 * state is kept here. Adding a sound does the real work: the id must resolve to an Ogg sound in a
 * loaded audio group before the request is passed on. The debug switches only write the launch
 * options' overlay flags; the drawing functions reach the overlay through the hooks that
 * AudioDebug_InstallHooks fills.
 */
#include "runner/audio/audio_sync_group.h"

#include <AL/al.h>

#include <cstdio>
#include <string>

#include "runner/audio/audio_group.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/ogg_audio.h"
#include "runner/audio/ogg_channel.h"
#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"

int32_t Audio_CreateSyncGroup(bool loop) {
    const int32_t index = Audio_Ogg().CreateSyncGroup(loop);
    // Reads and clears an OpenAL error left by the creation, so a later check does not report it
    // under another caller's name.
    Audio_CheckError("Audio_CreateSyncGroup");
    return index;
}

void Audio_DestroySyncGroup(int32_t group) { Audio_Ogg().DestroySyncGroup(group); }
void Audio_StartSyncGroup(int32_t group) { Audio_Ogg().StartSyncGroup(group); }
void Audio_StopSyncGroup(int32_t group) { Audio_Ogg().StopSyncGroup(group); }
void Audio_PauseSyncGroup(int32_t group) { Audio_Ogg().PauseSyncGroup(group); }
void Audio_ResumeSyncGroup(int32_t group) { Audio_Ogg().ResumeSyncGroup(group); }
float Audio_SyncGroupGetTrackPos(int32_t group) { return Audio_Ogg().SyncGroupGetTrackPos(group); }

// The Ogg layer is asked only while the system runs; otherwise the answer is false.
bool Audio_SyncGroupIsPlaying(int32_t group) {
    return Audio_Running() && Audio_Ogg().SyncGroupIsPlaying(group);
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (!Audio_Running()) return -1;
    CAudioSound* s = Audio_GetSound(soundId);
    if (!s) {
        dbg_csol->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    // Group members are decoded by the Ogg layer while they play, so a sound held whole in an
    // OpenAL buffer is refused.
    if (!s->IsOgg()) {
        dbg_csol->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(s->group)) {
        dbg_csol->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), int(s->group));
        return -1;
    }
    // The path is resolved on first use and kept for later plays. When no file is found it stays
    // empty, and the request still goes to the Ogg layer.
    if (s->filePath.empty()) {
        const std::string mapped = LoadSave_MapReadName(s->name.c_str());
        if (File_Exists(mapped)) s->filePath = mapped;
    }
    return Audio_Ogg().PlaySound(-1, s, false, 0.0f, 1, group);
}

void Audio_SyncGroupDebug(int32_t group) {
    g_Launch.debugOverlayFlags = group != -1 ? int(kDebugAudioListing) : 0;
    Audio_Ogg().SyncGroupDebug(group);
}

// Shares one flags word with Audio_SyncGroupDebug, so the later call of the two replaces what the
// earlier one switched on.
void Audio_Debug(bool on) { g_Launch.debugOverlayFlags = on ? int(kDebugAudioOverlay) : 0; }

void Audio_ShowDebugInfo() { Audio_Ogg().DebugOutput(); }

void AudioDebug_DrawOverlay() {
    const AudioDebugDraw& d = Audio_DebugDraw();
    constexpr uint32_t kOutline = 0x0FF00000u, kWhite = 0xFFFFFFFFu, kMarker = 0xFF0000FFu;
    constexpr float kLine = 14.0f;
    const float w3 = float(d.width("MMM")), w5 = float(d.width("MMMMM")), w8 = float(d.width("MMMMMMMM"));
    char text[64];
    auto put = [&](float x, float y, uint32_t colour, int value) {
        std::snprintf(text, sizeof text, "%d", value);
        d.text(x, y, kOutline, colour, text);
    };
    float y = 100;
    for (uint32_t src : g_Audio.sources) {
        ALint state = 0;
        // An empty pool entry keeps state 0, which is not AL_PLAYING, so it is skipped like a
        // silent source.
        if (src) alGetSourcei(src, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) continue;
        ALint queued = 0, processed = 0, buffer = 0, size = 0, offset = 0, bits = 0, channels = 0;
        ALfloat gain = 0;
        alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(src, AL_BUFFER, &buffer);
        alGetBufferi(ALuint(buffer), AL_SIZE, &size);
        alGetSourcef(src, AL_GAIN, &gain);
        alGetSourcei(src, AL_SAMPLE_OFFSET, &offset);
        alGetBufferi(ALuint(buffer), AL_BITS, &bits);
        alGetBufferi(ALuint(buffer), AL_CHANNELS, &channels);
        float x = 10;
        put(x, y, kWhite, int(src));
        // Each step first moves x past the column before it, so its width belongs to the previous
        // value, not to the one being drawn.
        put(x += w8, y, kWhite, buffer);
        put(x += w8, y, kWhite, processed);
        put(x += w3, y, kWhite, queued);
        // The gain is shown as an integer scaled by 65536: 0.5 reads 32768.
        put(x += w3, y, kWhite, Ogg_ToInt32(gain * 65536.0f));
        std::snprintf(text, sizeof text, "%08x", unsigned(offset));
        d.text(x += w5, y, kOutline, kWhite, text);
        x += w8;
        for (ALint i = 0; i < queued; ++i, x += 105) {
            d.rect(x, y, 100, kLine, kWhite);
            put(x + 40, y, kMarker, i);
            if (i == 0 && size > 0) {
                // The sample offset becomes bytes, then a share of the 100-wide box: offset 1024
                // in 16-bit stereo is 4096 bytes, which in a 16384-byte buffer puts the marker at
                // 25. The 64-bit product keeps large offsets from overflowing.
                const float at = 100.0f * float(int64_t(offset) * (bits / 8) * channels) / float(size);
                d.rect(x + at, y, 1, kLine, kMarker);
            }
        }
        y += kLine;
    }
}

void AudioDebug_InstallHooks() {
    DebugOverlayHooks& hooks = GR_Debug_Hooks();
    hooks.audioOverlay = AudioDebug_DrawOverlay;
    hooks.audioListing = Audio_ShowDebugInfo;
}
