// "sfx.ini" applied to the sounds: each sound's own gain (0.3 when missing)
// times the sound-effect or music volume, for sound indices 0 to 255.
#include <filesystem>
#include <string>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/ini_builtins.h"
#include "runner/library/load_save.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/core/variables.h"
#include "support/test_support.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

// Fixture for running the settings script against a save folder of the test's own. SetUp makes the
// folder and places one instance, Begin starts the room and sets the two volumes, and the test
// then runs the script on that instance and reads the outcome through Gain and Entry. A test that
// wants a stored file writes it before the script runs.
class SfxSettings : public game_test::GameAudioTest {
protected:
    void SetUp() override {
        s_saveArea = dir.file("save") + "/";
        std::filesystem::create_directories(s_saveArea);
        // Kept before the room's start replaces the hooks, so that TearDown can put them back.
        savedFolders = LoadSave_FolderHooks();
        // The script runs as this instance, which afterwards holds its variables "i" and
        // "sfxIndex".
        someone = room.Place("oAligner", 0, 0);
        room.BeforeFirstRoom([] {
            LoadSave_FolderHooks() = {[]() -> const std::string& { return s_saveArea; },
                                      []() -> const std::string& { return s_saveArea; },
                                      []() -> const std::string& { return s_saveArea; }};
        });
    }
    void TearDown() override {
        // Comes before the hooks are restored, so a file that a test left open is closed while the
        // folders are still the test's.
        Ini_CloseOpen();
        LoadSave_FolderHooks() = savedFolders;
        game_test::GameAudioTest::TearDown();
    }
    // The volumes are set after Start, so whatever starting the room does cannot replace them.
    void Begin(double sfx, double mus, bool audio = true) {
        Start(room, audio);
        room.SetGlobal("SFXgain", sfx);
        room.SetGlobal("MUSgain", mus);
    }
    double Gain(int sound) { return CallByName(room, someone, "audio_sound_get_gain", {double(sound)}); }
    // Reads one array element as text. The bracketed markers keep three cases apart: no such
    // element, an element holding undefined, and one holding some other kind.
    std::string Entry(const char* var, int n) {
        RValue r{};
        r.kind = VALUE_UNSET;
        if (!Variable_GetValue(room.Instance(someone), Variable_GetIdByName(var), n, &r)) return "<missing>";
        const char* t = RValue_GetStringText(&r);
        // Copied into a std::string before r is freed, since t may point into r's own text.
        std::string s = t ? t : (RValue_Kind(&r) == VALUE_UNDEFINED ? "<undefined value>" : "<not text>");
        RValue_Free(&r);
        return s;
    }

    qbtest::TempDir dir;
    LoadSaveFolderHooks savedFolders;
    // Static because the hook lambdas capture nothing, yet return a reference to it; SetUp assigns
    // it afresh for each test.
    static inline std::string s_saveArea;
    GameRoom room;
    int32_t someone = -1;
};

// Products such as 0.3 x 0.8 are not exact in binary, so gains are compared within this distance.
constexpr double kTol = 1e-6;

// No file: 0.3 times SFXgain, the ten music sounds 0.3 times MUSgain, and
// the last sound (256) outside the loop keeps its gain.
TEST_F(SfxSettings, WithoutAFileEverySoundGetsThreeTenthsOfItsVolume) {
    Begin(0.5, 0.8);
    // Pins the indices that the literals below rely on: music is 205 to 214, and 256 is the sound
    // past the loop.
    ASSERT_EQ(GameRoom::SoundIndex("musPianoTheme"), 205);
    ASSERT_EQ(GameRoom::SoundIndex("musMainMenu"), 214);
    ASSERT_EQ(GameRoom::SoundIndex("soEnd_Bucket_Crash"), 256);
    // 0.9 is neither 0.15 nor 0.24, so a loop running one sound too far would show.
    CallByName(room, someone, "audio_sound_gain", {256, 0.9, 0});
    room.Run(someone, qbl_Script_scLoadAudioSettings);
    for (int s = 0; s < 256; ++s) {
        const bool music = s >= 205 && s <= 214;
        // Music gives 0.3 x 0.8 = 0.24, the others 0.3 x 0.5 = 0.15.
        EXPECT_NEAR(Gain(s), music ? 0.24 : 0.15, kTol) << s;
    }
    EXPECT_NEAR(Gain(256), 0.9, kTol);
    EXPECT_EQ(room.Get(someone, "i"), 256);
    EXPECT_EQ(Entry("sfxIndex", 0), "FX_SAVE");
    EXPECT_EQ(Entry("sfxIndex", 205), "musPianoTheme");
    EXPECT_EQ(Entry("sfxIndex", 255), "soUnnamed255");
    EXPECT_EQ(Entry("sfxIndex", 256), "<missing>") << "256 names, one a sound";
    EXPECT_FALSE(std::filesystem::exists(s_saveArea + "sfx.ini")) << "reading writes nothing";
}

// Stored gains by name, used unchanged; garbage reads as its leading number.
TEST_F(SfxSettings, StoredGainsAreMultipliedByTheMasterVolumes) {
    qbtest::WriteFile(s_saveArea + "sfx.ini",
                      "[SFX]\r\nmusMainTheme=\"1.000000\"\r\nsoBlock_Hum=\"0.500000\"\r\nsoBlock_Jump_1=\"2.000000\"\r\n"
                      "FX_SAVE=\"junk\"\r\nnoSuchSound=\"0.700000\"\r\n");
    Begin(0.4, 0.6);
    room.Run(someone, qbl_Script_scLoadAudioSettings);
    EXPECT_NEAR(Gain(206), 0.6, kTol) << "musMainTheme: 1 x MUSgain";
    // 0.5 x 0.4 = 0.2; the next gain, stored as 2, gives 2 x 0.4 = 0.8.
    EXPECT_NEAR(Gain(GameRoom::SoundIndex("soBlock_Hum")), 0.2, kTol);
    EXPECT_NEAR(Gain(GameRoom::SoundIndex("soBlock_Jump_1")), 0.8, kTol) << "above 1 is not clamped";
    // The key exists, so the 0.3 for a missing one does not apply.
    EXPECT_NEAR(Gain(0), 0, kTol) << "junk reads as 0";
    // Sound 207 is music without a key in the file: 0.3 x 0.6 = 0.18.
    EXPECT_NEAR(Gain(207), 0.18, kTol);
}

// The caller's open settings file is written before "sfx.ini" is opened,
// and no file is open afterwards.
TEST_F(SfxSettings, AnOpenSettingsFileIsWrittenFirst) {
    Begin(0, 0);
    RValue name = qbl::TextValue("settings.ini");
    RValue* args[] = {&name};
    RValue result{};
    int index = -1;
    ASSERT_TRUE(Function_Find("ini_open", &index));
    Function_CallByIndex(room.Instance(someone), room.Instance(someone), &result, 1, index, args);
    RValue_Free(&name);
    Ini_WriteReal("Audio", "SFXgain", 0.1);
    room.Run(someone, qbl_Script_scLoadAudioSettings);
    // The test never closes the file itself, so the entry must have reached the disk by the end of
    // the script's run.
    EXPECT_EQ(qbtest::ReadFile(s_saveArea + "settings.ini"), "[Audio]\r\nSFXgain=\"0.100000\"\r\n");
}

// Audio off: no names, so all 256 indices pass with an undefined entry and
// the empty key; the gain calls do nothing.
TEST_F(SfxSettings, WithAudioOffTheTableFillsWithUndefinedEntries) {
    Begin(0.5, 0.5, false);
    room.Run(someone, qbl_Script_scLoadAudioSettings);
    EXPECT_EQ(room.Get(someone, "i"), 256);
    // Undefined here but missing at 256: the array still gets its 256 elements, only without
    // names.
    EXPECT_EQ(Entry("sfxIndex", 0), "<undefined value>");
    EXPECT_EQ(Entry("sfxIndex", 255), "<undefined value>");
    EXPECT_EQ(Entry("sfxIndex", 256), "<missing>");
}

}  // namespace
