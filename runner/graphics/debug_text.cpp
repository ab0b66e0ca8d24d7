// The overlay's drawing helpers: its font texture, the screen-space state it
// draws in, text in the debug font and filled rectangles.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runner/graphics/debug_font.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

namespace {

// Owned here: InitOverlay creates it when null, and ReleaseOverlay frees it and sets it back to
// null.
TextureRecord* g_fontTexture = nullptr;

// What BeginOverlay changed, for EndOverlay to put back.
struct Saved {
    // There is one slot, so BeginOverlay and EndOverlay must pair up without nesting. Blending is
    // not saved: both of them set it to 1.
    uint32_t zTest = 0, cull = 0, lighting = 0, fog = 0;
    float projection[16] = {}, view[16] = {};
    bool orthographic = true;
    float nearPlane = 1.0f, farPlane = 32000.0f;
} g_saved;

// Exchanges the lowest and third bytes and keeps alpha and green: 0xC0112233 becomes 0xC0332211.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

// The table starts at character 32, so 'A' (65) is entry 33, the rectangle {14, 32, 11, 13}. The
// parameter is unsigned because characters 128 to 136 would be negative in a signed char and miss
// the range test.
const DebugFontGlyph* GlyphOf(unsigned char c) {
    return c >= kDebugFontFirst && c <= kDebugFontLast ? &DebugFontGlyphs[c - kDebugFontFirst] : nullptr;
}

// A negative maxChars means the whole text; a larger one than the text has is cut to its length.
size_t Limit(const char* text, int maxChars) {
    const size_t n = std::strlen(text);
    return maxChars < 0 ? n : std::min(n, size_t(maxChars));
}

// A stored matrix put back as it was: it already carries the half-pixel shift.
void PutBack(int index, const float* m) {
    // With the flag left on, setting the matrix would apply the half-pixel shift a second time.
    // The flag itself is restored afterwards for later callers.
    const bool halfPixel = g_Matrices.halfPixel;
    g_Matrices.halfPixel = false;
    GR_Matrix_Set(index, m);
    g_Matrices.halfPixel = halfPixel;
}

}  // namespace

// Can run again while the font exists, since the texture is created only when missing. The line
// height is the space's 13 pixels plus 2 of spacing, 15 in all.
void GR_Debug_InitOverlay() {
    GR_DebugState& d = GR_Debug_State();
    d.frameBudget = 66666.664f;
    d.depth = 0;
    d.refusedDepth = 0;
    if (!g_fontTexture) g_fontTexture = GR_BuiltinTex_Create(kDebugFontImage);
    d.lineHeight = float(DebugFontGlyphs[0].height) + 2.0f;
    d.reset = false;
}

void GR_Debug_ReleaseOverlay() {
    GR_D3D_FreeTexture(g_fontTexture);
    g_fontTexture = nullptr;
}

TextureRecord* GR_Debug_FontTexture() { return g_fontTexture; }
float GR_Debug_LineHeight() { return GR_Debug_State().lineHeight; }

// Saves the matrices, projection settings and states, then sets up pixel coordinates. Text and
// rectangles must be drawn between this call and EndOverlay, which puts the saved values back.
void GR_Debug_BeginOverlay() {
    g_saved.zTest = g_GPUState.GetRenderState(kStZTest);
    g_saved.cull = g_GPUState.GetRenderState(kStCullMode);
    g_saved.lighting = g_GPUState.GetRenderState(kStLighting);
    g_saved.fog = g_GPUState.GetRenderState(kStFogEnable);
    GR_Matrix_Get(kMatrixProjection, g_saved.projection);
    GR_Matrix_Get(kMatrixView, g_saved.view);
    g_saved.orthographic = g_StateSettings.orthographic;
    g_saved.nearPlane = g_StateSettings.nearPlane;
    g_saved.farPlane = g_StateSettings.farPlane;
    const int w = g_D3D.displayWidth, h = g_D3D.displayHeight;
    float view[16];
    GR_Matrix_Identity(view);
    // Moves the origin from the centre of the view to its corner, with a small extra shift. At
    // 1280 x 720 the offsets are -640 - 1/1280 and -360 + 1/720. The tests for zero avoid a
    // division by zero when the size is not known yet.
    view[12] = -float(w / 2) - (w ? 1.0f / float(w) : 0.0f);
    view[13] = -float(h / 2) + (h ? 1.0f / float(h) : 0.0f);
    // Puts the overlay about midway between the near plane at 1 and the far plane at 32000, so the
    // small z values of its vertices stay well inside.
    view[14] = 16000.0f;
    GR_Matrix_Set(kMatrixView, view);
    g_StateSettings.orthographic = true;
    g_StateSettings.nearPlane = 1.0f;
    g_StateSettings.farPlane = 32000.0f;
    float projection[16];
    // The negative height turns the y axis over, so y grows downwards.
    GR_Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
    GR_Matrix_Set(kMatrixProjection, projection);
    g_GPUState.SetRenderState(kStCullMode, 0);
    g_GPUState.SetRenderState(kStZTest, 0);
    g_GPUState.SetRenderState(kStLighting, 0);
    g_GPUState.SetRenderState(kStFogEnable, 0);
    g_GPUState.SetRenderState(kStBlendEnable, 1);
    GR_Matrix_SetWorldIdentity();
    GR_D3D_SetTexture(0, g_fontTexture);
}

void GR_Debug_EndOverlay() {
    // The batched overlay vertices must be drawn before the states and matrices change, or they
    // would be drawn with the scene's.
    GraphicsFlush();
    GR_D3D_SetTexture(0, nullptr);
    g_GPUState.SetRenderState(kStCullMode, g_saved.cull);
    g_GPUState.SetRenderState(kStZTest, g_saved.zTest);
    g_GPUState.SetRenderState(kStLighting, g_saved.lighting);
    g_GPUState.SetRenderState(kStFogEnable, g_saved.fog);
    g_GPUState.SetRenderState(kStBlendEnable, 1);
    g_StateSettings.orthographic = g_saved.orthographic;
    g_StateSettings.nearPlane = g_saved.nearPlane;
    g_StateSettings.farPlane = g_saved.farPlane;
    PutBack(kMatrixProjection, g_saved.projection);
    PutBack(kMatrixView, g_saved.view);
}

// Reserves six vertices per character, two triangles each, before knowing which characters draw.
// Drawn quads are packed at the front, and the places left over at the end are given back. The
// result is the distance the pen moved, in whole pixels.
int GR_Debug_DrawText(float x, float y, float sx, float sy, uint32_t colour, const char* text, int maxChars) {
    if (!text) return 0;
    const size_t n = Limit(text, maxChars);
    if (n == 0) return 0;
    const uint32_t c = SwapRedBlue(colour);
    auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(4, g_fontTexture, 24, uint32_t(n) * 6));
    float penX = std::trunc(x);
    const float penY = std::trunc(y);
    uint32_t unused = 0;
    constexpr float kU = 1.0f / kDebugFontSheetWidth, kV = 1.0f / kDebugFontSheetHeight;
    for (size_t i = 0; i < n; ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '\t') {
            // Tab stops lie at multiples of 64 pixels from the window's left edge, not from x: a
            // pen at 10 moves to 64, and one already at 64 stays there.
            penX = std::trunc((penX + 63.0f) / 64.0f) * 64.0f;
            unused += 6;
            continue;
        }
        const DebugFontGlyph* g = GlyphOf(ch);
        // Characters without a glyph neither draw nor move the pen.
        if (!g) {
            unused += 6;
            continue;
        }
        // A space takes no quad but still moves the pen by its width.
        if (ch != ' ') {
            const float r = penX + float(g->width) * sx, b = penY + float(g->height) * sy;
            const float u0 = float(g->x) * kU, v0 = float(g->y) * kV;
            const float u1 = float(g->x + g->width) * kU, v1 = float(g->y + g->height) * kV;
            const BatchVertex tl{penX, penY, 0.7f, c, u0, v0}, tr{r, penY, 0.7f, c, u1, v0};
            const BatchVertex br{r, b, 0.7f, c, u1, v1}, bl{penX, b, 0.7f, c, u0, v1};
            *v++ = tl, *v++ = tr, *v++ = br, *v++ = br, *v++ = bl, *v++ = tl;
        } else {
            unused += 6;
        }
        penX += float(g->width) * sx;
    }
    // For "a b", 18 vertices were reserved and the space's 6 go back, which leaves 12 to draw.
    if (unused) GR_Batch_Unalloc(unused);
    return int(std::trunc(penX - x));
}

// Sums glyph widths at scale 1. Tabs add nothing here although DrawText moves the pen for them, so
// the two agree only for text without tabs.
int GR_Debug_TextWidth(const char* text, int maxChars) {
    if (!text) return 0;
    const size_t n = Limit(text, maxChars);
    int w = 0;
    for (size_t i = 0; i < n; ++i) {
        if (const DebugFontGlyph* g = GlyphOf(static_cast<unsigned char>(text[i]))) w += g->width;
    }
    return w;
}

namespace {

// Each text formats into 2,048 bytes; a longer text is cut there.
struct Formatted {
    char text[kDebugTextBuffer];
    // vsnprintf ends the text with a zero even when it cuts it, so at most 2,047 characters
    // remain.
    Formatted(const char* format, va_list args) { std::vsnprintf(text, sizeof text, format, args); }
};

}  // namespace

int GR_Debug_Printf(float x, float y, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Formatted f(format, args);
    va_end(args);
    return GR_Debug_DrawText(x, y, 1, 1, colour, f.text, -1);
}

int GR_Debug_PrintfCentred(float y, float span, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Formatted f(format, args);
    va_end(args);
    const int w = GR_Debug_TextWidth(f.text, -1);
    // A text 101 pixels wide in a span of 640 starts at (640 + 1 - 101) / 2 = 270.
    return GR_Debug_DrawText((span + 1.0f - float(w)) / 2.0f, y, 1, 1, colour, f.text, -1);
}

// Draws the text four times, one pixel off along each diagonal, and then once more on top in its
// own colour. The 2 added to the width covers the outline's pixel on either side.
int GR_Debug_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    const Formatted f(format, args);
    va_end(args);
    for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
        GR_Debug_DrawText(x + float(dx), y + float(dy), 1, 1, outline, f.text, -1);
    }
    return GR_Debug_DrawText(x, y, 1, 1, colour, f.text, -1) + 2;
}

void GR_Debug_FillRect(float x, float y, float w, float h, uint32_t colour) {
    struct Plain {
        float x, y, z;
        uint32_t colour;
    };
    // Four corners in strip order, left pair then right pair, make both triangles. These vertices
    // hold just a position and a colour, hence 16 bytes in place of the text's 24.
    auto* v = static_cast<Plain*>(GR_Batch_Alloc(5, nullptr, 16, 4));
    v[0] = Plain{x, y + h, 0, colour};
    v[1] = Plain{x, y, 0, colour};
    v[2] = Plain{x + w, y + h, 0, colour};
    v[3] = Plain{x + w, y, 0, colour};
}
