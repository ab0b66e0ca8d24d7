// The text builtins: the font and alignment setters, measuring and the draw
// forms. Draw builtins take any value and draw its text form; the measuring
// builtins need a string.
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/string_builtins.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/sprite_table.h"
#include "runner/sprite/text_draw.h"

// Thin script-facing wrappers over the text functions: a builtin reads its arguments by position
// from args, passes -1 where its script form has no separation or wrap width, and forwards the
// call. The draw forms first build an ArgText, which keeps the converted string alive for the
// length of the call, and the coloured forms also gather a Colours. No body looks at the number of
// arguments it was given, so the counts in the table of GR_Text_RegisterBuiltins have to cover the
// highest index a body reads. Only the measuring builtins and the sprite font builtin write a
// result.
#define QB_BUILTIN(name) void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, int, RValue* args)

namespace {

// The text form of a draw builtin's text argument, freed with the holder.
class ArgText {
public:
    // The converted string belongs to this holder from here on; the destructor releases it with
    // QB_FREE, so the builtin must not free it itself.
    ArgText(RValue* args, int n) : m_text(String_FromValue(&args[n])) {}
    ~ArgText() { QB_FREE(m_text); }
    // A copied holder would free the same string twice.
    ArgText(const ArgText&) = delete;
    ArgText& operator=(const ArgText&) = delete;
    // The pointer is good only while the holder lives, which is why the builtins keep the holder
    // in a named local.
    const char* get() const { return m_text; }

private:
    char* m_text;
};

// An id that names no font is not an error here: GR_Text_SetFont then selects the default font.
QB_BUILTIN(F_DrawSetFont) { GR_Text_SetFont(ZZGI32(args, 0)); }

// Image k of the sprite is character first + k of the code table.
QB_BUILTIN(F_FontAddSprite) {
    const int sprite = ZZGI32(args, 0);
    // Tested before the other three arguments are read; a missing sprite reports the error and
    // gives the script -1 instead of a font id.
    if (!Sprite_Exists(sprite)) {
        Error_ReportScript("Trying to create font from non-existing sprite.", false);
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, Font_AddFromSpriteRange(sprite, ZZGI32(args, 1), ZZGB(args, 2), ZZGI32(args, 3)));
}
QB_BUILTIN(F_DrawSetHalign) { GR_Text_SetHalign(ZZGI32(args, 0)); }
QB_BUILTIN(F_DrawSetValign) { GR_Text_SetValign(ZZGI32(args, 0)); }

// The two -1 values stand for separation and wrap width, so only breaks in the text itself split
// it.
QB_BUILTIN(F_StringWidth) { RValue_SetReal(result, GR_Text_StringWidth(ZZGS(args, 0), -1, -1)); }
QB_BUILTIN(F_StringHeight) { RValue_SetReal(result, GR_Text_StringHeight(ZZGS(args, 0), -1, -1)); }
// Argument 1 is the separation and argument 2 the wrap width. The separation is forwarded for
// symmetry with the height form but has no effect on a width.
QB_BUILTIN(F_StringWidthExt) {
    RValue_SetReal(result, GR_Text_StringWidth(ZZGS(args, 0), ZZGI32(args, 1), ZZGI32(args, 2)));
}
QB_BUILTIN(F_StringHeightExt) {
    RValue_SetReal(result, GR_Text_StringHeight(ZZGS(args, 0), ZZGI32(args, 1), ZZGI32(args, 2)));
}

QB_BUILTIN(F_DrawText) {
    const ArgText text(args, 2);
    GR_Text_Draw(ZZGF(args, 0), ZZGF(args, 1), text.get(), -1, -1);
}

QB_BUILTIN(F_DrawTextExt) {
    const ArgText text(args, 2);
    GR_Text_Draw(ZZGF(args, 0), ZZGF(args, 1), text.get(), ZZGI32(args, 3), ZZGI32(args, 4));
}

// Arguments 3, 4 and 5 are x scale, y scale and angle. In the ext form separation and wrap width
// take places 3 and 4 and push these three to 5, 6 and 7.
QB_BUILTIN(F_DrawTextTransformed) {
    const ArgText text(args, 2);
    GR_Text_DrawTransformed(ZZGF(args, 0), ZZGF(args, 1), text.get(), -1, -1, ZZGF(args, 3), ZZGF(args, 4),
                            ZZGF(args, 5));
}

QB_BUILTIN(F_DrawTextExtTransformed) {
    const ArgText text(args, 2);
    GR_Text_DrawTransformed(ZZGF(args, 0), ZZGF(args, 1), text.get(), ZZGI32(args, 3), ZZGI32(args, 4), ZZGF(args, 5),
                            ZZGF(args, 6), ZZGF(args, 7));
}

// Four corner colours and an alpha from argument n on.
struct Colours {
    // Reads five arguments in a row, n to n + 4. With n = 3 that is 3 to 7, which is why
    // draw_text_colour is registered with 8 arguments.
    Colours(RValue* args, int n)
        : c1(uint32_t(ZZGI32(args, n))), c2(uint32_t(ZZGI32(args, n + 1))), c3(uint32_t(ZZGI32(args, n + 2))),
          c4(uint32_t(ZZGI32(args, n + 3))), alpha(ZZGF(args, n + 4)) {}
    uint32_t c1, c2, c3, c4;
    float alpha;
};

QB_BUILTIN(F_DrawTextColour) {
    const ArgText text(args, 2);
    const Colours k(args, 3);
    GR_Text_DrawColour(ZZGF(args, 0), ZZGF(args, 1), text.get(), -1, -1, k.c1, k.c2, k.c3, k.c4, k.alpha);
}

QB_BUILTIN(F_DrawTextExtColour) {
    const ArgText text(args, 2);
    // Separation and width occupy 3 and 4, so the colours start at 5 and the alpha is argument 9,
    // the last of 10.
    const Colours k(args, 5);
    GR_Text_DrawColour(ZZGF(args, 0), ZZGF(args, 1), text.get(), ZZGI32(args, 3), ZZGI32(args, 4), k.c1, k.c2, k.c3,
                       k.c4, k.alpha);
}

QB_BUILTIN(F_DrawTextTransformedColour) {
    const ArgText text(args, 2);
    // Two scales and an angle come first, so the colours start at 6 and the alpha is argument 10
    // of 11.
    const Colours k(args, 6);
    GR_Text_DrawTransformedColour(ZZGF(args, 0), ZZGF(args, 1), text.get(), -1, -1, ZZGF(args, 3), ZZGF(args, 4),
                                  ZZGF(args, 5), k.c1, k.c2, k.c3, k.c4, k.alpha);
}

QB_BUILTIN(F_DrawTextExtTransformedColour) {
    const ArgText text(args, 2);
    // The fullest form: separation, width, scales and angle fill 3 to 7, the colours start at 8
    // and the alpha is argument 12 of 13.
    const Colours k(args, 8);
    GR_Text_DrawTransformedColour(ZZGF(args, 0), ZZGF(args, 1), text.get(), ZZGI32(args, 3), ZZGI32(args, 4),
                                  ZZGF(args, 5), ZZGF(args, 6), ZZGF(args, 7), k.c1, k.c2, k.c3, k.c4, k.alpha);
}

}  // namespace

void GR_Text_RegisterBuiltins() {
    // The flag marks the builtins of the draw family that take part in it.
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
        bool flag;
    } kBuiltins[] = {
        {"draw_set_font", F_DrawSetFont, 1, false},
        {"font_add_sprite", F_FontAddSprite, 4, false},
        {"draw_set_halign", F_DrawSetHalign, 1, false},
        {"draw_set_valign", F_DrawSetValign, 1, false},
        {"string_width", F_StringWidth, 1, false},
        {"string_height", F_StringHeight, 1, false},
        {"string_width_ext", F_StringWidthExt, 3, false},
        {"string_height_ext", F_StringHeightExt, 3, false},
        {"draw_text", F_DrawText, 3, false},
        {"draw_text_ext", F_DrawTextExt, 5, false},
        {"draw_text_transformed", F_DrawTextTransformed, 6, true},
        {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8, true},
        {"draw_text_color", F_DrawTextColour, 8, true},
        {"draw_text_colour", F_DrawTextColour, 8, true},
        {"draw_text_ext_color", F_DrawTextExtColour, 10, true},
        {"draw_text_ext_colour", F_DrawTextExtColour, 10, true},
        {"draw_text_transformed_color", F_DrawTextTransformedColour, 11, true},
        {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11, true},
        {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, true},
        {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, true},
    };
    // The color and colour spellings are separate entries bound to one function; a change to the
    // count or flag of one must be made to its twin.
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, b.flag);
}
