// The untextured shapes of the drawing family and user primitives, written
// straight into the vertex batch: clears, points, lines, triangles,
// rectangles, circles and ellipses, rounded rectangles, arrows, buttons,
// health bars, and primitives built vertex by vertex.
//
// Invariant: the circle precision is a multiple of 4 in 4..64 and the cos and
// sin tables hold precision + 1 entries for it; the user primitive holds at
// most kUserPrimitiveVertices vertices, and its texture is -1 or an id that
// was live when the primitive began.
#pragma once

#include <cstdint>

#include "runner/graphics/texture_draw.h"

struct TPageEntry;

constexpr int kUserPrimitiveVertices = 1001;

struct GR_UserPrimitive {
    BatchVertex vertices[kUserPrimitiveVertices];
    int count = 0;
    int kind = 0;
    int textureId = -1;
    TPageEntry* entry = nullptr;  // when the texture was given as a page entry
    float textureWidth = 1, textureHeight = 1;
};
extern GR_UserPrimitive g_UserPrimitive;

// Colours: script colours 0x00BBGGRR unless named device colours (ARGB).
void GR_Draw_Clear(uint32_t colour);  // 0xAABBGGRR
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColor(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColor(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                           bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            bool outline);
void GR_Draw_SetCirclePrecision(int32_t n);
void GR_Draw_InitCirclePrecision();
int GR_Draw_GetCirclePrecision();
void GR_Draw_EllipseGeneric(float x1, float y1, float x2, float y2, uint32_t centreArgb, uint32_t edgeArgb, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColor(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline);
void GR_Draw_RoundRectGeneric(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                              uint32_t centreArgb, uint32_t edgeArgb, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void GR_Draw_RoundRectColor(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t colour1,
                            uint32_t colour2, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);

// User primitives. texture: -1, a texture id, or a page-entry handle.
void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColor(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColor(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_PrimitiveEnd();

// The builtins of this file, of the drawing family.
void GR_Draw_RegisterBuiltins();
