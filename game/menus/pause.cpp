// The pause menu: Escape or Start freezes the room (everything but the pause
// and the renderer deactivated, the looping effects muted, the last picture
// kept), a four-page menu runs until the player resumes, starts a new game or
// quits to the main menu.
#include "game/menus/menu_controls.h"
#include "game/qbl.h"
#include "game/scenery/menu_fade.h"

using namespace qbl;

namespace {

constexpr double vk_escape = 27, gp_start = 32778;
constexpr double kEffectsGroup = 1;  // AG_SFX: the hums and loops
constexpr double kGuiWidth = 640, kGuiHeight = 360;
// Steps confirm and back stay barred after opening or a page change, and
// after a new game is chosen (longer than the fade that starts it).
constexpr double kPageLock = 5, kNewGameLock = 180;
constexpr double kOptionsRaise = 48;

using menu::Back;
using menu::Confirm;
using menu::Play;

void ToPage(const Scope& q, const CompiledVariableRef& page, double item) { menu::ToPage(q, q[page], item); }
void MoveCursor(const Scope& q, double last) { menu::UpDown(q, 0, last); }

void MainPage(const Scope& q) {
    MoveCursor(q, 3);
    if (Confirm(q)) {
        const double item = q[v::guiItem];
        if (eq(item, 0)) {
            Play(q, soMenu_Resume);
            q.run(qbl_Script_scPauseUnpause);
        } else if (eq(item, 1)) {
            ToPage(q, v::NEWGAME, 0);
            Play(q, soMenu_NewGame);
        } else if (eq(item, 2)) {
            ToPage(q, v::OPTIONS, 0);
            Play(q, soMenu_Options);
        } else if (eq(item, 3)) {
            ToPage(q, v::QUIT, 0);
            Play(q, soMenu_Select);
        }
    }
    if (Back(q)) {
        Play(q, soMenu_Resume);
        q.run(qbl_Script_scPauseUnpause);
    }
}

void NewGamePage(const Scope& q) {
    MoveCursor(q, 1);
    if (Confirm(q)) {
        if (eq(q[v::guiItem], 1)) {
            Play(q, soMenu_NewGame);
            q[v::noInputTicks] = kNewGameLock;
            menu_fade::Close(q, index(scNewGame));
        } else if (eq(q[v::guiItem], 0)) {
            Play(q, soMenu_Cancel);
            ToPage(q, v::MAIN, 1);
        }
    }
    if (Back(q)) {
        Play(q, soMenu_Cancel);
        ToPage(q, v::MAIN, 1);
    }
}

using menu::StepOption;

void ChangeOption(const Scope& q, double step) {
    q.callv(f::ini_open, "settings.ini");
    const double item = q[v::guiItem];
    if (eq(item, 0)) {
        StepOption(q, v::inputMethod, step, 2, "Input", "inputMethod");
        Play(q, truth(global(v::inputMethod)) ? soMenu_Options_Gamepad : soMenu_Options_Keyboard);
    } else if (eq(item, 1)) {
        if (StepOption(q, v::displayFullscreen, step, 1, "Display", "displayFullscreen")) {
            q.run(qbl_Script_set_display);
            q[v::redrawTicks] = 15;
        }
        Play(q, truth(global(v::displayFullscreen)) ? soMenu_Options_Fullscreen : soMenu_Options_Windowed);
    } else if (eq(item, 2) || eq(item, 3)) {
        const bool effects = eq(item, 2);
        if (StepOption(q, effects ? v::SFXgain : v::MUSgain, step * 0.1, 1, "Audio", effects ? "SFXgain" : "MUSgain")) {
            q.run(qbl_Script_scLoadAudioSettings);
            // The new gains reach AG_SFX too: keep it silent while paused.
            q.call(f::audio_group_set_gain, kEffectsGroup, 0, 0);
        }
        Play(q, effects ? soMenu_Options_SFX : soMenu_Options_Music);
    }
    q.call(f::ini_close);
}

void OptionsPage(const Scope& q) {
    const double step = menu::OptionsInput(q);
    if (ne(step, 0)) ChangeOption(q, step);
    if ((eq(q[v::guiItem], 4) && Confirm(q)) || Back(q)) {
        ToPage(q, v::MAIN, 2);
        Play(q, soMenu_Cancel);
    }
}

void QuitPage(const Scope& q) {
    MoveCursor(q, 1);
    if (Confirm(q)) {
        Play(q, soMenu_Select);
        if (eq(q[v::guiItem], 1)) {
            // Nothing is saved: the menu offers what was saved last.
            q.call(f::audio_stop_all);
            Play(q, soMenu_Select);
            // The room's instances wake for its end, whose events free what the
            // room made (the controller's checkpoint buffer, surfaces and
            // emitters); once the room change is asked none of theirs steps or draws.
            q.call(f::instance_activate_all);
            q.call(f::room_goto, index(rmMainMenu));
        } else if (eq(q[v::guiItem], 0)) {
            Play(q, soMenu_Cancel);
            ToPage(q, v::MAIN, 3);
        }
    }
    if (Back(q)) {
        Play(q, soMenu_Cancel);
        ToPage(q, v::MAIN, 3);
    }
}

}  // namespace

QBL_SCRIPT(scPauseCheck) {
    if (gt(q[v::cButStart], 0.5)) {
        q[v::cButStartT] += 1;
    } else {
        q[v::cButStartT] = 0;
    }
    q[v::cButStart] = q.call(f::max, q.call(f::keyboard_check, vk_escape), q.call(f::gamepad_button_check, 0, gp_start));
    Return(result, b2r(ge(q[v::cButStart], 1) && eq(q[v::cButStartT], 0)));
}

QBL_SCRIPT(scPauseSetup) {
    q[v::cButStart] = 0;
    q[v::cButStartT] = 0;
    q.run(qbl_Script_scSetupClearInput);
    global(v::pause) = 1;
    q[v::guiWidth] = kGuiWidth;
    q[v::guiHeight] = kGuiHeight;
    q[v::guiItem] = 0;
    q[v::logoOffset] = 64;
    q[v::yOffset] = 64;
    q[v::optionOffset] = 0;
    q[v::redrawTicks] = 0;
    q[v::keyAnimIndex] = 0;
    q[v::keyAnimSpeed] = 0.25;
    q[v::surfPause] = q.call(f::surface_create, q[v::guiWidth], q[v::guiHeight]);
    q[v::MAIN] = 0;
    q[v::NEWGAME] = 1;
    q[v::OPTIONS] = 2;
    q[v::QUIT] = 3;
    q[v::guiPage] = q[v::MAIN];
    q.call(f::audio_group_set_gain, kEffectsGroup, 0, 0);
    // The room as the previous frame drew it: the application surface is
    // `display` pixels larger, and its overhang falls outside.
    q.call(f::surface_set_target, q[v::surfPause]);
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_clear_alpha, 0, 1);
    const double display = global(v::display);
    q.call(f::draw_surface_stretched, q[v::application_surface], 0, 0, q[v::guiWidth] + display,
           q[v::guiHeight] + display);
    q.run(qbl_Script_draw_use_alpha, 0);
    q.call(f::surface_reset_target);
    q.callv(f::surface_save, q[v::surfPause](), "pauseBuffer.png");
    q.call(f::instance_deactivate_all, 1);
    q.call(f::instance_activate_object, index(oRenderer));
    Play(q, soMenu_Pop_Up);
}

QBL_SCRIPT(scPauseStep) {
    menu::StepStart(q, kOptionsRaise);
    menu::RunPage(q, MainPage, NewGamePage, OptionsPage, QuitPage);
}

QBL_SCRIPT(scPauseUnpause) {
    global(v::pause) = 0;
    q.call(f::instance_activate_all);
    const double unit = global(v::inControl);
    if (truth(q.call(f::instance_exists, unit))) of(unit, v::switchCool) = 5;
    q.call(f::audio_group_set_gain, kEffectsGroup, 1, 0);
    q.run(qbl_Script_scLoadAudioSettings);
    // The frozen picture goes with the pause, so that pausing again and
    // again leaves no surfaces behind.
    q.call(f::surface_free, q[v::surfPause]);
    q.call(f::instance_destroy);
}

QBL_EVENT(oPause, Create_0) {
    q.run(qbl_Script_scPauseSetup);
    q[v::noInputTicks] = kPageLock;
}

QBL_EVENT(oPause, Step_0) {
    if (truth(q.run(qbl_Script_scPauseCheck)) && eq(q[v::noInputTicks], 0)) q.run(qbl_Script_scPauseUnpause);
    q.run(qbl_Script_scPauseStep);
}

QBL_EVENT(oPause, Other_5) { q.call(f::surface_free, q[v::surfPause]); }

QBL_EVENT(oPause, Draw_0) { q.run(qbl_Script_scPauseDraw); }
