// Ambient dust: faint motes over the view, all kept in parallel arrays of
// the one instance (px, py, pdx, pdy, pMaxLife, pLife, pa, pSpr, each
// particleCount long once the first step has run). Each mote drifts in a
// straight line, fades in and out with a half sine over its life, and is
// placed again inside the view when its life ends.
#include <cmath>

#include "game/qbl.h"

using namespace qbl;

namespace {

// By design: SEWER, GRASS, LIBRARY, LIBRARY2. Any other design has the sewer's.
constexpr int kColours[4][3] = {{60, 40, 20}, {40, 55, 60}, {60, 30, 40}, {50, 30, 45}};
constexpr double kAdditive = 1, kNormal = 0;

// Places mote i in view 0 grown by the border; the first step spreads the
// ages over whole lives and gives the alpha, a later placing starts at 0.
void Place(const Scope& q, int i, bool first) {
    const double border = q[v::particleBorder];
    SetAt(q.self, v::px, i, q[v::view_xview] + q.call(f::random, q[v::view_wview] + 2 * border) - border);
    SetAt(q.self, v::py, i, q[v::view_yview] + q.call(f::random, q[v::view_hview] + 2 * border) - border);
    const double direction = q.call(f::random, 360);
    const double speed = q[v::particleMinSpeed] + q.call(f::random, q[v::particleRanSpeed]);
    SetAt(q.self, v::pdx, i, q.call(f::lengthdir_x, speed, direction));
    SetAt(q.self, v::pdy, i, q.call(f::lengthdir_y, speed, direction));
    SetAt(q.self, v::pMaxLife, i, q[v::particleMinLife] + q.call(f::random, q[v::particleRanLife]));
    if (first) {
        SetAt(q.self, v::pLife, i, q.call(f::irandom, std::trunc(GetAt(q.self, v::pMaxLife, i))));
        SetAt(q.self, v::pa, i,
              q.run(qbl_Script_tween_outnback, GetAt(q.self, v::pLife, i), GetAt(q.self, v::pMaxLife, i)));
    } else {
        SetAt(q.self, v::pLife, i, 0);
    }
    SetAt(q.self, v::pSpr, i, q.call(f::choose, 0, 1, 2, 3));
}

}  // namespace

QBL_EVENT(oAmbientDust, Create_0) {
    q[v::particleCount] = 20;
    q[v::particleBorder] = 32;
    q[v::particleMinLife] = 60;
    q[v::particleRanLife] = 180;
    q[v::particleMinSpeed] = 0.05;
    q[v::particleRanSpeed] = 0.25;
    const double design = global(v::roomDesign);
    int k = 0;
    for (int d = 1; d < 4; ++d) {
        if (eq(design, d)) k = d;
    }
    q[v::dustCol] = q.call(f::make_colour_rgb, kColours[k][0], kColours[k][1], kColours[k][2]);
    q[v::init] = 0;
}

QBL_EVENT(oAmbientDust, Step_0) {
    if (!truth(q[v::init])) {
        for (q[v::i] = 0; lt(q[v::i], q[v::particleCount]); q[v::i] += 1) Place(q, int(q[v::i]), true);
        q[v::init] = 1;
    }
    for (q[v::i] = 0; lt(q[v::i], q[v::particleCount]); q[v::i] += 1) {
        const int i = int(q[v::i]);
        SetAt(q.self, v::px, i, GetAt(q.self, v::px, i) + GetAt(q.self, v::pdx, i));
        SetAt(q.self, v::py, i, GetAt(q.self, v::py, i) + GetAt(q.self, v::pdy, i));
        SetAt(q.self, v::pLife, i, GetAt(q.self, v::pLife, i) + 1);
        const double life = GetAt(q.self, v::pLife, i), maxLife = GetAt(q.self, v::pMaxLife, i);
        SetAt(q.self, v::pa, i, q.run(qbl_Script_tween_outnback, life, maxLife));
        // The alpha stays this step's, just below 0: the new place shows nothing yet.
        if (gt(life, maxLife)) Place(q, i, false);
    }
}

QBL_EVENT(oAmbientDust, Draw_0) {
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_blend_mode, kAdditive);
    for (q[v::i] = 0; lt(q[v::i], q[v::particleCount]); q[v::i] += 1) {
        const int i = int(q[v::i]);
        q.call(f::draw_sprite_ext, index(sAmbientParticles), GetAt(q.self, v::pSpr, i), Round(GetAt(q.self, v::px, i)),
               Round(GetAt(q.self, v::py, i)), 1, 1, 0, q[v::dustCol], GetAt(q.self, v::pa, i));
    }
    q.call(f::draw_set_blend_mode, kNormal);
    q.run(qbl_Script_draw_use_alpha, 0);
}
