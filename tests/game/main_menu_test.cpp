// The main menu in a test room of its own (rooms 1 to 4 after it stand for
// the splash, the menu, rmMainShaft and a saved play room): the cursor, the
// lock on confirm and back, the choices that leave through a closing menu
// fade, the options written to "settings.ini", and the picture drawn on the
// GUI surface. Keys come through the runner's playback, one list per frame;
// audio is off, and the sounds are read from the calls the menu makes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/call_recorder.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/audio/audio_system.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/library/ini_builtins.h"
#include "runner/room/live_rooms.h"
#include "runner/run/startup.h"

namespace {

using game_test::CallByName;
using game_test::CallRecorder;
using game_test::GameRoom;

constexpr uint8_t kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kX = 88, kC = 67;
constexpr double MAIN = 0, NEWGAME = 1, OPTIONS = 2, QUIT = 3;

// A save of a game in progress, in the fourth room after the menu's.
const char* const kSave =
    "[Misc]\r\nsaveExists=\"1.000000\"\r\n[Player]\r\nspawnRoom=\"4.000000\"\r\nspawnX=\"160.000000\"\r\n"
    "spawnY=\"992.000000\"\r\nhasSkull=\"1.000000\"\r\nbunnyCount=\"8.000000\"\r\nsecretCount=\"27.000000\"\r\n";

using Keys = std::vector<std::vector<uint8_t>>;

// Each listed key held in its one frame (frames counted from 1), nothing else.
Keys Presses(int frames, const std::vector<std::pair<int, uint8_t>>& presses) {
    Keys keys(frames);
    for (const auto& [frame, key] : presses) keys[frame - 1].push_back(key);
    return keys;
}

// One menu room, its save area and game folder one folder of its own.
struct MenuRun {
    explicit MenuRun(bool saved = false, bool window = false) : folders(save.Path(""), save.Path("")), window(window) {
        if (saved) save.Put("save.sav", kSave);
        Audio_SetEnabled(false);
        menu = room.Place("oMainMenu", 0, 0);
        for (const char* name : {"rmSplashScreen", "rmMainMenu", "rmMainShaft", "rmFirstRoom"}) room.AddRoom(name);
        game_test::PresetSetUpGlobals(room, 1024, 3808);
        room.Preset("inputMethod", 0);
        room.Preset("displayFullscreen", 0);
        room.Preset("SFXgain", 0);
        room.Preset("MUSgain", 0.5);
        room.Preset("surfGUI", -1);
        room.Preset("font", -1);
        room.BeforeFirstRoom([this] {
            folders.Install();
            qbl::SetGlobalText(qbl::v::saveName, "save.sav");
            qbl::SetGlobalText(qbl::v::bufferName, "checkpoint");
            qbl::SetGlobalText(qbl::v::versionNumber, "1.12");
            if (this->window) {
                ASSERT_TRUE(Runner_CreateWindow());
            }
        });
    }
    ~MenuRun() {
        playback.reset();
        Ini_CloseOpen();
        if (window) {
            GR_D3D_Release();
            GR_Window_Destroy();
            g_D3D = GR_D3DState();
        }
        Audio_SetEnabled(true);
    }
    // Starts the room (the menu's create runs) and plays `keys` back from the next frame on.
    void Begin(const Keys& keys = {}) {
        room.Start();
        playback = std::make_unique<game_test::KeyPlayback>(keys);
    }
    double Get(const char* var) { return room.Get(menu, var); }

    game_test::SaveArea save;
    game_test::GameFolders folders;
    GameRoom room;
    std::unique_ptr<game_test::KeyPlayback> playback;
    int32_t menu = -1;
    bool window;
};

int Played(const CallRecorder& calls, const char* sound) {
    int n = 0;
    for (const auto& args : calls.Of("audio_play_sound")) n += args[0] == GameRoom::SoundIndex(sound);
    return n;
}

TEST(MainMenu, TheCursorStartsOnContinueOnlyWithASaveAndMovesDuringTheLock) {
    struct Case {
        bool saved;
        double first, afterUp, afterDown;
    } const cases[] = {
        // Without a save up from NEW GAME does not reach CONTINUE; the sound plays all the same.
        {false, 1, 1, 2},
        {true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved ? "with a save" : "without a save");
        MenuRun run(c.saved);
        run.Begin(Presses(4, {{2, kUp}, {4, kDown}}));
        CallRecorder calls({"audio_play_sound"});
        run.room.Frames(1);
        EXPECT_EQ(run.Get("guiPage"), MAIN);
        EXPECT_EQ(run.Get("guiItem"), c.first);
        run.room.Frames(1);
        EXPECT_EQ(run.Get("guiItem"), c.afterUp);
        EXPECT_EQ(Played(calls, "soMenu_Hover"), 1);
        run.room.Frames(2);
        EXPECT_EQ(run.Get("guiItem"), c.afterDown) << "the cursor moves while confirm and back wait";
        EXPECT_EQ(Played(calls, "soMenu_Hover"), 2);
    }
}

// Confirm acts from the fifth step after the room starts, back from the fifth
// after a page change; the page changes in the frame of the press.
TEST(MainMenu, ConfirmAndBackAreIgnoredForFourStepsAfterTheStartAndEachPageChange) {
    struct Case {
        int confirmAt, backAt;
        double pageAfterConfirm, pageAfterBack;
    } const cases[] = {
        {4, 9, MAIN, MAIN},
        {5, 9, NEWGAME, NEWGAME},
        {5, 10, NEWGAME, MAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("confirm at " + std::to_string(c.confirmAt) + ", back at " + std::to_string(c.backAt));
        MenuRun run;
        run.Begin(Presses(12, {{c.confirmAt, kX}, {c.backAt, kC}}));
        run.room.Frames(c.confirmAt);
        EXPECT_EQ(run.Get("guiPage"), c.pageAfterConfirm);
        run.room.Frames(c.backAt - c.confirmAt);
        EXPECT_EQ(run.Get("guiPage"), c.pageAfterBack);
        if (c.pageAfterBack == MAIN && c.pageAfterConfirm == NEWGAME) {
            EXPECT_EQ(run.Get("guiItem"), 1) << "back on NEW GAME";
            EXPECT_EQ(run.Get("noInputTicks"), 5);
            EXPECT_EQ(run.Get("yOffset"), 32);
        }
    }
}

// The closing fade's script runs in the 50th step after the choice, and the
// room it asks for starts at the end of that frame.
TEST(MainMenu, ContinueNewGameAndQuitRunTheirScriptFiftyStepsLater) {
    struct Case {
        const char* what;
        bool saved;
        std::vector<std::pair<int, uint8_t>> presses;
        int chosenAt;
        double lock;
        int room;  // the room reached; -1: the game ends
    } const cases[] = {
        {"CONTINUE", true, {{5, kX}}, 5, 120, 4},
        {"NEW GAME, YES", false, {{5, kX}, {6, kDown}, {10, kX}}, 10, 180, 3},
        {"QUIT, YES", false, {{2, kDown}, {4, kDown}, {5, kX}, {6, kDown}, {10, kX}}, 10, 120, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRun run(c.saved);
        run.Begin(Presses(c.chosenAt + 50, c.presses));
        CallRecorder calls({"audio_play_sound", "game_end", "audio_stop_all"});
        run.room.Frames(c.chosenAt);
        EXPECT_EQ(run.Get("noInputTicks"), c.lock);
        EXPECT_EQ(game_test::LiveInstancesOf("oFadeMenu").size(), 1u) << "the closing fade";
        run.room.Frames(49);
        EXPECT_EQ(Room_CurrentIndex(), 0);
        EXPECT_TRUE(calls.Of("audio_stop_all").empty());
        EXPECT_TRUE(calls.Of("game_end").empty());
        run.room.Frames(1);
        EXPECT_EQ(calls.Of("audio_stop_all").size(), 1u);
        if (c.room >= 0) {
            EXPECT_EQ(Room_CurrentIndex(), c.room);
        } else {
            EXPECT_EQ(calls.Of("game_end").size(), 1u);
            EXPECT_EQ(Played(calls, "soMenu_Select"), 3) << "once for QUIT, twice for YES";
        }
    }
}

TEST(MainMenu, OptionsWriteOnlyChangedVolumesAndTenStepsRightReachFull) {
    MenuRun run;
    // Down to OPTIONS, into it, down twice to the sound-effect volume, left at
    // 0, then right ten times, then back.
    std::vector<std::pair<int, uint8_t>> presses = {{2, kDown}, {5, kX}, {6, kDown}, {8, kDown}, {10, kLeft}};
    for (int i = 0; i < 10; ++i) presses.push_back({12 + 2 * i, kRight});
    presses.push_back({34, kC});
    run.Begin(Presses(34, presses));
    CallRecorder calls({"audio_play_sound"});
    run.room.Frames(8);
    EXPECT_EQ(run.Get("guiPage"), OPTIONS);
    EXPECT_EQ(run.Get("guiItem"), 2);
    run.room.Frames(2);
    EXPECT_EQ(Played(calls, "soMenu_Options_SFX"), 1) << "played at the limit too";
    EXPECT_FALSE(run.save.Exists("settings.ini") && run.save.Sections("settings.ini")["Audio"].count("SFXgain"))
        << "nothing written at the limit";
    run.room.Frames(20);
    EXPECT_EQ(Played(calls, "soMenu_Options_SFX"), 11);
    EXPECT_NEAR(run.room.Global("SFXgain"), 1, 1e-10);
    ASSERT_TRUE(run.save.Exists("settings.ini"));
    EXPECT_EQ(run.save.Sections("settings.ini")["Audio"]["SFXgain"], "1.000000");
    EXPECT_EQ(run.save.Sections("settings.ini")["Audio"].count("MUSgain"), 0u);
    run.room.Frames(4);
    EXPECT_EQ(run.Get("guiPage"), MAIN);
    EXPECT_EQ(run.Get("guiItem"), 2) << "back on OPTIONS";
}

// What the menu draws with draw_sprite_ext: sprite, frame, x, y and alpha.
struct Drawn {
    double sprite, frame, x, y, alpha;
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> SpritesDrawn(const CallRecorder& calls) {
    std::vector<Drawn> out;
    for (const auto& a : calls.Of("draw_sprite_ext")) out.push_back({a[0], a[1], a[2], a[3], a[8]});
    return out;
}
bool Has(const std::vector<Drawn>& drawn, const Drawn& d) {
    for (const Drawn& x : drawn) {
        if (x == d) return true;
    }
    return false;
}

// The save's counts as the menu shows them: its 27 secrets are more than the
// game has, so the menu keeps its default 0.
TEST(MainMenu, TheSavesCountsAreTakenOnlyWithinTheGamesRanges) {
    MenuRun run(true);
    run.Begin();
    EXPECT_EQ(run.Get("bunnyCount"), 8);
    EXPECT_EQ(run.Get("secretCount"), 0);
}

// cx 448 and cy 180; the offsets are set to 0 so the items stand in place.
TEST(MainMenu, ThePageIsDrawnOnTheGuiSurfaceWithItsHighlightAndLevels) {
    const double items = GameRoom::SpriteIndex("sMenuElements"), slider = GameRoom::SpriteIndex("sSlider");
    const double title = GameRoom::SpriteIndex("sTitleCharacters");
    struct Case {
        const char* what;
        bool saved;
        double page, item, sfx, mus;
        std::vector<Drawn> expected;
    } const cases[] = {
        {"no save: CONTINUE half transparent, NEW GAME lit", false, MAIN, 1, 0, 0,
         {{items, 4, 448, 210, 0.5}, {items, 11, 448, 235, 1}, {items, 2, 448, 260, 1}, {items, 20, 448, 285, 1}}},
        {"a save: CONTINUE lit and opaque", true, MAIN, 0, 0, 0, {{items, 14, 448, 210, 1}, {items, 1, 448, 235, 1}}},
        // round(3.5) is 4 and round(2.5) is 2: a half goes to the even neighbour.
        {"options: the lit slider is 11 frames on", false, OPTIONS, 2, 0.35, 0.25,
         {{slider, 15, 456, 278, 1}, {slider, 2, 456, 311, 1}}},
        {"options: ten tenths make a full slider", false, OPTIONS, 3, 0.1 * 10, 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1,
         {{slider, 10, 456, 278, 1}, {slider, 21, 456, 311, 1}}},
        {"quit: NO lit", false, QUIT, 0, 0, 0, {{items, 20, 448, 210, 1}, {items, 19, 448, 235, 1}, {items, 8, 448, 260, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRun run(c.saved, true);
        run.Begin();
        const double surface = CallByName(run.room, run.menu, "surface_create", {640, 360});
        ASSERT_GE(surface, 0);
        run.room.SetGlobal("surfGUI", surface);
        run.room.SetGlobal("SFXgain", c.sfx);
        run.room.SetGlobal("MUSgain", c.mus);
        for (const char* offset : {"yOffset", "logoOffset", "optionOffset", "titleOffset"}) run.room.Set(run.menu, offset, 0);
        run.room.Set(run.menu, "guiPage", c.page);
        run.room.Set(run.menu, "guiItem", c.item);
        CallRecorder calls({"draw_sprite_ext"});
        run.room.Run(run.menu, qbl_Script_scMainMenuDraw);
        const std::vector<Drawn> drawn = SpritesDrawn(calls);
        for (const Drawn& d : c.expected) EXPECT_TRUE(Has(drawn, d)) << "frame " << d.frame << " at " << d.x << ", " << d.y;
        // The title character at (148, 180): with the save's skull and 8 bunnies, not its 27 secrets.
        std::vector<double> overlays;
        for (const Drawn& d : drawn) {
            if (d.sprite == title && d.x == 148 && d.y == 180) overlays.push_back(d.frame);
        }
        const std::vector<double> expected = c.saved ? std::vector<double>{0, 1, 4} : std::vector<double>{0};
        EXPECT_EQ(overlays, expected);
    }
}

// The wipe's frame is 31 x alpha; its 64-pixel tiles (the 32-pixel sprite
// at scale 2) stand on a grid through (view x - 16, view y), in the fade colour.
TEST(MainMenu, TheMenuFadeTilesTheGuiSurfaceWithTheFrameOfItsAlpha) {
    MenuRun run(false, true);
    run.Begin();
    const double surface = CallByName(run.room, run.menu, "surface_create", {640, 360});
    run.room.SetGlobal("surfGUI", surface);
    const auto fade = static_cast<int32_t>(
        CallByName(run.room, run.menu, "instance_create", {0, 0, double(GameRoom::ObjectIndex("oFadeMenu"))}));
    run.room.Set(fade, "alpha", 0.5);
    CallRecorder calls({"draw_sprite_tiled_ext"});
    run.room.Run(fade, qbl_Script_scFadeMenuDraw);
    const std::vector<std::vector<double>> expected = {
        {double(GameRoom::SpriteIndex("sFadeInDiamond")), 15.5, -16, 0, 2, 2, 7 + 5 * 256 + 21 * 65536, 1}};
    EXPECT_EQ(calls.Of("draw_sprite_tiled_ext"), expected);
    run.room.SetGlobal("surfGUI", -1);
    calls.Clear();
    run.room.Run(fade, qbl_Script_scFadeMenuDraw);
    EXPECT_TRUE(calls.All().empty()) << "nothing without the GUI surface";
}

TEST(MainMenu, NothingIsDrawnWithoutTheGuiSurface) {
    MenuRun run(false, true);
    run.Begin();
    CallRecorder calls({"draw_sprite_ext", "draw_sprite", "draw_background_tiled"});
    run.room.Run(run.menu, qbl_Script_scMainMenuDraw);
    EXPECT_TRUE(calls.All().empty());
}

}  // namespace
