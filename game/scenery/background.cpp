// The brick wall behind every play room: one 320 x 192 patch of random
// bricks painted once onto a surface of its own (again when the surface is
// lost), laid every frame on the 3 x 3 grid cells under view 0. The wall
// moves with the room. The background also makes the shadow drawer.
#include <cmath>

#include "game/qbl.h"
#include "game/scenery/scenery_surfaces.h"

using namespace qbl;

namespace {

constexpr double kPatchWidth = 320, kPatchHeight = 192;
constexpr double kBrick = 16;
// One draw of the generator a brick; a sprite of 15 frames shows 15 as frame 0.
constexpr double kBrickFrames = 15;

// Row by row, left to right: the order decides which random frame lands where.
void PaintPatch(const Scope& q) {
    q[v::surfBG] = q.call(f::surface_create, kPatchWidth, kPatchHeight);
    q.call(f::surface_set_target, q[v::surfBG]);
    for (double y = 0; y < kPatchHeight; y += kBrick) {
        for (double x = 0; x < kPatchWidth; x += kBrick) {
            q.call(f::draw_sprite, q[v::spr], q.call(f::irandom, kBrickFrames), x, y);
        }
    }
    q.call(f::surface_reset_target);
}

// The grid cell holding a position. Floored, so that a view left of or above
// the room's origin is covered too (truncation would leave a strip bare).
double Cell(double position, double size) { return size * std::floor(position / size); }

}  // namespace

// The design's bricks; a design outside the four leaves `spr` unset.
QBL_EVENT(oBG, Create_0) {
    const double design = std::trunc(global(v::roomDesign));
    if (eq(design, 0)) q[v::spr] = index(sBGBrick_Sewer);
    if (eq(design, 1)) q[v::spr] = index(sBGBrick_Grass);
    if (eq(design, 2) || eq(design, 3)) q[v::spr] = index(sBGBrick_Library);
    PaintPatch(q);
    q.call(f::instance_create, 0, 0, index(oShadows));
}

QBL_EVENT(oBG, Draw_0) {
    if (!truth(q.call(f::surface_exists, q[v::surfBG]))) PaintPatch(q);
    for (q[v::ix] = 0; lt(q[v::ix], 3); q[v::ix] += 1) {
        for (q[v::iy] = 0; lt(q[v::iy], 3); q[v::iy] += 1) {
            q.call(f::draw_surface, q[v::surfBG], Cell(q[v::view_xview] + kPatchWidth * q[v::ix], kPatchWidth),
                   Cell(q[v::view_yview] + kPatchHeight * q[v::iy], kPatchHeight));
        }
    }
}

namespace scenery {

// Neither the background, the plant layer nor the sunbeams free their
// surfaces: a room that ends frees them, so that entering rooms leaves no
// surfaces behind.
void FreeRoomSurfaces(const Scope& q) {
    const struct {
        const CompiledAssetRef& object;
        const CompiledVariableRef& surface;
    } kHolders[] = {{oBG, v::surfBG}, {oPlantRenderer, v::sfPlants}, {oSunBeams, v::surf}};
    for (const auto& h : kHolders) {
        q.with(index(h.object), [&h](const Scope& s) { s.call(f::surface_free, s[h.surface]); });
    }
}

}  // namespace scenery
