// Music files and CD audio through the media control interface: every
// operation is a sequence of command strings, and those strings are the
// design. The legacy sound layer plays MP3 music (and stands MP3 files in for
// MIDI ones) here; the cd_* builtins and MCI_command come here too.
#pragma once

#include <cstdint>
#include <string>

// Where the command strings go: the platform's media control by default;
// tests stand a recording fake in its place.
struct MediaControl {
    // 0 when the command succeeded, else an error code; reply may be null.
    uint32_t (*send)(const char* command, char* reply, uint32_t replySize) = nullptr;
    void (*errorText)(uint32_t code, char* text, uint32_t size) = nullptr;
};
// Null restores the platform's.
void Media_SetControl(const MediaControl* control);

// The music player's state: the alias number of the open music file (0 for
// none), its volume and the fade toward a new one, and the name last played.
struct MusicPlayer {
    int32_t alias = 0;
    float volume = 1.0f;
    float volumeStep = 0.0f;
    int32_t stepsLeft = 0;
    std::string currentName;  // at most 255 characters; empty when none
};
extern MusicPlayer g_Music;
constexpr size_t kMaxMusicName = 255;

void MCI_Play(const char* name, bool loop);
void MCI_Stop();
void MCI_SetVolume(float volume);
bool MCI_IsPlaying();
bool MCI_IsActive();
void MCI_Quit();
// MCI_command: any command from a script; its reply.
std::string MCI_Command(const char* command);

void CD_Init();
bool CD_Present();
int32_t CD_Number();
bool CD_IsPlaying();
bool CD_IsPaused();
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
