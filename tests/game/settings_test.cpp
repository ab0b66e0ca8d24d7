// The player's settings: "settings.ini" read into the input and volume
// globals, the display set up from its window keys and the monitor's size,
// and the restart button of each input method.
#include <filesystem>
#include <string>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "game/virtual_pad.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/surface.h"
#include "runner/library/load_save.h"
#include "runner/input/window_input.h"
#include "support/test_support.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

// A room with the renderer and one other instance to run the scripts on;
// the save area is a folder of the test's own.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        s_saveArea = dir.file("save") + "/";
        s_gameFolder = dir.file("game") + "/";
        std::filesystem::create_directories(s_saveArea);
        std::filesystem::create_directories(s_gameFolder);
        savedFolders = LoadSave_FolderHooks();
        renderer = room.Place("oRenderer", 0, 0);
        someone = room.Place("oAligner", 0, 0);
        room.BeforeFirstRoom([] {
            LoadSave_FolderHooks() = {[]() -> const std::string& { return s_gameFolder; },
                                      []() -> const std::string& { return s_saveArea; },
                                      []() -> const std::string& { return s_gameFolder; }};
        });
    }
    void TearDown() override {
        LoadSave_FolderHooks() = savedFolders;
        g_D3D.fullScreen = 0;
    }
    void Start(double monitorW = 1920, double monitorH = 1080) {
        room.Start();
        room.SetGlobal("monitorW", monitorW);
        room.SetGlobal("monitorH", monitorH);
        room.SetGlobal("surfGUI", -1);
    }
    void WriteSettings(const std::string& text) { qbtest::WriteFile(s_saveArea + "settings.ini", text); }
    // The application surface takes a new size at the next frame's preparation.
    void ExpectApplicationSurfaceAsked() {
        EXPECT_EQ(room.Get(someone, "application_surface"), g_AppSurface.id);
        EXPECT_TRUE(g_AppSurface.resizePending);
        EXPECT_EQ(g_AppSurface.newWidth, 642);
        EXPECT_EQ(g_AppSurface.newHeight, 362);
        g_AppSurface.resizePending = false;
        g_AppSurface.newWidth = g_AppSurface.newHeight = 0;
    }
    double Call(const char* name, std::vector<double> args) { return CallByName(room, someone, name, std::move(args)); }

    qbtest::TempDir dir;
    LoadSaveFolderHooks savedFolders;
    static inline std::string s_saveArea, s_gameFolder;
    GameRoom room;
    int32_t renderer = -1, someone = -1;
};

// No file: keyboard, both gains 0, a 1280 x 720 window.
TEST_F(Settings, WithoutAFileTheDefaultsGiveA1280By720Window) {
    Start(1920, 1080);
    room.Run(someone, qbl_Script_scLoadSettings, {1});
    const struct {
        const char* name;
        double value;
    } kGlobals[] = {
        {"inputMethod", 0}, {"SFXgain", 0}, {"MUSgain", 0}, {"display", 2}, {"displayPixelScale", 1},
        {"displayPixelScaleDecimal", 1}, {"displayWidth", 1280}, {"displayHeight", 720}, {"displayXOffset", 0},
        {"displayYOffset", 0}, {"displayFullscreen", 0},
    };
    for (const auto& g : kGlobals) EXPECT_EQ(room.Global(g.name), g.value) << g.name;
    EXPECT_EQ(g_D3D.pendingWidth, 1280);
    EXPECT_EQ(g_D3D.pendingHeight, 720);
    EXPECT_EQ(g_D3D.fullScreen, 0);
    EXPECT_EQ(room.Get(renderer, "resizeTicker"), 1) << "the renderer applies the rectangle again";
    ExpectApplicationSurfaceAsked();
    EXPECT_FALSE(std::filesystem::exists(s_saveArea + "settings.ini")) << "reading writes no defaults";
}

// The file's values as they stand; the display keys only when asked.
// The settings shipped beside the program give a first run its sound; once
// the game keeps its own copy in the save area, that one is read instead.
TEST_F(Settings, TheShippedFileGivesAFirstRunSoundAndTheSaveAreaCopyWins) {
    const std::string shipped = std::filesystem::path(QB_GAME_DATA_FILE).parent_path() / "settings.ini";
    std::filesystem::copy_file(shipped, s_gameFolder + "settings.ini");
    Start();
    room.Run(someone, qbl_Script_scLoadSettings, {0});
    EXPECT_EQ(room.Global("inputMethod"), 0);
    EXPECT_EQ(room.Global("SFXgain"), 0.8);
    EXPECT_EQ(room.Global("MUSgain"), 0.6);
    WriteSettings("[Audio]\r\nSFXgain=\"0.300000\"\r\n");
    room.Run(someone, qbl_Script_scLoadSettings, {0});
    EXPECT_EQ(room.Global("SFXgain"), 0.3);
    EXPECT_EQ(room.Global("MUSgain"), 0);
}

TEST_F(Settings, ValuesAreReadAsTheyStandAndTheDisplayOnlyWhenAsked) {
    WriteSettings("[Input]\r\ninputMethod=\"2.000000\"\r\n[Audio]\r\nSFXgain=\"0.700000\"\r\nMUSgain=\"1.500000\"\r\n"
                  "[Display]\r\ndisplayWindowWidth=\"800.000000\"\r\ndisplayWindowHeight=\"450.000000\"\r\n");
    Start();
    room.SetGlobal("displayWidth", 640);
    room.Run(someone, qbl_Script_scLoadSettings, {0});
    EXPECT_EQ(room.Global("inputMethod"), 2);
    EXPECT_DOUBLE_EQ(room.Global("SFXgain"), 0.7);
    EXPECT_DOUBLE_EQ(room.Global("MUSgain"), 1.5) << "no range check on reading";
    EXPECT_EQ(room.Global("displayWidth"), 640) << "the display is left alone";
    room.Run(someone, qbl_Script_scLoadSettings, {1});
    EXPECT_EQ(room.Global("displayWidth"), 800);
    EXPECT_EQ(room.Global("displayHeight"), 450);
    EXPECT_EQ(g_D3D.pendingWidth, 800);
}

// Garbage parses as its leading number, 0 when it has none; the window
// sides are then kept within the monitor and no smaller than a quarter of
// the base picture, so a side of 0 or less still gives a picture to see.
TEST_F(Settings, GarbageValuesReadAsTheirLeadingNumber) {
    WriteSettings("[Input]\r\ninputMethod=\"keyboard\"\r\n[Audio]\r\nSFXgain=\"0.5loud\"\r\nMUSgain=\"\"\r\n"
                  "[Display]\r\ndisplayWindowWidth=\"-5\"\r\ndisplayWindowHeight=\"zero\"\r\ndisplayFullscreen=\"no\"\r\n");
    Start();
    room.Run(someone, qbl_Script_scLoadSettings, {1});
    EXPECT_EQ(room.Global("inputMethod"), 0);
    EXPECT_EQ(room.Global("SFXgain"), 0.5);
    EXPECT_EQ(room.Global("MUSgain"), 0);
    EXPECT_EQ(room.Global("displayWidth"), 160);
    EXPECT_EQ(room.Global("displayHeight"), 90);
    EXPECT_EQ(room.Global("displayFullscreen"), 0);
    EXPECT_EQ(g_D3D.fullScreen, 0);
    EXPECT_EQ(g_D3D.pendingWidth, 160);
    EXPECT_EQ(g_D3D.pendingHeight, 90);
}

// Hand-edited window sizes the monitor cannot show, or no size at all, give a
// window within the monitor (centred on it) and a picture that fills it.
TEST_F(Settings, WindowSizesAreKeptBetweenAQuarterPictureAndTheMonitor) {
    struct Case {
        const char* width;
        const char* height;
        double w, h;
    };
    Start(1920, 1080);
    for (const Case& c : {Case{"99999", "99999", 1920, 1080}, Case{"1e9", "1e9", 1920, 1080}, Case{"-5", "0", 160, 90},
                          Case{"-1e9", "100", 160, 100}, Case{"nan", "700", 160, 700}, Case{"1000", "1079", 1000, 1079}}) {
        WriteSettings(std::string("[Display]\r\ndisplayWindowWidth=\"") + c.width + "\"\r\ndisplayWindowHeight=\"" + c.height +
                      "\"\r\n");
        room.Run(someone, qbl_Script_scLoadSettings, {1});
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        EXPECT_EQ(room.Global("displayWidth"), c.w);
        EXPECT_EQ(room.Global("displayHeight"), c.h);
        EXPECT_EQ(g_D3D.pendingWidth, int(c.w));
        EXPECT_EQ(g_D3D.pendingHeight, int(c.h));
        EXPECT_EQ(room.Global("displayXOffset"), 0);
    }
}

// Full screen: the whole-number scale of the base picture that fits the
// monitor, centred; a monitor smaller than the base picture still gets scale 1.
TEST_F(Settings, FullScreenScalesByWholeNumbersAndCentres) {
    WriteSettings("[Display]\r\ndisplayFullscreen=\"1.000000\"\r\n");
    const struct {
        double monitorW, monitorH, decimal, scale, width, height, x, y;
    } kCases[] = {
        {1920, 1080, 3, 3, 1920, 1080, 0, 0},
        {1366, 768, 768.0 / 360, 2, 1280, 720, 43, 24},
        {1280, 1024, 2, 2, 1280, 720, 0, 152},
        {1600, 900, 2.5, 2, 1280, 720, 160, 90},
        {3440, 1440, 4, 4, 2560, 1440, 440, 0},
        {1024, 768, 1.6, 1, 640, 360, 192, 204},
        {1281, 721, 1281.0 / 640, 2, 1280, 720, 0.5, 0.5},
        {480, 270, 0.75, 1, 640, 360, -80, -45},
    };
    Start();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.monitorW << " x " << c.monitorH);
        room.SetGlobal("monitorW", c.monitorW);
        room.SetGlobal("monitorH", c.monitorH);
        room.Run(someone, qbl_Script_set_display);
        EXPECT_DOUBLE_EQ(room.Global("displayPixelScaleDecimal"), c.decimal);
        EXPECT_EQ(room.Global("displayPixelScale"), c.scale);
        EXPECT_EQ(room.Global("displayWidth"), c.width);
        EXPECT_EQ(room.Global("displayHeight"), c.height);
        EXPECT_EQ(room.Global("displayXOffset"), c.x);
        EXPECT_EQ(room.Global("displayYOffset"), c.y);
        EXPECT_EQ(room.Global("displayFullscreen"), 1);
        EXPECT_EQ(g_D3D.fullScreen, 1);
        ExpectApplicationSurfaceAsked();
    }
    EXPECT_NE(room.Get(renderer, "resizeTicker"), 1) << "full screen sets no window rectangle";

    // Back to a window: the size comes from the file again, not from the picture.
    room.SetGlobal("monitorW", 1920);
    room.SetGlobal("monitorH", 1080);
    WriteSettings("[Display]\r\ndisplayFullscreen=\"0.000000\"\r\n");
    room.Run(someone, qbl_Script_set_display);
    EXPECT_EQ(g_D3D.fullScreen, 0);
    EXPECT_EQ(room.Global("displayWidth"), 1280);
    EXPECT_EQ(room.Global("displayHeight"), 720);
    EXPECT_EQ(room.Global("displayPixelScale"), 1);
    EXPECT_EQ(room.Global("displayXOffset"), 0);
}

// Every call makes a new GUI surface and frees the one it held.
TEST_F(Settings, TheGuiSurfaceIsReplacedAndTheOldOneFreed) {
    Start();
    const double first = Call("surface_create", {640, 360});
    room.SetGlobal("surfGUI", first);
    room.Run(someone, qbl_Script_set_display);
    const double second = room.Global("surfGUI");
    EXPECT_NE(second, first);
    EXPECT_EQ(Call("surface_exists", {first}), 0);
    EXPECT_EQ(Call("surface_exists", {second}), 1);
    EXPECT_EQ(Call("surface_get_width", {second}), 640);
    EXPECT_EQ(Call("surface_get_height", {second}), 360);
}

// The restart button of each input method: R for the keyboard, the pad's
// fourth face button for either pad; any other method holds nothing.
TEST_F(Settings, RestartCheckReadsTheButtonOfTheInputMethod) {
    Start();
    game_test::VirtualPad pad;
    const struct {
        double method;
        bool keyR, padY;
        double held;
    } kCases[] = {
        {0, true, false, 1}, {0, false, true, 0}, {0, false, false, 0},
        {1, true, false, 0}, {1, false, true, 1}, {2, true, false, 0},
        {2, false, true, 1}, {3, true, true, 0}, {-1, true, true, 0},
        {0.5, true, true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " R " << c.keyR << " pad " << c.padY);
        room.SetGlobal("inputMethod", c.method);
        pad.Set(0, 0, c.padY ? std::vector<int>{game_test::pad::vY} : std::vector<int>{});
        IO_WindowState().firstCopy = false;
        IO_WindowState().keyDown[82] = c.keyR ? 1 : 0;
        room.Frames(1);
        room.Set(someone, "cButRestart", 1 - c.held);
        room.Run(someone, qbl_Script_scRestartCheck);
        EXPECT_EQ(room.Get(someone, "cButRestart"), c.held);
    }
    IO_WindowState().keyDown[82] = 0;
}

}  // namespace
