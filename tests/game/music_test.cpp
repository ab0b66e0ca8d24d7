// The area music: the eight tracks started silent on the first step (streamed
// from the stand-in Ogg files the build writes beside the data file), the
// fade of 1% a step with its snap, the tracks chosen by room, wand and the
// main shaft's depth, and the restart after every sound was stopped.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "support/test_support.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

const char* const kTracks[] = {"Piano", "Main", "Shrine", "Grass", "Library", "Well1", "Well2", "Well3"};

std::string Voice(const char* track) { return std::string("track") + track; }
std::string Gain(const char* track) { return std::string("track") + track + "GAIN"; }
std::string Target(const char* track) { return std::string("track") + track + "TARGET"; }

// oMusic alone in a room of that name (and a player when the test places
// one), the set-up's globals preset.
struct MusicRoom {
    MusicRoom(const std::string& name, double hasWand) {
        room.Name(name);
        game_test::PresetSetUpGlobals(room, 100, 100);
        room.Preset("hasWand", hasWand);
        music = room.Place("oMusic", 0, 0);
    }
    // oMusic's step event alone, nothing else of the frame.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) qbl_Object_oMusic_Step_0(room.Instance(music), room.Instance(music));
    }
    // The tracks whose target is 1, or "" for none.
    std::string Chosen() {
        std::string chosen;
        for (const char* t : kTracks) {
            if (room.Get(music, Target(t)) == 1) chosen += t;
        }
        return chosen;
    }
    GameRoom room;
    int32_t music = -1;
};

class Music : public game_test::GameAudioTest {
protected:
    void Start(MusicRoom& m, bool audio) { game_test::GameAudioTest::Start(m.room, audio); }
    qbtest::TempDir save;
    game_test::GameFolders folders{std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()};
};

TEST_F(Music, TheFirstStepStartsAllEightSilentAndThePianoFadesInOver299Steps) {
    MusicRoom m("rmTest", 0);
    GameRoom& room = m.room;
    const int32_t music = m.music;
    Start(m, true);
    folders.Install();
    room.Frames(1);
    std::vector<double> voices;
    for (const char* t : kTracks) {
        const double voice = room.Global(Voice(t));
        EXPECT_GE(voice, 400000) << t;
        EXPECT_EQ(CallByName(room, music, "audio_is_playing", {voice}), 1) << t;
        voices.push_back(voice);
    }
    EXPECT_DOUBLE_EQ(room.Global("trackPianoGAIN"), 0.01);
    EXPECT_FLOAT_EQ(float(CallByName(room, music, "audio_sound_get_gain", {room.Global("trackPiano")})), 0.01f);
    room.Frames(297);
    EXPECT_NEAR(room.Global("trackPianoGAIN"), 1 - std::pow(0.99, 298), 1e-12) << "still short of the snap";
    room.Frames(1);
    EXPECT_EQ(room.Global("trackPianoGAIN"), 1);
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(room.Global(Gain(kTracks[i])), 0) << kTracks[i];
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(room.Global(Voice(kTracks[i])), voices[i]) << "never restarted";

    // Every sound stopped: the next step starts all eight again, each at once at its stored gain.
    CallByName(room, music, "audio_stop_all", {});
    room.Frames(1);
    for (size_t i = 0; i < 8; ++i) {
        const double voice = room.Global(Voice(kTracks[i]));
        EXPECT_NE(voice, voices[i]) << kTracks[i];
        EXPECT_EQ(CallByName(room, music, "audio_is_playing", {voice}), 1) << kTracks[i];
    }
    EXPECT_EQ(CallByName(room, music, "audio_sound_get_gain", {room.Global("trackPiano")}), 1);
    EXPECT_EQ(CallByName(room, music, "audio_sound_get_gain", {room.Global("trackMain")}), 0);
}

// Which track each room chooses (audio off: the gains move all the same).
TEST_F(Music, RoomsAndTheWandChooseTheTrack) {
    const struct {
        const char* room;
        double hasWand;
        const char* chosen;
    } cases[] = {
        {"rmTest", 0, "Piano"},         {"rmGrassLand", 0, "Piano"},     {"rmWandRoom", 0, ""},
        {"rmWandRoom", 1, "Main"},      {"rmTest", 1, "Main"},           {"rmLibrary2A", 1, "Main"},
        {"rmGrassLand3AB", 1, "Grass"}, {"rmGrassSecret", 1, "Grass"},   {"rmGrassBramble", 1, "Grass"},
        {"rmSewerBonus", 1, "Shrine"},  {"rmLibraryShrine", 1, "Shrine"}, {"rmLibrary5", 1, "Library"},
        {"rmLibrarySecret", 1, "Library"}, {"rmGrassLand4", 1, ""},      {"rmLibrary7", 1, ""},
        {"rmEnding", 1, ""},            {"rmMainShaft", 1, ""},
    };
    for (const auto& k : cases) {
        MusicRoom m(k.room, k.hasWand);
        Start(m, false);
        m.Step();
        EXPECT_EQ(m.Chosen(), k.chosen) << k.room << " wand " << k.hasWand;
        for (const char* t : kTracks) {
            EXPECT_DOUBLE_EQ(m.room.Global(Gain(t)), t == std::string(k.chosen) ? 0.01 : 0) << k.room << " " << t;
        }
    }
}

TEST_F(Music, TheRoomFlagsFollowTheRoomSets) {
    const struct {
        const char* room;
        double shrine, wand, secret, grass, library, shaft, main, end;
    } cases[] = {
        {"rmWandRoom", 0, 1, 0, 0, 0, 0, 1, 0},    {"rmGrassSecret", 0, 0, 1, 1, 0, 0, 0, 0},
        {"rmLibrarySecret", 0, 0, 1, 0, 1, 0, 0, 0}, {"rmLibraryBonus", 1, 0, 0, 0, 0, 0, 0, 0},
        {"rmMainShaft", 0, 0, 0, 0, 0, 1, 0, 0},   {"rmEnding", 0, 0, 0, 0, 0, 0, 0, 1},
        {"rmSewerExt2", 0, 0, 0, 0, 0, 0, 1, 0},   {"rmLibrary6", 0, 0, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        MusicRoom m(k.room, 1);
        Start(m, false);
        GameRoom& room = m.room;
        const int32_t music = m.music;
        EXPECT_EQ(room.Get(music, "inMain"), 0) << "all flags 0 after the create";
        m.Step();
        const double got[] = {room.Get(music, "inShrineRoom"), room.Get(music, "inWandRoom"),
                              room.Get(music, "inSecret"),     room.Get(music, "inGrassLand"),
                              room.Get(music, "inLibrary"),    room.Get(music, "inMainShaft"),
                              room.Get(music, "inMain"),       room.Get(music, "inEnd")};
        const double want[] = {k.shrine, k.wand, k.secret, k.grass, k.library, k.shaft, k.main, k.end};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << k.room << " flag " << i;
    }
}

// A player in the main shaft, moved down through the bands' edges.
TEST_F(Music, TheMainShaftsDepthBandsCrossFadeTheWells) {
    MusicRoom m("rmMainShaft", 1);
    GameRoom& room = m.room;
    const int32_t player = room.Place("oPlayer", 1024, 100);
    room.Preset("trackWell3GAIN", 1);
    Start(m, false);
    const struct {
        double y;
        const char* chosen;
    } bands[] = {{1999, "Well3"}, {2000, "Well2"}, {2799, "Well2"}, {2800, "Well1"}, {3499, "Well1"}, {3500, "Main"}};
    for (const auto& b : bands) {
        room.Set(player, "y", b.y);
        m.Step();
        EXPECT_EQ(m.Chosen(), b.chosen) << "y " << b.y;
    }
    // From the top band, down past 2000: Well 3 out and Well 2 in over the same 299 steps.
    room.Set(player, "y", 1500);
    room.SetGlobal("trackWell3GAIN", 1);
    for (const char* t : {"Well1", "Well2", "Main"}) room.SetGlobal(Gain(t), 0);
    room.Set(player, "y", 2400);
    m.Step(298);
    EXPECT_GT(room.Global("trackWell3GAIN"), 0);
    EXPECT_LT(room.Global("trackWell2GAIN"), 1);
    m.Step();
    EXPECT_EQ(room.Global("trackWell3GAIN"), 0);
    EXPECT_EQ(room.Global("trackWell2GAIN"), 1);
}

TEST_F(Music, NoPlayerInTheShaftChoosesNothing) {
    MusicRoom m("rmMainShaft", 1);
    Start(m, false);
    m.Step();
    EXPECT_EQ(m.Chosen(), "");
}

// The 1% step first, then the snap when the gap is under 0.05.
TEST_F(Music, AGainWithinTheSnapOfItsTargetReachesItInOneStep) {
    const struct {
        const char* track;
        double before, after;
    } cases[] = {
        {"Piano", 0.96, 1}, {"Piano", 0.94, 0.9406}, {"Main", 0.04, 0}, {"Main", 0.06, 0.0594},
    };
    MusicRoom m("rmTest", 0);  // the piano is chosen, main is not
    Start(m, false);
    for (const auto& k : cases) {
        m.room.SetGlobal(Gain(k.track), k.before);
        m.Step();
        EXPECT_DOUBLE_EQ(m.room.Global(Gain(k.track)), k.after) << k.track << " from " << k.before;
    }
}

}  // namespace
