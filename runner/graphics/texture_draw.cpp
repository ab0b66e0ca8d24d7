// Textured quads into the vertex batch.
#include "runner/graphics/texture_draw.h"

#include <algorithm>
#include <cmath>

#include "runner/graphics/camera.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"

bool g_CornerIdEnabled = false;
void (*g_RoomSizeHook)(int* width, int* height) = nullptr;

namespace {

// Vertex orders by corner (0 TL, 1 TR, 2 BR, 3 BL).
constexpr int kStandard[6] = {0, 1, 2, 2, 3, 0};
constexpr int kPart[6] = {0, 1, 3, 1, 2, 3};
constexpr int kTiledPage[6] = {3, 0, 1, 1, 2, 3};
constexpr int kFan[4] = {0, 1, 2, 3};
// Corner ids by corner: the usual ones, and those of the tiled page draw.
constexpr int kIds[4] = {0, 1, 2, 3};
constexpr int kTiledIds[4] = {1, 2, 3, 0};

struct Quad {
    float x[4], y[4];
    float u0, v0, u1, v1;
    uint32_t colour[4];
};

uint32_t WithId(uint32_t c, int id) {
    c &= ~0x10001u;
    if (id & 1) c |= 1u;
    if (id & 2) c |= 0x10000u;
    return c;
}

void Write(BatchVertex* v, const Quad& q, const int* order, int n, const int* ids) {
    const float z = GR_Draw_GetDepth();
    const bool withIds = ids && g_CornerIdEnabled;
    for (int i = 0; i < n; ++i) {
        const int k = order[i];
        v[i].x = q.x[k];
        v[i].y = q.y[k];
        v[i].z = z;
        v[i].colour = withIds ? WithId(q.colour[k], ids[k]) : q.colour[k];
        v[i].u = (k == 0 || k == 3) ? q.u0 : q.u1;
        v[i].v = (k == 0 || k == 1) ? q.v0 : q.v1;
    }
}

bool Emit(TextureRecord* record, const Quad& q, const int* order, const int* ids) {
    auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, record, 24, 6));
    Write(v, q, order, 6, ids);
    return true;
}

// An unrotated rectangle of one colour in the standard order, written straight
// into the batch: the vertices Place and Write would give it, without their
// per-corner choices (most sprites a frame are drawn this way).
bool EmitRect(TextureRecord* record, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              uint32_t colour) {
    auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, record, 24, 6));
    const float z = GR_Draw_GetDepth();
    uint32_t c[4] = {colour, colour, colour, colour};
    if (g_CornerIdEnabled) {
        for (int k = 0; k < 4; ++k) c[k] = WithId(colour, kIds[k]);
    }
    const BatchVertex tl{x0, y0, z, c[0], u0, v0}, tr{x1, y0, z, c[1], u1, v0};
    const BatchVertex br{x1, y1, z, c[2], u1, v1}, bl{x0, y1, z, c[3], u0, v1};
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    return true;
}

// Corners of the rectangle (l, t)-(r, b) of offsets from the pivot, rotated
// when |angle| reaches the threshold.
void Place(Quad* q, float x, float y, float l, float t, float r, float b, float angle, float threshold) {
    const float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    const bool rotate = std::fabs(angle) >= threshold;
    const float s = rotate ? std::sin(angle) : 0.0f, c = rotate ? std::cos(angle) : 1.0f;
    for (int i = 0; i < 4; ++i) {
        if (rotate) {
            q->x[i] = x + c * px[i] + s * py[i];
            q->y[i] = y - s * px[i] + c * py[i];
        } else {
            q->x[i] = x + px[i];
            q->y[i] = y + py[i];
        }
    }
}

void OneColour(Quad* q, uint32_t c) { std::fill(q->colour, q->colour + 4, c); }

// Alpha byte rounded to nearest, ties to even (the General and tiled forms).
uint32_t RoundedArgb(uint32_t colour, float alpha) {
    const float a = alpha > 0.0f ? std::min(alpha * 255.0f, 255.0f) : 0.0f;  // not a number: 0
    return GR_Colour_ScriptToARGB(colour, uint32_t(std::nearbyint(a)));
}

uint32_t White() { return GR_Colour_ToARGB(0xFFFFFF, GR_Draw_GetAlpha()); }

TextureEntry* LiveEntry(int tex) { return GR_Texture_Exists(tex) ? GR_Texture_Entry(tex) : nullptr; }

TextureEntry* PageOf(const TPageEntry* e) { return e ? LiveEntry(e->texture) : nullptr; }

void SourceUVs(Quad* q, const TPageEntry* e, const TextureEntry* t) {
    q->u0 = float(e->sourceX) * t->texelWidth;
    q->v0 = float(e->sourceY) * t->texelHeight;
    q->u1 = float(e->sourceX + e->sourceWidth) * t->texelWidth;
    q->v1 = float(e->sourceY + e->sourceHeight) * t->texelHeight;
}

// Tiles meet edge to edge, so at some sub-pixel positions a pixel's centre
// falls exactly on the edge between two tiles, where the texture coordinate
// is exactly the image's edge: point sampling may then take the texel beyond
// it (a neighbour on the page, or padding), a seam of another colour. Pulling
// the coordinates in by a small fraction of a texel keeps every sample inside
// the image and moves no sample taken at a texel's centre.
constexpr float kTileInset = 1.0f / 64;
void InsetForTiling(Quad* q, const TextureEntry* t) {
    const float du = kTileInset * t->texelWidth, dv = kTileInset * t->texelHeight;
    q->u0 += du;
    q->u1 -= du;
    q->v0 += dv;
    q->v1 -= dv;
}

// One axis of a tiled whole texture: the first tile's anchor (one tile before
// the area when tiling) and how many tiles reach across it. The tiles are
// counted, not stepped to: far from zero a float anchor plus a small tile
// rounds back to itself, and a walk from the origin to a far area would
// take as many steps as there are tiles on the way.
struct TileRun {
    double first;
    int64_t count;
};

TileRun TileRunOf(float p, bool tiled, float tile, float areaStart, float areaSize) {
    double a = std::nearbyint(double(p));
    const double start = areaStart, end = double(areaStart) + double(areaSize);
    if (tiled) {
        a = std::fmod(a, double(tile));
        if (a > 0) a -= tile;
        // The first anchor whose tile reaches the area's start.
        const double k = std::ceil((start - a) / tile - 1);
        if (k > 0) a += k * tile;
    }
    if (std::isnan(a) || std::isnan(end)) return {a, 1};  // no comparison holds: one tile, as stepping gave
    if (end <= a) return {a, 0};
    if (!tiled) return {a, 1};
    // No more tiles than cover the area from one tile before it, whatever
    // rounding did to a far anchor.
    const double n = std::min(std::ceil((end - a) / tile), std::ceil(double(areaSize) / tile) + 1);
    if (!(n < 9.0e15)) return {a, 0};  // an endless area is never covered
    return {a, int64_t(n)};
}

void FixZeroTarget(TPageEntry* e) {
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
}

// Steps 1 to 5 and 7 of a part of a page entry: the moved pivot, the clipped
// size and the uvs. False when nothing is left to draw.
bool ClipPart(const TPageEntry* e, const TextureEntry* t, float left, float top, float* width, float* height, float* x,
              float* y, float xs, float ys, float angle, Quad* q) {
    const float s = std::sin(angle), c = std::cos(angle);
    float ox, oy;
    if (e->targetX > left) {
        const float d = e->targetX - left;
        *x += std::trunc(d * c * xs);
        *y -= std::trunc(d * s * ys);
        *width -= d;
        ox = 0;
    } else {
        ox = left - e->targetX;
    }
    if (e->targetY > top) {
        const float d = e->targetY - top;
        *x += std::trunc(d * s * xs);
        *y += std::trunc(d * c * ys);
        *height -= d;
        oy = 0;
    } else {
        oy = top - e->targetY;
    }
    if (ox + *width > e->targetWidth) *width = e->targetWidth - ox;
    if (oy + *height > e->targetHeight) *height = e->targetHeight - oy;
    if (*width <= 0 || *height <= 0) return false;
    const float rx = float(e->sourceWidth) / float(e->targetWidth ? e->targetWidth : 1);
    const float ry = float(e->sourceHeight) / float(e->targetHeight ? e->targetHeight : 1);
    q->u0 = (e->sourceX + rx * ox) * t->texelWidth;
    q->v0 = (e->sourceY + ry * oy) * t->texelHeight;
    q->u1 = (e->sourceX + rx * ox + rx * *width) * t->texelWidth;
    q->v1 = (e->sourceY + ry * oy + ry * *height) * t->texelHeight;
    return true;
}

}  // namespace

uint32_t GR_Colour_ToARGB(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    const uint32_t byte = a >= 255.0f ? 255u : a > 0.0f ? uint32_t(a) : 0u;
    return GR_Colour_ScriptToARGB(colour, byte);
}

bool GR_Texture_EmitQuad(TextureRecord* record, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                         float u0, float v0, float u1, float v1, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    const Quad q{{x0, x1, x2, x3}, {y0, y1, y2, y3}, u0, v0, u1, v1, {c0, c1, c2, c3}};
    return Emit(record, q, kStandard, kIds);
}

bool GR_Texture_Draw(int tex, float x, float y) {
    TextureEntry* t = LiveEntry(tex);
    if (!t) return false;
    Quad q;
    Place(&q, x, y, 0, 0, t->width, t->height, 0, 1);
    q.u0 = q.v0 = 0;
    q.u1 = t->texelWidth * t->width;
    q.v1 = t->texelHeight * t->height;
    OneColour(&q, White());
    return Emit(t->record, q, kStandard, kIds);
}

bool GR_Texture_DrawExt(int tex, float xo, float yo, float x, float y, float xs, float ys, float angle, uint32_t colour,
                        float alpha) {
    TextureEntry* t = LiveEntry(tex);
    if (!t) return false;
    if (t->width == 0 || t->height == 0) {
        t->width = t->height = 8;
        t->texelWidth = t->texelHeight = 0.125f;
    }
    const float l = -xo * xs, top = -yo * ys;
    Quad q;
    Place(&q, x, y, l, top, l + t->width * xs, top + t->height * ys, angle, 0.001f);
    q.u0 = q.v0 = 0;
    q.u1 = t->texelWidth * t->width;
    q.v1 = t->texelHeight * t->height;
    OneColour(&q, GR_Colour_ToARGB(colour, alpha));
    return Emit(t->record, q, kStandard, nullptr);
}

static bool TexturePart(int tex, float left, float top, float width, float height, float x, float y, float xs, float ys,
                        float angle, const uint32_t* colours, float threshold) {
    TextureEntry* t = LiveEntry(tex);
    if (!t) return false;
    Quad q;
    Place(&q, x, y, 0, 0, width * xs, height * ys, angle, threshold);
    q.u0 = left * t->texelWidth;
    q.v0 = top * t->texelHeight;
    q.u1 = (left + width) * t->texelWidth;
    q.v1 = (top + height) * t->texelHeight;
    std::copy(colours, colours + 4, q.colour);
    return Emit(t->record, q, kStandard, nullptr);
}

bool GR_Texture_DrawPart(int tex, float left, float top, float width, float height, float x, float y, float xs, float ys,
                         float angle, uint32_t colour, float alpha) {
    const uint32_t c = GR_Colour_ToARGB(colour, alpha);
    const uint32_t cs[4] = {c, c, c, c};
    return TexturePart(tex, left, top, width, height, x, y, xs, ys, angle, cs, 0.001f);
}

bool GR_Texture_DrawGeneral(int tex, float left, float top, float width, float height, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const uint32_t cs[4] = {GR_Colour_ToARGB(c1, alpha), GR_Colour_ToARGB(c2, alpha), GR_Colour_ToARGB(c3, alpha),
                            GR_Colour_ToARGB(c4, alpha)};
    return TexturePart(tex, left, top, width, height, x, y, xs, ys, angle, cs, 0.01f);
}

bool GR_Texture_DrawTiled(int tex, float xo, float yo, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    TextureEntry* t = LiveEntry(tex);
    if (!t) return false;
    const float tw = std::trunc(t->width * xs), th = std::trunc(t->height * ys);
    if (!(tw >= 1) || !(th >= 1)) return false;
    Quad q;
    OneColour(&q, RoundedArgb(colour, alpha));
    q.u0 = q.v0 = 0;
    q.u1 = t->width * t->texelWidth;
    q.v1 = t->height * t->texelHeight;
    InsetForTiling(&q, t);
    const float l = -xo * xs, top = -yo * ys, r = l + t->width * xs, b = top + t->height * ys;
    const TileRun cols = TileRunOf(x, htiled, tw, areaLeft, areaWidth);
    const TileRun rows = TileRunOf(y, vtiled, th, areaTop, areaHeight);
    for (int64_t i = 0; i < cols.count; ++i) {
        const float ax = float(cols.first + double(i) * tw);
        for (int64_t j = 0; j < rows.count; ++j) {
            Place(&q, ax, float(rows.first + double(j) * th), l, top, r, b, 0, 1);
            Write(static_cast<BatchVertex*>(GR_Batch_Alloc(6, t->record, 24, 4)), q, kFan, 4, nullptr);
        }
    }
    return true;
}

bool GR_TPage_Draw(TPageEntry* e, float x, float y) {
    TextureEntry* t = PageOf(e);
    if (!t) return false;
    FixZeroTarget(e);
    Quad q;
    SourceUVs(&q, e, t);
    const float l = e->targetX, top = e->targetY;
    return EmitRect(t->record, x + l, y + top, x + (l + e->targetWidth), y + (top + e->targetHeight), q.u0, q.v0, q.u1, q.v1,
                    White());
}

bool GR_TPage_DrawStretched(TPageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            uint32_t colour, float alpha) {
    TextureEntry* t = PageOf(e);
    if (!t) return false;
    Quad q{{x1, x2, x3, x4}, {y1, y2, y3, y4}, 0, 0, 0, 0, {}};
    SourceUVs(&q, e, t);
    OneColour(&q, GR_Colour_ToARGB(colour, alpha));
    return Emit(t->record, q, kStandard, kIds);
}

bool GR_TPage_DrawExt(TPageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle, uint32_t colour,
                      float alpha) {
    TextureEntry* t = PageOf(e);
    if (!t) return false;
    FixZeroTarget(e);
    const float l = (e->targetX - xo) * xs, top = (e->targetY - yo) * ys;
    const float r = l + e->targetWidth * xs, b = top + e->targetHeight * ys;
    Quad q;
    SourceUVs(&q, e, t);
    // Unturned (as Place leaves an angle under its threshold), the corners are
    // the rectangle's: the straight writer gives the same vertices.
    if (!(std::fabs(angle) >= 0.001f)) {
        return EmitRect(t->record, x + l, y + top, x + r, y + b, q.u0, q.v0, q.u1, q.v1, GR_Colour_ToARGB(colour, alpha));
    }
    Place(&q, x, y, l, top, r, b, angle, 0.001f);
    OneColour(&q, GR_Colour_ToARGB(colour, alpha));
    return Emit(t->record, q, kStandard, kIds);
}

// A part of a page entry in the given vertex order and corner colours.
static bool PagePart(TPageEntry* e, float left, float top, float width, float height, float x, float y, float xs, float ys,
                     float angle, const uint32_t* colours, float threshold, const int* order) {
    TextureEntry* t = PageOf(e);
    if (!t) return false;
    Quad q;
    if (!ClipPart(e, t, left, top, &width, &height, &x, &y, xs, ys, angle, &q)) return true;
    const float u0 = q.u0, v0 = q.v0, u1 = q.u1, v1 = q.v1;
    Place(&q, x, y, 0, 0, width * xs, height * ys, angle, threshold);
    q.u0 = u0, q.v0 = v0, q.u1 = u1, q.v1 = v1;
    std::copy(colours, colours + 4, q.colour);
    return Emit(t->record, q, order, kIds);
}

bool GR_TPage_DrawPart(TPageEntry* e, float left, float top, float width, float height, float x, float y, float xs, float ys,
                       float angle, uint32_t colour, float alpha) {
    const uint32_t c = GR_Colour_ToARGB(colour, alpha);
    const uint32_t cs[4] = {c, c, c, c};
    return PagePart(e, left, top, width, height, x, y, xs, ys, angle, cs, 0.001f, kPart);
}

bool GR_TPage_DrawGeneral(TPageEntry* e, float left, float top, float width, float height, float x, float y, float xs,
                          float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    const uint32_t cs[4] = {RoundedArgb(c1, alpha), RoundedArgb(c2, alpha), RoundedArgb(c3, alpha), RoundedArgb(c4, alpha)};
    return PagePart(e, left, top, width, height, x, y, xs, ys, angle, cs, 0.01f, kStandard);
}

bool GR_TPage_DrawTiled(TPageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                        float, float, float, float, uint32_t colour, float alpha) {
    if (!e || xs < 0.0001f || ys < 0.0001f) return false;
    TextureEntry* t = PageOf(e);
    if (!t) return false;
    // Through a camera that is not 2-D the view rectangle is not what is seen.
    if (GR_Camera_ActiveIsNot2D()) htiled = vtiled = false;
    if (!htiled && !vtiled) return GR_TPage_DrawExt(e, xo, yo, x, y, xs, ys, 0, colour, alpha);
    const float cw = e->untrimmedWidth * xs, ch = e->untrimmedHeight * ys;
    const float left = float(g_View.viewLeft), top = float(g_View.viewTop);
    const float right = float(g_View.viewRight), bottom = float(g_View.viewBottom);
    float hspan, vspan;
    if (htiled) {
        hspan = std::trunc(((right - left + cw - 1) / cw + 2) * cw);
        x = std::fmod(x - left, cw) + left - cw;
    } else {
        hspan = std::trunc(cw);
    }
    if (vtiled) {
        vspan = std::trunc(((bottom - top + ch - 1) / ch + 2) * ch);
        y = std::fmod(y - top, ch) + top - ch;
    } else {
        vspan = std::trunc(ch);
    }
    const double colsD = std::trunc(hspan / cw), rowsD = std::trunc(vspan / ch);
    if (!(colsD >= 1) || !(rowsD >= 1) || colsD * rowsD > kMaxTiledDrawTiles) return true;
    const uint64_t cols = uint64_t(colsD), rows = uint64_t(rowsD), total = cols * rows;
    const uint64_t capTiles = GR_Batch_GetCapacity() / 6;
    // Whole rows per allocation; a row wider than the batch goes in pieces.
    uint64_t perAlloc = total;
    if (total > capTiles) perAlloc = cols <= capTiles ? (capTiles / cols) * cols : capTiles;
    Quad q;
    SourceUVs(&q, e, t);
    InsetForTiling(&q, t);
    OneColour(&q, GR_Colour_ToARGB(colour, alpha));
    const float w = e->targetWidth * xs, h = e->targetHeight * ys;
    BatchVertex* v = nullptr;
    uint64_t left_in_alloc = 0;
    for (uint64_t i = 0; i < total; ++i) {
        if (left_in_alloc == 0) {
            left_in_alloc = std::min(perAlloc, total - i);
            v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, t->record, 24, uint32_t(left_in_alloc * 6)));
        }
        const uint64_t row = i / cols, col = i % cols;
        const float tx = x + e->targetX * xs + float(col) * cw, ty = y + e->targetY * ys + float(row) * ch;
        Place(&q, tx, ty, 0, 0, w, h, 0, 1);
        Write(v, q, kTiledPage, 6, kTiledIds);
        v += 6;
        --left_in_alloc;
    }
    return true;
}
