// The game's set-up: oGameSetup's create event makes the run-wide globals and
// the sprite font, starts loading the sound effects' audio group and leaves
// for the next room on the first step that finds the group loaded; the
// sleep script waits on the game's clock.
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/legacy_sound.h"
#include "runner/audio/sound_hardware.h"
#include "runner/collision/instance_queries.h"
#include "runner/core/array.h"
#include "runner/core/clock.h"
#include "runner/core/threads.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/library/load_save.h"
#include "runner/object/variable_access.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "runner/run/command_line.h"
#include "runner/sprite/font.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/text_draw.h"
#include "support/audio_loopback.h"
#include "support/test_support.h"

namespace {

using game_test::GameRoom;

std::string GlobalText(const char* name) {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GlobalGet(Variable_GetIdByName(name), ARRAY_INDEX_NONE, &r);
    const char* t = RValue_GetStringText(&r);
    std::string s = t ? t : "<not text>";
    RValue_Free(&r);
    return s;
}

// The loader of an audio group waits at its first prepared sound until the
// test lets it go on.
struct LoaderGate {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool closed = false;
    static void Wait(int32_t, int32_t) {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [] { return !closed; });
    }
    static void Set(bool close) {
        {
            std::lock_guard<std::mutex> held(lock);
            closed = close;
        }
        changed.notify_all();
    }
};

// The set-up room with the splash screen after it, and the game's sounds
// prepared on the loopback output; the game folder holds a copy of the
// built effects group, the save area is a folder of the test's own.
class GameSetup : public ::testing::Test {
protected:
    void SetUp() override {
        s_gameFolder = dir.file("game") + "/";
        s_saveArea = dir.file("save") + "/";
        std::filesystem::create_directories(s_gameFolder);
        std::filesystem::create_directories(s_saveArea);
        const auto built = std::filesystem::path(QB_GAME_DATA_FILE).parent_path() / "audiogroup1.dat";
        std::filesystem::copy_file(built, s_gameFolder + "audiogroup1.dat");
        savedFolders = LoadSave_FolderHooks();
        setup = room.Place("oGameSetup", 0, 0);
        room.AddRoom("rmSplashScreen");
        room.Unset("inControl");
        room.Unset("showNodes");
    }
    void TearDown() override {
        LoaderGate::Set(false);
        AudioGroup_SetProgressHook(nullptr);
        SND_Quit();
        SoundHardware_SetOutput(nullptr);
        Sound_Reset();
        LoadSave_FolderHooks() = savedFolders;
        ParseCommandLine({"plomwick"});
    }
    void StartWithSound() {
        Audio_SetEnabled(true);
        SoundHardware_SetOutput(&qbtest::LoopbackOutput());
        // After the runner's first start-up, which sets the folders of its own.
        room.BeforeFirstRoom([] {
            LoadSave_FolderHooks() = {[]() -> const std::string& { return s_gameFolder; },
                                      []() -> const std::string& { return s_saveArea; },
                                      []() -> const std::string& { return s_gameFolder; }};
            SND_Init();
            ASSERT_TRUE(Sound_Prepare());
            Audio_Prepare();
        });
        room.Start();
    }
    static std::string CurrentRoom() { return Room_Name(Room_CurrentIndex()); }

    qbtest::TempDir dir;
    LoadSaveFolderHooks savedFolders;
    static inline std::string s_gameFolder, s_saveArea;
    GameRoom room;
    int32_t setup = -1;
};

TEST_F(GameSetup, CreateEventGivesEveryGlobalItsStartValue) {
    StartWithSound();
    EXPECT_EQ(CurrentRoom(), "rmTest");
    EXPECT_EQ(GlobalText("versionNumber"), "1.12");
    EXPECT_EQ(GlobalText("saveName"), "save.sav");
    EXPECT_EQ(GlobalText("bufferName"), "checkpoint");
    // The settings' defaults, a 1280 x 720 window, kept within the monitor
    // when one is known (once any test in this process has put the video up,
    // the offscreen display's).
    const double monitorW = room.Global("monitorW"), monitorH = room.Global("monitorH");
    const struct {
        const char* name;
        double value;
    } kGlobals[] = {
        {"displayXOffset", 0}, {"displayYOffset", 0}, {"displayWidth", monitorW > 0 ? std::min(1280.0, monitorW) : 1280},
        {"displayHeight", monitorH > 0 ? std::min(720.0, monitorH) : 720},
        {"displayFullscreen", 0}, {"cameraObject", -4}, {"inControl", -4}, {"plyrObject", -4}, {"didDoor", 0},
        {"spawnX", 1024}, {"spawnY", 3808}, {"hasWand", 0}, {"hasRedKey", 0}, {"hasBlueKey", 0},
        {"hasGreenKey", 0}, {"hasSkull", 0}, {"hasBook", 0}, {"hasWateringCan", 0}, {"bunnyCount", 0},
        {"secretCount", 0}, {"didIntro", 0}, {"trackGrass", -1}, {"trackShrine", -1}, {"trackPiano", -1},
        {"trackMain", -1}, {"trackLibrary", -1}, {"trackWell1", -1}, {"trackWell2", -1}, {"trackWell3", -1},
        {"trackPianoGAIN", 0}, {"trackMainGAIN", 0}, {"trackShrineGAIN", 0}, {"trackGrassGAIN", 0},
        {"trackLibraryGAIN", 0}, {"trackWell1GAIN", 0}, {"trackWell2GAIN", 0}, {"trackWell3GAIN", 0},
        {"showNodes", 0}, {"debugMode", 0}, {"inputMethod", 0}, {"SFXgain", 0}, {"MUSgain", 0},
    };
    for (const auto& g : kGlobals) EXPECT_EQ(room.Global(g.name), g.value) << g.name;
    EXPECT_EQ(Command_InstanceNumber(GameRoom::ObjectIndex("oRenderer")), 1);

    // The sprite font: sFont's 95 images from the space up, after the file's two fonts; and current.
    const double font = room.Global("font");
    EXPECT_EQ(font, 2);
    EXPECT_EQ(g_Text.font, font);
    CFontQB* made = Font_Data(int(font));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Sprite(), GameRoom::SpriteIndex("sFont"));
    for (const uint16_t c : {32, 65, 126}) {
        const FontGlyph* glyph = made->GetGlyph(c);
        ASSERT_NE(glyph, nullptr) << c;
        EXPECT_EQ(glyph->character, c);
    }
    const FontGlyph* past = made->GetGlyph(127);
    EXPECT_TRUE(!past || past->character != 127) << "95 images end at the tilde";

    // The set-up started loading the sound effects' group.
    EXPECT_EQ(g_Audio.groups.Get(1)->state, 1);
}

// The group's loader is held back: the room stays while it loads, and the
// step of the frame whose tick sees the load finished asks for the next room.
TEST_F(GameSetup, LeavesOnTheFirstStepAfterTheEffectsGroupHasLoaded) {
    LoaderGate::Set(true);
    AudioGroup_SetProgressHook(LoaderGate::Wait);
    StartWithSound();
    ASSERT_EQ(g_Audio.groups.Get(1)->state, 1) << "loading";
    for (int frame = 0; frame < 3; ++frame) {
        room.Frames(1);
        EXPECT_EQ(CurrentRoom(), "rmTest") << frame;
    }
    LoaderGate::Set(false);
    g_Audio.groups.Get(1)->thread->WaitForExit();
    EXPECT_EQ(CurrentRoom(), "rmTest") << "no step has seen it loaded yet";
    room.Frames(1);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(CurrentRoom(), "rmSplashScreen");
}

// "-noaudio": the group counts as loaded, so the first step leaves.
TEST_F(GameSetup, WithoutAudioTheFirstStepReachesTheSplashScreen) {
    ParseCommandLine({"plomwick", "-noaudio"});
    room.Start();
    EXPECT_EQ(CurrentRoom(), "rmTest");
    EXPECT_EQ(room.Global("spawnX"), 1024);
    room.Frames(1);
    EXPECT_EQ(CurrentRoom(), "rmSplashScreen");
}

// sleep(ms) returns once the game's clock (here one that moves 1 ms a read)
// has gone ms milliseconds on, and not long after.
TEST(GameSleep, WaitsOnTheClockForTheMilliseconds) {
    GameRoom room;
    const int32_t someone = room.Place("oAligner", 0, 0);
    room.Start();
    for (const double ms : {0.0, 5.0, 40.0}) {
        const int64_t before = Timing_Now();
        room.Run(someone, qbl_Script_sleep, {ms});
        const int64_t waited = Timing_Now() - before;
        EXPECT_GE(waited, ms * 1000) << ms;
        EXPECT_LE(waited, ms * 1000 + 4000) << ms;
    }
}

}  // namespace
