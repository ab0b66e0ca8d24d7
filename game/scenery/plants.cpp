// Swaying plants and the layer that draws them. Each plant keeps its own
// phase (random at creation, so neighbours sway out of step), hides itself
// when far outside the view and may ride along with an instance it is
// attached to; it never draws itself. The renderer paints every visible
// plant, in its pose, into one view-sized layer at the start of the frame's
// drawing, and lays that layer over the room twice: its shadow, then the
// plants.
#include <cmath>

#include "game/qbl.h"
#include "game/units/ride_parent.h"

using namespace qbl;

namespace {

constexpr double kSwayRate = 0.0184799567858223;  // a full sway every 340 steps
constexpr double kFullTurn = 6.28318530717959;
constexpr double kSwayAmount = 8;
constexpr double kViewMargin = 64;
// View 0's size: a smaller layer would leave its last column and row bare.
constexpr double kLayerWidth = 321, kLayerHeight = 181;
constexpr double kShadowX = 4;
constexpr double kWhite = 16777215;

}  // namespace

QBL_SCRIPT(scPlantSwaySetup) {
    q[v::type] = 0;
    q[v::plantSwayRate] = kSwayRate;
    q[v::plantSwayCurrent] = q.call(f::random, kFullTurn);
    q[v::plantSwayAmount] = kSwayAmount;
    q[v::depth] = q.call(f::choose, -1, 1);
    q[v::parent] = noone;
    q[v::parentX] = -1;
    q[v::parentY] = -1;
}

// A plant moves by what its parent moved since the plant last looked, so it
// trails a parent that steps after it by one step.
QBL_SCRIPT(scPlantSwayStep) {
    q[v::plantSwayCurrent] += q[v::plantSwayRate];
    q[v::visible] = q.run(qbl_Script_inview, kViewMargin, kViewMargin);
    units::RideParent(q, q[v::parent]);
}

// Plants are drawn by the renderer only.
QBL_EMPTY_SCRIPT(scPlantSwayDraw)

QBL_EVENT(oParPlant, Create_0) {
    q.inherited();
    q.run(qbl_Script_scPlantSwaySetup);
}
QBL_EVENT(oParPlant, Step_0) { q.run(qbl_Script_scPlantSwayStep); }
QBL_EVENT(oParPlant, Draw_0) { q.run(qbl_Script_scPlantSwayDraw); }

// The plants differ only in their sprites, which their objects give.
#define QBL_PLAIN_PLANT(object)                          \
    QBL_EVENT(object, Create_0) { q.inherited(); }       \
    QBL_EVENT(object, Step_0) { q.inherited(); }         \
    QBL_EVENT(object, Draw_0) { q.inherited(); }

QBL_PLAIN_PLANT(oFlower1)
QBL_PLAIN_PLANT(oFlower2)
QBL_PLAIN_PLANT(oFlower3)
QBL_PLAIN_PLANT(oFlower4)
QBL_PLAIN_PLANT(oFlower5)
QBL_PLAIN_PLANT(oFlower6)
QBL_PLAIN_PLANT(oFlower7)
QBL_PLAIN_PLANT(oShrub1)
QBL_PLAIN_PLANT(oShrub2)
QBL_PLAIN_PLANT(oGrass1)

// The mushrooms squash and stretch instead of rocking, a little, each kind
// at its own rate.
namespace {

constexpr double kShroomAmount = 0.125;

void ShroomSetup(const Scope& q, double rate) {
    q.inherited();
    q[v::type] = 1;
    q[v::plantSwayRate] = rate;
    q[v::plantSwayAmount] = kShroomAmount;
}

}  // namespace

QBL_EVENT(oShroom1, Create_0) { ShroomSetup(q, 0.0739198271432892); }  // 85 steps
QBL_EVENT(oShroom1, Step_0) { q.inherited(); }
QBL_EVENT(oShroom1, Draw_0) { q.inherited(); }
QBL_EVENT(oShroom2, Create_0) { ShroomSetup(q, 0.0261799387799149); }  // 240 steps
QBL_EVENT(oShroom2, Step_0) { q.inherited(); }
QBL_EVENT(oShroom2, Draw_0) { q.inherited(); }
QBL_EVENT(oShroom3, Create_0) { ShroomSetup(q, 0.0261799387799149); }
QBL_EVENT(oShroom3, Step_0) { q.inherited(); }
QBL_EVENT(oShroom3, Draw_0) { q.inherited(); }

// ---- the plant renderer ---------------------------------------------------------

namespace {

// The plant in its pose, in view coordinates on the layer; a plant of
// another type is not drawn.
void DrawPlant(const Scope& p) {
    const double sway = p[v::plantSwayAmount] * std::sin(p[v::plantSwayCurrent]);
    double xscale = 1, yscale = 1, angle = p[v::image_angle];
    if (eq(p[v::type], 0)) {
        angle += sway;
    } else if (eq(p[v::type], 1)) {
        xscale = 1 + sway;
        yscale = 1 - sway;
        angle += 4 * std::sin(p[v::plantSwayCurrent] / 5);
    } else {
        return;
    }
    p.call(f::draw_sprite_ext, p[v::sprite_index], p[v::image_index], std::floor(p[v::x] - p[v::view_xview]),
           std::floor(p[v::y] - p[v::view_yview]), xscale, yscale, angle, kWhite, 1);
}

// A new layer is not known to be clear.
void MakeLayer(const Scope& q) {
    q[v::sfPlants] = q.call(f::surface_create, kLayerWidth, kLayerHeight);
    q[v::plantsOnLayer] = 1;
}

}  // namespace

QBL_EVENT(oPlantRenderer, Create_0) { MakeLayer(q); }

// A clear layer with no visible plant to paint is left as it is, and Draw
// lays nothing: its transparent texels would change nothing, and painting a
// surface in the middle of the frame makes the device finish the frame's
// work so far before it can go on.
QBL_EVENT(oPlantRenderer, Draw_72) {
    if (!truth(q.call(f::surface_exists, q[v::sfPlants]))) MakeLayer(q);
    bool anyVisible = false;
    q.with(index(oParPlant), [&anyVisible](const Scope& p) {
        anyVisible = truth(p[v::visible]);
        return !anyVisible;
    });
    if (!anyVisible && !truth(q[v::plantsOnLayer])) return;
    q.call(f::surface_set_target, q[v::sfPlants]);
    q.call(f::draw_clear_alpha, 0, 0);
    q.with(index(oParPlant), [](const Scope& p) {
        if (truth(p[v::visible])) DrawPlant(p);
    });
    q.call(f::surface_reset_target);
    q[v::plantsOnLayer] = b2r(anyVisible);
}

// Both passes one pixel down; the shadow four more to the right.
QBL_EVENT(oPlantRenderer, Draw_0) {
    if (!truth(q[v::plantsOnLayer])) return;
    const double left = std::floor(q[v::view_xview]), top = std::floor(q[v::view_yview]) + 1;
    q.call(f::shader_set, index(shShadows));
    q.call(f::draw_surface, q[v::sfPlants], left + kShadowX, top);
    q.call(f::shader_reset);
    q.call(f::draw_surface, q[v::sfPlants], left, top);
}
