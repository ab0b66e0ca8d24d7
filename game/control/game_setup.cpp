// The game's set-up: oGameSetup, alone in the first room, makes the run-wide
// globals once, starts loading the sound effects' audio group and moves on
// to the next room on the first step that finds the group loaded.
#include <initializer_list>

#include "game/qbl.h"

using namespace qbl;

namespace {

const CompiledVariableRef* const kTracks[] = {&v::trackGrass, &v::trackShrine, &v::trackPiano, &v::trackMain,
                                              &v::trackLibrary, &v::trackWell1, &v::trackWell2, &v::trackWell3};
const CompiledVariableRef* const kTrackGains[] = {&v::trackPianoGAIN,   &v::trackMainGAIN,  &v::trackShrineGAIN,
                                                  &v::trackGrassGAIN,   &v::trackLibraryGAIN, &v::trackWell1GAIN,
                                                  &v::trackWell2GAIN,   &v::trackWell3GAIN};

// The audio group holding the sound effects' samples.
constexpr double kEffectsGroup = 1;

}  // namespace

QBL_SCRIPT(scGameSetup) {
    SetGlobalText(v::versionNumber, "1.12");
    SetGlobalText(v::saveName, "save.sav");
    SetGlobalText(v::bufferName, "checkpoint");
    global(v::monitorW) = q.call(f::display_get_width);
    global(v::monitorH) = q.call(f::display_get_height);
    global(v::displayXOffset) = 0;
    global(v::displayYOffset) = 0;
    global(v::displayWidth) = 640;
    global(v::displayHeight) = 360;
    global(v::displayFullscreen) = 0;
    global(v::surfGUI) = q.call(f::surface_create, 640, 360);
    global(v::cameraObject) = noone;
    // The renderer exists before the settings are applied.
    q.call(f::instance_create, 0, 0, index(oRenderer));
    q.run(qbl_Script_scLoadSettings, 1);
    global(v::inControl) = noone;
    global(v::plyrObject) = global(v::inControl);
    global(v::didDoor) = 0;
    global(v::spawnX) = 1024;
    global(v::spawnY) = 3808;
    for (const CompiledVariableRef* has : {&v::hasWand, &v::hasRedKey, &v::hasBlueKey, &v::hasGreenKey, &v::hasSkull,
                                           &v::hasBook, &v::hasWateringCan, &v::bunnyCount, &v::secretCount, &v::didIntro}) {
        global(*has) = 0;
    }
    for (const CompiledVariableRef* t : kTracks) global(*t) = -1;
    for (const CompiledVariableRef* g : kTrackGains) global(*g) = 0;
    // Read by the nodes' and the debug drawing; nothing else starts them.
    global(v::showNodes) = 0;
    global(v::debugMode) = 0;
    q.call(f::audio_group_load, kEffectsGroup);
    global(v::font) = q.call(f::font_add_sprite, index(sFont), 32, 1, 1);
    q.call(f::draw_set_font, global(v::font));
}

QBL_EVENT(oGameSetup, Create_0) { q.run(qbl_Script_scGameSetup); }

// The loader thread only reports; the step polls until the group is loaded.
QBL_EVENT(oGameSetup, Step_0) {
    if (truth(q.call(f::audio_group_is_loaded, kEffectsGroup))) q.call(f::room_goto_next);
}

// Waits without returning to the runner until ms milliseconds have passed.
QBL_SCRIPT(sleep) {
    const double until = q.call(f::get_timer) + Arg(argc, argv, 0) * 1000;
    while (lt(q.call(f::get_timer), until)) {
    }
}
