// The super secret: a hidden eye the player finds by touching it. The first
// touch counts it (secretCount, a sound, the counters panel) and the eye
// opens by half a frame a step to frame 5, where it stays. A secret loaded
// as found starts open and counts nothing.
#include "game/puzzles/collectables.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kOpen = 5;

// The design's eye, chosen once; other designs (LIBRARY2 among them) keep the plain one.
void ChooseSprite(const Scope& q) {
    const double design = q[v::myDesign];
    if (eq(design, 0)) q[v::sprite_index] = index(sWallEyeSecret);
    if (eq(design, 1)) q[v::sprite_index] = index(sWallEyeSecretGrass);
    if (eq(design, 2)) q[v::sprite_index] = index(sWallEyeSecretLibrary);
}

}  // namespace

QBL_EVENT(oSuperSecret, Create_0) {
    q[v::init] = 0;
    q[v::isFound] = 0;
    q.run(qbl_Script_scSetID);
    q[v::myDesign] = global(v::roomDesign);
    q[v::image_speed] = 0;
    q[v::image_index] = 0;
}

QBL_EVENT(oSuperSecret, Step_0) {
    if (!truth(q[v::init])) {
        ChooseSprite(q);
        if (truth(q[v::isFound])) q[v::image_index] = kOpen;
        q[v::init] = 1;
    }
    if (truth(q[v::isFound])) {
        q[v::image_index] += 0.5;
    } else {
        q[v::image_index] = 0;
        if (truth(q.call(f::place_meeting, q[v::x], q[v::y], index(oPlayer)))) {
            q[v::isFound] = 1;
            collectables::ShowCounters(q);
            global(v::secretCount) += 1;
            q.call(f::audio_play_sound, index(soEnd_Secret_Count), 5, 0);
        }
    }
    if (gt(q[v::image_index], kOpen)) q[v::image_index] = kOpen;
}

QBL_EVENT(oSuperSecret, Draw_0) { q.call(f::draw_sprite, q[v::sprite_index], q[v::image_index], q[v::x], q[v::y]); }
