// The laser maker, which owns one beam and steers it by its trigger link
// (with startActive 1: an unlinked maker shoots all the time), and the laser
// catcher, a trigger that is on in every step in which some beam ends on it.
// The beams cast in the end step, so a catcher sees the previous frame's.
#include <cmath>

#include "game/puzzles/trigger_link.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kGreen = 32768;

// The design's look, chosen once; a design outside 0 to 3 keeps the object's own sprite.
void ChooseSprite(const Scope& q, const CompiledAssetRef& sewer, const CompiledAssetRef& grass,
                  const CompiledAssetRef& library, const CompiledAssetRef& library2) {
    const double design = std::trunc(q[v::myDesign]);
    const CompiledAssetRef* sprites[] = {&sewer, &grass, &library, &library2};
    for (int n = 0; n < 4; ++n) {
        if (eq(design, n)) q[v::sprite_index] = index(*sprites[n]);
    }
}

// scNodePlay's voice (undefined when the node is gone) kept in `into`.
void PlayOnNode(const Scope& q, double sound, double loop, const CompiledVariableRef& into) {
    const double args[] = {sound, loop, q[v::node]};
    RValue voice = CallScriptValue(q.self, q.other, qbl_Script_scNodePlay, 3, args);
    SetValue(q.self, into, voice);
    RValue_Free(&voice);
}

}  // namespace

QBL_EVENT(oLaserMaker, Create_0) {
    q.inherited();
    q[v::blckLaserInstance] = q.call(f::instance_create, q[v::x], q[v::y], index(oLaserShooter));
    of(q[v::blckLaserInstance], v::laserParent) = q[v::id];
    q[v::phyMaterial] = 0;
    q[v::targetTrigger] = q[v::id];
    q[v::triggerActive] = 0;
    q[v::startActive] = 1;
    q[v::myDesign] = global(v::roomDesign);
    q[v::init] = 0;
}

// The beam casts in this frame's end step, so a turn or a switch takes
// effect in the same frame's beam. A maker whose beam is gone steers
// nothing and still animates by its link.
QBL_EVENT(oLaserMaker, Step_0) {
    if (!truth(q[v::init])) {
        ChooseSprite(q, sLaserMakerSewer, sLaserMakerGrass, sLaserMakerLibrary, sLaserMakerLibrary2);
        q[v::init] = 1;
    }
    const double beam = q[v::blckLaserInstance];
    const bool hasBeam = truth(q.call(f::instance_exists, beam));
    if (hasBeam) of(beam, v::laserStartDir) = q[v::image_angle];
    q[v::active] = puzzles::LinkActive(q);
    const bool shoot = puzzles::Engaged(q[v::startActive], q[v::active]);
    if (hasBeam) of(beam, v::laserShoot) = b2r(shoot);
    if (shoot) {
        q[v::image_speed] = 0.5;
    } else {
        q[v::image_index] = 0;
        q[v::image_speed] = 0;
    }
}

QBL_EVENT(oLaserMaker, Draw_0) { q.call(f::draw_self); }

QBL_SCRIPT(scTriggerLaserCatcherSetup) {
    q[v::triggerActive] = 0;
    q[v::soHum] = -1;
    q[v::soOn] = -1;
    q[v::soOff] = -1;
    q[v::init] = 0;
    q[v::myDesign] = global(v::roomDesign);
}

// The sounds belong to the edges; the hum is started again whenever it is
// found silent while the catcher stays hit.
QBL_SCRIPT(scTriggerLaserCatcherStep) {
    if (!truth(q[v::init])) {
        ChooseSprite(q, sLaserCatcherSewer, sLaserCatcherGrass, sLaserCatcherLibrary, sLaserCatcherLibrary2);
        q[v::init] = 1;
    }
    q[v::isHit] = 0;
    q.with(index(oLaserShooter), [](const Scope& s) {
        if (eq(s[v::laserHit], Get(s.other, v::id))) Set(s.other, v::isHit, 1);
    });
    if (truth(q[v::isHit])) {
        if (!truth(q[v::triggerActive])) {
            q[v::triggerActive] = 1;
            const double on = q.call(f::choose, index(soLaserBlock_Activate_1), index(soLaserBlock_Activate_2),
                                     index(soLaserBlock_Activate_3));
            PlayOnNode(q, on, 0, v::soOn);
        }
        if (!truth(q.call(f::audio_is_playing, q[v::soHum]))) PlayOnNode(q, index(soLaser_Hum_Switch), 1, v::soHum);
        q[v::image_index] = 1;
    } else {
        if (truth(q[v::triggerActive])) {
            q[v::triggerActive] = 0;
            const double off = q.call(f::choose, index(soLaserBlock_Deactivate_1), index(soLaserBlock_Deactivate_2),
                                      index(soLaserBlock_Deactivate_3));
            PlayOnNode(q, off, 0, v::soOff);
        }
        if (truth(q.call(f::audio_is_playing, q[v::soHum]))) q.call(f::audio_stop_sound, q[v::soHum]);
        q[v::image_index] = 0;
    }
    q[v::shadowRot] = q[v::image_angle];
}

QBL_EVENT(oLaserCatcher, Create_0) {
    q.inherited();
    q.run(qbl_Script_scNodeCreate, 128, 256, 1);
    q.run(qbl_Script_scTriggerLaserCatcherSetup);
    q[v::phyMaterial] = 0;
}

QBL_EVENT(oLaserCatcher, Step_0) { q.run(qbl_Script_scTriggerLaserCatcherStep); }

QBL_EVENT(oLaserCatcher, Other_5) {
    q.call(f::audio_stop_sound, q[v::soHum]);
    q.run(qbl_Script_scNodeFree, q[v::node]);
}

QBL_EVENT(oLaserCatcher, Draw_0) {
    q.call(f::draw_self);
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, kGreen);
}
