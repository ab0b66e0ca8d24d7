// The drawing family's builtins of the 2D shapes and user primitives.
#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/texture_draw.h"

// Gives scripts the 2D shapes and user primitives. A builtin picks its arguments by position
// through F, C and B and passes them to a GR_Draw function, which does the geometry and batching;
// F_CornerId instead sets a flag directly. None of them writes a result. User primitives need an
// order of calls: a begin, then the vertices, then F_PrimitiveEnd, with the vertices gathered in
// shared state until the end draws them.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

float F(RValue* args, int n) { return ZZGF(args, n); }
// Goes through a signed integer, so -1 arrives as 0xFFFFFFFF with all bits kept.
uint32_t C(RValue* args, int n) { return uint32_t(ZZGI32(args, n)); }
bool B(RValue* args, int n) { return ZZGB(args, n); }

// Forces the top byte to 255, so 0x0000FF clears with 0xFF0000FF whatever the script had in that
// byte.
QB_BUILTIN(F_Clear) { GR_Draw_Clear(C(args, 0) | 0xFF000000u); }
// The alpha is a separate argument here, turned into the top byte by GR_Draw_ClearAlpha.
QB_BUILTIN(F_ClearAlpha) { GR_Draw_ClearAlpha(C(args, 0), F(args, 1)); }
QB_BUILTIN(F_Point) { GR_Draw_Point(F(args, 0), F(args, 1)); }
QB_BUILTIN(F_PointColour) { GR_Draw_PointColor(F(args, 0), F(args, 1), C(args, 2)); }
QB_BUILTIN(F_Line) { GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
QB_BUILTIN(F_LineWidth) { GR_Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_LineColour) { GR_Draw_LineColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5)); }
// The width is argument 4, ahead of the two end colours.
QB_BUILTIN(F_LineWidthColour) {
    GR_Draw_LineWidthColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), C(args, 6));
}
QB_BUILTIN(F_Triangle) {
    // The outline flag is any number above 0, not the ZZGB reading that F_TriangleColour uses: 0.3
    // outlines and -1 fills.
    GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), ZZGR(args, 6) > 0);
}
QB_BUILTIN(F_TriangleColour) {
    GR_Draw_TriangleColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), C(args, 7),
                          C(args, 8), B(args, 9));
}
QB_BUILTIN(F_Rectangle) { GR_Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
QB_BUILTIN(F_RectangleColour) {
    GR_Draw_RectangleColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), C(args, 6), C(args, 7),
                           B(args, 8));
}
// Without the ext form the corners are 10 wide and 10 high; these are full corner ellipse sizes,
// so the radius is 5.
QB_BUILTIN(F_RoundRect) { GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, B(args, 4)); }
QB_BUILTIN(F_RoundRectExt) {
    // Reads its outline flag as a number above 0, as F_Triangle does.
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), ZZGR(args, 6) > 0);
}
// Colour 4 is the centre and colour 5 the edge, with the fill blending between them.
QB_BUILTIN(F_RoundRectColour) {
    GR_Draw_RoundRectColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, C(args, 4), C(args, 5), B(args, 6));
}
QB_BUILTIN(F_RoundRectColourExt) {
    GR_Draw_RoundRectColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), C(args, 7),
                           B(args, 8));
}
QB_BUILTIN(F_Circle) { GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
QB_BUILTIN(F_CircleColour) { GR_Draw_CircleColor(F(args, 0), F(args, 1), F(args, 2), C(args, 3), C(args, 4), B(args, 5)); }
QB_BUILTIN(F_Ellipse) { GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
QB_BUILTIN(F_EllipseColour) {
    GR_Draw_EllipseColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), B(args, 6));
}
// Changes the shared circle table, so it affects later circles, ellipses and round rectangles
// until it is set again.
QB_BUILTIN(F_CirclePrecision) { GR_Draw_SetCirclePrecision(ZZGI32(args, 0)); }
QB_BUILTIN(F_Arrow) { GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_Button) { GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
// Scripts give only the lowest and highest colours. The middle one, which the bar reaches at an
// amount of 50, is made here as their half-way mix. Argument 5 is the background colour, 8 the
// direction, 9 shows the background and 10 the border.
QB_BUILTIN(F_Healthbar) {
    const uint32_t minColour = C(args, 6), maxColour = C(args, 7);
    GR_Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), minColour,
                      GR_Colour_Merge(minColour, maxColour, 0.5f), maxColour, ZZGI32(args, 8), B(args, 9), B(args, 10));
}
// The -1 means no texture.
QB_BUILTIN(F_PrimitiveBegin) { GR_Draw_PrimitiveBegin(ZZGI32(args, 0), -1); }
// The texture may be a texture id or a page-entry handle; it is kept in 64 bits so that a
// pointer-sized handle isn't cut short.
QB_BUILTIN(F_PrimitiveBeginTexture) { GR_Draw_PrimitiveBegin(ZZGI32(args, 0), int64_t(ZZGPtrOrInt(args, 1))); }
QB_BUILTIN(F_PrimitiveEnd) { GR_Draw_PrimitiveEnd(); }
// Only adds to the primitive being gathered; nothing reaches the batch before F_PrimitiveEnd.
QB_BUILTIN(F_Vertex) { GR_Draw_Vertex(F(args, 0), F(args, 1)); }
// Argument 3 is this vertex's own alpha, used in place of the current draw alpha.
QB_BUILTIN(F_VertexColour) { GR_Draw_VertexColor(F(args, 0), F(args, 1), C(args, 2), F(args, 3)); }
QB_BUILTIN(F_VertexTexture) { GR_Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
// The texture coordinates come before the colour and alpha.
QB_BUILTIN(F_VertexTextureColour) {
    GR_Draw_VertexTextureColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), F(args, 5));
}
// Draws nothing; the flag holds until the next call.
QB_BUILTIN(F_CornerId) { g_CornerIdEnabled = B(args, 0); }

}  // namespace

void GR_Draw_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"draw_clear", F_Clear, 1},
        {"draw_clear_alpha", F_ClearAlpha, 2},
        {"draw_point", F_Point, 2},
        {"draw_point_color", F_PointColour, 3},
        {"draw_point_colour", F_PointColour, 3},
        {"draw_line", F_Line, 4},
        {"draw_line_width", F_LineWidth, 5},
        {"draw_line_color", F_LineColour, 6},
        {"draw_line_colour", F_LineColour, 6},
        {"draw_line_width_color", F_LineWidthColour, 7},
        {"draw_line_width_colour", F_LineWidthColour, 7},
        {"draw_triangle", F_Triangle, 7},
        {"draw_triangle_color", F_TriangleColour, 10},
        {"draw_triangle_colour", F_TriangleColour, 10},
        {"draw_rectangle", F_Rectangle, 5},
        {"draw_rectangle_color", F_RectangleColour, 9},
        {"draw_rectangle_colour", F_RectangleColour, 9},
        {"draw_roundrect", F_RoundRect, 5},
        {"draw_roundrect_ext", F_RoundRectExt, 7},
        {"draw_roundrect_color", F_RoundRectColour, 7},
        {"draw_roundrect_colour", F_RoundRectColour, 7},
        {"draw_roundrect_color_ext", F_RoundRectColourExt, 9},
        {"draw_roundrect_colour_ext", F_RoundRectColourExt, 9},
        {"draw_circle", F_Circle, 4},
        {"draw_circle_color", F_CircleColour, 6},
        {"draw_circle_colour", F_CircleColour, 6},
        {"draw_ellipse", F_Ellipse, 5},
        {"draw_ellipse_color", F_EllipseColour, 7},
        {"draw_ellipse_colour", F_EllipseColour, 7},
        {"draw_set_circle_precision", F_CirclePrecision, 1},
        {"draw_arrow", F_Arrow, 5},
        {"draw_button", F_Button, 5},
        {"draw_healthbar", F_Healthbar, 11},
        {"draw_primitive_begin", F_PrimitiveBegin, 1},
        {"draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
        {"draw_primitive_end", F_PrimitiveEnd, 0},
        {"draw_vertex", F_Vertex, 2},
        {"draw_vertex_color", F_VertexColour, 4},
        {"draw_vertex_colour", F_VertexColour, 4},
        {"draw_vertex_texture", F_VertexTexture, 4},
        {"draw_vertex_texture_color", F_VertexTextureColour, 6},
        {"draw_vertex_texture_colour", F_VertexTextureColour, 6},
        {"shader_enable_corner_id", F_CornerId, 1},
    };
    // Each count is one more than the highest argument its function reads: the health bar reads 0
    // to 10 and is registered with 11. Change both together, and keep the two spellings of colour
    // on the same function.
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
}
