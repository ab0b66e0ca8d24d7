// The 2D shapes: each writes its vertices straight into the vertex batch
// with the white texture, in the draw colour or in given script colours.
#include "runner/graphics/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/error_report.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

// Turns 2D shapes into vertices in the shared batch. A shape works out its corners, reserves room
// through Plain or Textured and fills it with Put, which adds the current drawing depth. Colours
// come from the draw colour or from script colours joined with the draw alpha, and curves read a
// shared table of cosines and sines. User primitives take another path: GR_Draw_PrimitiveBegin
// resets this object, the vertex calls fill it, and GR_Draw_PrimitiveEnd copies it to the batch.
GR_UserPrimitive g_UserPrimitive;

namespace {

// Numbered 1 to 6 without gaps. GR_Draw_PrimitiveEnd compares a script's kind with the first and
// last of these, so the order matters.
enum : int { kPointList = 1, kLineList, kLineStrip, kTriangleList, kTriangleStrip, kTriangleFan };

// Script colours, still to pass through Argb. Each has three equal bytes, so the order of red and
// blue makes no difference.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kGrey = 0x808080;

// Written straight into batch memory, so the field order and the 16 bytes are part of the vertex
// format: three floats and a colour.
struct PlainVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(PlainVertex) == 16, "the batch's untextured vertex");

// Point i of a circle cut into n segments. At most 64 segments need 65 entries, because the last
// point repeats the first to close the circle. n is 0 until the first use, and after that a
// multiple of 4 in 4..64.
struct Precision {
    int n = 0;
    float cosines[65] = {};
    float sines[65] = {};
};
Precision g_precision;

TextureRecord* White() { return GR_Texture_Get(g_D3D.whiteTexture); }

// Already ARGB with its alpha, whereas a script colour needs Argb to take on the current draw
// alpha.
uint32_t DrawColour() { return g_DrawColour.colour; }
uint32_t Argb(uint32_t scriptColour) { return GR_Colour_ScriptToARGB(scriptColour, g_DrawColour.alpha); }
// Each shape decides where the offset goes: points and lines add it at every vertex, filled
// rectangles only at the right and bottom, and triangles not at all.
float OffsetX() { return g_Matrices.primitiveOffsetX; }
float OffsetY() { return g_Matrices.primitiveOffsetY; }

// The stride of 16 must match PlainVertex. The caller has to fill all the vertices it asks for, as
// they are already reserved in the batch.
PlainVertex* Plain(int kind, uint32_t count) {
    return static_cast<PlainVertex*>(GR_Batch_Alloc(kind, White(), 16, count));
}

// As Plain, but with 24-byte vertices that carry texture coordinates; Put sets those to 0, 0 on
// the white texture.
BatchVertex* Textured(int kind, uint32_t count) {
    return static_cast<BatchVertex*>(GR_Batch_Alloc(kind, White(), 24, count));
}

void Put(PlainVertex* v, float x, float y, uint32_t colour) { *v = PlainVertex{x, y, GR_Draw_GetDepth(), colour}; }
void Put(BatchVertex* v, float x, float y, uint32_t colour) { *v = BatchVertex{x, y, GR_Draw_GetDepth(), colour, 0, 0}; }

bool Whole(float v) { return std::floor(v) == v; }

// The four corners of a wide line, in fan order.
bool WideLine(float x1, float y1, float x2, float y2, float width, float out[8]) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Stops the division by the length below, and tells the caller to draw nothing.
    if (length == 0.0f) return false;
    const float px1 = x1 + OffsetX(), py1 = y1 + OffsetY(), px2 = x2 + OffsetX(), py2 = y2 + OffsetY();
    const float h = width * 0.5f;
    // A step of half the width along the line; turning it by a right angle gives the step to each
    // side. For (0, 0) to (10, 0) with width 4 it is (2, 0), and without an offset the corners are
    // (0, 2), (10, 2), (10, -2) and (0, -2).
    const float ux = (px2 - px1) * h / length, uy = (py2 - py1) * h / length;
    const float c[8] = {px1 - uy, py1 + ux, px2 - uy, py2 + ux, px2 + uy, py2 - ux, px1 + uy, py1 - ux};
    std::memcpy(out, c, sizeof c);
    return true;
}

// Point i on the ellipse, starting at the right-hand end for i = 0. Valid for 0..n, and the table
// must be filled first.
void Rim(float cx, float cy, float rx, float ry, int i, float* x, float* y) {
    *x = cx + g_precision.cosines[i] * rx;
    *y = cy + g_precision.sines[i] * ry;
}

}  // namespace

void GR_Draw_Clear(uint32_t colour) {
    // Shapes still waiting in the batch belong before the clear; without the flush they would be
    // drawn after it and show on top.
    GraphicsFlush();
    GR_D3D_Clear(colour, 1.0f, 0, 7);
}

// The alpha byte is ORed in, so the colour's own top byte has to be 0 for the alpha to come out as
// given.
void GR_Draw_ClearAlpha(uint32_t colour, float alpha) { GR_Draw_Clear(colour | (GR_Colour_AlphaToByte(alpha) << 24)); }

void GR_Draw_Point(float x, float y) { Put(Plain(kPointList, 1), x + OffsetX(), y + OffsetY(), DrawColour()); }

void GR_Draw_PointColor(float x, float y, uint32_t colour) {
    Put(Plain(kPointList, 1), x + OffsetX(), y + OffsetY(), Argb(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    PlainVertex* v = Plain(kLineList, 2);
    Put(&v[0], x1 + OffsetX(), y1 + OffsetY(), DrawColour());
    Put(&v[1], x2 + OffsetX(), y2 + OffsetY(), DrawColour());
}

void GR_Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    PlainVertex* v = Plain(kLineList, 2);
    Put(&v[0], x1 + OffsetX(), y1 + OffsetY(), Argb(colour1));
    Put(&v[1], x2 + OffsetX(), y2 + OffsetY(), Argb(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    float c[8];
    // Tested before any room is reserved, so a zero-length line leaves no unfilled vertices in the
    // batch.
    if (!WideLine(x1, y1, x2, y2, width, c)) return;
    PlainVertex* v = Plain(kTriangleFan, 4);
    for (int i = 0; i < 4; ++i) Put(&v[i], c[i * 2], c[i * 2 + 1], DrawColour());
}

// A zero-length line has no direction: like the one-colour form it draws nothing.
void GR_Draw_LineWidthColor(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
    float c[8];
    if (!WideLine(x1, y1, x2, y2, width, c)) return;
    // Follows the corner order of WideLine: corners 0 and 3 lie at the first end, 1 and 2 at the
    // second.
    const uint32_t colours[4] = {Argb(colour1), Argb(colour2), Argb(colour2), Argb(colour1)};
    PlainVertex* v = Plain(kTriangleFan, 4);
    for (int i = 0; i < 4; ++i) Put(&v[i], c[i * 2], c[i * 2 + 1], colours[i]);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = DrawColour();
    // The outline needs a fourth vertex that returns to the first corner, since a line strip
    // doesn't close itself.
    BatchVertex* v = Textured(outline ? kLineStrip : kTriangleList, outline ? 4 : 3);
    Put(&v[0], x1, y1, c);
    Put(&v[1], x2, y2, c);
    Put(&v[2], x3, y3, c);
    if (outline) Put(&v[3], x1, y1, c);
}

void GR_Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                           bool outline) {
    BatchVertex* v = Textured(outline ? kLineStrip : kTriangleList, outline ? 4 : 3);
    Put(&v[0], x1, y1, Argb(c1));
    Put(&v[1], x2, y2, Argb(c2));
    Put(&v[2], x3, y3, Argb(c3));
    if (outline) Put(&v[3], x1, y1, Argb(c1));
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    // Sorting first lets scripts give the corners in either order and makes sure the offset below
    // widens the right and bottom sides.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const uint32_t c = DrawColour();
    const float ox = OffsetX(), oy = OffsetY();
    if (outline) {
        const float corners[5][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
        BatchVertex* strip = Textured(kLineStrip, 5);
        for (int i = 0; i < 5; ++i) Put(&strip[i], corners[i][0] + ox, corners[i][1] + oy, c);
        // The strip leaves its last pixel out: the corners are lit as points.
        BatchVertex* points = Textured(kPointList, 4);
        for (int i = 0; i < 4; ++i) Put(&points[i], corners[i][0] + ox, corners[i][1] + oy, c);
        return;
    }
    // The fill keeps its left and top edges and moves only the other two: with an offset of 1, a
    // rectangle from 0 to 10 covers 0 to 11.
    const float X2 = x2 + ox, Y2 = y2 + oy;
    // Two triangles that share the diagonal from top left to bottom right.
    const float tri[6][2] = {{x1, y1}, {X2, y1}, {X2, Y2}, {X2, Y2}, {x1, Y2}, {x1, y1}};
    BatchVertex* v = Textured(kTriangleList, 6);
    for (int i = 0; i < 6; ++i) Put(&v[i], tri[i][0], tri[i][1], c);
}

void GR_Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            bool outline) {
    const float X2 = x2 + OffsetX(), Y2 = y2 + OffsetY();
    // Sorted after the offset is added. The colours go with the sorted corners, clockwise from the
    // top left, so swapping the given corners doesn't move them.
    const float left = std::min(x1, X2), top = std::min(y1, Y2);
    float right = std::max(x1, X2), bottom = std::max(y1, Y2);
    // Moves a whole edge just past its number: 10 becomes 10.01, while 10.5 stays.
    if (Whole(right)) right += 0.01f;
    if (Whole(bottom)) bottom += 0.01f;
    const float corners[5][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    const uint32_t colours[5] = {Argb(c1), Argb(c2), Argb(c3), Argb(c4), Argb(c1)};
    // The fifth point closes the outline. In the fan it repeats the first point, so it only adds a
    // triangle without area.
    BatchVertex* v = Textured(outline ? kLineStrip : kTriangleFan, 5);
    for (int i = 0; i < 5; ++i) Put(&v[i], corners[i][0], corners[i][1], colours[i]);
}

void GR_Draw_SetCirclePrecision(int32_t n) {
    // Rounds down to a multiple of 4 after clamping: 30 gives 28, 3 gives 4 and 100 gives 64.
    // Round rectangles split the table into four equal quarters and depend on this.
    n = std::clamp(n, 4, 64) & ~3;
    g_precision.n = n;
    const double pi = double(3.1415927f);
    // Includes entry n, which the closing outline point and the last filled segment read.
    for (int i = 0; i <= n; ++i) {
        const float angle = float(2.0 * i * pi / n);
        g_precision.cosines[i] = float(std::cos(double(angle)));
        g_precision.sines[i] = float(std::sin(double(angle)));
    }
}

void GR_Draw_InitCirclePrecision() { GR_Draw_SetCirclePrecision(24); }

// Returns 0 if no precision was set and no curved shape has been drawn yet.
int GR_Draw_GetCirclePrecision() { return g_precision.n; }

// Fits an ellipse in the box, with its corners in any order. The colours must be ARGB already; the
// centre colour counts only for a fill.
void GR_Draw_EllipseGeneric(float x1, float y1, float x2, float y2, uint32_t centreArgb, uint32_t edgeArgb, bool outline) {
    if (g_precision.n == 0) GR_Draw_InitCirclePrecision();
    x1 += OffsetX(), x2 += OffsetX(), y1 += OffsetY(), y2 += OffsetY();
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const int n = g_precision.n;
    float x, y;
    if (outline) {
        // One point more than there are segments, so the strip ends where it began: 25 points for
        // 24 segments.
        PlainVertex* v = Plain(kLineStrip, uint32_t(n + 1));
        for (int i = 0; i <= n; ++i) {
            Rim(cx, cy, rx, ry, i, &x, &y);
            Put(&v[i], x, y, edgeArgb);
        }
        return;
    }
    // One triangle per segment from the centre to two neighbouring rim points, 72 vertices for 24
    // segments. The colour blends from the centre to the edge.
    PlainVertex* v = Plain(kTriangleList, uint32_t(3 * n));
    for (int i = 0; i < n; ++i, v += 3) {
        Put(&v[0], cx, cy, centreArgb);
        Rim(cx, cy, rx, ry, i, &x, &y);
        Put(&v[1], x, y, edgeArgb);
        Rim(cx, cy, rx, ry, i + 1, &x, &y);
        Put(&v[2], x, y, edgeArgb);
    }
}

void GR_Draw_Circle(float x, float y, float r, bool outline) {
    GR_Draw_EllipseGeneric(x - r, y - r, x + r, y + r, DrawColour(), DrawColour(), outline);
}

// The first colour is the centre and the second the rim; an outline uses just the second.
void GR_Draw_CircleColor(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline) {
    GR_Draw_EllipseGeneric(x - r, y - r, x + r, y + r, Argb(colour1), Argb(colour2), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_EllipseGeneric(x1, y1, x2, y2, DrawColour(), DrawColour(), outline);
}

void GR_Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline) {
    GR_Draw_EllipseGeneric(x1, y1, x2, y2, Argb(colour1), Argb(colour2), outline);
}

void GR_Draw_RoundRectGeneric(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                              uint32_t centreArgb, uint32_t edgeArgb, bool outline) {
    if (g_precision.n == 0) GR_Draw_InitCirclePrecision();
    x1 += OffsetX(), x2 += OffsetX(), y1 += OffsetY(), y2 += OffsetY();
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // Corner sizes are full widths and heights, not radii, and can't exceed the box. A corner as
    // large as the box turns the shape into an ellipse.
    const float cw = std::min(cornerWidth, w), ch = std::min(cornerHeight, h);
    // Distance from the middle of the box to the corner centres: a 100 by 60 box with corners of
    // 10 gives 45 and 25.
    const float ax = w / 2 - cw / 2, ay = h / 2 - ch / 2;
    const int n = g_precision.n, q = n / 4;
    // Each quarter runs around its own corner centre, from where the last one ended.
    const float centres[4][2] = {{cx + ax, cy + ay}, {cx - ax, cy + ay}, {cx - ax, cy - ay}, {cx + ax, cy - ay}};
    // The centre, four quarters of n / 4 + 1 points and a closing point: 1 + 28 + 1 = 30 for n =
    // 24.
    const uint32_t count = uint32_t(n + 6);
    BatchVertex* v = Textured(outline ? kLineStrip : kTriangleFan, count);
    Put(&v[0], cx, cy, centreArgb);
    int k = 1;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Both ends are included, so neighbouring quarters use the same table entry around
        // different corner centres. The line between those two points is the straight side.
        for (int i = quarter * q; i <= (quarter + 1) * q; ++i, ++k) {
            Put(&v[k], centres[quarter][0] + g_precision.cosines[i] * cw / 2, centres[quarter][1] + g_precision.sines[i] * ch / 2,
                edgeArgb);
        }
    }
    // k now stands on the last reserved vertex, which closes the shape.
    v[k] = v[1];
    // An outline mustn't start from the middle, so the centre is replaced by the first rim point.
    // That gives a first segment of no length and keeps the vertex count the same for both forms.
    if (outline) v[0] = v[1];
}

namespace {

// The wrappers' order and the +0.01 of a whole right or bottom edge.
void RoundRectBox(float* x1, float* y1, float* x2, float* y2) {
    if (*x1 > *x2) std::swap(*x1, *x2);
    if (*y1 > *y2) std::swap(*y1, *y2);
    // Must follow the swaps, so that the addition falls on the right edge and not the left. 20
    // becomes 20.01.
    if (Whole(*x2)) *x2 += 0.01f;
    if (Whole(*y2)) *y2 += 0.01f;
}

}  // namespace

// The box is adjusted here, before GR_Draw_RoundRectGeneric adds the offset, so the whole-number
// test sees the script's own coordinates.
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline) {
    RoundRectBox(&x1, &y1, &x2, &y2);
    GR_Draw_RoundRectGeneric(x1, y1, x2, y2, cornerWidth, cornerHeight, DrawColour(), DrawColour(), outline);
}

void GR_Draw_RoundRectColor(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t colour1,
                            uint32_t colour2, bool outline) {
    RoundRectBox(&x1, &y1, &x2, &y2);
    GR_Draw_RoundRectGeneric(x1, y1, x2, y2, cornerWidth, cornerHeight, Argb(colour1), Argb(colour2), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Without a length there is no direction for the head, and the divisions below would be by
    // zero.
    if (length == 0.0f) return;
    // The head is never longer than the arrow: a size of 20 on a line of length 12 becomes 12.
    const float s = std::min(headSize, length);
    const uint32_t c = DrawColour();
    PlainVertex* shaft = Plain(kLineList, 2);
    Put(&shaft[0], x1 + OffsetX(), y1 + OffsetY(), c);
    Put(&shaft[1], x2 + OffsetX(), y2 + OffsetY(), c);
    // The step back from the tip to the base of the head, whose corners lie a third of that to
    // each side. From (0, 0) to (30, 0) with size 9, the head is (21, 3), (30, 0), (21, -3).
    const float ax = s * dx / length, ay = s * dy / length;
    BatchVertex* head = Textured(kTriangleList, 3);
    Put(&head[0], x2 - ax - ay / 3, y2 - ay + ax / 3, c);
    Put(&head[1], x2, y2, c);
    Put(&head[2], x2 - ax + ay / 3, y2 - ay - ax / 3, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    // Light on the top-left half and dark on the other looks raised; swapping them looks pressed.
    const uint32_t light = up ? kWhite : kGrey, dark = up ? kGrey : kWhite;
    GR_Draw_TriangleColor(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColor(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    // Drawn last, in the draw colour, over the middle of both triangles, so that just a rim of
    // about 2 stays visible as the bevel.
    GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
    if (showBack) {
        GR_Draw_RectangleColor(x1, y1, x2, y2, back, back, back, back, false);
        // The background's border is drawn only together with the background.
        if (showBorder) GR_Draw_RectangleColor(x1, y1, x2, y2, kBlack, kBlack, kBlack, kBlack, true);
    }
    amount = std::clamp(amount, 0.0f, 100.0f);
    // An empty bar draws no fill or border of its own, but the background above is already in
    // place.
    if (amount == 0.0f) return;
    const float t = amount / 100;
    float l = x1, tp = y1, r = x2, b = y2;
    // Moves one edge so the bar grows from the opposite side: 1 from the right, 2 from the top, 3
    // from the bottom and any other value from the left. Over x 0 to 200 at amount 25, direction 1
    // gives a left edge of 150.
    switch (direction) {
        case 1: l = x2 - (x2 - x1) * t; break;
        case 2: b = y1 + (y2 - y1) * t; break;
        case 3: tp = y2 - (y2 - y1) * t; break;
        default: r = x1 + (x2 - x1) * t; break;
    }
    // Two blends that meet at the middle colour: 25 is half-way from lowest to middle, 50 is the
    // middle itself and 75 is half-way from middle to highest.
    const uint32_t colour = amount > 50 ? GR_Colour_MergeARGB(midColour, maxColour, (amount - 50) / 50)
                                        : GR_Colour_MergeARGB(minColour, midColour, amount / 50);
    GR_Draw_RectangleColor(l, tp, r, b, colour, colour, colour, colour, false);
    if (showBorder) GR_Draw_RectangleColor(l, tp, r, b, kBlack, kBlack, kBlack, kBlack, true);
}

void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
    GR_UserPrimitive& p = g_UserPrimitive;
    // Drops vertices left from an earlier primitive, including one that was never ended. The kind
    // is stored unchecked; GR_Draw_PrimitiveEnd ignores one out of range.
    p.count = 0;
    p.kind = kind;
    p.entry = nullptr;
    p.textureId = -1;
    p.textureWidth = p.textureHeight = 1;
    if (texture == -1) return;
    // Tried as a texture id first; such a texture takes the script's coordinates unchanged, as no
    // page entry is set.
    if (GR_Texture_Exists(texture)) {
        p.textureId = int(texture);
        return;
    }
    // A page-entry handle names its entry through a table: an unknown one names nothing.
    if (TPageEntry* e = GR_TPage_FromValue(texture)) {
        // Keeping the entry makes AddVertex map coordinates from 0..1 into its part of the page.
        // The page size is read now, and stays 1 by 1 if the page has no record.
        p.entry = e;
        p.textureId = e->texture;
        if (const TextureRecord* r = GR_Texture_Get(e->texture)) {
            p.textureWidth = float(r->width);
            p.textureHeight = float(r->height);
        }
        return;
    }
    Error_ReportScript("Illegal texture supplied.", true);
}

namespace {

void AddVertex(float x, float y, uint32_t colour, float u, float v) {
    GR_UserPrimitive& p = g_UserPrimitive;
    // Vertices beyond the fixed room are dropped without a report, and the ones before them are
    // still drawn.
    if (p.count >= kUserPrimitiveVertices) return;
    if (p.entry) {
        // On a page 1024 wide, an entry at 256 with width 128 turns u = 0.5 into (64 + 256) / 1024
        // = 0.3125.
        u = (float(p.entry->targetWidth) * u + float(p.entry->sourceX)) / p.textureWidth;
        v = (float(p.entry->targetHeight) * v + float(p.entry->sourceY)) / p.textureHeight;
    }
    // The depth is taken when the vertex is added, not at the end, so it may differ from vertex to
    // vertex.
    p.vertices[p.count++] = BatchVertex{x, y, GR_Draw_GetDepth(), colour, u, v};
}

uint32_t VertexArgb(uint32_t colour, float alpha) { return GR_Colour_ScriptToARGB(colour, GR_Colour_AlphaToByte(alpha)); }

}  // namespace

// Reads the draw colour at the time of the call, so changing it between vertices blends the
// colours across the primitive.
void GR_Draw_Vertex(float x, float y) { AddVertex(x, y, DrawColour(), 0, 0); }

void GR_Draw_VertexColor(float x, float y, uint32_t colour, float alpha) { AddVertex(x, y, VertexArgb(colour, alpha), 0, 0); }

void GR_Draw_VertexTexture(float x, float y, float u, float v) { AddVertex(x, y, DrawColour(), u, v); }

void GR_Draw_VertexTextureColor(float x, float y, float u, float v, uint32_t colour, float alpha) {
    AddVertex(x, y, VertexArgb(colour, alpha), u, v);
}

// Leaves the gathered vertices as they are: a second end without a new begin draws them again.
void GR_Draw_PrimitiveEnd() {
    const GR_UserPrimitive& p = g_UserPrimitive;
    if (p.kind < kPointList || p.kind > kTriangleFan) return;
    const int n = p.count;
    int primitives = 0;
    int used = n;  // vertices that make whole primitives
    switch (p.kind) {
        case kPointList: primitives = n; break;
        // Lists use whole groups only: 7 points make 3 lines from 6 vertices. Strips and fans
        // below use every vertex once they have enough for one primitive.
        case kLineList: primitives = n / 2, used = primitives * 2; break;
        case kLineStrip: primitives = n - 1; break;
        case kTriangleList: primitives = n / 3, used = primitives * 3; break;
        default: primitives = n - 2; break;
    }
    // Too few vertices, such as one point of a strip, draw nothing and reserve nothing.
    if (primitives <= 0) return;
    void* out = GR_Batch_Alloc(p.kind, GR_Texture_Get(p.textureId), 24, uint32_t(n));
    // Copies all n vertices, leftovers included, to match the room reserved. The stride of 24 has
    // to equal the size of BatchVertex.
    std::memcpy(out, p.vertices, sizeof(BatchVertex) * size_t(n));
    // Every pending vertex goes to the batch, but one left over from a list
    // must not join the next shape's vertices: the next shape starts anew.
    if (used != n) g_Batch.mustStartNew = true;
}
