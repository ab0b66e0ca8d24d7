// Shadows: every caster (a descendant of oParShadowCaster) throws a flat
// silhouette of its own frame a few pixels to the right onto the wall. The
// drawer paints them all in one stretch under the shadow shader, which turns
// each opaque texel into the dark colour; in the default drawing state only
// fully opaque texels reach the room.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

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
size_t g_covered = 0;

bool IsParticle(double object) {
    return object == index(oParticlePuff) || object == index(oParticleSparkle) || object == index(oParticleFire) ||
           object == index(oParticleSplash) || object == index(oParticleBigPuff);
}

// A position every edge sum of a frame keeps exact in single precision.
bool Exact(double p) { return std::fabs(p) < 16384 && std::floor(p * 256) == p * 256; }

// A rectangle of room pixels, right and bottom edges outside.
struct Rect {
    double left, top, right, bottom;
};

// A particle draws its own frame over its shadow later in the same view
// (depth -9 or -10, after the drawer's 10), unscaled, unturned, alpha 1, in
// the drawing state that overwrites; nothing drawn in between moves, hides or
// removes a particle or reads the room's picture. Where that frame is opaque
// over its whole cell, the pixels of the cell end as the frame's, whatever the
// pass drew there. The cell of such a particle as it stands, if it is one.
std::optional<Rect> OpaqueCell(const Scope& c, double sprite, double image, double x, double y, double xscale,
                               double yscale) {
    if (!g_strips || !IsParticle(c[v::object_index]) || xscale != 1 || yscale != 1) return std::nullopt;
    if (!Exact(x) || !Exact(y)) return std::nullopt;
    const std::optional<FrameCell> cell = OpaqueFrame(sprite, image);
    if (!cell) return std::nullopt;
    const double left = x - cell->xOrigin, top = y - cell->yOrigin;
    return Rect{left, top, left + cell->width, top + cell->height};
}

// The opaque cells of the particles the pass meets, filed in a grid of
// kBucket-pixel buckets over all of them, to find the cells that hold a
// given rectangle.
class Covers {
public:
    void Clear() { m_cells.clear(); }
    void Add(const Rect& r) { m_cells.push_back(r); }
    // Files the cells, once all are added, before the first Holds.
    void Seal() {
        m_width = m_height = 0;
        if (m_cells.empty()) return;
        m_left = m_top = INT64_MAX;
        int64_t right = INT64_MIN, bottom = INT64_MIN;
        for (const Rect& r : m_cells) {
            m_left = std::min(m_left, Bucket(r.left));
            m_top = std::min(m_top, Bucket(r.top));
            right = std::max(right, Bucket(r.right));
            bottom = std::max(bottom, Bucket(r.bottom));
        }
        // Cells far apart (a room-wide spread) would make the grid large: then none is filed.
        if ((right - m_left + 1) * (bottom - m_top + 1) > kMaxBuckets) return;
        m_width = right - m_left + 1;
        m_height = bottom - m_top + 1;
        m_starts.assign(size_t(m_width * m_height) + 1, 0);
        ForEachBucket([this](size_t b, uint32_t) { ++m_starts[b + 1]; });
        for (size_t b = 1; b < m_starts.size(); ++b) m_starts[b] += m_starts[b - 1];
        m_filed.resize(m_starts.back());
        m_next.assign(m_starts.begin(), m_starts.end() - 1);
        ForEachBucket([this](size_t b, uint32_t cell) { m_filed[m_next[b]++] = cell; });
    }
    // Whether one cell holds all of r: every cell that does touches r's
    // top-left bucket.
    bool Holds(const Rect& r) const {
        const int64_t bx = Bucket(r.left) - m_left, by = Bucket(r.top) - m_top;
        if (bx < 0 || by < 0 || bx >= m_width || by >= m_height) return false;
        const size_t b = size_t(by * m_width + bx);
        for (uint32_t k = m_starts[b]; k < m_starts[b + 1]; ++k) {
            const Rect& c = m_cells[m_filed[k]];
            if (c.left <= r.left && c.top <= r.top && r.right <= c.right && r.bottom <= c.bottom) return true;
        }
        return false;
    }

private:
    static constexpr double kBucket = 16;
    static constexpr int64_t kMaxBuckets = 1 << 16;
    // Cells are exact and within 16384 pixels of the origin.
    static int64_t Bucket(double p) { return int64_t(std::floor(p / kBucket)); }
    template <class Fn>
    void ForEachBucket(Fn fn) const {
        for (size_t k = 0; k < m_cells.size(); ++k) {
            const Rect& r = m_cells[k];
            for (int64_t by = Bucket(r.top); by <= Bucket(r.bottom); ++by) {
                for (int64_t bx = Bucket(r.left); bx <= Bucket(r.right); ++bx) {
                    fn(size_t((by - m_top) * m_width + (bx - m_left)), uint32_t(k));
                }
            }
        }
    }
    std::vector<Rect> m_cells;
    int64_t m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    std::vector<uint32_t> m_starts, m_next, m_filed;
};

// What the pass draws for one caster, in the walk's order.
struct Cast {
    CInstance* caster;
    double sprite, image, x, y, length, xscale, yscale, rot;
    // The strip right of a particle's opaque frame that its frame leaves
    // showing, drawn alone with edges that land exactly on the frame's and
    // the whole shadow's; none for the whole shadow.
    std::optional<Rect> strip;
    // Where the strip starts in the frame.
    double stripLeft;
};

std::vector<Cast> g_casts;
Covers g_covers;

}  // namespace

void shadows::SetStrips(bool on) { g_strips = on; }
size_t shadows::CoveredStrips() { return g_covered; }

QBL_EVENT(oParShadowCaster, Create_0) {
    q[v::shadowLength] = kShadowLength;
    q[v::shadowRot] = 0;
}

// The casters are read first and drawn after, in the same order: a
// particle's strip that another particle's opaque frame holds whole ends as
// that frame, drawn over it later, so it is not drawn.
QBL_EVENT(oShadows, Draw_0) {
    q.call(f::shader_set, index(shShadows));
    ViewTest view;
    g_casts.clear();
    g_covers.Clear();
    // Nothing is made or destroyed while shadows are drawn.
    q.withAhead(index(oParShadowCaster), {&v::shadowLength, &v::shadowRot}, [&view](const Scope& c) {
        if (!gt(c[v::shadowLength], 0) || !operand(c[v::visible])) return;
        if (!view.Sees(c)) return;
        Cast cast{c.self,          c[v::sprite_index], c[v::image_index],  c[v::x],       c[v::y], c[v::shadowLength],
                  c[v::image_xscale], c[v::image_yscale], c[v::shadowRot], std::nullopt, 0};
        const std::optional<Rect> cell = OpaqueCell(c, cast.sprite, cast.image, cast.x, cast.y, cast.xscale, cast.yscale);
        if (cell) {
            g_covers.Add(*cell);
            const double width = cell->right - cell->left;
            if (cast.rot == 0 && cast.length == std::floor(cast.length) && cast.length < width) {
                cast.strip = Rect{cell->right, cell->top, cell->right + cast.length, cell->bottom};
                cast.stripLeft = width - cast.length;
            }
        }
        g_casts.push_back(cast);
    });
    g_covers.Seal();
    g_covered = 0;
    for (const Cast& cast : g_casts) {
        if (cast.strip) {
            if (g_covers.Holds(*cast.strip)) {
                ++g_covered;
                continue;
            }
            const Rect& s = *cast.strip;
            DrawOpaqueFramePart(cast.sprite, cast.image, cast.stripLeft, 0, cast.length, s.bottom - s.top, s.left, s.top,
                                kWhite);
            continue;
        }
        const Scope c{cast.caster, q.self};
        c.call(f::draw_sprite_ext, cast.sprite, cast.image, cast.x + cast.length, cast.y, cast.xscale, cast.yscale, cast.rot,
               kWhite, 1);
    }
    q.call(f::shader_reset);
}
