// Water and what completes it. oWater is a translucent rectangle with a row
// of glints drifting along its top edge (p, pd, pa: position from x, speed,
// alpha; num of them, one per two pixels of width), wrapping from one end to
// the other. The units find water through it alone. The splash maker throws
// up splashes where falling water meets a pool; the waterfalls are drawn
// tiles; the water body is the fill without glints.
#include <cmath>

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kWhite = 16777215;
constexpr double kAdditive = 1, kNormal = 0;
constexpr double kFillAlpha = 0.5;

void DrawFill(const Scope& q) {
    q.call(f::draw_sprite_ext, index(sWater), 0, q[v::x], q[v::y], q[v::image_xscale], q[v::image_yscale], 0, kWhite,
           kFillAlpha);
}

void DrawTranslucentSelf(const Scope& q) {
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_self);
    q.run(qbl_Script_draw_use_alpha, 0);
}

}  // namespace

QBL_EVENT(oWater, Create_0) {
    q[v::width] = q[v::image_xscale] * 32;
    q[v::num] = q[v::width] / 2;
    SetAt(q.self, v::p, 0, 0);
    SetAt(q.self, v::pd, 0, 0);
    // Position, alpha, speed: the order the generator is drawn in.
    for (q[v::i] = 0; lt(q[v::i], q[v::num]); q[v::i] += 1) {
        const int i = int(q[v::i]);
        SetAt(q.self, v::p, i, q.call(f::irandom, std::trunc(q[v::width])));
        SetAt(q.self, v::pa, i, q.call(f::random, 0.25) + 0.25);
        SetAt(q.self, v::pd, i, q.call(f::random, 0.25) - 0.125);
    }
}

QBL_EVENT(oWater, Step_0) {
    for (q[v::i] = 0; lt(q[v::i], q[v::num]); q[v::i] += 1) {
        const int i = int(q[v::i]);
        const double p = GetAt(q.self, v::p, i) + GetAt(q.self, v::pd, i);
        SetAt(q.self, v::p, i, p);
        if (lt(p, 0)) {
            SetAt(q.self, v::p, i, q[v::width] - 1);
        } else if (gt(p, q[v::width] - 1)) {
            SetAt(q.self, v::p, i, 0);
        }
    }
}

QBL_EVENT(oWater, Draw_0) {
    q.run(qbl_Script_draw_use_alpha, 1);
    DrawFill(q);
    q.call(f::draw_set_blend_mode, kAdditive);
    for (q[v::i] = 0; lt(q[v::i], q[v::num]); q[v::i] += 1) {
        const int i = int(q[v::i]);
        q.call(f::draw_sprite_ext, index(sPixel), 0, q[v::x] + std::floor(GetAt(q.self, v::p, i)), q[v::y], 4, 1, 0,
               kWhite, GetAt(q.self, v::pa, i));
    }
    q.call(f::draw_set_blend_mode, kNormal);
    q.run(qbl_Script_draw_use_alpha, 0);
}

QBL_EVENT(oWaterBody, Draw_0) {
    q.run(qbl_Script_draw_use_alpha, 1);
    DrawFill(q);
    q.run(qbl_Script_draw_use_alpha, 0);
}

// A splash on about half the steps, anywhere in the 8 pixels centred on the
// maker, thrown upwards; the particle's own draws come between the offset's
// and the speeds'.
QBL_EVENT(oSplashMaker, Step_0) {
    if (!truth(q.call(f::choose, 0, 1))) return;
    const double sx = q[v::x] - 4 + q.call(f::random, 8);
    const double splash = q.call(f::instance_create, sx, q[v::y], index(oParticleSplash));
    of(splash, v::xSpd) = q.call(f::random, 1) - 0.5;
    of(splash, v::ySpd) = -0.5 - q.call(f::random, 1);
    of(splash, v::grav) = 0.05;
}

QBL_EVENT(oWaterFall, Draw_0) { DrawTranslucentSelf(q); }

// Eight frames, one every five steps; tiles made together stay in step.
QBL_EVENT(oWaterFallLarge, Create_0) { q[v::image_speed] = 0.2; }
QBL_EVENT(oWaterFallLarge, Draw_0) { DrawTranslucentSelf(q); }
