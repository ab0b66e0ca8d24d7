// A data file with sounds written by our writer, loaded in process, and the
// audio system started on OpenAL Soft's loopback device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "runner/audio/audio_services.h"
#include "runner/library/load_save.h"
#include "support/audio_loopback.h"
#include "support/test_support.h"
#include "tools/game_data.h"

namespace audiotest {

constexpr int kMixRate = qbtest::kLoopbackRate;
inline void Render(int frames) { qbtest::RenderAudio(frames); }
inline void RenderSeconds(double seconds) { qbtest::RenderAudioSeconds(seconds); }

// OpenAL state of the source a voice plays on.
int SourceState(int32_t voiceId);
float SourceGain(int32_t voiceId);
float SourceFloat(int32_t voiceId, int param);
// The voice with that id, also while it is stopped softly; null when none is active.
CAudioVoice* VoiceById(int32_t voiceId);

// Calls a builtin by name with real arguments, as compiled code does.
void CallBuiltin(libtest::Held& out, const char* name, std::vector<double> numbers);
// A builtin's real result; one with no result; the kind of its result.
double Num(const char* name, std::vector<double> numbers = {});
void Do(const char* name, std::vector<double> numbers = {});
uint32_t Kind(const char* name, std::vector<double> numbers = {});

// The map events posted so far, oldest first: (event, map).
std::vector<std::pair<int, int32_t>> Events();
// A number of an event's map.
double MapNumber(int32_t map, const char* key);
// Takes every posted event off the list and frees it.
void DropEvents();

// Sounds of SoundGame, by index.
enum : int32_t {
    kShort = 0,    // 8-bit mono 11,025 Hz, 2,205 frames (0.2 s), volume 0.5
    kLong = 1,     // 16-bit stereo 22,050 Hz, 11,025 frames (0.5 s)
    kGroupOne = 2, // in group 1, whose file is not loaded
    kDupFirst = 3, // "snd_dup"
    kMusic = 4,    // streamed from "snd_music.ogg" beside the game (kind 100)
    kDupLast = 5,  // "snd_dup" again
    kAbsent = 6,   // an empty slot
    kSoundCount = 7,
};
// Groups "audiogroup_default" and "AG_SFX"; every WAV sound but kGroupOne in group 0.
qbw::GameData SoundGame();

class AudioTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes and loads the data file (the sound readers run in the loader's walk).
    void Load(const qbw::GameData& game);
    // The game's sound preparation, on the loopback device.
    void Start();
    // Load and Start.
    void Begin(const qbw::GameData& game = SoundGame()) {
        Load(game);
        Start();
    }
    // A new active emitter at the end of the emitter table, with its defaults.
    CAudioEmitter* AddEmitter();
    // The debug console's lines since the last call.
    std::vector<std::string> TakeLog();
    // Frames of the fade clock (the room speed) the hook reports.
    static int s_rate;
    // The file sandbox's game folder and save area, under dir (with a trailing slash).
    static std::string s_gameFolder, s_saveArea;

    qbtest::TempDir dir;
    std::vector<uint8_t> bytes;
    size_t logRead = 0;
    LoadSaveFolderHooks savedFolders;
};

}  // namespace audiotest
