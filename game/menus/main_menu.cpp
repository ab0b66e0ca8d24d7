// The main menu: four pages (main, new-game confirmation, options, quit
// confirmation) moved through with the menu input. Confirm and back wait out
// the noInputTicks lock after the room starts and after each page change;
// the cursor never waits. Leaving starts a closing menu fade that runs the
// chosen script once the screen is covered.
#include <cmath>

#include "game/menus/saved_state.h"
#include "game/qbl.h"
#include "game/scenery/menu_fade.h"

using namespace qbl;

namespace {

constexpr double kPageLock = 5;
constexpr double kPageSlide = 32;
constexpr double kOptionsShift = 48;

void Play(const Scope& q, const CompiledAssetRef& sound) { q.call(f::audio_play_sound, index(sound), 5, 0); }

// Set this step and not held the step before.
bool Pressed(const Scope& q, const CompiledVariableRef& flag, const CompiledVariableRef& held) {
    return truth(q[flag]) && eq(q[held], 0);
}
bool Confirm(const Scope& q) { return Pressed(q, v::cBut1, v::cBut1T) && eq(q[v::noInputTicks], 0); }
bool Back(const Scope& q) { return Pressed(q, v::cBut2, v::cBut2T) && eq(q[v::noInputTicks], 0); }

void ToPage(const Scope& q, double page, double item) {
    q[v::guiPage] = page;
    q[v::guiItem] = item;
    q[v::noInputTicks] = kPageLock;
    q[v::yOffset] = kPageSlide;
}

// NO, BACK and back: to the main page with the cursor on the page left.
void BackToMain(const Scope& q, double item) {
    Play(q, soMenu_Cancel);
    ToPage(q, q[v::MAIN], item);
}

// Up and down each move the cursor with their sound; the clamp undoes a move past either end.
void UpDown(const Scope& q, double first, double last) {
    if (Pressed(q, v::cUp, v::cUpT)) {
        q[v::guiItem] -= 1;
        Play(q, soMenu_Hover);
    }
    if (Pressed(q, v::cDown, v::cDownT)) {
        q[v::guiItem] += 1;
        Play(q, soMenu_Hover);
    }
    q[v::guiItem] = q.call(f::clamp, q[v::guiItem], first, last);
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

// One option moved and clamped; written (and applied, when it has a script
// that applies it) only when it changed.
void ChangeOption(const Scope& q, const CompiledVariableRef& option, double by, double last, const char* section,
                  const char* key, CompiledScriptFn apply) {
    const double old = global(option);
    global(option) += by;
    global(option) = q.call(f::clamp, global(option), 0, last);
    if (ne(global(option), old)) {
        q.callv(f::ini_write_real, section, key, global(option));
        if (apply) q.run(apply);
    }
}

void OptionsPage(const Scope& q) {
    if (Pressed(q, v::cUp, v::cUpT) || Pressed(q, v::cDown, v::cDownT)) {
        q[v::guiItem] += q[v::cDeltaY];
        Play(q, soMenu_Hover);
    }
    double dx = 0;
    if (Pressed(q, v::cLeft, v::cLeftT) || Pressed(q, v::cRight, v::cRightT)) dx = q[v::cDeltaX];
    q[v::guiItem] = q.call(f::clamp, q[v::guiItem], 0, 4);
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

// Less a quarter of itself each step while above half a pixel.
void Decay(const Scope& q, const CompiledVariableRef& offset) {
    if (gt(q[offset], 0.5)) q[offset] = q[offset] - q[offset] / 4;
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
    q[v::bunnyCount] = saved::Read(q, "Player", "bunnyCount", 0);
    q[v::secretCount] = saved::Read(q, "Player", "secretCount", 0);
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
    q.run(qbl_Script_scGetMenuInput);
    if (gt(q[v::noInputTicks], 0.5)) q[v::noInputTicks] -= 1;
    Decay(q, v::yOffset);
    Decay(q, v::logoOffset);
    Decay(q, v::optionOffset);
    // Together with the decay this rests near 27.43 on the options page, not at 48.
    const double target = eq(q[v::guiPage], q[v::OPTIONS]) ? kOptionsShift : 0;
    q[v::optionOffset] =
        q.run(qbl_Script_scrApproach, q[v::optionOffset], target, Abs(target - q[v::optionOffset]) * 0.25);
    q[v::w] += 0.01;
    q[v::titleOffset] = std::sin(q[v::w]) * 5;
    q[v::bgx] += 0.5;
    q[v::bgy] += 0.2;
    const double page = q[v::guiPage];
    if (eq(page, q[v::MAIN])) {
        MainPage(q);
    } else if (eq(page, q[v::NEWGAME])) {
        NewGamePage(q);
    } else if (eq(page, q[v::OPTIONS])) {
        OptionsPage(q);
    } else if (eq(page, q[v::QUIT])) {
        QuitPage(q);
    }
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
