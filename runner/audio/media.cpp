/*
 * Plays music files and audio CDs by sending text commands, in the style of Windows' MCI, through
 * one replaceable control and reading the text replies. Each music file is opened under a numbered
 * alias kept in g_Music, which the status, volume and stop commands then use; 0 stands for none.
 * The CD calls share one reply buffer and one time format on the device, so a call that switches
 * to milliseconds switches back to tracks, minutes and seconds before it returns.
 */
#include "runner/audio/media.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/os/media_control.h"
#include "runner/core/console.h"
#include "runner/core/value_convert.h"
#include "runner/library/load_save.h"

MusicPlayer g_Music;

namespace {

const MediaControl kPlatform{MediaControl_Send, MediaControl_ErrorText};
const MediaControl* g_control = &kPlatform;

char g_errorText[1024];

template <typename... A>
std::string Format(const char* format, A... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The text lives in one shared buffer and is overwritten by the next call. It is emptied first, so
// a control that writes nothing gives an empty text.
const char* ErrorText(uint32_t code) {
    g_errorText[0] = '\0';
    g_control->errorText(code, g_errorText, sizeof g_errorText);
    return g_errorText;
}

// A music command without a reply; its message (with MCI's words as the last
// %s) when it fails. The music goes on regardless.
void Music(const std::string& command, const char* failure, const char* path = nullptr) {
    const uint32_t code = g_control->send(command.c_str(), nullptr, 0);
    if (code == 0) return;
    path ? dbg_csol->Output(failure, path, ErrorText(code)) : dbg_csol->Output(failure, ErrorText(code));
}

// The open music file's mode, "" when it could not be read.
std::string MusicMode() {
    char reply[1024] = "";
    const uint32_t code = g_control->send(Format("status MediaFile%d mode", g_Music.alias).c_str(), reply, sizeof reply);
    if (code != 0) dbg_csol->Output("error getting mp3 status - %s\n", ErrorText(code));
    return reply;
}

// CD commands share one 20-byte reply, cut to its size; MCI's results are not read.
char g_cdReply[20];

// The returned pointer is to the shared reply, valid until the next Cd call. Read or compare it
// before calling even CD_Present, which sends commands of its own.
const char* Cd(const std::string& command) {
    g_cdReply[0] = '\0';
    g_control->send(command.c_str(), g_cdReply, sizeof g_cdReply);
    g_cdReply[sizeof g_cdReply - 1] = '\0';
    return g_cdReply;
}

int32_t CdNumber(const char* command) { return std::atoi(Cd(command)); }

// The number formed by two characters of the reply from position at.
int32_t TwoDigits(const char* reply, size_t at) {
    const char digits[3] = {reply[at], reply[at + 1], '\0'};
    return std::atoi(digits);
}

}  // namespace

// Null brings the platform's control back. The pointer is kept, so the object must outlive its
// use.
void Media_SetControl(const MediaControl* control) { g_control = control ? control : &kPlatform; }

void MCI_Play(const char* name, bool loop) {
    std::string path = name;
    // A path starting with a slash of either kind is used as it is; any other is put behind the
    // game folder with no separator added.
    if (name[0] != '\\' && name[0] != '/') {
        const LoadSaveFolderHooks& folders = LoadSave_FolderHooks();
        path = (folders.gameFolder ? folders.gameFolder() : std::string()) + name;
    }
    // The alias is raised before the open, since MCI_SetVolume at the end addresses the file
    // through it.
    const int32_t n = ++g_Music.alias;
    const char* p = path.c_str();
    // The quotes keep a path with spaces one argument.
    Music(Format("open \"%s\" type mpegvideo alias MediaFile%d", p, n), "error opening mp3 file %s - %s\n", p);
    Music(Format("set MediaFile%d time format milliseconds", n), "error opening set file time format for %s - %s\n", p);
    Music(Format("set MediaFile%d seek exactly on", n), "error opening set file seek exactly for %s - %s\n", p);
    Music(Format(loop ? "play MediaFile%d repeat" : "play MediaFile%d", n), "error playing file for %s - %s\n", p);
    MCI_SetVolume(g_Music.volume);
}

// Acts only on a file that is playing or paused. The order is rewind, stop, close; alias 0 then
// makes volume changes and further stops do nothing.
void MCI_Stop() {
    if (g_Music.alias == 0 || !MCI_IsActive()) return;
    const int32_t n = g_Music.alias;
    Music(Format("seek MediaFile%d to start", n), "error stopping mp3 file seeking - %s\n");
    Music(Format("stop MediaFile%d", n), "error stopping mp3 - %s\n");
    Music(Format("close MediaFile%d", n), "error closing mp3 - %s\n");
    g_Music.alias = 0;
}

bool MCI_IsActive() {
    const std::string mode = MusicMode();
    return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

bool MCI_IsPlaying() { return MusicMode() == "playing"; }

void MCI_SetVolume(float volume) {
    if (g_Music.alias == 0) return;
    // The music volume has no upper limit (its fades are not clamped): a level
    // past the int range converts as the processor's conversion gives it.
    const int32_t level = Real_TruncInt32(double(volume) * 1000.0);
    const uint32_t code = g_control->send(Format("setaudio MediaFile%d volume to %d", g_Music.alias, level).c_str(), nullptr, 0);
    if (code != 0) dbg_csol->Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), level, ErrorText(code));
}

void MCI_Quit() { MCI_Stop(); }

std::string MCI_Command(const char* command) {
    char reply[256];
    std::memset(reply, 0, sizeof reply);
    // The control is told of 255 of the 256 zeroed bytes, so the last one keeps the reply
    // terminated.
    g_control->send(command, reply, 255);
    return reply;
}

void CD_Init() {
    Cd("close cdaudio");
    Cd("open cdaudio");
}

bool CD_Present() {
    Cd("open cdaudio");
    return std::strcmp(Cd("status cdaudio media present"), "true") == 0;
}

int32_t CD_Number() {
    Cd("open cdaudio");
    if (!CD_Present()) return 0;
    return CdNumber("status cdaudio number of tracks");
}

bool CD_IsPlaying() {
    Cd("open cdaudio");
    if (!CD_Present()) return false;
    return std::strcmp(Cd("status cdaudio mode"), "playing") == 0;
}

// A stopped drive counts as paused too.
bool CD_IsPaused() {
    Cd("open cdaudio");
    if (!CD_Present()) return false;
    const char* mode = Cd("status cdaudio mode");
    return std::strcmp(mode, "paused") == 0 || std::strcmp(mode, "stopped") == 0;
}

int32_t CD_Track() {
    Cd("open cdaudio");
    // In this format the position begins with the track, so "03:02:15:40" gives 3.
    Cd("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    return TwoDigits(Cd("status cdaudio position"), 0);
}

int32_t CD_Length() {
    Cd("open cdaudio");
    Cd("set cdaudio time format ms wait");
    const bool present = CD_Present();
    const int32_t length = present ? CdNumber("status cdaudio length wait") : 0;
    Cd("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_TrackLength(int32_t track) {
    Cd("open cdaudio");
    // CD_Number is 0 without a disc, so every track is then refused.
    if (track < 1 || track > CD_Number()) return 0;
    Cd("set cdaudio time format milliseconds wait");
    const int32_t length = CD_Present() ? CdNumber(Format("status cdaudio length track %d", track).c_str()) : 0;
    Cd("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_Position() {
    Cd("open cdaudio");
    Cd("set cdaudio time format milliseconds wait");
    const int32_t position = CD_Present() ? CdNumber("status cdaudio position") : 0;
    Cd("set cdaudio time format tmsf wait");
    return position;
}

int32_t CD_TrackPosition() {
    Cd("open cdaudio");
    Cd("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    // Track, minutes, seconds and frames: "tt:mm:ss:ff".
    const char* reply = Cd("status cdaudio position");
    const size_t length = std::strlen(reply);
    const int32_t minutes = length > 4 ? TwoDigits(reply, 3) : 0;
    const int32_t seconds = length > 7 ? TwoDigits(reply, 6) : 0;
    // Frames are dropped: "03:02:15:40" gives (2 * 60 + 15) * 1000 = 135000 ms.
    return (minutes * 60 + seconds) * 1000;
}

void CD_Play(int32_t first, int32_t last) {
    if (!CD_Present()) return;
    Cd("set cdaudio time format tmsf wait");
    if (last < first) return;
    const int32_t start = first < 1 ? 1 : first;
    // The end position is the start of the track after the last one wanted: tracks 2 to 4 on a
    // disc of 12 play from 2 to 5. After the final track there is no such start, so the end is
    // left out.
    if (last >= CD_Number()) {
        Cd(Format("play cdaudio from %d", start));
    } else {
        Cd(Format("play cdaudio from %d to %d", start, last + 1));
    }
}

void CD_Stop() {
    if (CD_Present()) Cd("stop cdaudio");
}
void CD_Pause() {
    if (CD_Present()) Cd("pause cdaudio");
}
void CD_Resume() {
    // Without a start position, play goes on from where the disc stands.
    if (CD_Present()) Cd("play cdaudio");
}

void CD_SetPosition(int32_t ms) {
    if (!CD_Present()) return;
    Cd("set cdaudio time format milliseconds wait");
    // CD_IsPlaying does not touch the time format, so the milliseconds set above still hold. A
    // disc that is not playing is only moved, not started.
    Cd(Format(CD_IsPlaying() ? "play cdaudio from %d" : "seek cdaudio to %d", ms));
    Cd("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms) {
    if (!CD_Present()) return;
    const int32_t track = CD_Track();
    if (track <= 0) return;
    // 95500 ms in track 4 gives 1 minute and 35 seconds, sent as 4:1:35; the remaining half second
    // is dropped.
    const int32_t minutes = ms / 60000;
    const int32_t seconds = (ms - minutes * 60000) / 1000;
    const std::string position = Format("%d:%d:%d", track, minutes, seconds);
    Cd("set cdaudio time format tmsf wait");
    Cd((CD_IsPlaying() ? "play cdaudio from " : "seek cdaudio to ") + position);
    Cd("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
    Cd("open cdaudio");
    Cd("set cdaudio door open");
}

void CD_CloseDoor() {
    Cd("open cdaudio");
    Cd("set cdaudio door closed");
}
