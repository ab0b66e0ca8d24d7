// The wall eyes: decorations that show one trigger. An eye opens by half a
// frame a step while its trigger is on (frames 0 to 5 over ten steps) and
// snaps shut in the first step it is off. Its colour is only its look.
#include "game/puzzles/trigger_link.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

struct Look {
    const CompiledAssetRef& plain;
    const CompiledAssetRef& grass;
    const CompiledAssetRef& library;
};
const Look kLooks[] = {
    {sWallEyeRed, sWallEyeRedGrass, sWallEyeRedLibrary},
    {sWallEyeBlue, sWallEyeBlueGrass, sWallEyeBlueLibrary},
    {sWallEyeGreen, sWallEyeGreenGrass, sWallEyeGreenLibrary},
    {sWallEyeOrange, sWallEyeOrangeGrass, sWallEyeOrangeLibrary},
};

// The variant of the definition's sprite for the design; other designs
// (LIBRARY2 among them) keep the plain one.
void ChooseSprite(const Scope& q) {
    const double own = q.call(f::object_get_sprite, q[v::object_index]);
    const double design = q[v::myDesign];
    for (const Look& look : kLooks) {
        if (!eq(own, index(look.plain))) continue;
        if (eq(design, 0)) q[v::sprite_index] = index(look.plain);
        if (eq(design, 1)) q[v::sprite_index] = index(look.grass);
        if (eq(design, 2)) q[v::sprite_index] = index(look.library);
    }
}

}  // namespace

QBL_SCRIPT(scWallEyeSetup) {
    q[v::targetTrigger] = q[v::id];
    q[v::active] = 0;
    q[v::image_speed] = 0;
    q[v::image_index] = 0;
    q[v::myDesign] = global(v::roomDesign);
    q[v::init] = 0;
}

QBL_SCRIPT(scWallEyeStep) {
    if (!truth(q[v::init])) {
        ChooseSprite(q);
        q[v::init] = 1;
    }
    q[v::active] = puzzles::LinkActive(q);
    if (truth(q[v::active])) {
        q[v::image_index] += 0.5;
    } else {
        q[v::image_speed] = 0;
        q[v::image_index] = 0;
    }
    if (gt(q[v::image_index], 5)) q[v::image_index] = 5;
}

QBL_EVENT(oWallEyeRed, Create_0) { q.run(qbl_Script_scWallEyeSetup); }
QBL_EVENT(oWallEyeRed, Step_0) { q.run(qbl_Script_scWallEyeStep); }
QBL_EVENT(oWallEyeBlue, Create_0) { q.run(qbl_Script_scWallEyeSetup); }
QBL_EVENT(oWallEyeBlue, Step_0) { q.run(qbl_Script_scWallEyeStep); }
QBL_EVENT(oWallEyeGreen, Create_0) { q.run(qbl_Script_scWallEyeSetup); }
QBL_EVENT(oWallEyeGreen, Step_0) { q.run(qbl_Script_scWallEyeStep); }
QBL_EVENT(oWallEyeOrange, Create_0) { q.run(qbl_Script_scWallEyeSetup); }
QBL_EVENT(oWallEyeOrange, Step_0) { q.run(qbl_Script_scWallEyeStep); }
