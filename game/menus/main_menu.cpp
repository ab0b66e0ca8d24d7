// The main menu: four pages (main, new-game confirmation, options, quit
// confirmation) moved through with the menu input. Confirm and back wait out
// the noInputTicks lock after the room starts and after each page change;
// the cursor never waits. Leaving starts a closing menu fade that runs the
// chosen script once the screen is covered.
#include <cmath>

#include "game/menus/menu_controls.h"
#include "game/menus/saved_state.h"
#include "game/qbl.h"
#include "game/scenery/menu_fade.h"

using namespace qbl;

namespace {

constexpr double kPageLock = 5;  // confirm and back wait this long after the room starts
constexpr double kOptionsShift = 48;

using menu::Back;
using menu::Confirm;
using menu::Play;
using menu::ToPage;
using menu::UpDown;

// NO, BACK and back: to the main page with the cursor on the page left.
void BackToMain(const Scope& q, double item) {
    Play(q, soMenu_Cancel);
    ToPage(q, q[v::MAIN], item);
}

void Leave(const Scope& q, double lock, const CompiledAssetRef& script) {
    q[v::noInputTicks] = lock;
    menu_fade::Close(q, index(script));
}

void FadeOutMusic(const Scope& q) { q.call(f::audio_sound_gain, index(musMainMenu), 0, 1000); }

void MainPage(const Scope& q) {
    UpDown(q, 1 - q[v::saveExists], 3);
    if (!Confirm(q)) return;
    switch (static_cast<int>(std::trunc(q[v::guiItem]))) {
        case 0:
            Play(q, soMenu_Resume);
            FadeOutMusic(q);
            Leave(q, 120, scLoadGameSimple);
            break;
        case 1:
            ToPage(q, q[v::NEWGAME], 0);
            Play(q, soMenu_NewGame);
            break;
        case 2:
            ToPage(q, q[v::OPTIONS], 0);
            Play(q, soMenu_Options);
            break;
        case 3:
            ToPage(q, q[v::QUIT], 0);
            Play(q, soMenu_Select);
            break;
        default:
            break;
    }
}

void NewGamePage(const Scope& q) {
    UpDown(q, 0, 1);
    if (Confirm(q)) {
        if (eq(q[v::guiItem], 1)) {
            Play(q, soMenu_NewGame);
            FadeOutMusic(q);
            Leave(q, 180, scNewGame);
        } else if (eq(q[v::guiItem], 0)) {
            BackToMain(q, 1);
        }
    }
    if (Back(q)) BackToMain(q, 1);
}

// One option stepped; applied (when it has a script that applies it) only when it changed.
void ChangeOption(const Scope& q, const CompiledVariableRef& option, double by, double last, const char* section,
                  const char* key, CompiledScriptFn apply) {
    if (menu::StepOption(q, option, by, last, section, key) && apply) q.run(apply);
}

void OptionsPage(const Scope& q) {
    const double dx = menu::OptionsInput(q);
    if (ne(dx, 0)) {
        q.callv(f::ini_open, "settings.ini");
        switch (static_cast<int>(std::trunc(q[v::guiItem]))) {
            case 0:
                ChangeOption(q, v::inputMethod, dx, 2, "Input", "inputMethod", nullptr);
                Play(q, truth(global(v::inputMethod)) ? soMenu_Options_Gamepad : soMenu_Options_Keyboard);
                break;
            case 1:
                ChangeOption(q, v::displayFullscreen, dx, 1, "Display", "displayFullscreen", qbl_Script_set_display);
                Play(q, truth(global(v::displayFullscreen)) ? soMenu_Options_Fullscreen : soMenu_Options_Windowed);
                break;
            case 2:
                ChangeOption(q, v::SFXgain, dx * 0.1, 1, "Audio", "SFXgain", qbl_Script_scLoadAudioSettings);
                Play(q, soMenu_Options_SFX);
                break;
            case 3:
                ChangeOption(q, v::MUSgain, dx * 0.1, 1, "Audio", "MUSgain", qbl_Script_scLoadAudioSettings);
                Play(q, soMenu_Options_Music);
                break;
            default:
                break;
        }
        // Already closed when a script it called opened a file of its own.
        q.call(f::ini_close);
    }
    if ((eq(q[v::guiItem], 4) && Confirm(q)) || Back(q)) BackToMain(q, 2);
}

void QuitPage(const Scope& q) {
    UpDown(q, 0, 1);
    if (Confirm(q)) {
        Play(q, soMenu_Select);
        if (eq(q[v::guiItem], 1)) {
            // A second voice of the same sound; the fade's stop of every sound ends the music.
            Play(q, soMenu_Select);
            Leave(q, 120, scEndGame);
        } else if (eq(q[v::guiItem], 0)) {
            BackToMain(q, 3);
        }
    }
    if (Back(q)) BackToMain(q, 3);
}

}  // namespace

QBL_SCRIPT(scMainMenuSetup) {
    q[v::cButStart] = 0;
    q[v::cButStartT] = 0;
    q.run(qbl_Script_scSetupClearInput);
    q[v::guiWidth] = 640;
    q[v::guiHeight] = 360;
    q[v::guiItem] = 0;
    q[v::logoOffset] = 64;
    q[v::yOffset] = 64;
    q[v::optionOffset] = 0;
    q[v::w] = 0;
    q[v::titleOffset] = 0;
    q[v::bgx] = 0;
    q[v::bgy] = 0;
    // The saved game's summary: the only keys the menu reads of the save file.
    saved::Open(q, v::saveName);
    q[v::saveExists] = saved::Read(q, "Misc", "saveExists", 0);
    q[v::hasSkull] = saved::Read(q, "Player", "hasSkull", 0);
    q[v::hasWateringCan] = saved::Read(q, "Player", "hasWateringCan", 0);
    q[v::hasBook] = saved::Read(q, "Player", "hasBook", 0);
    q[v::bunnyCount] = saved::ReadCount(q, "Player", "bunnyCount", 0, saved::kBunnyTotal);
    q[v::secretCount] = saved::ReadCount(q, "Player", "secretCount", 0, saved::kSecretTotal);
    saved::Close(q);
    q[v::MAIN] = 0;
    q[v::NEWGAME] = 1;
    q[v::OPTIONS] = 2;
    q[v::QUIT] = 3;
    q[v::guiPage] = q[v::MAIN];
    q.call(f::audio_sound_gain, index(musMainMenu), 0.3 * global(v::MUSgain), 0);
    q.call(f::audio_play_sound, index(musMainMenu), 5, 1);
}

QBL_SCRIPT(scMainMenuStep) {
    menu::StepStart(q, kOptionsShift);
    q[v::w] += 0.01;
    q[v::titleOffset] = std::sin(q[v::w]) * 5;
    q[v::bgx] += 0.5;
    q[v::bgy] += 0.2;
    menu::RunPage(q, MainPage, NewGamePage, OptionsPage, QuitPage);
}

QBL_EVENT(oMainMenu, Create_0) {
    q.run(qbl_Script_scMainMenuSetup);
    q[v::noInputTicks] = kPageLock;
    // The menu room has no renderer placed.
    q.call(f::instance_create, 0, 0, index(oRenderer));
}
QBL_EVENT(oMainMenu, Step_0) { q.run(qbl_Script_scMainMenuStep); }
QBL_EVENT(oMainMenu, Draw_0) { q.run(qbl_Script_scMainMenuDraw); }
QBL_EVENT(oMainMenu, Other_5) { q.call(f::audio_stop_sound, index(musMainMenu)); }
