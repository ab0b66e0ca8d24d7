// The media player of music files and CD audio: the exact command strings
// that reach the media interface (a recording fake here), the replies it
// reads, and the platform's answer on a machine without those devices.
#include <limits>
#include <map>

#include "audio/audio_fixture.h"
#include "runner/audio/media.h"

namespace audiotest {
namespace {

// Commands in the order received. Sent() empties the list, so each check sees what came since the
// one before.
std::vector<std::string> g_sent;
// A command with no entry here succeeds, with code 0 and an empty reply. Keys match the whole
// command text, so one changed space loses the answer.
std::map<std::string, std::pair<uint32_t, std::string>> g_answers;  // command -> code, reply

const MediaControl kRecorder{
    [](const char* command, char* reply, uint32_t size) -> uint32_t {
        g_sent.push_back(command);
        const auto it = g_answers.find(command);
        const std::string text = it == g_answers.end() ? "" : it->second.second;
        if (reply && size > 0) {
            // One byte is kept for the terminator: a 4-byte buffer receives "playing" as "pla".
            // The test for size > 0 keeps the unsigned size - 1 from wrapping.
            const size_t n = text.size() < size - 1 ? text.size() : size - 1;
            text.copy(reply, n);
            reply[n] = '\0';
        }
        return it == g_answers.end() ? 0 : it->second.first;
    },
    [](uint32_t code, char* text, uint32_t size) { std::snprintf(text, size, "fault %u", code); },
};

class MediaTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        Media_SetControl(&kRecorder);
        // The globals outlive a test: commands and answers left by the one before would otherwise
        // show up here.
        g_sent.clear();
        g_answers.clear();
    }
    static std::vector<std::string> Sent() { return std::exchange(g_sent, {}); }
    // A second answer for the same command replaces the first, which lets a test change the
    // device's state midway.
    static void Answer(const std::string& command, const std::string& reply, uint32_t code = 0) {
        g_answers[command] = {code, reply};
    }
    // Gives the four status replies of a drive with a disc in it. The position is
    // track:minutes:seconds:frames, as the tmsf time format writes it.
    static void Disc(int tracks, const char* position, const char* mode) {
        Answer("status cdaudio media present", "true");
        Answer("status cdaudio number of tracks", std::to_string(tracks));
        Answer("status cdaudio position", position);
        Answer("status cdaudio mode", mode);
    }
};

TEST_F(MediaTest, MusicPlaysStopsAndFadesWithTheExactCommands) {
    Begin();
    Answer("status MediaFile1 mode", "Playing");
    SND_Play("theme.mp3", -1, true);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "open \"" + s_gameFolder + "theme.mp3\" type mpegvideo alias MediaFile1",
                          "set MediaFile1 time format milliseconds", "set MediaFile1 seek exactly on",
                          "play MediaFile1 repeat", "setaudio MediaFile1 volume to 1000"}));
    EXPECT_TRUE(SND_IsPlaying("theme.mp3", -1) == false) << "only a reply of exactly \"playing\" is playing";
    Answer("status MediaFile1 mode", "playing");
    EXPECT_TRUE(SND_IsPlaying("theme.mp3", -1));
    // Drops the status queries, so that the fade below holds volume commands alone.
    Sent();

    // Half volume over 100 ms at 60 frames a second: 16 ms a frame, 6 steps.
    g_SoundHardware->SetVolume(nullptr, 0.5f, 100);
    // Seven ticks for six steps: the last one must send nothing. Each step takes 500 / 6 = 83.3
    // off 1000, so the first command says 916, with the fraction dropped.
    for (int i = 0; i < 7; ++i) g_SoundHardware->Tick();
    const std::vector<std::string> fade = Sent();
    ASSERT_EQ(fade.size(), 6u);
    EXPECT_EQ(fade.front(), "setaudio MediaFile1 volume to 916");
    EXPECT_EQ(fade.back(), "setaudio MediaFile1 volume to 500");

    // The mode is asked first because the rest depends on it: when the reply is "stopped", the
    // MIDI test below sees no seek, stop or close.
    SND_Stop("theme.mp3", -1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"status MediaFile1 mode", "seek MediaFile1 to start",
                                                "stop MediaFile1", "close MediaFile1"}));
    EXPECT_EQ(g_Music.alias, 0);
    EXPECT_EQ(g_Music.currentName, "");
    SND_Play("once.mp3", -1, false);
    // Index 3 is the play command, after the open and the two set commands.
    EXPECT_EQ(Sent()[3], "play MediaFile1") << "the alias number starts again after a close";
}

// The music volume is not clamped: levels past the int range, or a NaN,
// reach the command without an undefined conversion.
TEST_F(MediaTest, MusicVolumesPastTheIntRangeAreSentDefined) {
    Begin();
    SND_Play("theme.mp3", -1, true);
    Sent();
    struct Case {
        float volume;
        const char* command;
    };
    const Case cases[] = {
        {0.25f, "setaudio MediaFile1 volume to 250"},
        {1e10f, "setaudio MediaFile1 volume to -2147483648"},
        {-1e10f, "setaudio MediaFile1 volume to -2147483648"},
        {std::numeric_limits<float>::quiet_NaN(), "setaudio MediaFile1 volume to -2147483648"},
    };
    for (const Case& c : cases) {
        // Sets the level at once, with no fade, so each case yields a single command. The level is
        // volume x 1000: 0.25 gives 250, while 1e10 gives 1e13, far past the int range, and is
        // sent as the lowest int, like -1e10 and NaN.
        MCI_SetVolume(c.volume);
        EXPECT_EQ(Sent(), std::vector<std::string>{c.command}) << c.volume;
    }
}

// Both new names fit a swap of the last three characters for mp3: a.mid becomes a.mp3, and b.midi,
// cut to b.m, becomes b.mmp3.
TEST_F(MediaTest, MidiPlaysTheMp3OfTheSameNameAndAFinishedFileStaysOpen) {
    Begin();
    SND_Play("/music/a.mid", -1, false);
    EXPECT_EQ(Sent().front(), "open \"/music/a.mp3\" type mpegvideo alias MediaFile1") << "a rooted name is unchanged";
    Answer("status MediaFile1 mode", "stopped");  // played to its end
    SND_Play("b.midi", -1, false);
    const std::vector<std::string> sent = Sent();
    EXPECT_EQ(sent.front(), "status MediaFile1 mode") << "the current music is stopped first";
    // MediaFile1 was not closed, so its number is still taken and the new file opens under the
    // next one.
    EXPECT_EQ(sent[1], "open \"" + s_gameFolder + "b.mmp3\" type mpegvideo alias MediaFile2");
    EXPECT_EQ(g_Music.currentName, "b.mmp3");
    Sent();
    SND_Play("C.MID", -1, false);
    EXPECT_EQ(Sent(), std::vector<std::string>{}) << "endings are compared case-sensitively: not music";
    EXPECT_EQ(g_Music.currentName, "b.mmp3");
}

TEST_F(MediaTest, FailedMusicCommandsSayWhyAndGoOn) {
    Begin();
    const std::string path = s_gameFolder + "x.mp3";
    // Three of the six commands get a failure code, which the recorder turns into "fault" and the
    // number; the log lines below are told apart by it.
    Answer("open \"" + path + "\" type mpegvideo alias MediaFile1", "", 7);
    Answer("setaudio MediaFile1 volume to 1000", "", 9);
    Answer("status MediaFile1 mode", "", 3);
    TakeLog();
    g_SoundHardware->PlayMP3("x.mp3", false);
    EXPECT_FALSE(g_SoundHardware->PlayingMP3());
    // Open, two set commands, play and volume make five; the sixth is the status query of
    // PlayingMP3, whose failure counts as not playing.
    EXPECT_EQ(Sent().size(), 6u) << "every step is sent regardless";
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"error opening mp3 file " + path + " - fault 7",
                                                   "error setting mp3 volume to 1(1000) - fault 9",
                                                   "error getting mp3 status - fault 3"}));
    g_SoundHardware->PlayMP3(std::string(256, 'm').c_str(), false);
    EXPECT_EQ(Sent(), std::vector<std::string>{}) << "a name longer than 255 characters is refused";
    EXPECT_EQ(g_Music.currentName, "x.mp3");
}

TEST_F(MediaTest, CdQueriesReadTheirReplies) {
    Begin();
    Disc(12, "01:02:03:04", "playing");
    // 2 minutes and 3 seconds: 120000 + 3000 ms. The leading 01 is the track, and the last field,
    // the frames, is left out.
    EXPECT_EQ(CD_TrackPosition(), 123000);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"open cdaudio", "set cdaudio time format tmsf wait", "open cdaudio",
                                                "status cdaudio media present", "status cdaudio position"}));
    EXPECT_EQ(CD_Track(), 1);
    EXPECT_EQ(CD_Number(), 12);
    EXPECT_TRUE(CD_IsPlaying());
    EXPECT_FALSE(CD_IsPaused());
    Answer("status cdaudio mode", "stopped");
    EXPECT_TRUE(CD_IsPaused());
    // This reply is exactly four characters long, so no minutes are read. The next one is exactly
    // seven, so its 7 minutes count (420000 ms) and the 3 does not.
    Answer("status cdaudio position", "01:5");
    EXPECT_EQ(CD_TrackPosition(), 0) << "minutes need more than four characters";
    Answer("status cdaudio position", "02:07:3");
    EXPECT_EQ(CD_TrackPosition(), 420000) << "seconds need more than seven";
    Answer("status cdaudio length track 3", "185000");
    Sent();
    EXPECT_EQ(CD_TrackLength(3), 185000);
    // The length is asked in milliseconds, then the format goes back to tmsf; otherwise later
    // position replies would lack the track:minutes:seconds shape that the other queries parse.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"open cdaudio", "open cdaudio", "open cdaudio",
                                                "status cdaudio media present", "status cdaudio number of tracks",
                                                "set cdaudio time format milliseconds wait", "open cdaudio",
                                                "status cdaudio media present", "status cdaudio length track 3",
                                                "set cdaudio time format tmsf wait"}));
    EXPECT_EQ(CD_TrackLength(13), 0);
    Answer("status cdaudio media present", "false");
    // The track count would still answer 12; the missing disc decides first.
    EXPECT_EQ(CD_Number(), 0);
    EXPECT_EQ(CD_Length(), 0);
    EXPECT_FALSE(CD_IsPlaying());
}

TEST_F(MediaTest, CdActionsThroughTheBuiltins) {
    Begin();
    Disc(12, "04:00:10:00", "playing");
    // Takes the last n commands and empties the list. At least n must have been sent, or the range
    // would start before the first element.
    const auto tail = [](size_t n) {
        const std::vector<std::string> s = Sent();
        return std::vector<std::string>(s.end() - std::ptrdiff_t(n), s.end());
    };
    // The first track lies after the last one: the disc is checked, but no play command follows.
    Do("cd_play", {3, 2});
    EXPECT_EQ(Sent(), (std::vector<std::string>{"open cdaudio", "status cdaudio media present",
                                                "set cdaudio time format tmsf wait"}));
    Do("cd_play", {0, 12});
    // The 0 is raised to track 1, and an end at the disc's last track, 12, needs no "to".
    EXPECT_EQ(tail(1), std::vector<std::string>{"play cdaudio from 1"});
    Do("cd_play", {2, 5});
    // Playing halts where the "to" track begins, so track 5 is heard in full by naming track 6.
    EXPECT_EQ(tail(1), std::vector<std::string>{"play cdaudio from 2 to 6"});
    Do("cd_set_track_position", {125500});
    // 125500 ms is 2 minutes 5 seconds, the half second dropped, on track 4 from the position
    // reply. A playing disc is restarted there with play; the paused one below is moved with seek.
    EXPECT_EQ(tail(2), (std::vector<std::string>{"play cdaudio from 4:2:5", "set cdaudio time format tmsf"}));
    Answer("status cdaudio mode", "paused");
    Do("cd_set_position", {9000});
    EXPECT_EQ(tail(2), (std::vector<std::string>{"seek cdaudio to 9000", "set cdaudio time format tmsf"}));
    Do("cd_open_door");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"open cdaudio", "set cdaudio door open"}));
    Do("cd_init");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"close cdaudio", "open cdaudio"}));
    EXPECT_EQ(Num("cd_track_position"), 10000);
    Sent();
    Answer("status cdaudio media present", "");
    Do("cd_stop");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"open cdaudio", "status cdaudio media present"})) << "no disc";
}

TEST_F(MediaTest, MCICommandHandsTheScriptsTextOverAndReturnsTheReply) {
    Begin();
    Answer("sysinfo all quantity", "3");
    libtest::Held reply;
    libtest::CallInto(reply, "MCI_command", {valuetest::Str("sysinfo all quantity")});
    EXPECT_EQ(reply.text(), "3");
    EXPECT_EQ(Sent(), std::vector<std::string>{"sysinfo all quantity"});
}

TEST_F(MediaTest, ThisMachineHasNoMusicOrCdDevice) {
    // Takes out the recorder that SetUp put in, so that the platform's own answer is tested.
    Media_SetControl(nullptr);
    Begin();
    EXPECT_EQ(libtest::Text("MCI_command", {valuetest::Str("status cdaudio media present")}), "");
    EXPECT_EQ(Num("cd_present"), 0);
    EXPECT_EQ(Num("cd_number"), 0);
    EXPECT_EQ(Num("cd_track_position"), 0);
    TakeLog();
    g_SoundHardware->PlayMP3("theme.mp3", true);
    const std::vector<std::string> log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "error opening mp3 file " + s_gameFolder + "theme.mp3 - no media device on this system");
    EXPECT_FALSE(g_SoundHardware->PlayingMP3());
}

}  // namespace
}  // namespace audiotest
