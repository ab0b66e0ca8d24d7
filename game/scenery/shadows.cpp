// Shadows: every caster (a descendant of oParShadowCaster) throws a flat
// silhouette of its own frame a few pixels to the right onto the wall. The
// drawer paints them all in one stretch under the shadow shader, which turns
// each opaque texel into the dark colour; in the default drawing state only
// fully opaque texels reach the room.
#include <cmath>

#include "game/scenery/shadows.h"

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kShadowLength = 4;
// Casters this far beyond half the view on either axis are skipped.
constexpr double kMargin = 256;
constexpr double kWhite = 16777215;

// `inview(kMargin, kMargin)` for every caster of one pass: the camera and the
// view stand still while shadows are drawn, so they are read once, at the
// first caster that asks. Without a camera each caster runs the script, which
// reports the missing camera as it always has.
class ViewTest {
public:
    bool Sees(const Scope& c) {
        if (!m_read) {
            m_read = true;
            m_camera = truth(c.call(f::instance_exists, index(oCamera)));
            if (m_camera) {
                const double camera = index(oCamera);
                m_x = of(camera, v::x);
                m_y = of(camera, v::y);
                m_halfWidth = (c[v::view_wview] + kMargin) / 2;
                m_halfHeight = (c[v::view_hview] + kMargin) / 2;
            }
        }
        if (!m_camera) return truth(c.run(qbl_Script_inview, kMargin, kMargin));
        return lt(Abs(c[v::x] - m_x) - m_halfWidth, 0) && lt(Abs(c[v::y] - m_y) - m_halfHeight, 0);
    }

private:
    bool m_read = false, m_camera = false;
    double m_x = 0, m_y = 0, m_halfWidth = 0, m_halfHeight = 0;
};

bool g_strips = true;

bool IsParticle(double object) {
    return object == index(oParticlePuff) || object == index(oParticleSparkle) || object == index(oParticleFire) ||
           object == index(oParticleSplash) || object == index(oParticleBigPuff);
}

// A position every edge sum of a frame keeps exact in single precision.
bool Exact(double p) { return std::fabs(p) < 16384 && std::floor(p * 256) == p * 256; }

// A particle draws its own frame over its shadow later in the same view
// (depth -9 or -10, after the drawer's 10), unscaled, unturned, alpha 1, in
// the drawing state that overwrites; nothing drawn in between moves, hides or
// removes a particle or reads the room's picture. Where that frame is opaque
// over its whole cell, the shadow's pixels under it are overwritten, and
// only the strip beyond its right edge shows: that strip alone is drawn,
// with edges that land exactly on the frame's and the whole shadow's.
bool DrawUncoveredStrip(const Scope& c, double sprite, double image, double x, double y, double length) {
    if (!g_strips || !IsParticle(c[v::object_index]) || c[v::shadowRot] != 0 || c[v::image_xscale] != 1 || c[v::image_yscale] != 1) {
        return false;
    }
    if (!Exact(x) || !Exact(y) || length != std::floor(length)) return false;
    const std::optional<FrameCell> cell = OpaqueFrame(sprite, image);
    if (!cell || length >= cell->width) return false;
    const double right = x - cell->xOrigin + cell->width;
    DrawOpaqueFramePart(sprite, image, cell->width - length, 0, length, cell->height, right, y - cell->yOrigin, kWhite);
    return true;
}

}  // namespace

void shadows::SetStrips(bool on) { g_strips = on; }

QBL_EVENT(oParShadowCaster, Create_0) {
    q[v::shadowLength] = kShadowLength;
    q[v::shadowRot] = 0;
}

QBL_EVENT(oShadows, Draw_0) {
    q.call(f::shader_set, index(shShadows));
    ViewTest view;
    // Nothing is made or destroyed while shadows are drawn.
    q.withAhead(index(oParShadowCaster), {&v::shadowLength, &v::shadowRot}, [&view](const Scope& c) {
        if (!gt(c[v::shadowLength], 0) || !operand(c[v::visible])) return;
        if (!view.Sees(c)) return;
        const double sprite = c[v::sprite_index], image = c[v::image_index], x = c[v::x], y = c[v::y];
        const double length = c[v::shadowLength];
        if (DrawUncoveredStrip(c, sprite, image, x, y, length)) return;
        c.call(f::draw_sprite_ext, sprite, image, x + length, y, c[v::image_xscale], c[v::image_yscale], c[v::shadowRot],
               kWhite, 1);
    });
    q.call(f::shader_reset);
}
