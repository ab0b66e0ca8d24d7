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
        return lt(Abs(c.self->x - m_x) - m_halfWidth, 0) && lt(Abs(c.self->y - m_y) - m_halfHeight, 0);
    }
    // Whether an answer, once given, may be kept: it came from the camera
    // alone, with no script run.
    bool Kept() const { return m_read && m_camera; }

private:
    bool m_read = false, m_camera = false;
    double m_x = 0, m_y = 0, m_halfWidth = 0, m_halfHeight = 0;
};

bool g_strips = true;
// How many particles ahead of its draw a particle's colour is asked for.
constexpr size_t kDrawAhead = 4;
size_t g_covered = 0, g_hidden = 0;

bool IsParticle(double object) {
    return object == index(oParticlePuff) || object == index(oParticleSparkle) || object == index(oParticleFire) ||
           object == index(oParticleSplash) || object == index(oParticleBigPuff);
}

// A position every edge sum of a frame keeps exact in single precision. The
// magnitudes here fit an int, so a conversion tests for whole numbers and
// floors, where the library calls would cost more than the rest of the test.
bool Exact(double p) {
    if (!(std::fabs(p) < 16384)) return false;
    const double t = p * 256;
    return t == double(int32_t(t));
}
bool Whole(double p) { return std::fabs(p) < 16384 && p == double(int32_t(p)); }
// Floor and ceiling of an edge of a cell (well inside an int).
int64_t FloorOf(double d) {
    const int64_t i = int64_t(d);
    return double(i) > d ? i - 1 : i;
}
int64_t CeilOf(double d) {
    const int64_t i = int64_t(d);
    return double(i) < d ? i + 1 : i;
}

// A rectangle of room pixels, right and bottom edges outside.
struct Rect {
    double left, top, right, bottom;
};

// OpaqueFrame for one pass: particles show a handful of frames, and neither
// the texture filter nor a sprite changes while shadows are drawn. Entries
// hold the sprite and frame as whole numbers, as OpaqueFrame takes them: a
// particle's image runs through fractions between frames.
class FrameCells {
public:
    void Clear() {
        for (Entry& e : m_entries) e.used = false;
    }
    std::optional<FrameCell> Of(double sprite, double image) {
        if (!std::isfinite(sprite) || !std::isfinite(image) || std::fabs(sprite) > 1e9 || std::fabs(image) > 1e9) {
            return OpaqueFrame(sprite, image);
        }
        const int32_t s = int32_t(sprite), i = int32_t(image);
        Entry& e = m_entries[(uint32_t(s) * 31u + uint32_t(i)) % kEntries];
        if (!e.used || e.sprite != s || e.image != i) e = Entry{s, i, OpaqueFrame(sprite, image), true};
        return e.cell;
    }

private:
    static constexpr size_t kEntries = 64;
    struct Entry {
        int32_t sprite = 0, image = 0;
        std::optional<FrameCell> cell;
        bool used = false;
    };
    Entry m_entries[kEntries];
};
FrameCells g_frames;

// A particle draws its own frame over its shadow later in the same view
// (depth -9 or -10, after the drawer's 10), unscaled, unturned, alpha 1, in
// the drawing state that overwrites; nothing drawn in between moves, hides or
// removes a particle or reads the room's picture. Where that frame is opaque
// over its whole cell, the pixels of the cell end as the frame's, whatever the
// pass drew there. The cell of such a particle as it stands, if it is one.
std::optional<Rect> OpaqueCell(const Scope& c, double sprite, double image, double x, double y, double xscale,
                               double yscale) {
    if (!g_strips || !IsParticle(c.self->object_index) || xscale != 1 || yscale != 1) return std::nullopt;
    if (!Exact(x) || !Exact(y)) return std::nullopt;
    const std::optional<FrameCell> cell = g_frames.Of(sprite, image);
    if (!cell) return std::nullopt;
    const double left = x - cell->xOrigin, top = y - cell->yOrigin;
    return Rect{left, top, left + cell->width, top + cell->height};
}

// Room pixels that particles' opaque frames drawn after the pass cover, one
// bit a pixel over a box of whole pixels; a pixel outside the box is never
// covered.
class CoverMap {
public:
    // Clears the map over the box of `cells` (whole edges); false, with an
    // empty box, when cells far apart (a room-wide spread) would make it large.
    bool Reset(const std::vector<Rect>& cells) {
        m_width = m_height = m_words = 0;
        if (cells.empty()) return true;
        double left = cells[0].left, top = cells[0].top, right = cells[0].right, bottom = cells[0].bottom;
        for (const Rect& r : cells) {
            left = std::min(left, r.left);
            top = std::min(top, r.top);
            right = std::max(right, r.right);
            bottom = std::max(bottom, r.bottom);
        }
        if ((right - left) * (bottom - top) > kMaxPixels) return false;
        m_left = int64_t(left);
        m_top = int64_t(top);
        m_width = int64_t(right - left);
        m_height = int64_t(bottom - top);
        m_words = (m_width + 63) / 64;
        m_bits.assign(size_t(m_words * m_height), 0);
        return true;
    }
    // Whether every pixel r touches is covered.
    bool Holds(const Rect& r) const {
        const int64_t x0 = FloorOf(r.left) - m_left, x1 = CeilOf(r.right) - m_left;
        const int64_t y0 = FloorOf(r.top) - m_top, y1 = CeilOf(r.bottom) - m_top;
        if (x0 < 0 || y0 < 0 || x1 > m_width || y1 > m_height || x0 >= x1 || y0 >= y1) return false;
        const Span s = SpanOf(x0, x1);
        for (int64_t y = y0; y < y1; ++y) {
            const uint64_t* row = m_bits.data() + y * m_words;
            if ((row[s.first] & s.firstMask) != s.firstMask || (row[s.last] & s.lastMask) != s.lastMask) return false;
            for (int64_t w = s.first + 1; w < s.last; ++w) {
                if (row[w] != ~uint64_t(0)) return false;
            }
        }
        return true;
    }
    // Covers the pixels of a cell with whole edges inside the box (never
    // empty: an opaque frame has pixels).
    void Add(const Rect& r) {
        const int64_t x0 = int64_t(r.left) - m_left, x1 = int64_t(r.right) - m_left;
        const Span s = SpanOf(x0, x1);
        for (int64_t y = int64_t(r.top) - m_top; y < int64_t(r.bottom) - m_top; ++y) {
            uint64_t* row = m_bits.data() + y * m_words;
            row[s.first] |= s.firstMask;
            for (int64_t w = s.first + 1; w < s.last; ++w) row[w] = ~uint64_t(0);
            row[s.last] |= s.lastMask;
        }
    }

private:
    static constexpr double kMaxPixels = 1 << 20;
    // The words of a row holding pixels x0 to x1 - 1 (0 <= x0 < x1) and the
    // pixels' bits in the first and the last; the same for every row of a cell.
    struct Span {
        int64_t first, last;
        uint64_t firstMask, lastMask;
    };
    static Span SpanOf(int64_t x0, int64_t x1) {
        Span s{x0 / 64, (x1 - 1) / 64, ~uint64_t(0) << (x0 % 64), ~uint64_t(0) >> (63 - (x1 - 1) % 64)};
        if (s.first == s.last) s.firstMask = s.lastMask = s.firstMask & s.lastMask;
        return s;
    }
    int64_t m_left = 0, m_top = 0, m_width = 0, m_height = 0, m_words = 0;
    std::vector<uint64_t> m_bits;
};

// A particle the room draws after the pass, as the pass found it: where its
// opaque frame will stand, and whether particles drawn after it cover that
// whole, so that its own draw is left out.
struct Planned {
    // Where its colour's slot lies (its draw reads it), or null.
    const void* colour;
    double sprite, image, x, y;
    bool opaque, hidden;
    Rect cell;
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
    // The particle's opaque cell as it stands, if it has one.
    std::optional<Rect> cell;
};

std::vector<Cast> g_casts;

// The casts of particles by caster: the plan asks the same of the same
// particles (nothing moves while shadows are drawn). Open addressing over a
// power-of-two table, rebuilt each pass.
class CastIndex {
public:
    void Build(const std::vector<Cast>& casts) {
        size_t size = 16;
        while (size < casts.size() * 2) size *= 2;
        m_slots.assign(size, Slot{nullptr, 0});
        for (size_t k = 0; k < casts.size(); ++k) {
            if (!IsParticle(casts[k].caster->object_index)) continue;
            size_t at = Hash(casts[k].caster);
            while (m_slots[at].caster) at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = Slot{casts[k].caster, uint32_t(k)};
        }
    }
    // The cast of a particle, or null.
    const Cast* Of(const CInstance* caster, const std::vector<Cast>& casts) const {
        for (size_t at = Hash(caster); m_slots[at].caster; at = (at + 1) & (m_slots.size() - 1)) {
            if (m_slots[at].caster == caster) return &casts[m_slots[at].index];
        }
        return nullptr;
    }

private:
    struct Slot {
        const CInstance* caster;
        uint32_t index;
    };
    size_t Hash(const CInstance* p) const {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> 40) & (m_slots.size() - 1);
    }
    std::vector<Slot> m_slots;
};
CastIndex g_castIndex;
CoverMap g_map;
// The particles in the room's draw order and the next to draw; a particle's
// step ends the plan.
std::vector<Planned> g_plan;
size_t g_next = 0;
std::vector<CInstance*> g_drawn;
std::vector<Rect> g_cells;

// The plan for the particles the room draws after the pass, made from the
// last drawn back to the first: a particle on a whole pixel whose opaque cell
// the frames after it cover is left out. Fills the map with every cell.
void Plan(const Scope& q, ViewTest& view) {
    g_plan.clear();
    g_next = 0;
    g_hidden = 0;
    g_cells.clear();
    if (!g_strips || !DrawnLastFirst(IsParticle, &g_drawn)) {
        g_map.Reset(g_cells);
        return;
    }
    const bool kept = view.Kept();
    if (kept) g_castIndex.Build(g_casts);
    for (CInstance* inst : g_drawn) {
        const Scope c{inst, q.self};
        Planned p{SlotAddress(inst, v::partCol), 0, 0, 0, 0, false, false, Rect{}};
        // A particle cast a shadow only where the view sees it, and its cell
        // was found then from the same values.
        const Cast* cast = kept ? g_castIndex.Of(inst, g_casts) : nullptr;
        if (cast || view.Sees(c)) {
            p.sprite = inst->sprite_index;
            p.image = inst->image_index;
            p.x = inst->x;
            p.y = inst->y;
            const std::optional<Rect> cell =
                !Whole(p.x) || !Whole(p.y) ? std::nullopt
                : cast                     ? cast->cell
                                           : OpaqueCell(c, p.sprite, p.image, p.x, p.y, inst->image_xscale, inst->image_yscale);
            if (cell) {
                p.opaque = true;
                p.cell = *cell;
                g_cells.push_back(*cell);
            }
        }
        g_plan.push_back(p);
    }
    if (!g_map.Reset(g_cells)) {
        for (Planned& p : g_plan) p.opaque = false;
    }
    for (Planned& p : g_plan) {
        if (!p.opaque) continue;
        p.hidden = g_map.Holds(p.cell);
        if (!p.hidden) g_map.Add(p.cell);
    }
    std::reverse(g_plan.begin(), g_plan.end());
}

}  // namespace

void shadows::SetStrips(bool on) { g_strips = on; }
size_t shadows::CoveredStrips() { return g_covered; }
size_t shadows::HiddenParticles() { return g_hidden; }

bool shadows::Hidden(double sprite, double image, double x, double y, double xscale, double yscale) {
    if (g_next >= g_plan.size()) return false;
    const Planned& p = g_plan[g_next];
    // Out of the planned order, or changed since: the rest is drawn as it
    // stands. (Another particle with the planned values draws the same.)
    if (p.opaque && (p.sprite != sprite || p.image != image || p.x != x || p.y != y || xscale != 1 || yscale != 1)) {
        g_plan.clear();
        return false;
    }
    ++g_next;
    g_hidden += p.hidden;
    // A particle drawn a few after this one reads its colour's slot, on a
    // line of its own: asked for now.
    if (g_next + kDrawAhead < g_plan.size() && !g_plan[g_next + kDrawAhead].hidden) {
        __builtin_prefetch(g_plan[g_next + kDrawAhead].colour);
    }
    return p.hidden;
}

void shadows::Stepped() {
    if (!g_plan.empty()) g_plan.clear();
}

QBL_EVENT(oParShadowCaster, Create_0) {
    q[v::shadowLength] = kShadowLength;
    q[v::shadowRot] = 0;
}

// The casters are read first and drawn after, in the same order: a
// particle's strip that the opaque frames of particles drawn later cover
// whole ends as those frames, so it is not drawn; nor is a particle's own
// frame that the frames of particles drawn after it cover whole.
//
// The pass reads builtin variables (position, sprite, frame, scale,
// visibility, object) from the instance's fields, as their getters give them.
QBL_EVENT(oShadows, Draw_0) {
    q.call(f::shader_set, index(shShadows));
    g_frames.Clear();
    ViewTest view;
    g_casts.clear();
    // Nothing is made or destroyed while shadows are drawn.
    q.withAhead(index(oParShadowCaster), {&v::shadowLength, &v::shadowRot}, [&view](const Scope& c) {
        const CInstance* i = c.self;
        const double length = c[v::shadowLength];
        if (!gt(length, 0) || !operand(i->visible)) return;
        if (!view.Sees(c)) return;
        Cast cast{c.self,          double(i->sprite_index), i->image_index, i->x,         i->y, length,
                  i->image_xscale, i->image_yscale,         c[v::shadowRot], std::nullopt, 0, std::nullopt};
        const std::optional<Rect> cell = OpaqueCell(c, cast.sprite, cast.image, cast.x, cast.y, cast.xscale, cast.yscale);
        cast.cell = cell;
        if (cell) {
            const double width = cell->right - cell->left;
            if (cast.rot == 0 && cast.length == std::floor(cast.length) && cast.length < width) {
                cast.strip = Rect{cell->right, cell->top, cell->right + cast.length, cell->bottom};
                cast.stripLeft = width - cast.length;
            }
        }
        g_casts.push_back(cast);
    });
    Plan(q, view);
    g_covered = 0;
    for (const Cast& cast : g_casts) {
        if (cast.strip) {
            if (g_map.Holds(*cast.strip)) {
                ++g_covered;
                continue;
            }
            const Rect& s = *cast.strip;
            DrawOpaqueFramePart(cast.sprite, cast.image, cast.stripLeft, 0, cast.length, s.bottom - s.top, s.left, s.top,
                                kWhite);
            continue;
        }
        const Scope c{cast.caster, q.self};
        c.drawSpriteExt(cast.sprite, cast.image, cast.x + cast.length, cast.y, cast.xscale, cast.yscale, cast.rot, kWhite,
                        1);
    }
    q.call(f::shader_reset);
}
