// Audio groups: reading "audiogroup1.dat" written by our writer, preparing its
// sounds on a loader thread with progress, event 72, unloading, and the
// files and calls that are refused.
#include <AL/al.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "audio/audio_fixture.h"
#include "library/builtin_call.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_group.h"
#include "runner/core/data_file_words.h"
#include "runner/core/threads.h"
#include "runner/library/async_requests.h"
#include "tools/wav_file.h"

namespace audiotest {
namespace {

// Also the index of snd_main, which GroupGame adds right after the group's sounds 0 to 18.
constexpr int kGroupSounds = 19;

// The progress hook is called on the loader thread while the test reads the steps on its own, so
// g_steps is used under this lock while a loader may run.
std::mutex g_stepsLock;
std::vector<int32_t> g_steps;

// Packs both values into one number that is easy to compare: group 1 at 5 percent becomes 1005.
void RecordStep(int32_t group, int32_t progress) {
    std::lock_guard<std::mutex> lock(g_stepsLock);
    g_steps.push_back(group * 1000 + progress);
}

// Adds a recording progress hook and a game whose group 1 has its own file. A test writes that
// file, starts the load, and then needs both the loader's end and a tick before the group counts
// as loaded.
class AudioGroupTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        g_steps.clear();
        AudioGroup_SetProgressHook(RecordStep);
    }
    void TearDown() override {
        AudioGroup_SetProgressHook(nullptr);
        DropEvents();
        AudioTest::TearDown();
    }
    // Groups 0, 1 (19 sounds, entries 0 to 18 of its file) and 2 (none); one
    // sound of group 0 after them.
    static qbw::GameData GroupGame() {
        qbw::GameData g;
        g.audioGroups = {"audiogroup_default", "AG_SFX", "AG_MUS"};
        g.audio = {qbw::ToneWav(11025, 1, 8, 2205)};
        for (int i = 0; i < kGroupSounds; ++i) {
            // audo counts within the group's own file: sfx7 means entry 7 of audiogroup1.dat. The
            // 0 of snd_main means the single tone in the main data file.
            g.sounds.push_back({.name = "sfx" + std::to_string(i), .group = 1, .audo = i});
        }
        g.sounds.push_back({.name = "snd_main", .audo = 0});
        return g;
    }
    static std::vector<std::vector<uint8_t>> Entries() {
        std::vector<std::vector<uint8_t>> entries;
        // Long enough that a loop outlasts a few ticks.
        for (int i = 0; i < kGroupSounds; ++i) entries.push_back(qbw::ToneWav(11025, 1, 8, 11025));
        return entries;
    }
    void WriteGroupFile(const std::vector<uint8_t>& bytes) {
        // Built from the byte range, so zero bytes in the file do not cut the string short.
        qbtest::WriteFile(s_gameFolder + "audiogroup1.dat", std::string(bytes.begin(), bytes.end()));
    }
    // The loader has ended (the test joins it), and the next tick sees it.
    static void FinishLoad(int32_t group) {
        // Joining alone is not enough: the loader only prepares the sounds, and the change to
        // loaded happens in SoundTick.
        g_Audio.groups.Get(group)->thread->WaitForExit();
        SoundTick();
    }
};

// Follows one load through its stages: started, loader finished but not yet noticed, loaded at the
// tick. The checks between the stages hold only in this order.
TEST_F(AudioGroupTest, ALoadPreparesOnALoaderThreadWithProgressThenPostsEvent72) {
    Begin(GroupGame());
    WriteGroupFile(qbw::WriteAudioGroupFile(Entries()));
    TakeLog();
    EXPECT_EQ(AudioGroup_LoadProgress(1), 0.0);
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    EXPECT_EQ(TakeLog().front(), "Audio group 1 -> Loading...");
    EXPECT_FALSE(AudioGroup_IsLoaded(1)) << "not before a tick has seen the loader end";
    EXPECT_FALSE(AudioGroup_LoadGroup(1)) << "already loading";
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1) << "a loading group's sound does not play";

    TakeLog();
    // After the join every step has been recorded, yet no tick has run, so the group still counts
    // as loading.
    g_Audio.groups.Get(1)->thread->WaitForExit();
    {
        std::lock_guard<std::mutex> lock(g_stepsLock);
        std::vector<int32_t> expected;
        // After sound n of 19 the progress is n * 100 / 19 rounded down: 5 for the first, 400 / 19
        // = 21 for the fourth and 100 for the last.
        for (int p : {5, 10, 15, 21, 26, 31, 36, 42, 47, 52, 57, 63, 68, 73, 78, 84, 89, 94, 100})
            expected.push_back(1000 + p);
        EXPECT_EQ(g_steps, expected);
    }
    EXPECT_EQ(AudioGroup_LoadProgress(1), 100.0) << "still loading: the progress the loader wrote";
    // The event comes from the tick and not from the loader thread, so the list is still empty
    // here.
    EXPECT_TRUE(Events().empty());
    SoundTick();
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Audio group 1 -> Loaded"});
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 72);
    const RValue map = valuetest::Real(events[0].second);
    EXPECT_EQ(libtest::Number("ds_map_size", {map}), 2);
    EXPECT_EQ(libtest::Text("ds_map_find_value", {map, valuetest::Str("type")}), "audiogroup_load");
    EXPECT_EQ(libtest::Number("ds_map_find_value", {map, valuetest::Str("group_id")}), 1);
    SoundTick();
    EXPECT_EQ(Events().size(), 1u) << "posted once";

    for (int i = 0; i < kGroupSounds; ++i) EXPECT_TRUE(g_Audio.sounds.Get(i)->HasBuffer()) << i;
    // The first voice id there is, which shows that the play refused during the load used none up.
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), 400001);
    EXPECT_FALSE(AudioGroup_LoadGroup(1)) << "already loaded";
    EXPECT_EQ(AudioGroup_LoadProgress(1), 100.0);
}

// A loader held inside its first sound: ticks meanwhile leave the group
// loading (no event); the first tick after the loader ends marks it loaded.
std::mutex g_gateLock;
// Serves both directions: the loader announces that it has reached the gate, and the test
// announces that it is open.
std::condition_variable g_gateChanged;
bool g_gateOpen = false;
int g_gateReached = 0;

// Runs on the loader thread once per prepared sound. Waiting releases the lock, so the test can
// take it to open the gate. Once open it stays open, and the remaining 18 calls pass straight
// through.
void HoldAtTheGate(int32_t, int32_t) {
    std::unique_lock<std::mutex> lock(g_gateLock);
    ++g_gateReached;
    g_gateChanged.notify_all();
    // Bounded: a test that never opens it fails rather than hangs.
    g_gateChanged.wait_for(lock, std::chrono::seconds(60), [] { return g_gateOpen; });
}

TEST_F(AudioGroupTest, AGroupIsLoadedOnlyAtTheFirstTickAfterItsLoaderEnds) {
    Begin(GroupGame());
    WriteGroupFile(qbw::WriteAudioGroupFile(Entries()));
    // Globals keep their values between runs in one process, so the gate has to be closed before
    // the loader starts.
    g_gateOpen = false;
    g_gateReached = 0;
    AudioGroup_SetProgressHook(HoldAtTheGate);
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    {
        std::unique_lock<std::mutex> lock(g_gateLock);
        // Waits until the loader really is inside the hook; otherwise the ticks below might run
        // before it had begun and would prove less.
        ASSERT_TRUE(g_gateChanged.wait_for(lock, std::chrono::seconds(60), [] { return g_gateReached > 0; }));
    }
    for (int tick = 0; tick < 3; ++tick) SoundTick();
    EXPECT_FALSE(AudioGroup_IsLoaded(1)) << "its loader is still running";
    EXPECT_EQ(libtest::Number("audio_group_is_loaded", {valuetest::Real(1)}), 0);
    EXPECT_TRUE(Events().empty());
    {
        std::lock_guard<std::mutex> lock(g_gateLock);
        // Changed under the lock, so the loader cannot check the flag and then miss the wake-up
        // before it sleeps.
        g_gateOpen = true;
    }
    g_gateChanged.notify_all();
    FinishLoad(1);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(libtest::Number("audio_group_is_loaded", {valuetest::Real(1)}), 1);
    EXPECT_EQ(Events().size(), 1u);
}

// Two kinds of refusal: a group that cannot be loaded at all is turned away silently, while a
// group with sounds whose file cannot be read leaves a message.
TEST_F(AudioGroupTest, LoadsThatAreRefused) {
    Begin(GroupGame());
    TakeLog();
    EXPECT_FALSE(AudioGroup_LoadGroup(0)) << "the default group";
    EXPECT_FALSE(AudioGroup_LoadGroup(2)) << "a group without sounds";
    EXPECT_FALSE(AudioGroup_LoadGroup(3));
    EXPECT_FALSE(AudioGroup_LoadGroup(-1));
    EXPECT_TRUE(TakeLog().empty()) << "refused without reading a file";
    // Group 1 has sounds, but this test has written no file for it, so the load gets as far as
    // opening one.
    EXPECT_FALSE(AudioGroup_LoadGroup(1));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Failed to load audiogroup1.dat"});
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    // The default group counts as loaded from the start, while an unknown group reports 0.
    EXPECT_EQ(AudioGroup_LoadProgress(0), 100.0);
    EXPECT_EQ(AudioGroup_LoadProgress(7), 0.0);
    EXPECT_STREQ(AudioGroup_GetName(1), "AG_SFX");
    EXPECT_STREQ(AudioGroup_GetName(3), "<undefined>");
    EXPECT_FALSE(AudioGroup_Unload(1)) << "not loaded";
    EXPECT_FALSE(AudioGroup_Unload(0));
}

// Fields sit at fixed places: the AUDO tag at byte 8, the chunk size at 12, the entry count at 16
// and the offset table from 20. Each case breaks one of them and must be refused before any loader
// starts.
TEST_F(AudioGroupTest, FilesWhoseChunkOrTableRunsPastTheirEndAreFormatErrors) {
    Begin(GroupGame());
    const std::vector<uint8_t> good = qbw::WriteAudioGroupFile(Entries());
    // Copies the good file and overwrites four bytes at the given place, lowest byte first as the
    // format stores its words.
    auto with = [&](size_t at, uint32_t word) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(word >> (8 * i));
        return b;
    };
    // The chunk's content starts at byte 16, so a size equal to the whole file ends 16 bytes too
    // far. The count of 0x40000000 takes 4 bytes an entry, which is 2 to the power of 32 in total
    // and would wrap to 0 in 32-bit arithmetic.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than 16 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
        {"no AUDO tag", with(8, 0x4F4E4F53)},
        {"chunk size 0", with(12, 0)},
        {"chunk size past the end", with(12, uint32_t(good.size()))},
        {"count past the end", with(16, 0x40000000)},
    };
    for (const auto& c : cases) {
        WriteGroupFile(c.bytes);
        TakeLog();
        EXPECT_FALSE(AudioGroup_LoadGroup(1)) << c.what;
        EXPECT_EQ(TakeLog(), std::vector<std::string>{"Format error loading audiogroup1.dat"}) << c.what;
        // The state has to return to 0, or the next case would be refused as already loading
        // without its file being read.
        EXPECT_EQ(g_Audio.groups.Get(1)->state, 0) << c.what;
        EXPECT_EQ(g_Audio.groups.Get(1)->fileData, nullptr) << c.what;
    }
}

TEST_F(AudioGroupTest, EntriesPastTheEndOrUndecodableLeaveTheirSoundsSilentWithOneMessageEach) {
    Begin(GroupGame());
    std::vector<std::vector<uint8_t>> entries = Entries();
    // This entry is present and in range but is no wave file, so it fails only when decoded.
    entries[4] = {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'};
    std::vector<uint8_t> bytes = qbw::WriteAudioGroupFile(entries);
    // Entry 7's offset points past the file's end.
    const uint32_t past = uint32_t(bytes.size()) + 100;
    // The offset table starts at byte 20 with 4 bytes an entry, so entry 7's offset is at byte 48.
    for (int i = 0; i < 4; ++i) bytes[20 + 4 * 7 + size_t(i)] = uint8_t(past >> (8 * i));
    WriteGroupFile(bytes);
    TakeLog();
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    FinishLoad(1);
    // Two sounds without a buffer do not make the load fail; the group still becomes loaded.
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    int decodeMessages = 0;
    for (const std::string& line : TakeLog()) decodeMessages += line.find("sound sfx4.wav could not be decoded") != std::string::npos;
    EXPECT_EQ(decodeMessages, 1);
    EXPECT_FALSE(g_Audio.sounds.Get(4)->HasBuffer());
    EXPECT_FALSE(g_Audio.sounds.Get(7)->HasBuffer());
    EXPECT_EQ(g_Audio.sounds.Get(7)->audoEntry, nullptr) << "counts as no entry";
    // The sound right after the undecodable one is prepared as usual, so the loader goes on past a
    // failure.
    EXPECT_TRUE(g_Audio.sounds.Get(5)->HasBuffer());
}

TEST_F(AudioGroupTest, PlaysOfAnUnloadedGroupAreRefused) {
    Begin(GroupGame());
    // A real emitter is needed so that the last play is refused for its group and not for a
    // missing emitter, which would return -1.
    const int32_t e = Audio_EmitterCreate();
    TakeLog();
    EXPECT_EQ(Audio_PlaySimpleSound(2, 1, 0), -1);
    // The refusal value depends on the call: -1 from the simple play, 0 from the other two.
    EXPECT_EQ(Audio_PlaySoundAt(2, 0, 0, 0, 100, 300, 1, 0, 1), 0);
    EXPECT_EQ(Audio_PlaySound(e, 2, 0, 1), 0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>(3, "sfx2: Audio Group 1 is not loaded"));
}

// Unloading takes several ticks. The call itself only stops the voices and marks the group;
// buffers and file go at the first tick that finds none of its voices active, since OpenAL does
// not delete a buffer that a source still uses.
TEST_F(AudioGroupTest, AnUnloadWaitsForTheGroupsVoicesThenFreesItsBuffersAndFile) {
    Begin(GroupGame());
    WriteGroupFile(qbw::WriteAudioGroupFile(Entries()));
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    FinishLoad(1);
    // Noted now, because the sound gives up its buffer in the unload and the name could not be
    // asked for later.
    const uint32_t buffer = g_Audio.sounds.Get(3)->alBuffer;
    const int32_t loop = Audio_PlaySimpleSound(3, 1, 1);
    const int32_t other = Audio_PlaySimpleSound(kGroupSounds, 1, 1);
    TakeLog();
    ASSERT_TRUE(libtest::Number("audio_group_unload", {valuetest::Real(1)}));
    EXPECT_EQ(VoiceById(loop)->stopCounter, 1) << "the unload stops the group's voices softly";
    EXPECT_EQ(VoiceById(other)->stopCounter, 0) << "another group's voice plays on";
    EXPECT_FALSE(AudioGroup_Unload(1)) << "already unloading";
    SoundTick();
    // State 3 is a group being unloaded. This tick still met the stopping voice, so the buffer has
    // to exist until the next one.
    EXPECT_EQ(g_Audio.groups.Get(1)->state, 3) << "a voice of the group was still active";
    EXPECT_TRUE(alIsBuffer(buffer));
    SoundTick();
    EXPECT_EQ(g_Audio.groups.Get(1)->state, 0);
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Audio group 1 -> Unloading...", "Audio group 1 -> Unloaded"}));
    EXPECT_EQ(g_Audio.groups.Get(1)->fileData, nullptr);
    for (int i = 0; i < kGroupSounds; ++i) {
        // audoEntry points into the group's file data, so it has to be cleared when that memory is
        // freed.
        EXPECT_EQ(g_Audio.sounds.Get(i)->audoEntry, nullptr) << "no pointer into the freed file";
        EXPECT_FALSE(g_Audio.sounds.Get(i)->HasBuffer());
    }
    EXPECT_EQ(Audio_PlaySimpleSound(3, 1, 0), -1);

    // Loaded again on the same loader record.
    g_steps.clear();
    // The unload brought the state back to 0 and the file is still on disk, so a second load has
    // to work like the first.
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    FinishLoad(1);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_NE(g_Audio.sounds.Get(3)->audoEntry, nullptr);
    EXPECT_GT(Audio_PlaySimpleSound(3, 1, 0), 0);
}

TEST_F(AudioGroupTest, TheGroupsGainAndStopReachOnlyItsSounds) {
    Begin(GroupGame());
    WriteGroupFile(qbw::WriteAudioGroupFile(Entries()));
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    FinishLoad(1);
    const int32_t a = Audio_PlaySimpleSound(0, 1, 1);
    const int32_t b = Audio_PlaySimpleSound(kGroupSounds, 1, 1);
    Audio_GroupSetGain(1, 0.5f, 0);
    EXPECT_EQ(g_Audio.sounds.Get(0)->gain, 0.5f);
    // The group's last sound and, on the next line, the first index outside it: the gain has to
    // reach exactly up to this border.
    EXPECT_EQ(g_Audio.sounds.Get(18)->gain, 0.5f);
    EXPECT_EQ(g_Audio.sounds.Get(kGroupSounds)->gain, 1.0f);
    Audio_GroupStopAll(1);
    EXPECT_EQ(VoiceById(a)->stopCounter, 1);
    EXPECT_EQ(VoiceById(b)->stopCounter, 0);
}

// The loader thread writes to the group and its sounds, so Sound_Reset has to wait for it before
// freeing them. The test does not join the thread itself, so the loader may still be at work when
// the reset begins.
TEST_F(AudioGroupTest, ShutDownWhileALoaderRunsWaitsForIt) {
    Begin(GroupGame());
    WriteGroupFile(qbw::WriteAudioGroupFile(Entries()));
    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    // The sounds and the group go at once; the loader writes both until it ends.
    Sound_Reset();
    EXPECT_EQ(g_Audio.groups.Count(), 0);
    EXPECT_EQ(g_Audio.sounds.Count(), 0);
}

}  // namespace
}  // namespace audiotest
