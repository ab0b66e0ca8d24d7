// The laser beam (oLaserShooter) and its ray casting. Every maker owns one
// shooter; in its end step the shooter moves onto its maker and casts the
// beam from there: a coarse-to-fine search finds where each straight piece
// stops on a solid, and a laser block that is not turning passes the beam on
// from its origin in its target direction. The point list keeps the layout
// the drawing and the laser blocks read: index 0 the origin, a stop point at
// each odd index, a block's origin (named in pointInst) at each even one.
#include <cmath>

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr int kPoints = 100;            // entries of each point array (0 to 99)
constexpr double kLongest = 1000;       // the first step length and the longest piece
constexpr double kBudget = 11;          // advances at each step length
constexpr double kProbe = 2;            // the probe beyond the end point
constexpr double kWhite = 16777215, kRed = 255;

// One step of `length` along d, as lengthdir gives it (the same for every
// test and advance at that length).
struct Step {
    double dx, dy;
};
Step Along(const Scope& q, double length, double d) {
    return {q.call(f::lengthdir_x, length, d), q.call(f::lengthdir_y, length, d)};
}

// Whether the step from the current point meets a solid (precise, the
// shooter itself left out).
bool Blocked(const Scope& q, Step s) {
    const double x = q[v::xx], y = q[v::yy];
    return ne(q.call(f::collision_line, x, y, x + s.dx, y + s.dy, index(oParSolid), 1, 1), noone);
}

void Advance(const Scope& q, Step s) {
    q[v::xx] += s.dx;
    q[v::yy] += s.dy;
}

// The end of the piece: the last point on the 1-pixel grid along it from
// which a 1-pixel step touches a solid, or 1000 pixels on in open space.
void Trace(const Scope& q, double d) {
    double length = kLongest;
    Step step = Along(q, length, d);
    if (!Blocked(q, step)) {
        Advance(q, step);
        return;
    }
    while (ge(length, 1)) {
        double budget = kBudget;
        while (!Blocked(q, step) && gt(budget, 0)) {
            Advance(q, step);
            budget -= 1;
        }
        // Only rounding between the long and the short pieces spends a budget.
        if (lt(budget, 1)) return;
        length /= 10;
        step = Along(q, length, d);
    }
}

void AddPoint(const Scope& q) {
    q[v::pointCount] += 1;
    const int n = static_cast<int>(q[v::pointCount]);
    SetAt(q.self, v::pointListX, n, q[v::xx]);
    SetAt(q.self, v::pointListY, n, q[v::yy]);
}

// One piece in four leaves a dust puff drifting slowly from its end.
void MaybePuff(const Scope& q) {
    if (!truth(q.call(f::choose, 0, 0, 0, 1))) return;
    const double puff = q.call(f::instance_create, q[v::xx], q[v::yy], index(oParticlePuff));
    of(puff, v::xSpd) = q.call(f::random, 0.5) - 0.25;
    of(puff, v::ySpd) = q.call(f::random, 0.5) - 0.25;
}

// Whether the block was already passed in this cast, or the arrays have no
// room for its two points: either way the beam ends at its edge.
bool EndsAtBlock(const Scope& q, double block) {
    const int count = static_cast<int>(q[v::pointCount]);
    for (int i = 0; i <= count; ++i) {
        if (eq(GetAt(q.self, v::pointInst, i), block)) return true;
    }
    return gt(q[v::pointCount] + 2, kPoints - 1);
}

}  // namespace

QBL_SCRIPT(laserCast) {
    // The block the beam leaves from is set aside for this piece's tests. At
    // the origin the entry is -1, which names the shooter itself: the tests
    // leave the shooter out already, so it is not deactivated in its own end step.
    const double from = GetAt(q.self, v::pointInst, static_cast<int>(q[v::pointCount]));
    const bool setAside = ne(from, self_) && ne(from, q[v::id]);
    if (setAside) q.call(f::instance_deactivate_object, from);
    const double d = Round(q[v::laserDir]);
    Trace(q, d);
    if (setAside) q.call(f::instance_activate_object, from);
    AddPoint(q);
    MaybePuff(q);
    q[v::laserHit] = q.call(f::instance_position, q[v::xx] + q.call(f::lengthdir_x, kProbe, d),
                            q[v::yy] + q.call(f::lengthdir_y, kProbe, d), index(oParSolid));
    const double hit = q[v::laserHit];
    if (eq(hit, noone)) return;
    const double object = of(hit, v::object_index);
    if (eq(object, index(oControlBlockLaser)) && eq(of(hit, v::blckNoLaserTicks), 0)) {
        if (EndsAtBlock(q, hit)) return;
        q[v::xx] = of(hit, v::x);
        q[v::yy] = of(hit, v::y);
        AddPoint(q);
        SetAt(q.self, v::pointInst, static_cast<int>(q[v::pointCount]), hit);
        q[v::laserDir] = of(hit, v::blckRotateTarget);
        q.run(qbl_Script_laserCast);
        return;
    }
    if (eq(hit, global(v::plyrObject))) of(hit, v::isDeath) = 1;
    if (eq(object, index(oSpiderWeb))) of(hit, v::burned) = 1;
}

QBL_SCRIPT(scLaserSetup) {
    q[v::xx] = q[v::x];
    q[v::yy] = q[v::y];
    q[v::pointCount] = 0;
    for (int i = 0; i < kPoints; ++i) {
        SetAt(q.self, v::pointListX, i, 0);
        SetAt(q.self, v::pointListY, i, 0);
        SetAt(q.self, v::pointInst, i, -1);
    }
    q[v::laserStartDir] = 0;
    q[v::laserDir] = q[v::laserStartDir];
    q[v::laserShoot] = 1;
    q[v::laserHit] = q[v::id];
    q[v::laserParent] = -1;
    // With audio off the node is undefined, and kept so.
    RValue caster = CallScriptValue(q.self, q.other, qbl_Script_scNodeCreate, 0, nullptr);
    SetValue(q.self, v::caster, caster);
    RValue_Free(&caster);
    const double falloff[] = {32, 128, 1};
    RValue hit = CallScriptValue(q.self, q.other, qbl_Script_scNodeCreate, 3, falloff);
    SetValue(q.self, v::hit, hit);
    RValue_Free(&hit);
    q[v::soShoot] = -1;
    q[v::soHit] = -1;
}

namespace {

// A node something else freed (a death) is made again; with audio off the
// builtin answers nothing, which is not "gone".
void Renew(const Scope& q, const CompiledVariableRef& node, int argc, const double* falloff) {
    const auto exists = q.answer(f::audio_emitter_exists, q[node]);
    if (!exists || truth(*exists)) return;
    RValue made = CallScriptValue(q.self, q.other, qbl_Script_scNodeCreate, argc, falloff);
    SetValue(q.self, node, made);
    RValue_Free(&made);
}

// A loop is started only when its voice is not playing; the voice is kept as scNodePlay gives it.
void KeepLooping(const Scope& q, const CompiledVariableRef& voice, double sound, const CompiledVariableRef& node) {
    if (truth(q.call(f::audio_is_playing, q[voice]))) return;
    const double args[] = {sound, 1, q[node]};
    RValue made = CallScriptValue(q.self, q.other, qbl_Script_scNodePlay, 3, args);
    SetValue(q.self, voice, made);
    RValue_Free(&made);
}

}  // namespace

// The hums are not stopped when the beam goes off: they go on from where
// the emitters were last put until the room ends or the player dies.
QBL_SCRIPT(scLaserStep) {
    q[v::xx] = q[v::x];
    q[v::yy] = q[v::y];
    q[v::laserHit] = q[v::id];
    q[v::laserDir] = q[v::laserStartDir];
    q[v::pointCount] = 0;
    SetAt(q.self, v::pointListX, 0, q[v::x]);
    SetAt(q.self, v::pointListY, 0, q[v::y]);
    Renew(q, v::caster, 0, nullptr);
    const double falloff[] = {32, 128, 1};
    Renew(q, v::hit, 3, falloff);
    if (!truth(q[v::laserShoot])) return;
    // For the whole cast, redirects included, the maker's own body stops nothing.
    const double maker = q[v::laserParent];
    const double mask = of(maker, v::mask_index);
    of(maker, v::mask_index) = index(sMaskNone);
    q.run(qbl_Script_laserCast);
    of(maker, v::mask_index) = mask;
    if (!truth(q.call(f::audio_emitter_exists, q[v::caster]))) return;
    q.run(qbl_Script_scNodeStep, q[v::caster], q[v::x], q[v::y]);
    q.run(qbl_Script_scNodeStep, q[v::hit], q[v::xx], q[v::yy]);
    KeepLooping(q, v::soShoot, index(soLaser_Hum), v::caster);
    KeepLooping(q, v::soHit, index(soLaser_Hum_Wall), v::hit);
}

// Each traced piece as a flickering line (green-cyan for 4 steps, white for
// 2) with a white core; the piece from a block's edge to its origin is left out.
QBL_SCRIPT(scLaserDraw) {
    const double colour =
        lt(std::fmod(global(v::timeTicker), 6), 4) ? q.call(f::make_colour_rgb, 0, 255, 188) : kWhite;
    q[v::ii] = 0;
    while (lt(q[v::ii], q[v::pointCount])) {
        q[v::ii] += 1;
        const int n = static_cast<int>(q[v::ii]);
        if (ne(GetAt(q.self, v::pointInst, n), -1)) continue;
        const double sx = GetAt(q.self, v::pointListX, n - 1), sy = GetAt(q.self, v::pointListY, n - 1);
        const double ex = GetAt(q.self, v::pointListX, n), ey = GetAt(q.self, v::pointListY, n);
        q.call(f::draw_set_colour, colour);
        q.call(f::draw_line_width, ex - 1, ey - 1, sx - 1, sy - 1, 4);
        q.call(f::draw_rectangle, sx - 2, sy - 2, sx + 1, sy + 1, 0);
        q.call(f::draw_rectangle, ex - 3, ey - 3, ex + 2, ey + 2, 0);
        q.call(f::draw_set_colour, kWhite);
        q.call(f::draw_line_width, ex - 1, ey - 1, sx - 1, sy - 1, 2);
        q.call(f::draw_rectangle, sx - 1, sy - 1, sx, sy, 0);
        q.call(f::draw_rectangle, ex - 2, ey - 2, ex + 1, ey + 1, 0);
    }
}

QBL_EVENT(oLaserShooter, Create_0) {
    q.inherited();
    q.run(qbl_Script_scLaserSetup);
}

QBL_EVENT(oLaserShooter, Step_2) {
    q[v::x] = of(q[v::laserParent], v::x);
    q[v::y] = of(q[v::laserParent], v::y);
    q.run(qbl_Script_scLaserStep);
}

QBL_EVENT(oLaserShooter, Other_5) {
    q.call(f::audio_stop_sound, q[v::soShoot]);
    q.call(f::audio_stop_sound, q[v::soHit]);
    q.run(qbl_Script_scNodeFree, q[v::caster]);
    q.run(qbl_Script_scNodeFree, q[v::hit]);
}

namespace {

void DrawNode(const Scope& q, double node, const char* name) {
    const double ex = q.call(f::audio_emitter_get_x, node), ey = q.call(f::audio_emitter_get_y, node);
    q.call(f::draw_circle, ex, ey, 16, 1);
    q.call(f::draw_circle, ex, ey, 64, 1);
    RValue drawn = q.callValue(f::draw_text, ex, ey, name);
    RValue_Free(&drawn);
}

}  // namespace

QBL_EVENT(oLaserShooter, Draw_0) {
    q.run(qbl_Script_scLaserDraw);
    if (!truth(global(v::showNodes))) return;
    q.call(f::draw_set_colour, kRed);
    DrawNode(q, q[v::caster], "casterNode");
    DrawNode(q, q[v::hit], "hitNode");
    q.call(f::draw_set_colour, kWhite);
}
