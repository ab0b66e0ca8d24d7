// Drawing backgrounds: the record's operations and the draw_background*
// builtins. A data-file background draws from its page entry; one made at
// run time from its own texture.
#include <cmath>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_table.h"

namespace {

// Each builtin resolves argument 0 into a Target, reads its other arguments, and calls the
// matching operation on whichever pointer is set. The CBackground operations then pick the page
// entry if there is one, else the texture, and turn script degrees into radians on the way.
// Stretched, Part and Tiled hold what a plain builtin and its ext form share; the plain form fills
// in white and the current draw alpha. A failed lookup is reported in TargetArg, and the null
// tests after it then draw nothing.
constexpr uint32_t kWhite = 0xFFFFFF;

// Scripts give degrees and the texture layer gets radians: 90 becomes about 1.5708. The product is
// formed in double and narrowed to float once, at the end.
float Radians(float degrees) { return static_cast<float>(double(degrees) * double(3.1415927f) / 180.0); }

}  // namespace

// The page entry wins over m_texture, in the same order as the draw operations below, so a script
// gets the texture that is really drawn. With neither, the value is the -1 that FreeTexture
// leaves.
int64_t CBackground::GetTexture() const { return m_pageEntry ? GR_TPage_ToValue(m_pageEntry) : m_texture; }

void CBackground::Draw(float x, float y) {
    if (m_pageEntry) GR_TPage_Draw(m_pageEntry, x, y);
    else GR_Texture_Draw(m_texture, x, y);
}

void CBackground::DrawExt(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
    if (m_pageEntry) GR_TPage_DrawExt(m_pageEntry, 0, 0, x, y, xs, ys, Radians(angle), colour, alpha);
    else GR_Texture_DrawExt(m_texture, 0, 0, x, y, xs, ys, Radians(angle), colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
    // Without this test a zero m_width or m_height would be divided by below. A negative target
    // size draws nothing, so stretching cannot mirror; DrawExt with a negative scale is not
    // stopped here.
    if (w <= 0 || h <= 0 || m_width <= 0 || m_height <= 0) return;
    // The wanted size becomes a scale: a background 64 wide stretched to 160 is drawn with xs 2.5.
    DrawExt(x, y, w / float(m_width), h / float(m_height), 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys, uint32_t colour,
                           float alpha) {
    // The 0 before the colour is the angle, in the place where DrawGeneral passes its own; a part
    // is never rotated.
    if (m_pageEntry) GR_TPage_DrawPart(m_pageEntry, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
    else GR_Texture_DrawPart(m_texture, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys, float angle,
                              uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    // Converted once for both branches; the four colours are handed on in the caller's order.
    const float r = Radians(angle);
    if (m_pageEntry) GR_TPage_DrawGeneral(m_pageEntry, left, top, w, h, x, y, xs, ys, r, c1, c2, c3, c4, alpha);
    else GR_Texture_DrawGeneral(m_texture, left, top, w, h, x, y, xs, ys, r, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft, float areaTop,
                            float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    if (m_pageEntry) {
        GR_TPage_DrawTiled(m_pageEntry, 0, 0, x, y, xs, ys, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight, colour,
                           alpha);
    } else {
        GR_Texture_DrawTiled(m_texture, 0, 0, x, y, xs, ys, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight, colour,
                             alpha);
    }
}

namespace {

// Only args is named, so these builtins cannot set a result or see the argument count and the
// calling instance.
#define QB_BUILTIN(name) void name(RValue*, CInstance*, CInstance*, int, RValue* args)

// In the version-1 model the index names a background; in the version-2
// model a sprite, whose frame 0 is drawn. Exactly one of the two is set.
struct Target {
    // Both stay null after a failed lookup, so a user must test the pointers and not assume that
    // one is set.
    CBackground* background = nullptr;
    CSprite* sprite = nullptr;
};

// Reports a missing asset but does not stop the builtin: the caller carries on with an empty
// Target. The data file's version decides which table the index is looked up in.
Target TargetArg(RValue* args) {
    const int index = ZZGI32(args, 0);
    Target t;
    if (g_Header.version2) t.sprite = Sprite_Data(index);
    else t.background = Background_Data(index);
    if (!t.background && !t.sprite) Error_ReportScript("Trying to draw non-existing background.", false);
    return t;
}

QB_BUILTIN(F_DrawBackground) {
    const Target t = TargetArg(args);
    // The plain form passes no scale, colour or alpha, and leaves those to the simple draw calls.
    if (t.background) t.background->Draw(ZZGF(args, 1), ZZGF(args, 2));
    else if (t.sprite) t.sprite->DrawSimple(0, ZZGF(args, 1), ZZGF(args, 2));
}

QB_BUILTIN(F_DrawBackgroundExt) {
    const Target t = TargetArg(args);
    const float x = ZZGF(args, 1), y = ZZGF(args, 2), xs = ZZGF(args, 3), ys = ZZGF(args, 4), a = ZZGF(args, 5);
    // The signed value is reinterpreted bit for bit, so -1 becomes 0xFFFFFFFF.
    const uint32_t c = uint32_t(ZZGI32(args, 6));
    const float alpha = ZZGF(args, 7);
    if (t.background) t.background->DrawExt(x, y, xs, ys, a, c, alpha);
    else if (t.sprite) t.sprite->Draw(0, x, y, xs, ys, a, c, alpha);
}

void Stretched(const Target& t, float x, float y, float w, float h, uint32_t c, float alpha) {
    if (t.background) t.background->DrawStretched(x, y, w, h, c, alpha);
    else if (t.sprite) t.sprite->DrawStretched(0, x, y, w, h, c, alpha);
}

QB_BUILTIN(F_DrawBackgroundStretched) {
    // TargetArg and the argument reads are all arguments of one call, and C++ leaves their order
    // open, so nothing may rely on the lookup running first.
    Stretched(TargetArg(args), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), kWhite, GR_Draw_GetAlpha());
}

QB_BUILTIN(F_DrawBackgroundStretchedExt) {
    Stretched(TargetArg(args), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), uint32_t(ZZGI32(args, 5)),
              ZZGF(args, 6));
}

// Reads arguments 1 to 6, which the plain and ext forms have in common: the source rectangle, then
// the position. Scale, colour and alpha come from the caller because only the ext form has
// arguments for them.
void Part(const Target& t, RValue* args, float xs, float ys, uint32_t c, float alpha) {
    const float l = ZZGF(args, 1), top = ZZGF(args, 2), w = ZZGF(args, 3), h = ZZGF(args, 4);
    const float x = ZZGF(args, 5), y = ZZGF(args, 6);
    if (t.background) t.background->DrawPart(l, top, w, h, x, y, xs, ys, c, alpha);
    else if (t.sprite) t.sprite->DrawPart(0, l, top, w, h, x, y, xs, ys, c, alpha);
}

QB_BUILTIN(F_DrawBackgroundPart) { Part(TargetArg(args), args, 1, 1, kWhite, GR_Draw_GetAlpha()); }

QB_BUILTIN(F_DrawBackgroundPartExt) {
    Part(TargetArg(args), args, ZZGF(args, 7), ZZGF(args, 8), uint32_t(ZZGI32(args, 9)), ZZGF(args, 10));
}

QB_BUILTIN(F_DrawBackgroundGeneral) {
    const Target t = TargetArg(args);
    const float l = ZZGF(args, 1), top = ZZGF(args, 2), w = ZZGF(args, 3), h = ZZGF(args, 4);
    const float x = ZZGF(args, 5), y = ZZGF(args, 6), xs = ZZGF(args, 7), ys = ZZGF(args, 8), a = ZZGF(args, 9);
    // One colour for each corner, in arguments 10 to 13, with a single alpha for the whole quad
    // after them.
    const uint32_t c1 = uint32_t(ZZGI32(args, 10)), c2 = uint32_t(ZZGI32(args, 11));
    const uint32_t c3 = uint32_t(ZZGI32(args, 12)), c4 = uint32_t(ZZGI32(args, 13));
    const float alpha = ZZGF(args, 14);
    if (t.background) t.background->DrawGeneral(l, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
    else if (t.sprite) t.sprite->DrawGeneral(0, l, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
}

// Both directions over the whole current room.
void Tiled(const Target& t, float x, float y, float xs, float ys, uint32_t c, float alpha) {
    float w, h;
    // Asked on each call, so the tiled area follows a change of room.
    Sprite_RoomArea(&w, &h);
    if (t.background) t.background->DrawTiled(x, y, xs, ys, true, true, 0, 0, w, h, c, alpha);
    else if (t.sprite) t.sprite->DrawTiled(0, x, y, xs, ys, true, true, 0, 0, w, h, c, alpha);
}

QB_BUILTIN(F_DrawBackgroundTiled) { Tiled(TargetArg(args), ZZGF(args, 1), ZZGF(args, 2), 1, 1, kWhite, GR_Draw_GetAlpha()); }

QB_BUILTIN(F_DrawBackgroundTiledExt) {
    Tiled(TargetArg(args), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), ZZGF(args, 4), uint32_t(ZZGI32(args, 5)),
          ZZGF(args, 6));
}

}  // namespace

// The handlers index args directly, so each count must be the highest index read plus one, with
// argument 0 included: draw_background_part reads up to index 6 and is registered with 7.
void GR_Background_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"draw_background", F_DrawBackground, 3},
        {"draw_background_ext", F_DrawBackgroundExt, 8},
        {"draw_background_stretched", F_DrawBackgroundStretched, 5},
        {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
        {"draw_background_part", F_DrawBackgroundPart, 7},
        {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
        {"draw_background_general", F_DrawBackgroundGeneral, 15},
        {"draw_background_tiled", F_DrawBackgroundTiled, 3},
        {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, false);
}
