// The sync-group front (the checks that belong to the audio system before a
// request reaches the Ogg layer's groups) and the audio debug overlay: one
// line per playing source with its buffer queue, and the switches of the
// overlay flags that show it and the sync-group listing.
#pragma once

#include <cstdint>

int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
float Audio_SyncGroupGetTrackPos(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
// The member index, or -1 with the reason on the debug console.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
// Sets the whole overlay flags word: 32 for a group, 0 for -1.
void Audio_SyncGroupDebug(int32_t group);
// Sets the whole overlay flags word: 16 when on, 0 when off.
void Audio_Debug(bool on);

void AudioDebug_DrawOverlay();
void Audio_ShowDebugInfo();
// Hands the two drawers to the runner's end-of-frame overlay.
void AudioDebug_InstallHooks();
