// Sync groups: the mixer's ramp and saturation, members of different lengths
// in lock step, silent members left undecoded, the member limit, start, stop,
// pause and destruction, a member that cannot open, the front's refusals,
// and the audio overlay and the sync-group listing as they are drawn.
#include <AL/al.h>

#include <cstring>
#include <filesystem>

#include "audio/ogg_fixture.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_sync_group.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/ogg_sync.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/debug_overlay.h"
#include "tools/wav_file.h"

namespace audiotest {
namespace {

// OggSync_Mix adds each input value, scaled by its gain, onto what the output already holds. The
// ramp starts at the first gain and stops one step short of the second, so a following block can
// begin exactly at that second gain without using it twice.
TEST(OggSyncMix, AddsWithALinearRampTowardZeroAndSaturatesAtPlusMinus32767) {
    constexpr float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<int16_t> out, in;
        float from, to;
        std::vector<int16_t> expected;
    };
    // In the second case 20000 + 20000 = 40000 is held at 32767 and -40000 at -32767. The lower
    // bound is the upper one negated, so -32768 does not come out even where it goes in, as in the
    // fourth case: -100 - 32768 gives -32767.
    const Case cases[] = {
        // Gains 0, 0.25, 0.5, 0.75 over four values.
        {{0, 0, 0, 0}, {1000, 1000, 1000, 1000}, 0.0f, 1.0f, {0, 250, 500, 750}},
        {{10, -10, 20000, -20000}, {5, 5, 20000, -20000}, 1.0f, 1.0f, {15, -5, 32767, -32767}},
        // 0.5 x 3 = 1.5 and 0.5 x -3 = -1.5 are cut toward zero.
        {{0, 0}, {3, -3}, 0.5f, 0.5f, {1, -1}},
        {{100, -100}, {32767, -32768}, 1.0f, 1.0f, {32767, -32767}},
        // Gains a script may give: a ramp towards infinity saturates where its
        // gain is infinite, and a NaN gain (infinity - infinity, 0 x infinity)
        // adds nothing; no undefined conversion either way.
        {{5, 5, 5}, {1, -1, 0}, 0.0f, kInf, {5, -32767, 5}},
        {{5, 5, 5}, {1, -1, 0}, kInf, kInf, {5, 5, 5}},
        {{5, -5}, {1000, 1000}, kNaN, kNaN, {5, -5}},
    };
    for (const Case& c : cases) {
        // The mix writes into its output, so it works on a copy of the const case.
        std::vector<int16_t> out = c.out;
        OggSync_Mix(out.data(), c.in.data(), int32_t(out.size()), c.from, c.to);
        EXPECT_EQ(out, c.expected);
    }
}

// 16384 / 2 = 8,192 frames. The positions expected below are multiples of this: 16,384 once the
// first two buffers are filled, 24,576 after one refill.
constexpr int kMonoBlock = 16384 / 2;
// One group block of 22,050 Hz mono on the 44,100 Hz device, and a little
// more so the buffer has surely been passed.
constexpr int kRenderBlock = 2 * kMonoBlock + 2;

// Runs sync groups over the sounds of Game(). A request such as a start reaches the OpenAL source
// only in the next Step(), Render() plays the queued buffers on, and what the group has to report
// comes out in SoundTick(). A test that skips one of these sees the state from before it.
class OggSyncTest : public OggTest {
protected:
    // These are sound ids, so their order must be that of g.sounds in Game(). A sound put in the
    // middle of one list alone would shift every later name to the wrong sound.
    enum : int32_t { kShort, kLong, kWav, kOtherGroup, kFromFile };
    qbw::GameData Game() {
        qbw::GameData g;
        g.audioGroups = {"audiogroup_default", "AG_OTHER"};
        // The .audo of a sound is an index into this list. The wav tone has 2,205 frames of 2
        // bytes, 4,410 bytes in all, which is the divisor of the play position in the overlay
        // test.
        g.audio = {OggBytes(kMono), OggBytes(kLongMono), qbw::ToneWav(22050, 1, 16, 2205)};
        // "other" shares its data with "short" but sits in audio group 1, which is not loaded
        // here. "from_file" has no entry in g.audio, so a test has to place member.ogg before it
        // uses this sound.
        g.sounds = {
            {.name = "short", .kind = 102, .type = ".ogg", .audo = 0},
            {.name = "long", .kind = 102, .type = ".ogg", .audo = 1},
            {.name = "wav", .volume = 0.5f, .audo = 2},
            {.name = "other", .kind = 102, .type = ".ogg", .group = 1, .audo = 0},
            {.name = "from_file", .kind = 100, .type = ".ogg", .file = "member.ogg", .audo = -1},
        };
        return g;
    }
    void SetUp() override {
        OggTest::SetUp();
        Begin(Game());
    }
    // A looping group of the short and the long tone.
    int32_t TwoMembers() {
        const int32_t g = Audio_CreateSyncGroup(true);
        // The results are member indexes in the order of adding, so Member(0) is the short tone
        // and Member(1) the long one. EXPECT is used because the ASSERT macros cannot leave a
        // function that returns a value.
        EXPECT_EQ(Audio_PlayInSyncGroup(g, kShort), 0);
        EXPECT_EQ(Audio_PlayInSyncGroup(g, kLong), 1);
        return g;
    }
    // The result is null once the group is destroyed, so SourceInt(), which goes through it, needs
    // a live group.
    static COggSyncThread* Group(int32_t g) { return Audio_Ogg().SyncGroup(g); }
    static int SourceInt(int32_t g, int param) {
        // OpenAL leaves the value alone when a query fails, so -1 keeps a failed query from
        // passing for a queue of 0 buffers.
        ALint value = -1;
        alGetSourcei(Group(g)->Source(), param, &value);
        return value;
    }
};

// The group keeps one decode position for all its members. The short tone has 11,025 frames and
// the long one 66,150, so within three blocks the short one wraps twice while the long one runs
// straight on.
TEST_F(OggSyncTest, MembersOfDifferentLengthsPlayInLockStepEachWrappingAtItsOwnEnd) {
    const int32_t g = TwoMembers();
    Audio_StartSyncGroup(g);
    // Asked before Step(), so it is the request itself that makes the group count as playing, not
    // the work of the thread.
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
    Step();
    COggSyncThread* group = Group(g);
    EXPECT_EQ(SourceInt(g, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(g, AL_BUFFERS_QUEUED), 2);
    SOggChannel* shortOne = group->Member(0);
    SOggChannel* longOne = group->Member(1);
    EXPECT_EQ(shortOne->lengthSamples.load(), kMono.frames);
    EXPECT_EQ(longOne->lengthSamples.load(), kLongMono.frames);
    // Two blocks of 8,192 frames: the short tone has wrapped once.
    EXPECT_EQ(group->DecodePosition(), 2 * kMonoBlock);
    // 16,384 - 11,025 = 5,359: the short tone goes on from its own start in the middle of a block,
    // with no gap up to the block's end.
    EXPECT_EQ(shortOne->decoder.PcmTell(), 2 * kMonoBlock % kMono.frames);
    EXPECT_EQ(longOne->decoder.PcmTell(), 2 * kMonoBlock);
    // The track position follows what has been decoded, not what has been heard: nothing is
    // rendered yet and it already reads 16,384 / 22,050, about 0.74 seconds.
    EXPECT_FLOAT_EQ(Audio_SyncGroupGetTrackPos(g), float(2 * kMonoBlock) / 22050.0f);
    // Playing past one of the two queued buffers gives the next Step() exactly one to refill, so
    // every position moves on by one block.
    Render(kRenderBlock);
    Step();
    EXPECT_EQ(group->DecodePosition(), 3 * kMonoBlock);
    EXPECT_EQ(shortOne->decoder.PcmTell(), 3 * kMonoBlock % kMono.frames);
    EXPECT_EQ(longOne->decoder.PcmTell(), 3 * kMonoBlock);
    // The second buffer was still playing when the first was refilled, so the source did not run
    // dry and needed no restart.
    EXPECT_EQ(group->Restarts(), 0);
    ALint channels = 0, rate = 0;
    alGetBufferi(group->Buffer(0), AL_CHANNELS, &channels);
    alGetBufferi(group->Buffer(0), AL_FREQUENCY, &rate);
    EXPECT_EQ(channels, 1) << "the first member's format";
    EXPECT_EQ(rate, 22050);
}

// Skipping a silent member saves its decoding, but its decoder then stays behind the group. When
// it is heard again it must first be moved to the group's position, or it would play out of step
// with the others.
TEST_F(OggSyncTest, ASilentMemberIsNotDecodedAndRejoinsAtTheGroupPosition) {
    const int32_t g = TwoMembers();
    // The gain has to be zero before the start, because the first Step() already mixes two blocks.
    Audio_SoundGain(kLong, 0.0f, 0);
    Audio_StartSyncGroup(g);
    Step();
    SOggChannel* longOne = Group(g)->Member(1);
    EXPECT_TRUE(longOne->decoder.IsOpen());
    EXPECT_EQ(longOne->decoder.PcmTell(), 0) << "opened, never decoded";
    EXPECT_EQ(longOne->blocksConsumed.load(), 0);
    Audio_SoundGain(kLong, 1.0f, 0);
    Render(kRenderBlock);
    Step();
    // One block and not three: the two it sat out are not decoded afterwards. It is placed at
    // 16,384 and reads 8,192 frames, which gives 24,576.
    EXPECT_EQ(longOne->blocksConsumed.load(), 1);
    EXPECT_EQ(longOne->decoder.PcmTell(), 3 * kMonoBlock) << "placed at the group position, then one block";
    EXPECT_EQ(longOne->gain, 1.0f) << "ramped up over that block";
}

// The same sound may be added over and over, and each add takes a member index of its own, so 32
// adds of one tone fill the group.
TEST_F(OggSyncTest, AGroupTakesAsManyMembersAsAThreadHasChannelsAndRefusesTheNext) {
    const int32_t g = Audio_CreateSyncGroup(false);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(g, kShort), i);
    // Empties the log, so that the next TakeLog() holds the refusal alone.
    TakeLog();
    EXPECT_EQ(Audio_PlayInSyncGroup(g, kShort), -1);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Too many sounds added to sync group, not adding this one."});
    EXPECT_EQ(Group(g)->MemberCount(), 32) << "a refused add is not counted";
}

TEST_F(OggSyncTest, StartStopPauseAndDestroyActOnTheGroupsSource) {
    const int32_t g = TwoMembers();
    COggSyncThread* group = Group(g);
    Audio_StartSyncGroup(g);
    Step();
    // The group already plays, so this request is dropped. The thread notes that in Step(), but
    // the message reaches the log only with SoundTick(), which is why the log can be emptied
    // between the two.
    Audio_StartSyncGroup(g);
    Step();
    TakeLog();
    SoundTick();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"(0): OggSyncThread already playing, ignoring new play request"});
    Audio_PauseSyncGroup(g);
    Step();
    EXPECT_EQ(SourceInt(g, AL_SOURCE_STATE), AL_PAUSED);
    // A start while paused begins again from an empty queue.
    Audio_StartSyncGroup(g);
    Step();
    EXPECT_EQ(SourceInt(g, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(g, AL_BUFFERS_QUEUED), 2);
    // Two blocks show that the member began again at zero. Had it gone on from the pause, it would
    // stand at four blocks, 32,768.
    EXPECT_EQ(group->Member(1)->decoder.PcmTell(), 2 * kMonoBlock);
    // The group stops counting as playing at once, while the source stops and gives up its buffers
    // in the next Step().
    Audio_StopSyncGroup(g);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    Step();
    EXPECT_EQ(SourceInt(g, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(g, AL_BUFFERS_QUEUED), 0);
    EXPECT_FALSE(group->Member(0)->decoder.IsOpen()) << "a stop closes the members";
    EXPECT_FALSE(group->Member(1)->decoder.IsOpen());
    Audio_StartSyncGroup(g);
    Step();
    EXPECT_EQ(SourceInt(g, AL_SOURCE_STATE), AL_PLAYING) << "and the next start opens them again";
    EXPECT_EQ(group->Restarts(), 0);
    // The source's name is read before the group is destroyed, as the group pointer must not be
    // used afterwards.
    const uint32_t source = group->Source();
    Audio_DestroySyncGroup(g);
    EXPECT_FALSE(alIsSource(source)) << "its source goes with it";
    // A group that is gone answers -1, which no real position can be.
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(g), -1.0f);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    // An id held on to after the destruction would now name the new group.
    EXPECT_EQ(Audio_CreateSyncGroup(true), g) << "the empty slot is reused";
}

// The failure happens on the thread, after the start was accepted. It is therefore SoundTick()
// that logs it and removes the group, and not the call that started it.
TEST_F(OggSyncTest, AMemberThatCannotOpenEndsTheGroupAndTheTickDestroysIt) {
    PlaceFile(kMono, "member.ogg");
    const int32_t g = Audio_CreateSyncGroup(true);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, kFromFile), 0);
    // The file goes after the add and before the start, so the add succeeds and the opening in
    // Step() is what fails.
    std::filesystem::remove(s_gameFolder + "member.ogg");
    Audio_StartSyncGroup(g);
    Step();
    TakeLog();
    SoundTick();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"(0): failed to open stream file!"});
    EXPECT_EQ(Group(g), nullptr);
}

// Destroying a stream that a group still uses only marks the wish: the tick keeps the stream while
// a member decodes it, and the first tick after the group is gone lets it go.
TEST_F(OggSyncTest, AStreamInAGroupOutlivesItsDestructionUntilTheGroupGoes) {
    PlaceFile(kMono, "stream.ogg");
    const int32_t g = Audio_CreateSyncGroup(true);
    const int32_t stream = Audio_CreateStream("stream.ogg");
    EXPECT_EQ(Audio_PlayInSyncGroup(g, stream), 0);
    Audio_StartSyncGroup(g);
    Step();
    Audio_DestroyStream(stream);
    SoundTick();
    EXPECT_NE(g_Audio.streams.Get(0), nullptr) << "a member decodes it";
    Audio_DestroySyncGroup(g);
    SoundTick();
    EXPECT_EQ(g_Audio.streams.Get(0), nullptr);
}

// Creating a group also creates its thread, so the mode must be set before the call.
TEST_F(OggSyncTest, AGroupWhoseThreadCannotStartRefusesEveryRequest) {
    Ogg_SetThreadMode(OggThreadMode::kRefused);
    TakeLog();
    const int32_t g = Audio_CreateSyncGroup(true);
    EXPECT_EQ(g, 0) << "it keeps its place in the table";
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Error 11 creating ogg thread"});
    EXPECT_EQ(Audio_PlayInSyncGroup(g, kShort), -1);
    Audio_StartSyncGroup(g);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(g), -1.0f);
    Ogg_SetThreadMode(OggThreadMode::kStepped);
    // The failed group still holds slot 0, so the next one gets 1.
    EXPECT_EQ(Audio_CreateSyncGroup(true), 1);
}

// These refusals come straight from the call that adds the sound, so no Step() or SoundTick() is
// needed to see them.
TEST_F(OggSyncTest, TheFrontRefusesMissingUncompressedAndUnloadedSounds) {
    const int32_t g = Audio_CreateSyncGroup(true);
    TakeLog();
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 99), -1);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, kWav), -1);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, kOtherGroup), -1);
    // This refusal is silent: four adds fail, but the log below has three messages.
    EXPECT_EQ(Audio_PlayInSyncGroup(g + 1, kShort), -1) << "no such group";
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Error: no sound exists for soundid 99",
                                                   "Error: cannot play uncompressed sounds in a sync group",
                                                   "other: Audio Group 1 is not loaded"}));
}

// The overlay's drawing, recorded.
struct Drawn {
    // Text is recorded with a width and height of 0 and a rectangle with an outline of 0, so one
    // type serves both kinds of call.
    float x, y, w, h;
    uint32_t outline, colour;
    std::string text;  // empty for a rectangle
    // Floats are compared exactly here, so an expected position has to be computed in float just
    // as the drawing computes it.
    bool operator==(const Drawn&) const = default;
};
// The recording functions capture nothing, so what they record is kept at namespace scope and
// cleared by the fixture.
std::vector<Drawn> g_drawn;
// Lets a failed comparison print the values. std::dec undoes std::hex, which would otherwise stay
// on for whatever the stream prints next.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "{" << d.x << "," << d.y << " " << d.w << "x" << d.h << " " << std::hex << d.outline << "/" << d.colour
              << std::dec << " '" << d.text << "'}";
}
// Fixed measures make the layout predictable: 7 for each character and 15 for a line, whatever the
// text.
const AudioDebugDraw kRecorder{
    [](float x, float y, uint32_t outline, uint32_t colour, const char* text) {
        g_drawn.push_back({x, y, 0, 0, outline, colour, text});
        return 0;
    },
    [](float x, float y, float w, float h, uint32_t colour) { g_drawn.push_back({x, y, w, h, 0, colour, ""}); },
    [](const char* text) { return int(7 * std::strlen(text)); },
    [] { return 15.0f; },
};

class AudioOverlayTest : public OggSyncTest {
protected:
    void SetUp() override {
        OggSyncTest::SetUp();
        g_drawn.clear();
        Audio_SetDebugDraw(&kRecorder);
    }
    // The recorder and the flags are global, so both are put back before the base class shuts
    // down, or they would carry over into the next test.
    void TearDown() override {
        Audio_SetDebugDraw(nullptr);
        g_Launch.debugOverlayFlags = 0;
        OggSyncTest::TearDown();
    }
};

TEST_F(AudioOverlayTest, TheSwitchesSetTheWholeFlagsWordAndTheOverlayDrawsTheAudioParts) {
    EXPECT_EQ(GR_Debug_Hooks().audioOverlay, &AudioDebug_DrawOverlay) << "filled when the builtins are registered";
    EXPECT_EQ(GR_Debug_Hooks().audioListing, &Audio_ShowDebugInfo);
    // Other bits are set first to show that the word is replaced and not added to: 10 becomes 16,
    // not 26, and then 32, not 48.
    g_Launch.debugOverlayFlags = 2 | 8;
    Audio_Debug(true);
    EXPECT_EQ(g_Launch.debugOverlayFlags, 16);
    Audio_SyncGroupDebug(3);
    EXPECT_EQ(g_Launch.debugOverlayFlags, 32);
    EXPECT_EQ(Audio_Ogg().SyncGroupDebugIndex(), 3);
    Audio_SyncGroupDebug(-1);
    EXPECT_EQ(g_Launch.debugOverlayFlags, 0);
    Audio_Debug(false);
    EXPECT_EQ(g_Launch.debugOverlayFlags, 0);
}

TEST_F(AudioOverlayTest, TheOverlayDrawsOneLinePerPlayingSourceWithItsQueue) {
    AudioDebug_DrawOverlay();
    EXPECT_TRUE(g_drawn.empty()) << "no source plays";
    const int32_t v = Audio_PlaySimpleSound(kWav, 1, 0);
    Render(1000);  // 500 frames of the 22,050 Hz tone
    const uint32_t src = Audio_SourceName(VoiceById(v)->source);
    const uint32_t buffer = g_Audio.sounds.Get(kWav)->alBuffer;
    AudioDebug_DrawOverlay();
    // Each column starts one width after the last: 10 + 56 = 66, + 56 = 122, + 21 = 143, + 21 =
    // 164, + 35 = 199, + 56 = 255. The gain is shown times 65,536, so 0.5 reads 32768, and 1f4 is
    // 500 in hexadecimal, the frames played so far.
    constexpr uint32_t kOutline = 0x0FF00000u, kWhite = 0xFFFFFFFFu, kBlue = 0xFF0000FFu;
    // W3 = 21, W5 = 35, W8 = 56 with 7 a character; the bars start at 255.
    const std::vector<Drawn> expected = {
        {10, 100, 0, 0, kOutline, kWhite, std::to_string(src)},
        {66, 100, 0, 0, kOutline, kWhite, std::to_string(buffer)},
        {122, 100, 0, 0, kOutline, kWhite, "0"},
        {143, 100, 0, 0, kOutline, kWhite, "1"},
        {164, 100, 0, 0, kOutline, kWhite, "32768"},  // gain 0.5
        {199, 100, 0, 0, kOutline, kWhite, "000001f4"},
        {255, 100, 100, 14, 0, kWhite, ""},
        {295, 100, 0, 0, kOutline, kBlue, "0"},
        // 100 x (500 frames x 2 bytes x 1 channel) / 4,410 bytes.
        {255 + 100.0f * 1000.0f / 4410.0f, 100, 1, 14, 0, kBlue, ""},
    };
    EXPECT_EQ(g_drawn, expected);
}

TEST_F(AudioOverlayTest, TheListingShowsTheGroupItsQueueAndEveryMember) {
    Audio_ShowDebugInfo();
    EXPECT_TRUE(g_drawn.empty()) << "no group chosen";
    const int32_t g = TwoMembers();
    // There is no group 5, so the listing stops after its count line.
    Audio_SyncGroupDebug(5);
    Audio_ShowDebugInfo();
    const std::vector<Drawn> count = {{10, 100, 0, 0, 0xFF000000u, 0xFFFFFFFFu, "Audio Sync Count 1"}};
    EXPECT_EQ(g_drawn, count);
    g_drawn.clear();
    Audio_SyncGroupDebug(g);
    Audio_StartSyncGroup(g);
    Step();
    Audio_ShowDebugInfo();
    // The numbers in brackets are the members' own positions after two blocks, 5359 for the
    // wrapped short tone and 16384 for the long one. Each queued buffer has a bar 100 wide, and
    // the thin marker is still at 10 because nothing has been rendered.
    constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kGreen = 0xFF00FF00u;
    const std::vector<Drawn> expected = {
        {10, 100, 0, 0, kBlack, kWhite, "Audio Sync Count 1 Debug 0, 2 channels, 0 fails"},
        {10, 130, 100, 15, 0, kWhite, ""},
        {115, 130, 100, 15, 0, kWhite, ""},
        {10, 130, 1, 15, 0, 0xFF0000FFu, ""},
        {10, 130, 0, 0, kBlack, kWhite, "2 buffers queued"},
        {10, 160, 0, 0, kBlack, kGreen, "Channel 0 : short.ogg : 11025 bytes 1 channels 22050 hz synclen 11025 (5359)"},
        {10, 175, 0, 0, kBlack, kGreen, "Channel 1 : long.ogg : 66150 bytes 1 channels 22050 hz synclen 66150 (16384)"},
    };
    EXPECT_EQ(g_drawn, expected);
}

}  // namespace
}  // namespace audiotest
