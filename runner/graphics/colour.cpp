// Colour packings, the draw colour and the colour builtins.
#include "runner/graphics/colour.h"

#include <algorithm>
#include <cmath>

#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"

// Converts colours between packings and to and from hue, saturation and value, and keeps the
// current draw colour. Two layouts are in play: script colours have red in the low byte, while the
// draw colour is ARGB with blue there, so crossing over swaps the two. This global holds the ARGB
// colour and, separately, its alpha byte; the draw setters must keep both in step. The script
// functions at the end convert their arguments and hand over to the GR_ functions or the GPU
// state.
GR_DrawColourState g_DrawColour;

namespace {

// Rounds to nearest and limits to the byte range: 0.5 gives 127.5 + 0.5 = 128. Negative and
// not-a-number input give 0.
uint8_t ToByte(float v) {
    const float s = v * 255.0f + 0.5f;
    return uint8_t(std::clamp(s >= 0 ? std::trunc(s) : 0.0f, 0.0f, 255.0f));
}

// A mixed channel rounded and masked: out of range wraps, as the byte mask
// does; past the 64-bit integers (a huge or not-a-number amount) it
// converts as the processor does, to a value whose low byte is 0.
uint32_t MergedByte(double v) { return uint32_t(Real_TruncInt64(std::nearbyint(v))) & 0xFF; }

}  // namespace

// Each channel is masked, so 256 becomes 0 and never disturbs its neighbour.
uint32_t GR_Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue) {
    return ((blue & 0xFF) << 16) | ((green & 0xFF) << 8) | (red & 0xFF);
}

// Channels are added without masking, so an excess carries upward: red 256 with green 0 comes out
// as green 1. Unsigned arithmetic keeps overflow well defined.
int32_t GR_Colour_Make(int32_t red, int32_t green, int32_t blue) {
    const uint32_t v = ((uint32_t(blue) << 8) + uint32_t(green)) * 256u + uint32_t(red);
    return int32_t(v);
}

uint32_t GR_Colour_AlphaToByte(float alpha) {
    // Not a number is neither above 1 nor below 0: it counts as transparent.
    const double a = alpha > 1.0f ? 1.0 : alpha > 0.0f ? double(alpha) : 0.0;
    // Truncates, so alpha 0.5 becomes 127, not 128; only a full 1.0 reaches 255.
    return uint32_t(a * 255.0);
}

// Swaps red and blue and drops the top byte of the script colour. Script red 0x0000FF with alpha
// 255 becomes 0xFFFF0000.
uint32_t GR_Colour_ScriptToARGB(uint32_t colour, uint32_t alphaByte) {
    return (alphaByte << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

uint32_t GR_Colour_SetAlphaByte(uint32_t argb, uint32_t alphaByte) { return (argb & 0xFFFFFF) | (alphaByte << 24); }

// Mixes channel by channel, so either layout works if both inputs share it. Amount 0 gives c1 and
// 1 gives c2, and the top byte of the result is 0. An amount outside that range wraps: channels 0
// and 200 at amount 2 give 400, stored as 144.
uint32_t GR_Colour_Merge(uint32_t c1, uint32_t c2, float amount) {
    // Rounded to float here, whereas GR_Colour_MergeARGB subtracts in double. The two can differ
    // by one in a channel that falls near a rounding boundary, so they are not interchangeable.
    const float u = 1.0f - amount;
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const double v = double((c1 >> s) & 0xFF) * double(u) + double((c2 >> s) & 0xFF) * double(amount);
        out |= MergedByte(v) << s;
    }
    return out;
}

// Only the three low bytes are mixed: the alpha bytes of both inputs are ignored and the result
// carries 0 there, so a caller that needs alpha sets it afterwards.
uint32_t GR_Colour_MergeARGB(uint32_t c1, uint32_t c2, float amount) {
    const double u = 1.0 - double(amount);
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const double v = double((c1 >> s) & 0xFF) * u + double((c2 >> s) & 0xFF) * double(amount);
        out |= MergedByte(v) << s;
    }
    return out;
}

HSVTriple GR_Colour_RGBToHSV(uint32_t rgb) {
    const float r = float((rgb >> 16) & 0xFF) / 255.0f, g = float((rgb >> 8) & 0xFF) / 255.0f, b = float(rgb & 0xFF) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    float h = 0, s = 0;
    // Black keeps hue and saturation at 0, which avoids dividing by a zero maximum. The inner test
    // does the same for greys, where delta is 0.
    if (mx != 0) {
        const float delta = mx - mn;
        s = delta / mx;
        if (s != 0) {
            if (r == mx) h = (g - b) * 60.0f / delta;
            else if (g == mx) h = (b - r) * 60.0f / delta + 120.0f;
            else h = (r - g) * 60.0f / delta + 240.0f;
            // Only the branch with red as maximum can go negative. Magenta gives (0 - 1) * 60 =
            // -60, which becomes 300 and is stored as 213 on the byte scale.
            if (h < 0) h += 360.0f;
        }
    }
    auto byte = [](float v) { return uint8_t(std::clamp(std::trunc(v), 0.0f, 255.0f)); };
    return HSVTriple{{byte(h * 255.0f / 360.0f + 0.5f), byte(s * 255.0f + 0.5f), byte(mx * 255.0f + 0.5f)}};
}

HSVTriple GR_Colour_ToHSV(uint32_t colour) {
    return GR_Colour_RGBToHSV(((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
}

HSVTriple GR_Colour_HSVToRGB(const HSVTriple& hsv) {
    float hue = float(hsv.b[0]) * 360.0f / 255.0f;
    // Hue byte 255 maps to exactly 360, the same red as 0. Without the reset the sector would be
    // 6, which falls to the default case and yields magenta.
    if (hue == 360.0f) hue = 0;
    const float s = float(hsv.b[1]) / 255.0f, v = float(hsv.b[2]) / 255.0f;
    float r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        // The sector, 0 to 5, picks which channel is highest and which lowest; f is the position
        // inside it and drives the rising t and the falling q.
        const int i = int(hue / 60.0f);
        const float f = hue / 60.0f - float(i);
        const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    // The result is stored blue first, so b[2] is red. GR_Colour_FromHSV depends on this order to
    // get red into the low byte: bytes 0, 255, 255 give 0x0000FF.
    return HSVTriple{{ToByte(b), ToByte(g), ToByte(r)}};
}

uint32_t GR_Colour_FromHSV(const HSVTriple& hsv) {
    const HSVTriple bgr = GR_Colour_HSVToRGB(hsv);
    return (uint32_t(bgr.b[0]) << 16) | (uint32_t(bgr.b[1]) << 8) | bgr.b[2];
}

void GR_RGB_Set(HSVTriple* t, uint8_t a, uint8_t b, uint8_t c) { *t = HSVTriple{{a, b, c}}; }
// Stores the bytes reversed, so GR_RGB_Pack afterwards puts a in the low byte; after GR_RGB_Set it
// would put a in bits 16 to 23.
void GR_RGB_SetBGR(HSVTriple* t, uint8_t a, uint8_t b, uint8_t c) { *t = HSVTriple{{c, b, a}}; }
uint32_t GR_RGB_Pack(const HSVTriple& t) { return (uint32_t(t.b[0]) << 16) | (uint32_t(t.b[1]) << 8) | t.b[2]; }

// The alpha comes from the stored byte, so changing the colour keeps the transparency, and the top
// byte of the argument is ignored.
void GR_Draw_SetColor(uint32_t colour) { g_DrawColour.colour = GR_Colour_ScriptToARGB(colour, g_DrawColour.alpha); }

void GR_Draw_SetAlpha(float alpha) {
    // The byte has to be stored before the next line, which copies it into the packed colour.
    g_DrawColour.alpha = GR_Colour_AlphaToByte(alpha);
    g_DrawColour.colour = GR_Colour_SetAlphaByte(g_DrawColour.colour, g_DrawColour.alpha);
}

// Returns to script order but with alpha in the top byte; the script function masks that off.
uint32_t GR_Draw_GetColor() {
    const uint32_t c = g_DrawColour.colour;
    return (g_DrawColour.alpha << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Reads back the stored byte, so setting 0.5 returns 127 / 255, about 0.498.
float GR_Draw_GetAlpha() { return float(g_DrawColour.alpha) / 255.0f; }

void GR_Draw_SetBlendMode(int mode) { GR_State_SetBlendMode(mode); }

#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// Dividing by 1, 256 or 65536 moves the wanted channel to the bottom and the remainder drops those
// above: 0x0080FF with 256 gives 128.
int32_t Channel(int32_t c, int32_t div) { return (c / div) % 256; }

QB_BUILTIN(F_SetColour) { GR_Draw_SetColor(uint32_t(ZZGI32(args, 0))); }
QB_BUILTIN(F_SetAlpha) { GR_Draw_SetAlpha(ZZGF(args, 0)); }
QB_BUILTIN(F_GetColour) { RValue_SetReal(result, double(GR_Draw_GetColor() & 0xFFFFFF)); }
QB_BUILTIN(F_GetAlpha) { RValue_SetReal(result, double(GR_Draw_GetAlpha())); }
QB_BUILTIN(F_MakeColour) { RValue_SetReal(result, double(GR_Colour_Make(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2)))); }
QB_BUILTIN(F_MakeColourHSV) {
    // All three inputs run from 0 to 255, hue included, and the cast wraps larger ones: 256
    // becomes 0.
    const HSVTriple t{{uint8_t(ZZGI32(args, 0)), uint8_t(ZZGI32(args, 1)), uint8_t(ZZGI32(args, 2))}};
    RValue_SetReal(result, double(GR_Colour_FromHSV(t)));
}
QB_BUILTIN(F_GetRed) { RValue_SetReal(result, double(Channel(ZZGI32(args, 0), 1))); }
QB_BUILTIN(F_GetGreen) { RValue_SetReal(result, double(Channel(ZZGI32(args, 0), 256))); }
QB_BUILTIN(F_GetBlue) { RValue_SetReal(result, double(Channel(ZZGI32(args, 0), 65536))); }
template <int I>
void F_GetHSV(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(result, double(GR_Colour_ToHSV(uint32_t(ZZGI32(args, 0))).b[I]));
}
QB_BUILTIN(F_Merge) {
    RValue_SetReal(result, double(GR_Colour_Merge(uint32_t(ZZGI32(args, 0)), uint32_t(ZZGI32(args, 1)), ZZGF(args, 2))));
}
QB_BUILTIN(F_BlendMode) { GR_Draw_SetBlendMode(ZZGI32(args, 0)); }
QB_BUILTIN(F_BlendModeExt) { GR_State_SetBlendModeExt(uint32_t(ZZGI32(args, 0)), uint32_t(ZZGI32(args, 1))); }
QB_BUILTIN(F_WriteEnable) { GR_State_SetColourWriteEnable(ZZGB(args, 0), ZZGB(args, 1), ZZGB(args, 2), ZZGB(args, 3)); }
QB_BUILTIN(F_SetAlphaTest) {
    // Without a device the call has no effect, and the value is not kept for later.
    if (g_D3D.device) GR_State_SetAlphaTest(ZZGB(args, 0));
}
QB_BUILTIN(F_GetAlphaTest) { RValue_SetReal(result, GR_State_GetAlphaTest() ? 1 : 0); }
QB_BUILTIN(F_SetAlphaRef) { GR_State_SetAlphaRef(uint32_t(ZZGI32(args, 0))); }
QB_BUILTIN(F_GetAlphaRef) { RValue_SetReal(result, double(GR_State_GetAlphaRef())); }

}  // namespace

// Both spellings of a name share one function. The functions read their arguments without testing
// argc, so each count here must cover the highest index read, such as 4 for F_WriteEnable.
void GR_Colour_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"draw_set_color", F_SetColour, 1}, {"draw_set_colour", F_SetColour, 1}, {"draw_set_alpha", F_SetAlpha, 1},
        {"draw_get_color", F_GetColour, 0}, {"draw_get_colour", F_GetColour, 0}, {"draw_get_alpha", F_GetAlpha, 0},
        {"make_color", F_MakeColour, 3}, {"make_colour", F_MakeColour, 3}, {"make_color_rgb", F_MakeColour, 3},
        {"make_colour_rgb", F_MakeColour, 3}, {"make_color_hsv", F_MakeColourHSV, 3},
        {"make_colour_hsv", F_MakeColourHSV, 3}, {"color_get_red", F_GetRed, 1}, {"colour_get_red", F_GetRed, 1},
        {"color_get_green", F_GetGreen, 1}, {"colour_get_green", F_GetGreen, 1}, {"color_get_blue", F_GetBlue, 1},
        {"colour_get_blue", F_GetBlue, 1}, {"color_get_hue", F_GetHSV<0>, 1}, {"colour_get_hue", F_GetHSV<0>, 1},
        {"color_get_saturation", F_GetHSV<1>, 1}, {"colour_get_saturation", F_GetHSV<1>, 1},
        {"color_get_value", F_GetHSV<2>, 1}, {"colour_get_value", F_GetHSV<2>, 1}, {"merge_color", F_Merge, 3},
        {"merge_colour", F_Merge, 3}, {"draw_set_blend_mode", F_BlendMode, 1},
        {"draw_set_blend_mode_ext", F_BlendModeExt, 2}, {"draw_set_color_write_enable", F_WriteEnable, 4},
        {"draw_set_colour_write_enable", F_WriteEnable, 4}, {"draw_set_alpha_test", F_SetAlphaTest, 1},
        {"draw_get_alpha_test", F_GetAlphaTest, 0}, {"draw_set_alpha_test_ref_value", F_SetAlphaRef, 1},
        {"draw_get_alpha_test_ref_value", F_GetAlphaRef, 0},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, false);
}
