// Secret walls: covers drawn over hidden passages. Each wall redraws its
// picture (and its shadow) every frame onto a surface of its own and cuts a
// circle out of it around every unit, orb and repeater (of each one's reveal
// radius, which the controller eases every step) and around the figures
// walking through doors; a wall touched by one cuts every wall.
#include "game/puzzles/secret_walls.h"

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kMargin = 8;
constexpr double kShadowOffset = 4;
constexpr double kProbe = 6;
constexpr double kUnitReveal = 48, kOrbReveal = 24, kFigureReveal = 48;
constexpr double kUnitEase = 0.075, kOrbEase = 0.1;
constexpr double kPlayerProbeUp = 12;   // the player's probe centre above its feet
constexpr double kPlayerCircleUp = 20;  // the player's and the figures' circles above their feet
constexpr double kWhite = 16777215;
constexpr double kBlendNormal = 0, kBlendSubtract = 3;

bool TouchesWall(const Scope& s, double x, double y) {
    return ne(s.call(f::collision_circle, x, y, kProbe, index(oParSecretWall), 0, 1), noone);
}

void Ease(const Scope& s, double rate) { s[v::secretRadius] += (s[v::secretRadiusTarget] - s[v::secretRadius]) * rate; }

double MakeSurface(const Scope& q) {
    return q.call(f::surface_create, q[v::sprite_width] + 2 * kMargin, q[v::sprite_height] + 2 * kMargin);
}

// A filled circle about (x, y) in room pixels, drawn on wall w's surface.
void Cut(const Scope& w, double x, double y, double radius) {
    w.call(f::draw_circle, x - w[v::x] + kMargin, y - w[v::y] + kMargin, radius, 0);
}

void CutAround(const Scope& q, const CompiledAssetRef& object, double up, const CompiledVariableRef* radius,
               double fixed) {
    q.with(index(object), [up, radius, fixed](const Scope& s) {
        const Scope w{s.other, s.self};
        Cut(w, s[v::x], s[v::y] - up, radius ? s[*radius]() : fixed);
    });
}

}  // namespace

namespace secret_walls {

void FreeSurfaces(const Scope& q) {
    q.with(index(oParSecretWall), [](const Scope& w) {
        if (truth(w.call(f::surface_exists, w[v::secSurf]))) w.call(f::surface_free, w[v::secSurf]);
    });
}

}  // namespace secret_walls

QBL_SCRIPT(scSecretWallSetup) {
    q[v::secSurf] = MakeSurface(q);
    q[v::image] = 1;
    q[v::doShadow] = 1;
}

QBL_SCRIPT(scSecretWallControllerStep) {
    const double player = index(oPlayer);
    q.with(index(oParUnit), [player](const Scope& u) {
        u[v::secretRadiusTarget] = 0;
        const bool isPlayer = eq(u[v::object_index], player);
        if (!isPlayer && eq(u[v::id], global(v::inControl)) && TouchesWall(u, u[v::x], u[v::y])) {
            u[v::secretRadiusTarget] = kUnitReveal;
        }
        if (isPlayer && TouchesWall(u, u[v::x], u[v::y] - kPlayerProbeUp)) u[v::secretRadiusTarget] = kUnitReveal;
        Ease(u, kUnitEase);
    });
    q.with(index(oOrb), [](const Scope& o) {
        o[v::secretRadiusTarget] = 0;
        if (TouchesWall(o, o[v::x], o[v::y])) o[v::secretRadiusTarget] = kOrbReveal;
        Ease(o, kOrbEase);
    });
    q.with(index(oRepeater), [](const Scope& r) {
        r[v::secretRadiusTarget] = 0;
        if (operand(r[v::rptrIsHolding]) && TouchesWall(r, r[v::x], r[v::y])) r[v::secretRadiusTarget] = kOrbReveal;
        Ease(r, kOrbEase);
    });
}

// The picture and its shadow, then the circles taken out by subtraction.
// Blending is on only for the circles: in the game's default state (blending
// off) they would paint the surface white instead of clearing it.
QBL_SCRIPT(scSecretWallPreDraw) {
    if (!truth(q.call(f::surface_exists, q[v::secSurf]))) q[v::secSurf] = MakeSurface(q);
    q.call(f::surface_set_target, q[v::secSurf]);
    q.call(f::draw_clear_alpha, 0, 0);
    if (truth(q[v::doShadow])) {
        q.call(f::shader_set, index(shShadows));
        q.call(f::draw_sprite_ext, q[v::sprite_index], q[v::image], kMargin + kShadowOffset, kMargin, q[v::image_xscale],
               q[v::image_yscale], 0, kWhite, 1);
        q.call(f::shader_reset);
    }
    q.call(f::draw_sprite_ext, q[v::sprite_index], q[v::image], kMargin, kMargin, q[v::image_xscale], q[v::image_yscale], 0,
           kWhite, 1);
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_blend_mode, kBlendSubtract);
    const double player = index(oPlayer);
    q.with(index(oParUnit), [player](const Scope& u) {
        const Scope w{u.other, u.self};
        const bool isPlayer = eq(u[v::object_index], player);
        Cut(w, u[v::x], isPlayer ? u[v::y] - kPlayerCircleUp : u[v::y](), u[v::secretRadius]);
    });
    CutAround(q, oOrb, 0, &v::secretRadius, 0);
    CutAround(q, oRepeater, 0, &v::secretRadius, 0);
    CutAround(q, oPlayerEnterRoom, kPlayerCircleUp, nullptr, kFigureReveal);
    CutAround(q, oPlayerLeaveRoom, kPlayerCircleUp, nullptr, kFigureReveal);
    q.call(f::draw_set_blend_mode, kBlendNormal);
    q.run(qbl_Script_draw_use_alpha, 0);
    q.call(f::surface_reset_target);
}

QBL_SCRIPT(scSecretWallDraw) {
    if (truth(q.call(f::surface_exists, q[v::secSurf]))) {
        q.call(f::draw_surface, q[v::secSurf], q[v::x] - kMargin, q[v::y] - kMargin);
    }
}

QBL_EVENT(oParSecretWall, Create_0) {
    q.inherited();
    q.run(qbl_Script_scSecretWallSetup);
}
QBL_EVENT(oParSecretWall, Draw_0) { q.run(qbl_Script_scSecretWallDraw); }

namespace {

// What every placed wall's create does after the parent's: a still frame 1.
void StillFrame(const Scope& q) {
    q.inherited();
    q[v::image_index] = 1;
    q[v::image_speed] = 0;
}

}  // namespace

QBL_EVENT(oSecretWallSewer, Create_0) { StillFrame(q); }
QBL_EVENT(oSecretWallGrass, Create_0) { StillFrame(q); }
QBL_EVENT(oSecretWallLibrary, Create_0) {
    StillFrame(q);
    if (eq(global(v::roomDesign), 3)) q[v::sprite_index] = index(sWall_Tiles_Library2);
}
// The black cover's own sprite is only its look in the editor.
QBL_EVENT(oSecretBlack, Create_0) {
    q.inherited();
    q[v::sprite_index] = index(sBlack);
    q[v::image_index] = 1;
    q[v::image_speed] = 0;
    q[v::doShadow] = 0;
}

#define QBL_SECRET_WALL_DRAWS(object)                                     \
    QBL_EVENT(object, Draw_76) { q.run(qbl_Script_scSecretWallPreDraw); } \
    QBL_EVENT(object, Draw_0) { q.inherited(); }

QBL_SECRET_WALL_DRAWS(oSecretWallSewer)
QBL_SECRET_WALL_DRAWS(oSecretWallGrass)
QBL_SECRET_WALL_DRAWS(oSecretWallLibrary)
QBL_SECRET_WALL_DRAWS(oSecretBlack)
