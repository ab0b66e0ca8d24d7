// The pause menu in a play room: Escape freezes the room (only the pause and
// the renderer stay active), mutes the looping effects and keeps the last
// picture as "pauseBuffer.png"; the input lock, resuming, the options, a new
// game and quitting; and the pause screen drawn onto the GUI surface.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/drawing_room.h"
#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "platform/image/png_image.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/function_registry.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/surface.h"
#include "runner/object/script_table.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "runner/core/run_state.h"
#include "runner/run/startup.h"
#include "runner/sprite/sprite_table.h"
#include "support/test_support.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;
using game_test::KeyPlayback;
using game_test::PlayRoom;
using Keys = std::vector<std::vector<uint8_t>>;

constexpr uint8_t kEscape = 27, kConfirm = 88 /* X */, kBack = 67 /* C */, kDown = 40, kRight = 39, kLeft = 37;
constexpr double kRed = 255, kBlack = 0;

struct Png {
    int width = 0, height = 0, bitDepth = 0, colourType = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Png ReadPng(const std::string& path) {
    const std::string bytes = qbtest::ReadFile(path);
    Png p;
    if (bytes.size() > 25) {
        p.bitDepth = static_cast<uint8_t>(bytes[24]);
        p.colourType = static_cast<uint8_t>(bytes[25]);
    }
    EXPECT_TRUE(Png_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &p.width, &p.height, &p.pixels))
        << path;
    return p;
}

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// A play room with a window (the pause draws into surfaces) and audio on the
// loopback device; the GUI surface made as the set-up makes it, the
// application surface at its 642 x 362, the volumes at one half.
class Pause : public game_test::GameAudioTest {
protected:
    void SetUp() override {
        // The renderer's globals as the display set-up leaves them.
        game_test::PresetDisplayGlobals(room);
        room.Preset("displayFullscreen", 0);
        room.AddRoom("rmMainMenu");
        // The window and device come first, as at the runner's start, so the
        // file's texture pages become textures as it is read.
        g_Header.windowWidth = 640;
        g_Header.windowHeight = 360;
        ASSERT_TRUE(Runner_CreateWindow());
        room.BeforeFirstRoom([] {
            qbl::SetGlobalText(qbl::v::saveName, "save.sav");
            qbl::SetGlobalText(qbl::v::bufferName, "checkpoint");
        });
    }
    void TearDown() override {
        keys.reset();
        GR_D3D_Release();
        GR_Window_Destroy();
        g_D3D = GR_D3DState();
        game_test::GameAudioTest::TearDown();
    }
    void Begin() {
        beforeRoom = GR_Surface_Count();
        Start(room);
        saves.Use(room);
        room.SetGlobal("surfGUI", Call("surface_create", {640, 360}));
        Call("surface_resize", {room.Get(p.controller, "application_surface"), 642, 362});
        room.SetGlobal("SFXgain", 0.5);
        room.SetGlobal("MUSgain", 0.5);
        room.Run(p.controller, qbl_Script_scLoadAudioSettings);
        room.Frames(1);  // the player comes in; the application surface takes its size
        // The room's opening fade covers the view for its first 30 steps: a
        // frame without it leaves the room's picture uncovered.
        CallByName(room, static_cast<int32_t>(p.First("oFadeDiamond")), "instance_destroy", {});
        room.Frames(1);
    }
    double Call(const char* name, std::vector<double> args) { return CallByName(room, p.controller, name, std::move(args)); }
    // The application surface as the last frame left it: black, a red square
    // at (20, 20) - (29, 29), green in its two columns past 640 and blue in
    // its two rows past 360.
    void PaintRoom() {
        const double app = room.Get(p.controller, "application_surface");
        ASSERT_EQ(Call("surface_set_target", {app}), 1);
        Call("draw_clear_alpha", {kBlack, 1});
        Call("draw_set_colour", {kRed});
        Call("draw_rectangle", {20, 20, 29, 29, 0});
        Call("draw_set_colour", {65280});
        Call("draw_rectangle", {640, 0, 641, 361, 0});
        Call("draw_set_colour", {16711680});
        Call("draw_rectangle", {0, 360, 641, 361, 0});
        Call("draw_set_colour", {16777215});
        Call("surface_reset_target", {});
    }
    // Frame n of the plan holds its keys; Escape in the first opens the pause.
    void Plan(Keys frames) { keys.emplace(frames); }
    void OpenPause(Keys after = {}) {
        Keys frames{{kEscape}};
        frames.insert(frames.end(), after.begin(), after.end());
        frames.resize(frames.size() + 2);
        Plan(frames);
        room.Frames(1);
        ASSERT_EQ(p.Count("oPause"), 1);
        pause = static_cast<int32_t>(p.First("oPause"));
    }
    // The pause's steps 1 to 14: down at 3 and 5 to the options item, confirm
    // at 6, the page's lock until 11, down at 12 and 14 to the effects' bar.
    static Keys ToEffectsBar() {
        Keys steps{{}, {}, {kDown}, {}, {kDown}, {kConfirm}};
        steps.resize(11);
        steps.insert(steps.end(), {{kDown}, {}, {kDown}});
        return steps;
    }
    double SoundGain(const char* sound) { return Call("audio_sound_get_gain", {double(GameRoom::SoundIndex(sound))}); }
    bool Playing(const char* sound) { return Call("audio_is_playing", {double(GameRoom::SoundIndex(sound))}) > 0.5; }
    bool Exists(const char* object) { return Call("instance_exists", {double(GameRoom::ObjectIndex(object))}) > 0.5; }
    bool Paused() { return p.Count("oPause") > 0.5; }
    int LiveSprites() {
        int n = 0;
        for (int i = 0; i < Sprite_Count(); ++i) n += Sprite_Exists(i) ? 1 : 0;
        return n;
    }
    // A surface's pixels, through a PNG in the save area.
    Png Pixels(double surface, const char* name) {
        int fn = -1;
        EXPECT_TRUE(Function_Find("surface_save", &fn));
        RValue args[] = {qbl::RealValue(surface), qbl::TextValue(name)};
        RValue* pointers[] = {&args[0], &args[1]};
        RValue result{};
        CInstance* self = room.Instance(p.controller);
        Function_CallByIndex(self, self, &result, 2, fn, pointers);
        for (RValue& a : args) RValue_Free(&a);
        RValue_Free(&result);
        return ReadPng(saves.Path(name));
    }

    struct Drawn {
        const char* sprite = nullptr;
        double frame = 0, x = 0, y = 0;
    };
    struct Box {
        int left, top, w, h;
    };
    // The box of the GUI shows, colour for colour, what `under` and then
    // `shown` drawn alone over black give: the frame the page names, at its place.
    void ExpectShown(const Png& gui, const Drawn& under, const Drawn& shown, const Box& box) {
        SCOPED_TRACE(::testing::Message() << shown.sprite << " frame " << shown.frame << " at " << shown.x << "," << shown.y);
        const double reference = Call("surface_create", {640, 360});
        ASSERT_EQ(Call("surface_set_target", {reference}), 1);
        room.Run(p.controller, qbl_Script_draw_use_alpha, {1});
        Call("draw_clear_alpha", {kBlack, 1});
        for (const Drawn* d : {&under, &shown}) {
            if (d->sprite) Call("draw_sprite", {double(GameRoom::SpriteIndex(d->sprite)), d->frame, d->x, d->y});
        }
        room.Run(p.controller, qbl_Script_draw_use_alpha, {0});
        Call("surface_reset_target", {});
        const Png want = Pixels(reference, "reference.png");
        Call("surface_free", {reference});
        int differ = 0, lit = 0;
        for (int y = box.top; y < box.top + box.h; ++y) {
            for (int x = box.left; x < box.left + box.w; ++x) {
                differ += (gui.At(x, y) & 0xFFFFFF) != (want.At(x, y) & 0xFFFFFF);
                lit += (want.At(x, y) & 0xFFFFFF) != 0;
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, 0) << "the frame shows something to compare";
    }

    game_test::SaveArea saves;
    PlayRoom p;
    GameRoom& room = p.room;
    std::optional<KeyPlayback> keys;
    int32_t pause = -1;
    int beforeRoom = 0;  // surfaces before the room starts, which makes the application surface; the GUI surface comes after
};

TEST_F(Pause, EscapeFreezesTheRoomMutesTheEffectsAndKeepsThePicture) {
    Begin();
    const double player = room.Global("plyrObject");
    ASSERT_GT(player, 0);
    ASSERT_NEAR(SoundGain("soBlock_Hum"), 0.3 * 0.5, 1e-6) << "an effect of AG_SFX";
    ASSERT_NEAR(SoundGain("soMenu_Hover"), 0.3 * 0.5, 1e-6) << "a menu sound of the default group";
    PaintRoom();
    EXPECT_EQ(Call("surface_get_width", {room.Get(p.controller, "application_surface")}), 642);
    EXPECT_EQ(Call("surface_get_height", {room.Get(p.controller, "application_surface")}), 362);
    OpenPause();
    EXPECT_EQ(room.Global("pause"), 1);
    EXPECT_EQ(Call("instance_number", {qbl::all}), 2) << "the pause and the renderer";
    EXPECT_TRUE(Exists("oPause"));
    EXPECT_TRUE(Exists("oRenderer"));
    for (const char* frozen : {"oController", "oPlayer", "oCamera", "oWall", "oMusic", "oSFXEditor"}) {
        EXPECT_FALSE(Exists(frozen)) << frozen;
    }
    EXPECT_EQ(SoundGain("soBlock_Hum"), 0);
    EXPECT_NEAR(SoundGain("soMenu_Hover"), 0.15, 1e-6) << "the menu's own sounds keep their gain";
    EXPECT_TRUE(Playing("soMenu_Pop_Up"));
    EXPECT_EQ(room.Get(pause, "noInputTicks"), 5);

    // The picture: 640 x 360, 8-bit RGBA, the room's top-left as it was drawn, over opaque black.
    ASSERT_TRUE(saves.Exists("pauseBuffer.png"));
    const Png png = ReadPng(saves.Path("pauseBuffer.png"));
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 360);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, 6);
    ASSERT_EQ(png.pixels.size(), size_t(640 * 360));
    EXPECT_EQ(png.At(20, 20), 0xFFFF0000u);
    EXPECT_EQ(png.At(29, 29), 0xFFFF0000u);
    EXPECT_EQ(png.At(30, 30), 0xFF000000u);
    EXPECT_EQ(png.At(639, 100), 0xFF000000u) << "the columns past 640 fall outside";
    EXPECT_EQ(png.At(100, 359), 0xFF000000u) << "the rows past 360 fall outside";

    // The room stands still while paused.
    const double x = room.Get(static_cast<int32_t>(player), "x");
    room.Frames(2);
    EXPECT_EQ(room.Get(static_cast<int32_t>(player), "x"), x);
    EXPECT_TRUE(Paused());
}

// Resuming: the room active again where it stood, the controlled unit's
// action inputs barred for 5 steps, the effects' gains from the settings.
TEST_F(Pause, ResumeReactivatesTheRoomAndCoolsTheControlledUnit) {
    Begin();
    const int32_t player = static_cast<int32_t>(room.Global("plyrObject"));
    ASSERT_EQ(room.Global("inControl"), player);
    room.Set(player, "switchCool", 0);
    Keys after(5);
    after.push_back({kEscape});
    OpenPause(after);
    room.Frames(5);
    ASSERT_TRUE(Paused());
    room.Frames(1);
    EXPECT_FALSE(Paused());
    EXPECT_EQ(room.Global("pause"), 0);
    EXPECT_EQ(room.Get(player, "switchCool"), 5);
    EXPECT_FALSE(Playing("soMenu_Resume")) << "the pause input resumes silently";
    for (const char* back : {"oController", "oPlayer", "oCamera", "oWall"}) EXPECT_TRUE(Exists(back)) << back;
    EXPECT_NEAR(SoundGain("soBlock_Hum"), 0.15, 1e-6);
    room.Frames(1);
    EXPECT_EQ(room.Get(player, "switchCool"), 4) << "the player counts its cooldown down again";
}

// The lock set at opening: confirm and back act from the pause's fifth step
// (the step that counts the lock down to 0 tests it at once), the pause input
// from its sixth (its test comes before the count-down).
struct LockCase {
    uint8_t key;
    int step;
    bool resumes;
    bool resumeSound;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << "key " << int(c.key) << " at step " << c.step; }

class PauseLock : public Pause, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PauseLock, AKeyPressedOnAStepOfThePause) {
    const LockCase c = GetParam();
    Begin();
    Keys after(size_t(c.step) - 1);
    after.push_back({c.key});
    OpenPause(after);
    room.Frames(c.step);
    EXPECT_EQ(Paused(), !c.resumes);
    EXPECT_EQ(room.Global("pause"), c.resumes ? 0 : 1);
    EXPECT_EQ(Playing("soMenu_Resume"), c.resumeSound);
}

INSTANTIATE_TEST_SUITE_P(Steps, PauseLock,
                         ::testing::Values(LockCase{kConfirm, 4, false, false}, LockCase{kConfirm, 5, true, true},
                                           LockCase{kBack, 4, false, false}, LockCase{kBack, 5, true, true},
                                           LockCase{kEscape, 5, false, false}, LockCase{kEscape, 6, true, false}),
                         [](const ::testing::TestParamInfo<LockCase>& info) {
                             const LockCase& c = info.param;
                             const char* key = c.key == kConfirm ? "Confirm" : c.key == kBack ? "Back" : "Escape";
                             return std::string(key) + "AtStep" + std::to_string(c.step);
                         });

// Escape held from the opening press: the pause stays open; released and
// pressed again it resumes.
TEST_F(Pause, EscapeHeldKeepsThePauseOpenUntilPressedAgain) {
    Begin();
    Keys after(7, {kEscape});
    after.push_back({});
    after.push_back({kEscape});
    OpenPause(after);
    room.Frames(8);
    EXPECT_TRUE(Paused()) << "held, never pressed again";
    room.Frames(1);
    EXPECT_FALSE(Paused());
}

// The options page: the sound-effect volume written at once, applied to every
// sound and AG_SFX kept silent; the input device at its limit writes nothing
// but still sounds.
TEST_F(Pause, OptionsWriteAndApplyTheVolumeAndKeepTheEffectsMuted) {
    Begin();
    room.SetGlobal("inputMethod", 0);
    // Step 15: right on the effects' bar.
    Keys after = ToEffectsBar();
    after.push_back({kRight});
    OpenPause(after);
    room.Frames(6);
    ASSERT_EQ(room.Get(pause, "guiPage"), 2) << "options";
    EXPECT_EQ(room.Get(pause, "guiItem"), 0);
    room.Frames(9);
    ASSERT_EQ(room.Get(pause, "guiItem"), 2);
    EXPECT_NEAR(room.Global("SFXgain"), 0.6, 1e-9);
    const auto ini = saves.Sections("settings.ini");
    ASSERT_TRUE(ini.count("Audio"));
    EXPECT_EQ(ini.at("Audio").at("SFXgain"), "0.600000");
    EXPECT_EQ(ini.at("Audio").count("MUSgain"), 0u) << "only the key that changed";
    EXPECT_NEAR(SoundGain("soMenu_Hover"), 0.3 * 0.6, 1e-6);
    EXPECT_EQ(SoundGain("soBlock_Hum"), 0) << "silent until resume";
    EXPECT_TRUE(Playing("soMenu_Options_SFX"));

    // Up to the input device at 0 and left: nothing written, the keyboard sound.
    std::filesystem::remove(saves.Path("settings.ini"));
    keys.reset();
    Plan({{38}, {}, {38}, {kLeft}, {}});
    room.Frames(4);
    EXPECT_EQ(room.Get(pause, "guiItem"), 0);
    EXPECT_EQ(room.Global("inputMethod"), 0);
    EXPECT_FALSE(saves.Exists("settings.ini"));
    EXPECT_TRUE(Playing("soMenu_Options_Keyboard"));
}

// Confirming a new game makes the menu fade that will run scNewGame, and bars
// confirm and back for 180 steps.
TEST_F(Pause, ConfirmingANewGameMakesTheFadeWithTheNewGameScript) {
    Begin();
    // Step 5: down to new game; 6: confirm; 11: down to yes; 12: confirm.
    Keys after(4);
    after.push_back({kDown});
    after.push_back({kConfirm});
    after.resize(10);
    after.push_back({kDown});
    after.push_back({kConfirm});
    OpenPause(after);
    room.Frames(6);
    ASSERT_EQ(room.Get(pause, "guiPage"), 1) << "new game";
    room.Frames(6);
    ASSERT_EQ(p.Count("oFadeMenu"), 1);
    const int32_t fade = static_cast<int32_t>(p.First("oFadeMenu"));
    const int script = Script_Find("scNewGame");
    ASSERT_GE(script, 0);
    EXPECT_EQ(room.Get(fade, "alpha"), 0);
    EXPECT_EQ(room.Get(fade, "alphaDir"), 1);
    EXPECT_EQ(room.Get(fade, "fadeScript"), script);
    EXPECT_EQ(room.Get(pause, "noInputTicks"), 180);
    EXPECT_TRUE(Paused()) << "the pause runs on under the fade";
}

// Quitting goes to the main menu and writes no save, though the progress
// globals changed since the last one. The frozen room ends as any room does:
// its surfaces go with it (the picture's, and those its controller frees),
// and the application and GUI surfaces stay.
TEST_F(Pause, QuitGoesToTheMainMenuWithoutSaving) {
    Begin();
    ASSERT_GT(GR_Surface_Count(), beforeRoom + 2) << "the room made surfaces of its own";
    ASSERT_TRUE(saves.Exists("save.sav"));
    const std::string saved = saves.Text("save.sav");
    room.SetGlobal("hasRedKey", 1);
    room.SetGlobal("bunnyCount", 5);
    // Steps 1, 3, 5: down to quit; 6: confirm; 7: down to yes; 11: confirm.
    Keys after{{kDown}, {}, {kDown}, {}, {kDown}, {kConfirm}, {kDown}};
    after.resize(10);
    after.push_back({kConfirm});
    OpenPause(after);
    room.Frames(6);
    ASSERT_EQ(room.Get(pause, "guiPage"), 3) << "quit";
    room.Frames(4);
    EXPECT_EQ(room.Get(pause, "guiItem"), 1);
    EXPECT_EQ(Room_Name(Room_CurrentIndex()), std::string("rmTest"));
    room.Frames(1);
    EXPECT_EQ(Room_Name(Room_CurrentIndex()), std::string("rmMainMenu"));
    EXPECT_EQ(GR_Surface_Count(), beforeRoom + 2) << "the room's surfaces end with it";
    EXPECT_TRUE(GR_Surface_Exists(static_cast<int>(room.Global("surfGUI"))));
    EXPECT_EQ(saves.Text("save.sav"), saved);
}

// Every pause makes its picture's surface and, on its first draw, a sprite
// from the file: resuming frees the surface and the sprite goes after its
// one draw, so pausing again and again leaves nothing behind.
TEST_F(Pause, ManyPausesLeaveNoSurfacesOrSpritesBehind) {
    Begin();
    const int surfaces = GR_Surface_Count(), sprites = LiveSprites();
    constexpr int kCycles = 12;
    // Each cycle: Escape opens, Escape at the pause's sixth step resumes, a
    // step without it lets the controller see the next press.
    Keys plan;
    for (int n = 0; n < kCycles; ++n) plan.insert(plan.end(), {{kEscape}, {}, {}, {}, {}, {}, {kEscape}, {}});
    Plan(plan);
    for (int n = 0; n < kCycles; ++n) {
        SCOPED_TRACE(n);
        room.Frames(1);
        ASSERT_TRUE(Paused());
        const int32_t open = static_cast<int32_t>(p.First("oPause"));
        EXPECT_EQ(room.Get(open, "redrawTicks"), -1) << "the picture was rebuilt from its file";
        EXPECT_EQ(GR_Surface_Count(), surfaces + 1);
        EXPECT_EQ(LiveSprites(), sprites);
        room.Frames(7);
        ASSERT_FALSE(Paused());
        EXPECT_EQ(GR_Surface_Count(), surfaces);
        EXPECT_EQ(LiveSprites(), sprites);
    }
}

// With no readable "pauseBuffer.png" (its name taken by a folder) the pause
// opens all the same and the rebuild draws nothing.
TEST_F(Pause, WithoutItsFileThePauseOpensAndTheRebuildDrawsNothing) {
    Begin();
    std::filesystem::create_directories(saves.Path("pauseBuffer.png"));
    const int sprites = LiveSprites();
    ErrorReport_SetLastError("");
    OpenPause();
    EXPECT_EQ(room.Get(pause, "redrawTicks"), -1);
    EXPECT_EQ(LiveSprites(), sprites);
    const RefCountedString* e = ErrorReport_LastError();
    const std::string error = e && e->m_thing ? e->m_thing : "";
    EXPECT_EQ(error.find("non-existing sprite"), std::string::npos) << error;
    EXPECT_EQ(g_Run.running, 1);
}

// The first draw rebuilds the picture from its file and draws it twice at
// half strength over black (three quarters of the room's red); later draws
// once (one half). The GUI surface is opaque everywhere.
TEST_F(Pause, TheFrozenPictureIsDrawnTwiceOnTheFirstFrameAndOnceAfter) {
    Begin();
    PaintRoom();
    OpenPause();
    const Png first = Pixels(room.Global("surfGUI"), "gui1.png");
    ASSERT_EQ(first.width, 640);
    EXPECT_NEAR(Channel(first.At(25, 25), 16), 191, 2) << "red: 255 x (1/2 + 1/4)";
    EXPECT_EQ(Channel(first.At(25, 25), 8), 0);
    EXPECT_EQ(Channel(first.At(25, 25), 0), 0);
    for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {0, 359}, {639, 359}, {25, 25}}) {
        EXPECT_EQ(Channel(first.At(x, y), 24), 255) << x << "," << y;
    }
    EXPECT_EQ(first.At(5, 5), 0xFF000000u);
    room.Frames(1);
    const Png later = Pixels(room.Global("surfGUI"), "gui2.png");
    EXPECT_NEAR(Channel(later.At(25, 25), 16), 128, 2) << "red: 255 x 1/2";
    EXPECT_EQ(Channel(later.At(25, 25), 24), 255);
}

// A lost picture surface is noticed at the next draw and rebuilt from
// "pauseBuffer.png" at the fifteenth draw, counting that one; until then the
// screen shows black where the picture was.
TEST_F(Pause, ALostPictureComesBackFromItsFileAtTheFifteenthDraw) {
    Begin();
    PaintRoom();
    OpenPause();
    const int sprites = LiveSprites();
    Call("surface_free", {room.Get(pause, "surfPause")});
    room.Frames(1);
    EXPECT_EQ(room.Get(pause, "redrawTicks"), 14);
    room.Frames(13);
    EXPECT_EQ(Channel(Pixels(room.Global("surfGUI"), "gui14.png").At(25, 25), 16), 0) << "no picture yet";
    room.Frames(1);
    EXPECT_EQ(room.Get(pause, "redrawTicks"), -1);
    const Png back = Pixels(room.Global("surfGUI"), "gui15.png");
    EXPECT_NEAR(Channel(back.At(25, 25), 16), 128, 2) << "the room's red at half strength";
    EXPECT_EQ(Channel(back.At(5, 5), 16), 0);
    EXPECT_EQ(LiveSprites(), sprites);
}

// The main page's counters: the bunnies as the bunny, 3, a slash and 8; the
// secrets as 0, 7, a slash and 26; the first slot holds the red artefact,
// not the red key.
TEST_F(Pause, TheMainPageShowsTheBunniesTheSecretsAndTheArtefact) {
    Begin();
    PaintRoom();
    room.SetGlobal("bunnyCount", 3);
    room.SetGlobal("secretCount", 7);
    room.SetGlobal("hasRedKey", 1);
    room.SetGlobal("hasSkull", 1);
    OpenPause();
    const Png gui = Pixels(room.Global("surfGUI"), "gui.png");
    const Drawn counters[] = {
        {"sGUIBunnyCounter", 11, 568, 310}, {"sGUIBunnyCounter", 3, 587, 310}, {"sGUIBunnyCounter", 10, 602, 310},
        {"sGUIBunnyCounter", 8, 617, 310},  {"sGUIBunnyCounter", 0, 557, 333}, {"sGUIBunnyCounter", 7, 572, 333},
        {"sGUIBunnyCounter", 10, 587, 333}, {"sGUIBunnyCounter", 2, 602, 333}, {"sGUIBunnyCounter", 6, 617, 333},
    };
    for (const Drawn& d : counters) ExpectShown(gui, {}, d, {int(d.x), int(d.y), 15, 19});
    // The columns short of the next slot's frame (x 24 on), which shows through where the artefact is clear.
    ExpectShown(gui, {"sKeyPlaceHolder", 0, 16, 341}, {"sRedArtefact", 0, 16, 341}, {0, 325, 24, 32});
}

// The options page: the sound-effect bar at volume 0.7 under the cursor
// shows frame 18 (7 + 11), the music bar at 1 not under it frame 10.
TEST_F(Pause, TheOptionsPageShowsTheVolumeBars) {
    Begin();
    PaintRoom();
    room.SetGlobal("SFXgain", 0.7);
    room.SetGlobal("MUSgain", 1);
    OpenPause(ToEffectsBar());
    room.Frames(14);
    ASSERT_EQ(room.Get(pause, "guiPage"), 2);
    ASSERT_EQ(room.Get(pause, "guiItem"), 2);
    const Png gui = Pixels(room.Global("surfGUI"), "gui.png");
    // Rows from the page's slide and raise as they stand at this draw.
    const double base = 180 + room.Get(pause, "yOffset") - room.Get(pause, "optionOffset");
    const int top = static_cast<int>(base);
    ExpectShown(gui, {}, {"sSlider", 18, 328, base + 88}, {274, top + 84, 109, 10});
    ExpectShown(gui, {}, {"sSlider", 10, 328, base + 121}, {274, top + 117, 109, 10});
}

}  // namespace
