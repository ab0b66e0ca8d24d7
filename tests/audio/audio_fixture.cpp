/*
 * Runs the audio system for a test on a loopback device and lets the test look at its results from
 * outside. SetUp swaps in temporary folders, the loopback output and a controllable fade rate;
 * Load then reads a data file built in memory, and Start prepares its sounds, so Load has to come
 * first. The helpers go from a voice id to the voice and on to its OpenAL source, call builtins by
 * name, or walk the list of posted events. Most state sits in globals such as g_Audio, which
 * outlive a test, so TearDown has to put back what a test or SetUp changed.
 */
#include "audio/audio_fixture.h"

#include <AL/al.h>

#include <cmath>
#include <filesystem>

#include "runner/audio/audio_emitter.h"
#include "runner/audio/ogg_audio.h"
#include "runner/core/console.h"
#include "runner/audio/media.h"
#include "runner/audio/recording.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer_table.h"
#include "runner/data_file/data_file.h"
#include "support/audio_loopback.h"
#include "tools/sample_games.h"
#include "tools/wav_file.h"

namespace audiotest {

namespace {

// Gives 0 when no active voice has the id. OpenAL has no source named 0, so a query on it writes
// nothing and the caller keeps its starting value: 0 from SourceState, -1 from SourceFloat.
uint32_t SourceOf(int32_t voiceId) {
    const CAudioVoice* v = VoiceById(voiceId);
    return v ? Audio_SourceName(v->source) : 0;
}

}  // namespace

CAudioVoice* VoiceById(int32_t voiceId) {
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        // Slots can be empty, and a voice that is no longer active must not answer to its old id.
        if (v && v->active && v->id == voiceId) return v;
    }
    return nullptr;
}

// Returns nothing and fills out instead, because ASSERT_TRUE can only be used in a function
// returning void. A name that is not found ends this function with out untouched.
void CallBuiltin(libtest::Held& out, const char* name, std::vector<double> numbers) {
    std::vector<RValue> args;
    for (double d : numbers) args.push_back(valuetest::Real(d));
    std::vector<RValue*> pointers;
    // The addresses are taken only once args is full; taken during the first loop, they would
    // dangle whenever push_back moved the vector.
    for (RValue& a : args) pointers.push_back(&a);
    int index = -1;
    ASSERT_TRUE(Function_Find(name, &index)) << name;
    Function_CallByIndex(nullptr, nullptr, &out.v, int(args.size()), index, pointers.data());
}

double Num(const char* name, std::vector<double> numbers) {
    libtest::Held out;
    CallBuiltin(out, name, std::move(numbers));
    EXPECT_EQ(out.kind(), VALUE_REAL) << name;
    return out.real();
}

void Do(const char* name, std::vector<double> numbers) {
    libtest::Held out;
    CallBuiltin(out, name, std::move(numbers));
    EXPECT_EQ(out.kind(), VALUE_UNDEFINED) << name << " has no result";
}

uint32_t Kind(const char* name, std::vector<double> numbers) {
    libtest::Held out;
    CallBuiltin(out, name, std::move(numbers));
    return out.kind();
}

// Runs each map request's process function to get its event number and map, but leaves the request
// on the list. A second call therefore reports the same events again, so tests compare the total
// posted so far.
std::vector<std::pair<int, int32_t>> Events() {
    std::vector<std::pair<int, int32_t>> out;
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->m_next) {
        if (r->m_process != Async_MapEventProcess) continue;
        int32_t map = -1;
        const int event = r->m_process(r, r->m_userData, &map);
        out.emplace_back(event, map);
    }
    return out;
}

double MapNumber(int32_t map, const char* key) {
    return libtest::Number("ds_map_find_value", {valuetest::Real(map), valuetest::Str(key)});
}

void DropEvents() {
    // Reads the head anew each time, since the request is unlinked and deleted in the loop. The
    // cleanup runs before the delete because it is handed the request itself.
    while (HTTP_REQ_CONTEXT* r = Async_ListHead()) {
        Async_Unlink(r, nullptr);
        if (r->m_cleanup) r->m_cleanup(r);
        delete r;
    }
}

int SourceState(int32_t voiceId) {
    ALint state = 0;
    alGetSourcei(SourceOf(voiceId), AL_SOURCE_STATE, &state);
    return state;
}

float SourceFloat(int32_t voiceId, int param) {
    // Gains, pitches and distances are not negative, so -1 marks a voice that was not found.
    ALfloat value = -1;
    alGetSourcef(SourceOf(voiceId), param, &value);
    return value;
}

float SourceGain(int32_t voiceId) { return SourceFloat(voiceId, AL_GAIN); }

qbw::GameData SoundGame() {
    qbw::GameData g;
    g.audioGroups = {"audiogroup_default", "AG_SFX"};
    // Sounds pick an entry by position through .audo. Entry 0 serves both snd_short and
    // snd_group1.
    g.audio = {qbw::ToneWav(11025, 1, 8, 2205), qbw::ToneWav(22050, 2, 16, 11025), qbw::ToneWav(11025, 1, 8, 100),
               qbw::ToneWav(11025, 1, 8, 200)};
    // The order gives the sound indices and has to match the enum in the header. The two sounds
    // named snd_dup use entries of 100 and 200 frames, so they can be told apart.
    g.sounds = {
        {.name = "snd_short", .volume = 0.5f, .audo = 0},
        {.name = "snd_long", .audo = 1},
        {.name = "snd_group1", .group = 1, .audo = 0},
        {.name = "snd_dup", .audo = 2},
        {.name = "snd_music", .kind = 100, .type = ".ogg", .file = "snd_music.ogg", .audo = -1},
        {.name = "snd_dup", .audo = 3},
        {.absent = true},
    };
    return g;
}

// Static because the hooks set in SetUp are lambdas without captures, which cannot reach members
// of the test object.
int AudioTest::s_rate = 60;
std::string AudioTest::s_gameFolder, AudioTest::s_saveArea;

void AudioTest::SetUp() {
    qbw::RegisterSampleBuiltins();
    Console_SetHeadless(true);
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    // Tests append file names directly to these folders, so the trailing slash is needed.
    s_gameFolder = dir.file("game") + "/";
    s_saveArea = dir.file("save") + "/";
    std::filesystem::create_directories(s_gameFolder);
    std::filesystem::create_directories(s_saveArea);
    savedFolders = LoadSave_FolderHooks();
    LoadSave_FolderHooks() = {[]() -> const std::string& { return s_gameFolder; },
                              []() -> const std::string& { return s_saveArea; },
                              []() -> const std::string& { return s_gameFolder; }};
    // Voice ids start where a new process starts them.
    g_Audio.nextVoiceId = 400001;
    Audio_SetEnabled(true);
    SoundHardware_SetOutput(&qbtest::LoopbackOutput());
    s_rate = 60;
    // All hooks are reset before the one is set, so none is carried over from earlier code. The
    // lambda reads s_rate on each call, which lets a test change the rate midway.
    Audio_Hooks() = AudioHooks();
    Audio_Hooks().fadeRate = [] { return s_rate; };
}

void AudioTest::TearDown() {
    // Audio shuts down first, while the output, capture and Ogg layers it ran on are still in
    // place; these are replaced only afterwards.
    SND_Quit();
    DropEvents();
    Buffer_DeleteAll();
    Media_SetControl(nullptr);
    g_Music = MusicPlayer();
    Audio_SetCaptureDevices(nullptr);
    SoundHardware_SetOutput(nullptr);
    Audio_SetOggLayer(nullptr);
    Audio_SetEnabled(true);
    Audio_Hooks() = AudioHooks();
    // The next test starts as a new process would: no sounds, no listener.
    Sound_Reset();
    delete g_Audio.listener;
    // g_Audio outlives the test, so the deleted listener must not stay reachable through it.
    g_Audio.listener = nullptr;
    g_Audio.emitters.Clear();
    g_Audio.defaultListenerMask = 1;
    LoadSave_FolderHooks() = savedFolders;
    Console_SetDebugOutputFile(nullptr);
    Console_SetHeadless(false);
}

void AudioTest::Load(const qbw::GameData& game) {
    // Kept in a member rather than a local, so the file image lives as long as the test does.
    bytes = qbw::WriteGameData(game);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
}

void AudioTest::Start() {
    SND_Init();
    ASSERT_TRUE(Sound_Prepare());
    Audio_Prepare();
}

// The table is cleared after each test, so the first emitter added gets index 0, which tests pass
// as a literal. The returned pointer lets them write fields directly, without the setters' checks
// and updates.
CAudioEmitter* AudioTest::AddEmitter() {
    CAudioEmitter* e = new CAudioEmitter;
    e->active = true;
    g_Audio.emitters.Append(e);
    return e;
}

std::vector<std::string> AudioTest::TakeLog() {
    const std::string text = qbtest::ReadFile(dir.file("debug.txt"));
    // Rereads the whole file and cuts off what was returned before: with logRead at 120 and 150
    // characters now, the last 30 are split into lines. The limit matters because substr throws
    // when its start is past the end.
    std::vector<std::string> lines = qbtest::SplitLines(text.substr(logRead < text.size() ? logRead : text.size()));
    logRead = text.size();
    return lines;
}

}  // namespace audiotest
